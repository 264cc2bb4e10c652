// The windows of the program: the main window and the dialogs, each a view of a window model.
// A window shows its model's caption, follows its model's visible flag, and lays out the model's
// controls through ControlViews. The title-bar close button only asks; the model decides whether
// the window goes away. The main window also has the keyboard shortcuts of desktop/shortcuts.h.
// The model must outlive its window.
#pragma once

#include <QDialog>
#include <QMainWindow>
#include <QScrollArea>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "desktop/control_binders.h"
#include "desktop/menu_binder.h"
#include "window/forms.h"

namespace tavero::desktop {

class MainWindow : public QMainWindow {
  public:
    struct Options {
        // How long a hint stays up, in milliseconds; -1 for the desktop's default.
        int hintDurationMs = -1;
    };

    explicit MainWindow(window::TForm1& form, Options options);
    explicit MainWindow(window::TForm1& form) : MainWindow(form, Options{}) {}
    ~MainWindow() override;

    // The area below the menu bar: at least as large as the model's client area, inside a
    // scroll area that shows the part the window has room for.
    QWidget* client() const { return scroll_->widget(); }
    QScrollArea* clientScroll() const { return scroll_; }
    // The widget of a control of the model; null for controls that are never shown.
    QWidget* controlWidget(const std::string& name) const { return views_.widget(name); }

    // The user pressed the title-bar close button. Without a handler the model is hidden.
    std::function<void()> onCloseRequest;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    // How long after showing the window the window manager may still be framing it.
    static constexpr std::chrono::seconds kFramingTime{10};
    // Guesses of the window manager's frame before the window is shown.
    static constexpr int kFrameGuess = 4;
    static constexpr int kTitleGuess = 32;

    void follow();
    // The window's size with the whole layout in sight.
    QSize layoutSize() const;
    // Sizes the window to the layout, or to the screen's free area where that is smaller, and
    // keeps its frame on the screen.
    void fitScreen();

    window::TForm1& form_;
    QScrollArea* scroll_ = nullptr;
    QSize fittedSize_;
    bool fitting_ = false;
    // Shown, but the window manager's true frame not yet taken into account.
    bool framePending_ = false;
    std::chrono::steady_clock::time_point framingEnds_;
    ControlViews views_;
    MenuBinder menus_;
    int subscription_ = 0;
};

// A dialog window: modeless while its model is shown with Show, modal through the model's
// ShowModal. It opens centred on its owner.
class FormDialog : public QDialog {
  public:
    FormDialog(window::TForm& form, const std::vector<window::Control*>& controls, QWidget* owner);
    ~FormDialog() override;

    QWidget* controlWidget(const std::string& name) const { return views_.widget(name); }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

  private:
    void follow();
    void runModal();

    window::TForm& form_;
    ControlViews views_;
    int subscription_ = 0;
    bool modal_ = false;
};

}  // namespace tavero::desktop
