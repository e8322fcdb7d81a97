#include "gui/download_window.h"

#include <QDesktopServices>
#include <QDir>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>

#include "base/log.h"
#include "gui/browser_view.h"
#include "gui/dialogs.h"
#include "gui/text_bridge.h"
#include "platform/shell_open.h"
#include "ui_download_window.h"

namespace velmora {

DownloadWindow::DownloadWindow(BrowserViews& views, const QString& download_address,
                               QString download_folder, QWidget* parent)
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
    setAttribute(Qt::WA_DeleteOnClose);
    ui_->编辑框1->setText(address_);
    // Made now, so that a system whose browser shows no pages is known as the window opens;
    // the page comes at the timer's first tick.
    browser_ = views.make_view(ui_->浏览器位置);
    browser_->widget()->setObjectName(QStringLiteral("互联网浏览器1"));
    auto* layout = new QVBoxLayout(ui_->浏览器位置);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_->widget());
    // Downloads of this window's page land in the download folder, with their progress shown.
    browser_->keep_downloads(
        download_folder_,
        {.started = [this](const QString& file_name) { download_started(file_name); },
         .progressed = [this](int percent) { ui_->downloadProgress->setValue(percent); },
         .completed = [this](const QString& file) { download_completed(file); },
         .failed = [this](const QString& why) { download_failed(why); }});
    timer_.setObjectName(QStringLiteral("时钟1"));
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // The address comes from the maker's page or database: only web addresses are opened.
        if (is_openable_address(to_gbk(address_))) {
            browser_->load_page(address_);
        } else {
            log_warning("download window: not an http or https address, not opened");
            browser_->load_empty_page();
        }
    });
    timer_.start(1000);
}

DownloadWindow::~DownloadWindow() = default;

void DownloadWindow::download_started(const QString& file_name) {
    ui_->downloadProgress->setValue(0);
    ui_->downloadProgress->show();
    ui_->downloadStatus->setText(QStringLiteral("正在下载：") + file_name);
    ui_->downloadStatus->show();
    ui_->openFolderButton->show();
}

void DownloadWindow::download_completed(const QString& file) {
    ui_->downloadProgress->setValue(100);
    downloaded_file_ = file;
    // Where the file went: the whole path, shortened in the middle to fit the label, and
    // whole in its tooltip.
    const QString where =
        QStringLiteral("下载完成：") + QDir::toNativeSeparators(downloaded_file_);
    ui_->downloadStatus->setToolTip(where);
    ui_->downloadStatus->setText(ui_->downloadStatus->fontMetrics().elidedText(
        where, Qt::ElideMiddle, ui_->downloadStatus->width()));
}

void DownloadWindow::download_failed(const QString& why) {
    log_warning("download window: the download failed: " + why.toStdString());
    ui_->downloadStatus->setText(QStringLiteral("下载失败，请复制上边地址进浏览器下载"));
    Dialogs::information(this, QStringLiteral("下载失败：") + why +
                                   QStringLiteral("\n可以复制上边的地址进浏览器打开下载。"));
}

}  // namespace velmora
