#pragma once
// The reflection window 发表思悟: the portal's reflection form in a browser.

#include <QWidget>

class QWebEngineView;

namespace velmora {

class ReflectionWindow : public QWidget {
public:
    ReflectionWindow(const QString& form_address, QWidget* parent = nullptr);

    QWebEngineView* browser() const { return browser_; }

private:
    QWebEngineView* browser_ = nullptr;
};

}  // namespace velmora
