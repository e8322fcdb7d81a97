/*
 * Turns the choices file into checked rows and the rows back into the file. Reading indexes the
 * sections by account_key and looks up each account there, then puts the kind, stop rule and hours
 * through known_kind, known_stop_rule and kept_stop_hours. Writing uses the section name each row
 * got from reading, so rows should come from read_supervisor_choices. stop_argument builds the
 * rule text a copy is started with. Nothing is kept between calls.
 */
#include "settings/supervisor_choices.h"

#include <algorithm>
#include <map>
#include <optional>

#include "base/numbers.h"
#include "settings/launcher_settings.h"
#include "settings/profile_file.h"
#include "settings/saved_accounts.h"
#include "study/hours_of_day.h"

namespace velmora {
namespace {

// Reader and writer share these key texts; after a change, values kept under the old text would
// read as the defaults.
const char* const ticked_key = "选择";
const char* const kind_key = "课程";
const char* const stop_key = "关闭规则";
const char* const hours_key = "学时";
const char* const study_hours_key = "学习时段";

// The comparison is exact, so "Elective" is not found and gives "required", the front of
// course_kind_values. The list must not be empty.
template <size_t n>
std::string known_value(const std::array<std::string_view, n>& values, std::string_view value) {
    const auto found = std::find(values.begin(), values.end(), value);
    return std::string(found == values.end() ? values.front() : *found);
}

}  // namespace

std::string supervisor_choices_file_name() {
    return "多帐号设置.dat";
}

std::vector<KeptChoices> read_supervisor_choices(const std::filesystem::path& file,
                                                 const std::vector<std::string>& accounts) {
    // Read in one pass: a get() each would scan the file once per account and key. By account
    // key, the first section of a key being the one read.
    std::map<std::string, ProfileFile::Section> saved;
    for (auto& section : ProfileFile::load(file).sections()) {
        // std::move is only a cast here, so account_key still sees the name; try_emplace then
        // leaves an existing entry as it is.
        saved.try_emplace(account_key(section.name), std::move(section));
    }
    std::vector<KeptChoices> rows;
    rows.reserve(accounts.size());
    for (const std::string& name : accounts) {
        const auto found = saved.find(account_key(name));
        // A missing section and a missing key both give the fallback text, which then passes
        // through the same checks as a stored one.
        const auto value = [&](const char* key, const char* otherwise) {
            return found == saved.end() ? std::string(otherwise)
                                        : found->second.get(key).value_or(otherwise);
        };
        KeptChoices row;
        row.section = found == saved.end() ? name : found->second.name;
        row.choices.ticked = value(ticked_key, "") == "真";
        row.choices.kind = known_kind(value(kind_key, "required"));
        row.choices.stop = known_stop_rule(value(stop_key, "none"));
        row.choices.hours = kept_stop_hours(leading_number(value(hours_key, "50")));
        row.choices.study_hours = value(study_hours_key, "");
        rows.push_back(std::move(row));
    }
    return rows;
}

bool write_supervisor_choices(const std::filesystem::path& file,
                              const std::vector<KeptChoices>& rows) {
    // Loaded afresh, so the rows are laid over what the file holds now.
    ProfileFile saved = ProfileFile::load(file);
    std::vector<ProfileFile::Setting> all;
    // Five settings a row, so 3 rows reserve 15; a new key raises the factor.
    all.reserve(rows.size() * 5);
    for (const KeptChoices& row : rows) {
        // Back where they were read, not in a second section of another spelling.
        const std::string& name = row.section;
        const SupervisorChoices& c = row.choices;
        all.push_back({name, ticked_key, c.ticked ? "真" : "假"});
        all.push_back({name, kind_key, c.kind});
        all.push_back({name, stop_key, c.stop});
        all.push_back({name, hours_key, std::to_string(c.hours)});
        all.push_back({name, study_hours_key, c.study_hours});
    }
    saved.set_all(all);
    return saved.save(file, ProfileFile::Access::owner_only);
}

std::string known_kind(std::string_view value) {
    return known_value(course_kind_values, value);
}

// The names are structs here, so known_value cannot search them; the word is compared instead.
std::string known_stop_rule(std::string_view value) {
    for (const StopRuleName& rule : stop_rule_names) {
        if (rule.word == value) {
            return std::string(rule.word);
        }
    }
    return std::string(stop_rule_names.front().word);
}

int kept_stop_hours(double hours) {
    // Clamped before the cast, as a double outside int's range has no defined conversion. The cast
    // drops the fraction: 0.2 gives 1 and 2.9 gives 2.
    return static_cast<int>(std::clamp(hours, 1.0, static_cast<double>(max_stop_hours)));
}

bool total_hours_rule(std::string_view stop) {
    return std::any_of(stop_rule_names.begin(), stop_rule_names.end(),
                       [stop](const StopRuleName& rule) { return rule.takes_hours && rule.word == stop; });
}

bool daily_rule(std::string_view stop) {
    return stop.starts_with("daily");
}

std::string stop_argument(const SupervisorChoices& choices) {
    // A rule without takes_hours leaves the hours out: "none" with 50 hours stays "none".
    return total_hours_rule(choices.stop) ? choices.stop + ":" + std::to_string(choices.hours)
                                          : choices.stop;
}

bool study_hours_readable(const SupervisorChoices& choices) {
    return HoursOfDay::parse(choices.study_hours).has_value();
}

}  // namespace velmora
