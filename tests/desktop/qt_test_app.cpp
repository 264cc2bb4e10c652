/*
 * The first qtApp() call builds the QApplication and later calls return that same object, so a
 * test calls it before making any widget. A googletest environment, registered before main runs,
 * deletes it once the tests are over. saveShot() does nothing unless its folder variable is set.
 */
#include "qt_test_app.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPixmap>

namespace tavero::testing {

namespace {

QApplication* application = nullptr;

// Qt's own globals go at exit: the application must end before main returns.
class QtApplicationEnvironment : public ::testing::Environment {
  public:
    void TearDown() override {
        delete application;
        application = nullptr;
    }
};

[[maybe_unused]] const auto* const registered =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

}  // namespace

QApplication& qtApp() {
    if (!application) {
        // QApplication keeps references to argc and argv, so they are static to outlive this call.
        static int argc = 1;
        static char name[] = "test_desktop";
        static char* argv[] = {name, nullptr};
        // Qt picks its platform while QApplication is constructed, so the default must be set
        // first.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        application = new QApplication(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
    }
    return *application;
}

void saveShot(QWidget& widget, const QString& name) {
    const QString folder = qEnvironmentVariable("TAVERO_DESKTOP_SHOTS");
    if (folder.isEmpty()) {
        return;
    }
    QDir().mkpath(folder);
    widget.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

}  // namespace tavero::testing
