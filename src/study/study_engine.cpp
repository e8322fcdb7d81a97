#include "study/study_engine.h"

#include <thread>

#include "portal/completed_courses.h"
#include "portal/course_lists.h"
#include "portal/credit_record.h"
#include "portal/login.h"
#include "portal/playback.h"
#include "study/study_rules.h"
#include "web/blanks.h"
#include "web/log.h"
#include "web/login_cipher.h"
#include "web/numbers.h"

namespace velmora {

StudyEngine::StudyEngine(StudyEngineDeps deps, StudySettings settings)
    : deps_(std::move(deps)), portal_(*deps_.portal), view_(*deps_.view), settings_(settings) {
    if (deps_.login_field_key.empty()) {
        deps_.login_field_key = default_login_field_key;
    }
    if (!deps_.wait) {
        deps_.wait = [](std::chrono::milliseconds duration) {
            std::this_thread::sleep_for(duration);
        };
    }
}

std::string StudyEngine::label(StudyLabel which) const {
    auto it = labels_.find(which);
    return it == labels_.end() ? std::string("0") : it->second;  // the labels start at "0"
}

void StudyEngine::set_label(StudyLabel which, const std::string& text) {
    labels_[which] = text;
    view_.set_label(which, text);
}

void StudyEngine::set_clock(int period_ms) {
    clock_period_ = period_ms;
    if (deps_.set_clock_period) {
        deps_.set_clock_period(period_ms);
    }
}

double StudyEngine::total_hours() const {
    return leading_number(label(StudyLabel::total_hours));
}

void StudyEngine::log_in(const std::string& account_text, const std::string& password_text) {
    if (ended_) {
        return;
    }
    session_.account_cipher = encrypt_login_field(account_text, deps_.login_field_key);
    session_.password_cipher = encrypt_login_field(password_text, deps_.login_field_key);
    submit_login(portal_, session_.account_cipher, session_.password_cipher);
    if (!check_login(portal_, session_)) {
        log_info("login: the portal shows no logged-in student");
        view_.set_busy_period(0);
        view_.show_login_group();
        view_.set_login_caption("帐号登录：登录失败请检查");
        view_.show_portal_login_window();
        return;
    }
    view_.set_busy_period(500);
    view_.set_login_caption(trim_blanks(session_.login_name) + "登录成功");
    view_.set_logged_in_controls();
    view_.set_status(0, "   登录成功！正在加载课程");
    session_.account = trim_blanks(session_.login_name);
    session_.password = password_text;
    if (deps_.remember) {
        deps_.remember(session_);
    }
    read_credit_record(portal_, credits_);
    session_.hours_at_login = static_cast<float>(leading_number(credits_.required_hours_done)) +
                              static_cast<float>(leading_number(credits_.elective_hours_done));
    run_scheduler();
}

void StudyEngine::show_credit_figures() {
    set_label(StudyLabel::required_hours, credits_.required_hours_done);
    set_label(StudyLabel::elective_hours, credits_.elective_hours_done);
    set_label(StudyLabel::total_hours, number_text(leading_number(credits_.required_hours_done) +
                                                   leading_number(credits_.elective_hours_done)));
}

void StudyEngine::run_scheduler() {
    if (ended_) {
        return;
    }
    // 1. Refill an empty queue from the chosen list, topping the list up when it runs short.
    if (queue_.empty()) {
        if (settings_.course_kind == 1) {
            fetch_required_list(portal_, required_);
            if (required_.size() < 3) {
                start_unstudied_required_courses(portal_);
                fetch_required_list(portal_, required_);
                queue_ = required_;
                if (required_.empty()) {
                    settings_.course_kind = 2;  // no required course left: electives for good
                }
            } else {
                queue_ = required_;
            }
        }
        if (settings_.course_kind == 2) {
            fetch_elective_list(portal_, elective_);
            if (elective_.size() < 5) {
                choose_elective_courses(portal_, deps_.random_seed);
                fetch_elective_list(portal_, elective_);
            }
            queue_ = elective_;
        }
    }
    // 2-4. Credit figures and today's hours.
    read_credit_record(portal_, credits_);
    read_credit_record(portal_, credits_);
    todays_hours_ = read_todays_hours(portal_, completed_);
    show_credit_figures();
    set_label(StudyLabel::reflection_score, credits_.reflection_score);
    view_.set_plan_caption("计划总学时：" + credits_.planned_hours + " 学时 计划总学分：" +
                           credits_.planned_credits + " 学分  学员： " + credits_.student_name +
                           "  （学时可能延迟刷新）");
    // 5. Stop rules.
    if (!apply_stop_rules()) {
        return;
    }
    // 6-7. A new course starts from nothing; the queue is shown.
    progress_.minutes_done = "0";
    progress_.length_minutes = "0";
    std::vector<std::string> titles;
    for (const auto& entry : queue_) {
        titles.push_back(entry.title);
    }
    view_.show_queue(titles);
    if (queue_.empty() || continue_choice_ == 2) {
        if (deps_.on_nothing_to_play) {
            deps_.on_nothing_to_play();
        }
        return;
    }
    // 8. Start the first course.
    const CourseEntry& first = queue_.front();
    view_.show_playing_look();
    view_.select_queue_item(0);
    if (settings_.course_kind == 1) {
        view_.set_course_tab(0);
        view_.set_playing_caption("必修课未完成：" + std::to_string(required_.size()) +
                                  "门   (进度一分钟刷新一次)");
    } else {
        view_.set_course_tab(1);
        view_.set_playing_caption("选修课未完成：" + std::to_string(elective_.size()) +
                                  "门   (进度一分钟刷新一次)");
    }
    set_label(StudyLabel::todays_hours, "今天获取学时： " + number_text(todays_hours_) + " 学时");
    view_.set_status(0, "正在播放：");
    view_.set_status(1, first.title);
    const std::string course_id = first.user_course_id;
    progress_.length_minutes = first.length_minutes;
    play_course(portal_, course_id, play_);
    set_clock(static_cast<int>(leading_integer(deps_.study_timer_period_ms)));
    view_.set_status(2, "视频状态检测中。。。。");
    read_progress(portal_, play_, progress_);
    set_label(StudyLabel::course_length, progress_.length_minutes);
    set_label(StudyLabel::minutes_counted, progress_.minutes_done);
    if (!progress_.minutes_done.empty()) {
        clock_minutes_ = static_cast<float>(leading_integer(progress_.minutes_done));
    }
    set_label(StudyLabel::percent_done,
              percent_text(progress_.minutes_done, progress_.length_minutes));
    view_.set_busy_period(0);
    view_.reset_busy_bar();
}

void StudyEngine::tick() {
    if (ended_) {
        return;
    }
    read_progress(portal_, play_, progress_);
    view_.set_status(2, "视频播放中。。。。");
    clock_minutes_ += clock_step_minutes;
    // After a finished course the rest of the tick judges the course the scheduler started;
    // when it started none there is nothing left to judge (a "0" length would otherwise
    // drop a queued course and run a second pass).
    if (done_by_clock(clock_minutes_, progress_.length_minutes)) {
        finish_course(true);
        if (ended_ || clock_period_ == 0)
            return;
    }
    if (done_by_portal(progress_.minutes_done, progress_.length_minutes)) {
        finish_course(true);
        if (ended_ || clock_period_ == 0)
            return;
    }
    set_label(StudyLabel::course_length, progress_.length_minutes);
    set_label(StudyLabel::minutes_counted, number_text(clock_minutes_));
    set_label(StudyLabel::percent_done,
              percent_text(progress_.minutes_done, progress_.length_minutes));
    if (login_stalled(label(StudyLabel::minutes_counted), label(StudyLabel::percent_done))) {
        log_info("study clock: the portal counts nothing; sending the login again");
        if (!submit_login(portal_, session_.account_cipher, session_.password_cipher)) {
            submit_login(portal_, session_.account_cipher, session_.password_cipher);
        }
    }
    if (has_no_length(progress_.length_minutes)) {
        finish_course(false);
    }
}

void StudyEngine::finish_course(bool refresh_credits) {
    if (ended_) {
        return;
    }
    clock_minutes_ = 0;
    set_clock(0);
    if (!queue_.empty()) {
        queue_.erase(queue_.begin());
    }
    if (refresh_credits) {
        read_credit_record(portal_, credits_);
        show_credit_figures();
    }
    run_scheduler();
}

void StudyEngine::wait_five_seconds() {
    deps_.wait(std::chrono::milliseconds(5000));
}

void StudyEngine::end_program() {
    ended_ = true;
    set_clock(0);
    log_out();
    view_.end_program(0);
}

bool StudyEngine::apply_stop_rules() {
    const double total = total_hours();
    // 1. The total-hours target: asked on every pass until answered Yes.
    if (continue_choice_ != 1 && reaches(total, total_hours_target)) {
        if (view_.ask_yes_no("总分已经够：" + label(StudyLabel::total_hours) + " 是否继续",
                             "信息")) {
            continue_choice_ = 1;
        }
    }
    // 2. The daily five-hour rule.
    if (reaches(todays_hours_, daily_hours_limit) && settings_.stop_mode == 1) {
        if (settings_.daily_close_program == 1) {
            view_.set_notice("软件设置了够5学时关闭程序，五秒后关闭！");
            wait_five_seconds();
            end_program();
            return false;
        }
        if (settings_.daily_shut_down == 1) {
            view_.set_notice("软件设置了够5学时关闭电脑，五秒后关闭！");
            wait_five_seconds();
            if (deps_.power_off) {
                deps_.power_off();
            }
        }
        if (view_.ask_yes_no("今天获得学时：" + number_text(todays_hours_) +
                                 "已经够要求，继续学时将无效！去发表思悟吧",
                             "信息")) {
            continue_choice_ = 2;
            view_.open_reflection_window();
        }
    }
    // 3. The total-hours rule.
    if (settings_.stop_mode == 2) {
        if (settings_.close_at_total_hours > 0 && reaches(total, settings_.close_at_total_hours)) {
            view_.set_notice("软件设置了够设置学时关闭程序，五秒后关闭！");
            wait_five_seconds();
            end_program();
            return false;
        }
        if (settings_.shut_down_at_total_hours > 0 &&
            reaches(total, settings_.shut_down_at_total_hours)) {
            view_.set_notice("软件设置了够" + std::to_string(settings_.shut_down_at_total_hours) +
                             "学时关闭电脑，五秒后关闭！");
            wait_five_seconds();
            if (deps_.power_off) {
                deps_.power_off();
            }
        }
    }
    // 4. Five hours gained since the login close the program at once.
    if (settings_.daily_close_program == 1 &&
        reaches(total - session_.hours_at_login, daily_hours_limit)) {
        end_program();
        return false;
    }
    return true;
}

void StudyEngine::log_out() {
    velmora::log_out(portal_);
}

}  // namespace velmora
