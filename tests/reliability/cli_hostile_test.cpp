// Awkward names and bad files given to tavero-cli as a user types them, relative to the current
// folder: each row's line, the exit status, and a source folder left as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "media.h"
#include "reliability_support.h"

namespace tavero::testing {
namespace {

namespace fs = std::filesystem;

TEST(CliHostileInputs, EachNameReachesItsOwnFileAndEveryRowIsReported) {
    TempDir in;
    TempDir out;
    TempDir capture;
    const std::string clip = makeClip(in.path().string(), "clip.avi");
    // name as typed -> the row's final status
    const std::vector<std::pair<std::string, std::string>> table = {
        {"-rf --help.avi", "Done"},
        {"empty.avi", "Fail"},
        {"it's \"quoted\" $HOME `x`.avi", "Done"},
        {"pipe:1.avi", "Done"},
        {"Čaj – 日本語.avi", "Done"},
        {"noise.avi", "Fail"},
        {" leading blank.avi", "Done"},
        {"fifo.avi", "Fail"},
    };
    for (const auto& [name, status] : table) {
        if (name == "empty.avi") {
            writeFile(in.file(name), "");
        } else if (name == "fifo.avi") {
            makeFifo(in.file(name));  // with no writer
        } else if (name == "noise.avi") {
            writeFile(in.file(name), noise(32 * 1024, 3));
        } else {
            fs::copy_file(clip, in.file(name));
        }
    }
    // A folder adds the media files in it: this one has none, which is said instead of a row.
    const std::string folder = "folder.avi";
    fs::create_directory(in.file(folder));
    const FolderPicture before = pictureOf(in.path());

    std::string command = "cd " + shellQuote(in.path().string()) + " && " +
                          shellQuote(std::string(TAVERO_BIN_DIR) + "tavero-cli") + " -q -f 0 -o " +
                          shellQuote(out.path().string()) + " --";
    for (const auto& entry : table) {
        command += " " + shellQuote(entry.first);
    }
    command += " " + shellQuote(folder);
    command +=
        " </dev/null >" + shellQuote(capture.file("out")) + " 2>" + shellQuote(capture.file("err"));
    EXPECT_EQ(runCommand(command), 1) << readFile(capture.file("err"));
    EXPECT_NE(
        readFile(capture.file("err"))
            .find("tavero-cli: the folder \"" + in.file(folder) + "\" holds no media files\n"),
        std::string::npos)
        << readFile(capture.file("err"));

    std::istringstream lines(readFile(capture.file("out")));
    std::vector<std::pair<std::string, std::string>> rows;
    for (std::string line; std::getline(lines, line);) {
        const std::size_t tab = line.find('\t');
        const std::size_t tab2 = line.find('\t', tab + 1);
        rows.emplace_back(fs::path(line.substr(tab + 1, tab2 - tab - 1)).filename().string(),
                          line.substr(0, tab));
    }
    EXPECT_EQ(rows, table);
    for (const auto& [name, status] : table) {
        if (status == "Done") {
            const std::string output = out.file(fs::path(name).stem().string() + ".avi");
            EXPECT_TRUE(probe(output).ok) << output;
        }
    }
    EXPECT_EQ(pictureOf(in.path()), before);
}

// Rows of tavero-cli's report, each split at its tabs.
std::vector<std::vector<std::string>> reportRows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::size_t from = 0;
        for (std::size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1) {
            fields.push_back(line.substr(from, tab - from));
        }
        fields.push_back(line.substr(from));
        rows.push_back(fields);
    }
    return rows;
}

// Names may end in a blank here: such a source and such an output folder are exactly the ones
// named, not their namesakes without the blank.
TEST(CliHostileInputs, NamesEndingInABlankAreTheirOwnFiles) {
    TempDir work;
    const std::string cli = shellQuote(std::string(TAVERO_BIN_DIR) + "tavero-cli");
    fs::create_directories(work.file("in"));
    // The ffmpeg command takes no output name ending in a blank: made under another, then moved.
    fs::rename(
        makeMedia(work.file("in/short.avi"), "-f lavfi -i testsrc2=size=64x48:rate=25:duration=1"),
        work.file("in/trail.avi "));
    makeMedia(work.file("in/trail.avi"), "-f lavfi -i testsrc2=size=64x48:rate=25:duration=4");
    fs::create_directory(work.file("out "));
    fs::create_directory(work.file("out"));
    const std::string go = "cd " + shellQuote(work.path().string()) + " && " + cli + " -q -f 0 ";
    const std::string capture =
        " </dev/null >" + shellQuote(work.file("report")) + " 2>" + shellQuote(work.file("err"));

    EXPECT_EQ(runCommand(go + "-o 'out ' -- 'in/trail.avi '" + capture), 0)
        << readFile(work.file("err"));
    EXPECT_EQ(reportRows(readFile(work.file("report"))),
              (std::vector<std::vector<std::string>>{
                  {"Done", work.file("in/trail.avi "), work.file("out /trail.avi")}}));
    EXPECT_NEAR(probe(work.file("out /trail.avi")).duration(), 1.0, 0.3);
    EXPECT_TRUE(fs::is_empty(work.file("out")));

    // Only the folder without the blank exists: the message names the one asked for.
    fs::remove_all(work.file("out "));
    EXPECT_EQ(runCommand(go + "-o 'out ' -- 'in/trail.avi '" + capture), 2);
    EXPECT_NE(readFile(work.file("err")).find("The output folder \"" + work.file("out ") + "\""),
              std::string::npos)
        << readFile(work.file("err"));
    EXPECT_TRUE(fs::is_empty(work.file("out")));
}

// Sources of odd sizes through every profile that writes H.264 or HEVC, the WMV one and one for
// each other encoder, at the panel's own size ("Original Video Size" where it has it). H.264,
// HEVC and WMV take even sides only: the picture loses its last column and/or line, and the row's
// note says so on standard error. The other encoders keep the odd size; the devices scale to
// theirs. Every output decodes without an error, and the sources stay as they were.
TEST(CliHostileInputs, OddSizedSourcesConvertWithEveryProfile) {
    TempDir in;
    const auto source = [&](const std::string& size) {
        return makeMedia(in.file("odd-" + size + ".mkv"),
                         "-f lavfi -i testsrc=size=" + size + ":rate=25:duration=0.4 " +
                             "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=0.4 "
                             "-c:v ffv1 -c:a pcm_s16le -shortest");
    };
    const std::string wide = source("641x465");
    const std::string tall = source("640x465");
    const FolderPicture before = pictureOf(in.path());

    const auto cut = [](const std::string& encoder, const std::string& what) {
        return "The " + encoder + " encoder needs an even picture width and height: the last " +
               what;
    };
    const auto bitrate = [](const std::string& device) {
        return "The " + device +
               " plays H.264 video up to 1500 Kbps: 1500 Kbps is used instead of "
               "2500 Kbps";
    };
    const std::string wideCut =
        "column and line of the 641x465 picture are cut off, 640x464 is used";
    const std::string tallCut = "line of the 640x465 picture is cut off, 640x464 is used";
    struct Row {
        std::vector<std::string> profile;  // -f and the panel's other choices
        std::string extension;
        std::string wideSize;  // written from the 641x465 source, and its note
        std::string wideNote;
        std::string tallSize;  // from the 640x465 source
        std::string tallNote;
    };
    const Row rows[] = {
        // clang-format off
        // H.264 and HEVC.
        {{"-f", "AVI - Audio Video Interleave (*.avi)", "--video-codec", "H264"}, "avi",
         "640x464", cut("H264", wideCut), "640x464", cut("H264", tallCut)},
        {{"-f", "MKV - Matroska Video (*.mkv)"}, "mkv",
         "640x464", cut("H264", wideCut), "640x464", cut("H264", tallCut)},
        {{"-f", "MP4 - MPEG4 Video (*.mp4)", "--video-codec", "h264"}, "mp4",
         "640x464", cut("H264", wideCut), "640x464", cut("H264", tallCut)},
        {{"-f", "MP4 - H.265/HEVC Video (*.mp4)"}, "mp4",
         "640x464", cut("HEVC", wideCut), "640x464", cut("HEVC", tallCut)},
        {{"-f", "MKV - H.265/HEVC Video (*.mkv)"}, "mkv",
         "640x464", cut("HEVC", wideCut), "640x464", cut("HEVC", tallCut)},
        {{"-f", "3GP - Mobile Video Format (*.3gp)", "--video-codec", "h264"}, "3gp",
         "176x144", "", "176x144", ""},
        {{"-f", "iPad (*.mp4)", "--video-codec", "h264"}, "mp4",
         "640x480", "", "640x480", ""},
        {{"-f", "iPhone (*.mp4)", "--video-codec", "h264"}, "mp4",
         "640x480", bitrate("iPhone"), "640x480", bitrate("iPhone")},
        {{"-f", "iPod (*.mp4)", "--video-codec", "h264"}, "mp4",
         "320x240", bitrate("iPod"), "320x240", bitrate("iPod")},
        {{"-f", "MP4 for Android (*.mp4)", "--video-codec", "h264"}, "mp4",
         "640x480", "", "640x480", ""},
        {{"-f", "Samsung Galaxy Series (*.mp4)", "--video-codec", "h264"}, "mp4",
         "640x480", "", "640x480", ""},
        {{"-f", "PSP Video (*.mp4)", "--video-codec", "h264"}, "mp4",
         "368x208", "", "368x208", ""},
        {{"-f", "PS3 Video (*.mp4)"}, "mp4",
         "720x480", "", "720x480", ""},
        // WMV takes an odd height.
        {{"-f", "WMV - Windows Media Video (*.wmv)"}, "wmv",
         "640x465", "The WMV2 encoder needs an even picture width: the last column of the "
                    "641x465 picture is cut off, 640x465 is used",
         "640x465", ""},
        // The other encoders take odd sizes.
        {{"-f", "AVI - Audio Video Interleave (*.avi)"}, "avi", "641x465", "", "640x465", ""},
        {{"-f", "AVI - Audio Video Interleave (*.avi)", "--video-codec", "uncompress"}, "avi",
         "641x465", "", "640x465", ""},
        {{"-f", "FLV - Flash Video (*.flv)"}, "flv", "641x465", "", "640x465", ""},
        {{"-f", "MPEG-1 Movie (*.mpg)"}, "mpg", "641x465", "", "640x465", ""},
        {{"-f", "MPEG-2 Movie (*.mpg)"}, "mpg", "641x465", "", "640x465", ""},
        {{"-f", "WebM - VP9 Video (*.webm)"}, "webm", "641x465", "", "640x465", ""},
        {{"-f", "WebM - AV1 Video (*.webm)"}, "webm", "641x465", "", "640x465", ""},
        // clang-format on
    };
    const std::string cli = shellQuote(std::string(TAVERO_BIN_DIR) + "tavero-cli");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.profile[1] + (row.profile.size() > 2 ? " " + row.profile[3] : ""));
        TempDir out;
        std::string command = cli + " -q --modern-formats -o " + shellQuote(out.path().string());
        for (const std::string& arg : row.profile) {
            command += " " + shellQuote(arg);
        }
        command += " -- " + shellQuote(wide) + " " + shellQuote(tall) + " </dev/null >" +
                   shellQuote(out.file("report")) + " 2>" + shellQuote(out.file("err"));
        const std::string outputs[] = {out.file("odd-641x465." + row.extension),
                                       out.file("odd-640x465." + row.extension)};
        ASSERT_EQ(runCommand(command), 0) << readFile(out.file("err"));
        EXPECT_EQ(reportRows(readFile(out.file("report"))),
                  (std::vector<std::vector<std::string>>{{"Done", wide, outputs[0]},
                                                         {"Done", tall, outputs[1]}}));
        std::vector<std::vector<std::string>> notes;
        if (!row.wideNote.empty()) {
            notes.push_back({"Done", wide, row.wideNote});
        }
        if (!row.tallNote.empty()) {
            notes.push_back({"Done", tall, row.tallNote});
        }
        // The rows' lines, without the message that ends the run.
        std::vector<std::vector<std::string>> errorRows;
        for (const auto& line : reportRows(readFile(out.file("err")))) {
            if (line.size() == 3) {
                errorRows.push_back(line);
            }
        }
        EXPECT_EQ(errorRows, notes);

        const std::string sizes[] = {row.wideSize, row.tallSize};
        for (int i = 0; i < 2; ++i) {
            const Probe p = probe(outputs[i]);
            ASSERT_TRUE(p.ok) << outputs[i];
            const ProbedStream* video = p.firstOfType("video");
            ASSERT_NE(video, nullptr) << outputs[i];
            EXPECT_EQ(video->get("width") + "x" + video->get("height"), sizes[i]) << outputs[i];
            const std::string errors = out.file("decode" + std::to_string(i));
            EXPECT_EQ(runCommand("ffmpeg -nostdin -v error -i " + shellQuote(outputs[i]) +
                                 " -f null - 2>" + shellQuote(errors)),
                      0);
            EXPECT_EQ(readFile(errors), "") << outputs[i];
        }
    }
    EXPECT_EQ(pictureOf(in.path()), before);
}

// A folder converted into a folder inside it, three times over: each run takes the same sources,
// never the outputs of the run before, and says which subfolder it could not read. The sources
// stay as they were.
TEST(CliHostileInputs, AFolderConvertedIntoAFolderInsideItGivesTheSameRowsEachTime) {
    TempDir work;
    const std::string lib = work.file("lib");
    for (const char* folder : {"out", "sub", "locked"}) {
        fs::create_directories(lib + "/" + folder);
    }
    makeMedia(lib + "/x.avi", "-f lavfi -i testsrc2=size=64x48:rate=25:duration=1");
    makeMedia(lib + "/sub/y.avi", "-f lavfi -i testsrc2=size=64x48:rate=25:duration=1");
    makeMedia(lib + "/locked/z.avi", "-f lavfi -i testsrc2=size=64x48:rate=25:duration=1");
    // Every entry but the output folder and what it holds.
    auto sources = [&] {
        FolderPicture picture = pictureOf(lib);
        std::erase_if(picture, [](const auto& entry) { return entry.first.starts_with("out"); });
        return picture;
    };
    const FolderPicture before = sources();
    const fs::perms lockedMode = fs::status(lib + "/locked").permissions();
    // Root lists every folder whatever its mode: the run goes without that power.
    const std::string asUser =
        ::geteuid() == 0 ? "setpriv --bounding-set=-dac_override,-dac_read_search " : "";
    const std::string run = "cd " + shellQuote(work.path().string()) + " && " + asUser +
                            shellQuote(std::string(TAVERO_BIN_DIR) + "tavero-cli") +
                            " -q -f 5 -o lib/out lib </dev/null >" +
                            shellQuote(work.file("report")) + " 2>" + shellQuote(work.file("err"));
    for (const char* suffix : {"", "-1", "-2"}) {
        SCOPED_TRACE(suffix);
        // Locked for the run only, so that the picture can read it.
        fs::permissions(lib + "/locked", fs::perms::none);
        EXPECT_EQ(runCommand(run), 0) << readFile(work.file("err"));
        fs::permissions(lib + "/locked", lockedMode);
        EXPECT_EQ(reportRows(readFile(work.file("report"))),
                  (std::vector<std::vector<std::string>>{
                      {"Done", lib + "/sub/y.avi", lib + "/out/y" + suffix + ".mp4"},
                      {"Done", lib + "/x.avi", lib + "/out/x" + suffix + ".mp4"}}));
        EXPECT_NE(readFile(work.file("err"))
                      .find("tavero-cli: the folder \"" + lib +
                            "/locked\" could not be read (permission denied): the files in it "
                            "are not added\n"),
                  std::string::npos)
            << readFile(work.file("err"));
        EXPECT_EQ(sources(), before);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(lib + "/out"), {}), 6);
}

// Two runs at once, each converting a source of the same name into one folder: each keeps its
// own file and names it.
TEST(CliHostileInputs, TwoRunsAtOnceIntoOneFolderEachKeepTheirFile) {
    TempDir work;
    const std::string cli = shellQuote(std::string(TAVERO_BIN_DIR) + "tavero-cli");
    fs::create_directories(work.file("a"));
    fs::create_directories(work.file("b"));
    fs::create_directories(work.file("race"));
    // Long enough that both runs have chosen their output's name before either has finished.
    makeMedia(work.file("a/long.avi"), "-f lavfi -i testsrc2=size=640x480:rate=25:duration=10");
    makeMedia(work.file("b/long.avi"), "-f lavfi -i testsrc2=size=640x480:rate=25:duration=12");
    auto run = [&](const char* which) {
        return cli + " -q -f 5 -o " + shellQuote(work.file("race")) + " " +
               shellQuote(work.file(std::string(which) + "/long.avi")) + " </dev/null >" +
               shellQuote(work.file(std::string(which) + ".report")) + " 2>/dev/null";
    };
    EXPECT_EQ(runCommand("sh -c " + shellQuote(run("a") + " & " + run("b") +
                                               " & wait $!; s=$?; wait; exit $s")),
              0);

    std::set<std::string> outputs;
    for (const char* which : {"a", "b"}) {
        SCOPED_TRACE(which);
        const auto rows = reportRows(readFile(work.file(std::string(which) + ".report")));
        ASSERT_EQ(rows.size(), 1u);
        ASSERT_EQ(rows[0].size(), 3u);
        EXPECT_EQ(rows[0][0], "Done");
        outputs.insert(rows[0][2]);
        // The file the row names holds that row's source.
        EXPECT_NEAR(probe(rows[0][2]).duration(), std::string(which) == "a" ? 10.0 : 12.0, 0.5);
    }
    EXPECT_EQ(outputs,
              (std::set<std::string>{work.file("race/long.mp4"), work.file("race/long-1.mp4")}));
    EXPECT_EQ(std::distance(fs::directory_iterator(work.file("race")), {}), 2);
}

// --log takes a new name, or a log an earlier run wrote, and nothing else: not a file the user
// forgot to name the log before (the shell's "--log *.avi"), not a source or an output of the
// run however it is spelt, not a pipe or a device. A refused log is said with exit status 2 before
// anything is converted; an earlier log is replaced only by a complete one; a log that cannot be
// written is said on standard error and in exit status 4.
TEST(CliHostileInputs, TheLogTakesOnlyANewNameOrAnEarlierLog) {
    TempDir fixtures;
    const std::string clip = makeClip(fixtures.path().string(), "holiday1.avi");
    const std::string tone =
        makeMedia(fixtures.file("tone.mp3"), "-f lavfi -i sine=sample_rate=44100:duration=0.1");
    const std::string cli = shellQuote(std::string(TAVERO_BIN_DIR) + "tavero-cli");
    // An earlier run's log.
    ASSERT_EQ(runCommand(cli + " -q -f 5 -o " + shellQuote(fixtures.path().string()) + " --log " +
                         shellQuote(fixtures.file("earlier.log")) + " " + shellQuote(clip) +
                         " </dev/null >/dev/null 2>&1"),
              0);
    const std::string earlier = readFile(fixtures.file("earlier.log"));
    const std::string mp3 = "-f 'MP3 - Mpeg Layer3 Audio (*.mp3)'";
    const std::string tones =
        " tone.mp3 tone.mp3 tone.mp3 tone.mp3 tone.mp3 tone.mp3 tone.mp3 "
        "tone.mp3";
    enum class Log { Same, New, None };  // what logs/earlier.log holds afterwards
    const struct {
        const char* label;
        std::string setup;    // shell commands in the work folder before the run
        std::string limits;   // shell commands run just before tavero-cli
        std::string command;  // after "tavero-cli -q", in work/in
        int status;
        std::string err;  // a part of standard error; "IN" stands for work/in, "WORK" for work
        std::set<std::string> outputs;
        Log log;
    } cases[] = {
        {"the shell gave a source's name to --log",
         "",
         "",
         "-f 5 -o ../out --log *.avi",
         2,
         "tavero-cli: cannot write the log \"IN/holiday1.avi\": it is a file that is not a log "
         "Tavero wrote, and it is left as it is: remove it or name a new file for the log\n",
         {},
         Log::Same},
        {"the output's own name with --overwrite",
         "",
         "",
         "-f 5 --overwrite -o ../out --log ../out/holiday1.mp4 holiday1.avi",
         2,
         "tavero-cli: cannot write the log \"WORK/out/holiday1.mp4\": it would be the output of "
         "a row of this run\n",
         {},
         Log::Same},
        {"an earlier log on the output's name, through a link",
         "cp logs/earlier.log out/holiday1.mp4 && ln -s ../out/holiday1.mp4 logs/link.log",
         "",
         "-f 5 --overwrite -o ../out --log ../logs/link.log holiday1.avi",
         2,
         "tavero-cli: cannot write the log \"WORK/logs/link.log\": it would be the output of a "
         "row of this run\n",
         {"holiday1.mp4"},
         Log::Same},
        {"a pipe that nobody reads",
         "mkfifo fifo",
         "",
         "-f 5 -o ../out --log ../fifo holiday1.avi",
         2,
         "tavero-cli: cannot write the log \"WORK/fifo\": it is a device, a pipe or a socket, "
         "not a file\n",
         {},
         Log::Same},
        {"a device",
         "",
         "",
         "-f 5 -o ../out --log /dev/full holiday1.avi",
         2,
         "tavero-cli: cannot write the log \"/dev/full\": it is a device, a pipe or a socket, "
         "not a file\n",
         {},
         Log::Same},
        {"an earlier log, replaced",
         "",
         "",
         "-f 5 -o ../out --log ../logs/earlier.log holiday1.avi",
         0,
         "1 Done, 0 Fail\n",
         {"holiday1.mp4"},
         Log::New},
        {"a run that does not start keeps the earlier log",
         "",
         "",
         "-f 5 -o ../missing --log ../logs/earlier.log holiday1.avi",
         2,
         "Information: The output folder \"WORK/missing\"",
         {},
         Log::Same},
        {"a log that cannot be written whole (a file-size limit, as a full disk)",
         "",
         "ulimit -f 5 && trap '' XFSZ",
         mp3 + " -o ../out --log ../logs/earlier.log" + tones,
         4,
         "8 Done, 0 Fail\ntavero-cli: cannot write the log \"WORK/logs/earlier.log\": File too "
         "large; the earlier log is kept as it was\n",
         {"tone.mp3", "tone-1.mp3", "tone-2.mp3", "tone-3.mp3", "tone-4.mp3", "tone-5.mp3",
          "tone-6.mp3", "tone-7.mp3"},
         Log::Same},
        {"a new log that cannot be written whole",
         "",
         "ulimit -f 5 && trap '' XFSZ",
         mp3 + " -o ../out --log ../logs/new.log" + tones,
         4,
         "tavero-cli: cannot write the log \"WORK/logs/new.log\": File too large\n",
         {"tone.mp3", "tone-1.mp3", "tone-2.mp3", "tone-3.mp3", "tone-4.mp3", "tone-5.mp3",
          "tone-6.mp3", "tone-7.mp3"},
         Log::Same},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir work;
        fs::create_directories(work.file("in"));
        fs::create_directories(work.file("out"));
        fs::create_directories(work.file("logs"));
        fs::copy_file(clip, work.file("in/holiday1.avi"));
        fs::copy_file(clip, work.file("in/holiday2.avi"));
        fs::copy_file(tone, work.file("in/tone.mp3"));
        fs::copy_file(fixtures.file("earlier.log"), work.file("logs/earlier.log"));
        if (!c.setup.empty()) {
            ASSERT_EQ(runCommand("cd " + shellQuote(work.path().string()) + " && " + c.setup), 0);
        }
        const FolderPicture sources = pictureOf(work.file("in"));
        const FolderPicture outputs = pictureOf(work.file("out"));
        const std::string command = "cd " + shellQuote(work.file("in")) + " && " + c.limits +
                                    (c.limits.empty() ? "" : " && ") + "exec timeout 60 " + cli +
                                    " -q " + c.command + " </dev/null >/dev/null 2>" +
                                    shellQuote(work.file("err"));
        EXPECT_EQ(runCommand("bash -c " + shellQuote(command)), c.status);
        std::string expected = c.err;
        for (const auto& [mark, path] : {std::pair<std::string, std::string>{"IN", work.file("in")},
                                         {"WORK", work.path().string()}}) {
            for (std::size_t at; (at = expected.find("\"" + mark + "/")) != std::string::npos;) {
                expected.replace(at + 1, mark.size(), path);
            }
        }
        const std::string err = readFile(work.file("err"));
        EXPECT_NE(err.find(expected), std::string::npos) << err;

        EXPECT_EQ(pictureOf(work.file("in")), sources);
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(work.file("out"))) {
            names.insert(entry.path().filename().string());
        }
        EXPECT_EQ(names, c.outputs);
        if (c.outputs.empty() || c.status == 2) {
            EXPECT_EQ(pictureOf(work.file("out")), outputs) << "nothing converted";
        }
        const std::string log = readFile(work.file("logs/earlier.log"));
        if (c.log == Log::Same) {
            EXPECT_TRUE(log == earlier) << "the earlier log changed:\n" << log;
        } else {
            EXPECT_FALSE(log == earlier) << "the earlier log stayed";
            EXPECT_EQ(log.substr(0, log.find('\n')), earlier.substr(0, earlier.find('\n')));
            EXPECT_NE(log.find("Run completed: 1 Done, 0 Fail\n"), std::string::npos) << log;
        }
        std::set<std::string> logs;
        for (const auto& entry : fs::directory_iterator(work.file("logs"))) {
            logs.insert(entry.path().filename().string());
        }
        logs.erase("link.log");
        logs.erase("new.log");  // as far as it got
        EXPECT_EQ(logs, std::set<std::string>{"earlier.log"}) << "nothing left beside the log";
    }
}

}  // namespace
}  // namespace tavero::testing
