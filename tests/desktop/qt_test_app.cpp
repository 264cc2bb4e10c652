#include "qt_test_app.h"

#include <QDir>
#include <QPixmap>

namespace tavero::testing {

QApplication& qtApp() {
    static int argc = 1;
    static char name[] = "test_desktop";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    static QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    return app;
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
