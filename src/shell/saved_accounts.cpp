/*
 * Keeps a list of accounts in memory and mirrors it to a profile file with one numbered section
 * per account. Passwords are masked and written as hex with a key-derived tag at the end, and
 * reading reverses this with the same PasswordEncoding. load() replaces the list from the file,
 * while remember() adds to it or completes an entry and then writes everything back through
 * save().
 */
#include "shell/saved_accounts.h"

#include <openssl/evp.h>

#include "shell/profile_file.h"
#include "web/blanks.h"
#include "web/text_codec.h"

namespace velmora {
namespace {

// Depends on the key alone, not on the password, so every value written with one key ends in the
// same nine characters.
std::string check_tag(const std::string& key) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(key.data(), key.size(), digest, &length, EVP_md5(), nullptr);
    std::string hex;
    for (unsigned i = 0; i < length; ++i) {
        append_hex(hex, digest[i]);
    }
    return hex.substr(2, 9);  // characters 3 to 11
}

std::string section_name(size_t n) {
    return "帐号" + std::to_string(n);
}

}  // namespace

// With mask 0x01, "ab" (61 62) becomes 6063, and the nine tag characters follow: 13 in all.
std::string encode_password(const std::string& password, const PasswordEncoding& encoding) {
    std::string out;
    for (unsigned char c : password) {
        const unsigned char b = c ^ encoding.mask;
        append_hex(out, b);
    }
    return out + check_tag(encoding.key);
}

std::string decode_password(const std::string& value, const PasswordEncoding& encoding) {
    const std::string tag = check_tag(encoding.key);
    // The size is tested first because the unsigned subtraction would wrap on a value shorter than
    // the tag. A value written under a different tag gives an empty password.
    if (value.size() < tag.size() ||
        value.compare(value.size() - tag.size(), tag.size(), tag) != 0) {
        return {};
    }
    const std::string hex = value.substr(0, value.size() - tag.size());
    std::string out;
    for (size_t i = 0; i < hex.size(); i += 2) {
        int byte = 0;
        for (size_t j = i; j < std::min(i + 2, hex.size()); ++j) {
            const int v = hex_digit_value(hex[j]);
            byte = byte * 16 + (v < 0 ? 0 : v);
        }
        // XOR with the same mask undoes itself: 0x60 ^ 0x01 is 0x61 again.
        out += static_cast<char>(static_cast<unsigned char>(byte) ^ encoding.mask);
    }
    return out;
}

SavedAccounts::SavedAccounts(std::filesystem::path file, PasswordEncoding encoding)
    : file_(std::move(file)), encoding_(std::move(encoding)) {}

std::string SavedAccounts::file_name() {
    return "配置文件1.dat";
}

void SavedAccounts::load() {
    entries_.clear();
    if (!std::filesystem::exists(file_)) {
        return;
    }
    const ProfileFile profile = ProfileFile::load(file_);
    const auto names = profile.section_names();
    for (size_t n = 1; n <= names.size(); ++n) {
        // A section counts only when its number matches its one-based place among the names;
        // others are skipped.
        if (names[n - 1] != section_name(n)) {
            continue;
        }
        const std::string section = section_name(n);
        // A missing key reads as empty, which decode_password turns into an empty password.
        auto value = [&](const char* key) { return profile.get(section, key).value_or(""); };
        entries_.push_back({value("帐号"), decode_password(value("密码"), encoding_),
                            value("帐号J"), value("密码J")});
    }
}

int SavedAccounts::find(const std::string& account) const {
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].account == account) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// A selection out of range, such as the -1 of find(), appends a new entry. A selected entry
// without an account cipher gets both ciphers but keeps its account and password; one that has it
// stays unchanged, and the result is empty.
std::string SavedAccounts::remember(int selection, const PortalSession& session) {
    std::string shown;
    const std::string login_name = trim_blanks(session.login_name);
    if (selection < 0 || selection >= static_cast<int>(entries_.size())) {
        shown = login_name;
        entries_.push_back(
            {login_name, session.password, session.account_cipher, session.password_cipher});
    } else if (entries_[static_cast<size_t>(selection)].account_cipher.empty()) {
        shown = login_name;
        auto& entry = entries_[static_cast<size_t>(selection)];
        entry.account_cipher = session.account_cipher;
        entry.password_cipher = session.password_cipher;
    }
    save();
    return shown;
}

bool SavedAccounts::save() const {
    // Starts from the file's present content, so the loop sets just the four keys of each entry's
    // section.
    ProfileFile profile = ProfileFile::load(file_);
    for (size_t n = 1; n <= entries_.size(); ++n) {
        const auto& entry = entries_[n - 1];
        const std::string section = section_name(n);
        profile.set(section, "帐号", entry.account);
        profile.set(section, "密码", encode_password(entry.password, encoding_));
        profile.set(section, "帐号J", entry.account_cipher);
        profile.set(section, "密码J", entry.password_cipher);
    }
    // The file holds passwords: only its owner may read it.
    return profile.save(file_, ProfileFile::Access::owner_only);
}

}  // namespace velmora
