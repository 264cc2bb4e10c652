// Qt menus built from the window model's menus: a menu bar for a main menu, a pop-up menu for a
// context menu. Each action follows its item's enabled and visible state and clicks the item when
// the user triggers it. The model must outlive the binder.
#pragma once

#include <QMenu>
#include <QMenuBar>
#include <QObject>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "window/controls.h"

namespace tavero::desktop {

// The captions of one menu level with a keyboard mnemonic each ("&File", "E&xit"): the first
// letter of a word that no earlier caption of the level took, else any free letter. The texts
// read the same with the marks taken out.
std::vector<QString> withMnemonics(const std::vector<std::string>& captions);

class MenuBinder : public QObject {
  public:
    MenuBinder() = default;
    ~MenuBinder() override;
    MenuBinder(const MenuBinder&) = delete;
    MenuBinder& operator=(const MenuBinder&) = delete;

    // One drop-down menu per top-level item of `menu`.
    void fillMenuBar(QMenuBar& bar, window::TMenu& menu);
    // The items of `menu` as the entries of a pop-up menu.
    void fillMenu(QMenu& target, window::TMenu& menu);

  private:
    void addItems(QMenu& target, const std::vector<window::TMenuItem*>& items);
    void bind(window::TMenuItem& item, QAction* action);

    std::vector<std::pair<window::TMenuItem*, int>> subscriptions_;
};

}  // namespace tavero::desktop
