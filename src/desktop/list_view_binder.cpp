/*
 * Keeps a QTableWidget in step with a list model that holds the real state. User actions on the
 * table are turned into calls on the model, and apply() carries the model's rows, ticks,
 * selection, sort mark and scroll request back, writing cell contents only where they differ.
 * Because those writes raise the same Qt signals as the user does, the handlers for ticks, double
 * clicks, header clicks and selection do nothing while updating() is true. The constructor sets up
 * columns and connections but fills no rows. One event filter serves two objects: the table for
 * focus and keys, its viewport for drags and drops.
 */
#include "desktop/list_view_binder.h"

#include <QAbstractItemView>
#include <QDataStream>
#include <QDir>
#include <QDropEvent>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMimeData>
#include <QShortcut>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>
#include <string>
#include <utility>
#include <vector>

#include "desktop/qt_text.h"

namespace tavero::desktop {

namespace {

// The local files and folders a drag carries, in its order; empty when it carries none.
std::vector<std::string> droppedPaths(const QMimeData* data) {
    std::vector<std::string> paths;
    if (!data || !data->hasUrls()) {
        return paths;
    }
    for (const QUrl& url : data->urls()) {
        // Links that are not local files are skipped, not treated as an error: two files and a web
        // address give two paths. An empty result is what makes eventFilter() refuse the drag.
        if (url.isLocalFile() && !url.toLocalFile().isEmpty()) {
            paths.push_back(QDir::toNativeSeparators(url.toLocalFile()).toStdString());
        }
    }
    return paths;
}

// The Qt item views' own drag format: the rows of the list's own rows being dragged.
const QString kItemRowsFormat = QStringLiteral("application/x-qabstractitemmodeldatalist");

// What a screen reader says of a row beyond its cells: why it failed, and what its conversion
// changed.
QString rowDescription(const window::TListItem& item) {
    QString text = qs(item.reason);
    if (!item.note.empty()) {
        // The line break goes in only between two texts, so a note without a reason does not start
        // with an empty line.
        if (!text.isEmpty()) {
            text += QLatin1Char('\n');
        }
        text += qs(item.note);
    }
    return text;
}

// Reads the row numbers out of Qt's encoded drag data. Qt writes one record per dragged cell, so
// with whole-row selection the same row comes up once per column: row 4 of a three-column table
// gives 4, 4, 4. Missing data or another format gives an empty vector.
std::vector<int> draggedRows(const QMimeData* data) {
    std::vector<int> rows;
    if (!data || !data->hasFormat(kItemRowsFormat)) {
        return rows;
    }
    // The stream reads through a pointer to this array, so the array has to stay alive as long as
    // the stream.
    QByteArray bytes = data->data(kItemRowsFormat);
    QDataStream stream(&bytes, QIODevice::ReadOnly);
    while (!stream.atEnd()) {
        int row = 0;
        int column = 0;
        QMap<int, QVariant> roles;
        // The fields must be read in the order Qt wrote them. The roles are not used, but have to
        // be read to reach the next record.
        stream >> row >> column >> roles;
        // A record cut short ends the loop before its row is added; rows read earlier are kept.
        if (stream.status() != QDataStream::Ok) {
            break;
        }
        rows.push_back(row);
    }
    return rows;
}

// The first column's cells: a path that does not fit loses its middle, not its end, so that the
// file's name stays in sight. The row's hint starts with the whole path.
class PathCellDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

  protected:
    // The view passes in one elide mode for all its columns. Changing it in a delegate that is set
    // for column 0 alone leaves the other columns as they were.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->textElideMode = Qt::ElideMiddle;
    }
};

}  // namespace

// The list and the popup model are kept by reference and pointer, not copied, so both must outlive
// the binder.
ListViewBinder::ListViewBinder(window::TListView& list, QTableWidget* widget, window::TMenu* popup)
    : Binder(list, widget), list_(list), widget_(widget), popupModel_(popup) {
    // The columns are read from the model once, here; apply() later goes by the table's own column
    // count.
    const auto& columns = list.columns();
    widget->setColumnCount(static_cast<int>(columns.size()));
    for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
        const window::TListColumn& column = columns[static_cast<std::size_t>(i)];
        auto* header = new QTableWidgetItem(qs(column.caption));
        header->setTextAlignment(alignment(i));
        widget->setHorizontalHeaderItem(i, header);
        widget->setColumnWidth(i, column.width);
    }
    widget->horizontalHeader()->setHighlightSections(false);
    widget->horizontalHeader()->setStretchLastSection(false);
    widget->verticalHeader()->hide();
    // The row height is worked out from the font the table has now: a font 15 pixels high gives
    // rows of 20.
    widget->verticalHeader()->setDefaultSectionSize(widget->fontMetrics().height() + 5);
    widget->setShowGrid(true);
    widget->setSelectionBehavior(QAbstractItemView::SelectRows);
    // With one row at most selected, the first entry of selectedRows() is the whole selection,
    // which the code below relies on.
    widget->setSelectionMode(QAbstractItemView::SingleSelection);
    widget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    widget->setWordWrap(false);
    // Tab moves on to the next control instead of going from cell to cell.
    widget->setTabKeyNavigation(false);
    widget->setCornerButtonEnabled(false);
    // Small enough that the information picture of a row with notes leaves its status readable
    // in the narrow Status column.
    widget->setIconSize(QSize(11, 11));
    // The table does not take ownership of a delegate, so the table is made its parent to have it
    // deleted in time.
    widget->setItemDelegateForColumn(0, new PathCellDelegate(widget));
    widget->installEventFilter(this);

    // This signal comes for a change of text, hint or icon too, not just for a tick, so the
    // model's checked value is compared before it is told anything. The row test covers a table
    // that still has more rows than the model.
    connect(widget, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (updating() || item->column() != 0 || item->row() >= list_.count()) {
            return;
        }
        const bool checked = item->checkState() == Qt::Checked;
        if (list_.item(item->row()).checked != checked) {
            list_.userSetChecked(item->row(), checked);
        }
        refresh();
    });
    // A double click on a check box only ticks it; elsewhere in a row it is the row's.
    connect(widget, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (!updating() && index.isValid()) {
            list_.userDblClick(index.row());
        }
    });
    widget->viewport()->setAcceptDrops(true);
    widget->viewport()->installEventFilter(this);
    // Rows are dragged to a new place and sorted by a header click through the model, which
    // refuses both during a run; the table itself never moves or sorts its rows.
    widget->setDragEnabled(true);
    widget->setDragDropMode(QAbstractItemView::DragDrop);
    widget->setSortingEnabled(false);
    widget->horizontalHeader()->setSectionsClickable(true);
    connect(widget->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        if (!updating()) {
            list_.userSortByColumn(column);
        }
    });
    connect(widget, &QTableWidget::itemSelectionChanged, this, [this] {
        if (updating()) {
            return;
        }
        // An empty selection is passed on as -1, the value apply() also reads as no selection.
        const QModelIndexList rows = widget_->selectionModel()->selectedRows();
        list_.setSelectedIndex(rows.isEmpty() ? -1 : rows.first().row());
    });
    if (popupModel_) {
        popup_ = new QMenu(widget);
        popup_->setObjectName(qs(popupModel_->name()));
        menus_.fillMenu(*popup_, *popupModel_);
        widget->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(widget, &QWidget::customContextMenuRequested, this, [this](QPoint at) {
            // The model is asked first, and its answer decides whether the Qt menu opens at all.
            if (popupModel_->userPopup()) {
                popup_->popup(widget_->viewport()->mapToGlobal(at));
            }
        });
        auto* keys = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), widget);
        keys->setObjectName(QStringLiteral("ShortcutContextMenu"));
        // The shortcut works only while the table or a child of it has the focus, so Shift+F10
        // elsewhere in the window is left alone.
        keys->setContext(Qt::WidgetWithChildrenShortcut);
        keys->setAutoRepeat(false);
        connect(keys, &QShortcut::activated, this, [this] { popupFromKeyboard(); });
    }
}

// Needs a popup model; the shortcut that calls this is created only when there is one.
void ListViewBinder::popupFromKeyboard() {
    QPoint at(0, 0);
    const QModelIndexList rows = widget_->selectionModel()->selectedRows();
    if (!rows.isEmpty()) {
        const QRect cell = widget_->visualRect(rows.first());
        // A selected row that is scrolled out of sight would put the menu outside the table, so
        // the viewport's top left corner is used then.
        if (widget_->viewport()->rect().intersects(cell)) {
            at = cell.bottomLeft();
        }
    }
    if (popupModel_->userPopup()) {
        popup_->popup(widget_->viewport()->mapToGlobal(at));
    }
}

// Brings the table to the model's state. Each cell value is compared before it is set, which
// spares a signal and a repaint for every cell that has not changed.
void ListViewBinder::apply() {
    const int rows = list_.count();
    if (widget_->rowCount() != rows) {
        widget_->setRowCount(rows);
    }
    const int columns = widget_->columnCount();
    for (int row = 0; row < rows; ++row) {
        const window::TListItem& item = list_.item(row);
        // The row's hint shows wherever the pointer rests on the row.
        const QString tip = qs(list_.infoTip(row));
        for (int column = 0; column < columns; ++column) {
            QTableWidgetItem* cell = widget_->item(row, column);
            // Rows added by setRowCount() have no cell objects yet. They are created on first use
            // and belong to the table once setItem() has them.
            if (!cell) {
                cell = new QTableWidgetItem;
                cell->setTextAlignment(alignment(column));
                Qt::ItemFlags flags =
                    Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
                if (column == 0) {
                    flags |= Qt::ItemIsUserCheckable;
                }
                cell->setFlags(flags);
                widget_->setItem(row, column, cell);
            }
            // Column 0 shows the caption and column n shows sub-item n - 1. A row with two
            // sub-items therefore leaves column 3 empty instead of reading past the end.
            const QString text =
                qs(column == 0 ? item.caption
                               : (static_cast<std::size_t>(column - 1) < item.subItems.size()
                                      ? item.subItems[static_cast<std::size_t>(column - 1)]
                                      : std::string()));
            if (cell->text() != text) {
                cell->setText(text);
            }
            if (cell->toolTip() != tip) {
                cell->setToolTip(tip);
            }
            const QString description = rowDescription(item);
            if (cell->data(Qt::AccessibleDescriptionRole).toString() != description) {
                cell->setData(Qt::AccessibleDescriptionRole, description);
            }
            // kStatus counts sub-items, which start one column after the caption, hence the + 1.
            if (column == window::kStatus + 1) {
                const bool noted =
                    item.status.value() == window::RowStatus::Done && !item.note.empty();
                // Compares the picture wanted with whether one is there now, so the icon is set
                // only when it has to appear or go.
                if (noted != !cell->icon().isNull()) {
                    cell->setIcon(
                        noted ? widget_->style()->standardIcon(QStyle::SP_MessageBoxInformation)
                              : QIcon());
                }
            }
            if (column == 0) {
                const Qt::CheckState state = item.checked ? Qt::Checked : Qt::Unchecked;
                // A new cell without check data also reads as Unchecked, but Qt draws no box for
                // it. The isValid() test makes sure the state is written once even when the row is
                // not ticked. Where the table and the model disagree, the model's value wins.
                if (cell->checkState() != state || !cell->data(Qt::CheckStateRole).isValid()) {
                    cell->setCheckState(state);
                }
            }
        }
    }
    const int selected = list_.selectedIndex();
    const QModelIndexList current = widget_->selectionModel()->selectedRows();
    // The selection is touched only when it differs from the model's.
    if (selected < 0) {
        if (!current.isEmpty()) {
            widget_->clearSelection();
        }
    } else if (current.isEmpty() || current.first().row() != selected) {
        widget_->selectRow(selected);
    }
    QHeaderView* header = widget_->horizontalHeader();
    const bool sorted = list_.sortColumn() >= 0;
    if (header->isSortIndicatorShown() != sorted) {
        header->setSortIndicatorShown(sorted);
    }
    if (sorted) {
        // Sorting is switched off in the table, so this only draws the arrow; the rows already
        // come in the model's order.
        header->setSortIndicator(list_.sortColumn(),
                                 list_.sortDescending() ? Qt::DescendingOrder : Qt::AscendingOrder);
    }
    // Scroll only when the program asks for another row, not on every row update.
    const int target = list_.scrollTarget();
    // The last target is remembered, so a target that stays at 4 over many updates scrolls once
    // and the user can then scroll away freely.
    if (target != lastScrollTarget_ || rows != lastRowCount_) {
        if (target >= 0 && target < rows && target != lastScrollTarget_) {
            widget_->scrollToItem(widget_->item(target, 0));
        }
        lastScrollTarget_ = target;
        lastRowCount_ = rows;
    }
}

// Returning true keeps an event from the table's own handling; what is not dealt with here goes to
// Binder::eventFilter().
bool ListViewBinder::eventFilter(QObject* watched, QEvent* event) {
    if (watched == widget_ && widget_->selectionModel()) {
        QItemSelectionModel* selection = widget_->selectionModel();
        if (event->type() == QEvent::FocusOut && selection->currentIndex().isValid()) {
            currentWhileAway_ = selection->currentIndex();
            // NoUpdate changes the current cell without touching the selection, so the row stays
            // selected in the table and in the model while the focus is away. The saved index is
            // persistent: it moves along with its row and turns invalid if the row is removed, and
            // then nothing is restored.
            selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        } else if (event->type() == QEvent::FocusIn && currentWhileAway_.isValid()) {
            selection->setCurrentIndex(currentWhileAway_, QItemSelectionModel::NoUpdate);
            currentWhileAway_ = QPersistentModelIndex();
        } else if (event->type() == QEvent::KeyPress) {
            // Return on a row does what a double click on it does: open its file, or say why
            // it failed.
            const auto* key = static_cast<QKeyEvent*>(event);
            const QModelIndexList rows = selection->selectedRows();
            // Enter on the number pad carries KeypadModifier, which is masked out so that it
            // counts as a plain key. Ctrl+Return, or Return with no row selected, goes on to the
            // table.
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && !rows.isEmpty()) {
                list_.userDblClick(rows.first().row());
                return true;
            }
        }
        return Binder::eventFilter(watched, event);
    }
    if (watched != widget_->viewport()) {
        return Binder::eventFilter(watched, event);
    }
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // Drag enter and move events derive from QDropEvent, so the one cast fits both. The
            // model is asked again at every move, and the event is consumed either way, so that
            // the table's own drag code does not answer it differently.
            auto* drag = static_cast<QDropEvent*>(event);
            if (isOwnRowsDrag(*drag)) {
                if (list_.acceptsReorder()) {
                    // Copy, not move: the rows are moved by the model, the table must not clear
                    // the dragged cells itself.
                    drag->setDropAction(Qt::CopyAction);
                    drag->accept();
                } else {
                    drag->ignore();
                }
                return true;
            }
            if (list_.acceptsDroppedFiles() && !droppedPaths(drag->mimeData()).empty()) {
                drag->setDropAction(Qt::CopyAction);
                drag->accept();
            } else {
                drag->ignore();
            }
            return true;
        }
        case QEvent::DragLeave:
            return true;
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            if (isOwnRowsDrag(*drop)) {
                const std::vector<int> rows = draggedRows(drop->mimeData());
                // The model is asked once more, as its answer may have changed since the last
                // move.
                if (!list_.acceptsReorder() || rows.empty()) {
                    drop->ignore();
                    return true;
                }
                drop->setDropAction(Qt::CopyAction);
                drop->accept();
                list_.userMoveRows(rows, dropTarget(drop->position().toPoint()));
                return true;
            }
            // The paths are copied out now because the drag's data cannot be counted on after the
            // event; the delayed call owns its copy. The timer is tied to this binder and does not
            // fire once the binder is gone.
            std::vector<std::string> paths = droppedPaths(drop->mimeData());
            if (paths.empty() || !list_.acceptsDroppedFiles()) {
                drop->ignore();
                return true;
            }
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            // The file manager waits for the drop to end: probe once it has.
            QTimer::singleShot(0, this,
                               [this, paths = std::move(paths)] { list_.userDropFiles(paths); });
            return true;
        }
        default:
            return Binder::eventFilter(watched, event);
    }
}

// Every Qt item view uses this drag format, so the source is checked as well: rows dragged from
// another view of the program do not count as the list's own.
bool ListViewBinder::isOwnRowsDrag(const QDropEvent& event) const {
    const QObject* source = event.source();
    return (source == nullptr || source == widget_) && event.mimeData() &&
           event.mimeData()->hasFormat(kItemRowsFormat);
}

int ListViewBinder::dropTarget(QPoint at) const {
    const int row = widget_->rowAt(at.y());
    // Below the last row there is no row to hit, and the drop goes to the end of the list.
    if (row < 0) {
        return list_.count();
    }
    // The lower half of a row puts the dragged rows after it.
    const int top = widget_->rowViewportPosition(row);
    // For row 2 with its top at 40 and a height of 20, a drop at 49 gives 2 and one at 50 gives 3.
    return at.y() - top >= widget_->rowHeight(row) / 2 ? row + 1 : row;
}

// Used for headers and cells alike, so both line up. A column the model does not have is aligned
// left.
Qt::Alignment ListViewBinder::alignment(int column) const {
    const auto& columns = list_.columns();
    const auto align = static_cast<std::size_t>(column) < columns.size()
                           ? columns[static_cast<std::size_t>(column)].alignment
                           : window::TListColumn::Align::Left;
    switch (align) {
        case window::TListColumn::Align::Center:
            return Qt::AlignHCenter | Qt::AlignVCenter;
        case window::TListColumn::Align::Right:
            return Qt::AlignRight | Qt::AlignVCenter;
        case window::TListColumn::Align::Left:
            break;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

}  // namespace tavero::desktop
