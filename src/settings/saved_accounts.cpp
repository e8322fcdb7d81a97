#include "base/calendar.h"
#include "base/path_text.h"
#include "settings/saved_accounts.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <system_error>
#include <unordered_map>

#include "base/blanks.h"
#include "base/files.h"
#include "base/log.h"
#include "settings/profile_file.h"
#include "web/crypto.h"
#include "web/text_codec.h"

namespace velmora {
namespace {

std::string check_tag(const std::string& key) {
    std::string hex;
    for (const unsigned char byte : md5(key)) {
        append_hex(hex, byte);
    }
    if (hex.size() < 11) {
        // No MD5 from the crypto library (a FIPS-only build): no tag, so no saved password reads.
        log_warning("saved accounts: no MD5 for the password check tag");
        return {};
    }
    return hex.substr(2, 9);  // characters 3 to 11
}

std::string section_name(size_t n) {
    return "帐号" + std::to_string(n);
}

// The section of entry N is taken only at position N. Every section taken gives an entry,
// so an account older files list twice comes twice.
std::vector<AccountEntry> entries_of(const ProfileFile& profile, const PasswordEncoding& encoding) {
    std::vector<AccountEntry> entries;
    const auto sections = profile.sections();  // one pass, however many accounts
    for (size_t n = 1; n <= sections.size(); ++n) {
        const ProfileFile::Section& section = sections[n - 1];
        if (section.name != section_name(n)) {
            continue;
        }
        auto value = [&](const char* key) { return section.get(key).value_or(""); };
        entries.push_back({value("帐号"), decode_password(value("密码"), encoding), value("帐号J"),
                           value("密码J")});
    }
    return entries;
}

int index_of(const std::vector<AccountEntry>& entries, const std::string& account) {
    const std::string key = account_key(account);
    for (size_t i = 0; i < entries.size(); ++i) {
        if (account_key(entries[i].account) == key) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Files from before accounts were matched by account_key list an account again for each
// login typed in another spelling, or typed again at all. Such entries were added at the
// end, so the last one holds the password of the latest of those logins; it takes the place
// of the first, which keeps the order the account box shows. A later entry whose password
// does not read does not put out an earlier one that does.
std::vector<AccountEntry> one_entry_each(std::vector<AccountEntry> entries) {
    std::vector<AccountEntry> out;
    std::unordered_map<std::string, size_t> at;  // by account key
    for (AccountEntry& entry : entries) {
        const auto [it, added] = at.try_emplace(account_key(entry.account), out.size());
        if (added) {
            out.push_back(std::move(entry));
        } else if (!entry.password.empty() || out[it->second].password.empty()) {
            out[it->second] = std::move(entry);
        }
    }
    return out;
}

// The sections past the list's `count` entries that would load again once the list is
// written: those of an account read from more than one section. Only in a file laid out as
// this program writes it, its first `count` sections those of entries 1 to `count`; in any
// other the positions promise nothing, and it is left as it is.
std::vector<std::string> left_over_sections(const std::vector<std::string>& names, size_t count) {
    for (size_t n = 1; n <= std::min(count, names.size()); ++n) {
        if (names[n - 1] != section_name(n)) {
            return {};
        }
    }
    std::vector<std::string> left;
    for (size_t n = count + 1; n <= names.size(); ++n) {
        if (names[n - 1] == section_name(n)) {
            left.push_back(section_name(n));
        }
    }
    return left;
}

// A file that is there but cannot be read may still hold the user's accounts: it is kept
// under a dated name rather than written over. False when it cannot be moved.
bool set_aside(const std::filesystem::path& file) {
    const std::tm local = local_calendar(std::time(nullptr));
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string base = utf8_of(file) + ".unreadable-" + stamp;
    // Two in one second get a number; only this program, under the lock, names files so.
    std::string aside = base;
    std::error_code ec;
    for (int n = 2; std::filesystem::exists(std::filesystem::symlink_status(path_from_utf8(aside), ec)); ++n) {
        aside = base + "-" + std::to_string(n);
    }
    std::filesystem::rename(file, path_from_utf8(aside), ec);
    if (ec) {
        log_warning("cannot read " + utf8_of(file) + " nor move it aside; not saved");
        return false;
    }
    log_warning("cannot read " + utf8_of(file) + "; moved it to " + aside +
                " and writing a new one");
    return true;
}

}  // namespace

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
    entries_ = one_entry_each(entries_of(ProfileFile::load(file_), encoding_));
    unsaved_.assign(entries_.size(), false);
}

std::filesystem::path SavedAccounts::lock_file() const {
    std::filesystem::path lock = file_;
    lock += ".lock";
    return lock;
}

int SavedAccounts::find(const std::string& account) const {
    return index_of(entries_, account);
}

std::string SavedAccounts::remember(int selection, const PortalSession& session) {
    // What the file would give back: set() drops line breaks, and the merge matches accounts.
    const AccountEntry fresh{trim_blanks(without_line_breaks(session.login_name)), session.password,
                             without_line_breaks(session.account_cipher),
                             without_line_breaks(session.password_cipher)};
    const bool typed = selection < 0 || selection >= static_cast<int>(entries_.size());
    // A typed account already listed, in whatever spelling, is that entry: a second one
    // would be found by no lookup and grow with every login.
    const int at = typed ? index_of(entries_, fresh.account) : selection;
    std::string shown = typed ? fresh.account : std::string();
    if (at < 0) {
        entries_.push_back(fresh);
        unsaved_.push_back(true);
    } else {
        auto& entry = entries_[static_cast<size_t>(at)];
        if (entry.account_cipher.empty()) {
            shown = fresh.account;
        }
        // The account as the portal shows it now; a picked entry the portal names otherwise
        // keeps its own.
        const std::string account = same_account(entry.account, fresh.account) ? fresh.account
                                                                               : entry.account;
        // The password that just logged in is the one to offer next time: one changed on the
        // portal must not stay behind and fail every later start.
        if (entry.account != account || entry.password != fresh.password ||
            entry.account_cipher != fresh.account_cipher ||
            entry.password_cipher != fresh.password_cipher) {
            entry = {account, fresh.password, fresh.account_cipher, fresh.password_cipher};
            unsaved_[static_cast<size_t>(at)] = true;
        }
    }
    // Nothing new (a saved account logging in as saved): the file is left alone, so that
    // many copies logging in do not rewrite it each time.
    if (std::find(unsaved_.begin(), unsaved_.end(), true) != unsaved_.end()) {
        save();
    }
    return shown;
}

bool SavedAccounts::save() {
    // Another copy of the program may have saved since this one loaded: read the file again
    // under the lock and merge, or one copy's new account overwrites the other's.
    const FileLock lock(lock_file());
    if (!lock.held()) {
        // Saving unlocked is still better than losing the login's entry.
        log_warning("cannot lock " + utf8_of(lock_file()) + "; saving without the lock");
    }
    ProfileFile::Found found = ProfileFile::Found::nothing;
    ProfileFile profile = ProfileFile::load(file_, &found);
    if (found == ProfileFile::Found::unreadable && !set_aside(file_)) {
        return false;
    }
    std::vector<AccountEntry> merged = one_entry_each(entries_of(profile, encoding_));
    std::vector<bool> merged_unsaved(merged.size(), false);
    std::unordered_map<std::string, size_t> merged_at;  // by account key
    for (size_t i = 0; i < merged.size(); ++i) {
        merged_at.emplace(account_key(merged[i].account), i);
    }
    for (size_t i = 0; i < entries_.size(); ++i) {
        const AccountEntry& entry = entries_[i];
        // An account another copy saved meanwhile is the same entry, added here or not.
        const auto [at, added] = merged_at.try_emplace(account_key(entry.account), merged.size());
        if (added) {
            merged.push_back(entry);  // added here, or gone from the file since
            merged_unsaved.push_back(unsaved_[i]);
        } else if (unsaved_[i]) {
            merged[at->second] = entry;
            merged_unsaved[at->second] = true;
        }
    }
    profile.remove_sections(left_over_sections(profile.section_names(), merged.size()));
    std::vector<ProfileFile::Setting> settings;
    settings.reserve(merged.size() * 4);
    for (size_t n = 1; n <= merged.size(); ++n) {
        const auto& entry = merged[n - 1];
        const std::string section = section_name(n);
        settings.push_back({section, "帐号", entry.account});
        settings.push_back({section, "密码", encode_password(entry.password, encoding_)});
        settings.push_back({section, "帐号J", entry.account_cipher});
        settings.push_back({section, "密码J", entry.password_cipher});
    }
    profile.set_all(settings);
    // The file holds passwords: only its owner may read it.
    const bool saved = profile.save(file_, ProfileFile::Access::owner_only);
    entries_ = std::move(merged);
    if (saved) {
        unsaved_.assign(entries_.size(), false);
    } else {
        unsaved_ = std::move(merged_unsaved);  // tried again at the next save
    }
    return saved;
}

}  // namespace velmora
