// The channel through which a later start hands its files to the open window, on a runtime
// folder of the test's own: what arrives, what is ignored or refused, who is served, and that
// no usable folder means no server and no failure.
#include "desktop/single_instance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QLocalSocket>
#include <QTest>
#include <QThread>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "desktop/desktop_program.h"
#include "media.h"
#include "qt_test_app.h"

namespace tavero::testing {
namespace {

namespace fs = std::filesystem;
using desktop::InstanceServer;

// A server in a fresh runtime folder that keeps what arrives.
struct Channel {
    explicit Channel(InstanceServer::Options options = {}) {
        qtApp();
        server = InstanceServer::listen(
            runtime.path().string(),
            [this](std::vector<std::string> paths) { arrived.push_back(std::move(paths)); },
            options);
    }
    std::string socketPath() const { return runtime.file("tavero/instance"); }

    TempDir runtime;
    std::vector<std::vector<std::string>> arrived;
    std::unique_ptr<InstanceServer> server;
};

// sendToRunningInstance blocks its thread, so it runs on one of its own while this thread's
// loop serves.
bool send(const std::string& runtime, const std::vector<std::string>& paths) {
    std::atomic<bool> done = false;
    bool acknowledged = false;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        acknowledged = desktop::sendToRunningInstance(runtime, paths, 5000);
        done = true;
    }));
    thread->start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 15000));
    thread->wait();
    return acknowledged;
}

// Sends raw bytes as a client of this thread and waits for the server's answer or for it to end
// the connection; what it answered.
QByteArray exchange(const std::string& socketPath, const QByteArray& bytes) {
    QLocalSocket client;
    client.connectToServer(QString::fromStdString(socketPath));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return client.state() == QLocalSocket::ConnectedState; }, 5000));
    client.write(bytes);
    QByteArray answer;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            answer += client.readAll();
            return answer.endsWith('\n') || client.state() == QLocalSocket::UnconnectedState;
        },
        10000));
    return answer;
}

// A socket file nobody listens on, as a program that ended without closing leaves it.
void leaveStaleSocket(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    close(fd);
    ASSERT_TRUE(fs::exists(path));
}

TEST(SingleInstance, PathsTravelInOrderAndTheSocketGoesWithTheServer) {
    Channel channel;
    ASSERT_NE(channel.server, nullptr);
    EXPECT_EQ(channel.server->socketPath(), channel.socketPath());
    struct stat folder {};
    ASSERT_EQ(stat(channel.runtime.file("tavero").c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);

    const std::vector<std::string> paths = {"/media/b clip.avi", "/media/Ünïcode/a.mkv",
                                            "/media/folder"};
    EXPECT_TRUE(send(channel.runtime.path().string(), paths));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !channel.arrived.empty(); }, 5000));
    EXPECT_EQ(channel.arrived, std::vector<std::vector<std::string>>{paths});

    // A path that cannot travel on a line of its own is not sent at all: the sender opens its
    // own window rather than hand over part of its files.
    EXPECT_FALSE(send(channel.runtime.path().string(), {"/media/a.avi", "/media/two\nlines"}));

    channel.server.reset();
    EXPECT_FALSE(fs::exists(channel.socketPath()));
    EXPECT_FALSE(send(channel.runtime.path().string(), paths));
    EXPECT_EQ(channel.arrived.size(), 1u);
}

TEST(SingleInstance, WhatTheServerTakesIgnoresAndRefuses) {
    // A long read timeout: refusals must not wait for it.
    Channel channel(InstanceServer::Options{60000, -1});
    ASSERT_NE(channel.server, nullptr);
    QByteArray tooMany = "tavero-open 1\n";
    for (std::size_t i = 0; i <= desktop::kMaxMessagePaths; ++i) {
        tooMany += "/a.avi\n";
    }
    // Never ended: refused once it passes the limit, not when the sender stops.
    const QByteArray oversized =
        "tavero-open 1\n/" + QByteArray(static_cast<qsizetype>(desktop::kMaxMessageBytes), 'a');
    struct Case {
        const char* name;
        QByteArray message;
        QByteArray answer;
        std::vector<std::vector<std::string>> arrived;
    };
    const Case cases[] = {
        {"relative paths and garbage lines are ignored",
         "tavero-open 1\n/in/a.avi\nb.avi\n../c.avi\nnot a path at all\n/bad\xff\xfe.avi\n"
         "/in/d.avi\n\ntrailing bytes",
         "ok\n",
         {{"/in/a.avi", "/in/d.avi"}}},
        {"no paths", "tavero-open 1\n\n", "ok\n", {{}}},
        {"another version", "tavero-open 2\n/in/a.avi\n\n", "", {}},
        {"another protocol", "GET / HTTP/1.1\r\nHost: x\r\n\r\n", "", {}},
        {"too many paths", tooMany, "", {}},
        {"over the size limit", oversized, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        channel.arrived.clear();
        EXPECT_EQ(exchange(channel.socketPath(), c.message), c.answer);
        QCoreApplication::processEvents();
        EXPECT_EQ(channel.arrived, c.arrived);
    }
}

TEST(SingleInstance, ASilentClientIsDroppedWhileOthersAreServed) {
    Channel channel(InstanceServer::Options{300, -1});
    ASSERT_NE(channel.server, nullptr);
    QLocalSocket silent;
    silent.connectToServer(QString::fromStdString(channel.socketPath()));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return silent.state() == QLocalSocket::ConnectedState; }, 5000));
    silent.write("tavero-open 1\n/in/half");

    EXPECT_TRUE(send(channel.runtime.path().string(), {"/in/a.avi"}));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return silent.state() == QLocalSocket::UnconnectedState; }, 10000));
    EXPECT_TRUE(silent.readAll().isEmpty());
    EXPECT_EQ(channel.arrived, std::vector<std::vector<std::string>>{{"/in/a.avi"}});
}

TEST(SingleInstance, OnlyTheSameUsersProgramsAreServed) {
    Channel channel(InstanceServer::Options{3000, static_cast<long long>(geteuid()) + 1});
    ASSERT_NE(channel.server, nullptr);
    EXPECT_FALSE(send(channel.runtime.path().string(), {"/in/a.avi"}));
    QCoreApplication::processEvents();
    EXPECT_TRUE(channel.arrived.empty());
}

TEST(SingleInstance, AStaleSocketIsReplacedALiveOneIsNot) {
    qtApp();
    TempDir runtime;
    fs::create_directory(runtime.file("tavero"));
    fs::permissions(runtime.file("tavero"), fs::perms::owner_all);
    leaveStaleSocket(runtime.file("tavero/instance"));
    std::vector<std::string> arrived;
    auto first = InstanceServer::listen(runtime.path().string(), [&](std::vector<std::string> p) {
        arrived.insert(arrived.end(), p.begin(), p.end());
    });
    ASSERT_NE(first, nullptr);

    // A second program starting alongside goes without a server; the first keeps its own.
    auto second = InstanceServer::listen(runtime.path().string(), [](std::vector<std::string>) {
        ADD_FAILURE() << "the second server was handed files";
    });
    EXPECT_EQ(second, nullptr);
    EXPECT_TRUE(send(runtime.path().string(), {"/in/a.avi"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !arrived.empty(); }, 5000));
    EXPECT_EQ(arrived, std::vector<std::string>{"/in/a.avi"});
}

TEST(SingleInstance, NoUsableRuntimeFolderMeansNoServerAndNothingSent) {
    qtApp();
    TempDir work;
    const std::string plainFile = work.file("file");
    std::ofstream(plainFile) << "x";
    fs::create_directory(work.file("file-in-place"));
    std::ofstream(work.file("file-in-place/tavero")) << "x";
    fs::create_directory(work.file("link-in-place"));
    fs::create_directory(work.file("elsewhere"));
    fs::create_directory_symlink(work.file("elsewhere"), work.file("link-in-place/tavero"));
    for (const std::string& runtime : {std::string(), work.file("missing/deeper"), plainFile,
                                       work.file("file-in-place"), work.file("link-in-place")}) {
        SCOPED_TRACE(runtime);
        EXPECT_EQ(InstanceServer::listen(runtime, [](std::vector<std::string>) {}), nullptr);
        EXPECT_FALSE(desktop::sendToRunningInstance(runtime, {"/in/a.avi"}, 1000));
    }
    // Nothing was made where the folder was a link.
    EXPECT_TRUE(fs::is_empty(work.file("elsewhere")));
}

// The program as main() wires it: what a later start sends reaches the window's list.
TEST(SingleInstance, TheOpenWindowListsWhatALaterStartSends) {
    qtApp();
    TempDir config;
    TempDir runtime;
    TempDir media;
    const QByteArray previousConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config.path().string()));
    const std::string clip = makeClip(media.path().string(), "clip.mkv");
    {
        desktop::DesktopProgram program;
        ASSERT_TRUE(program.start());
        program.serveLaterStarts(runtime.path().string());
        const window::TListView& list = program.application().form1().ListView1;
        EXPECT_TRUE(send(runtime.path().string(), {clip}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return list.count() == 1; }, 10000));
        EXPECT_EQ(list.item(0).caption, clip);
        EXPECT_FALSE(list.item(0).subItems[window::kDuration].empty());
    }
    if (previousConfig.isNull()) {
        qunsetenv("XDG_CONFIG_HOME");
    } else {
        qputenv("XDG_CONFIG_HOME", previousConfig);
    }
}

}  // namespace
}  // namespace tavero::testing
