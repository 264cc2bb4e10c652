#include "cli/arguments.h"

#include <charconv>
#include <string_view>

#include "window/forms.h"

namespace tavero::cli {

namespace {

struct ModeFlag {
    std::string_view name;
    Mode mode;
};

constexpr ModeFlag kModeFlags[] = {
    {"--list-formats", Mode::ListFormats},
    {"--show-panel", Mode::ShowPanel},
    {"--print-rows", Mode::PrintRows},
    {"--print-options", Mode::PrintOptions},
};

int parseVolume(const std::string& text) {
    int value = -1;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    if (text.empty() || result.ec != std::errc() || result.ptr != end || value < 0 || value > 10) {
        throw UsageError("--volume takes a slider position from 0 to 10 (5 = 100%), not \"" + text +
                         "\"");
    }
    return value;
}

// The most rows --jobs converts at once: the top of "Simultaneous conversions".
constexpr int kMaxJobs = window::TForm4::kMaxSimultaneousConversions;

int parseJobs(const std::string& text) {
    int value = -1;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    if (text.empty() || result.ec != std::errc() || result.ptr != end || value < 0 ||
        value > kMaxJobs) {
        const std::string most = std::to_string(kMaxJobs);
        throw UsageError("--jobs takes a number of rows converted at once from 1 to " + most +
                         " (0 = as many as this machine has processors, at most " + most +
                         "), not \"" + text + "\"");
    }
    return value;
}

// The options that only switch something on.
struct SwitchFlag {
    std::string_view name;
    std::string_view shortName;
    bool Arguments::*field;
};

constexpr SwitchFlag kSwitches[] = {
    {"--overwrite", "", &Arguments::overwrite}, {"--modern-formats", "", &Arguments::modernFormats},
    {"--keep-date", "", &Arguments::keepDate},  {"--json", "", &Arguments::json},
    {"--quiet", "-q", &Arguments::quiet},       {"--copy-fitting", "", &Arguments::copyFitting},
};

// One pass over the arguments after the program name.
class Parser {
  public:
    explicit Parser(const std::vector<std::string>& args) : args_(args) {}

    Arguments parse() {
        bool optionsEnded = false;
        for (i_ = 0; i_ < args_.size(); ++i_) {
            const std::string& arg = args_[i_];
            if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
                parsed_.files.push_back(arg);
            } else if (arg == "--") {
                optionsEnded = true;
            } else {
                option(arg);
            }
        }
        if (help_ || version_) {
            parsed_.mode = help_ ? Mode::Help : Mode::Version;
            return parsed_;
        }
        const Mode mode = parsed_.mode;
        const bool needsFiles =
            mode == Mode::Convert || mode == Mode::PrintRows || mode == Mode::PrintOptions;
        const bool needsFolder = mode == Mode::Convert || mode == Mode::PrintOptions;
        if (needsFolder && (!parsed_.outputFolder || parsed_.outputFolder->empty())) {
            throw UsageError("an output folder is required: -o DIR");
        }
        if (needsFiles && parsed_.files.empty()) {
            throw UsageError("no files given");
        }
        return parsed_;
    }

  private:
    // "--name=value" or "--name value"; short options take their value from the next word.
    void option(const std::string& arg) {
        name_ = arg;
        inlineValue_.reset();
        if (arg.rfind("--", 0) == 0) {
            if (const auto eq = arg.find('='); eq != std::string::npos) {
                name_ = arg.substr(0, eq);
                inlineValue_ = arg.substr(eq + 1);
            }
        }
        if (!valueOption() && !switchOption() && !panelOption() && !modeOption()) {
            throw UsageError("unknown option " + name_);
        }
    }

    bool is(std::string_view name, std::string_view shortName = {}) const {
        return name_ == name || (!shortName.empty() && name_ == shortName);
    }

    std::string value() {
        if (inlineValue_) {
            return *inlineValue_;
        }
        if (i_ + 1 >= args_.size()) {
            throw UsageError("option " + name_ + " needs a value");
        }
        return args_[++i_];
    }

    void noValue() const {
        if (inlineValue_) {
            throw UsageError("option " + name_ + " takes no value");
        }
    }

    bool valueOption() {
        if (is("--format", "-f")) {
            parsed_.format = value();
        } else if (is("--output", "-o")) {
            parsed_.outputFolder = value();
        } else if (is("--volume")) {
            parsed_.volume = parseVolume(value());
        } else if (is("--jobs", "-j")) {
            parsed_.jobs = parseJobs(value());
        } else if (is("--log")) {
            parsed_.logFile = value();
            if (parsed_.logFile->empty()) {
                throw UsageError("--log needs a file name");
            }
        } else {
            return false;
        }
        return true;
    }

    bool switchOption() {
        for (const SwitchFlag& flag : kSwitches) {
            if (is(flag.name, flag.shortName)) {
                noValue();
                parsed_.*flag.field = true;
                return true;
            }
        }
        if (is("--help", "-h") || is("--version")) {
            noValue();
            (is("--version") ? version_ : help_) = true;
            return true;
        }
        return false;
    }

    bool panelOption() {
        for (std::size_t p = 0; p < kPanelOptionNames.size(); ++p) {
            if (is(kPanelOptionNames[p])) {
                parsed_.panel[p] = value();
                return true;
            }
        }
        return false;
    }

    bool modeOption() {
        for (const ModeFlag& flag : kModeFlags) {
            if (is(flag.name)) {
                noValue();
                if (modeFlag_ && *modeFlag_ != flag.name) {
                    throw UsageError(std::string(*modeFlag_) + " and " + name_ +
                                     " cannot be used together");
                }
                modeFlag_ = flag.name;
                parsed_.mode = flag.mode;
                return true;
            }
        }
        return false;
    }

    const std::vector<std::string>& args_;
    std::size_t i_ = 0;
    std::string name_;
    std::optional<std::string> inlineValue_;
    Arguments parsed_;
    std::optional<std::string_view> modeFlag_;
    bool help_ = false;
    bool version_ = false;
};

}  // namespace

Arguments parseArguments(const std::vector<std::string>& args) {
    return Parser(args).parse();
}

std::string versionText() {
    return std::string("tavero-cli ") + TAVERO_VERSION + "\n";
}

std::string helpText() {
    return R"HELP(Usage: tavero-cli [OPTIONS] FILE...
Converts media files with Tavero's output profiles, as the window's Convert Now ! does.
A FILE that is a folder adds the media files in it and in its subfolders, by name, leaving out
the output folder and what it holds; a subfolder that cannot be read is said on standard error.

  -f, --format TEXT        output-format entry: its full text ("MP4 - MPEG4 Video (*.mp4)") or its
                           position in the drop-down (0..31); default: the first entry
  -o, --output DIR         output folder (required unless --list-formats, --show-panel or --print-rows)
      --video-codec TEXT   --video-size TEXT   --video-bitrate TEXT   --frame-rate TEXT
      --audio-codec TEXT   --audio-bitrate TEXT   --sampling-rate TEXT
      --channels TEXT      ("Stereo" or "Mono"; FLAC also "Original")
      --aspect TEXT        ("Original", "4:3 (Standard", "16:9 (Wide Screen)")
      --volume N           slider position 0..10 (5 = "100%")
      --overwrite          tick "Overwrite Existing File With The Same Name" (only a row
                           that ends "Done" replaces a file; a stopped row's part is numbered)
      --modern-formats     tick "Show modern output formats": H.265/HEVC, VP9, AV1, Opus and FLAC
                           follow the drop-down's last entry (positions 33..38)
      --keep-date          tick "Give converted files the date of their source": each converted
                           file gets its source's modification time
      --copy-fitting       tick "Copy streams that already fit, without re-encoding": a picture
                           or sound stream that already has the chosen codec, size, rate and
                           bitrate is copied as it is, and its row says so
  -j, --jobs N             convert up to N rows at once, 1..)HELP" +
           std::to_string(kMaxJobs) + R"HELP( (default 1); 0 picks the number
                           for this machine (its processors, at most )HELP" +
           std::to_string(kMaxJobs) + R"HELP() and says so
      --list-formats       print the 32 drop-down entries (39 with --modern-formats), one a line, as
                           the drop-down shows them
      --show-panel         do not convert: print the chosen format's panel after the panel options are applied
      --print-rows         do not convert: print the list's rows after the add run
      --print-options      do not convert: print, for each ticked row, the output path and the complete
                           output options record that would be handed to the encoder, as JSON
      --json               print each row as a JSON object on standard output when it ends
                           (status, source, output, reason, seconds) instead of the lines below
      --log FILE           write the run's log (options of each task, the media libraries'
                           warnings, each row's outcome and reason, times) into FILE: a new
                           file, or a log tavero-cli wrote before, which the new log replaces
                           once it is complete; any other file is refused and left as it is
  -q, --quiet              no progress display
  -h, --help, --version

Panel options take an entry of the chosen format's list for that combo (see --show-panel),
compared without outer blanks and without regard to case.

At the end one line per row goes to standard output: STATUS<TAB>SOURCE<TAB>OUTPUT. Each row that
is not "Done" also gets STATUS<TAB>SOURCE<TAB>REASON on standard error (a "Done" row whose
settings were changed to fit the encoder or the device, or whose source's damaged timing was
mended, gets its note there), and the run's summary ("3 Done, 1 Fail") follows. In these lines a backslash, tab, newline and carriage return within a
field read \\, \t, \n and \r, and every other control character and DEL reads \xNN in hex
(ESC reads \x1b); --print-rows escapes its fields the same way.
With --json, and in --print-options, a name is a JSON string in UTF-8: a byte of the name that is
not UTF-8 reads \udcXX, U+DC00 plus the byte, as Python's "surrogateescape" reads it (Python gives
the name's bytes back with json.loads(line)["source"].encode("utf-8", "surrogateescape")).
Ctrl-C stops the conversions as the Stop button does; a second Ctrl-C ends the program at once.
SIGTERM (a logout) and SIGHUP (a closed terminal) stop them as Ctrl-C does; after any of the
three, the next one ends the program at once.

Exit status: 0 every ticked row reads "Done"; 1 a row reads "Fail", "Abort" or "Error";
2 usage error; 3 the engine libraries are missing, or are there but cannot be loaded (standard
error says why); 4 the --log file could not be written whole (said on standard error), whatever
the rows.
)HELP";
}

}  // namespace tavero::cli
