/*
 * Turns a JSON scenario file into the Scenario a simulated portal runs on. Small readers look up
 * one key each and supply a fallback when it is missing, so a file need name only what differs
 * from the defaults. Strings become GBK as they are read, and nothing converts them again later.
 * The loader parses first and then fills a local Scenario, so a failure at either stage throws
 * with the path in front and yields no half-filled result.
 */
#include "portal_sim/scenario.h"

#include <ctime>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "web/text_codec.h"

namespace velmora::sim {
namespace {

using nlohmann::json;

// A fallback comes back unconverted, so a value that already passed through here, such as the
// account reused as login name, is not converted twice.
std::string text(const json& object, const char* key, const std::string& fallback = {}) {
    if (!object.contains(key)) {
        return fallback;
    }
    const json& value = object.at(key);
    // Values that are not strings keep their JSON spelling, so 50 and "50" both give the text 50.
    return utf8_to_gbk(value.is_string() ? value.get<std::string>() : value.dump());
}

// Only a missing key gives the fallback; a quoted number throws json's type error, which
// load_scenario reports with the path.
double number(const json& object, const char* key, double fallback) {
    return object.contains(key) ? object.at(key).get<double>() : fallback;
}

bool flag(const json& object, const char* key, bool fallback) {
    return object.contains(key) ? object.at(key).get<bool>() : fallback;
}

}  // namespace

std::string today_date() {
    // The portal's day: it keeps China Standard Time, whatever the machine's zone.
    const std::time_t now = std::time(nullptr) + 8 * 3600;
    std::tm portal{};
    // The eight hours are already added, so the UTC breakdown is needed; local time would shift
    // the zone twice. At 20:00 UTC on 12 December this gives the 13th.
    gmtime_r(&now, &portal);
    char buffer[16];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d", &portal);
    return buffer;
}

Scenario load_scenario(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    json root;
    try {
        root = json::parse(in);
    } catch (const json::exception& e) {
        throw std::runtime_error(path + ": " + e.what());
    }
    Scenario s;
    try {
        for (const auto& a : root.value("accounts", json::array())) {
            s.accounts.push_back({text(a, "account"), text(a, "password"),
                                  text(a, "login_name", text(a, "account"))});
        }
        s.student_name = text(root, "student_name", s.student_name);
        s.planned_hours = text(root, "planned_hours", s.planned_hours);
        s.planned_credits = text(root, "planned_credits", s.planned_credits);
        s.hour_cells = static_cast<int>(number(root, "hour_cells", s.hour_cells));
        s.required_hours_done = number(root, "required_hours_done", 0);
        s.elective_hours_done = number(root, "elective_hours_done", 0);
        for (const auto& c : root.value("courses", json::array())) {
            SimCourse course;
            course.user_course_id = text(c, "id");
            course.course_id = text(c, "course_id", course.user_course_id);
            course.assign_id = text(c, "assign_id", "1");
            course.title = text(c, "title");
            // Any kind other than "elective" counts as required, a misspelt one included.
            course.kind =
                text(c, "kind", "required") == "elective" ? SimKind::elective : SimKind::required;
            course.length_minutes = static_cast<int>(number(c, "length", 30));
            course.minutes_done = number(c, "minutes_done", 0);
            course.started = flag(c, "started", true);
            course.scorm = flag(c, "scorm", false);
            course.scorm_item_id = text(c, "scorm_item", course.scorm_item_id);
            course.hours = number(c, "hours", 1);
            s.courses.push_back(std::move(course));
        }
        for (const auto& c : root.value("elective_catalog", json::array())) {
            s.elective_catalog.push_back(
                {static_cast<int>(number(c, "course_id", 0)), text(c, "title"),
                 static_cast<int>(number(c, "length", 20)), number(c, "hours", 1)});
        }
        for (const auto& r : root.value("reflections", json::array())) {
            s.reflections.push_back(
                {text(r, "title"), flag(r, "approved", true), text(r, "score", "1")});
        }
        for (const auto& c : root.value("completed", json::array())) {
            // A missing date also means today, which keeps such rows current whenever the scenario
            // is loaded.
            std::string date = text(c, "date", "today");
            s.completed.push_back(
                {date == "today" ? today_date() : date, text(c, "title"), text(c, "hours", "1")});
        }
        s.completed_page_cap = static_cast<int>(number(root, "completed_page_cap", 0));
        s.completed_empty_past_end = flag(root, "completed_empty_past_end", false);
        // Held in a named variable because items() only refers to the object; a temporary could be
        // gone before the loop body runs.
        const json comment_pages = root.value("comment_pages", json::object());
        for (const auto& [id, page] : comment_pages.items()) {
            SimCommentPage p{text(page, "title"), {}};
            for (const auto& comment : page.value("comments", json::array())) {
                // List entries must be strings: a number here throws, where text() would have
                // spelled it out.
                p.comments.push_back(utf8_to_gbk(comment.get<std::string>()));
            }
            // JSON keys are strings, so the id is parsed; a key like "abc" ends in the
            // invalid_argument handler below.
            s.comment_pages[std::stoi(id)] = std::move(p);
        }
        for (const auto& comment : root.value("comment_pool", json::array())) {
            s.comment_pool.push_back(utf8_to_gbk(comment.get<std::string>()));
        }
        for (const auto& title : root.value("course_titles", json::array())) {
            s.course_titles.push_back(utf8_to_gbk(title.get<std::string>()));
        }
        s.minutes_per_read = number(root, "minutes_per_read", s.minutes_per_read);
        s.minutes_per_second = number(root, "minutes_per_second", s.minutes_per_second);
        s.utf8 = flag(root, "utf8", false);
        s.product_announcement = text(root, "product_announcement");
        s.general_announcement = text(root, "general_announcement");
        s.newest_version = text(root, "newest_version");
        s.cookie_domain = text(root, "cookie_domain");
    } catch (const json::exception& e) {
        throw std::runtime_error(path + ": " + e.what());
    } catch (const std::invalid_argument& e) {
        throw std::runtime_error(path + ": a comment page key is not a course id");
    }
    // stays_listed, needs_quiz and progress_bar_changed are not read from the file; a test that
    // wants them sets them on the returned Scenario.
    return s;
}

}  // namespace velmora::sim
