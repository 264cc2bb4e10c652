/*
 * Carries out the changes of state behind the window model's controls and tells the views about
 * them. A user's action such as a tick or a slider move is dropped while the control is disabled.
 * Otherwise it first stores the new state, which notifies the listeners, and then runs the event
 * slot, so a handler finds the state already in place. The list view adds row handling: adding,
 * removing, moving and sorting rows rebuild the order and carry the selection along before one
 * notification goes out. Timers instead keep a single event-loop timer in step with their interval
 * and enabled flag.
 */
#include "window/controls.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "base/helpers.h"
#include "platform/platform.h"

namespace tavero::window {

// Ids count up from 1 and are not reused after an unsubscribe, so an old id cannot remove a later
// listener.
int Observable::subscribe(Listener listener) {
    listeners_.emplace_back(++lastId_, std::move(listener));
    return lastId_;
}

void Observable::unsubscribe(int id) {
    std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

void Observable::notify() const {
    // A listener may unsubscribe while being called: iterate over a copy.
    auto copy = listeners_;
    // A listener removed during this round is still called once from the copy, so what it captures
    // must outlive the round; one added now waits for the next change.
    for (const auto& entry : copy) {
        entry.second();
    }
}

// Stores the font without a notification, so views do not learn of a later change from here.
void Control::setFont(std::string name, int size, bool bold) {
    fontName_ = std::move(name);
    fontSize_ = size;
    fontBold_ = bold;
}

// The slot is tested first because calling an empty std::function throws.
void TLabel::userClick() {
    if (enabled() && OnClick) {
        OnClick();
    }
}

void TButton::userClick() {
    if (enabled() && OnClick) {
        OnClick();
    }
}

void TCheckBox::userSetChecked(bool value) {
    if (!enabled() || checked_ == value) {
        return;
    }
    setChecked(value);
    if (OnClick) {
        OnClick();
    }
}

void TComboBox::setItems(std::vector<std::string> items) {
    items_ = std::move(items);
    // The old index could lie beyond the new list, and text() reads the entry without an upper
    // check.
    itemIndex_ = -1;
    notify();
}

void TComboBox::addItem(std::string item) {
    items_.push_back(std::move(item));
    notify();
}

// OnChange runs even when the same entry is chosen again, unlike the spin edit and the track bar,
// which compare values first.
void TComboBox::userSelect(int index) {
    if (!enabled()) {
        return;
    }
    setItemIndex(index);
    if (OnChange) {
        OnChange();
    }
}

void TComboBox::userDropDown() {
    if (enabled() && OnDropDown) {
        OnDropDown();
    }
}

void TSpinEdit::setRange(int min, int max) {
    min_ = min;
    max_ = max;
    // Pulls the value into the new range without a notification or OnChange. min must not exceed
    // max, as std::clamp requires.
    value_ = std::clamp(value_, min_, max_);
}

void TSpinEdit::userSetText(const std::string& text) {
    if (!enabled()) {
        return;
    }
    // Compared after clamping: with a range of 0 to 100 and a value of 100, typing "250" gives 100
    // again and raises no event.
    const int before = value_;
    setValue(parseOrMin(text));
    if (value_ != before && OnChange) {
        OnChange();
    }
}

// std::from_chars takes no leading '+', so it is skipped by hand. The whole text must be digits
// after an optional sign: "12a", " 12", an empty text and a number too large for long long all
// give the minimum.
int TSpinEdit::parseOrMin(const std::string& text) const {
    std::size_t start = 0;
    if (start < text.size() && text[start] == '+') {
        ++start;
    }
    long long value = 0;
    const char* first = text.data() + start;
    const char* last = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || ptr != last || first == last) {
        return min_;
    }
    // Clamped while still a long long, so a number beyond the int range ends at the nearer limit
    // instead of wrapping in the cast.
    return static_cast<int>(std::clamp<long long>(value, min_, max_));
}

void TTrackBar::userSetPosition(int value) {
    if (!enabled()) {
        return;
    }
    const int before = position_;
    setPosition(value);
    if (position_ != before && OnChange) {
        OnChange();
    }
}

void TStatusBar::setPanels(std::vector<Panel> panels) {
    panels_ = std::move(panels);
    notify();
}

void TStatusBar::setPanelText(std::size_t index, std::string text) {
    if (index < panels_.size() && panels_[index].text != text) {
        panels_[index].text = std::move(text);
        notify();
    }
}

std::string TStatusBar::panelText(std::size_t index) const {
    return index < panels_.size() ? panels_[index].text : std::string();
}

void TMenuItem::userClick() {
    if (enabled_ && !separator_ && OnClick) {
        OnClick();
    }
}

bool TMenu::userPopup() {
    // Runs before the items are looked at, because the handler may show, hide or enable them or
    // change autoPopup.
    if (OnPopup) {
        OnPopup();
    }
    if (autoPopup_) {
        return true;
    }
    return std::any_of(items_.begin(), items_.end(), [](const TMenuItem* item) {
        return item->visible() && item->enabled() && !item->isSeparator();
    });
}

// The loop's callback holds `this`, so a running timer must be stopped before the object goes. The
// loop must therefore outlive the timer or be detached with attach(nullptr).
TTimer::~TTimer() {
    if (loop_ && timerId_ != 0) {
        loop_->stopTimer(timerId_);
    }
}

void TTimer::attach(platform::EventLoop* loop) {
    // The id belongs to the old loop, so it is stopped there before loop_ changes.
    if (loop_ && timerId_ != 0) {
        loop_->stopTimer(timerId_);
        timerId_ = 0;
    }
    loop_ = loop;
    restart();
}

void TTimer::setInterval(int ms) {
    if (interval_ != ms) {
        interval_ = ms;
        restart();
    }
}

void TTimer::setEnabled(bool value) {
    if (enabled_ != value) {
        enabled_ = value;
        restart();
    }
}

// Brings the loop's timer in line with the current settings; timerId_ is 0 while none runs. An
// interval of 0 or less leaves the timer stopped even when enabled.
void TTimer::restart() {
    if (!loop_) {
        return;
    }
    if (timerId_ != 0) {
        loop_->stopTimer(timerId_);
        timerId_ = 0;
    }
    if (enabled_ && interval_ > 0) {
        timerId_ = loop_->startTimer(interval_, [this] {
            // OnTimer is read at each tick, so a handler connected after the start is still
            // called.
            if (enabled_ && OnTimer) {
                OnTimer();
            }
        });
    }
}

const char* RowStatus::caption() const {
    switch (value_) {
        case Done:
            return "Done";
        case Fail:
            return "Fail";
        case Abort:
            return "Abort";
        case Error:
            return "Error";
        case None:
        case Running:
            break;
    }
    return "";
}

// An index outside the list throws. The status is stored before the cell text and each change
// notifies, so a listener may see the new status beside the old text; it must not add or remove
// rows, as `item` is held across the first notification.
void TListView::setStatus(int index, RowStatus status, std::string progress) {
    TListItem& item = items_.at(static_cast<std::size_t>(index));
    set(item.status, status);
    set(item.subItems[kStatus],
        status.running() ? std::move(progress) : std::string(status.caption()));
}

int TListView::add(TListItem item) {
    items_.push_back(std::move(item));
    sortColumn_ = -1;  // the new row stands at the end, out of any sorted order
    notify();
    return count() - 1;
}

void TListView::remove(int index) {
    if (index < 0 || index >= count()) {
        return;
    }
    items_.erase(items_.begin() + index);
    // With row 3 selected, removing row 1 makes the selection 2; removing row 3 itself leaves -1.
    if (selected_ == index) {
        selected_ = -1;
    } else if (selected_ > index) {
        --selected_;
    }
    notify();
}

namespace {

// A cell as a figure: "12", "29.97", "45%", "640x480" and "640 x 480" (the pixel count),
// "00:01:30" (seconds), "12 MB" / "3 KB" (bytes). None for words and for an empty cell.
std::optional<double> cellValue(const std::string& text) {
    std::size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos) {
        return std::nullopt;
    }
    const char* first = text.c_str() + start;
    // strtod alone would also accept "INF" and "NAN", and a NaN would break the ordering the sort
    // relies on. Text that does not start with a digit, a minus sign included, therefore counts as
    // words.
    if (!std::isdigit(static_cast<unsigned char>(*first))) {
        return std::nullopt;
    }
    char* end = nullptr;
    double value = std::strtod(first, &end);
    std::string rest(end);
    if (rest.starts_with(":")) {
        // hh:mm:ss
        int h = 0;
        int m = 0;
        int sec = 0;
        // "00:01:30" gives 0 + 60 + 30 = 90 seconds. Fewer than three parts, as in "12:30", count
        // as words.
        if (std::sscanf(first, "%d:%d:%d", &h, &m, &sec) == 3) {
            return h * 3600.0 + m * 60.0 + sec;
        }
        return std::nullopt;
    }
    rest.erase(0, rest.find_first_not_of(' '));
    if (rest.starts_with("x") || rest.starts_with("X")) {
        // "640x480" gives 640 * 480 = 307200; strtod skips the space in "640 x 480".
        const double height = std::strtod(rest.c_str() + 1, nullptr);
        return value * height;
    }
    if (rest.starts_with("KB") || rest.starts_with("KByte")) {
        return value * 1e3;
    }
    if (rest.starts_with("MB") || rest.starts_with("MByte")) {
        return value * 1e6;
    }
    if (rest.starts_with("GB") || rest.starts_with("GByte")) {
        return value * 1e9;
    }
    // Any other ending is ignored, so "45%" gives 45.
    return value;
}

// Ascending order of two cells: figures by value before words, words without regard to case.
bool cellLess(const std::string& a, const std::string& b) {
    const std::optional<double> va = cellValue(a);
    const std::optional<double> vb = cellValue(b);
    if (va && vb) {
        return *va < *vb;
    }
    // Exactly one cell is a figure here, and it comes first. An empty cell counts as words and so
    // follows the figures.
    if (va || vb) {
        return va.has_value();
    }
    return base::lower(a) < base::lower(b);
}

}  // namespace

// Splits the rows into moved ones and others, then inserts the moved block at `before`, recounted
// among the others. Moving rows 0 and 2 of A B C D before row 3 leaves B D, gives insertAt 1 and
// ends as B A C D.
bool TListView::moveRows(std::vector<int> rows, int before) {
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::erase_if(rows, [this](int row) { return row < 0 || row >= count(); });
    if (rows.empty() || before < 0 || before > count()) {
        return false;
    }
    std::vector<TListItem> moved;
    std::vector<TListItem> others;
    int selectedMoved = -1;  // the selected row's place among the moved rows
    int selectedOther = -1;  // or among the others
    int insertAt = 0;        // where `before` stands among the others
    std::size_t next = 0;
    for (int row = 0; row < count(); ++row) {
        if (row == before) {
            insertAt = static_cast<int>(others.size());
        }
        if (next < rows.size() && rows[next] == row) {
            ++next;
            if (row == selected_) {
                selectedMoved = static_cast<int>(moved.size());
            }
            moved.push_back(std::move(items_[static_cast<std::size_t>(row)]));
        } else {
            if (row == selected_) {
                selectedOther = static_cast<int>(others.size());
            }
            others.push_back(std::move(items_[static_cast<std::size_t>(row)]));
        }
    }
    // The loop stops short of count(), so the end position is set here.
    if (before == count()) {
        insertAt = static_cast<int>(others.size());
    }
    // Nothing changes when the rows already form one unbroken block that goes back to its own
    // start, such as rows 1 and 2 moved before row 3.
    const bool unchanged =
        insertAt == rows.front() && rows.back() - rows.front() + 1 == static_cast<int>(rows.size());
    items_ = std::move(others);
    items_.insert(items_.begin() + insertAt, std::make_move_iterator(moved.begin()),
                  std::make_move_iterator(moved.end()));
    if (selectedMoved >= 0) {
        selected_ = insertAt + selectedMoved;
    } else if (selectedOther >= 0) {
        // Rows at or after the insertion point shift by the size of the block: in the example
        // above D goes from 1 among the others to 1 + 2 = 3.
        selected_ = selectedOther >= insertAt ? selectedOther + static_cast<int>(moved.size())
                                              : selectedOther;
    }
    // Tested only after the rebuild, because the loop has moved the rows out of items_ and an
    // earlier return would lose them.
    if (unchanged) {
        return false;
    }
    sortColumn_ = -1;
    notify();
    return true;
}

void TListView::sortByColumn(int column, bool descending) {
    if (column < 0 || column > static_cast<int>(kSubItemCount)) {
        return;
    }
    const auto cell = [column](const TListItem& item) -> const std::string& {
        return column == 0 ? item.caption : item.subItems[static_cast<std::size_t>(column - 1)];
    };
    // Old indexes are sorted rather than the rows themselves, so the selected row can be found
    // again in its new place.
    std::vector<std::size_t> order(items_.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    // Descending swaps the operands instead of reversing the result, so rows with equal cells keep
    // their list order both ways.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return descending ? cellLess(cell(items_[b]), cell(items_[a]))
                          : cellLess(cell(items_[a]), cell(items_[b]));
    });
    std::vector<TListItem> sorted;
    sorted.reserve(items_.size());
    int selected = -1;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (static_cast<int>(order[i]) == selected_) {
            selected = static_cast<int>(i);
        }
        sorted.push_back(std::move(items_[order[i]]));
    }
    items_ = std::move(sorted);
    selected_ = selected;
    sortColumn_ = column;
    sortDescending_ = descending;
    notify();
}

bool TListView::userMoveRows(const std::vector<int>& rows, int before) {
    return acceptsReorder() && moveRows(rows, before);
}

void TListView::userSortByColumn(int column) {
    if (!acceptsReorder()) {
        return;
    }
    // The first click on a column sorts ascending and further clicks alternate. After a new row or
    // a move sortColumn_ is -1, so the next click starts ascending again.
    sortByColumn(column, column == sortColumn_ && !sortDescending_);
}

void TListView::userMoveSelected(int step) {
    const int row = selected_;
    if (row < 0 || step == 0 || !acceptsReorder()) {
        return;
    }
    const int target = row + step;
    if (target < 0 || target >= count()) {
        return;
    }
    // Down by one: the row goes before the row after its neighbour.
    userMoveRows({row}, step < 0 ? target : target + 1);
    // moveRows has already updated selected_, so this scrolls to the row's new place.
    makeVisible(selected_);
}

void TListView::clear() {
    items_.clear();
    selected_ = -1;
    notify();
}

// Notifies even when the index is unchanged, so a repeated request reaches the views again.
void TListView::makeVisible(int index) {
    scrollTarget_ = index;
    notify();
}

void TListView::userSetChecked(int index, bool checked) {
    if (enabled()) {
        setChecked(index, checked);
    }
}

void TListView::userDblClick(int index) {
    if (!enabled() || index < 0 || index >= count()) {
        return;
    }
    // Selected before the event, so the handler can find the row through selectedIndex().
    setSelectedIndex(index);
    if (OnDblClick) {
        OnDblClick();
    }
}

// Needs a drop handler; an unset canDropFiles means no further condition.
bool TListView::acceptsDroppedFiles() const {
    return enabled() && OnDropFiles && (!canDropFiles || canDropFiles());
}

void TListView::userDropFiles(const std::vector<std::string>& paths) {
    // Asked again at the drop, as the answer may have changed since the drag began.
    if (acceptsDroppedFiles()) {
        OnDropFiles(paths);
    }
}

std::string TListView::infoTip(int index) const {
    return OnInfoTip && validRow(index) ? OnInfoTip(item(index)) : std::string();
}

void TForm::setFont(std::string name, int size) {
    fontName_ = std::move(name);
    fontSize_ = size;
    notify();
}

// Without a handler this returns at once, and listeners of a hidden window are notified twice, for
// the showing and the hiding.
void TForm::ShowModal() {
    if (showModalHandler) {
        showModalHandler();
    } else {
        Show();
        Hide();
    }
}

}  // namespace tavero::window
