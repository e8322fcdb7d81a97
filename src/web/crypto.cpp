/*
 * Implements the crypto.h functions with OpenSSL's EVP interface. Each call sets up and frees its
 * own state, so nothing is kept between calls. Failures come back as false or as an empty string.
 */
#include "web/crypto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace velmora {
namespace {

struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

// The key length alone picks the AES variant; null for any other length, which aes_cbc turns into
// false.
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

}  // namespace

// Read `output` only after true: an early failure leaves it as it was, a later one leaves it
// partly filled.
bool aes_cbc(std::string_view key, std::string_view iv, bool encrypt, std::string_view input,
             std::string& output) {
    const EVP_CIPHER* cipher = cbc_for_key(key.size());
    if (cipher == nullptr || iv.size() != 16 || input.size() % 16 != 0) {
        return false;
    }
    std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter> ctx(EVP_CIPHER_CTX_new());
    // Padding is switched off after the cipher is set. Left on, encrypting would add a block and
    // decrypting would take the last bytes for padding.
    if (!ctx ||
        EVP_CipherInit_ex(
            ctx.get(), cipher, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
            reinterpret_cast<const unsigned char*>(iv.data()), encrypt ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1) {
        return false;
    }
    // EVP may ask for up to one block more than the input, so 32 bytes get a buffer of 48; the
    // resize below cuts it back to the 32 written.
    output.assign(input.size() + 16, '\0');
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

namespace {

// Returns raw bytes, not hex digits. The buffer fits the largest digest OpenSSL has, and `length`
// tells how much of it was filled.
std::string digest(std::string_view bytes, const EVP_MD* kind) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), out, &length, kind, nullptr) != 1) {
        return {};
    }
    return std::string(reinterpret_cast<const char*>(out), length);
}

}  // namespace

std::string sha256(std::string_view bytes) {
    return digest(bytes, EVP_sha256());
}

std::string md5(std::string_view bytes) {
    return digest(bytes, EVP_md5());
}

bool secure_random_bytes(unsigned char* out, size_t count) {
    return RAND_bytes(out, static_cast<int>(count)) == 1;
}

}  // namespace velmora
