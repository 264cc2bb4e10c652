// A conversion run: Convert Now ! begins it; it converts the ticked rows top to bottom on N >= 1
// slots, each an encoder and the row it converts, and ends once every row has been dealt with or
// the user stops it. One row at a time is one slot, the form's encoder FFVCL; Simultaneous
// conversions above 1 adds slots whose encoders come from form.createEncoder and are kept from
// run to run.
//
// One path serves every N: taking the next row and starting it, a row's end and the engine's
// end-of-tasks event, pause, resume, skip and stop. The only difference is the pace at which free
// slots take rows: one row at a time keeps the window's 100 ms rhythm (one row per tick of
// TimerConvertAgain, the next row at the tick after the engine is done with the last), while rows
// side by side keep every processor busy (a free slot takes rows until one starts, and takes the
// next as soon as its encoder is done).
//
// The form's own run-state fields (ListviewItem, ThisIsTheLastItem, NoMoreFilesToConvert,
// ConversionRunning, StoppedByUser) say where the run stands; the run keeps them and everything
// else it needs: its slots, its figures (run_figures.h), its pause, the files it wrote.
//
// Every member runs on the user-interface thread, as the engine's events do. The handlers of
// queue.h forward to the run of their form (runOf).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "convert/output_names.h"
#include "convert/run_figures.h"
#include "engine/engine.h"
#include "window/forms.h"

namespace tavero::convert {

class Run final : public window::RunComponent {
  public:
    explicit Run(window::TForm1& form);
    ~Run() override;
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    // What a front end may follow besides the window (the command line's progress lines and its
    // JSON rows). Each is called once the window shows what it reports.
    struct Events {
        // The row's task has started.
        std::function<void(int row)> rowStarted;
        // A progress event of the row's task.
        std::function<void(int row, const engine::TProgressInfo& info)> rowProgress;
        // The row has ended: its task ended (`info` is its terminate event), or it failed before
        // its task could start (`info` is null). Its status, reason and file are in the list.
        std::function<void(int row, const engine::TTerminateInfo* info)> rowEnded;
    };
    Events events;

    // The commands, each from one handler of queue.h.
    // Convert Now !, once the list and the output folder have been checked: locks the controls
    // and takes the first rows.
    void begin();
    // ConvertNextItem: free slots take the next rows and start them.
    void takeNextRows();
    // A tick of TimerConvertAgain: free slots take rows, or the run ends (or rests) once no row
    // is left and the engine is done with every row.
    void tick();
    // A slot's encoder reports progress, or the end of its task (TaskIndex >= 0) or of its
    // tasks (TaskIndex < 0). Slot 0 is FFVCL's.
    void progress(std::size_t slot, const engine::TProgressInfo& info);
    void terminate(std::size_t slot, const engine::TTerminateInfo& info);
    // Stop: while a row converts, pauses every converting row and asks once; No lets them go on,
    // Yes (or no row converting) ends the run as stopAll does.
    void stop();
    // What Stop answered Yes does, without asking: converting rows end as "Abort", no further
    // row starts, the controls unlock. Returns once the engine has stopped.
    void stopAll();
    // Skip Current File: the selected row when it converts, else the topmost converting row,
    // ends as "Abort"; the run goes on.
    void skip();
    // Pause holds the converting rows and starts no further row until Resume.
    void pause();
    void resume();

    // Where the run stands.
    // From Convert Now ! until the run ends, while its controls are locked (between rows and
    // while it rests as well).
    bool inProgress() const;
    // A run has begun since the window was made (it may have ended since).
    bool begun() const { return figures_.startTime >= 0; }
    bool paused() const { return paused_; }
    // The run rests after the libraries message: no row converts, no tick comes, and the
    // controls stay locked until Stop.
    bool resting() const;
    // No slot converts, and every encoder has sent the end-of-tasks event of its last row.
    bool enginesDone() const;
    // The run waits for nothing but the timer's next tick: see queue.h's runWaitsOnlyForTick.
    bool waitsOnlyForTick() const;
    // Rows this run converts at once at most, and the rows converting now (in slot order).
    int slotCount() const { return figures_.slotCount; }
    std::vector<int> convertingRows() const;
    // Ticked rows taken up so far of those ticked at its start ("3/7").
    int filesTaken() const { return figures_.filesTaken; }
    int fileCount() const { return figures_.fileCount; }
    const RunTally& counts() const { return counts_; }
    // The files this run has written so far, and the names given to rows converting now.
    // Overwriting never targets either.
    NamesInUse namesInUse() const;

  private:
    struct Slot {
        engine::TFFEncoder* encoder = nullptr;
        std::unique_ptr<engine::TFFEncoder> owned;  // for the slots after the first
        RowFigures row;                             // the row it converts and its figures
        int endOwed = 0;                            // end-of-tasks events its encoder still owes
        bool skipped = false;                       // Skip Current File ended the converting row
        std::string outputPath;                     // the name the converting row was given
        // No row converts and the encoder is done with the last one: the slot may take a row.
        bool idle() const { return !row.running && endOwed == 0; }
    };
    enum class Taken { Started, Passed, Failed, NoRow, Resting };

    bool keepsSlotsBusy() const { return figures_.slotCount > 1; }
    // The slots this run uses: the first slotCount of those made.
    std::span<Slot> inRun() {
        return {slots_.data(), static_cast<std::size_t>(figures_.slotCount)};
    }
    std::span<const Slot> inRun() const {
        return {slots_.data(), static_cast<std::size_t>(figures_.slotCount)};
    }
    bool anyConverting() const;
    void makeSlots(int wanted);
    void beginFigures();
    // Free slots take rows; at the run's beginning a slot whose encoder still owes the
    // end-of-tasks event of a stopped row takes one as well.
    void takeRows(bool atBegin);
    // One row for `slot`: the next one, passed when it is not ticked, failed when it cannot be
    // prepared or started, started otherwise.
    Taken takeNextRow(Slot& slot);
    bool startRow(Slot& slot, int row, const std::string& outputPath);
    void rowFailedToStart(int row, const std::vector<std::string>& details);
    void leaveRun(int row);
    void rowEnded(Slot& slot, const engine::TTerminateInfo& info);
    void recordRowEnd(int row, const engine::TTerminateInfo& info, bool stopped);
    void endOfTasks(std::size_t index);
    std::vector<std::size_t> convertingSlots() const;
    // Pauses the converting rows' encoders; returns their slots.
    std::vector<std::size_t> pauseConverting();
    void resumeHeld(const std::vector<std::size_t>& held, int64_t heldMs);
    void restIfIdle();
    void complete();
    void showFigures();
    void showPosition();
    std::vector<RowFigures> slotFigures() const;
    int64_t now() const;

    window::TForm1& form_;
    std::vector<Slot> slots_;
    RunFigures figures_;
    RunTally counts_;
    std::vector<std::string> outputs_;
    bool paused_ = false;
    // The libraries message has been shown: no further row is taken, and the run rests once
    // its converting rows have ended.
    bool librariesMissing_ = false;
    // Rows are being taken: an event that comes meanwhile (a dialog's own event loop) takes none.
    bool taking_ = false;
    // The status bar has said that no log could be kept, and why: it says so once.
    bool logFailureShown_ = false;
};

// How many rows a run converts at once: "Simultaneous conversions" of the Additional Options
// dialog (1 when there is none), at most window::TForm4::kMaxSimultaneousConversions.
int simultaneousConversions(const window::TForm1& form);

// The run of a window: made by connectConvertHandlers, or here on first use.
Run& runOf(window::TForm1& form);
const Run& runOf(const window::TForm1& form);

}  // namespace tavero::convert
