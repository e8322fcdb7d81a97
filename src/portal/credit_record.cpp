#include "portal/credit_record.h"

#include <chrono>

#include "base/numbers.h"
#include "base/pause.h"
#include "web/text_codec.h"
#include "web/text_search.h"

namespace velmora {

bool parse_study_record(std::string_view page, CreditSummary& credits) {
    credits.student_name = text_between(page, "2px;\">", "</span>");
    const std::string credit_section = text_between(page, "所获学分</th>", "</span>");
    credits.planned_credits = text_between(credit_section, "<td>", "</td>");
    const std::string hour_section = text_between(page, "所获学时</th>", "</span>");
    credits.planned_hours = text_between(hour_section, "<td>", "</td>");
    const auto cells = texts_between_all(hour_section, "<td>", "</td>");
    if (cells.size() > 3) {
        credits.required_hours_done = cells[1];
        credits.elective_hours_done = cells[2];
        return true;
    }
    return false;
}

std::string reflection_score_from(std::string_view page) {
    const auto rows = texts_between_all(page, "<tr>", "</tr>");
    float sum = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i > 0 && rows[i].find("审核通过") != std::string::npos) {
            const auto cells = texts_between_all(rows[i], "<td>", "</td>");
            if (cells.size() == 5) {
                sum += static_cast<float>(leading_number(cells[4]));
            }
        }
        pump_wait(std::chrono::microseconds(1000));
    }
    return number_text(sum);
}

ReadOutcome read_credit_record(const PortalConnection& portal, CreditSummary& credits) {
    const std::string address =
        portal.portal_address("/student/studying_record!myRecord.action?sly=shouye");
    const PortalReply reply = portal.read_page(address);
    ReadOutcome outcome = reply.outcome;
    if (reply.is_answer()) {
        // The hours done are what the stop rules decide on: a page without its hours row
        // and the cells in it is not the study record (a maintenance notice, a new layout).
        CreditSummary parsed = credits;
        if (parse_study_record(reply.body, parsed)) {
            credits = std::move(parsed);
        } else {
            outcome = not_the_page(reply.body, address);
        }
    }
    read_reflection_score(portal, credits);
    return outcome;
}

ReadOutcome read_reflection_score(const PortalConnection& portal, CreditSummary& credits) {
    const PortalReply reply =
        portal.read_posted_page(portal.builtin_address("/student/course!myImpression.action"),
                         "sly=shouye&currentPage=1&pageSize=100");
    if (reply.is_answer()) {
        credits.reflection_score = reflection_score_from(reply.body);
    }
    return reply.outcome;
}

}  // namespace velmora
