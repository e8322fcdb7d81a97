/*
 * Implements the crypto.h functions with Windows CNG. Each AES or digest call opens its own
 * algorithm provider, makes a key or hash object from it, and releases both before it returns, so
 * no state is shared between calls. Random bytes need no provider of their own.
 */
#include "web/crypto.h"

#include <windows.h>
#include <bcrypt.h>

namespace velmora {
namespace {

// An algorithm provider, closed on scope exit.
class Provider {
public:
    // A failed open leaves a null handle; callers must test get() before using it.
    explicit Provider(const wchar_t* algorithm) {
        if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&handle_, algorithm, nullptr, 0))) {
            handle_ = nullptr;
        }
    }
    ~Provider() {
        if (handle_ != nullptr) {
            BCryptCloseAlgorithmProvider(handle_, 0);
        }
    }
    // A copy would close the same handle twice.
    Provider(const Provider&) = delete;
    Provider& operator=(const Provider&) = delete;
    BCRYPT_ALG_HANDLE get() const { return handle_; }

private:
    BCRYPT_ALG_HANDLE handle_ = nullptr;
};

// CNG takes non-const pointers even for data it only reads. Use this for input alone, never for a
// buffer a call writes to.
PUCHAR bytes_of(std::string_view text) {
    return reinterpret_cast<PUCHAR>(const_cast<char*>(text.data()));
}

}  // namespace

bool aes_cbc(std::string_view key, std::string_view iv, bool encrypt, std::string_view input,
             std::string& output) {
    if ((key.size() != 16 && key.size() != 24 && key.size() != 32) || iv.size() != 16 ||
        input.size() % 16 != 0) {
        return false;
    }
    Provider aes(BCRYPT_AES_ALGORITHM);
    // The chaining mode is set on the provider before the key is made from it, so the key starts
    // out in CBC mode. The size is in bytes and includes the wide string's final zero.
    if (aes.get() == nullptr ||
        !BCRYPT_SUCCESS(BCryptSetProperty(aes.get(), BCRYPT_CHAINING_MODE,
                                          reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(
                                              BCRYPT_CHAIN_MODE_CBC)),
                                          sizeof BCRYPT_CHAIN_MODE_CBC, 0))) {
        return false;
    }
    BCRYPT_KEY_HANDLE handle = nullptr;
    if (!BCRYPT_SUCCESS(BCryptGenerateSymmetricKey(aes.get(), &handle, nullptr, 0, bytes_of(key),
                                                   static_cast<ULONG>(key.size()), 0))) {
        return false;
    }
    std::string vector(iv);  // the call writes the chained vector back into it
    // Without a padding flag the result is as long as the input, so no spare block is needed.
    output.assign(input.size(), '\0');
    ULONG written = 0;
    // Both functions have the same signature, so one call serves both directions.
    const auto run = encrypt ? BCryptEncrypt : BCryptDecrypt;
    const NTSTATUS status =
        run(handle, bytes_of(input), static_cast<ULONG>(input.size()), nullptr,
            reinterpret_cast<PUCHAR>(vector.data()), static_cast<ULONG>(vector.size()),
            reinterpret_cast<PUCHAR>(output.data()), static_cast<ULONG>(output.size()), &written,
            0);
    // Destroyed before the status is looked at, so success and failure both release the key, and
    // while its provider is still open.
    BCryptDestroyKey(handle);
    if (!BCRYPT_SUCCESS(status)) {
        return false;
    }
    output.resize(written);
    return true;
}

namespace {

// `length` must be the algorithm's exact digest size, 32 or 16 here, because BCryptFinishHash is
// given a buffer of that size to fill.
std::string digest(std::string_view bytes, const wchar_t* algorithm, size_t length) {
    Provider provider(algorithm);
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (provider.get() == nullptr ||
        !BCRYPT_SUCCESS(BCryptCreateHash(provider.get(), &hash, nullptr, 0, nullptr, 0, 0))) {
        return {};
    }
    std::string out(length, '\0');
    const bool ok =
        BCRYPT_SUCCESS(BCryptHashData(hash, bytes_of(bytes), static_cast<ULONG>(bytes.size()), 0)) &&
        BCRYPT_SUCCESS(BCryptFinishHash(hash, reinterpret_cast<PUCHAR>(out.data()),
                                        static_cast<ULONG>(out.size()), 0));
    BCryptDestroyHash(hash);
    // On failure `out` still holds `length` bytes, so an empty string is returned in its place.
    return ok ? out : std::string();
}

}  // namespace

std::string sha256(std::string_view bytes) {
    return digest(bytes, BCRYPT_SHA256_ALGORITHM, 32);
}

std::string md5(std::string_view bytes) {
    return digest(bytes, BCRYPT_MD5_ALGORITHM, 16);
}

// The system-preferred flag goes with a null provider handle.
bool secure_random_bytes(unsigned char* out, size_t count) {
    return BCRYPT_SUCCESS(BCryptGenRandom(nullptr, out, static_cast<ULONG>(count),
                                          BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

}  // namespace velmora
