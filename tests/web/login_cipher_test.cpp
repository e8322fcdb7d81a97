/*
 * Checks the encryption of login fields at two levels, and the random token. aes_by_script turns
 * text into base64 of AES-128-CBC and back, depending on its last argument; encrypt_login_field
 * adds percent-encoding for use in a form. Known answers fix the exact bytes, and a round trip
 * checks the reverse direction.
 */
#include "web/login_cipher.h"

#include <gtest/gtest.h>

#include <set>

namespace velmora {
namespace {

// Expected values computed with `openssl enc -aes-128-cbc -nopad` over the UTF-8 text
// zero-padded to 16 bytes, key and IV the login-field key, then base64.
struct CipherCase {
    std::string text;
    std::string base64;
};

// In CBC the first block depends on the first 16 bytes alone, so the 16- and 17-letter cases start
// alike; the 17th letter opens a second block.
TEST(LoginCipher, KnownAnswers) {
    const CipherCase cases[] = {
        {"student01", "7FQCVruFoNK5rv7TfPHZTg=="},
        {"abcdefghijklmnop", "Rl29csLaPGVqMO3udcTVdw=="},  // one block exactly, no padding
        {"abcdefghijklmnopq", "Rl29csLaPGVqMO3udcTVd3H/JmFToW/fhh3kfb9y8FI="},
        {"it's\\pa中文ss", "aqcinsOM/ebV+cWmQ57dHQ=="},
        {"密码", "5tkk9708w+yTVRA/FYSPWw=="},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(aes_by_script(c.text, default_login_field_key, default_login_field_key, true),
                  c.base64)
            << c.text;
    }
}

TEST(LoginCipher, FieldIsPercentEncodedBase64) {
    EXPECT_EQ(encrypt_login_field("abcdefghijklmnopq"),
              "Rl29csLaPGVqMO3udcTVd3H%2FJmFToW%2Ffhh3kfb9y8FI%3D");
    EXPECT_EQ(encrypt_login_field("abcdefghijklmnop"), "Rl29csLaPGVqMO3udcTVdw%3D%3D");
    EXPECT_EQ(encrypt_login_field(""), "");
    const std::string field = encrypt_login_field("it's\\pa中文ss");
    // The base64 signs +, / and = must not appear bare, as they have meanings of their own in a
    // form.
    EXPECT_EQ(field.find_first_not_of(
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-.%"),
              std::string::npos);
}

TEST(LoginCipher, DeciphersWhatItEnciphers) {
    // The zero padding has to vanish again: a is padded with 15 zero bytes and still comes back as
    // one letter.
    for (const std::string text : {"a", "it's\\pa中文ss", "0123456789abcdef0123"}) {
        const std::string sealed =
            aes_by_script(text, default_login_field_key, default_login_field_key, true);
        EXPECT_EQ(aes_by_script(sealed, default_login_field_key, default_login_field_key, false),
                  text);
    }
    // Nine characters cannot fill the 16 bytes AES-128 needs, and the result is empty.
    EXPECT_EQ(aes_by_script("x", "short key", default_login_field_key, true), "");
}

// "0." and 15 digits make the 17 characters.
TEST(RandomToken, SeventeenCharactersLastDigitNotZero) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string token = make_random_token();
        ASSERT_EQ(token.size(), 17u);
        EXPECT_EQ(token.substr(0, 2), "0.");
        EXPECT_EQ(token.find_first_not_of("0123456789", 2), std::string::npos);
        EXPECT_NE(token.back(), '0');
        seen.insert(token);
    }
    // Leaves room for up to four chance repeats among 200 tokens.
    EXPECT_GT(seen.size(), 195u);
}

}  // namespace
}  // namespace velmora
