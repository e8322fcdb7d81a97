// The browser windows when the program is built without them (VELMORA_BROWSER off): each
// page opens in the system's browser, and the user is told why. The program keeps its one
// interface whatever is built.

#include <QApplication>

#include "gui/browser_module.h"
#include "gui/dialogs.h"
#include "gui/text_bridge.h"
#include "platform/shell_open.h"

namespace velmora {
namespace {

class SystemBrowserWindows : public BrowserWindowsApi {
public:
    explicit SystemBrowserWindows(QString builtin_host) : host_(std::move(builtin_host)) {}

    QWidget* open_reflection_window() override {
        open(QStringLiteral("http://") + host_ + QStringLiteral("/student/course!goodthing.action"));
        return nullptr;
    }
    QWidget* reflection_window() const override { return nullptr; }
    QWidget* show_portal_login_window() override {
        open(QStringLiteral("http://") + host_ +
             QStringLiteral("/student/student!index.action?sly=shouye"));
        return nullptr;
    }
    QWidget* open_download_window(const QString& address, const QString&) override {
        open(address);
        return nullptr;
    }
    QWidget* download_window() const override { return nullptr; }

private:
    static void open(const QString& address) {
        const bool opened = shell_open(to_gbk(address));
        Dialogs::information(QApplication::activeWindow(),
                             (opened ? QStringLiteral("此版本没有内置浏览器窗口，已在系统浏览器中打开：\n")
                                     : QStringLiteral("此版本没有内置浏览器窗口，请在浏览器中打开：\n")) +
                                 address);
    }

    QString host_;
};

}  // namespace

std::unique_ptr<BrowserWindowsApi> load_browser_windows(CookieJar&, BrowserHooks hooks,
                                                        std::string&) {
    return std::make_unique<SystemBrowserWindows>(hooks.builtin_host);
}

void prepare_browser_engine() {}

}  // namespace velmora
