// Hearing what a library prints on standard error during one call, while other threads print
// there too: the library's tagged lines are taken, everything else reaches standard error as it
// was written.
#include "engine/ffmpeg/stderr_capture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "engine_support.h"

namespace tavero::testing {
namespace {

using engine::ffmpeg::runCapturingStandardError;

void print(const std::string& text) {
    // As x265 prints: one stdio call on the unbuffered stream.
    std::fputs(text.c_str(), stderr);
}

TEST(StandardErrorCapture, TakesTheTaggedLinesAndPassesOnEverythingElse) {
    TempDir dir;
    StandardErrorFile terminal(dir.file("stderr"));
    const std::vector<std::string> taken = runCapturingStandardError(
        [] {
            print("x265 [error]: Picture height must be an integer multiple\n");
            print("a line of someone else's\n");
            print("45% done\r");  // a progress line being redrawn, then the library's
            print("x265 [error]: maxNumReferences must be 16 or smaller.\n");
            print("unfinished");
        },
        "x265 [");
    EXPECT_EQ(taken, (std::vector<std::string>{
                         "x265 [error]: Picture height must be an integer multiple",
                         "x265 [error]: maxNumReferences must be 16 or smaller.",
                     }));
    print(" and the rest\n");  // after the call, straight to standard error
    EXPECT_EQ(terminal.text(), "a line of someone else's\n45% done\runfinished and the rest\n");
}

TEST(StandardErrorCapture, ACallThatThrowsStillGivesStandardErrorBack) {
    TempDir dir;
    StandardErrorFile terminal(dir.file("stderr"));
    EXPECT_THROW(runCapturingStandardError(
                     [] {
                         print("before the failure\n");
                         throw std::runtime_error("failed");
                     },
                     "x265 ["),
                 std::runtime_error);
    print("afterwards\n");
    EXPECT_EQ(terminal.text(), "before the failure\nafterwards\n");
}

// Another thread printing during the call (another row, the progress line) is not taken for the
// library's and reaches standard error; captures on several threads at once each take their own
// lines only.
TEST(StandardErrorCapture, OtherThreadsPrintingMeanwhileKeepTheirLinesAndCapturesDoNotMix) {
    TempDir dir;
    StandardErrorFile terminal(dir.file("stderr"));
    std::latch inside(1);
    std::latch printed(1);
    std::thread capturing([&] {
        const auto taken = runCapturingStandardError(
            [&] {
                inside.count_down();
                printed.wait();
                print("x265 [error]: first\n");
            },
            "x265 [");
        EXPECT_EQ(taken, std::vector<std::string>{"x265 [error]: first"});
    });
    inside.wait();
    print("row 2: 10%\n");
    printed.count_down();
    capturing.join();

    constexpr int kThreads = 4;
    constexpr int kRounds = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            const std::string own = "x265 [error]: thread " + std::to_string(t);
            for (int round = 0; round < kRounds; ++round) {
                const auto taken = runCapturingStandardError([&] { print(own + "\n"); }, "x265 [");
                EXPECT_EQ(taken, std::vector<std::string>{own});
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(terminal.text(), "row 2: 10%\n");
}

}  // namespace
}  // namespace tavero::testing
