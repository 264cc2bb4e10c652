// Plain C++ controls of the window model. Each holds exactly the state a user sees, event slots
// that the program's handlers are connected to, and a change notification for views.
//
// Selecting or setting a value from program code raises no event; where a program change must
// run a handler, the caller runs the event slot itself. The user* members stand for a user's
// own action (from a view, the command line, a test, or a command that acts as a click on a
// button) and raise the control's event. All members are for the user-interface thread.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tavero::platform {
class EventLoop;
}

namespace tavero::window {

using Event = std::function<void()>;

// Calls listeners when the state of a control changes, so that views can follow.
class Observable {
  public:
    using Listener = std::function<void()>;
    int subscribe(Listener listener);
    void unsubscribe(int id);

  protected:
    void notify() const;
    // Stores a new value of a field and notifies; an equal value changes nothing.
    template <typename T>
    void set(T& field, T value) {
        if (field == value) {
            return;
        }
        field = std::move(value);
        notify();
    }

  private:
    std::vector<std::pair<int, Listener>> listeners_;
    int lastId_ = 0;
};

struct Bounds {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

class Control : public Observable {
  public:
    explicit Control(std::string name = {}) : name_(std::move(name)) {}
    // Polymorphic, so that views can tell the kinds of control apart.
    virtual ~Control() = default;
    const std::string& name() const { return name_; }

    bool enabled() const { return enabled_; }
    void setEnabled(bool value) { set(enabled_, value); }
    // False for controls that exist and hold values but are never shown to the user.
    bool visible() const { return visible_; }
    void setVisible(bool value) { set(visible_, value); }
    const std::string& hint() const { return hint_; }
    void setHint(std::string value) { set(hint_, std::move(value)); }
    bool showHint() const { return showHint_; }
    void setShowHint(bool value) { set(showHint_, value); }
    const Bounds& bounds() const { return bounds_; }
    void setBounds(Bounds value) { bounds_ = value; }
    // The control's font, when it has one of its own ("Tahoma", 10 pt); empty = parent's font.
    const std::string& fontName() const { return fontName_; }
    int fontSize() const { return fontSize_; }
    bool fontBold() const { return fontBold_; }
    void setFont(std::string name, int size, bool bold = false);
    // The name of the parent control (a group box) whose client area `bounds` refers to.
    const std::string& parentName() const { return parentName_; }
    void setParentName(std::string value) { parentName_ = std::move(value); }

  private:
    std::string name_;
    bool enabled_ = true;
    bool visible_ = true;
    bool showHint_ = true;
    std::string hint_;
    Bounds bounds_;
    std::string fontName_;
    int fontSize_ = 0;
    bool fontBold_ = false;
    std::string parentName_;
};

class TLabel : public Control {
  public:
    using Control::Control;
    const std::string& caption() const { return caption_; }
    void setCaption(std::string value) { set(caption_, std::move(value)); }
    // A label that acts as a link (blue, underlined, hand cursor).
    bool isLink() const { return isLink_; }
    void setIsLink(bool value) { isLink_ = value; }
    // The name of the control this label is the caption of, which stands just right of it;
    // empty for a label of its own.
    const std::string& captionFor() const { return captionFor_; }
    void setCaptionFor(std::string name) { captionFor_ = std::move(name); }
    // The name of the control this label names for the user, wherever it stands (a caption
    // above its field, say); the control a caption is for when not set. Screen readers read
    // the control by this label.
    const std::string& labelFor() const { return labelFor_.empty() ? captionFor_ : labelFor_; }
    void setLabelFor(std::string name) { labelFor_ = std::move(name); }
    // A click on the label; ignored while disabled.
    void userClick();
    Event OnClick;

  private:
    std::string caption_;
    bool isLink_ = false;
    std::string captionFor_;
    std::string labelFor_;
};

class TButton : public Control {
  public:
    enum class Style { Push, Flat, PictureOnly };
    using Control::Control;
    const std::string& caption() const { return caption_; }
    void setCaption(std::string value) { set(caption_, std::move(value)); }
    Style style() const { return style_; }
    void setStyle(Style value) { style_ = value; }
    // Name of the picture shown on the button (a theme icon name for views).
    const std::string& picture() const { return picture_; }
    void setPicture(std::string value) { picture_ = std::move(value); }
    // A click on the button; ignored while disabled.
    void userClick();
    Event OnClick;

  private:
    std::string caption_;
    Style style_ = Style::Push;
    std::string picture_;
};

class TEdit : public Control {
  public:
    using Control::Control;
    const std::string& text() const { return text_; }
    void setText(std::string value) { set(text_, std::move(value)); }
    bool readOnly() const { return readOnly_; }
    void setReadOnly(bool value) { readOnly_ = value; }

  private:
    std::string text_;
    bool readOnly_ = false;
};

class TCheckBox : public Control {
  public:
    using Control::Control;
    const std::string& caption() const { return caption_; }
    void setCaption(std::string value) { set(caption_, std::move(value)); }
    bool checked() const { return checked_; }
    void setChecked(bool value) { set(checked_, value); }
    // A user's tick or untick; raises OnClick when the state changes.
    void userSetChecked(bool value);
    Event OnClick;

  private:
    std::string caption_;
    bool checked_ = false;
};

// A drop-down list without free text.
class TComboBox : public Control {
  public:
    using Control::Control;
    const std::vector<std::string>& items() const { return items_; }
    int count() const { return static_cast<int>(items_.size()); }
    // Replaces the list; leaves no entry selected.
    void setItems(std::vector<std::string> items);
    void clear() { setItems({}); }
    void addItem(std::string item);
    int itemIndex() const { return itemIndex_; }
    // Program selection: no change event. An index outside the list leaves no selection.
    void setItemIndex(int index) { set(itemIndex_, (index >= 0 && index < count()) ? index : -1); }
    // The selected entry's text; empty without a selection.
    std::string text() const { return itemIndex_ >= 0 ? items_[itemIndex_] : std::string(); }
    int dropDownCount() const { return dropDownCount_; }
    void setDropDownCount(int value) { set(dropDownCount_, value); }

    // A user's choice: selects and raises the change event.
    void userSelect(int index);
    // The user opens the list.
    void userDropDown();
    Event OnChange;
    Event OnDropDown;

  private:
    std::vector<std::string> items_;
    int itemIndex_ = -1;
    int dropDownCount_ = 8;
};

class TSpinEdit : public Control {
  public:
    using Control::Control;
    int minValue() const { return min_; }
    int maxValue() const { return max_; }
    void setRange(int min, int max);
    int value() const { return value_; }
    // Program setting, clamped to the range; no change event.
    void setValue(int value) { set(value_, std::clamp(value, min_, max_)); }
    // A typed text: its whole number, or the minimum when it is not one; clamped as the box
    // loses the focus. The change event runs when the value changes.
    void userSetText(const std::string& text);
    int parseOrMin(const std::string& text) const;
    Event OnChange;

  private:
    int min_ = 0;
    int max_ = 100;
    int value_ = 0;
};

class TTrackBar : public Control {
  public:
    using Control::Control;
    int minValue() const { return min_; }
    int maxValue() const { return max_; }
    void setRange(int min, int max) {
        min_ = min;
        max_ = max;
    }
    int position() const { return position_; }
    // Program setting, clamped to the range; no change event.
    void setPosition(int value) { set(position_, std::clamp(value, min_, max_)); }
    // A user's move of the slider; the change event runs when the position changes.
    void userSetPosition(int value);
    Event OnChange;

  private:
    int min_ = 0;
    int max_ = 10;
    int position_ = 0;
};

class TProgressBar : public Control {
  public:
    using Control::Control;
    int minValue() const { return 0; }
    int maxValue() const { return 100; }
    int position() const { return position_; }
    // A value beyond the range shows as the nearer end.
    void setPosition(int64_t value) {
        set(position_, static_cast<int>(std::clamp<int64_t>(value, 0, 100)));
    }

  private:
    int position_ = 0;
};

class TStatusBar : public Control {
  public:
    struct Panel {
        int width = 0;
        std::string text;
    };
    using Control::Control;
    const std::vector<Panel>& panels() const { return panels_; }
    void setPanels(std::vector<Panel> panels);
    // Text of an existing panel; an index beyond the panels changes nothing.
    void setPanelText(std::size_t index, std::string text);
    // Empty for an index beyond the panels.
    std::string panelText(std::size_t index) const;

  private:
    std::vector<Panel> panels_;
};

// Group box, divider line or picture: layout only.
class TGroupBox : public Control {
  public:
    using Control::Control;
    const std::string& caption() const { return caption_; }
    void setCaption(std::string value) { set(caption_, std::move(value)); }

  private:
    std::string caption_;
};

class TPanel : public Control {
  public:
    using Control::Control;
};

class TImage : public Control {
  public:
    using Control::Control;
};

class TMenuItem : public Observable {
  public:
    TMenuItem(std::string name, std::string caption, bool separator = false)
        : name_(std::move(name)), caption_(std::move(caption)), separator_(separator) {}
    const std::string& name() const { return name_; }
    const std::string& caption() const { return caption_; }
    bool isSeparator() const { return separator_; }
    bool enabled() const { return enabled_; }
    void setEnabled(bool value) { set(enabled_, value); }
    bool visible() const { return visible_; }
    void setVisible(bool value) { set(visible_, value); }
    std::vector<TMenuItem*>& items() { return items_; }
    const std::vector<TMenuItem*>& items() const { return items_; }
    // A user's choice of the item; ignored while disabled and for a separator.
    void userClick();
    Event OnClick;

  private:
    std::string name_;
    std::string caption_;
    bool separator_ = false;
    bool enabled_ = true;
    bool visible_ = true;
    std::vector<TMenuItem*> items_;
};

// A main menu or a context menu: an ordered list of top-level items.
class TMenu : public Observable {
  public:
    explicit TMenu(std::string name) : name_(std::move(name)) {}
    const std::string& name() const { return name_; }
    std::vector<TMenuItem*>& items() { return items_; }
    const std::vector<TMenuItem*>& items() const { return items_; }
    // For a context menu: whether a right click opens it.
    bool autoPopup() const { return autoPopup_; }
    void setAutoPopup(bool value) { set(autoPopup_, value); }
    // A user's right click: runs OnPopup, which may show, hide or enable items, and tells
    // whether the menu opens. It opens when autoPopup is on, and otherwise when one of its
    // visible items can still be chosen (commands that apply while the rest is locked).
    bool userPopup();
    Event OnPopup;

  private:
    std::string name_;
    std::vector<TMenuItem*> items_;
    bool autoPopup_ = true;
};

// A timer of the window; it ticks through the event loop it is attached to.
class TTimer {
  public:
    explicit TTimer(std::string name) : name_(std::move(name)) {}
    ~TTimer();
    TTimer(const TTimer&) = delete;
    TTimer& operator=(const TTimer&) = delete;

    const std::string& name() const { return name_; }
    void attach(platform::EventLoop* loop);
    int interval() const { return interval_; }
    void setInterval(int ms);
    bool enabled() const { return enabled_; }
    void setEnabled(bool value);
    Event OnTimer;

  private:
    void restart();
    std::string name_;
    platform::EventLoop* loop_ = nullptr;
    int interval_ = 1000;
    bool enabled_ = true;
    int timerId_ = 0;
};

// Sub-item positions of a source-list row.
enum SubItem : std::size_t {
    kVideoSize = 0,
    kFramerate = 1,
    kDuration = 2,
    kOutput = 3,
    kStatus = 4,
    kFrames = 5,
    kSubItemCount = 6
};

// Where a row stands in the conversions. The Status cell shows it: a row never converted (or
// cleared) shows nothing, a converting row its progress ("45%", or the time converted when the
// source has no length), an ended row the name of how it ended. Code asks this, never the cell.
class RowStatus {
  public:
    enum Value { None, Running, Done, Fail, Abort, Error };
    constexpr RowStatus(Value value = None) : value_(value) {}
    constexpr Value value() const { return value_; }
    constexpr bool operator==(const RowStatus&) const = default;
    constexpr bool running() const { return value_ == Running; }
    // The row's last conversion gave no file: it failed ("Fail"), the user stopped it ("Abort")
    // or its source could not be read ("Error").
    constexpr bool failed() const { return value_ == Fail || value_ == Abort || value_ == Error; }
    // What the Status cell reads for an ended row: "Done", "Fail", "Abort" or "Error"; empty for
    // a row never converted or converting.
    const char* caption() const;

  private:
    Value value_;
};

struct TListItem {
    std::string caption;
    bool checked = false;
    std::array<std::string, kSubItemCount> subItems;
    // The file the row's task last wrote; set when the task ends, not shown in a cell.
    std::string outputFile = {};
    // Why the row reads "Fail", "Error" or "Abort", in words a user can act on; empty otherwise.
    // Not shown in a cell: the window shows it with the row, the command line on its own line.
    std::string reason = {};
    // What the conversion changed of the chosen settings so that the encoder or the device takes
    // them ("The MP3 encoder cannot use 54000 Hz: 48000 Hz is used"), a sentence a line; empty
    // when nothing was changed. Shown with the row as the reason is.
    std::string note = {};
    // Where the row stands; set with TListView::setStatus, which writes the Status cell too.
    RowStatus status = {};
};

struct TListColumn {
    std::string caption;
    int width = 0;
    enum class Align { Left, Center, Right } alignment = Align::Left;
};

// A report-style list with a check box per row and one selected row at most.
class TListView : public Control {
  public:
    using Control::Control;
    const std::vector<TListColumn>& columns() const { return columns_; }
    void setColumns(std::vector<TListColumn> columns) { columns_ = std::move(columns); }

    int count() const { return static_cast<int>(items_.size()); }
    const TListItem& item(int index) const { return items_.at(static_cast<std::size_t>(index)); }
    const std::vector<TListItem>& items() const { return items_; }
    // Whether `index` names a row of the list.
    bool validRow(int index) const { return index >= 0 && index < count(); }
    // Appends a row; returns its index.
    int add(TListItem item);
    // Removes a row; the selection stays on the same row, or is gone with it.
    void remove(int index);
    void clear();
    void setChecked(int index, bool checked) {
        set(items_.at(static_cast<std::size_t>(index)).checked, checked);
    }
    void setSubItem(int index, SubItem sub, std::string text) {
        set(items_.at(static_cast<std::size_t>(index)).subItems[sub], std::move(text));
    }
    // Sets the row's status and its Status cell: the status's caption, or for a converting row
    // `progress`.
    void setStatus(int index, RowStatus status, std::string progress = {});
    void setOutputFile(int index, std::string path) {
        set(items_.at(static_cast<std::size_t>(index)).outputFile, std::move(path));
    }
    void setReason(int index, std::string text) {
        set(items_.at(static_cast<std::size_t>(index)).reason, std::move(text));
    }
    void setNote(int index, std::string text) {
        set(items_.at(static_cast<std::size_t>(index)).note, std::move(text));
    }
    // Moves `rows` (indexes of the current order, any order, duplicates ignored) so that they
    // stand together, in their list order, where row `before` stood (count() for the end). The
    // selection moves with its row. False when nothing moved.
    bool moveRows(std::vector<int> rows, int before);
    // Sorts the rows by a column (0 for the file name, then the sub-items), stable. Cells that
    // read as figures (numbers, "640x480", "00:01:30", "12 MB", "45%") compare as values and
    // come before words, which compare without regard to case.
    void sortByColumn(int column, bool descending);
    // The column of the last sort by a header click; -1 when the rows are in their own order.
    int sortColumn() const { return sortColumn_; }
    bool sortDescending() const { return sortDescending_; }
    int selectedIndex() const { return selected_; }
    void setSelectedIndex(int index) { set(selected_, validRow(index) ? index : -1); }
    // Scrolls so that the row is visible; views follow through the notification.
    void makeVisible(int index);
    int scrollTarget() const { return scrollTarget_; }

    // A user's tick on a row's check box (the list stays enabled during a run).
    void userSetChecked(int index, bool checked);
    // A user's double click on a row: selects it and raises OnDblClick.
    void userDblClick(int index);
    // Whether files dropped now would be taken; views refuse the drag otherwise.
    bool acceptsDroppedFiles() const;
    // Files and folders the user dropped onto the list.
    void userDropFiles(const std::vector<std::string>& paths);
    // The hint of a row, shown while the pointer rests on it; empty for none. Views ask again
    // whenever the list notifies a change.
    std::string infoTip(int index) const;
    // Whether the user may reorder the rows now (drag, header click, Ctrl+Up/Down).
    bool acceptsReorder() const { return enabled() && (!canReorder || canReorder()); }
    // A user's drag of rows to a new place; see moveRows.
    bool userMoveRows(const std::vector<int>& rows, int before);
    // A user's click on a column header: sorts by it, a second click on it reverses.
    void userSortByColumn(int column);
    // Ctrl+Up (-1) or Ctrl+Down (+1): the selected row moves one place.
    void userMoveSelected(int step);
    std::function<bool()> canReorder;
    Event OnDblClick;
    std::function<std::string(const TListItem&)> OnInfoTip;
    std::function<void(const std::vector<std::string>&)> OnDropFiles;
    std::function<bool()> canDropFiles;
    std::string popupMenuName;  // the context menu's name

  private:
    std::vector<TListColumn> columns_;
    std::vector<TListItem> items_;
    int selected_ = -1;
    int scrollTarget_ = -1;
    int sortColumn_ = -1;
    bool sortDescending_ = false;
};

// A window of the model.
class TForm : public Observable {
  public:
    enum class Border { Sizeable, Single, Dialog };
    explicit TForm(std::string name) : name_(std::move(name)) {}
    virtual ~TForm() = default;
    const std::string& name() const { return name_; }
    const std::string& caption() const { return caption_; }
    void setCaption(std::string value) { set(caption_, std::move(value)); }
    int clientWidth() const { return clientWidth_; }
    int clientHeight() const { return clientHeight_; }
    void setClientSize(int width, int height) {
        clientWidth_ = width;
        clientHeight_ = height;
    }
    Border border() const { return border_; }
    void setBorder(Border value) { set(border_, value); }
    bool stayOnTop() const { return stayOnTop_; }
    void setStayOnTop(bool value) { stayOnTop_ = value; }
    // Base font of the window.
    const std::string& fontName() const { return fontName_; }
    int fontSize() const { return fontSize_; }
    void setFont(std::string name, int size);

    bool visible() const { return visible_; }
    void Show() { set(visible_, true); }
    void Hide() { set(visible_, false); }
    // Shows the window modally and returns once it is closed. A view provides the modal run;
    // without one the window is only marked visible and hidden again.
    void ShowModal();
    std::function<void()> showModalHandler;

  private:
    std::string name_;
    std::string caption_;
    int clientWidth_ = 0;
    int clientHeight_ = 0;
    Border border_ = Border::Sizeable;
    bool stayOnTop_ = false;
    std::string fontName_ = "MS Sans Serif";
    int fontSize_ = 8;
    bool visible_ = false;
};

}  // namespace tavero::window
