/*
 * Turns login fields into enciphered form values and makes random tokens. A field goes from GBK to
 * UTF-8, is padded to whole AES blocks, enciphered, then written as Base64 and percent-escaped;
 * deciphering runs back from Base64 to GBK. The functions share no state, and a failed cipher step
 * comes back as empty text.
 */
#include "web/login_cipher.h"

#include <random>

#include "base/log.h"
#include "web/crypto.h"
#include "web/text_codec.h"

namespace velmora {

const char* const default_login_field_key = "9075310864297531";

namespace {

constexpr size_t block_size = 16;

}  // namespace

std::string aes_by_script(std::string_view text, std::string_view key, std::string_view iv,
                          bool encrypt, CipherMode mode, CipherPadding padding) {
    const bool key_fits = key.size() == 16 || key.size() == 24 || key.size() == 32;
    if (mode != CipherMode::cbc || !key_fits || iv.size() != block_size) {
        log_warning("login cipher: unsupported key, vector or mode");
        return {};
    }
    std::string output;
    if (encrypt) {
        std::string plain = gbk_to_utf8(text);
        if (padding == CipherPadding::pkcs7) {
            // A text already on a block boundary gains a whole block, so the last byte is a pad
            // count at every length: 5 bytes gain eleven of value 11, 16 bytes gain sixteen of
            // value 16.
            plain.append(block_size - plain.size() % block_size,
                         static_cast<char>(block_size - plain.size() % block_size));
        } else if (plain.size() % block_size != 0) {
            plain.append(block_size - plain.size() % block_size, '\0');
        }
        if (!aes_cbc(key, iv, true, plain, output)) {
            log_warning("login cipher: enciphering failed");
            return {};
        }
        return base64_encode(output);
    }
    const std::string sealed = base64_decode(text, false);
    if (sealed.size() % block_size != 0 || !aes_cbc(key, iv, false, sealed, output)) {
        return {};
    }
    if (padding == CipherPadding::pkcs7) {
        const size_t pad = output.empty() ? 0 : static_cast<unsigned char>(output.back());
        // Without these bounds the subtraction below could wrap around and ask for a huge size.
        if (pad == 0 || pad > block_size || pad > output.size()) {
            return {};
        }
        output.resize(output.size() - pad);
    } else {
        // Zero padding records no count, so zero bytes that ended the original text are removed
        // too.
        while (!output.empty() && output.back() == '\0') {
            output.pop_back();
        }
    }
    return utf8_to_gbk(output);
}

// The key doubles as the vector, so it must be 16 bytes: a 24-byte key passes the key check but
// fails the vector's. Escaping turns "+" into "%2B", as a bare "+" in a form body reads as a
// space.
std::string encrypt_login_field(std::string_view text, std::string_view key) {
    return url_encode(aes_by_script(text, key, key, true), true, true);
}

std::string make_random_token() {
    std::string token = "0.";
    unsigned char bytes[64];
    while (token.size() < 17) {
        if (!secure_random_bytes(bytes, sizeof bytes)) {
            std::random_device fallback;
            for (auto& b : bytes) {
                b = static_cast<unsigned char>(fallback());
            }
        }
        for (unsigned char b : bytes) {
            // Bytes 0 to 249 give each digit 25 times; 250 to 255 would favour 0 to 5.
            if (b >= 250) {
                continue;  // keeps the digits uniform
            }
            char digit = static_cast<char>('0' + b % 10);
            if (token.size() == 16 && digit == '0') {
                continue;  // the last digit is never 0
            }
            token.push_back(digit);
            if (token.size() == 17) {
                break;
            }
        }
    }
    return token;
}

}  // namespace velmora
