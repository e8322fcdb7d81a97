#pragma once
// The study engine on a terminal: one line per change a user would watch, in UTF-8, with
// the time in front, readable on screen and in a log file. Or, for a program that watches
// (--status json), one JSON object a line with the whole state after every change (the
// schema is in the README).

#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "study/study_events.h"
#include "study/study_view.h"

namespace velmora {

// The text lines come from the main window's presenter (the same words as the window); the
// JSON lines from the study state the engine publishes.
class ConsoleView : public StudyView, public StudyListener {
public:
    enum class Output { text, json };
    ConsoleView(std::FILE* out, bool answer_yes, Output output = Output::text);

    void state_changed(const StudyState& state) override;
    void happened(StudyEvent event, const StudyNotice& notice) override;
    void set_account(const std::string& utf8_account);
    // The last line: the state the run ended in, its exit code and why (a word).
    void finish(int exit_code, const std::string& reason);

    // Called by end_program and by a failed login.
    std::function<void(int exit_code)> on_end;
    std::function<void()> on_login_failed;
    // The output's reader is gone (a closed pipe): called once; nothing is written after it.
    std::function<void()> on_output_lost;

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
    bool ask_yes_no(const std::string& text, const std::string& caption) override;
    void show_message(const std::string& text, const std::string& caption) override;
    void show_portal_login_window() override;
    void open_reflection_window() override;
    void end_program(int exit_code) override;

    // A line of the front-end's own, already UTF-8.
    void say(const std::string& utf8_text);

private:
    // After a write: a failed one means the reader is gone.
    void check_written();
    std::atomic<bool> output_lost_{false};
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
    // For the JSON lines.
    StudyState state_;
    const char* ended_as_ = nullptr;  // the stream's state once the run has ended
    std::string account_, message_, last_line_;  // UTF-8
};

}  // namespace velmora
