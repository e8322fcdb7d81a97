#include "gui/browser_profile.h"

#include <QCoreApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include "gui/cookie_bridge.h"
#include "web/http_client.h"

namespace velmora {
namespace {

CookieJar* shared_jar = nullptr;
QWebEngineProfile* profile = nullptr;
CookieBridge* bridge = nullptr;

}  // namespace

void use_cookie_jar(CookieJar* jar) {
    shared_jar = jar;
}

QWebEngineProfile* browser_profile() {
    if (profile == nullptr) {
        // The engine draws through the software scene graph: the pages are forms and lists,
        // and the program starts without GL (see run_desktop).
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        // No storage name: an off-the-record profile, nothing written to disk.
        profile = new QWebEngineProfile(QCoreApplication::instance());
        profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        profile->setHttpUserAgent(QString::fromLatin1(default_user_agent));
        // The portal's and the maker's pages are GBK. For a page that declares no charset this
        // is only the engine's first guess: its detector may still choose another for short
        // pages (seen: the maker's download link read as Cyrillic).
        profile->settings()->setDefaultTextEncoding(QStringLiteral("GBK"));
        if (shared_jar != nullptr) {
            bridge = new CookieBridge(*shared_jar, profile->cookieStore(), profile);
        }
    }
    return profile;
}

void release_browser_profile() {
    delete profile;  // and the bridge with it
    profile = nullptr;
    bridge = nullptr;
}

namespace {

class SameWindowPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    QWebEnginePage* createWindow(WebWindowType) override { return this; }
};

}  // namespace

QWebEnginePage* new_browser_page(QObject* parent) {
    return new SameWindowPage(browser_profile(), parent);
}

CookieBridge* cookie_bridge() {
    browser_profile();
    return bridge;
}

}  // namespace velmora
