// The Qt platform: the event loop across threads and its timers, and the file dialog's filter.
#include <gtest/gtest.h>

#include <QThread>
#include <atomic>
#include <stdexcept>
#include <thread>

#include "desktop/qt_platform.h"
#include "qt_test_app.h"
#include "sources/source_filter.h"

namespace tavero::testing {
namespace {

using desktop::QtEventLoop;

TEST(QtNameFilters, TurnsEveryChoiceIntoOneQtFilter) {
    const QStringList filters = desktop::qtNameFilters(sources::SourceFileFilter);
    ASSERT_EQ(filters.size(), 4);
    EXPECT_EQ(filters[0], QStringLiteral("All Supported Files (*.mov *.qt *.mp4 *.m4a)"));
    // Blanks after the semicolons go; a description's own parentheses stay.
    EXPECT_EQ(filters[1], QStringLiteral("QuickTime Files (*.mov, *.qt) (*.mov *.qt)"));
    EXPECT_EQ(filters[2], QStringLiteral("MPEG-4 Audio Files (*.m4a, *.mp4) (*.m4a *.mp4)"));
    ASSERT_TRUE(filters[3].startsWith(QStringLiteral("Any Video Files (*.avi *.mpeg *.mpg ")));
    EXPECT_TRUE(filters[3].endsWith(QStringLiteral(" *.swf *.flv *.mkv)")));
    EXPECT_EQ(filters[3].count(QLatin1Char('*')), 39);
    EXPECT_FALSE(filters[3].contains(QStringLiteral("  ")));

    EXPECT_EQ(desktop::qtNameFilters("Text|*.txt"), QStringList({"Text (*.txt)"}));
    EXPECT_TRUE(desktop::qtNameFilters("").isEmpty());
}

TEST(QtEventLoop, RunsWorkFromOtherThreadsOnTheUiThread) {
    qtApp();
    QtEventLoop loop;
    EXPECT_TRUE(loop.isUiThread());

    std::atomic<bool> posted{false};
    std::atomic<bool> waitedRanOnUi{false};
    std::atomic<bool> workerWasUi{true};
    std::atomic<bool> workerDone{false};
    std::thread worker([&] {
        workerWasUi = loop.isUiThread();
        loop.post([&] { posted = loop.isUiThread(); });
        // Returns only after the function has run on the user-interface thread.
        loop.invokeAndWait([&] { waitedRanOnUi = loop.isUiThread(); });
        EXPECT_TRUE(waitedRanOnUi);
        EXPECT_THROW(loop.invokeAndWait([] { throw std::runtime_error("carried back"); }),
                     std::runtime_error);
        workerDone = true;
    });
    // The worker waits for this thread: keep processing until it is through.
    for (int i = 0; i < 400 && !workerDone; ++i) {
        loop.waitForEvents(50);
    }
    worker.join();
    loop.processPendingEvents();
    EXPECT_FALSE(workerWasUi);
    EXPECT_TRUE(posted);
    EXPECT_TRUE(waitedRanOnUi);

    // On the user-interface thread itself the work runs at once.
    bool inline_ = false;
    loop.invokeAndWait([&] { inline_ = true; });
    EXPECT_TRUE(inline_);
}

TEST(QtEventLoop, TimersTickUntilStoppedAndRunEndsWithTheQuitCode) {
    qtApp();
    QtEventLoop loop;
    int ticks = 0;
    platform::EventLoop::TimerId self = 0;
    // A timer that stops itself from its own tick ticks once.
    self = loop.startTimer(1, [&] {
        ++ticks;
        loop.stopTimer(self);
    });
    int repeats = 0;
    platform::EventLoop::TimerId repeating = 0;
    repeating = loop.startTimer(5, [&] {
        if (++repeats == 3) {
            loop.stopTimer(repeating);
            loop.quit(7);
        }
    });
    EXPECT_EQ(loop.run(), 7);
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(repeats, 3);
    loop.stopTimer(repeating);  // stopping twice is harmless
}

}  // namespace
}  // namespace tavero::testing
