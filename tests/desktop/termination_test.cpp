// SIGTERM and SIGHUP end the desktop program as Stop answered Yes and then its window's close do:
// a running row reads "Abort" and keeps its finished file, the settings are stored, the loop ends.
#include <gtest/gtest.h>

#include <QTimer>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "desktop/desktop_program.h"
#include "media.h"
#include "qt_test_app.h"

namespace tavero::testing {
namespace {

namespace fs = std::filesystem;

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

TEST(TerminationSignals, StopTheRunCloseTheProgramAndStoreTheSettings) {
    qtApp();
    TempDir media;
    // Long enough to be stopped in the middle of its conversion.
    const std::string source =
        makeMedia(media.file("long.mkv"),
                  "-f lavfi -i testsrc2=size=640x480:rate=25:duration=60 -c:v mpeg4 -q:v 10");
    struct Case {
        int signal;
        bool duringRun;
    };
    for (const Case c : {Case{SIGTERM, true}, Case{SIGHUP, false}}) {
        SCOPED_TRACE(c.signal);
        ConfigFolder config;
        TempDir out;
        desktop::DesktopProgram program;
        ASSERT_TRUE(program.start());
        program.watchTerminationSignals();
        window::TForm1& form = program.application().form1();
        form.EditOutputFolder.setText(out.path().string());
        form.ListView1.userDropFiles({source});

        // The signal comes once the row shows its progress, or at once without a run.
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!c.duringRun ||
                form.ListView1.item(0).subItems[window::kStatus].find('%') != std::string::npos) {
                watch.stop();
                std::raise(c.signal);
            }
        });
        watch.start(20);
        if (c.duringRun) {
            QTimer::singleShot(0, [&form] { form.ButtonConvert.userClick(); });
        }
        // Ends a program that the signal did not end, so that a fault fails the test instead of
        // hanging it.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        guard.start(120000);

        EXPECT_EQ(program.run(), 0);
        EXPECT_NE(config.settingsText().find(out.path().string()), std::string::npos)
            << config.settingsText();
        std::vector<std::string> outputs;
        for (const auto& entry : fs::directory_iterator(out.path())) {
            outputs.push_back(entry.path().filename().string());
        }
        if (!c.duringRun) {
            EXPECT_TRUE(outputs.empty());
            continue;
        }
        EXPECT_EQ(form.ListView1.item(0).subItems[window::kStatus], "Abort");
        // The stopped row's file plays, and no temporary file is left beside it.
        EXPECT_EQ(outputs, std::vector<std::string>{"long.avi"});
        const Probe probed = probe(out.file("long.avi"));
        EXPECT_TRUE(probed.ok);
        EXPECT_NE(probed.firstOfType("video"), nullptr);
    }
}

}  // namespace
}  // namespace tavero::testing
