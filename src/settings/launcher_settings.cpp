/*
 * Carries the launcher's controls to and from the settings file, judges the hours typed into them,
 * and turns them into a StudySettings. Reading and writing share the section names and the key
 * builders, so a control is found again under the key it was saved with. The two checks,
 * stop_hours_usable and study_hours_usable, tell the caller about bad hours; study_settings_from
 * reports none, but drops the rule or falls back on the default hours. It should therefore run
 * after them.
 */
#include "settings/launcher_settings.h"

#include "base/numbers.h"
#include "settings/profile_file.h"

namespace velmora {
namespace {

const char* const radio_section = "单选框";
const char* const edit_section = "编辑框";
// A profile value is a single line, so a line break inside an edit box is stored as this mark:
// "a", CR LF, "b" becomes "a><br><b".
const char* const line_break_mark = "><br><";

// The search goes on in the source text behind each match, so inserted text is not searched again.
// `from` must not be empty: an empty one matches without moving `start`, and the loop would not
// end.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    std::string out;
    size_t start = 0;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, start)) {
        out += text.substr(start, at - start) + to;
        start = at + from.size();
    }
    return out + text.substr(start);
}

// Indices count from 0 and keys from 1: required_courses, index 0, is kept as 单选框1. Reordering the
// enum would give saved values to other controls.
std::string radio_key(size_t i) {
    return "单选框" + std::to_string(i + 1);
}
std::string edit_key(size_t i) {
    return "编辑框" + std::to_string(i + 1);
}

}  // namespace

std::string settings_file_name() {
    return "设置配置文件.dat";
}

StoredLauncherState read_launcher_state(const std::filesystem::path& file) {
    StoredLauncherState stored;
    const ProfileFile profile = ProfileFile::load(file);
    for (size_t i = 0; i < stored.radio.size(); ++i) {
        const auto value = profile.get(radio_section, radio_key(i));
        if (value && !value->empty()) {
            // Only 假 reads as off; any other text that is not empty reads as on.
            stored.radio[i] = *value != "假";
        }
    }
    for (size_t i = 0; i < stored.edit.size(); ++i) {
        const auto value = profile.get(edit_section, edit_key(i));
        if (value && !value->empty()) {
            stored.edit[i] = replaced(*value, line_break_mark, "\r\n");
        }
    }
    return stored;
}

bool write_launcher_state(const std::filesystem::path& file, const LauncherState& state) {
    // The present file is loaded first so that sections and keys this code does not know are
    // written back with it.
    ProfileFile profile = ProfileFile::load(file);
    for (size_t i = 0; i < state.radio.size(); ++i) {
        profile.set(radio_section, radio_key(i), state.radio[i] ? "真" : "假");
    }
    for (size_t i = 0; i < state.edit.size(); ++i) {
        // The breaks must be replaced before set(), which drops CR and LF and would run the lines
        // together.
        profile.set(edit_section, edit_key(i), replaced(state.edit[i], "\r\n", line_break_mark));
    }
    return profile.save(file);
}

bool usable_stop_hours(std::string_view text) {
    // A digit run too long for a double reads as 0 or infinity, so its length is judged
    // before its value; leading_number skips the same blanks and sign.
    size_t i = 0;
    while (i < text.size() &&
           (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) {
        ++i;
    }
    if (i < text.size() && text[i] == '+') {
        ++i;
    }
    // Leading zeros add nothing to the value, so they stay out of the count: "000000012" counts as
    // two digits.
    while (i < text.size() && text[i] == '0') {
        ++i;
    }
    size_t whole_digits = 0;
    while (i + whole_digits < text.size() && text[i + whole_digits] >= '0' &&
           text[i + whole_digits] <= '9') {
        ++whole_digits;
    }
    // The limit 10000 has five digits, so six or more are refused here. 99999 passes this test and
    // is refused by the range below.
    if (whole_digits > std::to_string(max_stop_hours).size()) {
        return false;
    }
    // The rules count whole hours: below one the rule would be off without a word.
    const double hours = leading_number(text);
    return hours >= 1 && hours <= max_stop_hours;
}

bool stop_hours_usable(const LauncherState& state) {
    if (!state.radio[required_courses]) {
        return true;  // elective courses read no stop rule
    }
    // The box of a rule that is not ticked is not judged, so text left in it does not block the
    // start.
    return (!state.radio[total_close] || usable_stop_hours(state.edit[close_hours_box])) &&
           (!state.radio[total_shut_down] || usable_stop_hours(state.edit[shut_down_hours_box]));
}

bool study_hours_usable(const LauncherState& state) {
    return HoursOfDay::parse(state.edit[study_hours_box]).has_value();
}

std::optional<StudySettings> study_settings_from(const LauncherState& state,
                                                 const HoursOfDay& default_hours) {
    StudySettings s;
    const std::string& hours = state.edit[study_hours_box];
    // A box of only spaces and tabs counts as empty and takes the default before parse is asked.
    s.study_hours = hours.find_first_not_of(" \t") == std::string::npos
                        ? default_hours
                        : HoursOfDay::parse(hours).value_or(default_hours);
    // Required courses are asked first and win should both course buttons be set.
    if (state.radio[required_courses]) {
        s.course_kind = CourseKind::required;
        // Each ticked rule as --stop names it; one table says what each sets. Only usable
        // hours are cut to an int: a larger number would not fit one.
        const auto hours_of = [&](size_t box) {
            return usable_stop_hours(state.edit[box]) ? static_cast<int>(leading_number(state.edit[box]))
                                                      : 0;
        };
        // Zero stands for hours that are not usable; the table's `> 0` then keeps that rule from
        // being set.
        const int close_hours = hours_of(close_hours_box), shut_down_hours = hours_of(shut_down_hours_box);
        const struct {
            bool ticked;
            std::string_view rule;
            int hours;
        } chosen[] = {
            {state.radio[daily_close], "daily-close", 0},
            {state.radio[daily_shut_down], "daily-shutdown", 0},
            {state.radio[daily_wait], "daily-wait", 0},
            {state.radio[total_close] && close_hours > 0, "total-close", close_hours},
            {state.radio[total_shut_down] && shut_down_hours > 0, "total-shutdown", shut_down_hours},
        };
        // Several rules may be ticked together; they are applied to the same settings in table
        // order.
        for (const auto& c : chosen) {
            if (c.ticked) {
                set_stop_rule(c.rule, c.hours, s);
            }
        }
        return s;
    }
    if (state.radio[elective_courses]) {
        s.course_kind = CourseKind::elective;
        return s;
    }
    return std::nullopt;
}

bool newer_version_offered(const std::string& own_version, const std::string& newest_version) {
    // The versions are compared as numbers. Equal ones differ by 0, and the small margin keeps a
    // rounding difference from passing as a newer version.
    return leading_number(own_version) - leading_number(newest_version) < -0.0000001;
}

}  // namespace velmora
