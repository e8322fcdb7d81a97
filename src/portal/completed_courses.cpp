#include "portal/completed_courses.h"

#include <chrono>
#include <ctime>

#include "web/blanks.h"
#include "web/numbers.h"
#include "web/text_codec.h"
#include "web/text_search.h"

namespace velmora {
namespace {

std::string key_of(int month, int day) {
    return std::to_string(month) + std::to_string(day);
}

}  // namespace

MonthDay today_on_this_computer() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return {local.tm_mon + 1, local.tm_mday};
}

CompletedList parse_completed_courses(std::string_view page) {
    CompletedList list;
    for (const auto& row :
         texts_between_all(page, "<td style=\" text-align: left;padding-top: 5px;\"", "</tr>")) {
        CompletedCourse course;
        const auto cells = texts_between_all(row, "<td>", "</td>");
        if (cells.size() == 7) {
            const size_t amp = cells[0].find('&');
            const std::string date =
                amp == std::string::npos ? std::string{} : remove_blanks(cells[0].substr(0, amp));
            const long long month = leading_integer(text_between(date, "-", "-"));
            const long long day =
                leading_integer(date.size() >= 2 ? date.substr(date.size() - 2) : date);
            course.completion_key = key_of(static_cast<int>(month), static_cast<int>(day));
            course.hours = cells[4];
        }
        list.push_back(std::move(course));
    }
    return list;
}

float hours_completed_on(const CompletedList& completed, MonthDay day) {
    const std::string key = key_of(day.month, day.day);
    float sum = 0;
    for (const auto& course : completed) {
        if (course.completion_key == key) {
            sum += static_cast<float>(leading_number(course.hours));
        }
    }
    return sum;
}

float read_todays_hours(const PortalConnection& portal, CompletedList& completed, MonthDay today) {
    completed.clear();
    const std::string page = portal.post(portal.builtin_address("/student/course!complete.action"),
                                         "sly=shouye&complete=&currentPage=1&pageSize=100");
    for (auto& course : parse_completed_courses(page)) {
        completed.push_back(std::move(course));
        pump_wait(std::chrono::microseconds(1000));
    }
    return hours_completed_on(completed, today);
}

}  // namespace velmora
