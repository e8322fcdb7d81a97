// A step the portal does not answer: held on its back-off, told once, given up after the
// set time; noted while the study goes on without it.

#include "study/study_engine.h"

#include <algorithm>
#include <chrono>

#include "base/log.h"
#include "study/study_words.h"
#include "web/text_codec.h"

namespace velmora {

ReadOutcome StudyEngine::track(const StepKey& key, ReadOutcome outcome) {
    if (outcome != ReadOutcome::answer && (awaiting_login_ || portal_.closing())) {
        return outcome;  // a refused login or the program's end: not the portal failing
    }
    return troubles_.track(key, outcome);
}

StudyNotice StudyEngine::step_notice(NoticeKind kind, const StepKey& key) const {
    const StepTrouble* trouble = troubles_.find(key);
    StudyNotice notice{.kind = kind,
                       .step = key.first,
                       .outcome = trouble == nullptr ? ReadOutcome::unreachable : trouble->last};
    notice.title = key.second;  // an opening's course, by its title when queued
    for (const auto& entry : queue_) {
        if (entry.user_course_id == key.second) {
            notice.title = entry.title;
        }
    }
    return notice;
}

std::string StudyEngine::trouble_text(const StepKey& key) const {
    const StudyNotice notice = step_notice({}, key);
    return trouble_words(notice.step, notice.outcome, notice.title);
}

void StudyEngine::tell_trouble(const StepKey& key) {
    if (!troubles_.tell_now(key)) {
        return;
    }
    const ReadOutcome last = troubles_.find(key)->last;
    const StudyEvent event = last == ReadOutcome::unreachable   ? StudyEvent::portal_unreachable
                             : last == ReadOutcome::not_the_page ? StudyEvent::page_not_understood
                                                                 : StudyEvent::portal_error;
    tell(event, step_notice(NoticeKind::outage, key));
}

bool StudyEngine::gives_up(const StepKey& key) {
    if (!deps_.tunables.give_up_after || !troubles_.failing_longer_than(key, *deps_.tunables.give_up_after)) {
        return false;
    }
    const ReadOutcome last = troubles_.find(key)->last;
    const auto limit = std::chrono::duration_cast<std::chrono::minutes>(*deps_.tunables.give_up_after);
    const std::string minutes = std::to_string(limit.count());
    log_error(std::string("portal: ") +
              (last == ReadOutcome::not_the_page ? "pages this program does not understand"
               : last == ReadOutcome::unreachable ? "no reply"
                                                  : "only error replies") +
              " for " + minutes + " minutes; giving up");
    state_.trouble = step_notice(NoticeKind::gave_up, key);
    state_.trouble.amount = limit.count();
    state_.notice = state_.trouble;
    state_.course.reset();
    set_phase(StudyPhase::failed);
    // A portal that replies still gets the logout; one that does not would only delay the end.
    stop(last != ReadOutcome::unreachable);
    if (deps_.on_given_up) {
        deps_.on_given_up(last == ReadOutcome::not_the_page ? GiveUp::page_not_understood
                                                            : GiveUp::portal_unreachable);
    }
    return true;
}

void StudyEngine::hold(const StepKey& key, Pending what) {
    if (ended_ || awaiting_login_ || portal_.closing()) {
        return;
    }
    if (what == Pending::scheduler_pass) {
        set_clock(0);  // nothing plays until the step has answered
    }
    if (gives_up(key)) {
        return;
    }
    pending_ = what;
    const StepTrouble* trouble = troubles_.find(key);
    // At least a moment: the reads of a pass may take longer than the step's wait.
    const auto wait = troubles_.wait_from_now(key);
    tell_trouble(key);
    const long long seconds =
        std::max<long long>(1, std::chrono::ceil<std::chrono::seconds>(wait).count());
    log_warning("portal: " + gbk_to_utf8(trouble_text(key)) + "; trying again in " +
                std::to_string(seconds) + " s");
    state_.trouble = step_notice(NoticeKind::retrying, key);
    state_.trouble.amount = seconds;
    state_.notice = state_.trouble;
    state_.course.reset();
    set_phase(trouble != nullptr && trouble->last == ReadOutcome::not_the_page
                  ? StudyPhase::not_understood
                  : StudyPhase::waiting_for_portal);
    if (deps_.set_retry_timer) {
        deps_.set_retry_timer(wait);
    }
}

void StudyEngine::note_held(const StepKey& key, bool matters) {
    if (ended_ || awaiting_login_ || portal_.closing() || !troubles_.failing(key)) {
        return;
    }
    if (matters && gives_up(key)) {
        return;
    }
    tell_trouble(key);
    log_warning("portal: " + gbk_to_utf8(trouble_text(key)) +
                "; the rules that need it wait, the study goes on");
    notes_.push_back(step_notice(NoticeKind::failing_on, key));
}

StudyNotice StudyEngine::last_note() const {
    return notes_.empty() ? StudyNotice{} : notes_.back();  // the status line holds one
}

void StudyEngine::retry() {
    if (ended_ || awaiting_login_ || resting()) {
        return;
    }
    const Pending what = pending_;
    pending_ = Pending::none;
    if (what == Pending::login) {
        log_in(pending_account_, pending_password_);
    } else if (what == Pending::scheduler_pass) {
        run_scheduler();
    }
}

}  // namespace velmora
