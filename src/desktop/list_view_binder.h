// The binder of the report list: a table with a check box in the first cell of every row, grid
// lines and whole-row single selection. It takes files dropped from a file manager when its model
// does, reports a double click on a row (or Return on the selected row), shows each row's hint over
// all of its cells and opens the list's context menu (right click, the Menu key or Shift+F10). Rows
// dragged within the list and clicks on a column header reorder the model's rows when it allows it
// (outside a run); the header shows the sorted column. A path too long for its cell loses its
// middle, so that the file's name stays in sight; the row's hint shows the whole path.
// A row's reason and notes are its cells' description for screen readers, and a "Done" row with
// notes shows an information picture beside its status.
#pragma once

#include <QDropEvent>
#include <QEvent>
#include <QObject>
#include <QPersistentModelIndex>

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
    // A drag of the list's own rows (not files from elsewhere).
    bool isOwnRowsDrag(const QDropEvent& event) const;
    // The row the dragged rows go before, for a drop at `at` in the viewport.
    int dropTarget(QPoint at) const;
    // Opens the context menu below the selected row, or at the list's top without one.
    void popupFromKeyboard();

    window::TListView& list_;
    QTableWidget* widget_;
    window::TMenu* popupModel_;
    QMenu* popup_ = nullptr;
    MenuBinder menus_;
    int lastScrollTarget_ = -1;
    int lastRowCount_ = 0;
    // The table's current cell while the focus is elsewhere: a cell is only current, and so
    // reported focused to screen readers, while the table has the focus.
    QPersistentModelIndex currentWhileAway_;
};

}  // namespace tavero::desktop
