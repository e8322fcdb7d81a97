#include "app/desktop.h"

#include <unistd.h>
#include <QApplication>
#include <QMetaObject>
#include <QPointer>
#include <QStandardPaths>

#include <atomic>
#include <memory>
#include <random>
#include <thread>

#include "gui/browser_profile.h"
#include "gui/browser_windows.h"
#include "gui/dialogs.h"
#include "gui/download_window.h"
#include "gui/launcher_window.h"
#include "gui/main_window.h"
#include "gui/portal_login_window.h"
#include "gui/qt_study_view.h"
#include "gui/reflection_window.h"
#include "gui/text_bridge.h"
#include "notices/announcement.h"
#include "notices/notice_record.h"
#include "platform/instance_lock.h"
#include "platform/shell_open.h"
#include "platform/system_power.h"
#include "portal/comments.h"
#include "portal/login.h"
#include "portal/portal_connection.h"
#include "shell/app_settings.h"
#include "shell/launcher_settings.h"
#include "shell/saved_accounts.h"
#include "study/engine_thread.h"
#include "web/blanks.h"
#include "web/cookie_jar.h"
#include "web/http_client.h"
#include "web/log.h"
#include "web/text_codec.h"
#include "version.h"

// The pictures are compiled into the GUI library; a static library's resources need this.
static void init_pictures() {
    Q_INIT_RESOURCE(velmora);
}

namespace velmora {
namespace {

// What lives from the start button to the end of the program, in the order it is torn down
// in reverse: the engine thread goes before the portal connection it uses.
struct StudySession {
    std::unique_ptr<PortalConnection> portal;
    std::unique_ptr<SavedAccounts> accounts;
    QPointer<MainWindow> window;
    std::unique_ptr<QtStudyView> view;
    std::unique_ptr<EngineThread> engine;
    std::unique_ptr<BrowserWindows> browsers;
    std::atomic<int> selection{-1};
};

}  // namespace

int run_desktop(int argc, char** argv, const DesktopOptions& options) {
    if (::getuid() == 0) {
        // The browser engine refuses its sandbox to root.
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        log_warning("running as root: the browser sandbox is switched off");
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    init_pictures();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/pictures/velmora-128.png")));

    // The program's own folder keeps its files, so a copied folder keeps its accounts; an
    // installed program whose folder the user cannot write uses the user's data folder.
    std::filesystem::path data_dir = options.data_dir;
    if (data_dir.empty()) {
        data_dir = QCoreApplication::applicationDirPath().toStdString();
        if (::access(data_dir.c_str(), W_OK) != 0) {
            data_dir =
                QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString();
        }
    }
    std::error_code made;
    std::filesystem::create_directories(data_dir, made);
    if (::access(data_dir.c_str(), W_OK) != 0) {
        Dialogs::error(nullptr, QStringLiteral("数据文件夹不能写入：") +
                                    QString::fromStdString(data_dir.string()));
        return 2;
    }
    AppSettings settings;
    try {
        settings = load_app_settings(data_dir);
    } catch (const SettingsError& e) {
        Dialogs::error(nullptr, QString::fromUtf8(e.what()));
        return 2;
    }

    // The instance number and private cookie folder come first, before any web request.
    const InstanceCookies instance = take_instance("Velmora");
    CookieJar jar(instance.cookie_folder);
    HttpClient http(jar);
    use_cookie_jar(&jar);  // the browser windows, when one opens, share this one store
    KeepAwake keep_awake;

    auto notice = std::make_shared<NoticeRecord>();
    StudySession session;
    QPointer<DownloadWindow> download;

    LauncherWindow::Hooks launcher_hooks;
    launcher_hooks.open_download_window = [&] {
        if (!download) {
            download = new DownloadWindow(from_gbk(notice->download_address));
        }
        download->show();
        download->raise();
    };
    launcher_hooks.start = [&](const StudySettings& study) {
        bool fell_back = false;
        const std::string portal_host = portal_host_from(*notice, settings.builtin_host, fell_back);
        if (fell_back) {
            log_warning("the notice record gives no portal host; using the built-in host " +
                        settings.builtin_host);
        }
        session.portal = std::make_unique<PortalConnection>(
            http, PortalHosts{portal_host, settings.builtin_host});
        session.accounts = std::make_unique<SavedAccounts>(
            data_dir / gbk_to_utf8(SavedAccounts::file_name()), settings.password_encoding);
        session.accounts->load();

        MainWindow::Hooks hooks;
        hooks.log_in = [&](const std::string& account, const std::string& password, int selection) {
            session.selection = selection;
            session.engine->post(
                [account, password](StudyEngine& e) { e.log_in(account, password); });
        };
        hooks.close_program = [&] {
            session.engine->post([](StudyEngine& e) {
                e.stop();
                QMetaObject::invokeMethod(
                    qApp, [] { QApplication::exit(0); }, Qt::QueuedConnection);
            });
        };
        // Browser windows read portal pages on the engine thread, never on the GUI thread.
        auto gather = [&](int course_id, auto done) {
            session.engine->post([&, course_id, done](StudyEngine&) {
                ReflectionSource source;
                auto pool = gather_reflection_pool(*session.portal, course_id, source);
                QMetaObject::invokeMethod(
                    qApp, [done, pool, source] { done(pool, source); }, Qt::QueuedConnection);
            });
        };
        auto check = [&](std::function<void(bool)> done) {
            session.engine->post([&, done](StudyEngine&) {
                PortalSession probe;
                const bool ok = check_login(*session.portal, probe) == LoginCheck::logged_in;
                QMetaObject::invokeMethod(
                    qApp, [done, ok] { done(ok); }, Qt::QueuedConnection);
            });
        };
        session.browsers = std::make_unique<BrowserWindows>(
            QString::fromStdString(settings.builtin_host), gather, check);
        hooks.open_reflection_window = [&] { session.browsers->open_reflection_window(); };
        session.window = new MainWindow(from_gbk(notice->announcement), *session.accounts, hooks);
        session.window->setAttribute(Qt::WA_DeleteOnClose);

        QtStudyView::Hooks view_hooks;
        view_hooks.show_portal_login_window = [&] { session.browsers->show_portal_login_window(); };
        view_hooks.open_reflection_window = hooks.open_reflection_window;
        view_hooks.end_program = [](int code) { QApplication::exit(code); };
        session.view = std::make_unique<QtStudyView>(session.window, view_hooks);

        StudyEngineDeps deps;
        deps.portal = session.portal.get();
        deps.view = session.view.get();
        deps.study_timer_period_ms = notice->study_timer_period_ms;
        deps.login_field_key = settings.login_field_key;
        deps.remember = [&](PortalSession& s) {
            const std::string shown = session.accounts->remember(session.selection, s);
            if (!shown.empty())
                session.view->set_account_text(shown);
        };
        deps.power_off = [] { return request_power_off(); };
        deps.random_seed = std::random_device{}();
        session.engine = std::make_unique<EngineThread>(deps, study);
    };

    const std::filesystem::path settings_file = data_dir / gbk_to_utf8(settings_file_name());
    auto* launcher = new LauncherWindow(settings_file, launcher_hooks);
    QPointer<LauncherWindow> launcher_alive(launcher);
    launcher->set_ready(false);
    launcher->show();

    // The notice record and the announcement page are read off the GUI thread; the start
    // button waits for them, since they give the portal host.
    std::thread startup([&, notice] {
        NoticeRecord record = *notice;
        NoticeReadHooks hooks{[](const std::string& message) {
                                  QMetaObject::invokeMethod(
                                      qApp, [m = from_gbk(message)] { Dialogs::error(nullptr, m); },
                                      Qt::QueuedConnection);
                              },
                              [](const std::string& address) { shell_open(address); }};
        const std::string connection =
            settings.notice_connection.empty()
                ? default_notice_connection(data_dir, settings.builtin_host)
                : settings.notice_connection;
        read_notice_record(record, connection, settings.download_address, hooks);
        read_announcement_page(http, settings.announcement_address, "Velmora", record);
        read_notice_record(record, connection, settings.download_address, hooks);
        QMetaObject::invokeMethod(
            qApp,
            [&, notice, record] {
                *notice = record;
                if (!launcher_alive)
                    return;
                launcher_alive->show_announcement(from_gbk(notice->announcement));
                if (newer_version_offered(program_version, notice->version)) {
                    if (notice->download_address.empty())
                        notice->download_address = settings.download_address;
                    if (launcher_alive->offer_new_version(from_gbk(notice->version),
                                                          from_gbk(notice->download_address))) {
                        shell_open(notice->download_address);
                    }
                }
                if (notice->download_address.empty())
                    notice->download_address = settings.download_address;
                launcher_alive->set_ready(true);
            },
            Qt::QueuedConnection);
    });

    const int code = app.exec();
    startup.join();
    if (session.engine) {
        // The main window is gone: log out once more, as its destruction does.
        session.engine->run_and_wait([](StudyEngine& e) {
            e.stop();
            e.log_out();
        });
    }
    session.browsers.reset();
    delete download;
    delete session.window;
    session.engine.reset();
    release_browser_profile();  // before the jar it shares goes
    return code;
}

}  // namespace velmora
