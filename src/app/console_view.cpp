/*
 * Turns the study engine's callbacks into output on one stream, as timed text lines or as JSON
 * status lines. Texts reach it through say and show_line, which both choose by output mode: text
 * mode prints the line, while JSON mode writes the whole stored state, with the text kept as its
 * message only when it came through say. Engine texts arrive in GBK and are converted before they
 * join the UTF-8 literals here. One non-recursive mutex guards the stored state and the writing,
 * so a method that stores something must release it before calling say, show_line or emit_json.
 */
#include "app/console_view.h"

#include <cmath>
#include <ctime>

#include "base/calendar.h"
#include "base/numbers.h"
#include "base/printable.h"
#include "run/status_stream.h"
#include "study/study_words.h"
#include "web/text_codec.h"

namespace velmora {

ConsoleView::ConsoleView(std::FILE* out, bool answer_yes, Output output)
    : out_(out), answer_yes_(answer_yes), output_(output) {}

void ConsoleView::state_changed(const StudyState& state) {
    {
        // The old notice must be compared before state_ is replaced. A state that repeats the same
        // notice leaves message_ alone, so words set by say since then survive.
        std::lock_guard lock(mutex_);
        // The engine's last message (a trouble, a course set aside) is the stream's message
        // until the front-end says something of its own.
        if (state.notice && state.notice != state_.notice) {
            message_ = printable_utf8(gbk_to_utf8(notice_words(state.notice)));
        }
        state_ = state;
    }
    emit_json();
}

void ConsoleView::happened(StudyEvent event, const StudyNotice& notice) {
    // A course set aside: the status line moves on to the next course at once. A rest: said
    // with the time it ends, as the window's status line says it.
    if (event == StudyEvent::course_set_aside || event == StudyEvent::resting ||
        event == StudyEvent::credit_revoked || event == StudyEvent::credit_not_counted) {
        print_gbk("", notice_words(notice));
    }
}

void ConsoleView::set_account(const std::string& utf8_account) {
    std::lock_guard lock(mutex_);
    account_ = utf8_account;
}

void ConsoleView::finish(int exit_code, const std::string& reason) {
    {
        // Exit code 0 or 130 after stopped_by_rule leaves ended_as_ null, so emit_json still
        // reports the phase's own state. In text mode this method prints nothing.
        std::lock_guard lock(mutex_);
        if (exit_code != 0 && exit_code != 130) {  // 130: asked to stop, not a failure
            ended_as_ = "failed";
        } else if (state_.phase != StudyPhase::stopped_by_rule) {
            ended_as_ = "ended";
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
    StreamStatus status;
    status.state = ended_as_ ? ended_as_ : stream_state(state_.phase);
    status.study = state_;
    status.account = account_;
    status.message = message_;
    status.queue_size = state_.queue.size();
    if (exit_reason != nullptr) {
        status.exit_code = exit_code;
        status.exit_reason = *exit_reason;
    }
    // The comparison line is built without a time; with one, two equal states would differ merely
    // by the clock and the duplicate check would not hold.
    const std::string text = write_status_line(status, std::nullopt);
    if (text == last_line_) {
        return;
    }
    last_line_ = text;
    if (output_lost_) {
        return;
    }
    std::fprintf(out_, "%s\n",
                 write_status_line(status, std::chrono::system_clock::now()).c_str());
    check_written();
}

void ConsoleView::check_written() {
    // Flushing after each line gets it to the reader at once and brings a write error to light
    // here. The exchange lets just the first failure reach the callback. Both callers hold mutex_,
    // so on_output_lost must not call back into a method that locks it.
    if ((std::fflush(out_) != 0 || std::ferror(out_)) && !output_lost_.exchange(true) &&
        on_output_lost) {
        on_output_lost();
    }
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
    // The lock also covers the write, so lines from different threads cannot mix.
    std::lock_guard lock(mutex_);
    const std::tm local = local_calendar(std::time(nullptr));
    char stamp[16];
    std::strftime(stamp, sizeof stamp, "%H:%M:%S", &local);
    if (output_lost_) {
        return;
    }
    std::fprintf(out_, "[%s] %s\n", stamp, printable_utf8(utf8_text).c_str());
    check_written();
}

// The prefix must already be UTF-8, since only the second argument is converted; callers with a
// GBK caption convert it first.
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
        // A label seen for the first time is printed even when its text is empty, because find
        // tells a missing entry from an empty one.
        std::lock_guard lock(mutex_);
        auto it = labels_.find(label);
        if (it != labels_.end() && it->second == text) {
            return;  // only changes are worth a line
        }
        labels_[label] = text;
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
    // Two titles A and B give "课程队列（2门）：A / B"; an empty list gives just "课程队列（0门）".
    std::string line = "课程队列（" + std::to_string(titles.size()) + "门）";
    for (size_t i = 0; i < titles.size(); ++i) {
        line += (i == 0 ? "：" : " / ") + gbk_to_utf8(titles[i]);
    }
    show_line(line);
}

void ConsoleView::set_status(StatusPart part, const std::string& text) {
    {
        std::lock_guard lock(mutex_);
        // Indexing creates an empty entry, so an empty first text counts as unchanged and prints
        // nothing.
        if (status_[part] == text) {
            return;
        }
        status_[part] = text;
    }
    // The engine's texts are GBK; this file's literals are UTF-8.
    const std::string utf8 = gbk_to_utf8(text);
    // An empty course text is stored but not shown, so the same title prints again when it
    // returns. Of the action texts, only those containing "登录成功" get a line.
    if (part == StatusPart::course) {
        if (!utf8.empty()) {
            show_line("正在播放：" + utf8);
        }
    } else if (part != StatusPart::action || utf8.find("登录成功") != std::string::npos) {
        show_line(utf8);
    }
}

void ConsoleView::show_connection_trouble(const std::string& text) {
    print_gbk("", text);
}

void ConsoleView::set_notice(const std::string& text) {
    print_gbk("通知：", text);
}

bool ConsoleView::ask_yes_no(const std::string& text, const std::string& caption) {

    // Nothing waits for input: the answer was fixed at construction. In JSON mode the question and
    // the answer are two successive messages, the second replacing the first.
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
    // The closing words go out before the callback, which may end the run; this method itself does
    // not exit.
    say("程序结束");
    if (on_end) {
        on_end(exit_code);
    }
}

}  // namespace velmora
