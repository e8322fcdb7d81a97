#include "portal/course_lists.h"

#include <algorithm>
#include <chrono>
#include <random>

#include "base/blanks.h"
#include "base/numbers.h"
#include "base/pause.h"
#include "web/text_codec.h"
#include "web/text_search.h"

namespace velmora {
namespace {

constexpr auto item_pause = std::chrono::microseconds(1000);
constexpr auto request_pause = std::chrono::microseconds(100);
const char* const list_path = "/student/course!list.action";

ReadOutcome fetch_list(const PortalConnection& portal, CourseList& list, CourseKind kind) {
    const std::string body = kind == CourseKind::required
                                 ? "course.course_type=0&init=yes&currentPage=1&pageSize=100"
                                 : "course.course_type=1&init=yes&currentPage=1&pageSize=100";
    const std::string address = portal.portal_address(list_path);
    const PortalReply reply = portal.read_posted_page(address, body);
    if (!reply.is_answer()) {
        return reply.outcome;
    }
    if (!has_table(reply.body)) {
        return not_the_page(reply.body, address);
    }
    CourseList parsed = parse_course_list(reply.body, kind);
    // Courses listed without one readable length: the progress bar changed its shape, and
    // every course would be dropped at its first tick, the list read again, for ever.
    if (!parsed.empty() && std::all_of(parsed.begin(), parsed.end(), [](const CourseEntry& c) {
            return leading_number(c.length_minutes) < 1;
        })) {
        return not_the_page(reply.body, address);
    }
    list.clear();
    for (auto& entry : parsed) {
        list.push_back(std::move(entry));
        pump_wait(item_pause);
    }
    return ReadOutcome::answer;
}

}  // namespace

CourseList parse_course_list(std::string_view page, CourseKind kind) {
    const char* const row_marker = kind == CourseKind::required
                                       ? "<td style=\"text-align: left;\" title"
                                       : "<td style=\"text-align: left;\"";
    CourseList list;
    for (const auto& row : texts_between_all(page, row_marker, "src=\"/images/play.jpg\"")) {
        CourseEntry entry;
        entry.title = text_between(row, ">", "<");
        entry.user_course_id = text_between(row, "onclick=\"videoList(", ");\"");
        const std::string progress_title =
            text_between(row, "<div class=\"jindu\" title=", "钟\">");
        entry.length_minutes = text_between(progress_title, "/", "分");
        list.push_back(std::move(entry));
    }
    return list;
}

std::vector<std::pair<std::string, std::string>> parse_start_links(std::string_view page) {
    std::vector<std::pair<std::string, std::string>> links;
    for (const auto& call : texts_between_all(page, "onclick=\"checkStudy", ";\">")) {
        links.emplace_back(remove_blanks(text_between(call, "(", ", ")),
                           remove_blanks(text_between(call, ", ", ")")));
    }
    return links;
}

ReadOutcome fetch_required_list(const PortalConnection& portal, CourseList& list) {
    return fetch_list(portal, list, CourseKind::required);
}

ReadOutcome fetch_elective_list(const PortalConnection& portal, CourseList& list) {
    return fetch_list(portal, list, CourseKind::elective);
}

ReadOutcome start_unstudied_required_courses(const PortalConnection& portal) {
    const std::string address = portal.portal_address(list_path);
    const PortalReply reply = portal.read_posted_page(
        address, "noStudy=1&course.course_type=0&init=yes&currentPage=1&pageSize=100");
    if (!reply.is_answer()) {
        return reply.outcome;
    }
    if (!has_table(reply.body)) {
        return not_the_page(reply.body, address);
    }
    ReadOutcome outcome = ReadOutcome::answer;
    for (const auto& [course_id, assign_id] : parse_start_links(reply.body)) {
        if (!portal.post_reaches(portal.portal_address("/student/course!checkStudy.action"),
                              "courseId=" + course_id + "&assignId=" + assign_id)) {
            outcome = ReadOutcome::unreachable;
        }
        pump_wait(item_pause);
    }
    return outcome;
}

ReadOutcome choose_elective_courses(const PortalConnection& portal, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> course_id(42, 1000);
    // Draws are random and their replies unread: one that did not arrive is one course fewer,
    // which the list read next shows. Only a portal that took none of them is a failure; one
    // lost request must not send all ninety again.
    bool any_reached = false;
    for (int i = 0; i < 45; ++i) {
        const int drawn = course_id(random);
        portal.post_reaches(portal.portal_address("/portal/user!checkIsLogin.action"));
        pump_wait(request_pause);
        any_reached = portal.post_reaches(portal.portal_address(
                          "/student/course!selectCourse.action?course.id=" +
                          std::to_string(drawn))) ||
                      any_reached;
        pump_wait(request_pause);
    }
    return any_reached ? ReadOutcome::answer : ReadOutcome::unreachable;
}

}  // namespace velmora
