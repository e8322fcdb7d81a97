#pragma once
// The few cryptographic primitives the program needs, from the system's library: OpenSSL on
// Linux, CNG (BCrypt) on Windows.

#include <cstddef>
#include <string>
#include <string_view>

namespace velmora {

// AES in CBC mode over input whose length is a multiple of 16 bytes, without padding (the
// caller's). The key is 16, 24 or 32 bytes, the vector 16. False on any failure.
bool aes_cbc(std::string_view key, std::string_view iv, bool encrypt, std::string_view input,
             std::string& output);

// The 32 bytes of SHA-256, the 16 of MD5; empty on failure.
std::string sha256(std::string_view bytes);
std::string md5(std::string_view bytes);

// Bytes from the system's secure generator; false when it gave none.
bool secure_random_bytes(unsigned char* out, size_t count);

}  // namespace velmora
