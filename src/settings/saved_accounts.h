#pragma once
// The saved accounts: portal accounts that logged in before, kept in the accounts file
// of the data folder, one section per entry (the account key and N).

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/account_key.h"
#include "portal/records.h"

namespace velmora {

struct AccountEntry {
    std::string account;
    std::string password;
    std::string account_cipher;
    std::string password_cipher;

    bool operator==(const AccountEntry&) const = default;
};

// How the password value is written: each byte XORed with the mask, in hexadecimal, then a
// check tag of nine characters of the MD5 digest of the key text.
struct PasswordEncoding {
    unsigned char mask = 0x6B;
    std::string key = "520131";
};

std::string encode_password(const std::string& password, const PasswordEncoding& encoding);
// An empty password when the check tag does not match.
std::string decode_password(const std::string& value, const PasswordEncoding& encoding);

class SavedAccounts {
public:
    SavedAccounts(std::filesystem::path file, PasswordEncoding encoding);

    static std::string file_name();  // the accounts file's name, GBK

    // Reads the file: the section of entry N is taken only at position N. An account that
    // older files list more than once is one entry, where it first stands, with the last
    // of its sections whose password reads (the last of all when none does).
    void load();
    const std::vector<AccountEntry>& entries() const { return entries_; }
    // The index of the entry of this account (same_account), or -1.
    int find(const std::string& account) const;

    // After a verified login. `selection` is the picked entry's index, -1 when typed. A new
    // account is appended; a picked entry, or the entry of a typed account already listed,
    // takes the session's password and cipher texts, and the account as the portal shows
    // it, when they differ. Then saves. Returns the text the account box should show, empty
    // when it stays as it is.
    std::string remember(int selection, const PortalSession& session);

    // Writes the list under a lock on the file named by lock_file(), merged by account with
    // what the accounts file holds by then: entries that other copies of the program added
    // or changed stay, and the entries changed here win for their own accounts. Each account
    // is written once. The list is the merged one afterwards. An accounts file that is there
    // but cannot be read is moved aside under a dated name and reported, never written over.
    bool save();

    std::filesystem::path lock_file() const;

private:
    std::filesystem::path file_;
    PasswordEncoding encoding_;
    std::vector<AccountEntry> entries_;
    // Beside entries_: whether this copy added or changed the entry since the file held it.
    std::vector<bool> unsaved_;
};

}  // namespace velmora
