// The browser windows on Windows: the reflection, portal login and download windows over the
// system's WebBrowser control, part of the program (the control is the system's, loaded by
// COM when the first window opens). Their cookies are the engine's through WinINet's store.
// Where the control cannot show pages, each page opens in the system's browser instead.

#include <QApplication>
#include <QCloseEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>


#include "base/log.h"
#include "gui/browser_module.h"
#include "gui/browser_window_designs.h"
#include "gui/dialogs.h"
#include "gui/system_browser_windows.h"
#include "gui/text_bridge.h"
#include "gui/web_browser_control_win.h"
#include "gui/window_placement.h"
#include "gui/wininet_cookies_win.h"
#include "portal/comments.h"

namespace velmora {
namespace {

// 发表思悟: the portal's reflection form, its title and text filled from the comment page of a
// course drawn at random. The user submits it.
class ReflectionWindow : public QWidget {
public:
    ReflectionWindow(const QString& address, BrowserHooks hooks, WinInetCookies& cookies)
        : QWidget(nullptr, Qt::Window), hooks_(std::move(hooks)), cookies_(cookies) {
        setAttribute(Qt::WA_DeleteOnClose);
        const ReflectionDesign design = lay_out_reflection_window(this, [this](QWidget* group) {
            browser_ = new WebBrowserControl(group);
            return browser_;
        });
        course_button_ = design.course_button;
        connect(course_button_, &QPushButton::clicked, this, [this] { change_course(); });
        connect(design.text_button, &QPushButton::clicked, this, [this] { fill_text(); });
        browser_->on_complete = [this] {
            cookies_.from_browser(hooks_.builtin_host.toStdString());
            if (!filled_once_) {
                filled_once_ = true;
                change_course();
            }
        };
        cookies_.to_browser();
        browser_->navigate(address);
    }
    bool usable() const { return browser_->usable(); }
    QString problem() const { return browser_->problem(); }

private:
    void change_course() {
        course_button_->setEnabled(false);
        hooks_.gather(draw_between(50, 1200), [window = QPointer<ReflectionWindow>(this)](
                                                  std::vector<std::string> pool, ReflectionSource source) {
            if (!window) {
                return;  // closed meanwhile
            }
            window->pool_ = std::move(pool);
            window->course_button_->setEnabled(true);
            window->browser_->set_textarea_value(QStringLiteral("info_content"), QString());
            window->browser_->set_input_value(QStringLiteral("hswtitle"),
                                              from_gbk(source.course_title) + QStringLiteral("课程思悟"));
            window->fill_text();
        });
    }
    void fill_text() {
        const int r = draw_between(1, static_cast<int>(pool_.size()));
        if (r >= 1 && r <= static_cast<int>(pool_.size())) {
            browser_->set_textarea_value(QStringLiteral("info_content"),
                                         from_gbk(cleaned_reflection(pool_[static_cast<size_t>(r - 1)])));
        }
    }

    BrowserHooks hooks_;
    WinInetCookies& cookies_;
    WebBrowserControl* browser_ = nullptr;
    QPushButton* course_button_ = nullptr;
    std::vector<std::string> pool_;
    bool filled_once_ = false;
};

// 登录窗口: the portal's own login page; once the student has logged in there, the session
// is the engine's.
class PortalLoginWindow : public QWidget {
public:
    PortalLoginWindow(const QString& address, BrowserHooks hooks, WinInetCookies& cookies)
        : QWidget(nullptr, Qt::Window), hooks_(std::move(hooks)), cookies_(cookies) {
        confirm_ = lay_out_portal_login_window(this, [this](QWidget* window) {
                       browser_ = new WebBrowserControl(window);
                       return browser_;
                   }).confirm;
        connect(confirm_, &QPushButton::clicked, this, [this] { confirm(); });
        browser_->on_complete = [this] { cookies_.from_browser(hooks_.builtin_host.toStdString()); };
        cookies_.to_browser();
        browser_->navigate(address);
    }
    bool usable() const { return browser_->usable(); }
    QString problem() const { return browser_->problem(); }

protected:
    void closeEvent(QCloseEvent* event) override {
        hide();
        event->ignore();  // the page and its state stay for the next showing
    }

private:
    void confirm() {
        cookies_.from_browser(hooks_.builtin_host.toStdString());
        confirm_->setEnabled(false);
        hooks_.check([window = QPointer<PortalLoginWindow>(this)](bool logged_in) {
            if (!window) {
                return;
            }
            window->confirm_->setEnabled(true);
            if (logged_in) {
                window->hide();
            } else {
                Dialogs::information(window, QStringLiteral("登录失败"));
            }
        });
    }

    BrowserHooks hooks_;
    WinInetCookies& cookies_;
    WebBrowserControl* browser_ = nullptr;
    QPushButton* confirm_ = nullptr;
};

// The download address to copy, and the download page, navigated a second after the window
// opens. Only http and https addresses are shown.
class DownloadWindow : public QWidget {
public:
    explicit DownloadWindow(const QString& address) : QWidget(nullptr, Qt::Window) {
        setWindowTitle(QStringLiteral("下载新版"));
        setAttribute(Qt::WA_DeleteOnClose);
        resize(800, 600);
        const QUrl url(address);
        const bool web = url.scheme() == QStringLiteral("http") || url.scheme() == QStringLiteral("https");
        auto* layout = new QVBoxLayout(this);
        auto* shown = new QLineEdit(web ? address : QString(), this);
        shown->setReadOnly(true);
        layout->addWidget(shown);
        browser_ = new WebBrowserControl(this);
        layout->addWidget(browser_, 1);
        if (web) {
            QTimer::singleShot(1000, this, [this, address] { browser_->navigate(address); });
        }
    }
    bool usable() const { return browser_->usable(); }

private:
    WebBrowserControl* browser_ = nullptr;
};

class ControlBrowserWindows : public BrowserWindowsApi {
public:
    ControlBrowserWindows(CookieJar& jar, BrowserHooks hooks) : hooks_(std::move(hooks)), cookies_(jar) {}
    ~ControlBrowserWindows() override {
        delete reflection_;
        delete portal_login_;
        delete download_;
    }

    QWidget* open_reflection_window() override {
        if (fallback_) {
            return fallback_->open_reflection_window();
        }
        if (!reflection_) {
            auto* window = new ReflectionWindow(reflection_form_address(hooks_.builtin_host), hooks_, cookies_);
            if (!keep(window, window->usable(), window->problem())) {
                return fallback_->open_reflection_window();
            }
            reflection_ = window;
            place_on_screen(window, QApplication::activeWindow());
            window->show();
        }
        return reflection_;
    }
    QWidget* reflection_window() const override { return reflection_; }

    QWidget* show_portal_login_window() override {
        if (fallback_) {
            return fallback_->show_portal_login_window();
        }
        if (!portal_login_) {
            auto* window = new PortalLoginWindow(portal_login_address(hooks_.builtin_host),
                                                 hooks_, cookies_);
            if (!keep(window, window->usable(), window->problem())) {
                return fallback_->show_portal_login_window();
            }
            portal_login_ = window;
            place_on_screen(window, QApplication::activeWindow());
        }
        cookies_.to_browser();  // the engine's session as it is now, for the next page
        portal_login_->show();
        portal_login_->raise();
        return portal_login_;
    }

    QWidget* open_download_window(const QString& target, const QString& folder) override {
        if (fallback_) {
            return fallback_->open_download_window(target, folder);
        }
        if (!download_) {
            auto* window = new DownloadWindow(target);
            if (!keep(window, window->usable(), QString())) {
                return fallback_->open_download_window(target, folder);
            }
            download_ = window;
            place_on_screen(window, QApplication::activeWindow());
            window->show();
        }
        return download_;
    }
    QWidget* download_window() const override { return download_; }

private:
    // A window whose control cannot show pages goes, and so does the control for the run:
    // the system's browser shows the pages instead.
    bool keep(QWidget* window, bool usable, const QString& problem) {
        if (usable) {
            return true;
        }
        if (!problem.isEmpty()) {
            log_warning("browser: " + problem.toStdString() + "; pages open in the system's browser");
        }
        delete window;
        fallback_ = std::make_unique<SystemBrowserWindows>(
            hooks_.builtin_host, QStringLiteral("系统的浏览器组件无法使用"));
        return false;
    }

    BrowserHooks hooks_;
    WinInetCookies cookies_;
    std::unique_ptr<SystemBrowserWindows> fallback_;
    QPointer<QWidget> reflection_;
    QPointer<QWidget> portal_login_;
    QPointer<QWidget> download_;
};

}  // namespace

std::unique_ptr<BrowserWindowsApi> load_browser_windows(CookieJar& jar, BrowserHooks hooks,
                                                        std::string&) {
    use_ie11_document_mode();  // before the first control: it reads the mode as it starts
    return std::make_unique<ControlBrowserWindows>(jar, std::move(hooks));
}

void prepare_browser_engine() {}

}  // namespace velmora
