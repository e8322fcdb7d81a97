/*
 * Builds the controls of two browser windows and draws random numbers. Each layout function fills
 * a bare window with absolutely placed children, calls make_browser once for the page's widget and
 * returns the controls its caller has to connect. The children hang from the window or its group
 * box, so Qt frees them with it and the returned pointers last no longer than the window.
 */
#include "gui/browser_window_designs.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include <random>

namespace velmora {

ReflectionDesign lay_out_reflection_window(QWidget* window, const MakeBrowser& make_browser) {
    window->setObjectName(QStringLiteral("发表思悟"));
    window->setWindowTitle(QStringLiteral("发表思悟"));
    window->setFixedSize(629, 597);
    auto* hint = new QLabel(
        QStringLiteral(
            "搜索的内容可能有时字数不够或者内容有一些符号，如果有请修改下上传！-（每天发5篇就好）"),
        window);
    hint->setObjectName(QStringLiteral("标签1"));
    hint->setGeometry(8, 4, 613, 18);
    auto* group = new QGroupBox(window);
    group->setObjectName(QStringLiteral("分组框1"));
    group->setGeometry(8, 24, 608, 488);
    // The browser is larger than its frame and shifted so that the form area is in view.
    QWidget* browser = make_browser(group);
    browser->setObjectName(QStringLiteral("互联网浏览器2"));
    // The 608 by 488 frame thus shows the page from x 200 to 808 and y 800 to 1288.
    browser->setGeometry(-200, -800, 808, 1296);
    auto* title = new QLabel(QStringLiteral("标题："), group);
    title->setObjectName(QStringLiteral("标签2"));
    title->move(200, 40);
    auto* course_button = new QPushButton(QStringLiteral("换一个课程发表"), window);
    course_button->setObjectName(QStringLiteral("按钮1"));
    course_button->setGeometry(120, 530, 160, 40);
    auto* text_button = new QPushButton(QStringLiteral("换一个内容发表"), window);
    text_button->setObjectName(QStringLiteral("按钮2"));
    text_button->setGeometry(350, 530, 160, 40);
    return {browser, course_button, text_button};
}

PortalLoginDesign lay_out_portal_login_window(QWidget* window, const MakeBrowser& make_browser) {
    window->setObjectName(QStringLiteral("登录窗口"));
    window->setWindowTitle(QStringLiteral("登录窗口"));
    window->setFixedSize(490, 435);
    // The browser is larger than the window and shifted so that the login area is in view.
    QWidget* browser = make_browser(window);
    browser->setObjectName(QStringLiteral("互联网浏览器1"));
    // The browser's bottom edge falls at 992 - 648 = 344, just above the hint and the button.
    browser->setGeometry(-592, -648, 1120, 992);
    auto* hint = new QLabel(QStringLiteral("在这登录后，可以关闭这个页面再在软件登录！"), window);
    hint->setObjectName(QStringLiteral("标签1"));
    hint->setGeometry(16, 360, 320, 32);
    hint->setAutoFillBackground(true);
    auto* confirm = new QPushButton(QStringLiteral("登录成功关闭窗口"), window);
    confirm->setObjectName(QStringLiteral("按钮1"));
    confirm->setGeometry(344, 352, 128, 48);
    return {browser, confirm};
}

int draw_between(int low, int high) {
    static std::mt19937 random{std::random_device{}()};
    // The distribution needs low <= high, so an empty range is answered first: (1, 0) gives 1,
    // which a caller must still check against its list's size.
    return high < low ? low : std::uniform_int_distribution<int>(low, high)(random);
}

}  // namespace velmora
