// One window per user: `tavero FILE...` started while the program already runs for the same user
// hands its files to the running window instead of opening a second one.
//
// The running program listens on a local socket at <runtime folder>/tavero/instance, where the
// runtime folder is $XDG_RUNTIME_DIR (the folder holding the socket is made with mode 0700). A
// later start connects, sends one message and waits for a one-line acknowledgement:
//
//     tavero-open 1\n
//     /an/absolute/path\n          one UTF-8 path a line, in the order given
//     \n                           an empty line ends the message
//
// and the server answers "ok\n" once it has taken the message. A server that does not know the
// version, or a message over kMaxMessageBytes or kMaxMessagePaths, gets no answer: the sender
// then opens a window of its own, as without a server. Lines that are not absolute paths are
// ignored. The server only hands the paths on; it never opens or runs anything itself.
//
// Without a runtime folder, or where its "tavero" folder cannot be used safely (not a folder,
// a symbolic link, another user's), there is no server and nothing is sent: every start opens
// its own window, as it always did.
//
// Server and sender are made and used on one thread; the server needs that thread's Qt event
// loop, the sender blocks instead (for at most its timeout) and needs none.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLocalServer;

namespace tavero::desktop {

// The limits of one message, beyond which the server refuses it.
inline constexpr std::size_t kMaxMessageBytes = 1024 * 1024;
inline constexpr std::size_t kMaxMessagePaths = 10000;

// $XDG_RUNTIME_DIR, or empty when it is not set or not absolute.
std::string runtimeFolderFromEnvironment();

// Where the server listens for `runtimeFolder`; empty for an empty folder.
std::string instanceSocketPath(const std::string& runtimeFolder);

// The message for `paths`; empty when they cannot travel in one (a path that is not absolute
// or holds a line break, more than the limits allow, no paths at all).
std::string openMessage(const std::vector<std::string>& paths);

// Hands `paths` (absolute) to the program running for this user in `runtimeFolder` and waits up
// to `timeoutMs` for its acknowledgement. True once the running program has taken them; false
// when there is none, it is another user's, it refused them or did not answer in time.
bool sendToRunningInstance(const std::string& runtimeFolder, const std::vector<std::string>& paths,
                           int timeoutMs = 5000);

class InstanceServer {
  public:
    using FilesArrived = std::function<void(std::vector<std::string> paths)>;
    struct Options {
        // How long a client has, from its connection, to send its whole message.
        int readTimeoutMs = 3000;
        // The only user whose programs are served; the user running this one when negative.
        long long peerUid = -1;
    };

    // Listens in `runtimeFolder` and calls `filesArrived` on this thread with the absolute paths
    // of each message taken (possibly none). A socket left behind by a program that has ended
    // is replaced. Null when there is no runtime folder, it cannot be used, or another program
    // already listens there (two programs starting at once: the later one goes without).
    static std::unique_ptr<InstanceServer> listen(const std::string& runtimeFolder,
                                                  FilesArrived filesArrived, Options options);
    static std::unique_ptr<InstanceServer> listen(const std::string& runtimeFolder,
                                                  FilesArrived filesArrived) {
        return listen(runtimeFolder, std::move(filesArrived), Options{});
    }

    // Stops listening and removes the socket.
    ~InstanceServer();
    InstanceServer(const InstanceServer&) = delete;
    InstanceServer& operator=(const InstanceServer&) = delete;

    const std::string& socketPath() const { return socketPath_; }

  private:
    InstanceServer(std::string socketPath, FilesArrived filesArrived, Options options);
    void acceptConnections();

    std::string socketPath_;
    FilesArrived filesArrived_;
    Options options_;
    std::unique_ptr<QLocalServer> server_;
};

}  // namespace tavero::desktop
