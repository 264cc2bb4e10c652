// The command line as a user types it: usage errors, the format list, the panel and help.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli_process.h"
#include "engine/module.h"
#include "media.h"

namespace tavero::testing {
namespace {

// Starts the built command-line program as a separate process and judges it by what a caller sees:
// exit status, standard output and standard error. Status 2 stands for a usage error, 3 for an
// engine that cannot be used and 0 for success, and the failing cases must leave standard output
// empty so that a script reading it gets no half result. The remaining tests compare the format
// list and the panel with the texts and positions of the window, because -f and the panel options
// select entries from those same lists.
struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    std::string message;  // part of what standard error must say
};

TEST(CliArguments, UsageErrorsEndWithStatus2AndSayWhy) {
    TempDir dir;
    // A real folder is passed, so a case that names it fails for its own mistake and not for the
    // folder. The test creates no a.avi: these errors have to be found from the arguments alone.
    const std::string out = dir.path().string();
    // Positions count from 0. Twelve video formats take 0 to 11, so 12 is the first separator and
    // is refused although it is in the list, while 32 is one past the last entry, 31. Panel
    // options are checked against the lists of the chosen format, so the same value can be valid
    // for one format and refused for another.
    const std::vector<UsageCase> cases = {
        {"unknown option", {"--bogus", "-o", out, "a.avi"}, "unknown option --bogus"},
        {"no output folder", {"a.avi"}, "output folder is required"},
        {"no output folder for the preview", {"--print-options", "a.avi"}, "output folder"},
        {"no files", {"-o", out}, "no files"},
        {"value missing", {"a.avi", "-o"}, "-o needs a value"},
        {"volume beyond the slider", {"--volume", "11", "-o", out, "a.avi"}, "--volume"},
        {"two preview modes", {"--show-panel", "--print-rows", "a.avi"}, "cannot be used together"},
        {"separator position", {"-f", "12", "--show-panel"}, "separator"},
        {"position beyond the list", {"-f", "32", "--show-panel"}, "outside the drop-down (0..31)"},
        {"format text not in the list", {"-f", "MP4", "--show-panel"}, "not an output-format"},
        {"separator text",
         {"-f", "              -----------------------------------------", "--show-panel"},
         "not an output-format"},
        {"size not in the panel",
         {"-f", "SVCD (*.mpg)", "--video-size", "640x480", "--show-panel"},
         "valid entries: \"128 x 96 (SQCIF)\", \"176 x 144 (QCIF)\", \"352 x 240\""},
        {"codec of another panel",
         {"-f", "iPod (*.mp4)", "--audio-codec", "mp3", "--show-panel"},
         "--audio-codec \"mp3\" is not in the list"},
        {"audio format has no video codecs",
         {"-f", "MP3 - Mpeg Layer3 Audio (*.mp3)", "--video-codec", "mpeg4", "--show-panel"},
         "offers no entries"},
    };
    for (const UsageCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CliResult result = runTaveroCli(c.args);
        EXPECT_EQ(result.status, 2);
        // Only a part of the message is compared, so the wording around it may change; the full
        // text is printed when the check fails.
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
    }
}

// Without a working engine nothing can be converted: status 3, and standard error tells a missing
// engine (the program's own message) from one that is there but cannot be loaded (the loader's
// reason, and the memory limit when one is set).
TEST(CliArguments, WithoutAWorkingEngineTheProgramSaysWhyAndEndsWithStatus3) {
    const std::string module = engine::engineModuleFileName();
    const std::string missing =
        "Information: Some files are missing. Please re-install this software";
    const std::string notLoaded = "Information: The media engine cannot be loaded: ";
    TempDir alone;
    TempDir broken;
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the program tries to load it as a library.
    std::ofstream(broken.file(module)) << "not a library";
    // An empty last accepts any ending, which the second case needs because the loader's own words
    // follow the path. In the third case ulimit -v counts in units of 1024 bytes: 50000 / 1024 is
    // 48.8, reported as 48 MB.
    const struct {
        const char* name;
        std::string program;
        std::string setup;
        std::string first;  // how standard error's first line begins
        std::string last;   // and how it ends
    } cases[] = {
        {"no module beside the program", alone.file("tavero-cli"), "", missing, missing},
        {"a module that is no library", broken.file("tavero-cli"), "",
         notLoaded + broken.file(module) + ": ", ""},
        // The program itself starts in 50 MB; the libraries of the engine need several times that.
        {"a memory limit too low for the engine", taveroCliPath(), "ulimit -v 50000", notLoaded,
         "; this program may use at most 48 MB of memory (ulimit -v)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        if (!c.setup.empty()) {
            continue;  // a sanitizer's shadow memory alone is far beyond the limit
        }
#endif
        // The engine is looked for beside the program, so a copy in another folder no longer finds
        // the real one: one folder has no module, the other has the text file. The memory case
        // runs the program in place, where the engine is present and only the limit stops it.
        if (c.program != taveroCliPath()) {
            ASSERT_EQ(runCommand("cp " + shellQuote(taveroCliPath()) + " " + shellQuote(c.program)),
                      0);
        }
        const std::string out = alone.file("out");
        const std::string err = alone.file("err");
        // The limit is set in the same shell that starts the program, which inherits it. Both
        // output files are reused, since each redirection empties them first.
        const int status =
            runCommand((c.setup.empty() ? "" : c.setup + " && ") + shellQuote(c.program) +
                       " --list-formats >" + shellQuote(out) + " 2>" + shellQuote(err));
        EXPECT_EQ(status, 3);
        std::ifstream in(err);
        std::string line;
        std::getline(in, line);
        EXPECT_EQ(line.rfind(c.first, 0), 0u) << line;
        EXPECT_GE(line.size(), c.last.size());
        // The smaller of the two lengths is subtracted because the size check above does not end
        // the test: with a line shorter than the expected ending, the subtraction would wrap
        // around and substr would throw.
        EXPECT_EQ(line.substr(line.size() - std::min(line.size(), c.last.size())), c.last) << line;
        // Even the format list, which converts nothing, is not printed without an engine.
        EXPECT_EQ(std::filesystem::file_size(out), 0u);
    }
}

TEST(CliArguments, HelpAndVersion) {
    const CliResult version = runTaveroCli({"--version"});
    EXPECT_EQ(version.status, 0);
    // The whole output is compared, so an extra line or a missing line break fails the test as
    // well.
    EXPECT_EQ(version.out, "tavero-cli 3.6.0\n");

    const CliResult help = runTaveroCli({"-h"});
    EXPECT_EQ(help.status, 0);
    for (const char* option :
         {"--format", "--output", "--video-codec", "--sampling-rate", "--aspect", "--volume",
          "--overwrite", "--keep-date", "--copy-fitting", "--list-formats", "--show-panel",
          "--print-rows", "--print-options", "--quiet"}) {
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
    // The interface lines stand as they are documented.
    EXPECT_NE(help.out.find("\n                           position in the drop-down (0..31); "
                            "default: the first entry\n"),
              std::string::npos)
        << help.out;
    EXPECT_NE(help.out.find("\nExit status: 0 every ticked row reads \"Done\"; 1 a row reads "
                            "\"Fail\", \"Abort\" or \"Error\";\n"),
              std::string::npos)
        << help.out;
}

TEST(CliArguments, ListFormatsPrintsTheDropDownAsItShowsIt) {
    const std::string separator = "              -----------------------------------------";
    // The order is part of the interface, because -f accepts a position. The list has 12 video
    // formats, a separator at 12, 6 audio formats, a separator at 19 and 12 device formats, 32 in
    // all. Inserting an entry would shift the later numbers, and a script that passes 5 for MP4
    // would get another format.
    const std::vector<std::string> expected = {
        "AVI - Audio Video Interleave (*.avi)",
        "DVD - DVD Mpeg2 Format (*.mpg)",
        "FLV - Flash Video (*.flv)",
        "MKV - Matroska Video (*.mkv)",
        "MOV - QuickTime Video (*.mov)",
        "MP4 - MPEG4 Video (*.mp4)",
        "MPEG-1 Movie (*.mpg)",
        "MPEG-2 Movie (*.mpg)",
        "SWF - Flash Swf (*.swf)",
        "SVCD (*.mpg)",
        "VCD (*.mpg)",
        "WMV - Windows Media Video (*.wmv)",
        separator,
        "AAC - Advance Audio Coding (*.aac)",
        "M4A - Mpeg4 Audio File (*.m4a)",
        "MP3 - Mpeg Layer3 Audio (*.mp3)",
        "OGG - Ogg Vorbis Audio (*.ogg)",
        "WAV - Waveform Audio (*.wav)",
        "WMA - Windows Media Audio (*.wma)",
        separator,
        "3GP - Mobile Video Format (*.3gp)",
        "3G2 - Mobile Video Format (*.3g2)",
        "Apple TV (*.mp4)",
        "iPad (*.mp4)",
        "iPhone (*.mp4)",
        "iPod (*.mp4)",
        "MP4 for Android (*.mp4)",
        "Samsung Galaxy Series (*.mp4)",
        "BlackBerry MPEG-4 Video (*.mp4)",
        "BlackBerry 3GP Video (*.3gp)",
        "PSP Video (*.mp4)",
        "PS3 Video (*.mp4)",
    };
    const CliResult result = runTaveroCli({"--list-formats"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.outLines(), expected);
}

TEST(CliArguments, ShowPanelRunsTheHandlersOfAUsersChoice) {
    // The DVD frame-rate choice reselects the size; "XVID" on the AVI panel selects the second
    // audio codec. Values match without outer blanks and case.
    const CliResult dvd = runTaveroCli(
        {"-f", "DVD - DVD Mpeg2 Format (*.mpg)", "--frame-rate", " ntsc ", "--show-panel"});
    ASSERT_EQ(dvd.status, 0) << dvd.err;
    EXPECT_NE(dvd.out.find("\"ComboVideoFramerate\": {\"items\": [\"Auto\", \"PAL\", \"NTSC\"], "
                           "\"index\": 2, \"text\": \"NTSC\"}"),
              std::string::npos)
        << dvd.out;
    // No size was asked for on the command line, so 720 x 480 at index 9 can only come from the
    // handler that the frame-rate choice ran.
    EXPECT_NE(dvd.out.find("\"index\": 9, \"text\": \"720 x 480\"}"), std::string::npos) << dvd.out;

    // Here the format is given by position: 0 is the first entry, AVI. The audio codec checked
    // below was not asked for either; it follows from the video codec.
    const CliResult avi = runTaveroCli({"-f", "0", "--video-codec", "XVID", "--show-panel"});
    ASSERT_EQ(avi.status, 0) << avi.err;
    EXPECT_NE(avi.out.find("\"ComboAudioCodec\": {\"items\": [\"mp3\", \"ac3\"], \"index\": 1, "
                           "\"text\": \"ac3\"}"),
              std::string::npos)
        << avi.out;

    // The ten combos in window order, and an emptied combo shows -1 and "".
    const CliResult mp3 = runTaveroCli({"-f", "MP3 - Mpeg Layer3 Audio (*.mp3)", "--show-panel"});
    ASSERT_EQ(mp3.status, 0) << mp3.err;
    std::size_t last = 0;
    for (const char* key :
         {"ComboVideoCodec", "ComboVideoSize", "ComboVideoBitrate", "ComboVideoFramerate",
          "ComboAudioCodec", "ComboAudioBitrate", "ComboSamplingRate", "ComboAudioChannels",
          "ComboAspectRatio", "ComboLetterBox"}) {
        // Each search starts at the beginning of the output, so a combo printed too early gives a
        // position below the previous one and fails the order check. The quotes and the opening
        // brace in the pattern keep it from matching the bare name elsewhere.
        const std::size_t at = mp3.out.find(std::string("\"") + key + "\": {");
        ASSERT_NE(at, std::string::npos) << key;
        EXPECT_GT(at, last) << key;
        last = at;
    }
    // A sound-only format empties the video codec list, which is also why --video-codec is refused
    // for it in the usage cases above.
    EXPECT_NE(mp3.out.find("\"ComboVideoCodec\": {\"items\": [], \"index\": -1, \"text\": \"\"}"),
              std::string::npos)
        << mp3.out;
}

}  // namespace
}  // namespace tavero::testing
