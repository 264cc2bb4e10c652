// One QApplication for the desktop tests, on Qt's offscreen platform unless the caller chose one.
#pragma once

#include <QApplication>
#include <QString>
#include <QWidget>

namespace tavero::testing {

QApplication& qtApp();

// Saves a picture of the widget to $TAVERO_DESKTOP_SHOTS/<name>.png when that folder is set, to
// look at the windows by eye.
void saveShot(QWidget& widget, const QString& name);

}  // namespace tavero::testing
