#include "portal/completed_courses.h"

#include "base/blanks.h"
#include "base/numbers.h"
#include "base/pause.h"
#include "web/text_codec.h"
#include "web/text_search.h"

namespace velmora {
namespace {

// The text without its tags ("<a href=…>标题</a>" gives "标题").
std::string without_tags(std::string_view text) {
    std::string out;
    bool in_tag = false;
    for (const char c : text) {
        if (c == '<') {
            in_tag = true;
        } else if (c == '>') {
            in_tag = false;
        } else if (!in_tag) {
            out += c;
        }
    }
    return out;
}

}  // namespace

CivilDate civil_date_at(std::chrono::system_clock::time_point now,
                        std::chrono::minutes utc_offset) {
    const std::chrono::year_month_day date{std::chrono::floor<std::chrono::days>(now + utc_offset)};
    return {static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
            static_cast<int>(static_cast<unsigned>(date.day()))};
}

CompletedList parse_completed_courses(std::string_view page) {
    CompletedList list;
    for (const auto& row :
         texts_between_all(page, "<td style=\" text-align: left;padding-top: 5px;\"", "</tr>")) {
        CompletedCourse course;
        const auto cells = texts_between_all(row, "<td>", "</td>");
        if (cells.size() == 7) {
            // "2026-12-13&nbsp;..." : the year before the first "-", the month between the two,
            // the day in the last two characters.
            const size_t amp = cells[0].find('&');
            const std::string date =
                amp == std::string::npos ? std::string{} : remove_blanks(cells[0].substr(0, amp));
            const size_t dash = date.find('-');
            if (dash != std::string::npos && dash > 0) {
                course.completed_on.year =
                    static_cast<int>(leading_integer(std::string_view(date).substr(0, dash)));
                course.completed_on.month =
                    static_cast<int>(leading_integer(text_between(date, "-", "-")));
                course.completed_on.day = static_cast<int>(
                    leading_integer(date.size() >= 2 ? date.substr(date.size() - 2) : date));
            }
            course.hours = cells[4];
        }
        // The row starts inside the title cell: its text runs from the tag's end, whatever
        // the cells after it.
        course.title = trim_blanks(without_tags(text_between(row, ">", "</td>")));
        list.push_back(std::move(course));
    }
    return list;
}

double hours_completed_on(const CompletedList& completed, CivilDate day) {
    double sum = 0;
    for (const auto& course : completed) {
        if (course.completed_on.year > 0 && course.completed_on == day) {
            sum += leading_number(course.hours);
        }
    }
    return sum;
}

TodaysHours read_todays_hours(const PortalConnection& portal, CompletedList& completed,
                              CivilDate today) {
    const std::string address = portal.builtin_address("/student/course!complete.action");
    const PortalReply reply =
        portal.read_posted_page(address, "sly=shouye&complete=&currentPage=1&pageSize=100");
    if (!reply.is_answer()) {
        return {reply.outcome, 0};  // the list keeps what the last answer showed
    }
    if (!has_table(reply.body)) {
        return {not_the_page(reply.body, address), 0};  // a notice is not "nothing today"
    }
    completed.clear();
    for (auto& course : parse_completed_courses(reply.body)) {
        completed.push_back(std::move(course));
        pump_wait(std::chrono::microseconds(1000));
    }
    return {ReadOutcome::answer, hours_completed_on(completed, today)};
}

}  // namespace velmora
