/*
 * Builds the designed form into a top-level window.
 */
#include "gui/usage_window.h"

#include "ui_usage_window.h"

namespace velmora {

UsageWindow::UsageWindow(QWidget* parent)
    : QWidget(parent, Qt::Window), ui_(std::make_unique<Ui::UsageWindow>()) {
    ui_->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    // Freezes the size that setupUi has just given, so it must follow it.
    setFixedSize(size());
}

UsageWindow::~UsageWindow() = default;

}  // namespace velmora
