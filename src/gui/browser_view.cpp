// The browser views on Linux: Qt WebEngine pages of the process's one profile, whose cookie
// store the cookie bridge keeps one with the jar.

#include "gui/browser_view.h"

#include <QDir>
#include <QMetaObject>
#include <QUrl>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "gui/browser_profile.h"
#include "gui/cookie_bridge.h"
#include "gui/form_filler.h"

namespace velmora {
namespace {

class WebEngineView : public QWebEngineView, public BrowserView {
public:
    explicit WebEngineView(QWidget* parent) : QWebEngineView(parent) {
        setPage(new_browser_page(this));
        finished_ = connect(this, &QWebEngineView::loadFinished, this, [this](bool) {
            if (on_page_finished) {
                on_page_finished();
            }
        });
    }
    ~WebEngineView() override {
        // The page may still report as it goes, after this view's own part is gone.
        disconnect(finished_);
    }

    QWidget* widget() override { return this; }
    bool shows_pages() const override { return true; }
    QString problem() const override { return {}; }

    void load_page(const QString& address) override { load(QUrl(address)); }
    void load_empty_page() override { setHtml(QString()); }

    void fill_input(const QString& identifier, const QString& value,
                    std::function<void(bool)> done) override {
        FormFiller(page()).set_input_value(identifier, value, std::move(done));
    }
    void fill_textarea(const QString& identifier, const QString& value,
                       std::function<void(bool)> done) override {
        FormFiller(page()).set_textarea_value(identifier, value, std::move(done));
    }
    void after_fills(std::function<void()> done) override {
        // Scripts run in the order they were asked for: this one after every fill.
        page()->runJavaScript(QStringLiteral("true"), [done = std::move(done)](const QVariant&) {
            if (done) {
                done();
            }
        });
    }

    void write_cookies() override {
        if (auto* bridge = cookie_bridge()) {
            bridge->sync_to_browser();
        }
    }
    // The bridge hears each change of the profile's store as it happens: nothing is left to read.
    void read_cookies() override {}

    void keep_downloads(const QString& folder, DownloadEvents events) override {
        connect(browser_profile(), &QWebEngineProfile::downloadRequested, this,
                [this, folder, events](QWebEngineDownloadRequest* download) {
                    if (download->page() == page()) {  // not another view's
                        keep_download(download, folder, events);
                    }
                });
    }

private:
    void keep_download(QWebEngineDownloadRequest* download, const QString& folder,
                       const DownloadEvents& events) {
        QDir().mkpath(folder);
        download->setDownloadDirectory(folder);
        if (events.started) {
            events.started(download->downloadFileName());
        }
        connect(download, &QWebEngineDownloadRequest::receivedBytesChanged, this,
                [download, events] {
                    const qint64 total = download->totalBytes();
                    if (events.progressed) {
                        events.progressed(
                            total > 0 ? static_cast<int>(download->receivedBytes() * 100 / total)
                                      : 0);
                    }
                });
        connect(download, &QWebEngineDownloadRequest::isFinishedChanged, this, [download, events] {
            if (download->state() == QWebEngineDownloadRequest::DownloadCompleted) {
                if (events.completed) {
                    events.completed(
                        QDir(download->downloadDirectory()).filePath(download->downloadFileName()));
                }
            } else if (events.failed) {
                events.failed(download->interruptReasonString());
            }
        });
        download->accept();
    }

    QMetaObject::Connection finished_;
};

class WebEngineViews : public BrowserViews {
public:
    explicit WebEngineViews(CookieJar& jar) {
        use_cookie_jar(&jar);  // before the first view makes the profile
    }
    ~WebEngineViews() override {
        // The views and their pages are gone: the profile and its bridge go before the jar.
        release_browser_profile();
        use_cookie_jar(nullptr);
    }

    BrowserView* make_view(QWidget* parent) override { return new WebEngineView(parent); }
};

}  // namespace

// Every cookie of the profile travels through the bridge, the portal's as any other's.
std::unique_ptr<BrowserViews> make_browser_views(CookieJar& jar, const QString& /*builtin_host*/) {
    return std::make_unique<WebEngineViews>(jar);
}

}  // namespace velmora
