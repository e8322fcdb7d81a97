#pragma once
// The study engine on a terminal: one line per change a user would watch, in UTF-8, with
// the time in front, readable on screen and in a log file. Or, for a program that watches
// (--status json), one JSON object a line with the whole state after every change (the
// schema is in the README).

#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "study/study_view.h"

namespace velmora {

class ConsoleView : public StudyView {
public:
    enum class Output { text, json };
    ConsoleView(std::FILE* out, bool answer_yes, Output output = Output::text);

    // The JSON lines' states.
    enum class State {
        starting,
        logging_in,
        studying,
        waiting_for_portal,
        stopped_by_rule,
        ended,
        failed
    };
    void set_state(State state);
    void set_account(const std::string& utf8_account);
    // The last line: the state the run ended in, its exit code and why (a word).
    void finish(int exit_code, const std::string& reason);

    // Called by end_program and by a failed login.
    std::function<void(int exit_code)> on_end;
    std::function<void()> on_login_failed;

    void set_login_caption(const std::string& text) override;
    void show_login_group() override {}
    void set_logged_in_controls() override {}
    void set_account_text(const std::string& text) override;
    void set_busy_period(int) override {}
    void reset_busy_bar() override {}
    void set_label(StudyLabel label, const std::string& text) override;
    void set_plan_caption(const std::string& text) override;
    void set_playing_caption(const std::string& text) override;
    void set_course_tab(int) override {}
    void show_queue(const std::vector<std::string>& titles) override;
    void select_queue_item(int) override {}
    void show_playing_look() override {}
    void set_status(StatusPart part, const std::string& text) override;
    void set_notice(const std::string& text) override;
    void show_connection_trouble(const std::string& text) override;
    void note_trouble(const std::string& text) override;
    bool ask_yes_no(const std::string& text, const std::string& caption) override;
    void show_message(const std::string& text, const std::string& caption) override;
    void show_portal_login_window() override;
    void open_reflection_window() override;
    void end_program(int exit_code) override;
    void set_course_id(const std::string& id) override;

    // A line of the front-end's own, already UTF-8.
    void say(const std::string& utf8_text);

private:
    void print_gbk(const std::string& prefix, const std::string& gbk_text);
    void print_gbk_quiet(const std::string& prefix, const std::string& gbk_text);
    void show_line(const std::string& utf8_text);
    void emit_json(const std::string* exit_reason = nullptr, int exit_code = 0);

    std::FILE* out_;
    bool answer_yes_;
    std::mutex mutex_;
    std::map<StudyLabel, std::string> labels_;
    std::map<StatusPart, std::string> status_;
    Output output_;
    // For the JSON lines (UTF-8).
    State state_ = State::starting;
    std::string account_, course_title_, course_id_, message_, last_line_;
};

}  // namespace velmora
