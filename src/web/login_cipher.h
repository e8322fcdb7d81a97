#pragma once
// The two values the portal's own page computes in script: the enciphered login fields and
// the random token of the play addresses. Both are made natively here.

#include <string>
#include <string_view>

namespace velmora {

// The key the portal's login page enciphers its fields with (the same 16 bytes serve as
// the initialisation vector). It is the portal's, published in its page, not a secret.
extern const char* const default_login_field_key;

enum class CipherMode { cbc = 0 };
enum class CipherPadding { pkcs7 = 0, zero_bytes = 2 };

// AES (key length from the key: 16, 24 or 32 bytes) in the given mode and padding over the
// UTF-8 form of a GBK text. Enciphering gives Base64; deciphering takes Base64 and gives
// the GBK text back. Hexadecimal forms and other modes are not offered. Empty on failure.
std::string aes_by_script(std::string_view text, std::string_view key, std::string_view iv,
                          bool encrypt, CipherMode mode = CipherMode::cbc,
                          CipherPadding padding = CipherPadding::zero_bytes);

// AES-128-CBC with zero padding, Base64, then percent-escaped for a form body.
std::string encrypt_login_field(std::string_view text,
                                std::string_view key = default_login_field_key);

// "0." and 15 random decimal digits, the last not 0.
std::string make_random_token();

}  // namespace velmora
