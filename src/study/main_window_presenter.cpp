#include "study/main_window_presenter.h"

#include "base/numbers.h"
#include "study/study_words.h"

namespace velmora {

void MainWindowPresenter::label(StudyLabel which, const std::string& text) {
    auto it = labels_.find(which);
    if (it == labels_.end() || it->second != text) {
        labels_[which] = text;
        view_.set_label(which, text);
    }
}

void MainWindowPresenter::status(StatusPart part, const std::string& text) {
    auto it = status_.find(part);
    if (it == status_.end() || it->second != text) {
        status_[part] = text;
        view_.set_status(part, text);
    }
}

void MainWindowPresenter::state_changed(const StudyState& state) {
    const StudyHours& hours = state.hours;
    const std::string trouble = notice_words(state.trouble);
    // The credit labels show the page's own texts; the total is the sum of their numbers.
    if (hours.required) {
        label(StudyLabel::required_hours, hours.required_text);
    }
    if (hours.elective) {
        label(StudyLabel::elective_hours, hours.elective_text);
    }
    if (const auto total = hours.total()) {
        label(StudyLabel::total_hours, number_text(*total));
    }
    if (hours.reflection_score) {
        label(StudyLabel::reflection_score, hours.reflection_score_text);
    }
    if (state.plan) {
        const std::string caption = "计划总学时：" + state.plan->planned_hours +
                                    " 学时 计划总学分：" + state.plan->planned_credits +
                                    " 学分  学员： " + state.plan->student_name +
                                    "  （学时可能延迟刷新）";
        if (plan_caption_ != caption) {
            plan_caption_ = caption;
            view_.set_plan_caption(caption);
        }
    }
    if (!queue_ || *queue_ != state.queue) {
        queue_ = state.queue;
        view_.show_queue(state.queue);
    }
    // What the portal does not give just now, said once each time it changes.
    if (!trouble.empty() && trouble_ != trouble) {
        view_.show_connection_trouble(trouble);
        status_[StatusPart::action] = trouble;
    }
    trouble_ = trouble;

    if (state.course) {
        const PlayingCourse& course = *state.course;
        if (course_id_ != course.id) {
            // A course starts: the playing look, its row, its tab and caption.
            course_id_ = course.id;
            idle_for_.reset();
            view_.show_playing_look();
            view_.select_queue_item(0);
            const bool required = state.kind == CourseKind::required;
            view_.set_course_tab(required ? 0 : 1);
            const std::string caption = (required ? "必修课未完成：" : "选修课未完成：") +
                                        std::to_string(state.unfinished) +
                                        "门   (进度一分钟刷新一次)";
            if (playing_caption_ != caption) {
                playing_caption_ = caption;
                view_.set_playing_caption(caption);
            }
        }
        label(StudyLabel::todays_hours,
              "今天获取学时： " + number_text(static_cast<float>(hours.today.value_or(0))) +
                  " 学时");
        if (trouble.empty()) {
            status(StatusPart::action, "正在播放：");
        }
        status(StatusPart::course, course.title);
        if (!course.opened) {
            return;  // its figures come once the portal was told and its count read
        }
        status(StatusPart::video, course.ticked ? "视频播放中。。。。" : "视频状态检测中。。。。");
        label(StudyLabel::course_length, course.length_text);
        // Before the first tick the count is the portal's, after it the clock's.
        label(StudyLabel::minutes_counted,
              course.ticked ? number_text(course.clock_minutes) : course.portal_minutes_text);
        label(StudyLabel::percent_done, number_text(course.percent()) + "%");
        return;
    }
    course_id_.reset();
    if (!trouble.empty()) {
        return;  // the trouble is the status line
    }
    if (state.phase == StudyPhase::resting && state.rest) {
        // Resting till a set time: said with the time, the playing picture put away.
        status(StatusPart::action, notice_words(state.notice));
        status(StatusPart::course, "");
        status(StatusPart::video, "");
        if (idle_for_ != state.phase) {
            idle_for_ = state.phase;
            view_.show_idle_look();
        }
    } else if (state.phase == StudyPhase::logging_in && !state.account.empty()) {
        status(StatusPart::action, "   登录成功！正在加载课程");
    } else if (state.phase == StudyPhase::nothing_left && idle_for_ != state.phase) {
        // Nothing plays any more: said, and the playing picture put away.
        idle_for_ = state.phase;
        status(StatusPart::action, state.stopped_for_today ? "今天的学时已够，停止播放"
                                                           : "没有可以播放的课程了");
        status(StatusPart::course, "");
        status(StatusPart::video, "");
        view_.show_idle_look();
    }
}

}  // namespace velmora
