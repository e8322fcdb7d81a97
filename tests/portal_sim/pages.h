#pragma once
// The portal's pages as the simulated portal writes them (GBK), built from its state.

#include <string>

#include "portal_sim/scenario.h"

namespace velmora::sim::pages {

std::string login_reply_ok(const std::string& login_name);
std::string login_page(const std::string& message);  // also what logged-out student pages show
std::string student_info(const std::string& login_name);
std::string student_index(const std::string& login_name);
std::string logged_out();
std::string study_record(const Scenario& s);
std::string reflection_list(const Scenario& s);
std::string course_list(const Scenario& s, SimKind kind);
std::string not_studied_list(const Scenario& s);
std::string scorm_list(const SimCourse& course);
std::string play_page(const SimCourse& course);
std::string progress_page(const SimCourse& course);  // the title percent-escaped UTF-8
// One page (from 1) of the completed courses, `page_size` rows a page.
// A notice in the site's table template: a table, and no course in it.
std::string table_notice(const std::string& text);
std::string completed_list(const Scenario& s, int page = 1, int page_size = 100);
std::string comment_page(const SimCommentPage* page);
std::string reflection_form();
std::string plain_page(const std::string& title, const std::string& text);

}  // namespace velmora::sim::pages
