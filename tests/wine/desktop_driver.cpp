// velmora_desktop_tests.exe: the Windows desktop driven in its own process, as a user would,
// under Wine. The portal is simulated on the host by the test that runs this program
// (tests/wine/desktop_under_wine_test.cpp), which prepared the data folder and checks the
// portal's requests afterwards. Windows:
//   VELMORA_TEST_DATA      the data folder (the saved account "demo", velmora.ini)
//   VELMORA_TEST_HEADLESS  velmora-headless.exe, for the supervisor's copy
//   VELMORA_TEST_SHOTS     where each window's screenshot goes

#include <gtest/gtest.h>
#include <windows.h>
#include <wininet.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "accounts/supervisor_window.h"
#include "app/desktop_program.h"
#include "base/path_text.h"
#include "gui/browser_module.h"
#include "gui/dialogs.h"
#include "gui/wininet_cookies_win.h"
#include "gui/launcher_window.h"
#include "gui/main_window.h"
#include "settings/app_settings.h"
#include "ui_launcher.h"
#include "ui_main_window.h"
#include "web/cookie_jar.h"

namespace velmora::test {
namespace {

QString setting(const char* name) {
    return qEnvironmentVariable(name);
}

std::filesystem::path data_folder() {
    return path_from_utf8(setting("VELMORA_TEST_DATA").toStdString());
}

// The window as Qt drew it, and the screen as the system shows it.
void screenshot(QWidget* window, const QString& name) {
    const QString folder = setting("VELMORA_TEST_SHOTS");
    if (folder.isEmpty() || window == nullptr) {
        return;
    }
    window->grab().save(folder + QStringLiteral("/") + name + QStringLiteral(".png"));
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        screen->grabWindow(0).save(folder + QStringLiteral("/") + name + QStringLiteral("-screen.png"));
    }
}

bool eventually(const std::function<bool()>& condition, int seconds) {
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < seconds * 1000) {
        QTest::qWait(50);
    }
    return condition();
}

struct Step {
    std::function<bool()> ready;
    std::function<void()> act;
};

// The steps in order, each once its condition holds, while the program's event loop runs; a
// watchdog ends a run that goes on too long with 99.
int run(DesktopProgram& program, std::vector<Step> steps, size_t& done, int limit_seconds) {
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        while (done < steps.size() && steps[done].ready()) {
            steps[done++].act();
        }
    });
    poll.start(50);
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    watchdog.start(limit_seconds * 1000);
    return program.run();
}

// The launcher, required courses and 启动软件; the main window, 登 录 with the saved account;
// the first course studied to its end; the tray icon; the program closed from its window.
TEST(WindowsDesktop, StudiesACourseFromTheLauncherToItsEnd) {
    const auto data = data_folder();
    ASSERT_TRUE(std::filesystem::exists(data / "velmora.ini"));
    Dialogs::preset_answers({});
    DesktopProgram program(data, load_app_settings(data));
    int listed = 0;
    const std::vector<Step> steps = {
        {[&] { return program.ready() && program.launcher()->isVisible(); },
         [&] {
             screenshot(program.launcher(), QStringLiteral("launcher"));
             program.launcher()->ui().单选框1->setChecked(true);
             QTest::mouseClick(program.launcher()->ui().按钮1, Qt::LeftButton);
         }},
        {[&] { return program.main_window() != nullptr && program.main_window()->isVisible(); },
         [&] {
             screenshot(program.main_window(), QStringLiteral("main-window"));
             QTest::mouseClick(program.main_window()->ui().登陆按钮, Qt::LeftButton);
         }},
        // The course list read, a course playing.
        {[&] {
             listed = program.main_window()->ui().列表框1->count();
             return listed > 0;
         },
         [&] { screenshot(program.main_window(), QStringLiteral("studying")); }},
        // Played to its end: the list read again without it.
        {[&] { return program.main_window()->ui().列表框1->count() < listed; },
         [&] {
             screenshot(program.main_window(), QStringLiteral("course-done"));
             ASSERT_TRUE(QSystemTrayIcon::isSystemTrayAvailable()) << "Wine's tray";
             program.main_window()->showMinimized();  // hides in the tray
         }},
        {[&] { return program.main_window()->tray()->isVisible() && !program.main_window()->isVisible(); },
         [&] {
             if (QScreen* screen = QGuiApplication::primaryScreen()) {
                 screen->grabWindow(0).save(setting("VELMORA_TEST_SHOTS") + QStringLiteral("/tray-screen.png"));
             }
             program.main_window()->close();  // logs out, then ends the program
         }},
    };
    size_t done = 0;
    const int code = run(program, steps, done, 240);
    EXPECT_EQ(done, steps.size()) << "stopped at step " << done;
    EXPECT_NE(code, 99) << "the program did not end";
}

// The supervisor starts velmora-headless.exe for the saved account, without a console, and
// stops it through its input: the copy logs out and ends.
TEST(WindowsDesktop, TheSupervisorStartsACopyAndStopsIt) {
    const QString headless = setting("VELMORA_TEST_HEADLESS");
    ASSERT_FALSE(headless.isEmpty());
    SupervisorWindow window({.program = headless,
                             .data_dir = data_folder(),
                             .accounts = {"demo"},
                             .start_gap_min = std::chrono::seconds(0),
                             .start_gap_max = std::chrono::seconds(0)});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.model().start_row(0);
    ASSERT_TRUE(eventually(
        [&] { return window.model().copy(0).status().state == CopyState::studying; }, 120))
        << window.model().copy(0).log().join(QLatin1Char('\n')).toStdString();
    screenshot(&window, QStringLiteral("supervisor"));
    window.model().stop_row(0);
    ASSERT_TRUE(eventually([&] { return !window.model().copy(0).running(); }, 30));
    EXPECT_EQ(window.model().copy(0).status().state, CopyState::stopped);
    EXPECT_EQ(window.model().copy(0).status().exit_code, 130)
        << "ended politely, not killed: " << window.model().copy(0).status().exit_reason.toStdString();
    screenshot(&window, QStringLiteral("supervisor-stopped"));
}

// The supervisor ended the hard way (TerminateProcess: nothing of it runs after), its copy
// studying: the copy sees its input end, logs out and ends by itself (130), not ended with
// the supervisor.
TEST(WindowsDesktop, TheCopyOfASupervisorEndedHardLogsOutAndEnds) {
    const QString headless = setting("VELMORA_TEST_HEADLESS");
    ASSERT_FALSE(headless.isEmpty());
    QProcess parent;
    parent.start(QCoreApplication::applicationDirPath() + QStringLiteral("/velmora_copy_parent.exe"),
                 {headless, setting("VELMORA_TEST_DATA")});
    ASSERT_TRUE(parent.waitForStarted(30000));
    DWORD copy = 0;
    ASSERT_TRUE(eventually(
        [&] {
            while (parent.canReadLine()) {
                const QList<QByteArray> words = parent.readLine().trimmed().split(' ');
                if (words.size() == 2 && words[1] == "studying") {
                    copy = words[0].toULong();
                }
            }
            return copy != 0;
        },
        120));
    // Opened before the supervisor goes: the copy's exit code stays readable however soon it
    // ends.
    const HANDLE process =
        OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, copy);
    ASSERT_NE(process, nullptr);
    parent.kill();  // TerminateProcess
    ASSERT_TRUE(parent.waitForFinished(30000));
    const bool ended = WaitForSingleObject(process, 60000) == WAIT_OBJECT_0;
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    ASSERT_TRUE(ended) << "the copy went on without its supervisor";
    EXPECT_EQ(code, 130u) << "ended with the supervisor, or without its logout";
}

std::wstring cookies_for(const wchar_t* url, DWORD flags) {
    DWORD size = 0;
    if (!InternetGetCookieExW(url, nullptr, nullptr, &size, flags, nullptr) || size == 0) {
        return {};
    }
    std::wstring text(size, L'\0');
    InternetGetCookieExW(url, nullptr, text.data(), &size, flags, nullptr);
    text.resize(wcsnlen(text.c_str(), text.size()));
    return text;
}

const Cookie* find(const std::vector<Cookie>& cookies, const std::string& name) {
    for (const Cookie& c : cookies) {
        if (c.name == name) {
            return &c;
        }
    }
    return nullptr;
}

// The WebBrowser control's cookies are WinINet's: the engine's session goes there (HttpOnly
// kept), and what a page sets, changes or removes there comes back into the jar.
TEST(WindowsBrowser, CookiesGoBothWaysBetweenTheJarAndTheControlsStore) {
    CookieJar jar;
    Cookie session;
    session.name = "JSESSIONID";
    session.value = "engine-session";
    session.domain = "portal.velmora.test";
    session.http_only = true;
    jar.set(session);
    Cookie context;  // of one path of the site only
    context.name = "context";
    context.value = "student-pages";
    context.domain = "portal.velmora.test";
    context.path = "/student";
    jar.set(context);
    WinInetCookies bridge(jar);
    bridge.to_browser();
    const wchar_t* url = L"http://portal.velmora.test/student/";
    EXPECT_NE(cookies_for(url, INTERNET_COOKIE_HTTPONLY).find(L"JSESSIONID=engine-session"),
              std::wstring::npos);

    // A page logs in again and sets a cookie of its own.
    InternetSetCookieExW(url, L"JSESSIONID", L"page-session; path=/; HttpOnly", INTERNET_COOKIE_HTTPONLY, 0);
    InternetSetCookieExW(url, L"theme", L"blue; path=/", 0, 0);
    bridge.from_browser("portal.velmora.test:8080");
    std::vector<Cookie> now = jar.all();
    ASSERT_NE(find(now, "JSESSIONID"), nullptr);
    EXPECT_EQ(find(now, "JSESSIONID")->value, "page-session");
    EXPECT_TRUE(find(now, "JSESSIONID")->http_only) << "still HttpOnly";
    ASSERT_NE(find(now, "theme"), nullptr);
    EXPECT_EQ(find(now, "theme")->domain, "portal.velmora.test");
    ASSERT_NE(find(now, "context"), nullptr)
        << "a cookie of another path is not taken for gone; sent to /student: "
        << QString::fromStdWString(cookies_for(L"http://portal.velmora.test/student", INTERNET_COOKIE_HTTPONLY))
               .toStdString();
    EXPECT_EQ(find(now, "context")->value, "student-pages");

    // The engine logs in again: its new session is not undone by the store's older one.
    Cookie again = *find(now, "JSESSIONID");
    again.value = "engine-again";
    jar.set(again);
    bridge.from_browser("portal.velmora.test");
    EXPECT_EQ(find(jar.all(), "JSESSIONID")->value, "engine-again");

    // A page removes them (a logout): gone from the jar too.
    InternetSetCookieExW(url, L"theme", L"; path=/; expires=Thu, 01 Jan 1970 00:00:00 GMT", 0, 0);
    bridge.from_browser("portal.velmora.test");
    EXPECT_EQ(find(jar.all(), "theme"), nullptr);
    EXPECT_NE(find(jar.all(), "JSESSIONID"), nullptr);
}

// Where the control cannot show pages (here: Wine without an HTML engine), a browser window
// opens its page in the system's browser and says so; the control's document mode is set.
TEST(WindowsBrowser, WithoutAnHtmlEngineThePageOpensInTheSystemBrowser) {
    CookieJar jar;
    std::string problem;
    auto windows = load_browser_windows(jar, {.builtin_host = QStringLiteral("www.velmora.test")}, problem);
    ASSERT_NE(windows, nullptr) << problem;
    HKEY key = nullptr;
    DWORD mode = 0, size = sizeof mode;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER,
                            L"Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\"
                            L"FEATURE_BROWSER_EMULATION",
                            0, KEY_QUERY_VALUE, &key),
              ERROR_SUCCESS);
    RegQueryValueExW(key, L"velmora_desktop_tests.exe", nullptr, nullptr, reinterpret_cast<BYTE*>(&mode), &size);
    RegCloseKey(key);
    EXPECT_EQ(mode, 11001u) << "IE 11's document mode";

    Dialogs::preset_answers({});
    QWidget* shown = windows->open_reflection_window();
    if (shown != nullptr) {
        screenshot(shown, QStringLiteral("reflection"));
        GTEST_SKIP() << "the control shows pages here: no fallback to test";
    }
    const auto said = Dialogs::shown();
    ASSERT_FALSE(said.empty());
    EXPECT_TRUE(said.back().contains(QStringLiteral("系统的浏览器组件无法使用")))
        << said.back().toStdString();
    EXPECT_TRUE(said.back().contains(QStringLiteral("/student/course!goodthing.action")));
    EXPECT_EQ(windows->show_portal_login_window(), nullptr) << "the same for every window";
}

}  // namespace
}  // namespace velmora::test

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(velmora);
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
