#include "web/login_cipher.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>
#include <random>

#include "base/log.h"
#include "web/text_codec.h"

namespace velmora {

const char* const default_login_field_key = "9075310864297531";

namespace {

constexpr size_t block_size = 16;

struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

const EVP_CIPHER* cbc_for_key(size_t key_length) {
    switch (key_length) {
        case 16:
            return EVP_aes_128_cbc();
        case 24:
            return EVP_aes_192_cbc();
        case 32:
            return EVP_aes_256_cbc();
        default:
            return nullptr;
    }
}

std::string base64_encode(const std::string& bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(bytes.data()),
                            static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

// Runs the cipher over input whose length is a multiple of the block size; padding is the
// caller's. Returns false on a library failure.
bool run_cbc(const EVP_CIPHER* cipher, std::string_view key, std::string_view iv, bool encrypt,
             const std::string& input, std::string& output) {
    std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter> ctx(EVP_CIPHER_CTX_new());
    if (!ctx ||
        EVP_CipherInit_ex(
            ctx.get(), cipher, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
            reinterpret_cast<const unsigned char*>(iv.data()), encrypt ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1) {
        return false;
    }
    output.assign(input.size() + block_size, '\0');
    int written = 0;
    int tail = 0;
    if (EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char*>(output.data()), &written,
                         reinterpret_cast<const unsigned char*>(input.data()),
                         static_cast<int>(input.size())) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(output.data()) + written,
                           &tail) != 1) {
        return false;
    }
    output.resize(static_cast<size_t>(written + tail));
    return true;
}

}  // namespace

std::string aes_by_script(std::string_view text, std::string_view key, std::string_view iv,
                          bool encrypt, CipherMode mode, CipherPadding padding) {
    const EVP_CIPHER* cipher = cbc_for_key(key.size());
    if (mode != CipherMode::cbc || cipher == nullptr || iv.size() != block_size) {
        log_warning("login cipher: unsupported key, vector or mode");
        return {};
    }
    std::string output;
    if (encrypt) {
        std::string plain = gbk_to_utf8(text);
        if (padding == CipherPadding::pkcs7) {
            plain.append(block_size - plain.size() % block_size,
                         static_cast<char>(block_size - plain.size() % block_size));
        } else if (plain.size() % block_size != 0) {
            plain.append(block_size - plain.size() % block_size, '\0');
        }
        if (!run_cbc(cipher, key, iv, true, plain, output)) {
            log_warning("login cipher: enciphering failed");
            return {};
        }
        return base64_encode(output);
    }
    const std::string sealed = base64_decode(text, false);
    if (sealed.size() % block_size != 0 || !run_cbc(cipher, key, iv, false, sealed, output)) {
        return {};
    }
    if (padding == CipherPadding::pkcs7) {
        const size_t pad = output.empty() ? 0 : static_cast<unsigned char>(output.back());
        if (pad == 0 || pad > block_size || pad > output.size()) {
            return {};
        }
        output.resize(output.size() - pad);
    } else {
        while (!output.empty() && output.back() == '\0') {
            output.pop_back();
        }
    }
    return utf8_to_gbk(output);
}

std::string encrypt_login_field(std::string_view text, std::string_view key) {
    return url_encode(aes_by_script(text, key, key, true), true, true);
}

std::string make_random_token() {
    std::string token = "0.";
    unsigned char bytes[64];
    while (token.size() < 17) {
        if (RAND_bytes(bytes, sizeof bytes) != 1) {
            std::random_device fallback;
            for (auto& b : bytes) {
                b = static_cast<unsigned char>(fallback());
            }
        }
        for (unsigned char b : bytes) {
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
