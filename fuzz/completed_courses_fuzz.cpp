// The completed-courses page: dates and hours of each course.

#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "portal/completed_courses.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view page(reinterpret_cast<const char*>(data), size);
    const CompletedList completed = parse_completed_courses(page);
    // front() needs at least one entry. Its own date is passed back, so the lookup is made for a
    // day the list does contain.
    if (!completed.empty()) {
        hours_completed_on(completed, completed.front().completed_on);
    }
    return 0;
}
