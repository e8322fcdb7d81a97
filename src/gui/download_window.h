#pragma once
// The download window: the download address to copy, and the download page in a browser,
// navigated one second after the window opens. Only http and https addresses are shown.

#include <QTimer>
#include <QWidget>

#include <memory>

class QWebEngineView;

namespace Ui {
class DownloadWindow;
}

namespace velmora {

class DownloadWindow : public QWidget {
public:
    DownloadWindow(const QString& download_address, QWidget* parent = nullptr);
    ~DownloadWindow() override;

    Ui::DownloadWindow& ui() { return *ui_; }
    QWebEngineView* browser() const { return browser_; }

private:
    std::unique_ptr<Ui::DownloadWindow> ui_;
    QString address_;
    QTimer timer_;  // 时钟1
    QWebEngineView* browser_ = nullptr;
};

}  // namespace velmora
