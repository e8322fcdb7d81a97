#pragma once
// The browser windows where the program has no browser of its own (built without one, or a
// system whose browser control cannot show pages): each page opens in the system's browser,
// and the user is told why.

#include <QString>

#include "gui/browser_module.h"

namespace velmora {

class SystemBrowserWindows : public BrowserWindowsApi {
public:
    // `why`: said before the address ("此版本没有内置浏览器窗口").
    SystemBrowserWindows(QString builtin_host, QString why)
        : host_(std::move(builtin_host)), why_(std::move(why)) {}

    QWidget* open_reflection_window() override;
    QWidget* reflection_window() const override { return nullptr; }
    QWidget* show_portal_login_window() override;
    QWidget* open_download_window(const QString& address, const QString& folder) override;
    QWidget* download_window() const override { return nullptr; }

private:
    void open(const QString& address) const;

    QString host_;
    QString why_;
};

}  // namespace velmora
