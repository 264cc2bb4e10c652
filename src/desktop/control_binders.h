// Real Qt widgets for the controls of a window model, one generic binder per kind of control.
//
// A binder keeps its widget in step with its control in both directions: every change
// notification of the control is applied to the widget, and the user's actions on the widget
// become the control's user events (userClick, userSelect, userSetChecked ...). A change that the
// program makes to the control is shown but never raised again as a user event.
//
// Binders must be destroyed before the model they watch; the widgets belong to their Qt parents.
#pragma once

#include <QFont>
#include <QObject>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "window/controls.h"

namespace tavero::desktop {

// The font a control asks for: the named family when it is installed, otherwise the desktop's
// default sans font a little smaller, since the usual substitutes run wider.
QFont modelFont(const std::string& family, int pointSize, bool bold = false);

// How a window larger than its layout shares out the extra room: one control grows by all of it,
// the controls below that control move down with its bottom edge, and those as wide as the
// window grow as wide. Controls inside a group keep their places in it.
struct Growth {
    std::string growing;
    int growingBottom = 0;
    int clientWidth = 0;
    int extraWidth = 0;
    int extraHeight = 0;
    window::Bounds place(const window::Control& control, window::Bounds bounds) const;
};

class Binder : public QObject {
  public:
    Binder(window::Control& control, QWidget* widget);
    ~Binder() override;
    Binder(const Binder&) = delete;
    Binder& operator=(const Binder&) = delete;

    window::Control& control() const { return control_; }
    QWidget* widget() const { return widget_; }
    // Brings the widget in line with the control.
    void refresh();
    // Places the widget again, after the window's room changed.
    void replace();
    // The extra room of the window; null for none. Must outlive the binder.
    void setGrowth(const Growth* growth) { growth_ = growth; }

  protected:
    // Applies the kind's own state; runs with updating() true.
    virtual void apply() {}
    // Places the widget; by default at the control's bounds.
    virtual void place();
    // True while the binder writes into the widget: signals seen then are not the user's.
    bool updating() const { return updating_; }
    // The control's place in the window as it is now: the layout's, moved or grown by the
    // window's extra room.
    window::Bounds bounds() const;

  private:
    window::Control& control_;
    QWidget* widget_;
    int subscription_ = 0;
    bool updating_ = false;
    const Growth* growth_ = nullptr;
};

// The widgets of one window, created from its controls.
class ControlViews {
  public:
    struct Options {
        // How long a hint stays up, in milliseconds; -1 for the desktop's default.
        int hintDurationMs = -1;
        // The context menus that list views name.
        std::function<window::TMenu*(const std::string&)> findMenu;
    };

    ControlViews() = default;
    ~ControlViews();
    ControlViews(const ControlViews&) = delete;
    ControlViews& operator=(const ControlViews&) = delete;

    // Creates a widget for every visible control inside `client`, at its place; controls inside
    // a group box become children of the group's widget. Controls that are never visible, or
    // whose group is not, get no widget.
    void build(const std::vector<window::Control*>& controls, QWidget* client,
               const Options& options);
    // The widget of the named control; null when it has none.
    QWidget* widget(const std::string& name) const;
    std::size_t size() const { return binders_.size(); }
    // Shares out a client area larger than the layout's by extraWidth x extraHeight (no less
    // than zero): the control named `growing` takes it (see Growth).
    void growWith(const std::string& growing, int clientWidth, int extraWidth, int extraHeight);

  private:
    void nameLabelledControls(const std::vector<window::Control*>& controls);

    Growth growth_;
    std::vector<std::unique_ptr<Binder>> binders_;
    std::map<std::string, QWidget*> widgets_;
};

}  // namespace tavero::desktop
