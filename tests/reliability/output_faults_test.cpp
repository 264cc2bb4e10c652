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

std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// tavero-cli converting to WAV under a file size limit of 128 KiB, with SIGXFSZ ignored so that
// an oversized write fails with EFBIG as on a full disk instead of killing the program. A
// second of stereo PCM (about 176 KB) cannot be written; a tenth of a second can.
TEST(OutputFaults, AWriteThatFailsPartWayFailsTheRowRemovesThePartAndTheRunGoesOn) {
    TempDir in;
    TempDir out;
    TempDir capture;
    const std::string big = makeMedia(in.file("big.avi"),
                                      "-f lavfi -i testsrc2=size=64x48:rate=25:duration=3 "
                                      "-f lavfi -i sine=sample_rate=44100:duration=3 -ac 2");
    const std::string small = makeMedia(in.file("small.mp3"), "-f lavfi -i sine=duration=0.1");
    const FolderPicture sources = pictureOf(in.path());

    const std::string command =
        "ulimit -f 128 && trap '' XFSZ && exec " +
        shellQuote(std::string(TAVERO_BIN_DIR) + "tavero-cli") +
        " -q -f 'WAV - Waveform Audio (*.wav)' -o " + shellQuote(out.path().string()) + " " +
        shellQuote(big) + " " + shellQuote(small) + " </dev/null >" +
        shellQuote(capture.file("out")) + " 2>" + shellQuote(capture.file("err"));
    const int status = runCommand("bash -c " + shellQuote(command));
    EXPECT_EQ(status, 1) << readFile(capture.file("err"));  // a row reads "Fail"

    // Lines read STATUS<TAB>SOURCE<TAB>OUTPUT.
    std::istringstream lines(readFile(capture.file("out")));
    std::vector<std::pair<std::string, std::string>> rows;
    for (std::string line; std::getline(lines, line);) {
        const std::size_t tab = line.find('\t');
        const std::size_t tab2 = line.find('\t', tab + 1);
        rows.emplace_back(line.substr(0, tab), line.substr(tab + 1, tab2 - tab - 1));
    }
    EXPECT_EQ(rows,
              (std::vector<std::pair<std::string, std::string>>{{"Fail", big}, {"Done", small}}));
    EXPECT_EQ(namesIn(out.path()), std::set<std::string>{"small.wav"});
    EXPECT_TRUE(probe(out.file("small.wav")).ok);
    EXPECT_EQ(pictureOf(in.path()), sources);
}

struct SameFolderCase {
    const char* label;
    bool throughLink;  // the output folder is a symbolic link to the source folder
};

TEST(OutputFaults, OverwriteWithTheSourceFolderAsOutputNeverReplacesTheSource) {
    for (const SameFolderCase& c : {SameFolderCase{"same folder", false},
                                    SameFolderCase{"same folder through a link", true}}) {
        SCOPED_TRACE(c.label);
        TempDir in;
        TempDir links;
        const std::string source = makeClip(in.path().string(), "clip.avi");
        const std::string original = readFile(source);
        std::string outputFolder = in.path().string();
        if (c.throughLink) {
            outputFolder = links.file("out");
            fs::create_directory_symlink(in.path(), outputFolder);
        }

        RealProgram program(outputFolder);
        ASSERT_EQ(program.form().CurrentOutputFormat, "AVI");
        program.app->form4().CheckBoxOverWrite.setChecked(true);
        program.add({source});
        ASSERT_TRUE(program.convert());

        EXPECT_EQ(program.status(0), "Done");
        EXPECT_EQ(readFile(source), original);
        EXPECT_EQ(namesIn(in.path()), (std::set<std::string>{"clip.avi", "clip-1.avi"}));
        EXPECT_TRUE(probe(in.file("clip-1.avi")).ok);
    }
}

TEST(OutputFaults, StopPartWayLeavesAPlayableFile) {
    TempDir in;
    TempDir out;
    const std::string source = makeLongClip(in.file("long.avi"));
    RealProgram program(out.path().string());
    // The first progress event holds the task until the Stop below ends it.
    const bool hold = true;
    holdAtEachProgress(*program.encoder, hold);
    program.add({source});
    program.form().ButtonConvert.click();
    ASSERT_TRUE(program.tp.loop.runUntil([&] {
        const std::string s = program.status(0);
        return !s.empty() && s.back() == '%';
    }));
    program.tp.dialogs.yesNoAnswers = {true};
    program.form().ButtonStopSmall.click();
    EXPECT_EQ(program.status(0), "Abort");

    EXPECT_EQ(namesIn(out.path()), std::set<std::string>{"long.avi"});
    const Probe p = probe(out.file("long.avi"));
    ASSERT_TRUE(p.ok);
    ASSERT_NE(p.firstOfType("video"), nullptr);
    EXPECT_NE(p.firstOfType("audio"), nullptr);
    EXPECT_GT(p.duration(), 0.0);
    EXPECT_LT(p.duration(), 120.0);
    // Every frame that was written can be decoded.
    EXPECT_EQ(runCommand("ffmpeg -nostdin -v error -xerror -i " + shellQuote(out.file("long.avi")) +
                         " -f null - 2>/dev/null"),
              0);
}

}  // namespace
}  // namespace tavero::testing
