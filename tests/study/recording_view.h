/*
 * Keeps what a study engine asks its view to display in plain public members, so a test can drive
 * the engine and then compare them. Calls that follow one another append to lists, calls that
 * replace a text or number overwrite the last one, and window openings are counted. Questions are
 * the one place where data flows back: the test queues answers beforehand and the engine's call
 * takes them from the front.
 */
#pragma once
// A study view that records what the engine shows and answers its questions from a list.

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "study/study_events.h"
#include "study/study_view.h"
#include "study/study_words.h"

namespace velmora::test {

// Also a listener of the engine's state and events, as a front-end is.
class RecordingView : public StudyView, public StudyListener {
public:
    std::vector<StudyState> states;  // as published
    int idle_looks = 0;
    // Holds the last text per label; earlier texts are lost, unlike in the lists.
    std::map<StudyLabel, std::string> labels;
    // Keyed by the StatusPart's number. A part never set has no entry, which a test can check with
    // count(); operator[] would insert an empty one.
    std::map<int, std::string> status;
    std::vector<std::string> queue;
    std::vector<std::string> questions;
    std::deque<bool> answers;  // answered in order; No when none is left
    std::vector<std::string> notices;
    std::vector<std::string> troubles;
    std::vector<std::pair<StudyEvent, std::string>> told;  // the engine's events
    std::vector<std::string> messages;
    std::string login_caption, plan_caption, playing_caption, account_text;
    int course_tab = -1;
    int busy_period = -1;
    int portal_login_windows = 0;
    int reflection_windows = 0;
    // -1 means end_program() has not been called. The call only stores the code and returns, so
    // control goes back to the engine.
    int exit_code = -1;
    bool logged_in_controls = false;

    void set_login_caption(const std::string& t) override { login_caption = t; }
    void show_login_group() override {}
    void set_logged_in_controls() override { logged_in_controls = true; }
    void set_account_text(const std::string& t) override { account_text = t; }
    void set_busy_period(int ms) override { busy_period = ms; }
    void reset_busy_bar() override {}
    void set_label(StudyLabel l, const std::string& t) override { labels[l] = t; }
    void set_plan_caption(const std::string& t) override { plan_caption = t; }
    void set_playing_caption(const std::string& t) override { playing_caption = t; }
    void set_course_tab(int i) override { course_tab = i; }
    void show_queue(const std::vector<std::string>& t) override { queue = t; }
    void select_queue_item(int) override {}
    void show_playing_look() override {}
    void set_status(StatusPart part, const std::string& t) override {
        status[static_cast<int>(part)] = t;
    }
    void set_notice(const std::string& t) override { notices.push_back(t); }
    void show_connection_trouble(const std::string& t) override { troubles.push_back(t); }
    void state_changed(const StudyState& state) override { states.push_back(state); }
    void happened(StudyEvent what, const StudyNotice& notice) override {
        told.emplace_back(what, notice_words(notice));
    }
    void show_idle_look() override { ++idle_looks; }
    size_t told_of(StudyEvent what) const {
        size_t n = 0;
        for (const auto& t : told) {
            n += t.first == what ? 1 : 0;
        }
        return n;
    }
    std::function<void()> on_question;  // runs while the question is open
    bool ask_yes_no(const std::string& text, const std::string&) override {
        questions.push_back(text);
        // Runs after the question is recorded and before an answer is taken, so the callback can
        // still queue the answer. The test for an empty function is needed because calling one
        // throws.
        if (on_question)
            on_question();
        if (answers.empty())
            return false;
        const bool yes = answers.front();
        answers.pop_front();
        return yes;
    }
    void show_message(const std::string& t, const std::string&) override { messages.push_back(t); }
    void show_portal_login_window() override { ++portal_login_windows; }
    void open_reflection_window() override { ++reflection_windows; }
    void end_program(int code) override { exit_code = code; }
};

}  // namespace velmora::test
