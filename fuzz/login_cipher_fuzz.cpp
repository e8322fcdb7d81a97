// The login-field cipher: enciphering then deciphering gives the text back wherever the
// cipher can carry it (a GBK text that UTF-8 can hold, without trailing zero bytes, which
// zero padding cannot tell from padding); deciphering any bytes never crashes.

#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz_support.h"
#include "web/login_cipher.h"
#include "web/text_codec.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const bool decipher_only = input.ConsumeBool();
    const std::string text = input.ConsumeRemainingBytesAsString();
    const std::string key = default_login_field_key;
    if (decipher_only) {
        aes_by_script(text, key, key, false);
        return 0;
    }
    encrypt_login_field(text);
    // Only texts that survive GBK -> UTF-8 -> GBK can come back.
    if (utf8_to_gbk(gbk_to_utf8(text)) != text || text.find('\0') != std::string::npos) {
        return 0;
    }
    const std::string cipher = aes_by_script(text, key, key, true);
    FUZZ_CHECK(!cipher.empty() || text.empty());
    FUZZ_CHECK(aes_by_script(cipher, key, key, false) == text);
    return 0;
}
