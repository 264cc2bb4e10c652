#include "desktop/control_binders.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QTableWidget>
#include <QToolButton>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "desktop/list_view_binder.h"
#include "desktop/qt_text.h"

namespace tavero::desktop {

namespace {

// Pictures named after freedesktop theme icons, with a picture of the style when the desktop has
// no icon theme.
QIcon pictureIcon(const std::string& name) {
    static const std::map<std::string, QStyle::StandardPixmap> fallbacks = {
        {"list-add", QStyle::SP_FileDialogNewFolder},
        {"list-remove", QStyle::SP_DialogDiscardButton},
        {"media-playback-start", QStyle::SP_MediaPlay},
        {"folder-open", QStyle::SP_DirOpenIcon},
        {"process-stop", QStyle::SP_BrowserStop},
    };
    const auto found = fallbacks.find(name);
    const QIcon fallback = QApplication::style()->standardIcon(
        found != fallbacks.end() ? found->second : QStyle::SP_FileIcon);
    return QIcon::fromTheme(qs(name), fallback);
}

// A caption as a screen reader should say it: without the blanks that pad it and without the
// " : " that joins it to its control.
QString spokenCaption(const std::string& caption) {
    QString text = qs(caption).trimmed();
    while (text.endsWith(QLatin1Char(':'))) {
        text.chop(1);
        text = text.trimmed();
    }
    return text;
}

// An entry of a list that only divides it: a line of dashes.
bool isDividerLine(const QString& text) {
    const QString line = text.trimmed();
    return !line.isEmpty() && line.count(QLatin1Char('-')) == line.size();
}

// ---------------------------------------------------------------------------------------------

// A combo box that tells its binder before its list opens. An entry longer than the closed box
// ends in "…" there instead of being cut off in the middle of a letter.
class ModelComboBox : public QComboBox {
  public:
    using QComboBox::QComboBox;
    std::function<void()> beforePopup;
    void showPopup() override {
        if (beforePopup) {
            beforePopup();
        }
        QComboBox::showPopup();
    }
    // The room for the entry's text in the closed box.
    int fieldWidth() const {
        QStyleOptionComboBox option;
        initStyleOption(&option);
        return style()
            ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this)
            .width();
    }
    QString shownText() const {
        return fontMetrics().elidedText(currentText(), Qt::ElideRight, fieldWidth());
    }

  protected:
    // The wheel turns the entries of the box with the focus only: over any other box it scrolls
    // the window, so that scrolling a window too small for its layout never changes a choice
    // on the way.
    void wheelEvent(QWheelEvent* event) override {
        if (hasFocus()) {
            QComboBox::wheelEvent(event);
        } else {
            event->ignore();
        }
    }
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        painter.setPen(palette().color(QPalette::Text));
        QStyleOptionComboBox option;
        initStyleOption(&option);
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        option.currentText = shownText();
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    }
};

// A label that acts as a link: over its text, the style's focus ring while it has the focus, so
// that the text stays where it is.
class LinkLabel : public QLabel {
  public:
    using QLabel::QLabel;

  protected:
    void paintEvent(QPaintEvent* event) override {
        QLabel::paintEvent(event);
        if (hasFocus()) {
            QStylePainter painter(this);
            QStyleOptionFocusRect option;
            option.initFrom(this);
            option.backgroundColor = palette().color(QPalette::Window);
            painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
        }
    }
};

class ButtonBinder : public Binder {
  public:
    ButtonBinder(window::TButton& button, QAbstractButton* widget)
        : Binder(button, widget), button_(button), widget_(widget) {
        // A picture-only button is named by its hint, the only words it shows.
        if (button.style() == window::TButton::Style::PictureOnly) {
            widget->setAccessibleName(spokenCaption(button.hint()));
        }
        connect(widget, &QAbstractButton::clicked, this, [this] {
            if (!updating()) {
                button_.userClick();
            }
        });
    }

  protected:
    void apply() override {
        if (button_.style() != window::TButton::Style::PictureOnly) {
            widget_->setText(qs(button_.caption()));
            widget_->setAccessibleName(spokenCaption(button_.caption()));
        }
    }

  private:
    window::TButton& button_;
    QAbstractButton* widget_;
};

// Labels size themselves to their text, as captions do. The caption of another control grows to
// the left, so that it keeps touching the control on its right.
class LabelBinder : public Binder {
  public:
    LabelBinder(window::TLabel& label, QLabel* widget, bool growLeft)
        : Binder(label, widget), label_(label), widget_(widget), growLeft_(growLeft) {
        widget->setTextFormat(Qt::PlainText);
        widget->setAlignment((growLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        if (label.isLink()) {
            QPalette palette = widget->palette();
            palette.setColor(QPalette::WindowText, Qt::blue);
            widget->setPalette(palette);
            widget->setCursor(Qt::PointingHandCursor);
            // Reachable with Tab, opened with Return or Space (LinkLabel shows the focus).
            widget->setFocusPolicy(Qt::StrongFocus);
            widget->installEventFilter(this);
        }
    }

  protected:
    void apply() override {
        if (label_.isLink() && !widget_->font().underline()) {
            QFont font = widget_->font();
            font.setUnderline(true);
            widget_->setFont(font);
        }
        widget_->setText(qs(label_.caption()));
        widget_->setAccessibleName(spokenCaption(label_.caption()));
    }
    void place() override {
        const window::Bounds b = bounds();
        const QSize hint = widget_->sizeHint();
        const int width = std::max(b.width, hint.width());
        const int height = std::max(b.height, hint.height());
        const int left = growLeft_ ? b.left + b.width - width : b.left;
        widget_->setGeometry(left, b.top - (height - b.height) / 2, width, height);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget_ && event->type() == QEvent::MouseButtonRelease) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton &&
                widget_->rect().contains(mouse->position().toPoint())) {
                label_.userClick();
                return true;
            }
        }
        if (watched == widget_ && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
                label_.userClick();
                return true;
            }
        }
        return Binder::eventFilter(watched, event);
    }

  private:
    window::TLabel& label_;
    QLabel* widget_;
    bool growLeft_;
};

class EditBinder : public Binder {
  public:
    EditBinder(window::TEdit& edit, QLineEdit* widget)
        : Binder(edit, widget), edit_(edit), widget_(widget) {}

  protected:
    void apply() override {
        widget_->setReadOnly(edit_.readOnly());
        const QString text = qs(edit_.text());
        if (widget_->text() != text) {
            widget_->setText(text);
            widget_->setCursorPosition(0);
        }
    }

  private:
    window::TEdit& edit_;
    QLineEdit* widget_;
};

class CheckBoxBinder : public Binder {
  public:
    CheckBoxBinder(window::TCheckBox& box, QCheckBox* widget)
        : Binder(box, widget), box_(box), widget_(widget) {
        connect(widget, &QCheckBox::clicked, this, [this](bool checked) {
            if (!updating()) {
                box_.userSetChecked(checked);
                refresh();
            }
        });
    }

  protected:
    void apply() override {
        widget_->setText(qs(box_.caption()));
        widget_->setChecked(box_.checked());
    }
    void place() override {
        // The box and its caption need their room whatever the font.
        const window::Bounds b = bounds();
        const QSize hint = widget_->sizeHint();
        const int height = std::max(b.height, hint.height());
        widget_->setGeometry(b.left, b.top - (height - b.height) / 2,
                             std::max(b.width, hint.width()), height);
    }

  private:
    window::TCheckBox& box_;
    QCheckBox* widget_;
};

class ComboBinder : public Binder {
  public:
    ComboBinder(window::TComboBox& combo, ModelComboBox* widget)
        : Binder(combo, widget), combo_(combo), widget_(widget) {
        widget->setEditable(false);
        widget->setFocusPolicy(Qt::StrongFocus);
        // Keep the list at the model's row count whatever the style.
        widget->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
        // Only a user's choice: a program's selection does not activate.
        connect(widget, &QComboBox::activated, this, [this](int index) {
            if (!updating()) {
                combo_.userSelect(index);
                refresh();
            }
        });
        widget->beforePopup = [this] {
            if (!updating()) {
                combo_.userDropDown();
                refresh();
            }
        };
    }

  protected:
    void apply() override {
        const auto& items = combo_.items();
        bool same = widget_->count() == combo_.count();
        for (int i = 0; same && i < combo_.count(); ++i) {
            same = widget_->itemText(i) == qs(items[static_cast<std::size_t>(i)]);
        }
        if (!same) {
            widget_->clear();
            for (const std::string& item : items) {
                widget_->addItem(qs(item));
            }
            disableDividers();
        }
        widget_->setCurrentIndex(combo_.itemIndex());
        widget_->setMaxVisibleItems(std::max(1, combo_.dropDownCount()));
        if (!same) {
            fitEntries();
        }
        // An entry that does not fit the closed box shows whole in the hint and in the list.
        if (control().hint().empty()) {
            const bool shortened = widget_->shownText() != widget_->currentText();
            widget_->setToolTip(shortened ? widget_->currentText() : QString());
        }
    }

  private:
    // Divider lines can be neither chosen nor reached: the arrow keys, the wheel and the open
    // list pass over them, and a screen reader does not offer them as items.
    void disableDividers() {
        auto* model = qobject_cast<QStandardItemModel*>(widget_->model());
        if (!model) {
            return;
        }
        for (int i = 0; i < model->rowCount(); ++i) {
            QStandardItem* item = model->item(i);
            if (item && isDividerLine(item->text())) {
                item->setFlags(item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
            }
        }
    }

    // The entries' fonts run wider than the layout's own: a list whose longest entry misses the
    // box by a little takes a font a pixel or two smaller; the open list is as wide as its
    // longest entry.
    void fitEntries() {
        if (baseFont_.pixelSize() <= 0) {
            baseFont_ = widget_->font();
        }
        const int field = widget_->fieldWidth();
        auto longest = [this](const QFont& font) {
            const QFontMetrics metrics(font);
            int width = 0;
            for (int i = 0; i < widget_->count(); ++i) {
                width = std::max(width, metrics.horizontalAdvance(widget_->itemText(i).trimmed()));
            }
            return width;
        };
        QFont chosen = baseFont_;
        for (int smaller = 1; smaller <= 2 && longest(chosen) > field; ++smaller) {
            QFont font = baseFont_;
            font.setPixelSize(std::max(6, baseFont_.pixelSize() - smaller));
            if (longest(font) <= field) {
                chosen = font;
            }
        }
        if (widget_->font() != chosen) {
            widget_->setFont(chosen);
        }
        const int scrollBar = widget_->count() > widget_->maxVisibleItems()
                                  ? widget_->style()->pixelMetric(QStyle::PM_ScrollBarExtent)
                                  : 0;
        widget_->view()->setMinimumWidth(longest(chosen) + scrollBar + 16);
    }

    window::TComboBox& combo_;
    ModelComboBox* widget_;
    QFont baseFont_;
};

// How a spin edit, a track bar and a progress bar show their model: a range and a value. The user
// moving the widget is the model's user action; a progress bar takes none.
int valueOf(const window::TSpinEdit& spin) {
    return spin.value();
}
int valueOf(const window::TTrackBar& bar) {
    return bar.position();
}
int valueOf(const window::TProgressBar& bar) {
    return bar.position();
}
void userSetValue(window::TSpinEdit& spin, int value) {
    spin.userSetText(std::to_string(value));
}
void userSetValue(window::TTrackBar& bar, int value) {
    bar.userSetPosition(value);
}

template <typename Model, typename Widget>
class RangeBinder : public Binder {
  public:
    RangeBinder(Model& model, Widget* widget)
        : Binder(model, widget), model_(model), widget_(widget) {
        if constexpr (requires { userSetValue(model, 0); }) {
            connect(widget, &Widget::valueChanged, this, [this](int value) {
                if (!updating()) {
                    userSetValue(model_, value);
                    refresh();
                }
            });
        }
    }

  protected:
    void apply() override {
        widget_->setRange(model_.minValue(), model_.maxValue());
        widget_->setValue(valueOf(model_));
    }

  private:
    Model& model_;
    Widget* widget_;
};

class GroupBoxBinder : public Binder {
  public:
    GroupBoxBinder(window::TGroupBox& group, QGroupBox* widget)
        : Binder(group, widget), group_(group), widget_(widget) {}

  protected:
    void apply() override {
        widget_->setTitle(qs(group_.caption()));
        widget_->setAccessibleName(spokenCaption(group_.caption()));
    }

  private:
    window::TGroupBox& group_;
    QGroupBox* widget_;
};

// The status bar shows one sunken field per panel, each as wide as its panel; a text longer than
// its panel widens the field so that it shows whole, and the panels after it move along.
class StatusBarBinder : public Binder {
  public:
    StatusBarBinder(window::TStatusBar& bar, QStatusBar* widget)
        : Binder(bar, widget), bar_(bar), widget_(widget) {
        widget->setSizeGripEnabled(false);
    }

  protected:
    void apply() override {
        const auto& panels = bar_.panels();
        while (fields_.size() < panels.size()) {
            auto* field = new QLabel(widget_);
            field->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            field->setTextFormat(Qt::PlainText);
            field->setObjectName(
                QStringLiteral("%1.Panel%2").arg(qs(control().name())).arg(fields_.size()));
            widget_->addWidget(field);
            fields_.push_back(field);
        }
        std::vector<int> widths(panels.size());
        for (std::size_t i = 0; i < panels.size(); ++i) {
            fields_[i]->setText(qs(panels[i].text));
            widths[i] = std::max(panels[i].width, neededWidth(*fields_[i]));
        }
        // Where a widened field would push the others past the bar's end, the empty fields give
        // up their room, the last first, so that no field is drawn over another.
        const QLayout* layout = widget_->layout();
        const int spacing = layout ? std::max(0, layout->spacing()) : 0;
        const QMargins margins = layout ? layout->contentsMargins() : QMargins();
        const int room = bounds().width - margins.left() - margins.right();
        std::vector<bool> shown(panels.size(), true);
        const auto needed = [&] {
            int total = 0;
            for (std::size_t i = 0; i < widths.size(); ++i) {
                total += shown[i] ? widths[i] + spacing : 0;
            }
            return total;
        };
        for (std::size_t i = panels.size(); i-- > 0 && needed() > room;) {
            if (panels[i].text.empty()) {
                shown[i] = false;
            }
        }
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            const bool visible = i < panels.size() && shown[i];
            fields_[i]->setVisible(visible);
            if (visible) {
                fields_[i]->setFixedWidth(widths[i]);
            }
        }
    }

  private:
    // The width that shows the field's whole text: the text, the indent a framed label leaves
    // before it, the label's margin, and the frame around its contents.
    static int neededWidth(const QLabel& field) {
        if (field.text().isEmpty()) {
            return 0;
        }
        const QFontMetrics metrics = field.fontMetrics();
        int indent = field.indent();
        if (indent < 0) {
            indent = field.frameWidth() > 0 ? metrics.horizontalAdvance(QLatin1Char('x')) / 2 : 0;
        }
        const int frame = field.width() - field.contentsRect().width();
        return metrics.horizontalAdvance(field.text()) + indent + 2 * field.margin() + frame;
    }

    window::TStatusBar& bar_;
    QStatusBar* widget_;
    std::vector<QLabel*> fields_;
};

// Buttons: flat ones show their picture above the caption, the others a push button.
QAbstractButton* makeButton(const window::TButton& button, QWidget* parent) {
    const bool hasPicture = !button.picture().empty();
    switch (button.style()) {
        case window::TButton::Style::Flat: {
            auto* tool = new QToolButton(parent);
            tool->setAutoRaise(true);
            tool->setToolButtonStyle(hasPicture ? Qt::ToolButtonTextUnderIcon
                                                : Qt::ToolButtonTextOnly);
            if (hasPicture) {
                tool->setIcon(pictureIcon(button.picture()));
                tool->setIconSize(QSize(24, 24));
            }
            return tool;
        }
        case window::TButton::Style::PictureOnly: {
            auto* tool = new QToolButton(parent);
            tool->setToolButtonStyle(Qt::ToolButtonIconOnly);
            tool->setIcon(pictureIcon(button.picture()));
            tool->setIconSize(QSize(20, 20));
            return tool;
        }
        case window::TButton::Style::Push:
            break;
    }
    auto* push = new QPushButton(parent);
    if (hasPicture) {
        push->setIcon(pictureIcon(button.picture()));
        push->setIconSize(QSize(20, 20));
    }
    return push;
}

}  // namespace

QFont modelFont(const std::string& family, int pointSize, bool bold) {
    // Window layouts are in pixels at 96 dots per inch: size the fonts in pixels too.
    int pixels = static_cast<int>(std::lround(pointSize * 96.0 / 72.0));
    QFont font = QApplication::font();
    if (QFontDatabase::families().contains(qs(family), Qt::CaseInsensitive)) {
        font.setFamily(qs(family));
    } else {
        pixels -= 1;
    }
    font.setPixelSize(std::max(6, pixels));
    font.setBold(bold);
    return font;
}

// ---------------------------------------------------------------------------------------------

Binder::Binder(window::Control& control, QWidget* widget) : control_(control), widget_(widget) {
    widget->setObjectName(qs(control.name()));
    subscription_ = control.subscribe([this] { refresh(); });
}

Binder::~Binder() {
    control_.unsubscribe(subscription_);
}

void Binder::refresh() {
    const bool wasUpdating = updating_;
    updating_ = true;
    widget_->setEnabled(control_.enabled());
    widget_->setToolTip(control_.showHint() ? qs(control_.hint()) : QString());
    apply();
    place();
    widget_->setVisible(control_.visible());
    updating_ = wasUpdating;
}

window::Bounds Binder::bounds() const {
    window::Bounds b = control_.bounds();
    if (growth_ && control_.parentName().empty()) {
        b = growth_->place(control_, b);
    }
    return b;
}

void Binder::replace() {
    const bool wasUpdating = updating_;
    updating_ = true;
    place();
    updating_ = wasUpdating;
}

window::Bounds Growth::place(const window::Control& control, window::Bounds b) const {
    if (extraWidth == 0 && extraHeight == 0) {
        return b;
    }
    if (control.name() == growing) {
        b.width += extraWidth;
        b.height += extraHeight;
        return b;
    }
    if (b.top >= growingBottom) {
        b.top += extraHeight;
    }
    if (b.left <= 0 && b.width >= clientWidth) {
        b.width += extraWidth;
    }
    return b;
}

void Binder::place() {
    const window::Bounds b = bounds();
    widget_->setGeometry(b.left, b.top, b.width, b.height);
}

ControlViews::~ControlViews() = default;

QWidget* ControlViews::widget(const std::string& name) const {
    const auto found = widgets_.find(name);
    return found == widgets_.end() ? nullptr : found->second;
}

void ControlViews::build(const std::vector<window::Control*>& controls, QWidget* client,
                         const Options& options) {
    // Groups come before the controls inside them; go round until nothing more can be placed.
    std::vector<window::Control*> pending;
    for (window::Control* control : controls) {
        if (control->visible()) {
            pending.push_back(control);
        }
    }
    bool progress = true;
    while (progress && !pending.empty()) {
        progress = false;
        for (auto it = pending.begin(); it != pending.end();) {
            window::Control* control = *it;
            QWidget* parent = client;
            if (!control->parentName().empty()) {
                parent = widget(control->parentName());
                if (!parent) {
                    ++it;
                    continue;
                }
            }
            std::unique_ptr<Binder> binder;
            if (auto* button = dynamic_cast<window::TButton*>(control)) {
                binder = std::make_unique<ButtonBinder>(*button, makeButton(*button, parent));
            } else if (auto* label = dynamic_cast<window::TLabel*>(control)) {
                binder = std::make_unique<LabelBinder>(
                    *label, label->isLink() ? new LinkLabel(parent) : new QLabel(parent),
                    !label->captionFor().empty());
            } else if (auto* edit = dynamic_cast<window::TEdit*>(control)) {
                binder = std::make_unique<EditBinder>(*edit, new QLineEdit(parent));
            } else if (auto* box = dynamic_cast<window::TCheckBox*>(control)) {
                binder = std::make_unique<CheckBoxBinder>(*box, new QCheckBox(parent));
            } else if (auto* combo = dynamic_cast<window::TComboBox*>(control)) {
                binder = std::make_unique<ComboBinder>(*combo, new ModelComboBox(parent));
            } else if (auto* spin = dynamic_cast<window::TSpinEdit*>(control)) {
                binder = std::make_unique<RangeBinder<window::TSpinEdit, QSpinBox>>(
                    *spin, new QSpinBox(parent));
            } else if (auto* track = dynamic_cast<window::TTrackBar*>(control)) {
                auto* slider = new QSlider(Qt::Horizontal, parent);
                slider->setTickPosition(QSlider::TicksBelow);
                binder = std::make_unique<RangeBinder<window::TTrackBar, QSlider>>(*track, slider);
            } else if (auto* progressBar = dynamic_cast<window::TProgressBar*>(control)) {
                auto* bar = new QProgressBar(parent);
                bar->setTextVisible(false);
                bar->setAccessibleName(QStringLiteral("Progress"));
                binder = std::make_unique<RangeBinder<window::TProgressBar, QProgressBar>>(
                    *progressBar, bar);
            } else if (auto* status = dynamic_cast<window::TStatusBar*>(control)) {
                binder = std::make_unique<StatusBarBinder>(*status, new QStatusBar(parent));
            } else if (auto* group = dynamic_cast<window::TGroupBox*>(control)) {
                binder = std::make_unique<GroupBoxBinder>(*group, new QGroupBox(parent));
            } else if (auto* list = dynamic_cast<window::TListView*>(control)) {
                window::TMenu* popup = options.findMenu && !list->popupMenuName.empty()
                                           ? options.findMenu(list->popupMenuName)
                                           : nullptr;
                auto* table = new QTableWidget(parent);
                table->setAccessibleName(QStringLiteral("File list"));
                binder = std::make_unique<ListViewBinder>(*list, table, popup);
            } else if (dynamic_cast<window::TImage*>(control)) {
                auto* picture = new QLabel(parent);
                const window::Bounds& b = control->bounds();
                QIcon icon = QApplication::windowIcon();
                if (icon.isNull()) {
                    icon = QApplication::style()->standardIcon(QStyle::SP_MediaPlay);
                }
                picture->setPixmap(icon.pixmap(b.width, b.height));
                binder = std::make_unique<Binder>(*control, picture);
            } else {
                // Panels: a sunken line, or a sunken frame when it is not thin.
                auto* frame = new QFrame(parent);
                const window::Bounds& b = control->bounds();
                frame->setFrameShape(b.width <= 3    ? QFrame::VLine
                                     : b.height <= 3 ? QFrame::HLine
                                                     : QFrame::Panel);
                frame->setFrameShadow(QFrame::Sunken);
                binder = std::make_unique<Binder>(*control, frame);
            }
            QWidget* view = binder->widget();
            if (!control->fontName().empty()) {
                view->setFont(
                    modelFont(control->fontName(), control->fontSize(), control->fontBold()));
            }
            if (options.hintDurationMs >= 0) {
                view->setToolTipDuration(options.hintDurationMs);
            }
            binder->refresh();
            widgets_[control->name()] = view;
            binders_.push_back(std::move(binder));
            it = pending.erase(it);
            progress = true;
        }
    }
    nameLabelledControls(controls);
}

void ControlViews::growWith(const std::string& growing, int clientWidth, int extraWidth,
                            int extraHeight) {
    growth_.growing = growing;
    growth_.clientWidth = clientWidth;
    growth_.extraWidth = std::max(0, extraWidth);
    growth_.extraHeight = std::max(0, extraHeight);
    growth_.growingBottom = 0;
    for (const auto& binder : binders_) {
        if (binder->control().name() == growing) {
            const window::Bounds& b = binder->control().bounds();
            growth_.growingBottom = b.top + b.height;
        }
    }
    for (const auto& binder : binders_) {
        binder->setGrowth(&growth_);
        if (binder->control().parentName().empty()) {
            binder->replace();
        }
    }
}

void ControlViews::nameLabelledControls(const std::vector<window::Control*>& controls) {
    // A label is its control's buddy, which screen readers report as the control's label; the
    // control also takes the label's words as its name, for the readers that ask for that.
    for (window::Control* control : controls) {
        const auto* label = dynamic_cast<const window::TLabel*>(control);
        if (!label || label->labelFor().empty()) {
            continue;
        }
        auto* labelWidget = qobject_cast<QLabel*>(widget(label->name()));
        QWidget* target = widget(label->labelFor());
        if (labelWidget && target) {
            labelWidget->setBuddy(target);
            target->setAccessibleName(spokenCaption(label->caption()));
        }
    }
}

}  // namespace tavero::desktop
