// The tests that run the program in a real X window (under xvfb-run or a window manager): one
// QApplication for a test suite, made as the program makes its own.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QString>

#include "desktop/desktop_program.h"

namespace tavero::testing {

// A QApplication on the X display the test runs on, set up as the program sets itself up; null
// where the test has none (QT_QPA_PLATFORM is not xcb, or DISPLAY is not set). The caller deletes
// it at the end of its suite.
inline QApplication* applicationOnXDisplay() {
    if (qEnvironmentVariable("QT_QPA_PLATFORM") != QStringLiteral("xcb") ||
        qEnvironmentVariableIsEmpty("DISPLAY")) {
        return nullptr;
    }
    static int argc = 1;
    static char name[] = "tavero";
    static char* argv[] = {name, nullptr};
    auto* application = new QApplication(argc, argv);
    desktop::setUpApplication();
    return application;
}

// A test suite that runs in a real X window: one application for the suite's tests, none (and
// the tests skip themselves) where there is no X display.
class XDisplaySuite : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { application = applicationOnXDisplay(); }
    static void TearDownTestSuite() {
        delete application;
        application = nullptr;
    }

    inline static QApplication* application = nullptr;
};

}  // namespace tavero::testing
