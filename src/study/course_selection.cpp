#include "study/course_selection.h"

#include <algorithm>

namespace velmora {

CourseSelection::CourseSelection(
    SteadyClock now, std::chrono::milliseconds set_aside_for,
    std::pair<std::chrono::milliseconds, std::chrono::milliseconds> empty_recheck)
    : now_(std::move(now)), set_aside_for_(set_aside_for), recheck_(empty_recheck) {}

CourseSelection::Selected CourseSelection::select(const CourseList& list, const std::string& today) {
    const Time now = now_();
    // A set-aside course the list no longer shows was finished or withdrawn: forgotten.
    std::erase_if(aside_, [&](const Aside& aside) {
        return std::none_of(list.begin(), list.end(), [&](const CourseEntry& entry) {
            return entry.user_course_id == aside.course.user_course_id;
        });
    });
    Selected selected;
    CourseList again;  // set aside long enough: tried once more, after the others
    for (const auto& entry : list) {
        // Counted in full on two portal days and listed still: the portal wants something done
        // on its site (a quiz, a survey); played again it would only be counted full again.
        if (given_up_.count(entry.user_course_id) != 0) {
            continue;
        }
        CountedFull& full = full_days(entry.user_course_id);
        if (full.days.size() >= 2) {
            given_up_.insert(entry.user_course_id);
            selected.newly_given_up.push_back(entry);
            continue;
        }
        // Its count reached the length in this run, yet the portal lists it as unfinished:
        // played again it would end at once, every tick. Left for the day.
        if (full.today == today) {
            ++selected.left_for_today;
            if (!full.said) {
                full.said = true;
                selected.newly_left.push_back(entry);
            }
            continue;
        }
        const auto aside = std::find_if(aside_.begin(), aside_.end(), [&](const Aside& a) {
            return a.course.user_course_id == entry.user_course_id;
        });
        if (aside == aside_.end()) {
            selected.queue.push_back(entry);
        } else if (now - aside->since >= set_aside_for_) {
            again.push_back(entry);
            aside_.erase(aside);
        }
    }
    selected.queue.insert(selected.queue.end(), again.begin(), again.end());
    return selected;
}

void CourseSelection::set_aside(const CourseEntry& course) {
    aside_.push_back({course, now_()});
}

std::vector<CourseEntry> CourseSelection::set_aside_courses() const {
    std::vector<CourseEntry> courses;
    for (const auto& aside : aside_) {
        courses.push_back(aside.course);
    }
    return courses;
}

std::optional<CourseSelection::Time> CourseSelection::next_set_aside_try() const {
    std::optional<Time> next;
    for (const auto& aside : aside_) {
        if (!next || aside.since < *next) {
            next = aside.since;
        }
    }
    if (next) {
        *next += set_aside_for_;
    }
    return next;
}

CourseSelection::CountedFull& CourseSelection::full_days(const std::string& user_course_id) {
    CountedFull& full = counted_full_[user_course_id];
    if (!full.looked_up && days_counted_full) {
        full.looked_up = true;
        for (std::string& day : days_counted_full(user_course_id)) {
            full.days.insert(std::move(day));
        }
    }
    return full;
}

bool CourseSelection::counted_full(const std::string& user_course_id, const std::string& today) {
    CountedFull& full = full_days(user_course_id);
    full.today = today;
    full.said = false;
    full.days.insert(today);
    return full.days.size() >= 2 && given_up_.insert(user_course_id).second;
}

bool CourseSelection::believe_empty(CourseKind kind) {
    // Earlier than the recheck, or after so long that the two reads say nothing of each
    // other, it waits for the read that will agree.
    const Time now = now_();
    const auto stale = recheck_.second + std::chrono::minutes(30);
    const auto it = empty_seen_.find(kind);
    if (it != empty_seen_.end() && now - it->second >= recheck_.first && now - it->second <= stale) {
        return true;
    }
    if (it == empty_seen_.end() || now - it->second > stale) {
        empty_seen_[kind] = now;
    }
    return false;
}

void CourseSelection::has_rows(CourseKind kind) {
    empty_seen_.erase(kind);
}

CourseSelection::Time CourseSelection::empty_since(CourseKind kind) const {
    const auto it = empty_seen_.find(kind);
    return it != empty_seen_.end() ? it->second : now_();
}

bool CourseSelection::failed_alike(const std::string& user_course_id, ReadOutcome outcome) {
    if (failing_.outcome != outcome) {
        failing_ = {outcome, {}};
    }
    failing_.ids.insert(user_course_id);
    return failing_.ids.size() >= 3;
}

CourseList CourseSelection::take_back_failing() {
    CourseList back;
    std::erase_if(aside_, [&](const Aside& aside) {
        if (failing_.ids.count(aside.course.user_course_id) == 0) {
            return false;
        }
        back.push_back(aside.course);
        return true;
    });
    return back;
}

}  // namespace velmora
