#include "cli/cli_app.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <thread>

#include "app/application.h"
#include "app/run_log_file.h"
#include "cli/arguments.h"
#include "cli/cli_run.h"
#include "cli/cli_setup.h"
#include "cli/report.h"
#include "cli/terminal_platform.h"
#include "engine/module.h"

namespace tavero::cli {

namespace {

using window::TForm1;

// The program as the window starts it, on the terminal's platform, with no stored settings.
struct Program {
    TerminalPlatform platform;
    std::shared_ptr<engine::EngineLibrary> library = std::make_shared<engine::EngineLibrary>();
    engine::ModuleEncoder encoder{library, platform.loop};
    engine::ModuleDecoder decoder{library};
    // Where --log writes the run's log; it outlives the window that writes into it.
    std::optional<app::RunLogFile> runLog;
    app::Application application{platform.platform, encoder, decoder,
                                 app::Application::Options{.useSettings = false}};

    TForm1& form() { return application.form1(); }

    // A further encoder of the same engine for a slot of rows side by side; none when it cannot
    // be loaded.
    std::unique_ptr<engine::TFFEncoder> makeEngine() {
        auto engine = std::make_unique<engine::ModuleEncoder>(library, platform.loop);
        if (!engine->LoadAVLib(platform.platform.system.programFolder())) {
            return nullptr;
        }
        return engine;
    }
};

// --log: checked before anything is converted, so that a run whose log was asked for is not run
// unlogged and the log never takes the place of a file that is not an earlier log.
struct LogRequest {
    std::string path;  // as given, made absolute
    app::NamedLogCheck check;
};

// Sets the controls and adds the files; an exit status when the command line cannot be followed.
std::optional<int> setUp(Program& program, const Arguments& args) {
    TForm1& form = program.form();
    try {
        setControls(program.application, args);
    } catch (const UsageError& error) {
        std::fprintf(stderr, "tavero-cli: %s\n", error.what());
        return kExitUsage;
    }
    if (args.mode == Mode::ShowPanel) {
        printOut(panelJson(form));
        return kExitDone;
    }
    if (args.outputFolder) {
        form.EditOutputFolder.setText(absolutePath(*args.outputFolder));
    }
    addFiles(form, program.platform, args.files);
    return std::nullopt;
}

// The rows converted at once: --jobs, or for --jobs 0 the processors of this machine.
int jobsFor(const Arguments& args) {
    if (args.jobs != 0) {
        return args.jobs;
    }
    const unsigned processors = std::thread::hardware_concurrency();
    const int jobs =
        std::clamp(static_cast<int>(processors), 1, window::TForm4::kMaxSimultaneousConversions);
    std::fprintf(stderr, "tavero-cli: converting %d rows at once (%u processors)\n", jobs,
                 processors);
    return jobs;
}

// What follows the set-up: a preview, or the conversion with its log.
int convertOrPreview(Program& program, const Arguments& args, const LogRequest& log) {
    TForm1& form = program.form();
    std::optional<app::RunLogFile>& runLog = program.runLog;
    if (args.logFile) {
        // Nor the place of a file the run reads or writes.
        const std::string clash = clashWithRun(form, log.check.path);
        if (!clash.empty()) {
            return refuseLog(log.path, clash);
        }
        runLog.emplace(app::RunLogFile::namedFile(log.check.path));
        form.runLog = &*runLog;
    }
    if (args.mode == Mode::PrintRows) {
        printOut(rowLines(form));
        return previewExitStatus(form);
    }
    if (args.mode == Mode::PrintOptions) {
        return printOptions(form);
    }
    program.application.form4().SpinEditSimultaneous.setValue(jobsFor(args));
    const int status =
        convertRows(program.platform, form, args, [&program] { return program.makeEngine(); });
    if (runLog && !runLog->failure().empty()) {
        std::fprintf(stderr, "tavero-cli: %s\n", runLog->failure().c_str());
        return kExitLogFailed;
    }
    return status;
}

int runProgram(const Arguments& args) {
    Program program;
    if (!program.application.Initialize()) {
        return kExitEngineMissing;
    }
    TForm1& form = program.form();
    form.Show();
    program.application.FormShow();
    LogRequest log;
    if (args.logFile) {
        log.path = absolutePath(*args.logFile);
        log.check = app::checkNamedLog(log.path);
        if (!log.check.refusal.empty()) {
            return refuseLog(log.path, log.check.refusal);
        }
    }
    if (args.modernFormats) {
        program.application.form4().CheckBoxModernFormats.userSetChecked(true);
    }
    if (args.mode == Mode::ListFormats) {
        printOut(formatList(form));
        return kExitDone;
    }
    if (const std::optional<int> status = setUp(program, args)) {
        return *status;
    }
    return convertOrPreview(program, args, log);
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
        printOut(helpText());
        return kExitDone;
    }
    if (args.mode == Mode::Version) {
        printOut(versionText());
        return kExitDone;
    }
    return runProgram(args);
}

}  // namespace tavero::cli
