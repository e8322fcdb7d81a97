/*
 * Sends each page to the system's browser through one shared step, open(), and hands back null,
 * since there is no window of its own to return.
 */
#include "gui/system_browser_windows.h"

#include <QApplication>

#include "gui/dialogs.h"
#include "gui/text_bridge.h"
#include "platform/shell_open.h"

namespace velmora {

QWidget* SystemBrowserWindows::open_reflection_window() {
    open(reflection_form_address(host_));
    return nullptr;
}

QWidget* SystemBrowserWindows::show_portal_login_window() {
    open(portal_login_address(host_));
    return nullptr;
}

QWidget* SystemBrowserWindows::open_download_window(const QString& address, const QString&) {
    open(address);
    return nullptr;
}

void SystemBrowserWindows::open(const QString& address) const {
    // The message box names the address whether or not the system took it, so the user can still
    // open it by hand.
    const bool opened = shell_open(to_gbk(address));
    Dialogs::information(QApplication::activeWindow(),
                         why_ + (opened ? QStringLiteral("，已在系统浏览器中打开：\n")
                                        : QStringLiteral("，请在浏览器中打开：\n")) +
                             address);
}

}  // namespace velmora
