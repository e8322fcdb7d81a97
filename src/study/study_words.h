#pragma once
// The words the user reads of the study, made from what happened (the portal's troubles, a
// stop rule and what it does, a rest and why, the audit's verdicts): one place for them,
// apart from the engine's decisions. GBK, as every text of the core (the literals are in the
// .cpp).

#include <chrono>
#include <string>

#include "study/step_troubles.h"
#include "study/study_policy.h"
#include "study/study_notice.h"
#include "study/study_state.h"

namespace velmora {

// What fails: the course list could not be read, the student page is not understood, the
// portal cannot be reached...; `course_title`: the course of an opening that failed.
std::string trouble_words(PortalStep step, ReadOutcome last, const std::string& course_title);
// The notice of an outage, told once: the portal errs (what), the assistant keeps trying.
std::string outage_words(ReadOutcome last, const std::string& trouble);
// The run gives up after `limit`: the portal unreachable for so many minutes, study stops.
std::string give_up_words(ReadOutcome last, const std::string& trouble, std::chrono::minutes limit);

// The notice shown for the five seconds before a stop rule closes the program or powers off;
// `total_hours`: the hours the power-off rule was set for.
std::string stop_notice_words(StopRule rule, StopAction action, int total_hours);
// What the student is told when a rule is reached (the push notice's text), and the
// questions: go on past the total target; today's hours are enough, go post reflections.
std::string total_target_words(const std::string& total);
std::string total_target_question(const std::string& total);
std::string daily_target_words(const std::string& today);
std::string reflections_question(const std::string& today);
std::string stop_rule_reached_words(StopRule rule);
// A rest: why (the day's five hours, courses the portal has yet to confirm, or none for the
// study hours), and till when on the portal's clock.
std::string rest_words(RestReason reason, const std::string& until);
// The next day's audit: a course whose hours the portal took back (revoked), or never
// counted; `day`: when it was finished, `by_the_clock`: by the study clock alone.
std::string audit_words(bool revoked, const std::string& title, const std::string& day,
                        bool by_the_clock = false);

// A notice in the words of the window, the console, the status stream and the pushes; empty
// for none.
std::string notice_words(const StudyNotice& notice);

// The login group's caption: the login failing (what), refused, or accepted for `name`.
std::string login_trouble_caption(PortalStep step, ReadOutcome last);
std::string login_refused_caption();
std::string logged_in_caption(const std::string& name);
// The title of the engine's questions and messages.
std::string message_title();
// The system did not take the power-off: the program closes.
std::string power_off_refused_words();

}  // namespace velmora
