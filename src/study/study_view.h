#pragma once
// What the study engine shows and asks. The desktop windows and the console front-end each
// implement it. The figures, captions, queue and status parts come from the main window's
// presenter, which renders the study state; the login group, the busy bar, the notice line,
// questions and windows from the engine. Texts are GBK. Calls come on the engine thread:
// writes may be forwarded, questions block until answered.

#include <string>
#include <vector>

namespace velmora {

// The labels the engine writes (the main window's 标签 controls).
enum class StudyLabel {
    course_length,     // 标签2
    minutes_counted,   // 标签3
    percent_done,      // 标签4
    required_hours,    // 标签6
    elective_hours,    // 标签7
    total_hours,       // 标签15
    reflection_score,  // 标签22
    todays_hours,      // 标签25
};

// The three parts of the status bar 状态条1.
enum class StatusPart {
    action = 0,  // what the program does: logging in, playing
    course = 1,  // the course that plays
    video = 2,   // the video's state
};

class StudyView {
public:
    virtual ~StudyView() = default;

    // Login group (分组框3, 帐号组合框, 密码编辑框, 登陆按钮, 发表思悟按钮).
    virtual void set_login_caption(const std::string& text) = 0;
    virtual void show_login_group() = 0;
    // After a successful login the login controls are disabled and the reflection button enabled.
    virtual void set_logged_in_controls() = 0;
    // The portal refused a login the engine sent again (a password changed during the run):
    // the login controls are enabled again for the user.
    virtual void set_logged_out_controls() {}
    virtual void set_account_text(const std::string& text) = 0;

    // The busy animation (进度条时钟 period in ms, 0 stops; 进度条1 back to 0).
    virtual void set_busy_period(int milliseconds) = 0;
    virtual void reset_busy_bar() = 0;

    virtual void set_label(StudyLabel label, const std::string& text) = 0;
    virtual void set_plan_caption(const std::string& text) = 0;     // 分组框2
    virtual void set_playing_caption(const std::string& text) = 0;  // 分组框1
    virtual void set_course_tab(int index) = 0;  // 高级选择夹1: 0 required, 1 elective
    virtual void show_queue(const std::vector<std::string>& titles) = 0;  // 列表框1
    virtual void select_queue_item(int index) = 0;
    virtual void show_playing_look() = 0;  // 编辑框1 emptied and black, 图片框3 shown
    virtual void set_status(StatusPart part, const std::string& text) = 0;
    virtual void set_notice(const std::string& text) = 0;  // the notice line
    // What the portal does not give just now and when it is asked again (status line, log).
    virtual void show_connection_trouble(const std::string& text) = 0;
    // Nothing plays any more: 编辑框1 and 图片框3 back to how the window opened.
    virtual void show_idle_look() {}

    // A Yes/No question with the question icon; true for Yes.
    virtual bool ask_yes_no(const std::string& text, const std::string& caption) = 0;
    virtual void show_message(const std::string& text, const std::string& caption) = 0;

    virtual void show_portal_login_window() = 0;
    virtual void open_reflection_window() = 0;
    // Ends the program with this exit code (after the engine has logged out).
    virtual void end_program(int exit_code) = 0;
};

}  // namespace velmora
