// SIGTERM and SIGHUP end the desktop program as its window's close does: the loop ends and the
// settings are stored.
#include <gtest/gtest.h>

#include <QTimer>
#include <csignal>
#include <fstream>
#include <iterator>
#include <string>

#include "desktop/desktop_program.h"
#include "media.h"
#include "qt_test_app.h"

namespace tavero::testing {
namespace {

// Points the user's configuration folder somewhere else while it lives.
class ConfigFolder {
  public:
    ConfigFolder() : previous_(qgetenv("XDG_CONFIG_HOME")) {
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir_.path().string()));
    }
    ~ConfigFolder() {
        if (previous_.isNull()) {
            qunsetenv("XDG_CONFIG_HOME");
        } else {
            qputenv("XDG_CONFIG_HOME", previous_);
        }
    }
    ConfigFolder(const ConfigFolder&) = delete;
    ConfigFolder& operator=(const ConfigFolder&) = delete;
    std::string settingsText() const {
        std::ifstream in(dir_.file("MARVEX/Tavero.settings"));
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

  private:
    TempDir dir_;
    QByteArray previous_;
};

TEST(TerminationSignals, CloseTheProgramAndStoreTheSettings) {
    qtApp();
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        ConfigFolder config;
        desktop::DesktopProgram program;
        ASSERT_TRUE(program.start());
        const std::string folder = "/home/ann/after signal " + std::to_string(signal);
        program.application().form1().EditOutputFolder.setText(folder);
        program.watchTerminationSignals();
        ASSERT_EQ(std::raise(signal), 0);

        // Ends a run that the signal did not end, so that a fault fails the test instead of
        // hanging it.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        guard.start(60000);
        EXPECT_EQ(program.run(), 0);
        EXPECT_NE(config.settingsText().find(folder), std::string::npos) << config.settingsText();
    }
}

}  // namespace
}  // namespace tavero::testing
