// Awkward names and bad files given to tavero-cli as a user types them, relative to the current
// folder: each row's line, the exit status, and a source folder left as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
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
        {"folder.avi", "Fail"},
        {"Čaj – 日本語.avi", "Done"},
        {"noise.avi", "Fail"},
        {" leading blank.avi", "Done"},
        {"fifo.avi", "Fail"},
    };
    for (const auto& [name, status] : table) {
        if (name == "empty.avi") {
            writeFile(in.file(name), "");
        } else if (name == "folder.avi") {
            fs::create_directory(in.file(name));
        } else if (name == "fifo.avi") {
            makeFifo(in.file(name));  // with no writer
        } else if (name == "noise.avi") {
            writeFile(in.file(name), noise(32 * 1024, 3));
        } else {
            fs::copy_file(clip, in.file(name));
        }
    }
    const FolderPicture before = pictureOf(in.path());

    std::string command = "cd " + shellQuote(in.path().string()) + " && " +
                          shellQuote(std::string(TAVERO_BIN_DIR) + "tavero-cli") + " -q -f 0 -o " +
                          shellQuote(out.path().string()) + " --";
    for (const auto& entry : table) {
        command += " " + shellQuote(entry.first);
    }
    command +=
        " </dev/null >" + shellQuote(capture.file("out")) + " 2>" + shellQuote(capture.file("err"));
    EXPECT_EQ(runCommand(command), 1) << readFile(capture.file("err"));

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

}  // namespace
}  // namespace tavero::testing
