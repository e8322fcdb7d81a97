#include "app/headless_arguments.h"

#include <string_view>
#include <utility>

#include "base/numbers.h"
#include "base/options.h"
#include "base/path_text.h"
#include "base/run_ends.h"
#include "platform/data_folder.h"
#include "settings/launcher_settings.h"

namespace velmora {
namespace {

// What an option takes after its name.
enum class ValueKind {
    none,    // nothing: a switch
    text,    // any text, kept as given
    choice,  // one of the two words its usage shows ("text|json")
};

// An option of a run: its row of the options every program shares (the name, and the words
// the usage and --help print), what it takes and where that goes.
struct HeadlessOption {
    const OptionRow* option;
    ValueKind kind;
    std::string HeadlessArguments::*text = nullptr;  // text: kept here
    bool HeadlessArguments::*flag = nullptr;  // set by a switch; by a choice, when it is `on`
    std::string_view on = {};                 // choice: the word that sets the flag
};

constexpr HeadlessOption headless_options[] = {
    {.option = option_named("--headless"), .kind = ValueKind::none},
    {.option = option_named("--data-dir"), .kind = ValueKind::text,
     .text = &HeadlessArguments::data_dir},
    {.option = option_named("--account"), .kind = ValueKind::text,
     .text = &HeadlessArguments::account},
    {.option = option_named("--kind"), .kind = ValueKind::text, .text = &HeadlessArguments::kind},
    {.option = option_named("--stop"), .kind = ValueKind::text, .text = &HeadlessArguments::stop},
    {.option = option_named("--hours"), .kind = ValueKind::text,
     .text = &HeadlessArguments::hours},
    {.option = option_named("--answer"), .kind = ValueKind::choice,
     .flag = &HeadlessArguments::answer_yes, .on = "yes"},
    {.option = option_named("--status"), .kind = ValueKind::choice,
     .flag = &HeadlessArguments::json, .on = "json"},
    {.option = option_named("--stop-on-input"), .kind = ValueKind::none,
     .flag = &HeadlessArguments::stop_on_input},
};

// A choice's two words, as its usage shows them ("text|json").
constexpr std::pair<std::string_view, std::string_view> choice_words(const OptionRow& option) {
    const size_t bar = option.value.find('|');
    if (bar == std::string_view::npos) {
        return {option.value, {}};
    }
    return {option.value.substr(0, bar), option.value.substr(bar + 1)};
}

// Every row is an option the launcher knows, and takes a value exactly where the launcher
// skips one (else one would pass on a value as an option, or an option as a value); a text
// has its place, and a choice its two words with the flag's word among them.
constexpr bool options_agree() {
    for (const HeadlessOption& row : headless_options) {
        if (row.option == nullptr || (row.kind == ValueKind::none) != row.option->value.empty()) {
            return false;
        }
        if (row.kind == ValueKind::text && row.text == nullptr) {
            return false;
        }
        if (row.kind == ValueKind::choice) {
            const auto [first, second] = choice_words(*row.option);
            if (second.empty() || second.find('|') != std::string_view::npos ||
                row.flag == nullptr || (row.on != first && row.on != second)) {
                return false;
            }
        }
    }
    return true;
}
static_assert(options_agree(), "the run's options and the shared option table disagree");

const HeadlessOption* headless_option(std::string_view name) {
    for (const HeadlessOption& row : headless_options) {
        if (row.option->name == name) {
            return &row;
        }
    }
    return nullptr;
}

// The option at argv[i], and the value after it when it takes one, into `given`; `i` moves
// past what it took. False, with the problem, when it cannot be taken.
bool take(const HeadlessOption& row, int argc, const char* const* argv, int& i,
          HeadlessArguments& given, std::string& problem) {
    const std::string name(row.option->name);
    if (row.kind == ValueKind::none) {
        if (row.flag != nullptr) {
            given.*row.flag = true;
        }
        return true;
    }
    if (i + 1 >= argc) {
        problem = name + " needs a value";
        return false;
    }
    const std::string value = argv[++i];
    if (row.kind == ValueKind::text) {
        given.*row.text = value;
        return true;
    }
    const auto [first, second] = choice_words(*row.option);
    if (value != first && value != second) {
        problem = name + " takes " + std::string(first) + " or " + std::string(second);
        return false;
    }
    given.*row.flag = value == row.on;
    return true;
}

// The --stop rule a text names: its word alone, or a total-hours word with ":H" after it.
const StopRuleName* stop_rule(std::string_view stop) {
    for (const StopRuleName& rule : stop_rule_names) {
        if (rule.takes_hours ? stop.starts_with(rule.word) && stop.substr(rule.word.size()).starts_with(":")
                             : stop == rule.word) {
            return &rule;
        }
    }
    return nullptr;
}

// The study settings of the kind, the stop rule and the hours, judged in that order; false,
// with the problem, when they cannot be used.
bool make_study_settings(HeadlessArguments& given, std::string& problem) {
    const StopRuleName* rule = stop_rule(given.stop);
    if (rule == nullptr) {
        problem = "unknown --stop rule " + given.stop;
        return false;
    }
    const bool required = given.kind == "required";
    const std::string stop_hours =
        rule->takes_hours ? given.stop.substr(rule->word.size() + 1) : std::string();
    // Elective courses read no stop rule: its hours are not judged for them either.
    if (required && rule->takes_hours && !usable_stop_hours(stop_hours)) {
        problem =
            "the hours of --stop must be a number from 1 to " + std::to_string(max_stop_hours);
        return false;
    }
    const std::optional<HoursOfDay> hours = HoursOfDay::parse(given.hours);
    if (!hours) {
        problem = "--hours takes times of day such as 08:00-22:00, several joined by commas";
        return false;
    }
    StudySettings& study = given.study;
    study.course_kind = required ? CourseKind::required : CourseKind::elective;
    if (required) {
        // Only usable hours are cut to an int: a larger number would not fit one.
        set_stop_rule(rule->word, rule->takes_hours ? static_cast<int>(leading_number(stop_hours)) : 0,
                      study);
    }
    if (given.hours_given()) {
        study.study_hours = *hours;
    }
    return true;
}

ArgumentsRead refused(std::string problem) {
    return {std::nullopt, std::move(problem), run_end(RunEnd::bad_settings).code};
}

}  // namespace

bool HeadlessArguments::hours_given() const {
    return hours.find_first_not_of(" \t") != std::string::npos;
}

ArgumentsRead read_headless_arguments(int argc, const char* const* argv) {
    HeadlessArguments given;
    given.data_dir = utf8_of(headless_data_folder());
    std::string problem;
    for (int i = 1; i < argc; ++i) {
        const HeadlessOption* row = headless_option(argv[i]);
        if (row == nullptr) {
            return refused("unknown argument " + std::string(argv[i]));
        }
        if (!take(*row, argc, argv, i, given, problem)) {
            return refused(problem);
        }
    }
    if (given.data_dir.empty() || given.account.empty() ||
        (given.kind != "required" && given.kind != "elective")) {
        return refused("--data-dir, --account and --kind required|elective are needed");
    }
    if (!make_study_settings(given, problem)) {
        return refused(problem);
    }
    return {std::move(given), {}, 0};
}

}  // namespace velmora
