// Tests run as root in CI, where every file may be read and written whatever its mode. While an
// OrdinaryUser lives, this thread's file-system checks are made as an ordinary user (nobody), so
// that a folder without permission refuses the program as it would refuse a user. Outside root
// it does nothing: the user is ordinary already.
#pragma once

#include <sys/fsuid.h>
#include <sys/types.h>
#include <unistd.h>

class OrdinaryUser {
  public:
    static constexpr uid_t kNobody = 65534;

    OrdinaryUser() : active_(::geteuid() == 0) {
        if (active_) {
            ::setfsuid(kNobody);
        }
    }
    ~OrdinaryUser() {
        if (active_) {
            ::setfsuid(0);
        }
    }
    OrdinaryUser(const OrdinaryUser&) = delete;
    OrdinaryUser& operator=(const OrdinaryUser&) = delete;

  private:
    bool active_;
};
