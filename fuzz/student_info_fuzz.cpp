// The student-information page: is the student logged in, and under which name.

#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "portal/login.h"
#include "portal/portal_connection.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view page(reinterpret_cast<const char*>(data), size);
    const bool logged_in = page_shows_logged_in(page);
    const std::string name = login_name_from(page);
    FUZZ_CHECK(name.size() <= page.size());
    (void)logged_in;
    is_login_page(page);
    return 0;
}
