#include "desktop/arriving_files.h"

namespace tavero::desktop {

ArrivingFiles::ArrivingFiles(window::TForm1& form, platform::EventLoop& loop)
    : form_(form), loop_(loop) {}

ArrivingFiles::~ArrivingFiles() {
    watch(false);
}

void ArrivingFiles::add(std::vector<std::string> paths) {
    held_.insert(held_.end(), std::make_move_iterator(paths.begin()),
                 std::make_move_iterator(paths.end()));
    // Never at once: the caller (a connection's handler) returns first, as a file manager's
    // drop does before its files are probed.
    postCheck();
}

void ArrivingFiles::postCheck() {
    if (checkPosted_) {
        return;
    }
    checkPosted_ = true;
    loop_.post([this, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.lock()) {
            checkPosted_ = false;
            check();
        }
    });
}

void ArrivingFiles::check() {
    // A drop of ours is being probed: what came meanwhile goes right after it, below.
    if (dropping_) {
        return;
    }
    while (!held_.empty() && form_.ListView1.acceptsDroppedFiles()) {
        const std::vector<std::string> paths = std::exchange(held_, {});
        dropping_ = true;
        struct Done {
            bool& flag;
            ~Done() { flag = false; }
        } done{dropping_};
        form_.ListView1.userDropFiles(paths);
    }
    watch(!held_.empty());
}

// While something is held: the run's controls and the list tell when they change (checked once
// the handler that changed them has returned: a run ends by unlocking its controls first and
// only then marking itself over), and an add run, which tells nobody of its end, is looked at
// again on a timer.
void ArrivingFiles::watch(bool on) {
    if (on && subscriptions_.empty()) {
        for (window::Control* control :
             std::initializer_list<window::Control*>{&form_.ButtonAddFile, &form_.ListView1}) {
            subscriptions_.emplace_back(control, control->subscribe([this] { postCheck(); }));
        }
    } else if (!on) {
        for (const auto& [control, id] : subscriptions_) {
            control->unsubscribe(id);
        }
        subscriptions_.clear();
    }
    const bool retry = on && form_.AddFileInProgress;
    if (retry && retry_ == 0) {
        retry_ = loop_.startTimer(kRetryMs, [this] { check(); });
    } else if (!retry && retry_ != 0) {
        loop_.stopTimer(retry_);
        retry_ = 0;
    }
}

}  // namespace tavero::desktop
