/*
 * Turns key presses into calls on the model's controls, leaving it to them to decide whether
 * anything happens. addMainWindowShortcuts makes each QShortcut through addShortcut, with a lambda
 * that holds a reference to the form. Buttons and the list are called directly, while the help
 * command goes through clickMenuCommand, which has findPath collect the menus leading to it and
 * checks them before clicking.
 */
#include "desktop/shortcuts.h"

#include <QKeySequence>
#include <QShortcut>
#include <functional>
#include <utility>
#include <vector>

namespace tavero::desktop {

namespace {

// Fills `path` with the items from a top-level item down to `command`; false when it is not
// among `items` or their sub-menus.
bool findPath(const std::vector<window::TMenuItem*>& items, const window::TMenuItem& command,
              std::vector<window::TMenuItem*>& path) {
    // Depth-first search that uses `path` as a stack and matches items by address, not by caption.
    // For a command in the second menu, the first menu is pushed, searched and popped, leaving the
    // second menu and then the command.
    for (window::TMenuItem* item : items) {
        path.push_back(item);
        if (item == &command || findPath(item->items(), command, path)) {
            return true;
        }
        // Dropping a dead end keeps `path` to real ancestors; otherwise a disabled menu elsewhere
        // could block the command.
        path.pop_back();
    }
    return false;
}

void addShortcut(QWidget& owner, const QKeySequence& keys, Qt::ShortcutContext context,
                 bool autoRepeat, const QString& name, std::function<void()> act) {
    auto* shortcut = new QShortcut(keys, &owner);
    shortcut->setObjectName(name);
    shortcut->setContext(context);
    shortcut->setAutoRepeat(autoRepeat);
    // With `owner` as both parent and context object, the shortcut and its connection end with the
    // widget.
    QObject::connect(shortcut, &QShortcut::activated, &owner, std::move(act));
}

}  // namespace

void clickMenuCommand(window::TMenu& menu, window::TMenuItem& command) {
    std::vector<window::TMenuItem*> path;
    if (!findPath(menu.items(), command, path)) {
        return;
    }
    for (const window::TMenuItem* item : path) {
        if (!item->enabled() || !item->visible()) {
            return;
        }
    }
    command.userClick();
}

void addMainWindowShortcuts(QWidget& window, QWidget* list, window::TForm1& form) {
    // A held key must not press a button over and over: only Delete repeats, one row at a time.
    addShortcut(window, QKeySequence(Qt::CTRL | Qt::Key_O), Qt::WindowShortcut, false,
                QStringLiteral("ShortcutAddFiles"), [&form] { form.ButtonAddFile.userClick(); });
    // Qt gives the main Return key and the keypad's Enter different codes, so each needs its own
    // shortcut.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        addShortcut(window, QKeySequence(Qt::CTRL | key), Qt::WindowShortcut, false,
                    key == Qt::Key_Return ? QStringLiteral("ShortcutConvertReturn")
                                          : QStringLiteral("ShortcutConvertEnter"),
                    [&form] { form.ButtonConvert.userClick(); });
    }
    addShortcut(window, QKeySequence(Qt::Key_F1), Qt::WindowShortcut, false,
                QStringLiteral("ShortcutOpenHelpFile"),
                [&form] { clickMenuCommand(form.MainMenu1, form.OpenHelpFile1); });
    if (list) {
        // This context needs the focus in the list or a child of it, so Delete still edits text
        // elsewhere in the window.
        addShortcut(*list, QKeySequence(Qt::Key_Delete), Qt::WidgetWithChildrenShortcut, true,
                    QStringLiteral("ShortcutRemove"), [&form] { form.ButtonRemove.userClick(); });
        addShortcut(*list, QKeySequence(Qt::CTRL | Qt::Key_Up), Qt::WidgetWithChildrenShortcut,
                    true, QStringLiteral("ShortcutMoveUp"),
                    [&form] { form.ListView1.userMoveSelected(-1); });
        addShortcut(*list, QKeySequence(Qt::CTRL | Qt::Key_Down), Qt::WidgetWithChildrenShortcut,
                    true, QStringLiteral("ShortcutMoveDown"),
                    [&form] { form.ListView1.userMoveSelected(1); });
    }
}

}  // namespace tavero::desktop
