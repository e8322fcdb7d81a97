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
        // pages (seen: the maker's download link read as Cyrillic); see SameWindowPage.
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

// Run on a loaded page: when the engine's detector read a page that declares no charset as
// something neither Chinese nor Unicode, the page is read again and written as GBK. The page
// itself fetches it, so cookies, origin and address stay the page's.
constexpr char read_again_as_gbk[] = R"js((async () => {
  const guessed = document.characterSet.toLowerCase();
  if (!location.protocol.startsWith('http') ||
      /^(gbk|gb18030|gb2312|big5|utf-8|utf-16le|utf-16be)$/.test(guessed) ||
      document.querySelector('meta[charset], meta[http-equiv="Content-Type" i]')) return false;
  const reply = await fetch(location.href, {credentials: 'include'});
  if (!reply.ok || /charset=/i.test(reply.headers.get('Content-Type') || '')) return false;
  const text = new TextDecoder('gbk').decode(await reply.arrayBuffer());
  document.open();
  document.write(text);
  document.close();
  return true;
})())js";

class SameWindowPage : public QWebEnginePage {
public:
    SameWindowPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {
        connect(this, &QWebEnginePage::loadFinished, this, [this](bool ok) {
            // A form's reply is not fetched again: that would send the form again, or a GET
            // in its place.
            if (ok && !after_form_) {
                runJavaScript(QString::fromLatin1(read_again_as_gbk));
            }
        });
    }

protected:
    QWebEnginePage* createWindow(WebWindowType) override { return this; }

    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool main_frame) override {
        if (main_frame) {
            after_form_ = type == NavigationTypeFormSubmitted;
        }
        return QWebEnginePage::acceptNavigationRequest(url, type, main_frame);
    }

private:
    bool after_form_ = false;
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
