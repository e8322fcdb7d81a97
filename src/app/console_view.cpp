#include "app/console_view.h"

#include <ctime>

#include "web/text_codec.h"

namespace velmora {

ConsoleView::ConsoleView(std::FILE* out, bool answer_yes) : out_(out), answer_yes_(answer_yes) {}

void ConsoleView::say(const std::string& utf8_text) {
    std::lock_guard lock(mutex_);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[16];
    std::strftime(stamp, sizeof stamp, "%H:%M:%S", &local);
    std::fprintf(out_, "[%s] %s\n", stamp, utf8_text.c_str());
    std::fflush(out_);
}

void ConsoleView::print_gbk(const std::string& prefix, const std::string& gbk_text) {
    say(prefix + gbk_to_utf8(gbk_text));
}

void ConsoleView::set_login_caption(const std::string& text) {
    print_gbk("登录：", text);
}

void ConsoleView::set_account_text(const std::string& text) {
    print_gbk("帐号：", text);
}

void ConsoleView::set_label(StudyLabel label, const std::string& text) {
    {
        std::lock_guard lock(mutex_);
        auto it = labels_.find(label);
        if (it != labels_.end() && it->second == text) {
            return;  // only changes are worth a line
        }
        labels_[label] = text;
    }
    switch (label) {
        case StudyLabel::course_length:
            say("当前视频时间：" + gbk_to_utf8(text) + " 分钟");
            break;
        case StudyLabel::minutes_counted:
            say("已完成分钟数：" + gbk_to_utf8(text) + " 分钟");
            break;
        case StudyLabel::percent_done:
            print_gbk("完成百分比：", text);
            break;
        case StudyLabel::required_hours:
            print_gbk("必修学时完成：", text);
            break;
        case StudyLabel::elective_hours:
            print_gbk("选修学时完成：", text);
            break;
        case StudyLabel::total_hours:
            print_gbk("总完成学时：", text);
            break;
        case StudyLabel::reflection_score:
            print_gbk("完成思悟分：", text);
            break;
        case StudyLabel::todays_hours:
            print_gbk("", text);
            break;
    }
}

void ConsoleView::set_plan_caption(const std::string& text) {
    print_gbk("", text);
}

void ConsoleView::set_playing_caption(const std::string& text) {
    print_gbk("", text);
}

void ConsoleView::show_queue(const std::vector<std::string>& titles) {
    std::string line = "课程队列（" + std::to_string(titles.size()) + "门）";
    for (size_t i = 0; i < titles.size(); ++i) {
        line += (i == 0 ? "：" : " / ") + gbk_to_utf8(titles[i]);
    }
    say(line);
}

void ConsoleView::set_status(StatusPart part, const std::string& text) {
    {
        std::lock_guard lock(mutex_);
        if (status_[part] == text) {
            return;
        }
        status_[part] = text;
    }
    // The engine's texts are GBK; this file's literals are UTF-8.
    const std::string utf8 = gbk_to_utf8(text);
    if (part == StatusPart::course) {
        say("正在播放：" + utf8);
    } else if (part != StatusPart::action || utf8.find("登录成功") != std::string::npos) {
        say(utf8);
    }
}

void ConsoleView::show_connection_trouble(const std::string& text) {
    print_gbk("", text);
}

void ConsoleView::set_notice(const std::string& text) {
    print_gbk("通知：", text);
}

bool ConsoleView::ask_yes_no(const std::string& text, const std::string& caption) {
    print_gbk(gbk_to_utf8(caption) + "？", text);
    say(answer_yes_ ? "回答：是" : "回答：否");
    return answer_yes_;
}

void ConsoleView::show_message(const std::string& text, const std::string& caption) {
    print_gbk(gbk_to_utf8(caption) + "：", text);
}

void ConsoleView::show_portal_login_window() {
    say("登录失败：门户网站没有显示已登录的学员（请检查帐号和密码）");
    if (on_login_failed) {
        on_login_failed();
    }
}

void ConsoleView::open_reflection_window() {
    say("今天的学时已够，请去门户网站发表思悟。");
}

void ConsoleView::end_program(int exit_code) {
    say("程序结束");
    if (on_end) {
        on_end(exit_code);
    }
}

}  // namespace velmora
