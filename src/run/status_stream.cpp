/*
 * Writes a run's status as one line of JSON and reads such a line back into the same structures.
 * Course and notice texts are GBK inside the program and UTF-8 in the stream, so they are
 * converted on both ways; enum values travel as words. Reading is lenient field by field: what is
 * absent or of the wrong type falls back to a default, and a line is refused only when it is not a
 * JSON object or its schema is neither 1 nor 2. No state is kept between lines.
 */
#include "run/status_stream.h"

#include <nlohmann/json.hpp>

#include "base/calendar.h"
#include "base/printable.h"
#include "web/text_codec.h"

namespace velmora {
namespace {

// The type is tested before get, which would throw on a mismatch. A key that is absent, null or
// not a number gives nullopt, so an unknown figure is not mistaken for 0.
std::optional<double> figure(const nlohmann::json& object, const char* key) {
    if (!object.is_object() || !object.contains(key) || !object.at(key).is_number()) {
        return std::nullopt;
    }
    return object.at(key).get<double>();
}

// An empty result stands for a missing key, a wrong type and an empty string alike; callers cannot
// tell them apart.
std::string text(const nlohmann::json& object, const char* key) {
    if (!object.is_object() || !object.contains(key) || !object.at(key).is_string()) {
        return {};
    }
    return object.at(key).get<std::string>();
}

// The counterpart of the reader above: an unknown value is written as null, which keeps the key in
// the line and reads back as nullopt.
nlohmann::json figure(const std::optional<double>& value) {
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

// A notice as facts (schema 2): its code and what its words need; null for none.
nlohmann::json notice_json(const StudyNotice& n) {
    // notice_of turns this null back into a default StudyNotice.
    if (!n) {
        return nullptr;
    }
    nlohmann::json titles = nlohmann::json::array();
    for (const std::string& title : n.titles) {
        titles.push_back(printable_utf8(gbk_to_utf8(title)));
    }
    return {{"code", notice_code(n.kind)},
            {"step", step_name(n.step)},
            {"outcome", outcome_name(n.outcome)},
            {"course_kind", n.course_kind == CourseKind::required ? "required" : "elective"},
            {"rule", stop_rule_name(n.rule)},
            {"rest", rest_reason_name(n.rest)},
            {"amount", n.amount},
            {"title", printable_utf8(gbk_to_utf8(n.title))},
            {"titles", titles},
            {"day", n.day},
            {"figure", printable_utf8(gbk_to_utf8(n.figure))},
            {"by_the_clock", n.by_the_clock}};
}

// Compares against rest_reason_name, so the words are spelled in one place only. A reason missing
// from this list, or an unknown word, reads as study_hours.
RestReason rest_reason_of(const std::string& name) {
    for (const RestReason reason :
         {RestReason::study_hours, RestReason::daily_hours, RestReason::left_for_today}) {
        if (name == rest_reason_name(reason)) {
            return reason;
        }
    }
    return RestReason::study_hours;
}

// The reverse of notice_json. Fields are read independently, so one bad field costs only itself.
StudyNotice notice_of(const nlohmann::json& j) {
    StudyNotice n;
    if (!j.is_object()) {
        return n;
    }
    n.kind = notice_kind_of(text(j, "code"));
    // A word that matches no step leaves the default in place. A new PortalStep has to be added to
    // this list too, or it is written but lost on reading; the same holds for the outcomes and
    // rules below.
    for (const PortalStep step : {PortalStep::login, PortalStep::course_list, PortalStep::credit_record,
                                  PortalStep::todays_hours, PortalStep::course_opening}) {
        if (text(j, "step") == step_name(step)) {
            n.step = step;
        }
    }
    for (const ReadOutcome outcome : {ReadOutcome::answer, ReadOutcome::failed, ReadOutcome::unreachable,
                                      ReadOutcome::logged_out, ReadOutcome::not_the_page}) {
        if (text(j, "outcome") == outcome_name(outcome)) {
            n.outcome = outcome;
        }
    }
    // Anything but "elective", a missing key included, reads as required.
    n.course_kind = text(j, "course_kind") == "elective" ? CourseKind::elective : CourseKind::required;
    for (const StopRule rule : {StopRule::daily_hours, StopRule::total_hours, StopRule::since_login}) {
        if (text(j, "rule") == stop_rule_name(rule)) {
            n.rule = rule;
        }
    }
    n.rest = rest_reason_of(text(j, "rest"));
    // Passes through a double: a fraction is cut off, and whole numbers beyond 2^53 may lose their
    // last digits.
    n.amount = static_cast<long long>(figure(j, "amount").value_or(0));
    n.title = utf8_to_gbk(text(j, "title"));
    if (j.contains("titles") && j.at("titles").is_array()) {
        for (const auto& title : j.at("titles")) {
            if (title.is_string()) {
                n.titles.push_back(utf8_to_gbk(title.get<std::string>()));
            }
        }
    }
    n.day = text(j, "day");
    n.figure = utf8_to_gbk(text(j, "figure"));
    // The order matters: at() throws on a missing key and get<bool>() on another type, so both are
    // tested first.
    n.by_the_clock = j.contains("by_the_clock") && j.at("by_the_clock").is_boolean() &&
                     j.at("by_the_clock").get<bool>();
    return n;
}

// A phase left out of this list would be written correctly but read back as starting, as any
// unknown word is.
StudyPhase phase_of(const std::string& name) {
    for (const StudyPhase phase :
         {StudyPhase::starting, StudyPhase::logging_in, StudyPhase::studying,
          StudyPhase::waiting_for_portal, StudyPhase::not_understood, StudyPhase::resting,
          StudyPhase::nothing_left,
          StudyPhase::stopped_by_rule, StudyPhase::ended, StudyPhase::failed}) {
        if (name == phase_name(phase)) {
            return phase;
        }
    }
    return StudyPhase::starting;
}

}  // namespace

// Folds two phases into broader state words: not_understood reads as waiting_for_portal and
// nothing_left as ended. The exact phase goes out beside it under "phase", which read_status_line
// prefers.
const char* stream_state(StudyPhase phase) {
    switch (phase) {
        case StudyPhase::not_understood:
            return "waiting_for_portal";
        case StudyPhase::nothing_left:
            return "ended";
        default:
            return phase_name(phase);
    }
}

std::string write_status_line(const StreamStatus& status,
                              std::optional<std::chrono::system_clock::time_point> at) {
    const StudyState& state = status.study;
    // Stays null without a course, as rest and ledger below do without theirs, so these keys are
    // present in every line written.
    nlohmann::json course = nullptr;
    if (state.course) {
        const PlayingCourse& c = *state.course;
        course = {{"title", printable_utf8(gbk_to_utf8(c.title))},
                  {"id", c.id},
                  {"length_minutes", figure(c.length_minutes)},
                  {"portal_minutes", figure(c.portal_minutes)},
                  {"clock_minutes", static_cast<double>(c.clock_minutes)},
                  {"percent", c.percent()}};
    }
    nlohmann::json rest = nullptr;
    if (state.rest) {
        const StudyRest& r = *state.rest;
        rest = {{"reason", rest_reason_name(r.reason)},
                {"until", iso_utc(r.until)},
                {"until_text", gbk_to_utf8(r.until_text)}};
    }
    nlohmann::json ledger = nullptr;
    if (state.ledger_today) {
        ledger = {{"studied_minutes", state.ledger_today->studied_minutes},
                  {"courses_finished", state.ledger_today->courses_finished},
                  {"revoked", state.ledger_today->revoked}};
    }
    const StudyHours& h = state.hours;
    // A state word given in the status replaces the one derived from the phase, while "phase"
    // still tells the engine's own. "total" here and the course's "percent" are derived values for
    // other readers; read_status_line does not take them back.
    nlohmann::json line = {
        {"schema", 2},
        {"account", status.account},
        {"state", status.state.empty() ? stream_state(state.phase) : status.state.c_str()},
        {"phase", phase_name(state.phase)},
        {"course", course},
        {"rest", rest},
        {"ledger", ledger},
        {"hours",
         {{"today", figure(h.today)},
          {"required", figure(h.required)},
          {"elective", figure(h.elective)},
          {"total", figure(h.total())},
          {"at_login", figure(h.at_login)},
          {"reflection_score", figure(h.reflection_score)}}},
        {"queue", status.queue_size},
        {"message", status.message},
        {"notice", notice_json(state.notice)},
        {"trouble", notice_json(state.trouble)}};
    // Present only once there is an exit code; a line without it reads back with none.
    if (status.exit_code) {
        line["exit"] = {{"code", *status.exit_code}, {"reason", status.exit_reason}};
    }
    if (at) {
        line["time"] = iso_utc(*at);
    }
    // Texts that are not UTF-8 are written with replacement characters, never thrown on.
    return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<StreamStatus> read_status_line(std::string_view line) {
    // The false makes bad JSON come back as a discarded value instead of an exception, so a line
    // cut off halfway gives nullopt below.
    const auto json = nlohmann::json::parse(line, nullptr, false);
    // Schema 2 adds the notices as facts; a copy of an older version writes schema 1.
    if (json.is_discarded() || !json.is_object() || !json.contains("schema") ||
        (json.at("schema") != 1 && json.at("schema") != 2)) {
        return std::nullopt;
    }
    StreamStatus status;
    status.state = text(json, "state");
    // Filled in before the phase is worked out, since the phase may be taken from this word.
    if (status.state.empty()) {
        status.state = "starting";
    }
    // Streams written before "phase" existed say it with the state word.
    const std::string phase = text(json, "phase");
    status.study.phase = phase_of(phase.empty() ? status.state : phase);
    status.account = text(json, "account");
    // The account is held twice: as UTF-8 in the status and as GBK in the study state, like the
    // engine's other texts.
    status.study.account = utf8_to_gbk(status.account);
    // A negative or fractional number fails this test and leaves the default queue size.
    if (json.contains("queue") && json.at("queue").is_number_unsigned()) {
        status.queue_size = json.at("queue").get<size_t>();
    }
    if (json.contains("ledger") && json.at("ledger").is_object()) {
        const auto& l = json.at("ledger");
        LedgerFigures figures;
        // Within a ledger a missing figure counts as 0; without a ledger object ledger_today stays
        // empty, which means unknown rather than nothing studied.
        figures.studied_minutes = figure(l, "studied_minutes").value_or(0);
        figures.courses_finished = static_cast<int>(figure(l, "courses_finished").value_or(0));
        figures.revoked = static_cast<int>(figure(l, "revoked").value_or(0));
        status.study.ledger_today = figures;
    }
    status.message = text(json, "message");
    if (json.contains("notice")) {
        status.study.notice = notice_of(json.at("notice"));
    }
    if (json.contains("trouble")) {
        status.study.trouble = notice_of(json.at("trouble"));
    }
    if (json.contains("course") && json.at("course").is_object()) {
        const auto& c = json.at("course");
        PlayingCourse course;
        course.title = utf8_to_gbk(text(c, "title"));
        course.id = text(c, "id");
        // The two lengths may stay unknown, but the clock's minutes have no such state and fall
        // back to 0.
        course.length_minutes = figure(c, "length_minutes");
        course.portal_minutes = figure(c, "portal_minutes");
        course.clock_minutes = static_cast<float>(figure(c, "clock_minutes").value_or(0));
        status.study.course = course;
    }
    if (json.contains("rest") && json.at("rest").is_object()) {
        const auto& r = json.at("rest");
        StudyRest rest;
        rest.reason = rest_reason_of(text(r, "reason"));
        rest.until_text = utf8_to_gbk(text(r, "until_text"));
        // An unreadable time leaves rest.until at its default; the rest and its text are kept all
        // the same.
        if (const auto until = parse_iso_utc(text(r, "until"))) {
            rest.until = *until;
        }
        status.study.rest = rest;
        // A schema-1 line says the rest only in its message: its notice is made of the rest,
        // so that a row still says till when ("休息中，08:00继续").
        if (!json.contains("notice")) {
            // The test is for the key, not its value: a schema 2 line with "notice": null has the
            // key and keeps its empty notice.
            status.study.notice = {.kind = NoticeKind::resting,
                                   .rest = rest.reason,
                                   .figure = rest.until_text};
        }
    }
    // Needs no object test of its own: figure() gives nullopt for anything else, so the hours then
    // read as unknown.
    if (json.contains("hours")) {
        const auto& h = json.at("hours");
        status.study.hours.today = figure(h, "today");
        status.study.hours.required = figure(h, "required");
        status.study.hours.elective = figure(h, "elective");
        status.study.hours.at_login = figure(h, "at_login");
        status.study.hours.reflection_score = figure(h, "reflection_score");
    }
    if (json.contains("exit") && json.at("exit").is_object()) {
        const auto& e = json.at("exit");
        if (e.contains("code") && e.at("code").is_number_integer()) {
            status.exit_code = e.at("code").get<int>();
        }
        // Read even when the code was missing or not a whole number, so a reason can stand without
        // an exit code.
        status.exit_reason = text(e, "reason");
    }
    return status;
}

}  // namespace velmora
