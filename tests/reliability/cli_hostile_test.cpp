// Awkward names and bad files given to tavero-cli as a user types them, relative to the current
// folder: each row's line, the exit status, and a source folder left as it was.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tavero::testing
