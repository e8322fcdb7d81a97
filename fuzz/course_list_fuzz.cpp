// The required and elective course lists and the not-studied list of start links.

#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "portal/course_lists.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view page(reinterpret_cast<const char*>(data), size);
    for (CourseKind kind : {CourseKind::required, CourseKind::elective}) {
        for (const CourseEntry& course : parse_course_list(page, kind)) {
            FUZZ_CHECK(course.title.size() <= page.size());
        }
    }
    parse_start_links(page);
    return 0;
}
