#pragma once
// The download window: the download address to copy, and the download page in a browser,
// navigated one second after the window opens. Only http and https addresses are shown.

#include <QTimer>
#include <QWidget>

#include <memory>

class QWebEngineDownloadRequest;
class QWebEngineView;

namespace Ui {
class DownloadWindow;
}

namespace velmora {

class DownloadWindow : public QWidget {
public:
    // Files the page downloads go to `download_folder` (empty: the user's download folder).
    DownloadWindow(const QString& download_address, QString download_folder = {},
                   QWidget* parent = nullptr);
    ~DownloadWindow() override;

    Ui::DownloadWindow& ui() { return *ui_; }
    QWebEngineView* browser() const { return browser_; }

    // The last download's file, once it is complete; for tests.
    QString downloaded_file() const { return downloaded_file_; }

private:
    void download_requested(QWebEngineDownloadRequest* download);

    std::unique_ptr<Ui::DownloadWindow> ui_;
    QString address_;
    QString download_folder_;
    QString downloaded_file_;
    QTimer timer_;  // 时钟1
    QWebEngineView* browser_ = nullptr;
};

}  // namespace velmora
