// The Qt platform: the event loop across threads and its timers, and the file dialog's filter.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <stdexcept>
#include <thread>

#include "desktop/qt_platform.h"
#include "qt_test_app.h"
#include "sources/source_filter.h"

namespace tavero::testing {
namespace {

using desktop::QtEventLoop;

// Checks the Qt side of the platform layer: filter strings and shell targets turned into Qt
// values, modal dialogs that show a request and return its answer, and an event loop that carries
// work between threads. The two conversion tests run without qtApp(), while the dialog and loop
// tests call it first. A modal dialog blocks its caller, so its answer is queued with whenOpen
// before the call that opens it. Posted work and timers need a loop that is processing events, so
// the loop tests keep it turning themselves.
TEST(QtNameFilters, TurnsEveryChoiceIntoOneQtFilter) {
    const QStringList filters = desktop::qtNameFilters(sources::SourceFileFilter);
    // Asserted rather than expected, because the indexing below would run past the end of a
    // shorter list.
    ASSERT_EQ(filters.size(), 5);
    ASSERT_TRUE(filters[0].startsWith(QStringLiteral("All Supported Files (*.mov *.qt *.mp4 ")));
    EXPECT_TRUE(filters[0].endsWith(QStringLiteral(" *.opus *.oga *.ogv)")));
    // Blanks after the semicolons go; a description's own parentheses stay.
    EXPECT_EQ(filters[1], QStringLiteral("QuickTime Files (*.mov, *.qt) (*.mov *.qt)"));
    EXPECT_EQ(filters[2], QStringLiteral("MPEG-4 Audio Files (*.m4a, *.mp4) (*.m4a *.mp4)"));
    ASSERT_TRUE(filters[3].startsWith(QStringLiteral("Any Video Files (*.avi *.mpeg *.mpg ")));
    EXPECT_TRUE(filters[3].endsWith(QStringLiteral(" *.swf *.flv *.mkv)")));
    // Each pattern carries one star and the description has none, so the stars count the patterns
    // and a lost or doubled one shows.
    EXPECT_EQ(filters[3].count(QLatin1Char('*')), 39);
    EXPECT_FALSE(filters[3].contains(QStringLiteral("  ")));
    EXPECT_EQ(filters[4], QStringLiteral("All Files (*)"));

    EXPECT_EQ(desktop::qtNameFilters("Text|*.txt"), QStringList({"Text (*.txt)"}));
    EXPECT_TRUE(desktop::qtNameFilters("").isEmpty());
}

TEST(QtShellUrl, PathsAreAlwaysLocalFilesAndOnlyAddressesKeepTheirScheme) {
    using platform::OpenTarget;
    struct Case {
        QString target;
        OpenTarget kind;
        QString scheme;
        QString localFile;  // empty for an address, which reads back as given
    };
    // Relative targets are expected to resolve against the current folder, so the expected paths
    // are built from it.
    const QDir here = QDir::current();
    const std::vector<Case> cases = {
        {"/videos/holiday.mp4", OpenTarget::Path, "file", "/videos/holiday.mp4"},
        // Read as a URL, these would be a "clip:" address and a fragment or an escape.
        {"clip:final.mp4", OpenTarget::Path, "file", here.absoluteFilePath("clip:final.mp4")},
        {"/videos/take #2 at 50%.mp4", OpenTarget::Path, "file", "/videos/take #2 at 50%.mp4"},
        {"/videos/what?.mkv", OpenTarget::Path, "file", "/videos/what?.mkv"},
        {"C:/Videos/clip.mp4", OpenTarget::Path, "file",
         QDir::isAbsolutePath("C:/Videos/clip.mp4") ? QString("C:/Videos/clip.mp4")
                                                    : here.absoluteFilePath("C:/Videos/clip.mp4")},
        {"out/clip.mp4", OpenTarget::Path, "file", here.absoluteFilePath("out/clip.mp4")},
        {"http://www.example.com/tavero?x=1#top", OpenTarget::Address, "http", ""},
        {"mailto:support@example.com", OpenTarget::Address, "mailto", ""},
    };
    for (const Case& c : cases) {
        const QUrl url = desktop::shellUrl(c.target, c.kind);
        EXPECT_EQ(url.scheme(), c.scheme) << c.target.toStdString();
        if (c.localFile.isEmpty()) {
            EXPECT_EQ(url.toString(), c.target) << c.target.toStdString();
        } else {
            EXPECT_EQ(url.toLocalFile(), c.localFile) << c.target.toStdString();
        }
    }
}

// Acts on the modal dialog that the next call opens, then lets the call return.
template <typename Dialog>
void whenOpen(std::function<void(Dialog&)> act) {
    // The zero timer cannot fire until events are processed, which first happens inside the
    // dialog's own loop. By then whenOpen has returned, so act is copied into the lambda; whatever
    // act itself holds by reference must outlive the dialog call.
    QTimer::singleShot(0, qApp, [act] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        // The result is also null when the active modal widget is of another type than Dialog.
        ASSERT_NE(dialog, nullptr);
        act(*dialog);
    });
}

TEST(QtDialogs, ShowTheRequestAndReturnTheAnswer) {
    qtApp();
    desktop::QtDialogs dialogs;

    QString seen;
    whenOpen<QMessageBox>([&](QMessageBox& box) {
        seen = box.windowTitle() + "|" + box.text();
        EXPECT_EQ(box.icon(), QMessageBox::Information);
        box.button(QMessageBox::Ok)->click();
    });
    dialogs.messageBox("All Conversions Completed", "Information",
                       platform::MessageIcon::Information);
    // Checked after the call has returned, so an empty seen would reveal that the callback never
    // ran.
    EXPECT_EQ(seen, QStringLiteral("Information|All Conversions Completed"));

    // Both answers are tried, as a fixed return value would pass with one of them.
    for (const bool yes : {false, true}) {
        whenOpen<QMessageBox>([&](QMessageBox& box) {
            EXPECT_EQ(box.windowTitle(), QStringLiteral("Confirmation"));
            EXPECT_EQ(box.icon(), QMessageBox::Question);
            box.button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
        });
        EXPECT_EQ(dialogs.askYesNo("Stop all conversions?", "Confirmation"), yes);
    }

    platform::OpenFilesRequest open;
    open.filter = sources::SourceFileFilter;
    // The index counts from 1: 2 selects the QuickTime entry, which is filters[1] in the list that
    // qtNameFilters gives.
    open.filterIndex = 2;
    open.multiSelect = true;
    whenOpen<QFileDialog>([](QFileDialog& dialog) {
        EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFiles);
        EXPECT_EQ(dialog.nameFilters().size(), 5);
        EXPECT_EQ(dialog.selectedNameFilter(),
                  QStringLiteral("QuickTime Files (*.mov, *.qt) (*.mov *.qt)"));
        // Rejecting stands for the user's cancel, which must come back as an empty optional and
        // not as an empty list.
        dialog.reject();
    });
    EXPECT_FALSE(dialogs.openFiles(open).has_value());

    // The picker opens at an existing folder and returns the folder chosen.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    platform::FolderRequest pick{"Choose the required output directory below :",
                                 folder.path().toStdString()};
    whenOpen<QFileDialog>([&](QFileDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QString::fromStdString(pick.headline));
        EXPECT_EQ(dialog.fileMode(), QFileDialog::Directory);
        EXPECT_TRUE(dialog.testOption(QFileDialog::ShowDirsOnly));
        // Canonical paths are compared because a temporary folder may be reached through a
        // symbolic link, giving two spellings of one place.
        EXPECT_EQ(QDir(dialog.directory()).canonicalPath(), QDir(folder.path()).canonicalPath());
        // QFileDialog makes accept() protected, but it is public in QDialog. The call is virtual,
        // so the file dialog's own version still runs.
        static_cast<QDialog&>(dialog).accept();
    });
    const auto picked = dialogs.pickFolder(pick);
    ASSERT_TRUE(picked.has_value());
    EXPECT_EQ(QDir(QString::fromStdString(*picked)).canonicalPath(),
              QDir(folder.path()).canonicalPath());

    // A text that names no folder preselects nothing; cancelling returns nothing.
    pick.preselect = "Select Output Directory";
    whenOpen<QFileDialog>([](QFileDialog& dialog) { dialog.reject(); });
    EXPECT_FALSE(dialogs.pickFolder(pick).has_value());
}

TEST(QtEventLoop, RunsWorkFromOtherThreadsOnTheUiThread) {
    qtApp();
    QtEventLoop loop;
    EXPECT_TRUE(loop.isUiThread());

    std::atomic<bool> posted{false};
    std::atomic<bool> waitedRanOnUi{false};
    // Each flag starts at the opposite of its expected value, so a step that never ran fails its
    // check. They are atomic because two threads use them.
    std::atomic<bool> workerWasUi{true};
    std::atomic<bool> workerDone{false};
    std::thread worker([&] {
        workerWasUi = loop.isUiThread();
        // post does not wait for its function, so the result is not checked here but after the
        // join.
        loop.post([&] { posted = loop.isUiThread(); });
        // Returns only after the function has run on the user-interface thread.
        loop.invokeAndWait([&] { waitedRanOnUi = loop.isUiThread(); });
        EXPECT_TRUE(waitedRanOnUi);
        // The exception is thrown on the user-interface thread and must surface in the worker that
        // is waiting for the call.
        EXPECT_THROW(loop.invokeAndWait([] { throw std::runtime_error("carried back"); }),
                     std::runtime_error);
        workerDone = true;
    });
    // The worker waits for this thread: keep processing until it is through.
    for (int i = 0; i < 400 && !workerDone; ++i) {
        loop.waitForEvents(50);
    }
    worker.join();
    // Runs anything still queued by post before posted is read.
    loop.processPendingEvents();
    EXPECT_FALSE(workerWasUi);
    EXPECT_TRUE(posted);
    EXPECT_TRUE(waitedRanOnUi);

    // On the user-interface thread itself the work runs at once.
    bool inline_ = false;
    // Queueing the work and waiting for it here would block the very thread that has to run it.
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
        // Ticks 1 and 2 only count; the third stops the timer and ends run() with 7. The longer
        // interval leaves the first timer time to tick again, had it not stopped itself.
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
