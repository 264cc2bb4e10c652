// Faults on the output side: a write that fails part-way, an output that would replace its own
// source, and a stop in the middle of a conversion.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "media.h"
#include "progress_hold.h"
#include "reliability_support.h"

namespace tavero::testing {
namespace {

namespace fs = std::filesystem;

// tavero-cli converting to WAV under a file size limit of 128 KiB, with SIGXFSZ ignored so that
// an oversized write fails with EFBIG as on a full disk instead of killing the program. A
// second of stereo PCM (about 176 KB) cannot be written; a tenth of a second can. With
// overwriting ticked and an older file of the failed row's name, that file is kept and the row
// names no output: it made none.
TEST(OutputFaults, AWriteThatFailsPartWayFailsTheRowRemovesThePartAndTheRunGoesOn) {
    for (const bool overwrite : {false, true}) {
        SCOPED_TRACE(overwrite ? "overwriting an older file" : "a new file");
        TempDir in;
        TempDir out;
        TempDir capture;
        const std::string big = makeMedia(in.file("big.avi"),
                                          "-f lavfi -i testsrc2=size=64x48:rate=25:duration=3 "
                                          "-f lavfi -i sine=sample_rate=44100:duration=3 -ac 2");
        const std::string small = makeMedia(in.file("small.mp3"), "-f lavfi -i sine=duration=0.1");
        const FolderPicture sources = pictureOf(in.path());
        if (overwrite) {
            writeFile(out.file("big.wav"), "older file");
        }

        const std::string command =
            "ulimit -f 128 && trap '' XFSZ && exec " +
            shellQuote(std::string(TAVERO_BIN_DIR) + "tavero-cli") +
            (overwrite ? " --overwrite" : "") + " -q -f 'WAV - Waveform Audio (*.wav)' -o " +
            shellQuote(out.path().string()) + " " + shellQuote(big) + " " + shellQuote(small) +
            " </dev/null >" + shellQuote(capture.file("out")) + " 2>" +
            shellQuote(capture.file("err"));
        const int status = runCommand("bash -c " + shellQuote(command));
        EXPECT_EQ(status, 1) << readFile(capture.file("err"));  // a row reads "Fail"

        // Lines read STATUS<TAB>SOURCE<TAB>OUTPUT.
        std::istringstream lines(readFile(capture.file("out")));
        std::vector<std::string> rows;
        for (std::string line; std::getline(lines, line);) {
            rows.push_back(line);
        }
        EXPECT_EQ(rows,
                  (std::vector<std::string>{"Fail\t" + big + "\t",
                                            "Done\t" + small + "\t" + out.file("small.wav")}));
        const std::set<std::string> expected = overwrite
                                                   ? std::set<std::string>{"big.wav", "small.wav"}
                                                   : std::set<std::string>{"small.wav"};
        EXPECT_EQ(namesIn(out.path()), expected);
        if (overwrite) {
            EXPECT_EQ(readFile(out.file("big.wav")), "older file");
        }
        EXPECT_TRUE(probe(out.file("small.wav")).ok);
        EXPECT_EQ(pictureOf(in.path()), sources);
    }
}

// With overwriting ticked, an output is never written over a file that is the source of any
// row, however the folder is reached, nor over a file written earlier in the same run.
TEST(OutputFaults, OverwriteNeverReplacesASourceOrAnEarlierOutputOfTheRun) {
    const struct {
        const char* label;
        std::vector<std::string> sources;  // made in the source folder and listed in this order
        const char* outputFolder;          // "in", "out" or "link" (a link to "in")
        std::set<std::string> outputs;     // what the output folder holds afterwards
    } cases[] = {
        {"same folder", {"clip.avi"}, "in", {"clip.avi", "clip-1.avi"}},
        {"same folder through a link", {"clip.avi"}, "link", {"clip.avi", "clip-1.avi"}},
        // The first row's output name is the second row's source.
        {"another row's source",
         {"clip.mkv", "clip.avi"},
         "in",
         {"clip.mkv", "clip.avi", "clip-1.avi", "clip-2.avi"}},
        // Two sources of one name: the second does not replace what the first wrote.
        {"an output of the run", {"a/clip.mkv", "b/clip.avi"}, "out", {"clip.avi", "clip-1.avi"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir in;
        TempDir out;
        TempDir links;
        std::vector<std::string> sources;
        for (const std::string& name : c.sources) {
            const fs::path path = in.path() / name;
            fs::create_directories(path.parent_path());
            sources.push_back(makeClip(path.parent_path().string(), path.filename().string()));
        }
        std::string outputFolder =
            std::string(c.outputFolder) == "out" ? out.path().string() : in.path().string();
        if (std::string(c.outputFolder) == "link") {
            outputFolder = links.file("out");
            fs::create_directory_symlink(in.path(), outputFolder);
        }
        const FolderPicture before = pictureOf(in.path());

        RealProgram program(outputFolder);
        ASSERT_EQ(program.form().CurrentOutputFormat, "AVI");
        program.app->form4().CheckBoxOverWrite.setChecked(true);
        program.add(sources);
        ASSERT_TRUE(program.convert());

        std::set<std::string> written;
        for (int row = 0; row < program.form().ListView1.count(); ++row) {
            EXPECT_EQ(program.status(row), "Done") << row;
            const std::string output = program.form().ListView1.item(row).outputFile;
            EXPECT_TRUE(probe(output).ok) << output;
            written.insert(output);
        }
        EXPECT_EQ(written.size(), sources.size()) << "each row has a file of its own";
        EXPECT_EQ(namesIn(outputFolder), c.outputs);
        // Every source is as it was.
        FolderPicture after = pictureOf(in.path());
        for (auto it = after.begin(); it != after.end();) {
            it = before.count(it->first) ? std::next(it) : after.erase(it);
        }
        EXPECT_EQ(after, before);
    }
}

// Stop in the middle of a row leaves its file playable as far as it got. With overwriting ticked
// and a finished older file of the output's name, that file stays as it was: the stopped row's
// part takes the next free name, which the row names.
TEST(OutputFaults, StopPartWayLeavesAPlayableFileAndReplacesNothing) {
    for (const bool overwrite : {false, true}) {
        SCOPED_TRACE(overwrite ? "overwriting an older file" : "a new file");
        TempDir in;
        TempDir out;
        const std::string source = makeLongClip(in.file("long.avi"));
        if (overwrite) {
            fs::copy_file(makeClip(in.path().string(), "older.avi"), out.file("long.avi"));
        }
        const FolderPicture before = pictureOf(out.path());
        RealProgram program(out.path().string());
        program.app->form4().CheckBoxOverWrite.setChecked(overwrite);
        // The first progress event holds the task until the Stop below ends it.
        const bool hold = true;
        holdAtEachProgress(*program.encoder, hold);
        program.add({source});
        program.form().ButtonConvert.userClick();
        ASSERT_TRUE(program.tp.loop.runUntil([&] {
            const std::string s = program.status(0);
            return !s.empty() && s.back() == '%';
        }));
        program.tp.dialogs.yesNoAnswers = {true};
        program.form().ButtonStopSmall.userClick();
        EXPECT_EQ(program.status(0), "Abort");

        const std::string part = out.file(overwrite ? "long-1.avi" : "long.avi");
        EXPECT_EQ(program.form().ListView1.item(0).outputFile, part);
        const std::set<std::string> expected = overwrite
                                                   ? std::set<std::string>{"long.avi", "long-1.avi"}
                                                   : std::set<std::string>{"long.avi"};
        EXPECT_EQ(namesIn(out.path()), expected);
        if (overwrite) {
            FolderPicture after = pictureOf(out.path());
            after.erase("long-1.avi");
            EXPECT_EQ(after, before);
        }
        const Probe p = probe(part);
        ASSERT_TRUE(p.ok);
        ASSERT_NE(p.firstOfType("video"), nullptr);
        EXPECT_NE(p.firstOfType("audio"), nullptr);
        EXPECT_GT(p.duration(), 0.0);
        EXPECT_LT(p.duration(), 120.0);
        // Every frame that was written can be decoded.
        EXPECT_EQ(runCommand("ffmpeg -nostdin -v error -xerror -i " + shellQuote(part) +
                             " -f null - 2>/dev/null"),
                  0);
    }
}

}  // namespace
}  // namespace tavero::testing
