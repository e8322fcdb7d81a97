#pragma once
// The designs of the browser windows (发表思悟 and 登录窗口): their controls, texts, names and
// places, the same whichever browser shows the page in them (WebEngine here, the WebBrowser
// control on Windows). The caller makes its browser where the design puts it.

#include <functional>

class QPushButton;
class QWidget;

namespace velmora {

// Makes the window's browser as a child of the given parent.
using MakeBrowser = std::function<QWidget*(QWidget* parent)>;

struct ReflectionDesign {
    QWidget* browser;
    QPushButton* course_button;  // 换一个课程发表
    QPushButton* text_button;    // 换一个内容发表
};
ReflectionDesign lay_out_reflection_window(QWidget* window, const MakeBrowser& make_browser);

struct PortalLoginDesign {
    QWidget* browser;
    QPushButton* confirm;  // 登录成功关闭窗口
};
PortalLoginDesign lay_out_portal_login_window(QWidget* window, const MakeBrowser& make_browser);

// The reflection windows' one random generator (the course drawn, the text drawn); a whole
// number from [low, high], `low` for an empty range.
int draw_between(int low, int high);

}  // namespace velmora
