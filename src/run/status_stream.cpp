#include "run/status_stream.h"

#include <nlohmann/json.hpp>

#include "base/calendar.h"
#include "base/printable.h"
#include "web/text_codec.h"

namespace velmora {
namespace {

std::optional<double> figure(const nlohmann::json& object, const char* key) {
    if (!object.is_object() || !object.contains(key) || !object.at(key).is_number()) {
        return std::nullopt;
    }
    return object.at(key).get<double>();
}

std::string text(const nlohmann::json& object, const char* key) {
    if (!object.is_object() || !object.contains(key) || !object.at(key).is_string()) {
        return {};
    }
    return object.at(key).get<std::string>();
}

nlohmann::json figure(const std::optional<double>& value) {
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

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
    nlohmann::json line = {
        {"schema", 1},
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
        {"message", status.message}};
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
    const auto json = nlohmann::json::parse(line, nullptr, false);
    if (json.is_discarded() || !json.is_object() || !json.contains("schema") ||
        json.at("schema") != 1) {
        return std::nullopt;
    }
    StreamStatus status;
    status.state = text(json, "state");
    if (status.state.empty()) {
        status.state = "starting";
    }
    // Streams written before "phase" existed say it with the state word.
    const std::string phase = text(json, "phase");
    status.study.phase = phase_of(phase.empty() ? status.state : phase);
    status.account = text(json, "account");
    status.study.account = utf8_to_gbk(status.account);
    if (json.contains("queue") && json.at("queue").is_number_unsigned()) {
        status.queue_size = json.at("queue").get<size_t>();
    }
    if (json.contains("ledger") && json.at("ledger").is_object()) {
        const auto& l = json.at("ledger");
        LedgerFigures figures;
        figures.studied_minutes = figure(l, "studied_minutes").value_or(0);
        figures.courses_finished = static_cast<int>(figure(l, "courses_finished").value_or(0));
        figures.revoked = static_cast<int>(figure(l, "revoked").value_or(0));
        status.study.ledger_today = figures;
    }
    status.message = text(json, "message");
    status.study.message = utf8_to_gbk(status.message);
    if (json.contains("course") && json.at("course").is_object()) {
        const auto& c = json.at("course");
        PlayingCourse course;
        course.title = utf8_to_gbk(text(c, "title"));
        course.id = text(c, "id");
        course.length_minutes = figure(c, "length_minutes");
        course.portal_minutes = figure(c, "portal_minutes");
        course.clock_minutes = static_cast<float>(figure(c, "clock_minutes").value_or(0));
        status.study.course = course;
    }
    if (json.contains("rest") && json.at("rest").is_object()) {
        const auto& r = json.at("rest");
        StudyRest rest;
        rest.reason = RestReason::study_hours;
        for (const RestReason reason : {RestReason::daily_hours, RestReason::left_for_today}) {
            if (text(r, "reason") == rest_reason_name(reason)) {
                rest.reason = reason;
            }
        }
        rest.until_text = utf8_to_gbk(text(r, "until_text"));
        if (const auto until = parse_iso_utc(text(r, "until"))) {
            rest.until = *until;
        }
        status.study.rest = rest;
    }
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
        status.exit_reason = text(e, "reason");
    }
    return status;
}

}  // namespace velmora
