// Cookie texts and reply headers: merge_cookie_text, the Location and Set-Cookie header
// values, the address parts, and the cookie file (read, written, read again: the same).

#include <fuzzer/FuzzedDataProvider.h>

#include <filesystem>
#include <fstream>

#include "fuzz_support.h"
#include "web/cookie_jar.h"
#include "web/http_client.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    std::string jar_text = input.ConsumeRandomLengthString(200);
    const std::string new_text = input.ConsumeRandomLengthString(200);
    const std::string line = input.ConsumeRandomLengthString(200);
    // Taken last: the three texts above stop at 200 bytes each, and the cookie file gets whatever
    // is left, possibly nothing.
    const std::string file_text = input.ConsumeRemainingBytesAsString();

    merge_cookie_text(jar_text, new_text);
    header_value(line);
    url_host(line, true);
    url_host(line, false);
    url_port(line);
    url_path(line);

    const Folder folder;
    const std::filesystem::path dir = folder.path;
    // The unnamed stream closes at the end of this statement, so the bytes are on file before the
    // jar opens the folder.
    std::ofstream(dir / "cookies.txt", std::ios::binary | std::ios::trunc) << file_text;
    std::vector<Cookie> first;
    {
        // The inner scope destroys this jar before the second one reads the folder; only the
        // copied list outlives it.
        CookieJar jar(dir);
        first = jar.all();
        jar.save();
    }
    CookieJar again(dir);
    const std::vector<Cookie> second = again.all();
    // Equal sizes first: the loop indexes both lists by i, so a cookie that changed place fails
    // too.
    FUZZ_CHECK(first.size() == second.size());
    for (size_t i = 0; i < first.size(); ++i) {
        FUZZ_CHECK(first[i].same_key(second[i]) && first[i].value == second[i].value);
    }
    return 0;
}
