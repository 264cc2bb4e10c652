#include "convert/output_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "convert/output_options.h"
#include "convert_bench.h"

namespace tavero::testing {
namespace {

namespace fs = std::filesystem;
using convert::PrepareOutcome;
using convert::PrepareTask;

void touch(const std::string& path) {
    std::ofstream(path) << "x";
}

TEST(outputFileName, FolderNameAndExtension) {
    ConvertBench b;
    const std::string dir = b.out.path().string();
    const struct {
        const char* source;
        bool overwrite;
        const char* expected;
    } cases[] = {
        {"/media/in/a.b.avi", false, "a.b.mp4"},
        {"/media/in/movie", false, "movie.mp4"},
        {"/media/in.d/movie", true, "movie.mp4"},
        {"/media/in/clip.AVI", true, "clip.mp4"},
    };
    for (const auto& c : cases) {
        b.form4.CheckBoxOverWrite.setChecked(c.overwrite);
        EXPECT_EQ(convert::MakeOutputFileName(b.form, c.source), dir + "/" + c.expected)
            << c.source;
    }
    // A folder given with its trailing separator gets no second one.
    b.form.EditOutputFolder.setText(dir + "/");
    EXPECT_EQ(convert::MakeOutputFileName(b.form, "/x/clip.avi"), dir + "/clip.mp4");
}

TEST(outputFileName, ExistingFilesGetANumberUnlessOverwriting) {
    ConvertBench b;
    const std::string dir = b.out.path().string();
    touch(dir + "/clip.mp4");
    touch(dir + "/clip-1.mp4");
    EXPECT_EQ(convert::MakeOutputFileName(b.form, "/in/clip.avi"), dir + "/clip-2.mp4");

    b.form4.CheckBoxOverWrite.setChecked(true);
    EXPECT_EQ(convert::MakeOutputFileName(b.form, "/in/clip.avi"), dir + "/clip.mp4");

    // Anything holding the name takes it: a folder, a link, even one that leads nowhere.
    fs::create_directory(dir + "/song.mp3");
    EXPECT_EQ(convert::UniqueOutputName(dir + "/song.wav", ".mp3"), dir + "/song-1.mp3");
    fs::create_symlink(dir + "/nowhere", dir + "/tune.mp3");
    EXPECT_EQ(convert::UniqueOutputName(dir + "/tune.wav", ".mp3"), dir + "/tune-1.mp3");
    // The numbers go on past 9 without leading zeros.
    for (int n = 2; n <= 10; ++n) {
        touch(dir + "/clip-" + std::to_string(n) + ".mp4");
    }
    EXPECT_EQ(convert::UniqueOutputName(dir + "/clip.avi", ".mp4"), dir + "/clip-11.mp4");
}

TEST(outputFileName, NeverTheSourceItself) {
    ConvertBench b;
    const std::string dir = b.out.path().string();
    const std::string source = dir + "/clip.mp4";
    touch(source);
    b.form4.CheckBoxOverWrite.setChecked(true);
    EXPECT_EQ(convert::MakeOutputFileName(b.form, source), dir + "/clip-1.mp4");
    b.form4.CheckBoxOverWrite.setChecked(false);
    EXPECT_EQ(convert::MakeOutputFileName(b.form, source), dir + "/clip-1.mp4");
}

TEST(outputFileName, OverwritingNeverTargetsAListedSourceOrAFileOfTheRun) {
    // The names the run has in use, for the case that needs them.
    convert::NamesInUse inUse;
    // What holds the name "a.mp4" in the output folder -> the file chosen and whether it is
    // written over.
    const struct {
        const char* name;
        std::function<void(ConvertBench&, const std::string& target)> setUp;
        const char* expected;
        bool replace;
    } cases[] = {
        {"an old output", [](ConvertBench&, const std::string& t) { touch(t); }, "a.mp4", true},
        {"nothing", [](ConvertBench&, const std::string&) {}, "a.mp4", true},
        {"the source of another row",
         [](ConvertBench& b, const std::string& t) {
             touch(t);
             b.addRow(t);
         },
         "a-1.mp4", false},
        {"another row's source, listed through a link",
         [](ConvertBench& b, const std::string& t) {
             touch(t);
             fs::create_symlink(t, b.out.file("link.mp4"));
             b.addRow(b.out.file("link.mp4"));
         },
         "a-1.mp4", false},
        {"another row's source, listed under another spelling",
         [](ConvertBench& b, const std::string& t) {
             touch(t);
             b.addRow(b.out.path().string() + "/./a.mp4");
         },
         "a-1.mp4", false},
        {"a file this run wrote",
         [&inUse](ConvertBench&, const std::string& t) {
             touch(t);
             inUse.written.push_back(t);
         },
         "a-1.mp4", false},
        {"a folder", [](ConvertBench&, const std::string& t) { fs::create_directory(t); },
         "a-1.mp4", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConvertBench b;
        inUse = {};
        b.form4.CheckBoxOverWrite.setChecked(true);
        b.addRow("/in/a.avi");
        c.setUp(b, b.out.file("a.mp4"));
        const convert::OutputFileChoice choice =
            convert::chooseOutputFile(b.form, "/in/a.avi", inUse);
        EXPECT_EQ(choice.path, b.out.file(c.expected));
        EXPECT_EQ(choice.replaceExisting, c.replace);
        if (inUse.written.empty()) {
            EXPECT_EQ(convert::MakeOutputFileName(b.form, "/in/a.avi"), choice.path);
        }
        // What the engine is told.
        ASSERT_EQ(PrepareTask(b.form, 0, b.encoder, inUse).outcome, PrepareOutcome::Ready);
        EXPECT_EQ(b.encoder.outputFiles.back(), b.out.file(c.expected));
        EXPECT_EQ(b.encoder.outputOptions.back().replaceExisting, c.replace);
    }
    // Without overwriting, nothing is ever written over.
    ConvertBench b;
    b.addRow("/in/a.avi");
    touch(b.out.file("a.mp4"));
    ASSERT_EQ(PrepareTask(b.form, 0).outcome, PrepareOutcome::Ready);
    EXPECT_EQ(b.encoder.outputFiles.back(), b.out.file("a-1.mp4"));
    EXPECT_FALSE(b.encoder.outputOptions.back().replaceExisting);
}

}  // namespace
}  // namespace tavero::testing
