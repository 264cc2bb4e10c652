// Files handed to the window while it is open (a later "Open With" of the same user): added to
// the list as files dropped onto it are, through the add run that probes them. When the list
// takes no drops (a conversion run or an add run is going on) they are held, in the order they
// came, and added as soon as it takes them again: a conversion run's end is seen through its
// controls unlocking, an add run's end by looking again every kRetryMs while it lasts.
//
// Works on the window model alone, on the user-interface thread; the form and the loop must
// outlive it.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "window/forms.h"

namespace tavero::desktop {

class ArrivingFiles {
  public:
    static constexpr int kRetryMs = 200;

    ArrivingFiles(window::TForm1& form, platform::EventLoop& loop);
    ~ArrivingFiles();
    ArrivingFiles(const ArrivingFiles&) = delete;
    ArrivingFiles& operator=(const ArrivingFiles&) = delete;

    // Adds the paths once the loop runs, or holds them until the list takes drops.
    void add(std::vector<std::string> paths);
    // What waits for the list.
    const std::vector<std::string>& held() const { return held_; }

  private:
    void postCheck();
    void check();
    void watch(bool on);

    window::TForm1& form_;
    platform::EventLoop& loop_;
    std::vector<std::string> held_;
    std::vector<std::pair<window::Control*, int>> subscriptions_;
    platform::EventLoop::TimerId retry_ = 0;
    bool checkPosted_ = false;
    bool dropping_ = false;
    // Work posted to the loop finds out through it whether this object is still there.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tavero::desktop
