/*
 * Checks the files the shell keeps on disk, each test working in its own temporary directory.
 * Profile text is edited in place, passwords go through an encoding with a check tag, and the
 * saved accounts combine the two ideas: sections holding encoded passwords. The account tests
 * write a file, load it, then pass a session to remember(), which changes the entries and saves
 * them, so results are looked for both in memory and on disk. The settings test reads velmora.ini
 * and expects mistakes to be reported by line.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "shell/app_settings.h"
#include "shell/profile_file.h"
#include "shell/saved_accounts.h"
#include "support/temp_dir.h"
#include "web/text_codec.h"

namespace velmora::test {
namespace {

TEST(ProfileFile, WritesKeepOtherSectionsAndKeys) {
    TempDir dir;
    dir.write("s.dat", "; kept\r\n[单选框]\r\n单选框1=真\r\nother = x \r\n\r\n[mine]\r\nk=v\r\n");
    ProfileFile p = ProfileFile::load(dir.path / "s.dat");
    EXPECT_EQ(p.get("单选框", "OTHER"), "x");  // names ignore ASCII case; values are trimmed
    EXPECT_EQ(p.get("单选框", "missing"), std::nullopt);
    p.set("单选框", "单选框1", "假");
    p.set("单选框", "单选框2", "真");
    p.set("编辑框", "编辑框1", "a><br><b");
    ASSERT_TRUE(p.save(dir.path / "s.dat"));
    // A replaced value stays on its line, and a new key goes in before the blank line that ends
    // its section. A new section goes to the end. The untouched "other = x " keeps its spaces,
    // although get() trims them.
    EXPECT_EQ(
        dir.read("s.dat"),
        "; kept\r\n[单选框]\r\n单选框1=假\r\nother = x \r\n单选框2=真\r\n\r\n[mine]\r\nk=v\r\n"
        "[编辑框]\r\n编辑框1=a><br><b\r\n");
}

TEST(PasswordEncoding, RoundTripAndCheckTag) {
    const PasswordEncoding encoding;
    const std::string value = encode_password("pa'ss中", encoding);
    // Two hex digits per byte plus nine for the tag: with 中 as three UTF-8 bytes the password has
    // 8 bytes, giving 2 * 8 + 9 = 25 characters.
    EXPECT_EQ(value.size(), 2 * std::string("pa'ss中").size() + 9);
    EXPECT_EQ(value.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_EQ(decode_password(value, encoding), "pa'ss中");
    // Lower-case digits read too; a wrong tag or another key gives an empty password.
    std::string lower = value;
    // Stops before the nine tag characters, which keep their case. Adding 9 to i, not subtracting
    // it from the unsigned size, avoids wrapping around on a short string.
    for (size_t i = 0; i + 9 < lower.size(); ++i)
        lower[i] = static_cast<char>(std::tolower(lower[i]));
    EXPECT_EQ(decode_password(lower, encoding), "pa'ss中");
    EXPECT_EQ(decode_password(value.substr(0, value.size() - 1) + "0", encoding), "");
    EXPECT_EQ(decode_password(value, PasswordEncoding{0x6B, "123456"}), "");
}

class Accounts : public ::testing::Test {
protected:
    TempDir dir;
    PasswordEncoding encoding;
    std::filesystem::path file() const { return dir.path / "accounts.dat"; }
    // Encodes with the same encoding the tests hand to SavedAccounts, or the passwords would not
    // decode on loading. An empty cipher makes an entry that still lacks one.
    std::string section(int n, const std::string& account, const std::string& password,
                        const std::string& cipher = "C") {
        return "[帐号" + std::to_string(n) + "]\r\n帐号=" + account +
               "\r\n密码=" + encode_password(password, encoding) + "\r\n帐号J=" + cipher +
               "\r\n密码J=P\r\n";
    }
};

TEST_F(Accounts, SectionsLoadOnlyAtTheirOwnPosition) {
    dir.write("accounts.dat", section(2, "b", "2"));
    SavedAccounts saved(file(), encoding);
    saved.load();
    EXPECT_TRUE(saved.entries().empty());

    // Number 3 stands second here, so just the first section loads; above, a lone number 2 gave
    // nothing.
    dir.write("accounts.dat", section(1, "a", "1") + section(3, "c", "3"));
    saved.load();
    EXPECT_EQ(saved.entries(), (std::vector<AccountEntry>{{"a", "1", "C", "P"}}));
}

TEST_F(Accounts, ABadCheckTagLoadsAnEmptyPassword) {
    // Two encoded bytes, 0102, followed by nine characters that cannot match a tag. The account
    // itself must still load.
    dir.write("accounts.dat", "[帐号1]\r\n帐号=a\r\n密码=0102XXXXXXXXX\r\n帐号J=C\r\n密码J=P\r\n");
    SavedAccounts saved(file(), encoding);
    saved.load();
    ASSERT_EQ(saved.entries().size(), 1u);
    EXPECT_EQ(saved.entries()[0].password, "");
}

TEST_F(Accounts, RememberAppendsTypedAccountsAndKeepsPickedOnes) {
    dir.write("accounts.dat", section(1, "a", "old") + "备注=kept\r\n");
    SavedAccounts saved(file(), encoding);
    saved.load();
    // The spaces around the login name are trimmed before it is stored, so the new entry reads
    // "a". remember() returns the account when it changed the list and an empty string when it did
    // not.
    PortalSession session{
        .password = "new", .account_cipher = "AC", .password_cipher = "PC", .login_name = " a "};
    // Picked, with its cipher set: nothing changes, the saved password stays.
    EXPECT_EQ(saved.remember(0, session), "");
    EXPECT_EQ(saved.entries()[0].password, "old");
    // Typed again by hand: a second entry with the same account.
    EXPECT_EQ(saved.remember(-1, session), "a");
    ASSERT_EQ(saved.entries().size(), 2u);
    EXPECT_EQ(saved.entries()[1], (AccountEntry{"a", "new", "AC", "PC"}));

    // A second object reads the file afresh, which shows that remember() had already saved without
    // a separate call.
    SavedAccounts again(file(), encoding);
    again.load();
    EXPECT_EQ(again.entries(), saved.entries());
    // A key the account list does not use survives the rewrite.
    EXPECT_NE(dir.read("accounts.dat").find("备注=kept\r\n"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat(file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Accounts, APickedEntryWithoutCipherTakesTheSessionsCipher) {
    dir.write("accounts.dat", section(1, "a", "pw", ""));
    SavedAccounts saved(file(), encoding);
    saved.load();
    PortalSession session{
        .password = "typed", .account_cipher = "AC", .password_cipher = "PC", .login_name = "a"};
    EXPECT_EQ(saved.remember(0, session), "a");
    // Both cipher fields are taken together: 密码J already held P and becomes PC. The saved password
    // "pw" stays, not the session's "typed".
    EXPECT_EQ(saved.entries()[0], (AccountEntry{"a", "pw", "AC", "PC"}));
}

TEST_F(Accounts, AnInterruptedSaveLeavesTheOldFileWhole) {
    dir.write("accounts.dat", section(1, "a", "1"));
    const std::string before = dir.read("accounts.dat");
    // The temporary file cannot be made: a directory stands in its place.
    std::filesystem::create_directory(dir.path / "accounts.dat.tmp");
    SavedAccounts saved(file(), encoding);
    saved.load();
    PortalSession session{
        .password = "2", .account_cipher = "X", .password_cipher = "Y", .login_name = "b"};
    // The new list goes to the temporary name first, so a failure there comes before accounts.dat
    // is touched. The check is on the bytes left on disk.
    saved.remember(-1, session);
    EXPECT_EQ(dir.read("accounts.dat"), before);
}

TEST(AppSettings, DefaultsValuesAndMistakes) {
    TempDir dir;
    // With no velmora.ini in the directory, loading gives the defaults and does not throw.
    EXPECT_EQ(load_app_settings(dir.path).builtin_host, default_app_settings().builtin_host);
    dir.write("velmora.ini",
              "# comment\n[portal]\nbuiltin_host = 127.0.0.1:8080\n[notice]\nconnection = "
              "Driver=SQLite3;Database=/x.db;\n"
              "[accounts]\npassword_mask = 0x21\npassword_key = 123456\n");
    const AppSettings s = load_app_settings(dir.path);
    EXPECT_EQ(s.builtin_host, "127.0.0.1:8080");
    // The value runs from the first equals sign to the end of the line, so its own equals signs
    // and semicolons are kept.
    EXPECT_EQ(s.notice_connection, "Driver=SQLite3;Database=/x.db;");
    EXPECT_EQ(s.password_encoding.mask, 0x21);
    EXPECT_EQ(s.password_encoding.key, "123456");

    const std::pair<std::string, std::string> mistakes[] = {
        {"[portal]\nbuiltin_hots = x\n", "line 2"},
        {"[portl]\n", "line 1"},
        {"[accounts]\n\npassword_mask = 300\n", "line 3"},
        {"[accounts]\npassword_key = 12345\n", "line 2"},
        {"just text\n", "line 1"},
    };
    for (const auto& [text, where] : mistakes) {
        dir.write("velmora.ini", text);
        try {
            load_app_settings(dir.path);
            // Reached only if loading did not throw. The failure is not fatal, so the remaining
            // mistakes are still tried.
            ADD_FAILURE() << "accepted: " << text;
        } catch (const SettingsError& e) {
            EXPECT_NE(std::string(e.what()).find("velmora.ini " + where), std::string::npos)
                << e.what();
        }
    }
}

}  // namespace
}  // namespace velmora::test
