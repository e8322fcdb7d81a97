#pragma once
// The portal login window 登录窗口: the portal's own login page in a browser. Closing hides
// it, so the page survives for the next failed login; 按钮1 asks whether the portal now sees
// a logged-in student.

#include <QWidget>

#include <functional>

class QPushButton;

namespace velmora {

class BrowserView;
class BrowserViews;

class PortalLoginWindow : public QWidget {
public:
    // `check` runs the login check off the GUI thread and calls back on it with the answer.
    using Check = std::function<void(std::function<void(bool)> done)>;

    // The page is shown in a view of `views`.
    PortalLoginWindow(BrowserViews& views, const QString& login_address, Check check,
                      QWidget* parent = nullptr);

    BrowserView* browser() const { return browser_; }
    QPushButton* confirm_button() const { return confirm_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void confirm();

    BrowserView* browser_ = nullptr;
    QPushButton* confirm_ = nullptr;
    Check check_;
};

}  // namespace velmora
