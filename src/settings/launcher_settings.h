#pragma once
// The launcher's controls as the settings file keeps them between runs,
// and the study settings its start button makes of them.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "study/study_settings.h"

namespace velmora {

// The launcher's seven radio buttons (单选框1..7) and four edit boxes (编辑框1..4), by what
// they choose: indices into LauncherState.
enum LauncherRadio : size_t {
    required_courses,  // 单选框1
    elective_courses,  // 单选框2
    daily_close,       // 单选框3: five hours a day close the program
    daily_shut_down,   // 单选框4: five hours a day power the computer off
    total_close,       // 单选框5: the total hours in 编辑框2 close the program
    total_shut_down,   // 单选框6: the total hours in 编辑框3 power the computer off
    daily_wait,        // 单选框7: five hours a day rest till the next day, then study on
};
enum LauncherEdit : size_t {
    announcement_box,     // 编辑框1
    close_hours_box,      // 编辑框2
    shut_down_hours_box,  // 编辑框3
    study_hours_box,      // 编辑框4: the hours of the day to study in; empty: velmora.ini's
};

// The state of the launcher's radio buttons and edit boxes.
struct LauncherState {
    std::array<bool, 7> radio{};
    std::array<std::string, 4> edit;  // GBK, lines joined by CR LF
};

// What the settings file says: a missing or empty value leaves the control as designed.
struct StoredLauncherState {
    std::array<std::optional<bool>, 7> radio;
    std::array<std::optional<std::string>, 4> edit;
};

std::string settings_file_name();  // the settings file's name, GBK

StoredLauncherState read_launcher_state(const std::filesystem::path& file);
// Writes every radio button, then every edit box; other sections and keys stay.
bool write_launcher_state(const std::filesystem::path& file, const LauncherState& state);

// The most hours a total-hours rule takes: beyond any course load, and well inside an int.
inline constexpr int max_stop_hours = 10000;

// Whether an hours box makes a total-hours rule: its leading number, read as the start button
// reads it, from 1 to max_stop_hours. A text without a number does not, nor does a
// digit run too long for any number type.
bool usable_stop_hours(std::string_view text);

// The start button's check before it starts: false when a total-hours rule it reads (those of
// required courses) is on and its box holds no usable hours.
bool stop_hours_usable(const LauncherState& state);

// The start button's check of the study hours box: empty, or hours HoursOfDay reads.
bool study_hours_usable(const LauncherState& state);

// The start button: nullopt when no course kind is chosen. Elective courses read no stop rule;
// a total-hours rule whose hours are not usable stays unset. The study hours are the box's,
// or `default_hours` (velmora.ini's) when it is empty.
std::optional<StudySettings> study_settings_from(const LauncherState& state,
                                                 const HoursOfDay& default_hours = {});

// The new-version offer: true when the own version is below the newest by more than 1e-7.
bool newer_version_offered(const std::string& own_version, const std::string& newest_version);

}  // namespace velmora
