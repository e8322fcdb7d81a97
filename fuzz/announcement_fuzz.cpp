// The announcement page: the product notice, version and download address.

#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "maker/announcement.h"
#include "maker/notice_record.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view page(reinterpret_cast<const char*>(data), size);
    NoticeRecord record;
    read_announcement_items(page, "Velmora", record);
    read_announcement_items(page, "", record);
    return 0;
}
