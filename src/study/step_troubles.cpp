/*
 * Keeps a record for each failing step: when it began to fail, how often it has failed and when to
 * try it next. track() or escalate() adds a failure and picks the delay from the list, due() and
 * the wait methods read the record, and an answer erases it. One told_ flag is shared by all
 * steps, so an outage that hits several of them is told once.
 */
#include "study/step_troubles.h"

#include <algorithm>

namespace velmora {

StepTroubles::StepTroubles(std::vector<std::chrono::milliseconds> retry_delays, Clock now)
    : delays_(std::move(retry_delays)), now_(std::move(now)) {}

const StepTrouble* StepTroubles::find(const StepKey& key) const {
    const auto it = troubles_.find(key);
    return it == troubles_.end() ? nullptr : &it->second;
}

StepTrouble* StepTroubles::find(const StepKey& key) {
    const auto it = troubles_.find(key);
    return it == troubles_.end() ? nullptr : &it->second;
}

// A step without a record has not failed since its last answer and may run at once.
bool StepTroubles::due(const StepKey& key) const {
    const StepTrouble* t = find(key);
    return t == nullptr || now_() >= t->next_try;
}

std::chrono::milliseconds StepTroubles::wait_before_next_try(const StepKey& key) const {
    const StepTrouble* t = find(key);
    if (t == nullptr || delays_.empty() || t->failures == 0) {
        return std::chrono::milliseconds(0);
    }
    // The last delay repeats once the list is used up: with delays of 5, 20 and 60 s, the second
    // failure waits 20 s and the fifth 60 s.
    return delays_[std::min(t->failures, delays_.size()) - 1];
}

std::chrono::milliseconds StepTroubles::wait_from_now(const StepKey& key) const {
    const StepTrouble* t = find(key);
    const auto now = now_();
    if (t == nullptr || t->next_try <= now) {
        // Not 0, which would stop a timer in EngineThread::set_timer() instead of firing it.
        return std::chrono::milliseconds(1);
    }
    return std::chrono::ceil<std::chrono::milliseconds>(t->next_try - now);
}

ReadOutcome StepTroubles::track(const StepKey& key, ReadOutcome outcome) {
    if (outcome == ReadOutcome::answer) {
        forget(key);
        return outcome;
    }
    // Measured on a clock that does not jump with the wall clock.
    const auto now = now_();
    StepTrouble& trouble = troubles_[key];
    if (trouble.failures == 0) {
        trouble.first = now;
    }
    // Counted before the wait is worked out, since wait_before_next_try() reads this same record
    // and gives 0 for no failures.
    ++trouble.failures;
    trouble.last = outcome;
    trouble.next_try = now + wait_before_next_try(key);
    return outcome;
}

void StepTroubles::escalate(const StepKey& key, ReadOutcome outcome) {
    const auto now = now_();
    StepTrouble& trouble = troubles_[key];
    if (trouble.failures == 0) {
        trouble.first = now;
    }
    // Jumps to at least the third failure, so the longer delay applies at once and tell_now() can
    // speak; a count of 4 just becomes 5.
    trouble.failures = std::max<size_t>(trouble.failures + 1, 3);
    trouble.last = outcome;
    trouble.next_try = now + wait_before_next_try(key);
}

bool StepTroubles::failing_longer_than(const StepKey& key, std::chrono::milliseconds limit) const {
    const StepTrouble* t = find(key);
    if (t == nullptr) {
        return false;
    }
    const auto failing_for = std::chrono::duration_cast<std::chrono::milliseconds>(now_() - t->first);
    // The coming wait is counted in: failing for 50 s with 20 s to wait is over a limit of 60 s,
    // though that limit has not passed yet.
    return failing_for + wait_before_next_try(key) > limit;
}

void StepTroubles::forget(const StepKey& key) {
    troubles_.erase(key);
    // While another step still fails the outage goes on, and it must not be told twice.
    if (troubles_.empty()) {
        told_ = false;
    }
}

void StepTroubles::clear() {
    troubles_.clear();
    told_ = false;
}

bool StepTroubles::tell_now(const StepKey& key) {
    const StepTrouble* t = find(key);
    if (t == nullptr || t->failures != 3 || told_) {
        return false;  // once an outage, after about a minute and a half of retries
    }
    told_ = true;
    return true;
}

}  // namespace velmora
