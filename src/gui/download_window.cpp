#include "gui/download_window.h"

#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "gui/browser_profile.h"
#include "gui/text_bridge.h"
#include "platform/shell_open.h"
#include "ui_download_window.h"
#include "web/log.h"

namespace velmora {

DownloadWindow::DownloadWindow(const QString& download_address, QWidget* parent)
    : QWidget(parent, Qt::Window),
      ui_(std::make_unique<Ui::DownloadWindow>()),
      address_(download_address) {
    ui_->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    ui_->编辑框1->setText(address_);
    timer_.setObjectName(QStringLiteral("时钟1"));
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] {
        browser_ = new QWebEngineView(ui_->浏览器位置);
        browser_->setObjectName(QStringLiteral("互联网浏览器1"));
        browser_->setPage(new QWebEnginePage(browser_profile(), browser_));
        auto* layout = new QVBoxLayout(ui_->浏览器位置);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(browser_);
        // The address comes from the maker's page or database: only web addresses are opened.
        if (is_openable_address(to_gbk(address_))) {
            browser_->load(QUrl(address_));
        } else {
            log_warning("download window: not an http or https address, not opened");
            browser_->setHtml(QString());
        }
    });
    timer_.start(1000);
}

DownloadWindow::~DownloadWindow() = default;

}  // namespace velmora
