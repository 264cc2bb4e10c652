// The command line's add run, option preview and conversions against the real engine, checked
// with ffprobe.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli_process.h"
#include "media.h"

namespace tavero::testing {
namespace {

namespace fs = std::filesystem;

class CliConversion : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        sources_ = new TempDir;
        clip_ = makeClip(sources_->path().string(), "clip.avi");
        tone_ = makeAudioClip(sources_->path().string(), "tone.mp3");
        broken_ = sources_->file("broken.avi");
        std::ofstream(broken_) << "not a media file\n";
    }
    static void TearDownTestSuite() {
        delete sources_;
        sources_ = nullptr;
    }

    static bool contains(const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    }
    static std::string readText(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    static TempDir* sources_;
    static std::string clip_;
    static std::string tone_;
    static std::string broken_;
    TempDir out_;
};

TempDir* CliConversion::sources_ = nullptr;
std::string CliConversion::clip_;
std::string CliConversion::tone_;
std::string CliConversion::broken_;

TEST_F(CliConversion, PrintRowsShowsTheListAfterTheAddRun) {
    const CliResult result =
        runTaveroCli({"-f", "MPEG-1 Movie (*.mpg)", "--print-rows", clip_, broken_});
    EXPECT_EQ(result.status, 1) << result.err;  // a row reads "Error"
    EXPECT_EQ(result.outLines(),
              (std::vector<std::string>{clip_ + "\t320x240\t25\t00:00:01\tMPG\t\t",
                                        broken_ + "\t\t\t\t\tError\t"}));
}

// A folder adds its media files and those of its subfolders, by name; other files and hidden
// ones are left out.
TEST_F(CliConversion, AFolderAddsTheMediaFilesInIt) {
    TempDir folder;
    fs::create_directory(folder.path() / "b-sub");
    fs::copy_file(tone_, folder.file("c.mp3"));
    fs::copy_file(clip_, folder.path() / "b-sub" / "a.avi");
    fs::copy_file(clip_, folder.file("A.avi"));
    fs::copy_file(clip_, folder.file(".hidden.avi"));
    std::ofstream(folder.file("notes.txt")) << "not media\n";
    const CliResult result = runTaveroCli({"--print-rows", folder.path().string()});
    EXPECT_EQ(result.status, 0) << result.err;
    const std::vector<std::string> lines = result.outLines();
    const std::vector<std::string> expected = {
        folder.file("A.avi"), (folder.path() / "b-sub" / "a.avi").string(), folder.file("c.mp3")};
    ASSERT_EQ(lines.size(), expected.size()) << result.out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].substr(0, lines[i].find('\t')), expected[i]);
    }
}

struct OptionsCase {
    const char* name;
    std::vector<std::string> args;
    const std::string* source;
    std::string outputName;
    std::vector<std::string> fields;  // "Name": value, as printed
};

TEST_F(CliConversion, PrintOptionsShowsTheRecordOfEachProfile) {
    const std::vector<OptionsCase> cases = {
        {"DVD with PAL",
         {"-f", "DVD - DVD Mpeg2 Format (*.mpg)", "--frame-rate", "PAL"},
         &clip_,
         "clip.mpg",
         {"\"VideoCodec\": \"mpeg2video\"", "\"FrameRate\": \"25\"", "\"TargetType\": \"ttDVD\"",
          "\"NormType\": \"ntPAL\"", "\"DisableVideo\": false"}},
        {"3GP in stereo",
         {"-f", "3GP - Mobile Video Format (*.3gp)", "--channels", "stereo"},
         &clip_,
         "clip.3gp",
         {"\"AudioCodec\": \"libfaac\"", "\"AudioChannels\": 2", "\"AudioBitrate\": 12200",
          "\"AudioSampleRate\": 8000", "\"TargetType\": \"ttIgnore\""}},
        {"AVI with xvid, silent, wide",
         {"-f", "0", "--video-codec", "xvid", "--volume", "0", "--aspect", "16:9 (wide screen)"},
         &clip_,
         "clip.avi",
         {"\"VideoCodec\": \"mpeg4\"", "\"VideoTag\": \"xvid\"", "\"AudioVolume\": 1",
          "\"FrameAspectRatio\": \"16:9\"", "\"FrameSize\": \"320x240\""}},
        {"MP3 of an audio-only source",
         {"-f", "MP3 - Mpeg Layer3 Audio (*.mp3)"},
         &tone_,
         "tone.mp3",
         {"\"AudioCodec\": \"libmp3lame\"", "\"FrameSize\": \"640x480\"", "\"DisableVideo\": true",
          "\"AudioVolume\": 255"}},
    };
    for (const OptionsCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-o", out_.path().string(), "--print-options", *c.source});
        const CliResult result = runTaveroCli(args);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_TRUE(contains(result.out, "\"source\": \"" + *c.source + "\""));
        EXPECT_TRUE(contains(result.out, "\"output\": \"" + out_.file(c.outputName) + "\""))
            << result.out;
        for (const std::string& field : c.fields) {
            EXPECT_TRUE(contains(result.out, field)) << field << "\n" << result.out;
        }
    }
    EXPECT_TRUE(fs::is_empty(out_.path())) << "a preview writes nothing";
}

TEST_F(CliConversion, PrintOptionsNamesEveryFieldAndTheStatusOfAFailedRow) {
    // An existing output gets the "-1" name; the broken source fails its preparation.
    std::ofstream(out_.file("clip.mp4")) << "taken";
    const CliResult result =
        runTaveroCli({"-f", "MP4 - MPEG4 Video (*.mp4)", "-o", out_.path().string(),
                      "--print-options", clip_, broken_});
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_TRUE(contains(result.out, "\"output\": \"" + out_.file("clip-1.mp4") + "\""))
        << result.out;
    std::size_t last = 0;
    for (const char* field :
         {"FileFormat",       "VideoCodec",    "AudioCodec",   "VideoBitrate", "AudioBitrate",
          "AudioSampleRate",  "AudioChannels", "AudioVolume",  "FrameRate",    "FrameSize",
          "FrameAspectRatio", "VideoTag",      "VideoFilters", "DisableVideo", "DisableAudio",
          "ExtOptions",       "TargetType",    "NormType",     "NormDefault",  "TimeStart",
          "TimeLength"}) {
        const std::size_t at = result.out.find(std::string("\"") + field + "\": ");
        ASSERT_NE(at, std::string::npos) << field;
        EXPECT_GT(at, last) << field;
        last = at;
    }
    EXPECT_TRUE(contains(result.out, "\"TimeStart\": -9223372036854775808"));
    EXPECT_TRUE(contains(result.out, "\"source\": \"" + broken_ + "\",\n    \"output\": \"" +
                                         out_.file("broken.mp4") +
                                         "\",\n    \"status\": \"Fail\"\n"))
        << result.out;

    // With overwriting allowed the existing name is taken.
    const CliResult overwrite = runTaveroCli(
        {"-f", "5", "--overwrite", "-o", out_.path().string(), "--print-options", clip_});
    EXPECT_TRUE(contains(overwrite.out, "\"output\": \"" + out_.file("clip.mp4") + "\""))
        << overwrite.out;
    // The source's date is asked for only with --keep-date; the record shows it only then.
    EXPECT_FALSE(contains(result.out, "KeepSourceDate")) << result.out;
    const CliResult keepDate = runTaveroCli(
        {"-f", "5", "--keep-date", "-o", out_.path().string(), "--print-options", clip_});
    EXPECT_TRUE(contains(keepDate.out, "\"ReplaceExisting\": false,\n") &&
                contains(keepDate.out, "\"KeepSourceDate\": true\n"))
        << keepDate.out;
    // Copying fitting streams reaches the record only with --copy-fitting; a disc never copies.
    EXPECT_FALSE(contains(result.out, "CopyFittingStreams")) << result.out;
    const CliResult copying = runTaveroCli(
        {"-f", "5", "--copy-fitting", "-o", out_.path().string(), "--print-options", clip_});
    EXPECT_TRUE(contains(copying.out, "\"CopyFittingStreams\": true\n")) << copying.out;
    const CliResult disc = runTaveroCli(
        {"-f", "1", "--copy-fitting", "-o", out_.path().string(), "--print-options", clip_});
    EXPECT_EQ(disc.status, 0) << disc.err;
    EXPECT_FALSE(contains(disc.out, "CopyFittingStreams")) << disc.out;
}

TEST_F(CliConversion, ConvertsThroughTheWindowsRunAndReportsEachRow) {
    const CliResult result =
        runTaveroCli({"-f", "MP4 - MPEG4 Video (*.mp4)", "--video-codec", "h264", "--video-size",
                      "160 x 120 (QVGA)", "--channels", "Mono", "-o", out_.path().string(), clip_});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string output = out_.file("clip.mp4");
    EXPECT_EQ(result.out, "Done\t" + clip_ + "\t" + output + "\n");
    EXPECT_TRUE(contains(result.err, "Information: All Conversions Completed\n")) << result.err;

    const Probe probed = probe(output);
    ASSERT_TRUE(probed.ok);
    const ProbedStream* video = probed.firstOfType("video");
    const ProbedStream* audio = probed.firstOfType("audio");
    ASSERT_NE(video, nullptr);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(video->get("codec_name"), "h264");
    EXPECT_EQ(video->get("width"), "160");
    EXPECT_EQ(video->get("height"), "120");
    EXPECT_EQ(audio->get("codec_name"), "aac");
    EXPECT_EQ(audio->get("channels"), "1");
    EXPECT_NEAR(probed.duration(), 1.0, 0.2);
}

// The progress line says which of the ticked rows runs: a row that fails before converting is
// counted but shows no progress, and a row after it is the third of three.
TEST_F(CliConversion, TheProgressLineSaysWhereTheRunStands) {
    const CliResult result = runTaveroCli(
        {"-f", "MP4 - MPEG4 Video (*.mp4)", "-o", out_.path().string(), clip_, broken_, tone_});
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_TRUE(contains(result.err, "1/3  clip.avi  ")) << result.err;
    EXPECT_FALSE(contains(result.err, "2/3  ")) << result.err;
    EXPECT_TRUE(contains(result.err, "3/3  tone.mp3  ")) << result.err;
}

// Rows side by side: two sources of the same name get two files, a row that fails ends alone,
// and every row is reported in list order.
TEST_F(CliConversion, JobsConvertsRowsSideBySide) {
    TempDir other;
    const std::string twin = makeClip(other.path().string(), "clip.avi");
    const CliResult result = runTaveroCli({"-f", "MP4 - MPEG4 Video (*.mp4)", "--video-codec",
                                           "h264", "--video-size", "160 x 120 (QVGA)", "--jobs",
                                           "2", "-o", out_.path().string(), clip_, broken_, twin});
    EXPECT_EQ(result.status, 1) << result.err;
    const std::string first = out_.file("clip.mp4");
    const std::string second = out_.file("clip-1.mp4");
    EXPECT_EQ(result.outLines(),
              (std::vector<std::string>{"Done\t" + clip_ + "\t" + first, "Fail\t" + broken_ + "\t",
                                        "Done\t" + twin + "\t" + second}));
    EXPECT_TRUE(contains(result.err, "1 Fail")) << result.err;
    for (const std::string& output : {first, second}) {
        const Probe probed = probe(output);
        ASSERT_TRUE(probed.ok) << output;
        const ProbedStream* video = probed.firstOfType("video");
        ASSERT_NE(video, nullptr);
        EXPECT_EQ(video->get("codec_name"), "h264");
        EXPECT_EQ(video->get("width"), "160");
        EXPECT_NE(probed.firstOfType("audio"), nullptr);
        EXPECT_NEAR(probed.duration(), 1.0, 0.2);
    }

    const CliResult automatic =
        runTaveroCli({"-q", "--jobs", "0", "-o", out_.path().string(), clip_});
    EXPECT_EQ(automatic.status, 0) << automatic.err;
    EXPECT_TRUE(contains(automatic.err, "rows at once")) << automatic.err;
    EXPECT_EQ(runTaveroCli({"--jobs", "9", "-o", out_.path().string(), clip_}).status, 2);
}

TEST_F(CliConversion, AFailedRowAndAMissingFolder) {
    const CliResult failed = runTaveroCli({"-q", "-o", out_.path().string(), broken_});
    EXPECT_EQ(failed.status, 1) << failed.err;
    EXPECT_EQ(failed.out, "Fail\t" + broken_ + "\t\n");
    EXPECT_TRUE(contains(failed.err, "Information: All Conversions Completed"));

    const std::string missing = out_.file("gone");
    const CliResult noFolder = runTaveroCli({"-o", missing, clip_});
    EXPECT_EQ(noFolder.status, 2);
    EXPECT_EQ(noFolder.out, "");
    // The message's line breaks ("\n\r") are line breaks on the terminal, not escapes.
    EXPECT_TRUE(contains(noFolder.err, "Information: The output folder \"" + missing +
                                           "\"\ndoes not exist or has been deleted!\nPlease "
                                           "choose a new output folder.\n"))
        << noFolder.err;
    EXPECT_FALSE(contains(noFolder.err, "All Conversions Completed"));
}

// Ctrl-C, a logout (SIGTERM) and a closed terminal (SIGHUP) each stop the run as Stop answered
// Yes does: the running row reads "Abort", its file is finished and kept as Stop leaves it, and no
// temporary file stays behind. With --overwrite, a finished older file of the output's name stays
// as it was: the stopped row's part takes the next free name, which the row names.
TEST_F(CliConversion, CtrlCTermAndHangupStopAsTheStopButtonDoes) {
    // Long enough to be interrupted in the middle of its conversion.
    const std::string longClip = makeMedia(
        out_.file("long.mkv"),
        "-f lavfi -i testsrc2=size=640x480:rate=25:duration=60 "
        "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=60 -ac 2 -c:v mpeg4 -q:v 10");
    const std::string older =
        makeMedia(out_.file("older.mp4"), "-f lavfi -i testsrc2=size=64x48:rate=25:duration=2");
    const struct {
        const char* signal;
        bool overwrite;
    } cases[] = {{"INT", false}, {"TERM", false}, {"HUP", false}, {"HUP", true}};
    for (const auto& c : cases) {
        const std::string signal = c.signal + std::string(c.overwrite ? "-overwrite" : "");
        SCOPED_TRACE(signal);
        const std::string folder = out_.file("converted-" + signal);
        fs::create_directory(folder);
        if (c.overwrite) {
            fs::copy_file(older, folder + "/long.mp4");
        }
        const std::string out = out_.file("out-" + signal);
        const std::string err = out_.file("err-" + signal);
        const std::string script =
            shellQuote(taveroCliPath()) + (c.overwrite ? " --overwrite" : "") +
            " -f 5 --video-codec h264 -o " + shellQuote(folder) + " " + shellQuote(longClip) + " " +
            shellQuote(clip_) + " </dev/null >" + shellQuote(out) + " 2>" + shellQuote(err) +
            " & pid=$!; n=0; until grep -q '%' 2>/dev/null " + shellQuote(err) +
            " || [ $n -ge 600 ]; do sleep 0.1; n=$((n+1)); done; kill -" + c.signal +
            " $pid; wait $pid";
        const int status = runCommand("sh -c " + shellQuote(script));
        EXPECT_EQ(status, 1);

        std::ifstream outFile(out);
        std::string first;
        std::string second;
        std::getline(outFile, first);
        std::getline(outFile, second);
        EXPECT_EQ(first.substr(0, 6), "Abort\t") << first;
        EXPECT_EQ(second, "\t" + clip_ + "\t") << "a later row keeps its cells";

        // The stopped row's file plays, and it is all the folder holds beside the older file.
        const std::string output = folder + (c.overwrite ? "/long-1.mp4" : "/long.mp4");
        EXPECT_EQ(first, "Abort\t" + longClip + "\t" + output);
        const Probe probed = probe(output);
        EXPECT_TRUE(probed.ok);
        EXPECT_NE(probed.firstOfType("video"), nullptr);
        EXPECT_GT(probed.duration(), 0.0);
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        const std::vector<std::string> expected =
            c.overwrite ? std::vector<std::string>{"long-1.mp4", "long.mp4"}
                        : std::vector<std::string>{"long.mp4"};
        EXPECT_EQ(names, expected);
        if (c.overwrite) {
            EXPECT_TRUE(readText(folder + "/long.mp4") == readText(older))
                << "the older file stays";
        }

        const std::string errText = readText(err);
        EXPECT_TRUE(contains(errText, "Confirmation: Stop all conversions?\n")) << errText;
        EXPECT_FALSE(contains(errText, "All Conversions Completed")) << errText;
    }
}

// Each row that is not "Done" says why on standard error, in the words a user can act on, and
// the run's summary follows.
TEST_F(CliConversion, AFailedRowSaysWhyOnStandardError) {
    const std::string silent =
        makeMedia(sources_->file("silent.avi"), "-f lavfi -i testsrc2=size=64x48:duration=0.5");
    const std::string big = makeMedia(sources_->file("big.avi"),
                                      "-f lavfi -i testsrc2=size=64x48:rate=25:duration=3 "
                                      "-f lavfi -i sine=sample_rate=44100:duration=3 -ac 2");
    const std::string wav = "WAV - Waveform Audio (*.wav)";
    const std::string missing = sources_->file("missing.avi");
    const std::string out = out_.path().string();
    const struct {
        const char* name;
        std::string setup;
        std::vector<std::string> args;
        std::string line;  // on standard error
    } cases[] = {
        {"the disk fills up (a file-size limit)",
         "ulimit -f 128 && trap '' XFSZ",
         {"-f", wav, big},
         "Fail\t" + big + "\tThe output grew past the largest file allowed in " + out},
        {"no sound for a sound-only format",
         "",
         {"-f", wav, silent},
         "Fail\t" + silent + "\tThis file holds no sound, and this format holds sound only"},
        {"a file that holds no media",
         "",
         {broken_},
         "Fail\t" + broken_ + "\tThis file holds no picture or sound that can be read: " + broken_},
        {"a file that is not there",
         "",
         {missing},
         "Fail\t" + missing + "\tThe file " + missing + " does not exist"},
        // The run ends as it starts, before any conversion: still a run, with its rows reported.
        {"the only row fails with two rows at once",
         "",
         {"--jobs", "2", broken_},
         "Fail\t" + broken_ + "\tThis file holds no picture or sound that can be read: " + broken_},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"-q", "-o", out};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliResult result = runTaveroCli(args, {}, c.setup);
        EXPECT_EQ(result.status, 1) << result.err;
        EXPECT_TRUE(contains(result.err, "\n" + c.line + "\n0 Done, 1 Fail\n")) << result.err;
        EXPECT_TRUE(fs::is_empty(out_.path()));
    }
    // What the program changed, the "Done" row says in the same place: a rate the encoder lacks
    // (the nearest is used), damaged sound timing (re-timed).
    const std::string damaged = makeDamagedSoundClip(sources_->path().string(), "damaged.flv");
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string note;
    } changes[] = {
        {"a rate the encoder lacks",
         {"-f", "MP3 - Mpeg Layer3 Audio (*.mp3)", "--sampling-rate", "54000 Hz", tone_},
         "Done\t" + tone_ + "\tThe MP3 encoder cannot use 54000 Hz: 48000 Hz is used"},
        {"sound whose timestamps jump ahead and back",
         {"-f", "DVD - DVD Mpeg2 Format (*.mpg)", damaged},
         "Done\t" + damaged + "\tThe source's sound timing is damaged: it was re-timed"},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"-q", "-o", out};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliResult changed = runTaveroCli(args);
        EXPECT_EQ(changed.status, 0) << changed.err;
        EXPECT_TRUE(contains(changed.err, "\n" + c.note + "\n1 Done, 0 Fail\n")) << changed.err;
    }
}

// Names holding a tab, a newline, a backslash, ESC and the other control characters, or bytes
// that are not UTF-8, cannot break the report nor reach the terminal: each field is escaped on
// its line, and --json gives one object per row, UTF-8 that Python and jq read, from which the
// name's bytes can be had back.
TEST_F(CliConversion, NoNameBreaksTheReport) {
    TempDir odd;
    const struct {
        std::string name;
        std::string field;  // the name as its report line gives it
    } names[] = {
        {"a\tb.avi", "a\\tb.avi"},
        {"c\nd.avi", "c\\nd.avi"},
        {"e\\f.avi", "e\\\\f.avi"},
        {"g\x1b[2J\x01\x1f\x7fh.avi", "g\\x1b[2J\\x01\\x1f\\x7fh.avi"},
        {"caf\xe9 \xff.avi", "caf\xe9 \xff.avi"},
    };
    // With the progress display on: its lines name each file on standard error.
    std::vector<std::string> args = {"-f", "0", "-o", out_.path().string()};
    for (const auto& n : names) {
        fs::copy_file(clip_, odd.file(n.name));
        args.push_back(odd.file(n.name));
    }
    const std::string folder = odd.path().string();
    const std::string outFolder = out_.path().string();
    const CliResult lines = runTaveroCli(args);
    EXPECT_EQ(lines.status, 0) << lines.err;
    std::vector<std::string> expected;
    for (const auto& n : names) {
        expected.push_back("Done\t" + folder + "/" + n.field + "\t" + outFolder + "/" + n.field);
    }
    EXPECT_EQ(lines.outLines(), expected);
    // Nor does any of them reach standard error, where the progress display names the files.
    EXPECT_TRUE(contains(lines.err, "g\\x1b[2J\\x01\\x1f\\x7fh.avi")) << lines.err;
    EXPECT_EQ(lines.err.find_first_of("\x1b\x01\x1f\x7f\r"), std::string::npos) << lines.err;

    // The same with --print-rows, which lists the rows and converts nothing.
    std::vector<std::string> rowsArgs = {"--print-rows"};
    for (const auto& n : names) {
        rowsArgs.push_back(odd.file(n.name));
    }
    const CliResult rows = runTaveroCli(rowsArgs);
    EXPECT_EQ(rows.status, 0) << rows.err;
    ASSERT_EQ(rows.outLines().size(), std::size(names)) << rows.out;
    for (std::size_t i = 0; i < std::size(names); ++i) {
        EXPECT_EQ(rows.outLines()[i].substr(0, rows.outLines()[i].find('\t')),
                  folder + "/" + names[i].field);
    }

    args.insert(args.begin(), {"--json", "-q"});
    const CliResult json = runTaveroCli(args);
    EXPECT_EQ(json.status, 0) << json.err;
    const std::vector<std::string> objects = json.outLines();
    ASSERT_EQ(objects.size(), std::size(names)) << json.out;
    EXPECT_TRUE(contains(objects[0], "\"status\": \"Done\", \"source\": \"" + folder +
                                         "/a\\tb.avi\", \"output\": \"" + outFolder +
                                         "/a\\tb-1.avi\", \"reason\": \"\", \"seconds\": "))
        << objects[0];
    EXPECT_TRUE(contains(objects[1], "/c\\nd.avi")) << objects[1];
    EXPECT_TRUE(contains(objects[2], "/e\\\\f.avi")) << objects[2];
    EXPECT_TRUE(contains(objects[3], "/g\\u001b[2J\\u0001\\u001f\\u007fh.avi")) << objects[3];
    EXPECT_TRUE(contains(objects[4], "/caf\\udce9 \\udcff.avi")) << objects[4];
    EXPECT_EQ(json.out.find_first_of("\x1b\x01\x1f\x7f"), std::string::npos);

    // Python reads the output as strict UTF-8 and each line as JSON; each source gives back the
    // name's own bytes. jq reads it too.
    const std::string jsonFile = out_.file("rows.json");
    std::ofstream(jsonFile, std::ios::binary) << json.out;
    const std::string sources = out_.file("sources");
    ASSERT_EQ(
        runCommand("python3 -c " +
                   shellQuote("import json, sys\n"
                              "text = open(sys.argv[1], 'rb').read().decode('utf-8')\n"
                              "for line in text.splitlines():\n"
                              "    source = json.loads(line)['source']\n"
                              "    sys.stdout.buffer.write(\n"
                              "        source.encode('utf-8', 'surrogateescape') + b'\\0')\n") +
                   " " + shellQuote(jsonFile) + " >" + shellQuote(sources)),
        0);
    std::ifstream decoded(sources, std::ios::binary);
    for (const auto& n : names) {
        std::string source;
        std::getline(decoded, source, '\0');
        EXPECT_EQ(source, odd.file(n.name));
    }
    EXPECT_EQ(runCommand("jq -e .source " + shellQuote(jsonFile) + " >/dev/null"), 0);
}

// --log writes the run's log: the options of each task, each row's outcome and its reason.
TEST_F(CliConversion, TheLogTellsEachRowsOutcomeAndReason) {
    const std::string log = out_.file("run.log");
    const CliResult result =
        runTaveroCli({"-q", "--log", log, "-o", out_.path().string(), clip_, broken_});
    EXPECT_EQ(result.status, 1) << result.err;
    std::ifstream in(log);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    auto has = [&](const std::string& part) {
        for (const std::string& line : lines) {
            if (contains(line, part)) {
                return true;
            }
        }
        return false;
    };
    ASSERT_GE(lines.size(), 2u);
    // The first line says whose log it is; the run follows.
    EXPECT_EQ(lines[0], "Tavero run log, format 1");
    EXPECT_TRUE(contains(lines[1], "Run started: 2 of 2 rows ticked"));
    EXPECT_TRUE(has("Row 1: " + clip_));
    EXPECT_TRUE(has("Options: {"));
    EXPECT_TRUE(has("\"VideoCodec\": \"mpeg4\","));
    EXPECT_TRUE(has("Row 1 Done: " + clip_ + " -> " + out_.file("clip.avi")));
    EXPECT_TRUE(has("Row 2 Fail: " + broken_));
    EXPECT_TRUE(has("  Reason: This file holds no picture or sound that can be read: " + broken_));
    EXPECT_TRUE(contains(lines.back(), "Run completed: 1 Done, 1 Fail"));

    // A log that cannot be written is said before anything is converted.
    const CliResult unwritable = runTaveroCli(
        {"-q", "--log", out_.file("no/such/folder/run.log"), "-o", out_.path().string(), clip_});
    EXPECT_EQ(unwritable.status, 2);
    EXPECT_TRUE(contains(unwritable.err, "cannot write the log")) << unwritable.err;
}

// A row's reason is in plain words in every report; the log keeps, beside it, what the libraries
// said and their own words for the failure.
TEST_F(CliConversion, TheLogKeepsTheLibrariesOwnWordsBehindAPlainReason) {
    TempDir in;
    const std::string newer = makeDamagedSource(Damage::NewerMatroska, in.file("newer.mkv"));
    const std::string theora = makeDamagedSource(Damage::TheoraHeaderCount, in.file("theora.mkv"));
    const std::string log = out_.file("run.log");
    const CliResult result =
        runTaveroCli({"-q", "--json", "--log", log, "-o", out_.path().string(), newer, theora});
    EXPECT_EQ(result.status, 1) << result.err;
    const std::string newerReason = "Cannot read " + newer +
                                    ": it uses a feature that the installed media libraries cannot "
                                    "read yet";
    const std::string theoraReason =
        "The source's pictures (THEORA) cannot be decoded: it is damaged";
    const std::vector<std::string> objects = result.outLines();
    ASSERT_EQ(objects.size(), 2u) << result.out;
    EXPECT_TRUE(contains(objects[0], "\"reason\": \"" + newerReason + "\"")) << objects[0];
    EXPECT_TRUE(contains(objects[1], "\"reason\": \"" + theoraReason + "\"")) << objects[1];

    std::ifstream file(log);
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    // Each row: the libraries' messages and their words for the failure, then the row's end.
    const std::vector<std::string> inOrder = {
        "  [matroska,webm @ ",
        "  Cannot read " + newer + ": Not yet implemented in FFmpeg, patches welcome\n",
        "  Row 1 Fail: " + newer + "\n  Reason: " + newerReason + "\n",
        "[theora @ ",
        "] Corrupt extradata\n",
        "  Decoder theora: Operation not permitted\n",
        "  Row 2 Fail: " + theora + "\n  Reason: " + theoraReason + "\n",
    };
    std::size_t from = 0;
    for (const std::string& part : inOrder) {
        const std::size_t at = text.find(part, from);
        EXPECT_NE(at, std::string::npos) << part << "\n" << text;
        from = at == std::string::npos ? from : at + part.size();
    }
}

}  // namespace
}  // namespace tavero::testing
