/*
 * Reads the portal's list of completed courses, compares course titles and adds up the hours of a
 * day. A page is posted for, checked to be an answer with a table, and cut into rows by fixed
 * pieces of its markup. Titles stay in GBK, with a short step through UTF-8 for numeric entities.
 * The walk over several pages gets its page reader as a function, so its stopping rules do not
 * depend on a connection.
 */
#include "portal/completed_courses.h"

#include <cctype>
#include <cstdlib>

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

// The title cell's own title attribute, when the row gives one: the list may shorten the
// cell's text, never the attribute.
std::string title_attribute(std::string_view row) {
    // The row text begins inside the title cell's opening tag, so what stands before the first '>'
    // is the rest of that tag. Searching there alone keeps the title attribute of a link inside
    // the cell from being taken.
    const size_t tag_end = row.find('>');
    const std::string_view attributes = row.substr(0, tag_end);
    return text_between(attributes, "title=\"", "\"");
}

// The text as UTF-8 bytes of one code point, for a numeric entity.
std::string code_point_utf8(unsigned long cp) {
    // Holds for code points below 0x10000, which the caller checks; a larger one gives an empty
    // string. For example, 0x6807 becomes E6 A0 87.
    std::string out;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

// HTML entities decoded (GBK out); unknown ones stay as they are.
std::string without_entities(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const size_t semi = text[i] == '&' ? text.find(';', i) : std::string_view::npos;
        // The distance counts the '&' and the name, so names of up to nine characters are tried.
        // An '&' with no ';' that near is plain text.
        if (semi == std::string_view::npos || semi - i > 10) {
            out += text[i++];
            continue;
        }
        const std::string_view name = text.substr(i + 1, semi - i - 1);
        std::string decoded;
        if (name == "nbsp" || name == "ensp" || name == "emsp" || name == "thinsp") {
            decoded = " ";
        } else if (name == "amp") {
            decoded = "&";
        } else if (name == "lt") {
            decoded = "<";
        } else if (name == "gt") {
            decoded = ">";
        } else if (name == "quot") {
            decoded = "\"";
        } else if (name == "apos") {
            decoded = "'";
        } else if (name.size() > 1 && name[0] == '#') {
            const bool hex = name[1] == 'x' || name[1] == 'X';
            const std::string digits(name.substr(hex ? 2 : 1));
            char* end = nullptr;
            const unsigned long cp = std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
            // strtoul stops at the first character that is no digit of the base, so "&#12a;"
            // leaves *end at 'a' and stays undecoded.
            if (!digits.empty() && end != nullptr && *end == '\0' && cp > 0 && cp < 0x10000) {
                // Both the no-break space and the full-width space become a plain space, like the
                // named blanks above.
                decoded = cp == 0xA0 || cp == 0x3000 ? std::string(" ")
                                                     : utf8_to_gbk(code_point_utf8(cp));
            }
        }
        // Here the '&' alone is copied and the scan goes on right after it, so an unknown entity
        // comes out letter by letter, unchanged.
        if (decoded.empty()) {
            out += text[i++];
            continue;
        }
        out += decoded;
        // Decoded text is not scanned again: "&amp;lt;" gives "&lt;", not "<".
        i = semi + 1;
    }
    return out;
}

}  // namespace

// The order matters: entities are decoded first so that "&nbsp;" counts as a blank, and blanks go
// before the ellipsis check so that "abc ..." still ends in one. It gives the text "abc" with
// `shortened` set.
ComparableTitle comparable_title(std::string_view title) {
    std::string text = without_entities(title);
    std::string bare;
    for_each_gbk_char(text, [&](size_t at, size_t width) {
        const std::string_view c = std::string_view(text).substr(at, width);
        const bool blank = (width == 1 && std::isspace(static_cast<unsigned char>(c[0]))) ||
                           c == "\xA1\xA1";  // the full-width space
        if (!blank) {
            bare += c;
        }
    });
    ComparableTitle result;
    // "...", "…" and "……" (GBK A1 AD) end a title the page shortened.
    for (const std::string_view ellipsis : {"...", "\xA1\xAD"}) {
        while (bare.size() >= ellipsis.size() && bare.ends_with(ellipsis)) {
            bare.resize(bare.size() - ellipsis.size());
            result.shortened = true;
        }
    }
    result.text = std::move(bare);
    return result;
}

// "abc..." matches "abcdef", but a plain "abc" does not. The relation does not carry over: "ab..."
// matches both "abc" and "abd", which differ from each other, so it cannot serve as the equality
// of a map or a sort. A title of nothing but dots is empty once stripped and matches nothing.
bool same_title(std::string_view a, std::string_view b) {
    const ComparableTitle x = comparable_title(a);
    const ComparableTitle y = comparable_title(b);
    if (x.text.empty() || y.text.empty()) {
        return false;  // an unread title is no course
    }
    if (x.text == y.text) {
        return true;
    }
    // A shortened title matches the title it begins (at a character's start of that title).
    const auto begins = [](const ComparableTitle& part, const std::string& whole) {
        return part.shortened && whole.starts_with(part.text);
    };
    return begins(x, y.text) || begins(y, x.text);
}

CivilDate civil_date_at(std::chrono::system_clock::time_point now,
                        std::chrono::minutes utc_offset) {
    // The offset is added before rounding down to the day: 17:00 UTC on 2026-12-13 with 480
    // minutes is 01:00 on the 14th.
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
        // The title cell carries a style and is not among these plain cells. A row with another
        // number of them is still listed, with its title but without date or hours.
        if (cells.size() == 7) {
            // "2026-12-13&nbsp;..." : the year before the first "-", the month between the two,
            // the day in the last two characters.
            const size_t amp = cells[0].find('&');
            const std::string date =
                amp == std::string::npos ? std::string{} : remove_blanks(cells[0].substr(0, amp));
            // A first cell without '&' leaves `date` empty, so no dash is found and the date stays
            // unset. "2026-12-13" has its first dash at 4, giving year 2026, month 12 and day 13.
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
        course.title = title_attribute(row);
        if (course.title.empty()) {
            course.title = trim_blanks(without_tags(text_between(row, ">", "</td>")));
        }
        list.push_back(std::move(course));
    }
    return list;
}

double hours_completed_on(const CompletedList& completed, CivilDate day) {
    double sum = 0;
    for (const auto& course : completed) {
        // The year test keeps undated rows out of the sum, even when `day` is itself an unset
        // date.
        if (course.completed_on.year > 0 && course.completed_on == day) {
            sum += leading_number(course.hours);
        }
    }
    return sum;
}

ReadOutcome read_completed_page(const PortalConnection& portal, int page_number,
                                CompletedList& page_rows) {
    const std::string address = portal.builtin_address("/student/course!complete.action");
    const PortalReply reply = portal.read_posted_page(
        address, "sly=shouye&complete=&currentPage=" + std::to_string(page_number) +
                     "&pageSize=" + std::to_string(completed_page_size));
    if (!reply.is_answer()) {
        return reply.outcome;  // the list keeps what the last answer showed
    }
    if (!has_table(reply.body)) {
        return not_the_page(reply.body, address);  // a notice is not "nothing today"
    }
    // The old rows are dropped only after both checks above have passed, so a failed read leaves
    // the caller's list as it was.
    page_rows.clear();
    for (auto& course : parse_completed_courses(reply.body)) {
        page_rows.push_back(std::move(course));
        pump_wait(std::chrono::microseconds(1000));
    }
    return ReadOutcome::answer;
}

TodaysHours read_todays_hours(const PortalConnection& portal, CompletedList& completed,
                              CivilDate today) {
    // Page 1 alone is read, and the sum covers its rows. On failure the hours are 0, which looks
    // like a day without courses, so the outcome must be looked at first.
    const ReadOutcome outcome = read_completed_page(portal, 1, completed);
    if (outcome != ReadOutcome::answer) {
        return {outcome, 0};
    }
    return {ReadOutcome::answer, hours_completed_on(completed, today)};
}

// Stops at a failed read, an empty page, a repeated page, a false from `visit`, or after
// max_pages. `ended` is set to true here only for an empty or a repeated page, which tells a list
// read to its end from a walk cut short.
CompletedWalk walk_completed_list(const std::function<ReadOutcome(int, CompletedList&)>& read_page,
                                  int max_pages,
                                  const std::function<bool(const CompletedList&)>& visit) {
    CompletedWalk walk;
    CompletedList rows, previous;
    for (int page = 1; page <= max_pages; ++page) {
        walk.outcome = read_page(page, rows);
        if (walk.outcome != ReadOutcome::answer) {
            return walk;
        }
        if (rows.empty()) {
            walk.ended = true;
            return walk;
        }
        // A page equal to the one before is neither counted nor visited again. From page 3 on, two
        // different pages have been seen, so a repeat marks the end. At page 2 it does so only if
        // page 1 was not full: a full page coming back may also mean that the page number had no
        // effect. Pages of 20, 20 and 5 rows followed by a repeat give 45 rows and `ended` true.
        if (page > 1 && rows == previous) {
            walk.ended = page > 2 || previous.size() < completed_page_size;
            return walk;
        }
        walk.rows += rows.size();
        if (!visit(rows)) {
            return walk;
        }
        previous = std::move(rows);
        // A moved-from vector has no promised content, so it is cleared before the reader gets it
        // again.
        rows.clear();
    }
    return walk;
}

}  // namespace velmora
