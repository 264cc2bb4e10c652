/*
 * Measures the text of labels, buttons, group boxes, combo boxes and table headers below a root
 * widget against the room each one has. Each kind has its own pass, because each kind leaves a
 * different part of its area to the text. The passes first drop controls that do not show, then
 * turn every misfit into a readable line in one shared list. Sizes are read as they stand, so
 * pending layout work must be done before the call.
 */
#include "layout_checks.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <QTableWidget>

namespace tavero::testing {

namespace {

std::string describe(const QWidget& widget, const QString& text, int need, int have) {
    return widget.objectName().toStdString() + ": \"" + text.toStdString() + "\" needs " +
           std::to_string(need) + " px, has " + std::to_string(have);
}

// Visibility is asked relative to the root, so a dialog that was never shown can still be checked;
// only a widget hidden below the root is left out.
bool shown(const QWidget& widget, const QWidget& root) {
    return widget.isVisibleTo(&root) && widget.width() > 0;
}

}  // namespace

std::vector<std::string> clippedTexts(const QWidget& root) {
    std::vector<std::string> clipped;
    for (const QLabel* label : root.findChildren<QLabel*>()) {
        if (!shown(*label, root) || label->text().isEmpty()) {
            continue;
        }
        const int need = label->fontMetrics().horizontalAdvance(label->text());
        // The contents rectangle leaves out the label's frame and margins. The text is measured as
        // one line.
        const QRect room = label->contentsRect();
        if (need > room.width() || label->fontMetrics().height() > room.height()) {
            clipped.push_back(describe(*label, label->text(), need, room.width()));
        }
    }
    for (const QAbstractButton* button : root.findChildren<QAbstractButton*>()) {
        if (!shown(*button, root) || button->text().isEmpty()) {
            continue;
        }
        // A button's size hint is its text, picture and frame; a push button's also holds a
        // minimum width of the style, which says nothing about the text.
        QSize need = button->sizeHint();
        if (qobject_cast<const QCheckBox*>(button) == nullptr && button->inherits("QPushButton")) {
            // Only the width is replaced; the height stays that of the size hint. A 40 px text
            // with a 16 px icon size needs 40 + 16 + 16 = 72 px.
            need.setWidth(button->fontMetrics().horizontalAdvance(button->text()) +
                          button->iconSize().width() + 16);
        }
        if (need.width() > button->width() || need.height() > button->height()) {
            clipped.push_back(describe(*button, button->text(), need.width(), button->width()) +
                              " (height " + std::to_string(need.height()) + " of " +
                              std::to_string(button->height()) + ")");
        }
    }
    for (const QGroupBox* group : root.findChildren<QGroupBox*>()) {
        if (!shown(*group, root)) {
            continue;
        }
        const int need = group->fontMetrics().horizontalAdvance(group->title());
        if (need + 16 > group->width()) {
            clipped.push_back(describe(*group, group->title(), need + 16, group->width()));
        }
    }
    for (const QComboBox* combo : root.findChildren<QComboBox*>()) {
        if (!shown(*combo, root)) {
            continue;
        }
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = false;
        // The style is asked for the part of the closed box left to the text.
        const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                           QStyle::SC_ComboBoxEditField, combo);
        // An entry longer than the closed box must show whole in the open list, and in the
        // hint while it is the chosen one.
        for (int i = 0; i < combo->count(); ++i) {
            const QString text = combo->itemText(i);
            const int need = combo->fontMetrics().horizontalAdvance(text.trimmed());
            const bool inList = combo->view()->minimumWidth() >= need;
            // An entry that is not chosen passes here at once. With a 120 px field, a 150 px entry
            // passes if the list's minimum width is 150 or more and, when chosen, the hint equals
            // its untrimmed text.
            const bool inHint = i != combo->currentIndex() || combo->toolTip() == text;
            if (need > field.width() && !(inList && inHint)) {
                clipped.push_back(describe(*combo, text, need, field.width()));
            }
        }
    }
    for (const QTableWidget* table : root.findChildren<QTableWidget*>()) {
        if (!shown(*table, root)) {
            continue;
        }
        const QHeaderView* header = table->horizontalHeader();
        const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        for (int i = 0; i < table->columnCount(); ++i) {
            // Every column needs a header item, since the pointer is used unchecked.
            const QString text = table->horizontalHeaderItem(i)->text();
            const int need = header->fontMetrics().horizontalAdvance(text) + 2 * margin;
            if (need > header->sectionSize(i)) {
                clipped.push_back(describe(*header, text, need, header->sectionSize(i)));
            }
        }
    }
    return clipped;
}

}  // namespace tavero::testing
