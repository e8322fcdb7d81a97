// Every window of the desktop opens wholly inside the screen's available area, a secondary
// one on the window it belongs to, on the screens and scales users run (the process's screen
// and scale come from VELMORA_TEST_SCREEN and QT_SCALE_FACTOR; see window_fit_main.cpp).
// With VELMORA_SCREENSHOTS set to a folder, each window's screen is saved there to look at.

#include <gtest/gtest.h>
#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTableWidget>
#include <QTest>

#include <filesystem>
#include <functional>

#include "accounts/supervisor_window.h"
#include "gui/browser_view.h"
#include "gui/download_window.h"
#include "gui/launcher_window.h"
#include "gui/main_window.h"
#include "gui/portal_login_window.h"
#include "gui/push_dialog.h"
#include "gui/reflection_window.h"
#include "gui/window_placement.h"
#include "settings/saved_accounts.h"
#include "support/temp_dir.h"
#include "ui_main_window.h"
#include "web/cookie_jar.h"

namespace velmora::test {
namespace {

void save_screenshot(const QString& name) {
    const QByteArray folder = qgetenv("VELMORA_SCREENSHOTS");
    if (folder.isEmpty()) {
        return;
    }
    QTest::qWait(300);  // let the window paint
    QScreen* screen = QGuiApplication::primaryScreen();
    const QString file = QStringLiteral("%1/%2-%3x%4-%5.png")
                             .arg(QString::fromLocal8Bit(folder), name)
                             .arg(screen->geometry().width())
                             .arg(screen->geometry().height())
                             .arg(QString::fromLocal8Bit(qgetenv("QT_SCALE_FACTOR")));
    screen->grabWindow(0).save(file);
}

void expect_on_screen(QWidget* window, const QString& name, const QWidget* parent = nullptr) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window)) << name.toStdString();
    const QRect area = window->screen()->availableGeometry();
    // Centred on its parent, as far as the screen's edges let it be.
    const auto centred_on_parent = [&] {
        const QRect wanted(QPoint(), window->frameGeometry().size());
        QRect centred = wanted;
        centred.moveCenter(parent->frameGeometry().center());
        centred.moveLeft(std::clamp(centred.left(), area.left(), area.right() - wanted.width() + 1));
        centred.moveTop(std::clamp(centred.top(), area.top(), area.bottom() - wanted.height() + 1));
        return centred;
    };
    // The window manager's frame comes a moment after the window: it is fitted again then.
    QTest::qWaitFor(
        [&] {
            return area.contains(window->frameGeometry()) &&
                   (parent == nullptr ||
                    (window->frameGeometry().center() - centred_on_parent().center())
                            .manhattanLength() <= 4);
        },
        5000);
    EXPECT_TRUE(area.contains(window->frameGeometry()))
        << name.toStdString() << ": " << window->frameGeometry().x() << ","
        << window->frameGeometry().y() << " " << window->frameGeometry().width() << "x"
        << window->frameGeometry().height() << " in " << area.width() << "x" << area.height();
    if (parent != nullptr) {
        EXPECT_LE((window->frameGeometry().center() - centred_on_parent().center()).manhattanLength(), 4)
            << name.toStdString() << " is not on its parent";
    }
    save_screenshot(name);
}

class WindowFit : public ::testing::Test {
protected:
    void SetUp() override {
        accounts_ = std::make_unique<SavedAccounts>(dir_.path / "accounts.dat", PasswordEncoding{});
        main_ = std::make_unique<MainWindow>(QStringLiteral("公告"), *accounts_, MainWindow::Hooks{});
        main_->show();
    }

    TempDir dir_;
    std::unique_ptr<SavedAccounts> accounts_;
    std::unique_ptr<MainWindow> main_;
};

TEST_F(WindowFit, TheFirstWindowsOpenOnTheScreen) {
    main_->hide();
    LauncherWindow launcher(dir_.path / "settings.dat", {});
    launcher.setAttribute(Qt::WA_DeleteOnClose, false);
    place_on_screen(&launcher);
    launcher.show();
    expect_on_screen(&launcher, QStringLiteral("launcher"));
    // 启动软件 and 退出 are in view without scrolling: inside the window, in no scroll area.
    for (const char* name : {"按钮1", "按钮2"}) {
        auto* button = launcher.findChild<QPushButton*>(QString::fromUtf8(name));
        ASSERT_NE(button, nullptr) << name;
        EXPECT_TRUE(button->isVisible()) << name;
        const QRect at(button->mapTo(&launcher, QPoint()), button->size());
        EXPECT_TRUE(launcher.rect().contains(at)) << name << " is cut off";
        for (QWidget* up = button->parentWidget(); up != nullptr && up != &launcher;
             up = up->parentWidget()) {
            EXPECT_EQ(qobject_cast<QScrollArea*>(up), nullptr) << name << " scrolls";
        }
    }
    // Every other button can be reached: in view, or in a scroll area that holds it.
    for (QPushButton* button : launcher.findChildren<QPushButton*>()) {
        if (button->isVisible()) {
            const QRect at(button->mapTo(&launcher, QPoint()), button->size());
            if (!launcher.rect().contains(at)) {
                EXPECT_NE(button->parentWidget()->parentWidget(), &launcher)
                    << button->text().toStdString() << " is cut off";
            }
        }
    }
    launcher.hide();

    SupervisorWindow supervisor({.program = QStringLiteral("/bin/false"),
                                 .data_dir = dir_.path,
                                 .accounts = {"demo", "second"}});
    place_on_screen(&supervisor);
    supervisor.show();
    expect_on_screen(&supervisor, QStringLiteral("supervisor"));
    // A laid-out window shrinks to the screen: its table spans it, not a corner of it.
    EXPECT_GT(supervisor.table()->width(), supervisor.width() * 9 / 10);
}

TEST_F(WindowFit, TheMainWindowAndItsSecondaryWindowsOpenOnTheScreenAndOnIt) {
    expect_on_screen(main_.get(), QStringLiteral("main"));
    QTest::mouseClick(main_->ui().使用说明按钮, Qt::LeftButton);
    QWidget* usage = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->parentWidget() == main_.get()) {
            usage = w;
        }
    }
    ASSERT_NE(usage, nullptr);
    expect_on_screen(usage, QStringLiteral("usage"), main_.get());
    usage->close();

    // The browser windows, placed as the program places them (on the active window).
    CookieJar jar;
    const std::unique_ptr<BrowserViews> views = make_browser_views(jar, QString());
    struct Browser {
        QString name;
        std::function<QWidget*()> make;
    };
    const std::vector<Browser> browsers{
        {QStringLiteral("reflection"),
         [&] {
             return new ReflectionWindow(*views, QStringLiteral("about:blank"), [](int, auto) {});
         }},
        {QStringLiteral("portal-login"),
         [&] {
             return new PortalLoginWindow(*views, QStringLiteral("about:blank"),
                                          [](auto done) { done(false); });
         }},
        {QStringLiteral("push-settings"),
         [] { return new PushDialog(PushSettings{}, PushDialog::Hooks{}); }},
        {QStringLiteral("download"),
         [&] {
             return new DownloadWindow(*views, QStringLiteral("about:blank"),
                                       QString::fromStdString(dir_.path.string()));
         }},
    };
    for (const Browser& b : browsers) {
        QWidget* window = b.make();
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        place_on_screen(window, main_.get());
        window->show();
        expect_on_screen(window, b.name, main_.get());
        delete window;
    }
}

}  // namespace
}  // namespace velmora::test
