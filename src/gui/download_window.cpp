#include "gui/download_window.h"

#include <QDesktopServices>
#include <QDir>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "base/log.h"
#include "gui/browser_profile.h"
#include "gui/dialogs.h"
#include "gui/text_bridge.h"
#include "platform/shell_open.h"
#include "ui_download_window.h"

namespace velmora {

DownloadWindow::DownloadWindow(const QString& download_address, QString download_folder,
                               QWidget* parent)
    : QWidget(parent, Qt::Window),
      ui_(std::make_unique<Ui::DownloadWindow>()),
      address_(download_address),
      download_folder_(download_folder.isEmpty()
                           ? QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)
                           : std::move(download_folder)) {
    ui_->setupUi(this);
    connect(ui_->openFolderButton, &QPushButton::clicked, this, [this] {
        // Our own folder, not an address from outside.
        QDesktopServices::openUrl(QUrl::fromLocalFile(download_folder_));
    });
    // Downloads of this window's page land in the download folder, with their progress shown.
    connect(browser_profile(), &QWebEngineProfile::downloadRequested, this,
            [this](QWebEngineDownloadRequest* download) { download_requested(download); });
    setAttribute(Qt::WA_DeleteOnClose);
    ui_->编辑框1->setText(address_);
    timer_.setObjectName(QStringLiteral("时钟1"));
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] {
        browser_ = new QWebEngineView(ui_->浏览器位置);
        browser_->setObjectName(QStringLiteral("互联网浏览器1"));
        browser_->setPage(new_browser_page(browser_));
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

void DownloadWindow::download_requested(QWebEngineDownloadRequest* download) {
    if (!browser_ || download->page() != browser_->page()) {
        return;  // another window's
    }
    QDir().mkpath(download_folder_);
    download->setDownloadDirectory(download_folder_);
    ui_->downloadProgress->setValue(0);
    ui_->downloadProgress->show();
    ui_->downloadStatus->setText(QStringLiteral("正在下载：") + download->downloadFileName());
    ui_->downloadStatus->show();
    ui_->openFolderButton->show();
    connect(download, &QWebEngineDownloadRequest::receivedBytesChanged, this, [this, download] {
        const qint64 total = download->totalBytes();
        ui_->downloadProgress->setValue(
            total > 0 ? static_cast<int>(download->receivedBytes() * 100 / total) : 0);
    });
    connect(download, &QWebEngineDownloadRequest::isFinishedChanged, this, [this, download] {
        if (download->state() == QWebEngineDownloadRequest::DownloadCompleted) {
            ui_->downloadProgress->setValue(100);
            downloaded_file_ =
                QDir(download->downloadDirectory()).filePath(download->downloadFileName());
            // Where the file went: the whole path, shortened in the middle to fit the
            // label, and whole in its tooltip.
            const QString where =
                QStringLiteral("下载完成：") + QDir::toNativeSeparators(downloaded_file_);
            ui_->downloadStatus->setToolTip(where);
            ui_->downloadStatus->setText(ui_->downloadStatus->fontMetrics().elidedText(
                where, Qt::ElideMiddle, ui_->downloadStatus->width()));
        } else {
            log_warning("download window: the download failed: " +
                        download->interruptReasonString().toStdString());
            ui_->downloadStatus->setText(QStringLiteral("下载失败，请复制上边地址进浏览器下载"));
            Dialogs::information(this,
                                 QStringLiteral("下载失败：") + download->interruptReasonString() +
                                     QStringLiteral("\n可以复制上边的地址进浏览器打开下载。"));
        }
    });
    download->accept();
}

}  // namespace velmora
