#include "gui/reflection_window.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "gui/browser_profile.h"

namespace velmora {

ReflectionWindow::ReflectionWindow(const QString& form_address, QWidget* parent)
    : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("发表思悟"));
    setWindowTitle(QStringLiteral("发表思悟"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(629, 597);
    auto* layout = new QVBoxLayout(this);
    auto* hint = new QLabel(
        QStringLiteral("搜索的内容可能有时字数不够或者内容有一些符号，如果有请修改下上传！-（每天发5篇就好）"), this);
    hint->setObjectName(QStringLiteral("标签1"));
    hint->setWordWrap(true);
    layout->addWidget(hint);
    browser_ = new QWebEngineView(this);
    browser_->setObjectName(QStringLiteral("互联网浏览器2"));
    browser_->setPage(new QWebEnginePage(browser_profile(), browser_));
    layout->addWidget(browser_, 1);
    browser_->load(QUrl(form_address));
}

}  // namespace velmora
