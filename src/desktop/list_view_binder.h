// The binder of the report list: a table with a check box in the first cell of every row, grid
// lines and whole-row single selection. It takes files dropped from a file manager when its model
// does, reports a double click on a row, shows each row's hint over all of its cells and opens
// the list's context menu.
#pragma once

#include <QEvent>
#include <QObject>

#include "desktop/control_binders.h"
#include "desktop/menu_binder.h"
#include "window/controls.h"

class QMenu;
class QTableWidget;

namespace tavero::desktop {

class ListViewBinder : public Binder {
  public:
    // `popup` is the list's context menu; null for none.
    ListViewBinder(window::TListView& list, QTableWidget* widget, window::TMenu* popup);

  protected:
    void apply() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    Qt::Alignment alignment(int column) const;

    window::TListView& list_;
    QTableWidget* widget_;
    window::TMenu* popupModel_;
    QMenu* popup_ = nullptr;
    MenuBinder menus_;
    int lastScrollTarget_ = -1;
    int lastRowCount_ = 0;
};

}  // namespace tavero::desktop
