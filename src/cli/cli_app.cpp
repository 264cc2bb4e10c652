#include "cli/cli_app.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>

#include "app/application.h"
#include "app/run_log_file.h"
#include "base/helpers.h"
#include "cli/arguments.h"
#include "cli/cli_encoder.h"
#include "cli/interrupt.h"
#include "cli/progress_display.h"
#include "cli/report.h"
#include "cli/terminal_platform.h"
#include "convert/output_names.h"
#include "convert/output_options.h"
#include "convert/queue.h"
#include "engine/module.h"
#include "profiles/catalogue.h"
#include "sources/source_list.h"

namespace tavero::cli {

namespace {

namespace fs = std::filesystem;
using window::TComboBox;
using window::TForm1;

void print(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

bool sameEntry(const std::string& entry, const std::string& value) {
    return base::lower(base::trim(entry)) == base::lower(base::trim(value));
}

std::string quotedList(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) {
        text += (text.empty() ? "\"" : ", \"") + item + "\"";
    }
    return text;
}

bool isSeparator(const std::string& entry) {
    return entry.find(profiles::kSeparatorMark) != std::string::npos;
}

// The drop-down position of --format: a position in the drop-down or an entry's text.
int formatIndex(const TForm1& form, const std::string& value) {
    const std::vector<std::string>& entries = form.ComboOutputFormat.items();
    const int count = static_cast<int>(entries.size());
    int position = -1;
    const char* end = value.data() + value.size();
    const auto parsed = std::from_chars(value.data(), end, position);
    if (!value.empty() && parsed.ec == std::errc() && parsed.ptr == end) {
        if (position < 0 || position >= count) {
            throw UsageError("--format position " + value + " is outside the drop-down (0.." +
                             std::to_string(count - 1) + ")");
        }
        if (isSeparator(entries[static_cast<std::size_t>(position)])) {
            throw UsageError("--format position " + value +
                             " is a separator line, not an output format");
        }
        return position;
    }
    for (int i = 0; i < count; ++i) {
        if (entries[static_cast<std::size_t>(i)] == value) {
            if (isSeparator(value)) {
                break;
            }
            return i;
        }
    }
    for (int i = 0; i < count; ++i) {
        const std::string& entry = entries[static_cast<std::size_t>(i)];
        if (!isSeparator(entry) && sameEntry(entry, value)) {
            return i;
        }
    }
    throw UsageError("--format \"" + value +
                     "\" is not an output-format entry (see --list-formats for the entries)");
}

// The panel combos that the panel options set, in the order of kPanelOptionNames.
constexpr std::array<TComboBox TForm1::*, kPanelOptionNames.size()> kPanelOptionCombos{
    &TForm1::ComboVideoCodec,     &TForm1::ComboVideoSize,     &TForm1::ComboVideoBitrate,
    &TForm1::ComboVideoFramerate, &TForm1::ComboAudioCodec,    &TForm1::ComboAudioBitrate,
    &TForm1::ComboSamplingRate,   &TForm1::ComboAudioChannels, &TForm1::ComboAspectRatio};

// Sets the controls as a user would: the format, then each panel option in window order (each a
// user's choice, so the frame-rate and codec handlers run), the volume and the overwrite tick.
void setControls(app::Application& application, const Arguments& args) {
    TForm1& form = application.form1();
    if (args.format) {
        form.ComboOutputFormat.userSelect(formatIndex(form, *args.format));
    }
    for (std::size_t p = 0; p < kPanelOptionNames.size(); ++p) {
        if (!args.panel[p]) {
            continue;
        }
        TComboBox& combo = form.*kPanelOptionCombos[p];
        const std::vector<std::string>& items = combo.items();
        const auto found = std::find_if(items.begin(), items.end(), [&](const std::string& item) {
            return sameEntry(item, *args.panel[p]);
        });
        if (found == items.end()) {
            const std::string profile = form.ComboOutputFormat.text();
            if (items.empty()) {
                throw UsageError(std::string(kPanelOptionNames[p]) + " \"" + *args.panel[p] +
                                 "\": \"" + profile + "\" offers no entries for it");
            }
            throw UsageError(std::string(kPanelOptionNames[p]) + " \"" + *args.panel[p] +
                             "\" is not in the list of \"" + profile +
                             "\"; valid entries: " + quotedList(items));
        }
        combo.userSelect(static_cast<int>(found - items.begin()));
    }
    if (args.volume) {
        form.TrackBar1.userSetPosition(*args.volume);
    }
    if (args.overwrite) {
        application.form4().CheckBoxOverWrite.userSetChecked(true);
    }
    if (args.keepDate) {
        application.form4().CheckBoxKeepDate.userSetChecked(true);
    }
}

// Paths as the file dialog and the folder picker give them: absolute, without a trailing
// separator.
std::string absolutePath(const std::string& path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    if (ec) {
        return path;
    }
    std::string text = absolute.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

bool isTicked(const TForm1& form, int row) {
    return form.ListView1.item(row).checked;
}

std::string statusOf(const TForm1& form, int row) {
    return form.ListView1.item(row).subItems[window::kStatus];
}

// 1 when a ticked row failed ("Fail", "Abort" or "Error").
int previewExitStatus(const TForm1& form) {
    for (int row = 0; row < form.ListView1.count(); ++row) {
        if (isTicked(form, row) && form.ListView1.item(row).status.failed()) {
            return kExitRowFailed;
        }
    }
    return kExitDone;
}

int printOptions(TForm1& form, CliEncoder& encoder) {
    // Each ticked row goes through the preparation a conversion takes; the engine checks the
    // record (in memory) as it would before converting, and no task is started.
    std::vector<PreparedRow> prepared;
    for (int row = 0; row < form.ListView1.count(); ++row) {
        if (!isTicked(form, row)) {
            continue;
        }
        encoder.forgetLastOutput();
        const convert::PreparedTask task = convert::PrepareTask(form, row);
        PreparedRow entry;
        entry.source = convert::pathFromText(form.ListView1.item(row).caption);
        entry.output = task.outputPath;
        if (task.outcome == convert::PrepareOutcome::Ready && encoder.lastOutput()) {
            entry.prepared = true;
            entry.output = encoder.lastOutput()->fileName;
            entry.options = encoder.lastOutput()->options;
        } else {
            // A preparation that stopped part-way leaves the row as it was; the run would then
            // end the task at once and the row would read "Fail".
            if (task.outcome == convert::PrepareOutcome::Failed ||
                form.ListView1.item(row).status == window::RowStatus::None) {
                form.ListView1.setStatus(row, window::RowStatus::Fail);
            }
            entry.status = statusOf(form, row);
        }
        prepared.push_back(std::move(entry));
    }
    encoder.ClearTasks();
    print(preparedRowsJson(prepared));
    return previewExitStatus(form);
}

// The file a row's task wrote, as its end named it; none for a row that failed.
std::string outputOf(const TForm1& form, int row) {
    std::string output = form.ListView1.item(row).outputFile;
    std::error_code ec;
    if (!output.empty() && !fs::is_regular_file(output, ec)) {
        output.clear();
    }
    return output;
}

// Whether row `row` is converting beside others at the moment.
bool runningBesideOthers(const TForm1& form, int row) {
    return form.sideBySide && std::any_of(form.runSlots.begin(), form.runSlots.end(),
                                          [row](const TForm1::RunSlot& slot) {
                                              return slot.running && slot.row == row;
                                          });
}

int convertRows(TerminalPlatform& platform, TForm1& form, CliEncoder& encoder,
                const Arguments& args,
                const std::function<std::unique_ptr<engine::TFFEncoder>()>& makeEngine) {
    using Clock = std::chrono::steady_clock;
    const auto rows = static_cast<std::size_t>(form.ListView1.count());
    // When each row's task started and ended, for --json.
    std::vector<Clock::time_point> started(rows);
    std::vector<Clock::time_point> ended(rows);
    std::vector<bool> reported(rows, false);
    // The row an encoder converts: the queue's row, or with rows side by side its slot's.
    auto rowIndex = [&](const engine::TFFEncoder* of) -> std::optional<std::size_t> {
        int row = form.ListviewItem;
        if (form.sideBySide) {
            row = -1;
            for (const TForm1::RunSlot& slot : form.runSlots) {
                if (slot.encoder == of) {
                    row = slot.row;
                }
            }
        }
        return row >= 0 && static_cast<std::size_t>(row) < rows
                   ? std::optional<std::size_t>(static_cast<std::size_t>(row))
                   : std::nullopt;
    };
    // Prints the rows that have ended (all reached ones once the run is over) as JSON objects.
    auto reportEnded = [&](bool runOver) {
        const int reached = runOver ? static_cast<int>(rows) : form.ListviewItem;
        for (int row = 0; row < reached; ++row) {
            const auto r = static_cast<std::size_t>(row);
            const window::RowStatus status = form.ListView1.item(row).status;
            if (reported[r] || status == window::RowStatus::None || status.running() ||
                !isTicked(form, row) || runningBesideOthers(form, row)) {
                continue;
            }
            reported[r] = true;
            const double seconds =
                ended[r] > started[r] ? std::chrono::duration<double>(ended[r] - started[r]).count()
                                      : 0.0;
            print(endedRowJson({status.caption(), form.ListView1.item(row).caption,
                                outputOf(form, row), form.ListView1.item(row).reason, seconds}));
        }
    };

    ProgressDisplay display(platform.out, form);
    // Follows one encoder's tasks: FFVCL's, and those of each further encoder of rows side by
    // side, whose display shows the whole run.
    auto follow = [&](CliEncoder& followed) {
        CliEncoder* of = &followed;
        of->afterStart = [&, of] {
            of->forgetLastOutput();
            if (const auto row = rowIndex(of)) {
                started[*row] = Clock::now();
            }
            if (!args.quiet && !form.sideBySide) {
                display.taskStarted();
            }
        };
        of->afterTerminate = [&, of](const engine::TTerminateInfo& info) {
            const auto row = rowIndex(of);
            if (row && info.TaskIndex >= 0) {
                ended[*row] = Clock::now();
            }
            if (args.quiet) {
                return;
            }
            if (form.sideBySide) {
                display.rowEnded(row ? static_cast<int>(*row) : -1, info);
            } else {
                display.terminated(info);
            }
        };
        if (!args.quiet) {
            of->afterProgress = [&](const engine::TProgressInfo& info) {
                if (form.sideBySide) {
                    display.runProgress();
                } else {
                    display.progress(info);
                }
            };
        }
    };
    follow(encoder);
    std::vector<CliEncoder*> further;
    form.createEncoder = [&]() -> std::unique_ptr<engine::TFFEncoder> {
        std::unique_ptr<engine::TFFEncoder> engine = makeEngine();
        if (!engine) {
            return nullptr;
        }
        auto wrapped = std::make_unique<CliEncoder>(std::move(engine));
        follow(*wrapped);
        further.push_back(wrapped.get());
        return wrapped;
    };

    installInterruptHandler();
    platform.dialogs.setStopAnswer([] { return interruptRequested(); });

    form.ButtonConvert.userClick();
    if (form.runStartTime < 0) {
        // The run did not start: the window has said why (no files, or the output folder). A run
        // that started may also have ended already, when every row failed before a conversion
        // began; its rows are reported below.
        return kExitUsage;
    }
    // Stop is pressed once: on Ctrl-C (the question is then answered Yes), or when the run rests
    // after the libraries message, where the window waits for the user's Stop.
    bool stopPressed = false;
    while (!form.ButtonConvert.enabled()) {
        const bool resting = !form.ConversionRunning && !form.TimerConvertAgain.enabled();
        if (!stopPressed && (interruptRequested() || resting)) {
            stopPressed = true;
            form.ButtonStopSmall.userClick();
            continue;
        }
        if (convert::runWaitsOnlyForTick(form)) {
            // Nobody watches a terminal between rows: the tick the run waits for comes now.
            convert::TimerConvertAgainTimer(form);
        } else {
            platform.loop.waitForEvents(100);
        }
        if (args.json) {
            reportEnded(false);
        }
    }
    for (CliEncoder* of : further) {
        of->afterStart = nullptr;
        of->afterProgress = nullptr;
        of->afterTerminate = nullptr;
    }
    encoder.afterStart = nullptr;
    encoder.afterProgress = nullptr;
    encoder.afterTerminate = nullptr;
    form.createEncoder = nullptr;

    int status = kExitDone;
    std::string lines;
    std::string reasons;
    for (int row = 0; row < form.ListView1.count(); ++row) {
        const std::string cell = statusOf(form, row);
        const std::string& source = form.ListView1.item(row).caption;
        const window::RowStatus rowStatus = form.ListView1.item(row).status;
        const bool done = rowStatus == window::RowStatus::Done;
        if (isTicked(form, row) && !done) {
            status = kExitRowFailed;
        }
        lines += reportLine({cell, source, outputOf(form, row)});
        if (rowStatus != window::RowStatus::None && !done) {
            reasons += reportLine({cell, source, form.ListView1.item(row).reason});
        } else if (done && !form.ListView1.item(row).note.empty()) {
            // What was changed to fit the encoder or the device, in the same place.
            reasons += reportLine({cell, source, form.ListView1.item(row).note});
        }
    }
    if (args.json) {
        reportEnded(true);
    } else {
        print(lines);
    }
    std::fputs(reasons.c_str(), stderr);
    std::fprintf(stderr, "%s\n", convert::runSummaryText(form.runCounts).c_str());
    return status;
}

int refuseLog(const std::string& path, const std::string& why) {
    std::fprintf(stderr, "tavero-cli: cannot write the log \"%s\": %s\n", path.c_str(),
                 why.c_str());
    return kExitUsage;
}

// Whether two paths name one file: the same existing file whatever links or spellings lead to
// it, or for a name not yet taken, the same name in the same folder.
bool sameFileOrName(const std::string& a, const std::string& b) {
    if (base::sameFile(a, b)) {
        return true;
    }
    std::error_code ec;
    if (fs::exists(fs::symlink_status(a, ec)) && fs::exists(fs::symlink_status(b, ec))) {
        return false;
    }
    const fs::path pa(a);
    const fs::path pb(b);
    return pa.filename() == pb.filename() &&
           base::sameFile(pa.parent_path().string(), pb.parent_path().string());
}

// Why the log may not be written at `log` because the run reads it (a row's source) or may
// write it (the output a ticked row would take); empty when neither.
std::string clashWithRun(const TForm1& form, const std::string& log) {
    for (int row = 0; row < form.ListView1.count(); ++row) {
        const std::string source = convert::pathFromText(form.ListView1.item(row).caption);
        if (base::sameFile(log, source)) {
            return "it is a source of this run";
        }
    }
    for (int row = 0; row < form.ListView1.count(); ++row) {
        if (!isTicked(form, row)) {
            continue;
        }
        const std::string source = convert::pathFromText(form.ListView1.item(row).caption);
        if (sameFileOrName(log, convert::chooseOutputFile(form, source).path)) {
            return "it would be the output of a row of this run";
        }
    }
    return {};
}

}  // namespace

int runCli(const std::vector<std::string>& argv) {
    Arguments args;
    try {
        args = parseArguments(argv);
    } catch (const UsageError& error) {
        std::fprintf(stderr, "tavero-cli: %s\nTry 'tavero-cli --help' for more information.\n",
                     error.what());
        return kExitUsage;
    }
    if (args.mode == Mode::Help) {
        print(helpText());
        return kExitDone;
    }
    if (args.mode == Mode::Version) {
        print(versionText());
        return kExitDone;
    }

    TerminalPlatform platform;
    auto library = std::make_shared<engine::EngineLibrary>();
    engine::ModuleEncoder moduleEncoder(library, platform.loop);
    CliEncoder encoder(moduleEncoder);
    engine::ModuleDecoder decoder(library);
    app::Application application(platform.platform, encoder, decoder,
                                 app::Application::Options{.useSettings = false});
    if (!application.Initialize()) {
        return kExitEngineMissing;
    }
    TForm1& form = application.form1();
    form.Show();
    application.FormShow();
    // Said before anything is converted: a run whose log was asked for is not run unlogged, and
    // the log never takes the place of a file that is not an earlier log.
    std::string logPath;
    app::NamedLogCheck logCheck;
    if (args.logFile) {
        logPath = absolutePath(*args.logFile);
        logCheck = app::checkNamedLog(logPath);
        if (!logCheck.refusal.empty()) {
            return refuseLog(logPath, logCheck.refusal);
        }
    }

    if (args.modernFormats) {
        application.form4().CheckBoxModernFormats.userSetChecked(true);
    }
    if (args.mode == Mode::ListFormats) {
        print(formatList(form));
        return kExitDone;
    }
    try {
        setControls(application, args);
    } catch (const UsageError& error) {
        std::fprintf(stderr, "tavero-cli: %s\n", error.what());
        return kExitUsage;
    }
    if (args.mode == Mode::ShowPanel) {
        print(panelJson(form));
        return kExitDone;
    }

    if (args.outputFolder) {
        form.EditOutputFolder.setText(absolutePath(*args.outputFolder));
    }
    // A folder stands for the media files in it and its subfolders, as when dropped on the window,
    // the output folder and what it holds left out.
    std::vector<std::string> files;
    for (const std::string& file : args.files) {
        const std::string path = absolutePath(file);
        const sources::AddedPaths found =
            sources::expandDroppedPaths({path}, base::pathFromText(form.EditOutputFolder.text()));
        for (const sources::UnreadFolder& folder : found.unreadFolders) {
            std::fprintf(stderr,
                         "tavero-cli: the folder \"%s\" could not be read (%s): the files in it "
                         "are not added\n",
                         terminalText(folder.path).c_str(), folder.reason.c_str());
        }
        if (found.files.empty() && found.unreadFolders.empty()) {
            std::fprintf(stderr, "tavero-cli: the folder \"%s\" holds no media files\n",
                         terminalText(path).c_str());
        }
        files.insert(files.end(), found.files.begin(), found.files.end());
    }
    platform.dialogs.setFiles(std::move(files));
    form.ButtonAddFile.userClick();
    std::optional<app::RunLogFile> runLog;
    if (args.logFile) {
        // Nor the place of a file the run reads or writes.
        const std::string clash = clashWithRun(form, logCheck.path);
        if (!clash.empty()) {
            return refuseLog(logPath, clash);
        }
        runLog.emplace(app::RunLogFile::namedFile(logCheck.path));
        form.runLog = &*runLog;
    }

    switch (args.mode) {
        case Mode::PrintRows:
            print(rowLines(form));
            return previewExitStatus(form);
        case Mode::PrintOptions:
            return printOptions(form, encoder);
        default:
            break;
    }
    int jobs = args.jobs;
    if (jobs == 0) {
        const unsigned processors = std::thread::hardware_concurrency();
        jobs = std::clamp(static_cast<int>(processors), 1,
                          window::TForm4::kMaxSimultaneousConversions);
        std::fprintf(stderr, "tavero-cli: converting %d rows at once (%u processors)\n", jobs,
                     processors);
    }
    application.form4().SpinEditSimultaneous.setValue(jobs);
    const std::string programFolder = platform.platform.system.programFolder();
    const int status =
        convertRows(platform, form, encoder, args, [&]() -> std::unique_ptr<engine::TFFEncoder> {
            auto engine = std::make_unique<engine::ModuleEncoder>(library, platform.loop);
            if (!engine->LoadAVLib(programFolder)) {
                return nullptr;
            }
            return engine;
        });
    if (runLog && !runLog->failure().empty()) {
        std::fprintf(stderr, "tavero-cli: %s\n", runLog->failure().c_str());
        return kExitLogFailed;
    }
    return status;
}

}  // namespace tavero::cli
