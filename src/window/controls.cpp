#include "window/controls.h"

#include <charconv>

#include "platform/platform.h"

namespace tavero::window {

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
    for (const auto& entry : copy) {
        entry.second();
    }
}

void Control::setFont(std::string name, int size, bool bold) {
    fontName_ = std::move(name);
    fontSize_ = size;
    fontBold_ = bold;
}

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
    itemIndex_ = -1;
    notify();
}

void TComboBox::addItem(std::string item) {
    items_.push_back(std::move(item));
    notify();
}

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
    value_ = std::clamp(value_, min_, max_);
}

void TSpinEdit::userSetText(const std::string& text) {
    if (!enabled()) {
        return;
    }
    const int before = value_;
    setValue(parseOrMin(text));
    if (value_ != before && OnChange) {
        OnChange();
    }
}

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

TTimer::~TTimer() {
    if (loop_ && timerId_ != 0) {
        loop_->stopTimer(timerId_);
    }
}

void TTimer::attach(platform::EventLoop* loop) {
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
            if (enabled_ && OnTimer) {
                OnTimer();
            }
        });
    }
}

int TListView::add(TListItem item) {
    items_.push_back(std::move(item));
    notify();
    return count() - 1;
}

void TListView::remove(int index) {
    if (index < 0 || index >= count()) {
        return;
    }
    items_.erase(items_.begin() + index);
    if (selected_ == index) {
        selected_ = -1;
    } else if (selected_ > index) {
        --selected_;
    }
    notify();
}

void TListView::clear() {
    items_.clear();
    selected_ = -1;
    notify();
}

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
    setSelectedIndex(index);
    if (OnDblClick) {
        OnDblClick();
    }
}

bool TListView::acceptsDroppedFiles() const {
    return enabled() && OnDropFiles && (!canDropFiles || canDropFiles());
}

void TListView::userDropFiles(const std::vector<std::string>& paths) {
    if (acceptsDroppedFiles()) {
        OnDropFiles(paths);
    }
}

std::string TListView::infoTip(int index) const {
    return OnInfoTip && index >= 0 && index < count() ? OnInfoTip(item(index)) : std::string();
}

void TForm::setFont(std::string name, int size) {
    fontName_ = std::move(name);
    fontSize_ = size;
    notify();
}

void TForm::ShowModal() {
    if (showModalHandler) {
        showModalHandler();
    } else {
        Show();
        Hide();
    }
}

}  // namespace tavero::window
