#include "study/study_engine.h"

#include <algorithm>
#include <thread>

#include "base/blanks.h"
#include "base/log.h"
#include "base/numbers.h"
#include "portal/completed_courses.h"
#include "portal/course_lists.h"
#include "portal/credit_record.h"
#include "portal/login.h"
#include "portal/playback.h"
#include "study/study_rules.h"
#include "web/login_cipher.h"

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
    if (!deps_.now) {
        deps_.now = [] { return std::chrono::system_clock::now(); };
    }
    if (!deps_.steady_now) {
        deps_.steady_now = [] { return std::chrono::steady_clock::now(); };
    }
    const long long period = leading_integer(deps_.study_timer_period_ms);
    if (period <= 0 || period > max_study_period_ms) {
        // Without a period the clock would never start and the run would sit silent.
        log_warning("study clock: the notice record gives no usable period; using " +
                    std::to_string(default_study_period_ms) + " ms");
        deps_.study_timer_period_ms = std::to_string(default_study_period_ms);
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
    pending_ = Pending::none;
    session_.account_cipher = encrypt_login_field(account_text, deps_.login_field_key);
    session_.password_cipher = encrypt_login_field(password_text, deps_.login_field_key);
    const LoginPost posted =
        submit_login(portal_, session_.account_cipher, session_.password_cipher);
    LoginCheck check = check_login(portal_, session_);
    if (posted == LoginPost::failed && check == LoginCheck::not_logged_in) {
        check = LoginCheck::unreachable;  // the form never arrived: nothing was refused
    }
    if (check == LoginCheck::unreachable) {
        // Not a wrong password: the portal did not answer. Try again later.
        log_warning("login: the portal cannot be reached");
        view_.set_login_caption("帐号登录：无法连接门户网站");
        pending_account_ = account_text;
        pending_password_ = password_text;
        portal_failed(Pending::login);
        return;
    }
    portal_answered();
    if (check == LoginCheck::not_logged_in) {
        log_info("login: the portal shows no logged-in student");
        view_.set_busy_period(0);
        view_.show_login_group();
        view_.set_login_caption("帐号登录：登录失败请检查");
        view_.tell(Happening::login_failed, "帐号登录失败，请检查帐号和密码");
        view_.show_portal_login_window();
        return;
    }
    logged_out_ = false;
    logged_in_ = true;
    session_.hours_at_login.reset();  // a new login counts from its own figures
    view_.set_busy_period(500);
    view_.set_login_caption(trim_blanks(session_.login_name) + "登录成功");
    view_.set_logged_in_controls();
    view_.set_status(StatusPart::action, "   登录成功！正在加载课程");
    session_.account = trim_blanks(session_.login_name);
    session_.password = password_text;
    if (deps_.remember) {
        deps_.remember(session_);
    }
    // The hours at login come from a credit record that answered; until one does, the
    // since-login rule waits (a failed read is not zero hours).
    if (with_login([this] { return read_credit_record(portal_, credits_); }) ==
        ReadOutcome::answer) {
        session_.hours_at_login = leading_number(credits_.required_hours_done) +
                                  leading_number(credits_.elective_hours_done);
    }
    run_scheduler();
}

ReadOutcome StudyEngine::with_login(const std::function<ReadOutcome()>& read) {
    ReadOutcome outcome = read();
    if (outcome == ReadOutcome::logged_out && !session_.account_cipher.empty()) {
        log_info("portal: the session was lost; sending the login again");
        submit_login(portal_, session_.account_cipher, session_.password_cipher);
        outcome = read();
    }
    return outcome;
}

void StudyEngine::portal_failed(Pending what) {
    pending_ = what;
    if (what == Pending::pass) {
        set_clock(0);  // nothing plays until a pass has answered
    }
    std::chrono::milliseconds delay{leading_integer(deps_.study_timer_period_ms)};
    if (failures_ < deps_.retry_delays.size()) {
        delay = deps_.retry_delays[failures_];
    }
    // Measured on a clock that neither jumps nor stops counting across a suspend.
    const auto now = deps_.steady_now();
    if (!first_failure_) {
        first_failure_ = now;
    }
    const auto down_for =
        std::chrono::duration_cast<std::chrono::milliseconds>(now - *first_failure_);
    // Given up at the last try before the time would be over, not one wait after it.
    if (deps_.give_up_after && down_for + delay > *deps_.give_up_after) {
        const std::string minutes = std::to_string(
            std::chrono::duration_cast<std::chrono::minutes>(*deps_.give_up_after).count());
        log_error("portal: no answer for " + minutes + " minutes; giving up");
        view_.show_connection_trouble("门户网站" + minutes + "分钟无法连接，停止学习");
        stop(false);
        if (deps_.on_portal_unreachable) {
            deps_.on_portal_unreachable();
        }
        return;
    }
    ++failures_;
    if (failures_ == 3) {  // once an outage, after about a minute and a half of retries
        view_.tell(Happening::portal_unreachable, "门户网站暂时无法连接，学习助手会继续重试");
    }
    const long long seconds =
        std::max<long long>(1, std::chrono::ceil<std::chrono::seconds>(delay).count());
    log_warning("portal: no answer; trying again in " + std::to_string(seconds) + " s");
    view_.show_connection_trouble("无法连接门户网站，" + std::to_string(seconds) + "秒后重试");
    if (deps_.set_retry_timer) {
        deps_.set_retry_timer(delay);
    }
}

void StudyEngine::portal_answered() {
    failures_ = 0;
    first_failure_.reset();
}

void StudyEngine::retry() {
    if (ended_) {
        return;
    }
    const Pending what = pending_;
    pending_ = Pending::none;
    if (what == Pending::login) {
        log_in(pending_account_, pending_password_);
    } else if (what == Pending::pass) {
        run_scheduler();
    }
}

void StudyEngine::show_credit_figures() {
    set_label(StudyLabel::required_hours, credits_.required_hours_done);
    set_label(StudyLabel::elective_hours, credits_.elective_hours_done);
    set_label(StudyLabel::total_hours, number_text(leading_number(credits_.required_hours_done) +
                                                   leading_number(credits_.elective_hours_done)));
}

bool StudyEngine::refill_queue() {
    if (!queue_.empty()) {
        return true;
    }
    auto answered = [this](ReadOutcome (*fetch)(const PortalConnection&, CourseList&),
                           CourseList& list) {
        return with_login([&] { return fetch(portal_, list); }) == ReadOutcome::answer;
    };
    // 1. Refill an empty queue from the chosen list, topping the list up when it runs short.
    // Only a list the portal answered decides anything: a failed read is not "no courses".
    if (settings_.course_kind == CourseKind::required) {
        if (!answered(fetch_required_list, required_)) {
            return false;
        }
        if (required_.size() < 3) {
            if (with_login([this] { return start_unstudied_required_courses(portal_); }) !=
                    ReadOutcome::answer ||
                !answered(fetch_required_list, required_)) {
                return false;
            }
            queue_ = required_;
            if (required_.empty()) {
                settings_.course_kind =
                    CourseKind::elective;  // no required course left: electives for good
            }
        } else {
            queue_ = required_;
        }
    }
    if (settings_.course_kind == CourseKind::elective) {
        if (!answered(fetch_elective_list, elective_)) {
            return false;
        }
        if (elective_.size() < 5) {
            if (with_login([this] {
                    return choose_elective_courses(portal_, deps_.random_seed);
                }) != ReadOutcome::answer ||
                !answered(fetch_elective_list, elective_)) {
                return false;
            }
        }
        queue_ = elective_;
    }
    return true;
}

bool StudyEngine::read_figures() {
    // 2-3. The credit record (read twice, the second as the portal may lag) and today's
    // hours. The stop rules decide on them, so they must be the portal's answers.
    const auto read_credits = [this] { return read_credit_record(portal_, credits_); };
    const ReadOutcome first = with_login(read_credits);
    const ReadOutcome second = with_login(read_credits);
    if (first != ReadOutcome::answer && second != ReadOutcome::answer) {
        return false;
    }
    if (!session_.hours_at_login) {
        session_.hours_at_login = leading_number(credits_.required_hours_done) +
                                  leading_number(credits_.elective_hours_done);
    }
    const CivilDate today = civil_date_at(deps_.now(), deps_.portal_utc_offset);
    TodaysHours hours;
    with_login([&] {
        hours = read_todays_hours(portal_, completed_, today);
        return hours.outcome;
    });
    if (hours.outcome != ReadOutcome::answer) {
        return false;
    }
    todays_hours_ = hours.hours;
    return true;
}

void StudyEngine::run_scheduler() {
    if (ended_) {
        return;
    }
    pending_ = Pending::none;
    if (!refill_queue() || !read_figures()) {
        portal_failed(Pending::pass);
        return;
    }
    portal_answered();
    // 4. Credit figures.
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
    if (queue_.empty() || continue_choice_ == ContinueChoice::stop_for_today) {
        if (deps_.on_nothing_to_play) {
            deps_.on_nothing_to_play();
        }
        return;
    }
    // 8. Start the first course.
    const CourseEntry& first = queue_.front();
    view_.show_playing_look();
    view_.select_queue_item(0);
    if (settings_.course_kind == CourseKind::required) {
        view_.set_course_tab(0);
        view_.set_playing_caption("必修课未完成：" + std::to_string(required_.size()) +
                                  "门   (进度一分钟刷新一次)");
    } else {
        view_.set_course_tab(1);
        view_.set_playing_caption("选修课未完成：" + std::to_string(elective_.size()) +
                                  "门   (进度一分钟刷新一次)");
    }
    set_label(StudyLabel::todays_hours,
              "今天获取学时： " + number_text(static_cast<float>(todays_hours_)) + " 学时");
    view_.set_status(StatusPart::action, "正在播放：");
    view_.set_status(StatusPart::course, first.title);
    view_.set_course_id(first.user_course_id);
    const std::string course_id = first.user_course_id;
    progress_.length_minutes = first.length_minutes;
    if (!play_course(portal_, course_id, play_)) {
        // A course the portal was not told about would be studied for nothing.
        portal_failed(Pending::pass);
        return;
    }
    set_clock(static_cast<int>(leading_integer(deps_.study_timer_period_ms)));
    view_.set_status(StatusPart::video, "视频状态检测中。。。。");
    with_login([this] { return read_progress(portal_, play_, progress_); });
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
    // A failed read leaves the portal's count empty: the clock alone then ends the course.
    const ReadOutcome read = with_login([this] { return read_progress(portal_, play_, progress_); });
    view_.set_status(StatusPart::video, "视频播放中。。。。");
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
    // Only a count the portal gave: a failed read is not the portal counting nothing.
    if (read == ReadOutcome::answer &&
        login_stalled(label(StudyLabel::minutes_counted), label(StudyLabel::percent_done))) {
        log_info("study clock: the portal counts nothing; sending the login again");
        if (submit_login(portal_, session_.account_cipher, session_.password_cipher) !=
            LoginPost::accepted) {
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
        if (refresh_credits) {  // played to its end, not dropped for having no length
            view_.tell(Happening::course_finished, "课程学习完成：" + queue_.front().title);
        }
        queue_.erase(queue_.begin());
    }
    if (refresh_credits && with_login([this] { return read_credit_record(portal_, credits_); }) ==
                               ReadOutcome::answer) {
        show_credit_figures();
    }
    run_scheduler();
}

void StudyEngine::wait_five_seconds() {
    deps_.wait(std::chrono::milliseconds(5000));
}

void StudyEngine::end_program() {
    stop(true);
    view_.end_program(0);
}

bool StudyEngine::stop(bool log_out_now) {
    // Ended first and the clock stopped before the logout goes out: a tick or a retry in
    // between would log in again and leave a live session behind.
    ended_ = true;
    pending_ = Pending::none;
    set_clock(0);
    if (deps_.set_retry_timer) {
        deps_.set_retry_timer(std::chrono::milliseconds(0));
    }
    if (log_out_now && logged_in_ && !logged_out_) {
        log_out();
    }
    return logged_out_;
}

bool StudyEngine::power_off() {
    if (deps_.power_off && deps_.power_off()) {
        log_info("power-off: the system accepted the request");
        return true;
    }
    log_warning("power-off: the system refused the request or cannot be asked");
    view_.show_message("关机失败：系统没有接受关机请求", "信息");
    return false;
}

bool StudyEngine::apply_stop_rules() {
    const double total = total_hours();
    // 1. The total-hours target: asked on every pass until answered Yes.
    if (continue_choice_ != ContinueChoice::past_target && hours_reach(total, total_hours_target)) {
        view_.tell(Happening::target_reached, "总学时已经够：" + label(StudyLabel::total_hours));
        if (view_.ask_yes_no("总分已经够：" + label(StudyLabel::total_hours) + " 是否继续",
                             "信息")) {
            continue_choice_ = ContinueChoice::past_target;
        }
    }
    // 2. The daily five-hour rule.
    if (hours_reach(todays_hours_, daily_hours_limit) &&
        settings_.stop_mode == StopMode::daily_hours) {
        view_.tell(Happening::target_reached,
                   "今天获得学时：" + number_text(static_cast<float>(todays_hours_)) + "，已经够要求");
        if (settings_.daily_close_program) {
            view_.set_notice("软件设置了够5学时关闭程序，五秒后关闭！");
            wait_five_seconds();
            end_program();
            return false;
        }
        if (settings_.daily_shut_down) {
            view_.set_notice("软件设置了够5学时关闭电脑，五秒后关闭！");
            view_.tell(Happening::powering_off, "五秒后关闭电脑");
            wait_five_seconds();
            if (power_off()) {
                end_program();  // the machine is going down: no question, no next course
                return false;
            }
        }
        if (view_.ask_yes_no("今天获得学时：" + number_text(static_cast<float>(todays_hours_)) +
                                 "已经够要求，继续学时将无效！去发表思悟吧",
                             "信息")) {
            continue_choice_ = ContinueChoice::stop_for_today;
            view_.open_reflection_window();
        }
    }
    // 3. The total-hours rule.
    if (settings_.stop_mode == StopMode::total_hours) {
        if (settings_.close_at_total_hours > 0 &&
            hours_reach(total, settings_.close_at_total_hours)) {
            view_.tell(Happening::target_reached, "已达到设置的总学时");
            view_.set_notice("软件设置了够设置学时关闭程序，五秒后关闭！");
            wait_five_seconds();
            end_program();
            return false;
        }
        if (settings_.shut_down_at_total_hours > 0 &&
            hours_reach(total, settings_.shut_down_at_total_hours)) {
            view_.set_notice("软件设置了够" + std::to_string(settings_.shut_down_at_total_hours) +
                             "学时关闭电脑，五秒后关闭！");
            view_.tell(Happening::target_reached, "已达到设置的总学时");
            view_.tell(Happening::powering_off, "五秒后关闭电脑");
            wait_five_seconds();
            if (power_off()) {
                end_program();
                return false;
            }
        }
    }
    // 4. Five hours gained since the login close the program at once.
    if (settings_.daily_close_program && session_.hours_at_login &&
        hours_reach(total - *session_.hours_at_login, daily_hours_limit)) {
        view_.tell(Happening::target_reached, "登录以来已经获得5学时");
        end_program();
        return false;
    }
    return true;
}

bool StudyEngine::log_out() {
    if (velmora::log_out(portal_)) {
        logged_out_ = true;
    }
    return logged_out_;
}

}  // namespace velmora
