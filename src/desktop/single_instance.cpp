#include "desktop/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QByteArray>
#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStringDecoder>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <optional>

namespace tavero::desktop {

namespace {

constexpr std::string_view kHeader = "tavero-open 1";
constexpr std::string_view kAcknowledgement = "ok\n";

// Whether the process at the other end of a connected local socket runs as `uid`.
bool peerRunsAs(qintptr descriptor, long long uid) {
    if (descriptor < 0) {
        return false;
    }
    const int fd = static_cast<int>(descriptor);
#if defined(__linux__)
    ucred credentials{};
    socklen_t size = sizeof credentials;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
           size == sizeof credentials && static_cast<long long>(credentials.uid) == uid;
#else
    uid_t peerUid = 0;
    gid_t peerGid = 0;
    return getpeereid(fd, &peerUid, &peerGid) == 0 && static_cast<long long>(peerUid) == uid;
#endif
}

// The folder of the socket inside `runtimeFolder`, made when missing; empty when it cannot be
// used safely: only a real folder of this user's, closed to everyone else, will do.
std::string instanceFolder(const std::string& runtimeFolder) {
    const std::string socket = instanceSocketPath(runtimeFolder);
    if (socket.empty()) {
        return {};
    }
    const std::string folder = socket.substr(0, socket.rfind('/'));
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return {};
    }
    struct stat info {};
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid()) {
        return {};
    }
    if ((info.st_mode & 077) != 0 && chmod(folder.c_str(), 0700) != 0) {
        return {};
    }
    return folder;
}

// An exclusive lock on a file, held for the object's life; unlocked where the file cannot be
// opened.
class FolderLock {
  public:
    explicit FolderLock(const std::string& path)
        : fd_(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600)) {
        if (fd_ >= 0 && flock(fd_, LOCK_EX) != 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~FolderLock() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool locked() const { return fd_ >= 0; }

  private:
    int fd_;
};

// Whether a program listens on the socket at `path`, rather than its file being left behind.
bool someoneListens(const std::string& path) {
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) {
        return false;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return false;
    }
    const bool answered =
        connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ||
        errno == EAGAIN || errno == EINPROGRESS;
    close(fd);
    return answered;
}

bool isValidUtf8(QByteArrayView bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    [[maybe_unused]] const QString text = decoder(bytes);
    return !decoder.hasError();
}

// What the bytes received so far make of a message.
struct Received {
    enum class State { Incomplete, Refused, Complete };
    State state = State::Incomplete;
    std::vector<std::string> paths;
};

Received readMessage(const QByteArray& bytes) {
    using State = Received::State;
    if (static_cast<std::size_t>(bytes.size()) > kMaxMessageBytes) {
        return {State::Refused, {}};
    }
    const qsizetype headerEnd = bytes.indexOf('\n');
    if (headerEnd < 0) {
        // Refused as soon as it cannot become the header any more.
        const QByteArrayView header(kHeader.data(), static_cast<qsizetype>(kHeader.size()));
        return {header.startsWith(bytes) ? State::Incomplete : State::Refused, {}};
    }
    if (QByteArrayView(bytes).first(headerEnd) != QByteArrayView(kHeader.data(), kHeader.size())) {
        return {State::Refused, {}};
    }
    // The paths run up to the empty line, their last line break included.
    const qsizetype end = bytes.indexOf("\n\n", headerEnd);
    const qsizetype bodyStart = headerEnd + 1;
    const qsizetype bodyEnd = end < 0 ? bytes.size() : end + 1;
    const QByteArrayView body = QByteArrayView(bytes).sliced(bodyStart, bodyEnd - bodyStart);
    if (static_cast<std::size_t>(body.count('\n')) > kMaxMessagePaths) {
        return {State::Refused, {}};
    }
    if (end < 0) {
        return {State::Incomplete, {}};
    }
    Received received{State::Complete, {}};
    for (const QByteArray& line : body.toByteArray().split('\n')) {
        if (line.startsWith('/') && !line.contains('\0') && isValidUtf8(line)) {
            received.paths.push_back(line.toStdString());
        }
    }
    return received;
}

}  // namespace

std::string runtimeFolderFromEnvironment() {
    const std::string folder = qEnvironmentVariable("XDG_RUNTIME_DIR").toStdString();
    return !folder.empty() && folder.front() == '/' ? folder : std::string();
}

std::string instanceSocketPath(const std::string& runtimeFolder) {
    if (runtimeFolder.empty()) {
        return {};
    }
    std::string folder = runtimeFolder;
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return (folder == "/" ? std::string() : folder) + "/tavero/instance";
}

std::string openMessage(const std::vector<std::string>& paths) {
    if (paths.empty() || paths.size() > kMaxMessagePaths) {
        return {};
    }
    std::string message(kHeader);
    message += '\n';
    for (const std::string& path : paths) {
        if (path.empty() || path.front() != '/' ||
            path.find_first_of(std::string("\n\0", 2)) != std::string::npos) {
            return {};
        }
        message += path;
        message += '\n';
    }
    message += '\n';
    return message.size() > kMaxMessageBytes ? std::string() : message;
}

bool sendToRunningInstance(const std::string& runtimeFolder, const std::vector<std::string>& paths,
                           int timeoutMs) {
    const std::string socketPath = instanceSocketPath(runtimeFolder);
    const std::string message = openMessage(paths);
    if (socketPath.empty() || message.empty()) {
        return false;
    }
    const QDeadlineTimer deadline(timeoutMs);
    const auto remaining = [&deadline] { return static_cast<int>(deadline.remainingTime()); };
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(socketPath));
    if (!socket.waitForConnected(remaining()) ||
        !peerRunsAs(socket.socketDescriptor(), static_cast<long long>(geteuid()))) {
        return false;
    }
    socket.write(message.data(), static_cast<qint64>(message.size()));
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(remaining())) {
            return false;
        }
    }
    // The server answers, then closes: the answer may come with the end of the connection.
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(remaining()) && !socket.canReadLine()) {
            return false;
        }
    }
    const QByteArray answer = socket.readLine();
    return answer == QByteArrayView(kAcknowledgement.data(), kAcknowledgement.size());
}

InstanceServer::InstanceServer(std::string socketPath, FilesArrived filesArrived, Options options)
    : socketPath_(std::move(socketPath)),
      filesArrived_(std::move(filesArrived)),
      options_(options),
      server_(std::make_unique<QLocalServer>()) {
    if (options_.peerUid < 0) {
        options_.peerUid = static_cast<long long>(geteuid());
    }
}

InstanceServer::~InstanceServer() {
    // Closing removes the socket file Qt made.
    server_->close();
}

std::unique_ptr<InstanceServer> InstanceServer::listen(const std::string& runtimeFolder,
                                                       FilesArrived filesArrived, Options options) {
    const std::string folder = instanceFolder(runtimeFolder);
    if (folder.empty()) {
        return nullptr;
    }
    // Held while a socket already there is tried and maybe replaced, so that of two programs
    // starting at once the second finds the first one's server alive and goes without.
    const FolderLock lock(folder + "/instance.lock");
    if (!lock.locked()) {
        return nullptr;
    }
    std::unique_ptr<InstanceServer> server(
        new InstanceServer(instanceSocketPath(runtimeFolder), std::move(filesArrived), options));
    const QString name = QString::fromStdString(server->socketPath_);
    // No socket options: with them Qt makes the socket elsewhere and renames it over whatever
    // is at the path, a live server's socket included. The folder already keeps others out.
    server->server_->setSocketOptions(QLocalServer::NoOptions);
    if (!server->server_->listen(name)) {
        if (server->server_->serverError() != QAbstractSocket::AddressInUseError ||
            someoneListens(server->socketPath_)) {
            return nullptr;
        }
        // Left behind by a program that ended without closing it.
        QLocalServer::removeServer(name);
        if (!server->server_->listen(name)) {
            return nullptr;
        }
    }
    server->acceptConnections();
    return server;
}

void InstanceServer::acceptConnections() {
    QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(), [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            const auto drop = [socket] {
                socket->abort();
                socket->deleteLater();
            };
            if (!peerRunsAs(socket->socketDescriptor(), options_.peerUid)) {
                drop();
                continue;
            }
            // A client that stays silent, or sends slowly, does not keep its connection.
            auto* deadline = new QTimer(socket);
            deadline->setSingleShot(true);
            QObject::connect(deadline, &QTimer::timeout, socket, drop);
            deadline->start(options_.readTimeoutMs);
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            auto received = std::make_shared<QByteArray>();
            const auto read = [this, socket, deadline, received, drop] {
                *received +=
                    socket->read(static_cast<qint64>(kMaxMessageBytes) + 1 - received->size());
                Received message = readMessage(*received);
                if (message.state == Received::State::Incomplete) {
                    return;
                }
                deadline->stop();
                if (message.state == Received::State::Refused) {
                    drop();
                    return;
                }
                // Answered first: the sender is free to end while the window adds the files.
                socket->write(kAcknowledgement.data(),
                              static_cast<qint64>(kAcknowledgement.size()));
                socket->disconnectFromServer();
                filesArrived_(std::move(message.paths));
            };
            QObject::connect(socket, &QLocalSocket::readyRead, socket, read);
            if (socket->bytesAvailable() > 0) {
                read();
            }
        }
    });
}

}  // namespace tavero::desktop
