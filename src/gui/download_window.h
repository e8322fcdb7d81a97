#pragma once
// The download window: the download address to copy, and the download page in a browser,
// navigated one second after the window opens. Only http and https addresses are opened.

#include <QTimer>
#include <QWidget>

#include <memory>

namespace Ui {
class DownloadWindow;
}

namespace velmora {

class BrowserView;
class BrowserViews;

class DownloadWindow : public QWidget {
public:
    // The page is shown in a view of `views`. Files the page downloads go to
    // `download_folder` (empty: the user's download folder).
    DownloadWindow(BrowserViews& views, const QString& download_address,
                   QString download_folder = {}, QWidget* parent = nullptr);
    ~DownloadWindow() override;

    Ui::DownloadWindow& ui() { return *ui_; }
    BrowserView* browser() const { return browser_; }
    // The timer has ticked and the page was asked for; for tests.
    bool page_asked() const { return !timer_.isActive(); }

    // The last download's file, once it is complete; for tests.
    QString downloaded_file() const { return downloaded_file_; }

private:
    void download_started(const QString& file_name);
    void download_completed(const QString& file);
    void download_failed(const QString& why);

    std::unique_ptr<Ui::DownloadWindow> ui_;
    QString address_;
    QString download_folder_;
    QString downloaded_file_;
    QTimer timer_;  // 时钟1
    BrowserView* browser_ = nullptr;
};

}  // namespace velmora
