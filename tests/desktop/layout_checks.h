// Checks on a real window's layout: every text a control shows fits inside it with the fonts
// the desktop has.
#pragma once

#include <QWidget>
#include <string>
#include <vector>

namespace tavero::testing {

// One line per visible text that does not fit its control: labels, buttons, check boxes, group
// titles, every entry of every combo box, header sections and status bar fields.
std::vector<std::string> clippedTexts(const QWidget& root);

}  // namespace tavero::testing
