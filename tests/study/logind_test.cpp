// Power off and keep-awake against logind as python3-dbusmock simulates it, on a private
// bus of the test's own that stands in for the system bus.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QThread>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/system_power.h"

extern char** environ;

namespace velmora::test {
namespace {

pid_t spawn(const std::vector<std::string>& args, int out_fd = -1) {
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out_fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO);
    pid_t pid = 0;
    posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void end(pid_t pid) {
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
}

// A private bus made the system bus of this process, optionally with logind on it.
class PrivateSystemBus {
public:
    explicit PrivateSystemBus(bool with_logind) {
        char pattern[] = "/tmp/velmora-bus-XXXXXX";
        dir_ = ::mkdtemp(pattern);
        log_ = dir_ + "/logind.log";
        int out[2];
        if (pipe(out) != 0)
            return;
        bus_ = spawn({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, out[1]);
        close(out[1]);
        FILE* lines = fdopen(out[0], "r");
        char line[512] = {};
        if (fgets(line, sizeof line, lines) == nullptr)
            return;
        fclose(lines);
        address_ = line;
        address_.erase(address_.find_last_not_of("\n") + 1);
        setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);
        if (with_logind) {
            logind_ = spawn({"/usr/bin/python3", "-m", "dbusmock", "--system", "--template",
                             "logind", "-l", log_});
            auto bus = QDBusConnection::connectToBus(QString::fromStdString(address_),
                                                     QStringLiteral("probe"));
            for (int i = 0; i < 200; ++i) {
                if (bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.login1")))
                    break;
                QThread::msleep(25);
            }
        }
    }
    ~PrivateSystemBus() {
        end(logind_);
        end(bus_);
        std::remove(log_.c_str());
        rmdir(dir_.c_str());
    }
    bool ready() const { return !address_.empty(); }
    std::string calls() const {
        std::ifstream in(log_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    std::string dir_, log_, address_;
    pid_t bus_ = -1, logind_ = -1;
};

// The inhibitors the mock's logind lists, as "what who why mode"; a failed call is an entry
// of its own, so it never reads as "none".
std::vector<std::string> inhibitors() {
    const QDBusMessage reply = QDBusConnection::systemBus().call(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("ListInhibitors")));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
        return {"ListInhibitors failed: " + reply.errorMessage().toStdString()};
    const QDBusArgument list = reply.arguments().at(0).value<QDBusArgument>();
    std::vector<std::string> found;
    list.beginArray();
    while (!list.atEnd()) {
        QString what, who, why, mode;
        uint uid = 0, pid = 0;
        list.beginStructure();
        list >> what >> who >> why >> mode >> uid >> pid;
        list.endStructure();
        found.push_back(what.toStdString() + " " + who.toStdString() + " " + why.toStdString() +
                        " " + mode.toStdString());
    }
    list.endArray();
    return found;
}

TEST(Logind, KeepAwakeHoldsASleepIdleLockAndPowerOffIsSent) {
    PrivateSystemBus bus(true);
    ASSERT_TRUE(bus.ready());
    EXPECT_EQ(inhibitors(), std::vector<std::string>{});
    const std::vector<std::string> ours = {"sleep:idle Velmora Courses are playing block"};
    {
        KeepAwake awake;
        EXPECT_TRUE(awake.held());
        EXPECT_NE(bus.calls().find("Inhibit \"sleep:idle\" \"Velmora\""), std::string::npos)
            << bus.calls();
        // The mock drops an inhibitor as soon as its descriptor is closed everywhere: it stays
        // listed only while the lock is really held.
        for (int i = 0; i < 10; ++i) {
            EXPECT_EQ(inhibitors(), ours) << "check " << i;
            QThread::msleep(30);
        }
    }
    // Gone with the object: the mock's end of the pipe hung up and the lock was dropped.
    std::vector<std::string> left = inhibitors();
    for (int i = 0; i < 200 && !left.empty(); ++i) {
        QThread::msleep(25);
        left = inhibitors();
    }
    EXPECT_EQ(left, std::vector<std::string>{});
    EXPECT_TRUE(request_power_off());
    EXPECT_NE(bus.calls().find("PowerOff False"), std::string::npos) << bus.calls();
}

TEST(Logind, WithoutLogindNothingIsHeldAndPowerOffReturnsRefused) {
    PrivateSystemBus bus(false);
    ASSERT_TRUE(bus.ready());
    KeepAwake awake;
    EXPECT_FALSE(awake.held());
    EXPECT_FALSE(request_power_off());
}

}  // namespace
}  // namespace velmora::test
