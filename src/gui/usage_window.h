#pragma once
// The usage instructions: a fixed window with no handlers.

#include <QWidget>

#include <memory>

namespace Ui {
class UsageWindow;
}

namespace velmora {

class UsageWindow : public QWidget {
public:
    explicit UsageWindow(QWidget* parent = nullptr);
    ~UsageWindow() override;

private:
    std::unique_ptr<Ui::UsageWindow> ui_;
};

}  // namespace velmora
