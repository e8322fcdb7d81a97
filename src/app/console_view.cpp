#include "app/console_view.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <ctime>

#include "base/numbers.h"
#include "base/printable.h"
#include "web/text_codec.h"

namespace velmora {

namespace {

const char* state_name(ConsoleView::State state) {
    switch (state) {
        case ConsoleView::State::starting:
            return "starting";
        case ConsoleView::State::logging_in:
            return "logging_in";
        case ConsoleView::State::studying:
            return "studying";
        case ConsoleView::State::waiting_for_portal:
            return "waiting_for_portal";
        case ConsoleView::State::stopped_by_rule:
            return "stopped_by_rule";
        case ConsoleView::State::ended:
            return "ended";
        case ConsoleView::State::failed:
            return "failed";
    }
    return "starting";
}

// A figure the labels hold as text ("17.5", "33.3%", "今天获取学时： 2 学时"): null when
// there is none yet.
nlohmann::json figure(const std::string& gbk_text) {
    const size_t digit = gbk_text.find_first_of("0123456789");
    if (digit == std::string::npos) {
        return nullptr;
    }
    return leading_number(gbk_text.substr(digit));
}

}  // namespace

ConsoleView::ConsoleView(std::FILE* out, bool answer_yes, Output output)
    : out_(out), answer_yes_(answer_yes), output_(output) {}

void ConsoleView::set_state(State state) {
    {
        std::lock_guard lock(mutex_);
        state_ = state;
    }
    emit_json();
}

void ConsoleView::set_account(const std::string& utf8_account) {
    std::lock_guard lock(mutex_);
    account_ = utf8_account;
}

void ConsoleView::set_course_id(const std::string& id) {
    {
        std::lock_guard lock(mutex_);
        course_id_ = id;
    }
    emit_json();
}

void ConsoleView::finish(int exit_code, const std::string& reason) {
    {
        std::lock_guard lock(mutex_);
        if (exit_code != 0 && exit_code != 130) {  // 130: asked to stop, not a failure
            state_ = State::failed;
        } else if (state_ != State::stopped_by_rule) {
            state_ = State::ended;
        }
    }
    emit_json(&reason, exit_code);
}

// One object with the whole state, written when it differs from the last one written.
void ConsoleView::emit_json(const std::string* exit_reason, int exit_code) {
    if (output_ != Output::json) {
        return;
    }
    std::lock_guard lock(mutex_);
    auto label = [this](StudyLabel l) {
        auto it = labels_.find(l);
        return it == labels_.end() ? std::string{} : it->second;
    };
    nlohmann::json course = nullptr;
    if (!course_title_.empty()) {
        const nlohmann::json length = figure(label(StudyLabel::course_length));
        const nlohmann::json percent = figure(label(StudyLabel::percent_done));
        nlohmann::json portal_minutes = nullptr;
        if (length.is_number() && percent.is_number()) {
            // The portal's count, as the percentage it gives of the length.
            portal_minutes = std::round(length.get<double>() * percent.get<double>()) / 100;
        }
        course = {{"title", course_title_},
                  {"id", course_id_},
                  {"length_minutes", length},
                  {"portal_minutes", portal_minutes},
                  {"clock_minutes", figure(label(StudyLabel::minutes_counted))},
                  {"percent", percent}};
    }
    nlohmann::json line = {
        {"schema", 1},
        {"account", account_},
        {"state", state_name(state_)},
        {"course", course},
        {"hours",
         {{"today", figure(label(StudyLabel::todays_hours))},
          {"required", figure(label(StudyLabel::required_hours))},
          {"elective", figure(label(StudyLabel::elective_hours))},
          {"total", figure(label(StudyLabel::total_hours))},
          {"reflection_score", figure(label(StudyLabel::reflection_score))}}},
        {"message", message_}};
    if (exit_reason != nullptr) {
        line["exit"] = {{"code", exit_code}, {"reason", *exit_reason}};
    }
    // Texts that are not UTF-8 are written with replacement characters, never thrown on.
    const std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (text == last_line_) {
        return;
    }
    last_line_ = text;
    const std::time_t now = std::time(nullptr);
    char stamp[32];
    std::tm utc{};
    gmtime_r(&now, &utc);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    line["time"] = stamp;
    std::fprintf(out_, "%s\n",
                 line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    std::fflush(out_);
}

void ConsoleView::say(const std::string& utf8_text) {
    if (output_ == Output::json) {
        {
            std::lock_guard lock(mutex_);
            message_ = printable_utf8(utf8_text);
        }
        emit_json();
        return;
    }
    show_line(utf8_text);
}

// A line of state: in the JSON lines it is in the fields, not the message.
void ConsoleView::show_line(const std::string& utf8_text) {
    if (output_ == Output::json) {
        emit_json();
        return;
    }
    std::lock_guard lock(mutex_);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[16];
    std::strftime(stamp, sizeof stamp, "%H:%M:%S", &local);
    std::fprintf(out_, "[%s] %s\n", stamp, printable_utf8(utf8_text).c_str());
    std::fflush(out_);
}

void ConsoleView::print_gbk(const std::string& prefix, const std::string& gbk_text) {
    say(prefix + gbk_to_utf8(gbk_text));
}

void ConsoleView::print_gbk_quiet(const std::string& prefix, const std::string& gbk_text) {
    show_line(prefix + gbk_to_utf8(gbk_text));
}

void ConsoleView::set_login_caption(const std::string& text) {
    print_gbk_quiet("登录：", text);
}

void ConsoleView::set_account_text(const std::string& text) {
    print_gbk_quiet("帐号：", text);
}

void ConsoleView::set_label(StudyLabel label, const std::string& text) {
    {
        std::lock_guard lock(mutex_);
        auto it = labels_.find(label);
        if (it != labels_.end() && it->second == text) {
            return;  // only changes are worth a line
        }
        labels_[label] = text;
        if (label == StudyLabel::minutes_counted && state_ == State::waiting_for_portal) {
            state_ = State::studying;  // the clock goes on: the portal answers again
        }
    }
    switch (label) {
        case StudyLabel::course_length:
            show_line("当前视频时间：" + gbk_to_utf8(text) + " 分钟");
            break;
        case StudyLabel::minutes_counted:
            show_line("已完成分钟数：" + gbk_to_utf8(text) + " 分钟");
            break;
        case StudyLabel::percent_done:
            print_gbk_quiet("完成百分比：", text);
            break;
        case StudyLabel::required_hours:
            print_gbk_quiet("必修学时完成：", text);
            break;
        case StudyLabel::elective_hours:
            print_gbk_quiet("选修学时完成：", text);
            break;
        case StudyLabel::total_hours:
            print_gbk_quiet("总完成学时：", text);
            break;
        case StudyLabel::reflection_score:
            print_gbk_quiet("完成思悟分：", text);
            break;
        case StudyLabel::todays_hours:
            print_gbk_quiet("", text);
            break;
    }
}

void ConsoleView::set_plan_caption(const std::string& text) {
    print_gbk_quiet("", text);
}

void ConsoleView::set_playing_caption(const std::string& text) {
    print_gbk_quiet("", text);
}

void ConsoleView::show_queue(const std::vector<std::string>& titles) {
    std::string line = "课程队列（" + std::to_string(titles.size()) + "门）";
    for (size_t i = 0; i < titles.size(); ++i) {
        line += (i == 0 ? "：" : " / ") + gbk_to_utf8(titles[i]);
    }
    show_line(line);
}

void ConsoleView::set_status(StatusPart part, const std::string& text) {
    {
        std::lock_guard lock(mutex_);
        if (status_[part] == text) {
            return;
        }
        status_[part] = text;
        if (part == StatusPart::course) {
            course_title_ = printable_utf8(gbk_to_utf8(text));
            course_id_.clear();
            if (!text.empty() && state_ != State::stopped_by_rule) {
                state_ = State::studying;
            }
        }
    }
    // The engine's texts are GBK; this file's literals are UTF-8.
    const std::string utf8 = gbk_to_utf8(text);
    if (part == StatusPart::course) {
        show_line("正在播放：" + utf8);
    } else if (part != StatusPart::action || utf8.find("登录成功") != std::string::npos) {
        show_line(utf8);
    }
}

void ConsoleView::show_connection_trouble(const std::string& text) {
    {
        std::lock_guard lock(mutex_);
        state_ = State::waiting_for_portal;
    }
    print_gbk("", text);
}

void ConsoleView::note_trouble(const std::string& text) {
    print_gbk("", text);  // the study goes on: the state stays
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
    {
        std::lock_guard lock(mutex_);
        state_ = State::stopped_by_rule;  // the engine ends the program only for a stop rule
    }
    say("程序结束");
    if (on_end) {
        on_end(exit_code);
    }
}

}  // namespace velmora
