#include "app/desktop.h"
#include "base/path_text.h"

#include <QApplication>
#include <QIcon>

#include <algorithm>
#include <memory>

#include "app/desktop_font.h"
#include "app/desktop_program.h"
#include "app/termination.h"
#include "base/log.h"
#include "base/program_folder.h"
#include "platform/data_folder.h"
#include "gui/browser_module.h"
#include "gui/dialogs.h"
#include "gui/skin.h"
#include "accounts/supervisor_window.h"
#include "settings/saved_accounts.h"
#include "settings/app_settings.h"
#include "web/text_codec.h"
#include "gui/window_placement.h"

// The pictures are compiled into the GUI library; a static library's resources need this.
static void init_pictures() {
    Q_INIT_RESOURCE(velmora);
}

namespace velmora {
namespace {


// velmora --accounts: the saved accounts, each in a headless copy of its own, in one window.
int run_supervisor(QApplication& app, const std::filesystem::path& data_dir,
                   const AppSettings& settings) {
    SavedAccounts saved(data_dir / path_from_utf8(gbk_to_utf8(SavedAccounts::file_name())),
                        settings.password_encoding);
    saved.load();
    SupervisorWindow::Setup setup;
    setup.program = QString::fromStdString(program_file(ProgramPart::headless));
    setup.data_dir = data_dir;
    setup.max_copies = settings.max_copies;
    setup.start_gap_min = settings.start_gap_min;
    setup.start_gap_max = settings.start_gap_max;
    setup.default_hours = QString::fromStdString(settings.study_hours.text());
    for (const AccountEntry& entry : saved.entries()) {
        // Only saved accounts with a password: a copy reads it there, never from us.
        if (!entry.password.empty() &&
            std::none_of(setup.accounts.begin(), setup.accounts.end(),
                         [&](const std::string& row) { return same_account(row, entry.account); })) {
            setup.accounts.push_back(entry.account);
        }
    }
    if (setup.accounts.empty()) {
        Dialogs::information(nullptr, QStringLiteral(
                                          "还没有保存的帐号：先在主窗口登录一次，帐号和密码就会保存。"));
        return 0;
    }
    SupervisorWindow window(setup, settings.portal_utc_offset);
    // The desktop session ending (SIGTERM) or Ctrl-C closes the window as its close box
    // does: every copy logs out first. Without this the copies would go on as orphans.
    TerminationSignals asked_to_end([&window] {
        TerminationSignals::release();  // a second one ends it the hard way
        QMetaObject::invokeMethod(&window, [&window] { window.close(); }, Qt::QueuedConnection);
    });
    place_on_screen(&window);
    window.show();
    return app.exec();
}

}  // namespace

int run_desktop(int argc, char** argv, const DesktopOptions& options) {
    prepare_browser_engine();
    // The browser engine, loaded late with the first browser window, needs a GL share context
    // made with the application. With the GL integration of the window system off, that
    // context is only an empty one and no GL driver is mapped at start (about 50 MiB in every
    // copy); the engine draws with the software scene graph, which is enough for its forms.
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // One name whichever executable runs: the data folder and the desktop entry go by it.
    QApplication::setApplicationName(QStringLiteral("velmora"));
    QGuiApplication::setDesktopFileName(QStringLiteral("velmora"));
    init_pictures();
    choose_desktop_font();
    if (!load_qt_translations()) {
        log_warning("Qt's Chinese translations are not installed: its own buttons stay in English");
    }
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/pictures/velmora-128.png")));

    // The program's own folder keeps its files, so a copied folder keeps its accounts; an
    // installed program whose folder the user cannot write uses the user's data folder.
    std::filesystem::path data_dir = path_from_utf8(options.data_dir);
    if (data_dir.empty()) {
        data_dir = default_data_folder();
    }
    std::error_code made;
    std::filesystem::create_directories(data_dir, made);
    if (!folder_writable(data_dir)) {
        Dialogs::error(nullptr, QStringLiteral("数据文件夹不能写入：") +
                                    QString::fromStdString(utf8_of(data_dir)));
        return 2;
    }
    AppSettings settings;
    try {
        settings = load_app_settings(data_dir);
    } catch (const SettingsError& e) {
        Dialogs::error(nullptr, QString::fromUtf8(e.what()));
        return 2;
    }
    std::string skin_problem;
    apply_skin(settings.skin, data_dir, skin_problem);
    if (!skin_problem.empty()) {
        log_warning(skin_problem);
        Dialogs::information(nullptr, QStringLiteral("窗口皮肤文件不能使用，已使用内置皮肤：") +
                                          QString::fromStdString(settings.skin));
    }

    if (options.accounts) {
        return run_supervisor(app, data_dir, settings);
    }
    DesktopProgram program(data_dir, settings);
    return program.run();
}

}  // namespace velmora
