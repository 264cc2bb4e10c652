#include "convert/run.h"

#include <algorithm>
#include <exception>
#include <sstream>

#include "convert/output_options.h"
#include "convert/queue.h"
#include "convert/run_controls.h"
#include "convert/run_log.h"

namespace tavero::convert {

namespace {

void setRowStatus(window::TForm1& form, int row, window::RowStatus status) {
    if (form.ListView1.validRow(row)) {
        form.ListView1.setStatus(row, status);
    }
}

// "00:01:30" as the list's Duration cell shows it, in microseconds; 0 when it is not one.
int64_t durationCellUs(const std::string& text) {
    int64_t h = 0;
    int64_t m = 0;
    int64_t s = 0;
    char sep1 = 0;
    char sep2 = 0;
    std::istringstream in(text);
    if (!(in >> h >> sep1 >> m >> sep2 >> s) || sep1 != ':' || sep2 != ':') {
        return 0;
    }
    return ((h * 60 + m) * 60 + s) * 1000000;
}

// Whether the first panel shows what the run put there (or "Ready" from its start), not a
// message for the user such as why the window did not close: that one stays up.
bool runOwnsFirstPanel(const window::TForm1& form) {
    const std::string& text = form.StatusBar1.panelText(kSummaryPanel);
    return text == window::kReadyText || text == kPausedText || text.rfind("File ", 0) == 0;
}

}  // namespace

int simultaneousConversions(const window::TForm1& form) {
    if (form.Form4 == nullptr) {
        return 1;
    }
    return std::clamp(form.Form4->SpinEditSimultaneous.value(), 1,
                      window::TForm4::kMaxSimultaneousConversions);
}

Run::Run(window::TForm1& form) : form_(form) {
    slots_.emplace_back();
    slots_.front().encoder = form.FFVCL;
}

Run::~Run() = default;

int64_t Run::now() const {
    return form_.platform->loop.now();
}

bool Run::anyConverting() const {
    return std::any_of(inRun().begin(), inRun().end(),
                       [](const Slot& slot) { return slot.row.running; });
}

bool Run::enginesDone() const {
    return std::all_of(inRun().begin(), inRun().end(),
                       [](const Slot& slot) { return slot.idle(); });
}

bool Run::resting() const {
    return librariesMissing_ && !form_.TimerConvertAgain.enabled();
}

// From Convert Now ! until the run ends, its controls are locked.
bool Run::inProgress() const {
    return form_.ConversionRunning || !form_.ButtonConvert.enabled();
}

bool Run::waitsOnlyForTick() const {
    return form_.TimerConvertAgain.enabled() && !form_.ConversionRunning && !paused_ &&
           enginesDone();
}

std::vector<int> Run::convertingRows() const {
    std::vector<int> rows;
    for (const std::size_t i : convertingSlots()) {
        rows.push_back(slots_[i].row.row);
    }
    return rows;
}

NamesInUse Run::namesInUse() const {
    NamesInUse names;
    names.written = outputs_;
    for (const Slot& slot : slots_) {
        if (slot.row.running && !slot.outputPath.empty()) {
            names.reserved.push_back(slot.outputPath);
        }
    }
    return names;
}

std::vector<RowFigures> Run::slotFigures() const {
    std::vector<RowFigures> figures;
    for (const Slot& slot : inRun()) {
        figures.push_back(slot.row);
    }
    return figures;
}

void Run::showFigures() {
    showRunFigures(form_, figures_, slotFigures(), now());
}

// The first panel follows the run's position, except while it is paused.
void Run::showPosition() {
    if (!paused_ && figures_.filesTaken > 0 && runOwnsFirstPanel(form_)) {
        form_.StatusBar1.setPanelText(
            kSummaryPanel, runPositionText(figures_, static_cast<int>(convertingRows().size())));
    }
}

// The slots of a run of `wanted` rows at once; fewer when no further encoder can be made.
void Run::makeSlots(int wanted) {
    slots_.front().encoder = form_.FFVCL;
    while (static_cast<int>(slots_.size()) < wanted && form_.createEncoder) {
        std::unique_ptr<engine::TFFEncoder> encoder = form_.createEncoder();
        if (!encoder) {
            break;
        }
        const std::size_t index = slots_.size();
        encoder->OnProgress = [this, index](engine::TFFEncoder*,
                                            const engine::TProgressInfo* info) {
            if (info != nullptr) {
                progress(index, *info);
            }
        };
        encoder->OnTerminate = [this, index](engine::TFFEncoder*,
                                             const engine::TTerminateInfo& info) {
            terminate(index, info);
        };
        Slot& slot = slots_.emplace_back();
        slot.encoder = encoder.get();
        slot.owned = std::move(encoder);
    }
    figures_.slotCount = std::clamp(wanted, 1, static_cast<int>(slots_.size()));
}

// The run's figures at its start: each ticked row's listed length, nothing converted yet.
void Run::beginFigures() {
    figures_.rowUs.assign(static_cast<std::size_t>(form_.ListView1.count()), -1);
    figures_.fileCount = 0;
    for (int row = 0; row < form_.ListView1.count(); ++row) {
        if (form_.ListView1.item(row).checked) {
            figures_.rowUs[static_cast<std::size_t>(row)] =
                durationCellUs(form_.ListView1.item(row).subItems[window::kDuration]);
            ++figures_.fileCount;
        }
    }
    figures_.filesTaken = 0;
    figures_.endedUs = 0;
    figures_.endedBytes = 0;
    figures_.startTime = now();
    figures_.pausedAt = -1;
    paused_ = false;
    for (Slot& slot : slots_) {
        slot.row = RowFigures{};
        slot.skipped = false;
    }
}

void Run::begin() {
    form_.StoppedByUser = false;
    outputs_.clear();
    counts_ = {};
    // The summary of an earlier run is gone with its run.
    form_.StatusBar1.setPanelText(kSummaryPanel, window::kReadyText);
    makeSlots(simultaneousConversions(form_));
    beginFigures();
    LockControls(form_);
    logRunStarted(form_, logFailureShown_);
    for (Slot& slot : inRun()) {
        try {
            slot.encoder->ClearTasks();
        } catch (const std::exception&) {
            // Preparing its first row clears the tasks again and reports what goes wrong there.
        }
    }
    form_.ListviewItem = -1;
    form_.ThisIsTheLastItem = false;
    form_.NoMoreFilesToConvert = false;
    form_.ConversionRunning = false;
    librariesMissing_ = false;
    form_.TimerConvertAgain.setEnabled(true);
    // Every task of an earlier run has ended or was stopped and waited for: a slot takes its
    // first row at once, even while that task's end-of-tasks event is still on its way.
    takeRows(true);
}

void Run::takeNextRows() {
    takeRows(false);
}

void Run::takeRows(bool atBegin) {
    if (taking_) {
        return;
    }
    taking_ = true;
    for (Slot& slot : inRun()) {
        if (form_.NoMoreFilesToConvert || librariesMissing_) {
            break;
        }
        if (atBegin ? slot.row.running : !slot.idle()) {
            continue;
        }
        Taken taken = takeNextRow(slot);
        while (keepsSlotsBusy() && (taken == Taken::Passed || taken == Taken::Failed) &&
               !form_.NoMoreFilesToConvert && !librariesMissing_) {
            taken = takeNextRow(slot);
        }
        if (!keepsSlotsBusy()) {
            break;
        }
    }
    form_.ConversionRunning = anyConverting();
    taking_ = false;
    showPosition();
    showFigures();
    restIfIdle();
}

Run::Taken Run::takeNextRow(Slot& slot) {
    slot.row = RowFigures{};
    form_.ThisIsTheLastItem = false;
    form_.ListviewItem += 1;
    const int row = form_.ListviewItem;
    if (row == form_.ListView1.count() - 1) {
        form_.ThisIsTheLastItem = true;
    }
    if (!form_.ListView1.validRow(row)) {
        // The list has no row left: the run finishes.
        form_.NoMoreFilesToConvert = true;
        return Taken::NoRow;
    }
    Taken taken = Taken::Passed;
    if (!form_.ListView1.item(row).checked) {
        // Unticked since the run started: it leaves the run's figures.
        if (static_cast<std::size_t>(row) < figures_.rowUs.size()) {
            figures_.rowUs[static_cast<std::size_t>(row)] = -1;
        }
    } else {
        ++figures_.filesTaken;
        // The row's file, reason and notes of an earlier run are forgotten; the task's end names
        // the file it wrote.
        form_.ListView1.setOutputFile(row, "");
        form_.ListView1.setReason(row, "");
        form_.ListView1.setNote(row, "");
        const PreparedTask prepared = PrepareTask(form_, row, *slot.encoder, namesInUse());
        switch (prepared.outcome) {
            case PrepareOutcome::Failed:
                setRowStatus(form_, row, window::RowStatus::Fail);
                rowFailedToStart(row, prepared.errorDetails);
                taken = Taken::Failed;
                break;
            case PrepareOutcome::LibrariesMissing:
                // The rows converting go on; then the run rests until the user presses Stop.
                librariesMissing_ = true;
                return Taken::Resting;
            case PrepareOutcome::Ready:
            case PrepareOutcome::Error:
                logTaskStarting(form_, row, prepared);
                taken = startRow(slot, row, prepared.outputPath) ? Taken::Started : Taken::Failed;
                break;
        }
    }
    // Nothing is left to start once the last row has been dealt with.
    if (form_.ThisIsTheLastItem) {
        form_.NoMoreFilesToConvert = true;
    }
    return taken;
}

bool Run::startRow(Slot& slot, int row, const std::string& outputPath) {
    // Known before the start: the encoder's events name the slot, not the row.
    slot.row.row = row;
    try {
        slot.encoder->Start(1);
    } catch (const std::exception& e) {
        slot.encoder->Stop(true);
        // Nothing was converted: a status left from an earlier run would claim otherwise.
        setRowStatus(form_, row, window::RowStatus::Fail);
        form_.ListView1.setReason(row, e.what());
        rowFailedToStart(row, {});
        return false;
    }
    ++slot.endOwed;
    slot.row.running = true;
    slot.row.startTime = now();
    slot.skipped = false;
    slot.outputPath = outputPath;
    form_.ConversionRunning = true;
    if (events.rowStarted) {
        events.rowStarted(row);
    }
    return true;
}

// A row that ended before its task could start: it reads "Fail", with the reason preparing or
// starting it gave, and counts as reached in the run's figures.
void Run::rowFailedToStart(int row, const std::vector<std::string>& details) {
    ++counts_.fail;
    logRowEnded(form_, row, details);
    leaveRun(row);
    if (events.rowEnded) {
        events.rowEnded(row, nullptr);
    }
}

void Run::leaveRun(int row) {
    if (row >= 0 && static_cast<std::size_t>(row) < figures_.rowUs.size()) {
        figures_.endedUs += std::max<int64_t>(figures_.rowUs[static_cast<std::size_t>(row)], 0);
    }
}

void Run::progress(std::size_t index, const engine::TProgressInfo& info) {
    if (index >= slots_.size() || !slots_[index].row.running) {
        return;
    }
    RowFigures& row = slots_[index].row;
    row.reported = true;
    row.convertedUs = info.CurrentDuration;
    row.totalUs = info.TotalDuration;
    row.bytes = info.CurrentSize;
    // The engine's length of the row is better than the listed one, rounded to the second.
    if (info.TotalDuration > 0 && row.row >= 0 &&
        static_cast<std::size_t>(row.row) < figures_.rowUs.size()) {
        figures_.rowUs[static_cast<std::size_t>(row.row)] = info.TotalDuration;
    }
    showRowProgress(form_, figures_, row, info);
    showFigures();
    if (events.rowProgress) {
        events.rowProgress(row.row, info);
    }
}

void Run::terminate(std::size_t index, const engine::TTerminateInfo& info) {
    if (index >= slots_.size()) {
        return;
    }
    Slot& slot = slots_[index];
    if (info.TaskIndex < 0) {
        endOfTasks(index);
    } else if (slot.row.running) {
        rowEnded(slot, info);
    }
}

void Run::rowEnded(Slot& slot, const engine::TTerminateInfo& info) {
    slot.row.running = false;
    form_.ConversionRunning = anyConverting();
    const int row = slot.row.row;
    const bool stopped = form_.StoppedByUser || slot.skipped;
    slot.skipped = false;
    slot.outputPath.clear();
    figures_.endedBytes += slot.row.bytes;
    recordRowEnd(row, info, stopped);
    logRowEnded(form_, row, info.messages);
    showFigures();
    if (events.rowEnded) {
        events.rowEnded(row, &info);
    }
}

// What a row's end leaves on the row and in the run: its status, the run's counts, why it did
// not finish and the file it wrote.
void Run::recordRowEnd(int row, const engine::TTerminateInfo& info, bool stopped) {
    using window::RowStatus;
    setRowStatus(form_, row,
                 info.Exception ? RowStatus::Fail
                 : stopped      ? RowStatus::Abort
                                : RowStatus::Done);
    ++(info.Exception ? counts_.fail : stopped ? counts_.abort : counts_.done);
    leaveRun(row);
    if (!form_.ListView1.validRow(row)) {
        return;
    }
    // The first reason found for the row stands.
    if (form_.ListView1.item(row).reason.empty()) {
        if (info.Exception) {
            form_.ListView1.setReason(
                row, info.ExceptionMsg.empty() ? "The conversion failed" : info.ExceptionMsg);
        } else if (stopped) {
            form_.ListView1.setReason(row, kStoppedReason);
        }
    }
    // What the task changed while it read the source goes after what was changed before it.
    if (!info.Exception && !info.notes.empty()) {
        std::string note = form_.ListView1.item(row).note;
        for (const std::string& line : info.notes) {
            note += (note.empty() ? "" : "\n") + line;
        }
        form_.ListView1.setNote(row, std::move(note));
    }
    // Remembered for opening the converted file from the list, and kept from being written over
    // by a later row of this run.
    if (!info.outputFileName.empty()) {
        outputs_.push_back(info.outputFileName);
        form_.ListView1.setOutputFile(row, info.outputFileName);
    }
}

// The engine is done with a slot's row.
void Run::endOfTasks(std::size_t index) {
    Slot& slot = slots_[index];
    slot.endOwed = std::max(0, slot.endOwed - 1);
    // It may come after the next row has started; that row's state is left alone.
    if (form_.NoMoreFilesToConvert && !anyConverting()) {
        form_.ProgressBar1.setPosition(0);
        form_.ConversionRunning = false;
    }
    // Rows side by side: the slot takes the next row now rather than at the timer's next tick,
    // so that no processor idles between rows. A disabled timer means a run stopped, resting or
    // asking whether to stop.
    if (keepsSlotsBusy() && slot.endOwed == 0 && static_cast<int>(index) < figures_.slotCount &&
        !paused_ && form_.TimerConvertAgain.enabled() && !form_.NoMoreFilesToConvert &&
        !librariesMissing_) {
        takeNextRows();
    }
}

void Run::tick() {
    if (paused_ || taking_) {
        return;
    }
    if (!form_.NoMoreFilesToConvert && !librariesMissing_) {
        if (std::any_of(inRun().begin(), inRun().end(),
                        [](const Slot& slot) { return slot.idle(); })) {
            takeNextRows();
        }
        return;
    }
    if (!enginesDone()) {
        return;
    }
    if (librariesMissing_) {
        restIfIdle();
        return;
    }
    complete();
}

// After the libraries message, once its converting rows have ended: the run rests with the
// controls locked until the user presses Stop.
void Run::restIfIdle() {
    if (!librariesMissing_ || !enginesDone()) {
        return;
    }
    form_.TimerConvertAgain.setEnabled(false);
    clearRunPace(form_);
    form_.ProgressBar1.setPosition(0);
}

// The end of a run that was not stopped: the summary, the log, the desktop's notice and the
// "All Conversions Completed" message, then the controls are free again.
void Run::complete() {
    form_.TimerConvertAgain.setEnabled(false);
    for (Slot& slot : inRun()) {
        slot.encoder->Stop(true);
        try {
            slot.encoder->ClearTasks();
        } catch (const std::exception&) {
            // The next run clears them again.
        }
    }
    clearRunPace(form_);
    paused_ = false;
    figures_.pausedAt = -1;
    const std::string summary = runSummaryText(counts_);
    form_.StatusBar1.setPanelText(kSummaryPanel, summary);
    logRunEnded(form_, counts_, false);
    // A user looking at another window learns of the end from the desktop as well.
    form_.platform->shell.notify("Tavero", std::string(kCompletedMessage) + ": " + summary);
    form_.platform->dialogs.messageBox(kCompletedMessage, "Information",
                                       platform::MessageIcon::Information);
    form_.ProgressBar1.setPosition(0);
    UnlockControls(form_);
    form_.ConversionRunning = false;
}

std::vector<std::size_t> Run::convertingSlots() const {
    std::vector<std::size_t> converting;
    for (std::size_t i = 0; i < inRun().size(); ++i) {
        if (slots_[i].row.running) {
            converting.push_back(i);
        }
    }
    return converting;
}

std::vector<std::size_t> Run::pauseConverting() {
    const std::vector<std::size_t> held = convertingSlots();
    for (const std::size_t i : held) {
        slots_[i].encoder->Pause();
    }
    return held;
}

// The held slots' encoders go on, even one whose row ended meanwhile; the time they were held
// does not count against the pace.
void Run::resumeHeld(const std::vector<std::size_t>& held, int64_t heldMs) {
    figures_.startTime += heldMs;
    for (const std::size_t i : held) {
        if (slots_[i].row.running) {
            slots_[i].row.startTime += heldMs;
        }
        slots_[i].encoder->Resume();
    }
}

void Run::stop() {
    if (form_.ConversionRunning) {
        // One question for every converting row; none of them converts while it is open, and
        // no free slot takes a row.
        const std::vector<std::size_t> held = pauseConverting();
        form_.TimerConvertAgain.setEnabled(false);
        const int64_t askedAt = now();
        const bool yes = form_.platform->dialogs.askYesNo(kStopQuestion, "Confirmation");
        if (!inProgress()) {
            return;  // ended while the question was open (the program was asked to end)
        }
        if (!yes) {
            form_.TimerConvertAgain.setEnabled(true);
            if (paused_) {
                return;  // paused by the user: it stays so until Resume
            }
            resumeHeld(held, now() - askedAt);
            return;
        }
        // The answer is the user's stop even when a task ended while the question was open.
        form_.StoppedByUser = true;
    }
    stopAll();
}

void Run::stopAll() {
    if (form_.ConversionRunning) {
        form_.StoppedByUser = true;
    }
    form_.NoMoreFilesToConvert = true;
    form_.TimerConvertAgain.setEnabled(false);
    paused_ = false;
    figures_.pausedAt = -1;
    // Each converting row ends as "Abort"; waiting for one lets the others' ends come in.
    for (Slot& slot : inRun()) {
        slot.encoder->Stop(true);
    }
    librariesMissing_ = false;
    form_.ProgressBar1.setPosition(0);
    UnlockControls(form_);
    form_.ConversionRunning = false;
    clearRunPace(form_);
    form_.StatusBar1.setPanelText(kSummaryPanel, runSummaryText(counts_));
    logRunEnded(form_, counts_, true);
}

void Run::skip() {
    if (!form_.ConversionRunning) {
        return;
    }
    // The selected row when it is one of those converting, else the topmost converting row.
    Slot* chosen = nullptr;
    for (Slot& slot : inRun()) {
        if (!slot.row.running) {
            continue;
        }
        if (slot.row.row == form_.ListView1.selectedIndex()) {
            chosen = &slot;
            break;
        }
        if (chosen == nullptr || slot.row.row < chosen->row.row) {
            chosen = &slot;
        }
    }
    if (chosen != nullptr) {
        chosen->skipped = true;
        chosen->encoder->Stop(true);
    }
}

void Run::pause() {
    if (!inProgress() || paused_) {
        return;
    }
    paused_ = true;
    figures_.pausedAt = now();
    pauseConverting();
    form_.StatusBar1.setPanelText(kSummaryPanel, kPausedText);
    updateQueueMenuItems(form_, true);
}

void Run::resume() {
    if (!paused_) {
        return;
    }
    const int64_t heldMs = now() - figures_.pausedAt;
    paused_ = false;
    figures_.pausedAt = -1;
    resumeHeld(convertingSlots(), heldMs);
    showPosition();
    updateQueueMenuItems(form_, false);
}

Run& runOf(window::TForm1& form) {
    if (!form.run) {
        form.run = std::make_unique<Run>(form);
    }
    return static_cast<Run&>(*form.run);
}

const Run& runOf(const window::TForm1& form) {
    // Every form is made as a changeable object; only its run is made here on first use.
    return runOf(const_cast<window::TForm1&>(form));
}

}  // namespace tavero::convert
