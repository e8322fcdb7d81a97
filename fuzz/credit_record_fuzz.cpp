// The study record (hours done) and the reflection list (the reflection score).

#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "portal/credit_record.h"
#include "portal/records.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view page(reinterpret_cast<const char*>(data), size);
    CreditSummary credits;
    parse_study_record(page, credits);
    FUZZ_CHECK(!reflection_score_from(page).empty());  // a number, "0" without rows
    return 0;
}
