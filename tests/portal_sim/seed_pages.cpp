// Writes the simulated portal's pages as seed inputs of the fuzz targets: the seed corpora
// in fuzz/corpus come from here. Usage: velmora-seed-pages SCENARIO FOLDER

#include <filesystem>
#include <fstream>
#include <string>

#include "portal_sim/pages.h"
#include "portal_sim/scenario.h"

using namespace velmora::sim;

// Loads a scenario and saves the pages it yields as files, one folder for each fuzz target and one
// file for each page, so a parser starts from input shaped like real pages. With fewer than two
// arguments it returns 2 before reading or writing anything. The fixed pages go out first, then
// two files for every course of the scenario.
int main(int argc, char** argv) {
    if (argc < 3) {
        return 2;
    }
    const Scenario s = load_scenario(argv[1]);
    const std::filesystem::path folder = argv[2];
    // The folder is made first because ofstream does not create directories. Binary mode keeps the
    // page's bytes as they are. The temporary stream closes at the end of the statement, and a
    // second run overwrites files of the same name.
    auto put = [&](const std::string& target, const std::string& name, const std::string& page) {
        std::filesystem::create_directories(folder / target);
        std::ofstream(folder / target / name, std::ios::binary) << page;
    };
    put("student_info_fuzz", "student_info", pages::student_info("demo"));
    put("student_info_fuzz", "login_page", pages::login_page("密码错误"));
    put("student_info_fuzz", "logged_out", pages::logged_out());
    put("credit_record_fuzz", "study_record", pages::study_record(s));
    put("credit_record_fuzz", "reflection_list", pages::reflection_list(s));
    put("course_list_fuzz", "required", pages::course_list(s, SimKind::required));
    put("course_list_fuzz", "elective", pages::course_list(s, SimKind::elective));
    put("course_list_fuzz", "not_studied", pages::not_studied_list(s));
    put("completed_courses_fuzz", "completed", pages::completed_list(s));
    // begin() of an empty container must not be dereferenced, so a scenario without comment pages
    // gets no "comments" seed. Otherwise the first entry stands for the rest.
    if (!s.comment_pages.empty()) {
        put("comment_page_fuzz", "comments", pages::comment_page(&s.comment_pages.begin()->second));
    }
    put("comment_page_fuzz", "empty", pages::comment_page(nullptr));
    // The id in the file name keeps the courses apart, as they share one folder.
    for (const SimCourse& course : s.courses) {
        put("progress_page_fuzz", "progress_" + course.user_course_id, pages::progress_page(course));
        put("progress_page_fuzz", "play_" + course.user_course_id, pages::play_page(course));
    }
    return 0;
}
