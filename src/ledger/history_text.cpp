/*
 * Turns ledger days and sessions into one UTF-8 string, as JSON lines, CSV or an aligned table.
 * Days are written before sessions in all three; JSON and CSV return from their own branch and the
 * table is what remains. Account, course id and title pass through printable_utf8 first, then
 * through the escaping or padding of the format. JSON and CSV give session times in UTC, while the
 * table shifts them by the portal offset. Nothing is kept between calls.
 */
#include "ledger/history_text.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <ctime>

#include "base/calendar.h"
#include "base/numbers.h"
#include "base/printable.h"

namespace velmora {
namespace {

// An absent figure becomes an empty cell, not 0, so that "not known" and "zero" stay apart in the
// CSV and the table.
std::string number(std::optional<double> value) {
    return value ? number_text(*value) : std::string();
}

std::string clock_text(std::chrono::system_clock::time_point t, std::chrono::minutes offset) {
    // A time at the epoch stands for "not set" and prints as nothing.
    if (t.time_since_epoch().count() == 0) {
        return "";
    }
    // Adding the offset before a UTC breakdown yields the portal's wall clock without the
    // machine's own time zone: 16:30 UTC with an offset of 480 minutes prints as 00:30 of the next
    // day.
    const std::tm tm = utc_calendar(std::chrono::system_clock::to_time_t(t + offset));
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &tm);
    return text;
}

std::string utc_text(std::chrono::system_clock::time_point t) {
    if (t.time_since_epoch().count() == 0) {
        return "";
    }
    return iso_utc(t);
}

// The display width of a UTF-8 text: two columns for a CJK character.
size_t width_of(const std::string& text) {
    size_t width = 0;
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte alone gives the length of the sequence, and three bytes or more count as
        // two columns: "必修" is 6 bytes and 4 columns. The "→" of the minutes cell is also three
        // bytes and so counts as two. A sequence cut off at the end only carries i past the size,
        // which ends the loop.
        const size_t n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        width += n >= 3 ? 2 : 1;
        i += n;
    }
    return width;
}

// Works in two passes: the first finds the widest cell of each column, the second pads to it. Rows
// may differ in length, as widths grows to the longest.
std::string table(const std::vector<std::vector<std::string>>& rows) {
    std::vector<size_t> widths;
    for (const auto& row : rows) {
        widths.resize(std::max(widths.size(), row.size()));
        for (size_t i = 0; i < row.size(); ++i) {
            widths[i] = std::max(widths[i], width_of(row[i]));
        }
    }
    std::string out;
    for (const auto& row : rows) {
        std::string line;
        for (size_t i = 0; i < row.size(); ++i) {
            line += row[i];
            // The last cell of a row gets no padding, so lines do not end in spaces. The
            // subtraction cannot wrap below zero, because the first pass took its maximum over
            // these same cells: in a column 10 wide, a cell of width 4 gets 6 + 2 spaces.
            if (i + 1 < row.size()) {
                line += std::string(widths[i] - width_of(row[i]) + 2, ' ');
            }
        }
        out += line + "\n";
    }
    return out;
}

std::string csv_field(const std::string& text) {
    // Only a text holding a comma, a quote or a line break needs quoting. Quotes inside are
    // doubled: a"b,c becomes "a""b,c".
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string out = "\"";
    for (const char c : text) {
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    return out + "\"";
}

nlohmann::json figure(std::optional<double> value) {
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

}  // namespace

std::string session_end_words(const std::string& name) {
    static const std::vector<std::pair<const char*, const char*>> words = {
        {"portal_count", "学完（门户计满）"},
        {"clock_margin", "学完（计时满）"},
        {"no_length", "没有时长，跳过"},
        {"stop_rule", "关闭规则结束"},
        {"rest", "休息"},
        {"login_refused", "登录失败"},
        {"run_ended", "程序结束"},
    };
    for (const auto& [key, text] : words) {
        if (name == key) {
            return text;
        }
    }
    // An empty name belongs to a session that has not ended yet. A name missing from the list is
    // shown as it is instead of being lost.
    return name.empty() ? "学习中" : name;
}

std::string session_words(const LedgerSession& s) {
    // The order decides which words win: a revoked session says so even if it is also marked as
    // not counted, and the plain words for its end come last.
    if (s.revoked) {
        return "学时被撤销";
    }
    if (s.not_counted) {
        return "学时未计入";
    }
    if (s.finished() && !s.credited()) {
        return "学完（计时满，门户未确认）";
    }
    return session_end_words(s.ended_how);
}

std::string history_text(const std::vector<LedgerDay>& days,
                         const std::vector<LedgerSession>& sessions, HistoryFormat format,
                         std::chrono::minutes portal_offset) {
    // An indent of -1 keeps each object on one line, which the JSON lines format depends on.
    // Chinese text stays as UTF-8, and an invalid byte is replaced where the default handler would
    // throw.
    const auto dump = [](const nlohmann::json& j) {
        return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    };
    if (format == HistoryFormat::json) {
        std::string out;
        for (const LedgerDay& d : days) {
            out += dump({{"type", "day"},
                         {"account", printable_utf8(d.account)},
                         {"portal_day", d.portal_day},
                         {"hours_today", figure(d.todays_hours)},
                         {"hours_first", figure(d.hours_first)},
                         {"hours_last", figure(d.hours_last)},
                         {"studied_minutes", static_cast<double>(d.studied_seconds) / 60},
                         {"courses_finished", d.courses_finished},
                         {"revoked", d.revoked}});
        }
        // A session still open has an empty ended_how, and both "ended" and "ended_how" are then
        // null.
        for (const LedgerSession& s : sessions) {
            out += dump({{"type", "course"},
                         {"account", printable_utf8(s.account)},
                         {"portal_day", s.portal_day},
                         {"course_id", printable_utf8(s.course_id)},
                         {"title", printable_utf8(s.title)},
                         {"kind", s.kind},
                         {"started", utc_text(s.started)},
                         {"ended", s.ended_how.empty() ? nlohmann::json(nullptr)
                                                       : nlohmann::json(utc_text(s.ended))},
                         {"portal_minutes_start", figure(s.portal_minutes_start)},
                         {"portal_minutes_end", figure(s.portal_minutes_end)},
                         {"clock_minutes", s.clock_minutes},
                         {"ended_how", s.ended_how.empty() ? nlohmann::json(nullptr)
                                                           : nlohmann::json(s.ended_how)},
                         {"hours_before", figure(s.hours_before)},
                         {"hours_after", figure(s.hours_after)},
                         {"revoked", s.revoked},
                         {"not_counted", s.not_counted},
                         {"credited", s.credited()}});
        }
        return out;
    }
    if (format == HistoryFormat::csv) {
        // There are 18 columns shared by both kinds of row. A day fills the first 8 and ends with
        // ten commas for the rest; a course leaves fields 4 to 7 empty and fills from "revoked"
        // on. A new column means changing the header and both rows together.
        std::string out =
            "type,account,portal_day,hours_today,hours_last,studied_minutes,courses_finished,"
            "revoked,course_id,title,kind,started,ended,portal_minutes_start,portal_minutes_end,"
            "clock_minutes,ended_how,not_counted\n";
        for (const LedgerDay& d : days) {
            out += "day," + csv_field(printable_utf8(d.account)) + "," + d.portal_day + "," +
                   number(d.todays_hours) + "," + number(d.hours_last) + "," +
                   number(static_cast<double>(d.studied_seconds) / 60) + "," +
                   std::to_string(d.courses_finished) + "," + std::to_string(d.revoked) +
                   ",,,,,,,,,,\n";
        }
        for (const LedgerSession& s : sessions) {
            out += "course," + csv_field(printable_utf8(s.account)) + "," + s.portal_day + ",,,,," +
                   (s.revoked ? "1" : "0") + "," + csv_field(printable_utf8(s.course_id)) + "," +
                   csv_field(printable_utf8(s.title)) + "," + s.kind + "," + utc_text(s.started) +
                   "," + (s.ended_how.empty() ? "" : utc_text(s.ended)) + "," +
                   number(s.portal_minutes_start) + "," + number(s.portal_minutes_end) + "," +
                   number(s.clock_minutes) + "," + s.ended_how + "," +
                   (s.not_counted ? "1" : "0") + "\n";
        }
        return out;
    }
    // The headings are an ordinary first row, so they take part in the column widths.
    std::vector<std::vector<std::string>> day_rows = {
        {"日期", "帐号", "门户当日学时", "学习分钟", "学完课程", "被撤销", "总学时"}};
    for (const LedgerDay& d : days) {
        day_rows.push_back({d.portal_day, printable_utf8(d.account), number(d.todays_hours),
                            number(static_cast<double>(d.studied_seconds) / 60),
                            std::to_string(d.courses_finished), std::to_string(d.revoked),
                            number(d.hours_last)});
    }
    std::vector<std::vector<std::string>> course_rows = {
        {"开始（门户时间）", "帐号", "课程", "类型", "门户分钟", "计时分钟", "结束方式"}};
    for (const LedgerSession& s : sessions) {
        // The arrow stays when a side is unknown: a session begun at 12 minutes and still open
        // shows "12→".
        const std::string minutes =
            number(s.portal_minutes_start) + "→" + number(s.portal_minutes_end);
        // Any kind other than "required" is shown as 选修.
        course_rows.push_back({clock_text(s.started, portal_offset), printable_utf8(s.account),
                               printable_utf8(s.title), s.kind == "required" ? "必修" : "选修",
                               minutes, number(s.clock_minutes),
                               session_words(s)});
    }
    return "每日学时\n" + table(day_rows) + "\n课程\n" + table(course_rows);
}

}  // namespace velmora
