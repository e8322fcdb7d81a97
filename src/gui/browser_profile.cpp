#include "gui/browser_profile.h"

#include <QCoreApplication>
#include <QWebEngineProfile>

namespace velmora {

QWebEngineProfile* browser_profile() {
    static QWebEngineProfile* profile = [] {
        // No storage name: an off-the-record profile, nothing written to disk.
        auto* p = new QWebEngineProfile(QCoreApplication::instance());
        p->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        p->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        p->setHttpUserAgent(QStringLiteral(
            "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1; Zelvo; .NET CLR 2.0.50727; "
            ".NET CLR 3.0.04506.648; .NET CLR 3.5.21022)"));
        return p;
    }();
    return profile;
}

}  // namespace velmora
