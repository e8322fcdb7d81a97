/*
 * Pins down the text formats of the saved files and what a save may do to them, from single INI
 * lines up to whole account lists and velmora.ini. ProfileFile keeps the lines in memory and
 * touches the disk in load() and save(). SavedAccounts is loaded first, then find() gives an index
 * and remember() merges a login and writes if something changed. The account tests therefore look
 * at two things: the entries in hand, and those a second object loads from the disk. The settings
 * tests write an ini text and compare the parsed values or the place named in the error.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>

#include "base/log.h"
#include "settings/app_settings.h"
#include "settings/profile_file.h"
#include "settings/saved_accounts.h"
#include "support/temp_dir.h"
#include "web/text_codec.h"

namespace velmora::test {
namespace {

TEST(ProfileFile, WritesKeepOtherSectionsAndKeys) {
    TempDir dir;
    // Holds what a plain rewrite would lose: a comment, blanks around a value, an empty line and a
    // section the program does not know.
    dir.write("s.dat", "; kept\r\n[单选框]\r\n单选框1=真\r\nother = x \r\n\r\n[mine]\r\nk=v\r\n");
    ProfileFile p = ProfileFile::load(dir.path / "s.dat");
    EXPECT_EQ(p.get("单选框", "OTHER"), "x");  // names ignore ASCII case; values are trimmed
    EXPECT_EQ(p.get("单选框", "missing"), std::nullopt);
    p.set("单选框", "单选框1", "假");
    // A new key goes behind the last filled line of its section, in front of the empty line that
    // parts it from the next one.
    p.set("单选框", "单选框2", "真");
    p.set("编辑框", "编辑框1", "a><br><b");
    ASSERT_TRUE(p.save(dir.path / "s.dat"));
    // Lines that were not set keep their bytes: "other = x " still has its blanks, though get()
    // trims them. The new section stands at the end of the file.
    EXPECT_EQ(
        dir.read("s.dat"),
        "; kept\r\n[单选框]\r\n单选框1=假\r\nother = x \r\n单选框2=真\r\n\r\n[mine]\r\nk=v\r\n"
        "[编辑框]\r\n编辑框1=a><br><b\r\n");
}

// Many settings in one pass write what a set() each writes, and read back as get() reads:
// first sections and keys of a name, ASCII case, blank lines, new sections and keys.
TEST(ProfileFile, SetAllWritesWhatSetWritesInOnePass) {
    // Two headers differ in case alone, and [A] holds k twice, so the settings below have a first
    // and a later match to choose between.
    const std::string text =
        "; kept\r\n[A]\r\nk=1\r\nK = 2\r\n\r\n[b]\r\nx=1\r\n[a]\r\nk=3\r\n[帐号1]\r\n帐号=z\r\n";
    // K changes k=1 and leaves the second K alone, m is set twice so that the last value must win,
    // and 帐号2 and c have no section yet.
    const std::vector<ProfileFile::Setting> settings = {
        {"a", "K", "new"}, {"a", "m", "added"}, {"帐号1", "帐号", "y"}, {"帐号2", "帐号", "w"},
        {"B", "x", "b"},   {"a", "m", "again"}, {"c", "q", "1"}};
    TempDir dir;
    dir.write("p.dat", text);
    ProfileFile one_by_one = ProfileFile::load(dir.path / "p.dat");
    for (const auto& s : settings) {
        one_by_one.set(s.section, s.key, s.value);
    }
    ProfileFile at_once = ProfileFile::load(dir.path / "p.dat");
    at_once.set_all(settings);
    // One pass has to give the same text as the single calls, including where new keys and
    // sections are put.
    EXPECT_EQ(at_once.text(), one_by_one.text());
    const auto sections = at_once.sections();
    // Four headers from the text, [A], [b], [a] and [帐号1], and two new ones, [帐号2] and [c].
    ASSERT_EQ(sections.size(), 6u);  // every header, a repeated one too
    EXPECT_EQ(sections[0].name, "A");
    EXPECT_EQ(sections[0].get("k"), at_once.get("a", "k"));
    EXPECT_EQ(sections[0].get("M"), "again");
    // The second [a] has k=3 in its own lines, yet it reads "new" from the first, just as get()
    // does for that name.
    EXPECT_EQ(sections[2].get("k"), sections[0].get("k")) << "a repeated name reads its first";
    EXPECT_EQ(sections[3].get("帐号"), "y");
}

TEST(ProfileFile, RemovedSectionsTakeTheirLinesAndLeaveTheRest) {
    TempDir dir;
    // A section reaches up to the next header, so the comment and the empty line under [B] go with
    // it. The comment above the first header belongs to no section and stays.
    dir.write("p.dat", "; top\r\n[a]\r\nk=1\r\n[B]\r\nk=2\r\n; b's\r\n\r\n[c]\r\nk=3\r\n[b]\r\nk=4\r\n");
    ProfileFile p = ProfileFile::load(dir.path / "p.dat");
    p.remove_sections({"b", "missing"});  // ASCII case ignored, a repeated header too
    EXPECT_EQ(p.text(), "; top\r\n[a]\r\nk=1\r\n[c]\r\nk=3\r\n");
}

// Gives the permission bits alone, and 0 when the file cannot be examined, which no expected mode
// in these tests equals.
mode_t mode_of(const std::filesystem::path& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

// The names in a folder that start so.
std::vector<std::string> names_starting(const std::filesystem::path& dir,
                                        const std::string& start) {
    // The order of a folder listing is not defined, so the callers compare the result only where
    // at most one name is expected, or take its size.
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(dir)) {
        const std::string name = item.path().filename().string();
        if (name.starts_with(start)) {
            names.push_back(name);
        }
    }
    return names;
}

TEST(ProfileFile, LineBreaksInNamesAndValuesAddNoLines) {
    struct Case {
        std::string section, key, value, text;
    };
    // A login name from a page could otherwise write a section of its own.
    const Case cases[] = {
        {"s", "k", "a\r\n[帐号2]\r\n帐号=x", "[s]\r\nk=a[帐号2]帐号=x\r\n"},
        {"s", "k\n[t]\nj", "v", "[s]\r\nk[t]j=v\r\n"},
        {"a\r\nb", "k", "v", "[ab]\r\nk=v\r\n"},
        {"s", "k", "1\r2\n", "[s]\r\nk=12\r\n"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        ProfileFile p;
        p.set(c.section, c.key, c.value);
        EXPECT_EQ(p.text(), c.text) << c.value;
        ASSERT_TRUE(p.save(dir.path / "s.dat"));
        // Read back from disk, since the text in memory alone would not show how a stray break is
        // parsed.
        EXPECT_EQ(ProfileFile::load(dir.path / "s.dat").section_names().size(), 1u) << c.value;
    }
}

TEST(ProfileFile, SavesPastPlantedTemporaryNamesWithTheModeItsAccessGives) {
    struct Case {
        const char* name;
        // What the save is asked for; the mode expected afterwards depends on it and on the file
        // that was there before.
        ProfileFile::Access access;
        mode_t existing;  // 0: no file yet
        mode_t mode;
    };
    // With shared access a new file gets 0644 and an existing one keeps its mode, here 0640. With
    // owner_only the result is 0600 even if the old file was open to others.
    const Case cases[] = {
        {"new.dat", ProfileFile::Access::shared, 0, 0644},
        {"kept.dat", ProfileFile::Access::shared, 0640, 0640},
        {"secret.dat", ProfileFile::Access::owner_only, 0, 0600},
        {"was-shared.dat", ProfileFile::Access::owner_only, 0644, 0600},
    };
    TempDir dir;
    // The planted links lead to this file. A save that opened such a link for writing would change
    // it.
    dir.write("victim", "untouched");
    for (const auto& c : cases) {
        const auto file = dir.path / c.name;
        if (c.existing != 0) {
            dir.write(c.name, "old\r\n");
            // Set explicitly, because the mode of a newly made file depends on the umask of the
            // process.
            ASSERT_EQ(::chmod(file.c_str(), c.existing), 0);
        }
        // A link at the name a temporary file of fixed name would have, leading elsewhere.
        std::filesystem::create_symlink(dir.path / "victim", file.string() + ".tmp");
        ProfileFile p;
        p.set("s", "k", "v");
        // The save has to succeed although the plain name with .tmp is taken, so it must pick
        // another name for its temporary file.
        ASSERT_TRUE(p.save(file, c.access)) << c.name;
        EXPECT_EQ(TempDir::read_file(file), "[s]\r\nk=v\r\n") << c.name;
        EXPECT_EQ(mode_of(file), c.mode) << c.name;
        // Only the planted link is left beside it: the temporary file went by its rename.
        EXPECT_EQ(names_starting(dir.path, std::string(c.name) + "."),
                  std::vector<std::string>{std::string(c.name) + ".tmp"});
    }
    // Checked after all four saves: none of them wrote through a link.
    EXPECT_EQ(dir.read("victim"), "untouched");
}

TEST(PasswordEncoding, RoundTripAndCheckTag) {
    const PasswordEncoding encoding;
    const std::string value = encode_password("pa'ss中", encoding);
    // Two hex digits for each byte, then nine characters for the check tag. Five ASCII characters
    // and three UTF-8 bytes for 中 make 8 bytes, so 16 + 9 = 25.
    EXPECT_EQ(value.size(), 2 * std::string("pa'ss中").size() + 9);
    EXPECT_EQ(value.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_EQ(decode_password(value, encoding), "pa'ss中");
    // Lower-case digits read too; a wrong tag or another key gives an empty password.
    std::string lower = value;
    // Stops before the last nine characters, so the tag keeps its case. With 25 characters,
    // positions 0 to 15 are changed.
    for (size_t i = 0; i + 9 < lower.size(); ++i)
        lower[i] = static_cast<char>(std::tolower(lower[i]));
    EXPECT_EQ(decode_password(lower, encoding), "pa'ss中");
    EXPECT_EQ(decode_password(value.substr(0, value.size() - 1) + "0", encoding), "");
    // With a different mask and key the decoded bytes no longer fit the tag. The result is an
    // empty password, not a wrong one that would be sent to the portal.
    EXPECT_EQ(decode_password(value, PasswordEncoding{0x6B, "123456"}), "");
}

// Each test gets a new object of this class and so an empty folder. The same encoding writes the
// sections and reads them, otherwise the passwords would load as empty.
class Accounts : public ::testing::Test {
protected:
    TempDir dir;
    PasswordEncoding encoding;
    std::filesystem::path file() const { return dir.path / "accounts.dat"; }
    // Writes an account the way the program stores it, with an encoded password. The cipher of the
    // account can be chosen, while that of the password is P throughout, which is why P recurs in
    // the expected entries.
    std::string section(int n, const std::string& account, const std::string& password,
                        const std::string& cipher = "C") {
        return "[帐号" + std::to_string(n) + "]\r\n帐号=" + account +
               "\r\n密码=" + encode_password(password, encoding) + "\r\n帐号J=" + cipher +
               "\r\n密码J=P\r\n";
    }
};

TEST_F(Accounts, SectionsLoadOnlyAtTheirOwnPosition) {
    // The first section has to be 帐号1. Here the first is 帐号2, so nothing is loaded, though the
    // section itself is complete.
    dir.write("accounts.dat", section(2, "b", "2"));
    SavedAccounts saved(file(), encoding);
    saved.load();
    EXPECT_TRUE(saved.entries().empty());

    dir.write("accounts.dat", section(1, "a", "1") + section(3, "c", "3"));
    // Loading again replaces the entries of the previous load. The second section is named 帐号3
    // where 帐号2 is due, so it is passed over.
    saved.load();
    EXPECT_EQ(saved.entries(), (std::vector<AccountEntry>{{"a", "1", "C", "P"}}));

    // A header repeated holds its place: the third section is the third account.
    dir.write("accounts.dat", section(1, "a", "1") + section(1, "b", "2") + section(3, "c", "3"));
    // The second [帐号1] uses up position 2 without giving an account, and [帐号3] then stands at the
    // position its name says.
    saved.load();
    EXPECT_EQ(saved.entries(),
              (std::vector<AccountEntry>{{"a", "1", "C", "P"}, {"c", "3", "C", "P"}}));
}

// A saved account logging in as saved changes nothing: the file is not written again (many
// copies log in, each would rewrite every account).
TEST_F(Accounts, ALoginThatChangesNothingWritesNothing) {
    dir.write("accounts.dat", section(1, "a", "1", "C"));
    SavedAccounts saved(file(), encoding);
    saved.load();
    // Removing the file after the load makes a write visible: any save would bring it back.
    std::filesystem::remove(file());
    // Password and both ciphers equal those loaded, and a is the same account, so there is nothing
    // to store.
    saved.remember(0, PortalSession{.account = "a", .password = "1", .account_cipher = "C",
                                    .password_cipher = "P", .login_name = "a"});
    EXPECT_FALSE(std::filesystem::exists(file()));
    // One changed field is enough for a write, even with the file gone since the load.
    saved.remember(0, PortalSession{.account = "a", .password = "2", .account_cipher = "C",
                                    .password_cipher = "P", .login_name = "a"});
    EXPECT_TRUE(std::filesystem::exists(file())) << "a new password is written";
}

TEST_F(Accounts, ABadCheckTagLoadsAnEmptyPassword) {
    // The value has the right length for two bytes, but its tag of nine X cannot match.
    dir.write("accounts.dat", "[帐号1]\r\n帐号=a\r\n密码=0102XXXXXXXXX\r\n帐号J=C\r\n密码J=P\r\n");
    SavedAccounts saved(file(), encoding);
    saved.load();
    // The account stays in the list with no password, so the user has to type just that and not
    // the account too.
    ASSERT_EQ(saved.entries().size(), 1u);
    EXPECT_EQ(saved.entries()[0].password, "");
}

TEST_F(Accounts, ALoginLeavesItsPasswordAndCiphersInItsEntry) {
    struct Case {
        const char* what;
        // The index of the entry the user picked, as find() would give it; -1 stands for a typed
        // account.
        int selection;
        std::string cipher_in_file;
        PortalSession session;
        // What remember() returns: the account text when a picked entry had no cipher yet, and an
        // empty text when it had one.
        std::string shown;
        AccountEntry entry;
    };
    const Case cases[] = {
        {"picked, password changed on the portal",
         0,
         "C",
         {.password = "new", .account_cipher = "C2", .password_cipher = "P2", .login_name = "a"},
         "",
         {"a", "new", "C2", "P2"}},
        {"picked, only the ciphers differ",
         0,
         "C",
         {.password = "old", .account_cipher = "C2", .password_cipher = "P2", .login_name = "a"},
         "",
         {"a", "old", "C2", "P2"}},
        {"picked, no cipher yet",
         0,
         "",
         {.password = "typed", .account_cipher = "C", .password_cipher = "P", .login_name = "a"},
         "a",
         {"a", "typed", "C", "P"}},
        {"picked, nothing changed",
         0,
         "C",
         {.password = "old", .account_cipher = "C", .password_cipher = "P", .login_name = "a"},
         "",
         {"a", "old", "C", "P"}},
    };
    for (const auto& c : cases) {
        // The extra key lies in the account's own section. The program does not know it, and a
        // save has to carry it along.
        dir.write("accounts.dat", section(1, "a", "old", c.cipher_in_file) + "备注=kept\r\n");
        SavedAccounts saved(file(), encoding);
        saved.load();
        EXPECT_EQ(saved.remember(c.selection, c.session), c.shown) << c.what;
        EXPECT_EQ(saved.entries(), std::vector<AccountEntry>{c.entry}) << c.what;
        // A second object shows what reached the file; the entries above could be right in memory
        // alone.
        SavedAccounts again(file(), encoding);
        again.load();
        EXPECT_EQ(again.entries(), std::vector<AccountEntry>{c.entry}) << c.what;
        EXPECT_NE(dir.read("accounts.dat").find("备注=kept\r\n"), std::string::npos) << c.what;
        // The file holds passwords, so nobody but its owner may read or write it.
        EXPECT_EQ(mode_of(file()), 0600u) << c.what;
    }
}

// An account as the user types it and as the portal shows it: one account, however spelt.
TEST(AccountKey, SpellingsOfOneAccountAndOfOthers) {
    // Two spellings are one account if they agree after outer blanks are dropped, full-width
    // characters are made ASCII, and the check letter is raised in an ID number of 17 digits and
    // x. In other names the case counts.
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"11010519491231002x", "11010519491231002X", true},  // an ID number's check letter
        {" 11010519491231002X　", "11010519491231002X", true},  // blanks around, full-width too
        {"１１０１０５１９４９１２３１００２ｘ", "11010519491231002X", true},
        {"ｄｅｍｏ", "demo", true},
        {"ＤＥＭＯ", "DEMO", true},
        {"Demo", "demo", false},  // a user name's case is its own
        {"ｄｅｍｏ", "DEMO", false},
        {"1101051949123100x", "1101051949123100X", false},      // 17 characters: no ID number
        {"110105194912310021x", "110105194912310021X", false},  // 19
        {"a1010519491231002x", "a1010519491231002X", false},
        {"11010519491231002y", "11010519491231002Y", false},
        {"de mo", "demo", false},  // blanks within count
        {"张三", "张三", true},
    };
    // The spellings are given in the order typed, then shown; the message prints both, as
    // full-width characters are easy to overlook in the table.
    for (const auto& c : cases) {
        EXPECT_EQ(same_account(c.a, c.b), c.same) << c.a << " / " << c.b;
    }
    // All the steps at once: a full-width blank in front, an ordinary one behind, full-width
    // digits, and a small full-width x that ends as an ASCII X.
    EXPECT_EQ(account_key("　１１０１０５１９４９１２３１００２ｘ "), "11010519491231002X");
    // Bytes A3 B0 that are no character: the trail byte of 埃 and the lead byte of 啊.
    EXPECT_EQ(account_key("埃啊"), "埃啊");
}

// The lookup of a typed account, as the headless program makes it for the password.
TEST_F(Accounts, ATypedAccountFindsItsEntryInAnySpelling) {
    dir.write("accounts.dat", section(1, "demo", "1") + section(2, "11010519491231002X", "2"));
    SavedAccounts saved(file(), encoding);
    saved.load();
    // The index is the position in the loaded list, from 0, and -1 means not found. The last text
    // lacks the check letter: the first 17 digits of an ID number do not match it.
    const std::pair<const char*, int> cases[] = {
        {"11010519491231002x", 1}, {"１１０１０５１９４９１２３１００２ｘ", 1}, {" demo ", 0},
        {"ｄｅｍｏ", 0},           {"Demo", -1},                           {"11010519491231002", -1}};
    for (const auto& [typed, index] : cases) {
        EXPECT_EQ(saved.find(typed), index) << typed;
    }
}

// A typed account already listed, in whatever spelling, takes its entry: the password and
// ciphers of the login, and the account as the portal shows it. Another account is added.
TEST_F(Accounts, ATypedAccountAlreadyListedTakesItsEntry) {
    const struct {
        const char* what;
        std::string saved;       // the account in the file
        std::string login_name;  // as the portal shows it
        std::string shown;
        // The whole list is compared, so an entry added by mistake is noticed as well as a wrong
        // field.
        std::vector<AccountEntry> after;
    } cases[] = {
        {"spelt as saved", "a", " a ", "a", {{"a", "new", "C2", "P2"}}},
        {"an ID number as saved",
         "11010519491231002X",
         "11010519491231002X",
         "11010519491231002X",
         {{"11010519491231002X", "new", "C2", "P2"}}},
        {"saved with a lower-case x, shown with X",
         "11010519491231002x",
         "11010519491231002X",
         "11010519491231002X",
         {{"11010519491231002X", "new", "C2", "P2"}}},
        {"another account, by case", "Abc", "abc", "abc",
         {{"Abc", "old", "C", "P"}, {"abc", "new", "C2", "P2"}}},
    };
    for (const auto& c : cases) {
        dir.write("accounts.dat", section(1, c.saved, "old"));
        SavedAccounts saved(file(), encoding);
        saved.load();
        // -1 says that no entry was picked. remember() then has to search the list by spelling
        // itself, and returns the account text as it is now listed.
        EXPECT_EQ(saved.remember(-1, {.password = "new",
                                      .account_cipher = "C2",
                                      .password_cipher = "P2",
                                      .login_name = c.login_name}),
                  c.shown)
            << c.what;
        // For Abc and abc this means two entries, the old one untouched. In the other cases the
        // one entry takes the new password and ciphers, and a small x at the end gives way to the
        // portal's X.
        EXPECT_EQ(saved.entries(), c.after) << c.what;
        SavedAccounts again(file(), encoding);
        again.load();
        EXPECT_EQ(again.entries(), c.after) << c.what;
    }
}

// Files from before accounts were matched in any spelling list an account once for each
// login typed anew: one entry where the first stood, with the last password that reads; a
// login that changes nothing writes nothing, the next save writes each account once and
// keeps every other section.
TEST_F(Accounts, AnAccountListedTwiceInAnOldFileIsReadAsOneAndWrittenOnce) {
    // The nine X are a tag that cannot match, so the later section of account a carries no usable
    // password.
    const std::string unreadable_password =
        "[帐号2]\r\n帐号=a\r\n密码=0102XXXXXXXXX\r\n帐号J=C2\r\n密码J=P\r\n";
    const struct {
        const char* what;
        std::string file;
        std::vector<AccountEntry> entries;
    } cases[] = {
        {"the last listed wins",
         section(1, "11010519491231002X", "1", "C1") + section(2, "b", "2") +
             section(3, "11010519491231002x", "3", "C3") +
             section(4, "11010519491231002X", "4", "C4"),
         {{"11010519491231002X", "4", "C4", "P"}, {"b", "2", "C", "P"}}},
        {"a later password that does not read loses nothing",
         section(1, "a", "1", "C1") + unreadable_password + section(3, "b", "2"),
         {{"a", "1", "C1", "P"}, {"b", "2", "C", "P"}}},
    };
    for (const auto& c : cases) {
        // A foreign section behind the accounts shows whether renumbering them disturbs what
        // follows.
        dir.write("accounts.dat", c.file + "[其他]\r\n备注=kept\r\n");
        SavedAccounts saved(file(), encoding);
        saved.load();
        // The merged entry keeps the first place and takes password and ciphers from the same
        // section: with 4 comes C4. In the second case the last section of a is unreadable, so 1
        // and C1 stay together.
        EXPECT_EQ(saved.entries(), c.entries) << c.what;
        const std::string before = dir.read("accounts.dat");
        const AccountEntry& first = c.entries[0];
        // This login equals the merged entry. The doubled sections still in the file are no reason
        // to write, so the bytes must be the same afterwards.
        saved.remember(saved.find(first.account),
                       {.password = first.password,
                        .account_cipher = first.account_cipher,
                        .password_cipher = first.password_cipher,
                        .login_name = first.account});
        EXPECT_EQ(dir.read("accounts.dat"), before) << c.what;

        // A direct save writes without a change to the entries, and here the doubled sections are
        // cleared.
        ASSERT_TRUE(saved.save()) << c.what;
        SavedAccounts again(file(), encoding);
        again.load();
        EXPECT_EQ(again.entries(), c.entries) << c.what;
        // Four account sections shrink to two and are numbered anew without a gap, which loading
        // by position depends on. The foreign section is still there.
        EXPECT_EQ(ProfileFile::load(file()).section_names(),
                  (std::vector<std::string>{"帐号1", "帐号2", "其他"}))
            << c.what;
    }
}

// Two copies logging one new account in, both typed: one entry, the later login's.
TEST_F(Accounts, TwoCopiesTypingOneNewAccountWriteItOnce) {
    // There is no file yet, so both objects load an empty list and each takes the account for a
    // new one.
    SavedAccounts first(file(), encoding);
    SavedAccounts second(file(), encoding);
    first.load();
    second.load();
    first.remember(-1, {.password = "p1",
                        .account_cipher = "C",
                        .password_cipher = "P1",
                        .login_name = "11010519491231002X"});
    // The list in hand is still empty. The save must look at the file again and find the first
    // copy's entry, or the account would be written twice.
    second.remember(-1, {.password = "p2",
                         .account_cipher = "C",
                         .password_cipher = "P2",
                         .login_name = "11010519491231002X"});
    const std::vector<AccountEntry> one = {{"11010519491231002X", "p2", "C", "P2"}};
    // The object's own list is brought up to date as well: it holds the one entry with p2, not a
    // second one.
    EXPECT_EQ(second.entries(), one);
    SavedAccounts third(file(), encoding);
    third.load();
    EXPECT_EQ(third.entries(), one);
}

TEST_F(Accounts, TwoCopiesSavingOneFileKeepEachOthersEntries) {
    dir.write("accounts.dat", section(1, "x", "old", "C") + "备注=kept\r\n");
    SavedAccounts first(file(), encoding);
    SavedAccounts second(file(), encoding);
    // Both load before either has saved, so from here on each works from a list the other will
    // outdate.
    first.load();
    second.load();
    // The first copy learns a new password for x and a new account a.
    EXPECT_EQ(
        first.remember(
            0,
            {.password = "new", .account_cipher = "C", .password_cipher = "P", .login_name = "x"}),
        "");
    EXPECT_EQ(
        first.remember(
            -1,
            {.password = "pa", .account_cipher = "AC", .password_cipher = "AP", .login_name = "a"}),
        "a");
    // The second, loaded before, appends b where the first put a, and knows x's old password.
    EXPECT_EQ(
        second.remember(
            -1,
            {.password = "pb", .account_cipher = "BC", .password_cipher = "BP", .login_name = "b"}),
        "b");
    // The order is that of the file: x, then a from the first copy, then b. x has its new password
    // although the second copy loaded the old one and saved last.
    std::vector<AccountEntry> all{
        {"x", "new", "C", "P"}, {"a", "pa", "AC", "AP"}, {"b", "pb", "BC", "BP"}};
    EXPECT_EQ(second.entries(), all);

    // A change made by one copy wins for its account; the other, saving later without
    // having changed it, does not put the old one back.
    second.remember(
        1, {.password = "pa2", .account_cipher = "AC", .password_cipher = "AP", .login_name = "a"});
    // This copy still has pa for a, while the file says pa2. It did not change a itself, so the
    // file's value has to win when c is added.
    first.remember(
        -1, {.password = "pc", .account_cipher = "CC", .password_cipher = "CP", .login_name = "c"});
    all[1].password = "pa2";
    all.push_back({"c", "pc", "CC", "CP"});
    EXPECT_EQ(first.entries(), all);
    SavedAccounts third(file(), encoding);
    third.load();
    EXPECT_EQ(third.entries(), all);
    // The unknown key under x has been through several saves by two objects by now.
    EXPECT_NE(dir.read("accounts.dat").find("备注=kept\r\n"), std::string::npos);
    EXPECT_EQ(mode_of(file()), 0600u);
}

TEST_F(Accounts, AFullDiskLeavesTheOldFileWhole) {
    dir.write("accounts.dat", section(1, "a", "1"));
    // Serves twice: as the bytes to compare with at the end, and for the size that no written file
    // may exceed.
    const std::string before = dir.read("accounts.dat");
    SavedAccounts saved(file(), encoding);
    saved.load();
    {
        // No file may grow past the old one's size, as on a full disk.
        struct Limit {
            rlimit old{};
            // Set while the members are initialised, before the constructor lowers the limit. By
            // default the signal ends the process; ignored, it lets the write fail with an error
            // the save can handle.
            void (*old_handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
            Limit(rlim_t size) {
                ::getrlimit(RLIMIT_FSIZE, &old);
                // Only the soft limit is changed. The hard one keeps its value, as a process
                // without privileges could not raise it again.
                rlimit small = old;
                small.rlim_cur = size;
                ::setrlimit(RLIMIT_FSIZE, &small);
            }
            // The limit is lifted before the old signal handler comes back, so no moment is left
            // in which a write could end the process.
            ~Limit() {
                ::setrlimit(RLIMIT_FSIZE, &old);
                std::signal(SIGXFSZ, old_handler);
            }
        } limit(before.size());
        // Two accounts need more room than the old file's one, so writing the new text fails.
        // remember() still returns the account: the login itself is not undone by a failed save.
        EXPECT_EQ(saved.remember(-1, {.password = "2",
                                      .account_cipher = "X",
                                      .password_cipher = "Y",
                                      .login_name = "b"}),
                  "b");
    }
    EXPECT_EQ(dir.read("accounts.dat"), before);
    // The temporary file that could not be finished is removed, or each failed attempt would take
    // more of a disk that is already full.
    EXPECT_EQ(names_starting(dir.path, "accounts.dat.tmp"), std::vector<std::string>{});
}

TEST(SavedAccountsFile, WhatCannotBeReadIsMovedAsideAndReportedNotWrittenOver) {
    struct Case {
        const char* what;
        // Puts the thing to be read at the given path; the last case leaves the path empty.
        std::function<void(const std::filesystem::path&)> make;
        // Whether the path counts as unreadable. An empty or a missing file does not: either is
        // just a list without accounts.
        bool unreadable;
    };
    const Case cases[] = {
        {"a folder",
         [](const std::filesystem::path& f) {
             std::filesystem::create_directory(f);
             std::ofstream(f / "inner") << "kept";
         },
         true},
        {"a FIFO", [](const std::filesystem::path& f) { ::mkfifo(f.c_str(), 0600); }, true},
        // The owner of every file reads it all the same.
        {"a file without read permission",
         [](const std::filesystem::path& f) {
             // The file is made first and loses its permissions afterwards. Root can read it
             // regardless, so the expectation below depends on the user who runs the test.
             std::ofstream(f, std::ios::binary);
             ::chmod(f.c_str(), 0);
         },
         ::geteuid() != 0},
        {"an empty file",
         [](const std::filesystem::path& f) { std::ofstream(f, std::ios::binary); }, false},
        {"no file", [](const std::filesystem::path&) {}, false},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const auto file = dir.path / "accounts.dat";
        c.make(file);
        std::vector<std::string> warnings;
        // Collects the warnings alone, so other log output does not disturb the count further
        // down.
        set_log_sink([&](LogLevel level, std::string_view text) {
            if (level == LogLevel::warning)
                warnings.emplace_back(text);
        });
        SavedAccounts saved(file, PasswordEncoding{});
        saved.load();
        saved.remember(-1, {.password = "p", .login_name = "b"});
        // The sink refers to the local list of warnings, so it has to be taken away before that
        // list goes out of scope.
        set_log_sink(nullptr);

        SavedAccounts again(file, PasswordEncoding{});
        again.load();
        // The save went through in each case: once the unreadable thing had been moved aside, the
        // path was free for a new file with the one account.
        EXPECT_EQ(again.entries(), (std::vector<AccountEntry>{{"b", "p", "", ""}})) << c.what;
        const auto aside = names_starting(dir.path, "accounts.dat.unreadable-");
        if (!c.unreadable) {
            EXPECT_TRUE(aside.empty()) << c.what;
            EXPECT_TRUE(warnings.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(aside.size(), 1u) << c.what;
        // The date and time it was moved: YYYYMMDD-HHMMSS.
        const std::string stamp = aside[0].substr(std::string("accounts.dat.unreadable-").size());
        // Eight digits for the date, a dash and six for the time make 15 characters.
        ASSERT_EQ(stamp.size(), 15u) << aside[0];
        for (size_t i = 0; i < stamp.size(); ++i) {
            // Index 8 is the dash. The cast is needed because std::isdigit is undefined for
            // negative values, which a plain char may have.
            EXPECT_TRUE(i == 8 ? stamp[i] == '-'
                               : std::isdigit(static_cast<unsigned char>(stamp[i])))
                << aside[0];
        }
        ASSERT_EQ(warnings.size(), 1u) << c.what;
        // The user has to learn where the old data went, so the warning must contain the new name.
        EXPECT_NE(warnings[0].find(aside[0]), std::string::npos) << warnings[0];
        // A folder is moved with its contents; the file inside must still be there and unchanged.
        if (std::filesystem::is_directory(dir.path / aside[0])) {
            EXPECT_EQ(TempDir::read_file(dir.path / aside[0] / "inner"), "kept");
        }
    }
}

TEST(AppSettings, EveryKeyWrittenAtItsDefaultGivesTheDefaults) {
    TempDir dir;
    std::string ini;
    std::string section;
    for (const auto& row : setting_rows()) {
        // A header is written when the section differs from the row before, so rows of one section
        // share a header as long as they stand together.
        if (section != row.section) {
            section = row.section;
            ini += "[" + section + "]\n";
        }
        ini += std::string(row.key) + " = " + row.default_text + "\n";
    }
    dir.write("velmora.ini", ini);
    const AppSettings read = load_app_settings(dir.path);
    const AppSettings defaults = default_app_settings();
    // The fields are compared one by one. A new row in setting_rows() is written to the ini
    // without further work, but its field is checked only if a comparison is added here.
    EXPECT_EQ(read.builtin_host, defaults.builtin_host);
    EXPECT_EQ(read.login_field_key, defaults.login_field_key);
    EXPECT_EQ(read.portal_utc_offset, defaults.portal_utc_offset);
    EXPECT_EQ(read.give_up_after, defaults.give_up_after);
    EXPECT_EQ(read.stall_timeout, defaults.stall_timeout);
    EXPECT_EQ(read.request_timeout, defaults.request_timeout);
    EXPECT_EQ(read.retry_delays, defaults.retry_delays);
    EXPECT_EQ(read.notice_connection, defaults.notice_connection);
    EXPECT_EQ(read.download_address, defaults.download_address);
    EXPECT_EQ(read.announcement_address, defaults.announcement_address);
    EXPECT_EQ(read.notifications, defaults.notifications);
    EXPECT_EQ(read.skin, defaults.skin);
    EXPECT_EQ(read.max_copies, defaults.max_copies);
    EXPECT_EQ(read.start_gap_min, defaults.start_gap_min);
    EXPECT_EQ(read.start_gap_max, defaults.start_gap_max);
    EXPECT_EQ(read.study_hours, defaults.study_hours);
    EXPECT_EQ(read.opening_spread, defaults.opening_spread);
    EXPECT_EQ(read.closing_spread, defaults.closing_spread);
    EXPECT_EQ(read.empty_list_recheck_min, defaults.empty_list_recheck_min);
    EXPECT_EQ(read.empty_list_recheck_max, defaults.empty_list_recheck_max);
    // The encoding is compared part by part. A default that changed on its way through the text
    // would make saved passwords unreadable.
    EXPECT_EQ(read.password_encoding.mask, defaults.password_encoding.mask);
    EXPECT_EQ(read.password_encoding.key, defaults.password_encoding.key);
}

TEST(AppSettings, DefaultsValuesAndMistakes) {
    TempDir dir;
    // A folder without velmora.ini is no error: the defaults apply.
    EXPECT_EQ(load_app_settings(dir.path).builtin_host, default_app_settings().builtin_host);
    // [portal] comes twice, and keys from both places must count. The values also try a semicolon
    // inside a text, a hex number and a comment behind a value.
    dir.write("velmora.ini",
              "# comment\n[portal]\nbuiltin_host = 127.0.0.1:8080\n[notice]\nconnection = "
              "Driver=SQLite3;Database=/x.db;\n"
              "[accounts]\npassword_mask = 0x21\npassword_key = 123456\n"
              "[portal]\ntime_zone = -05:30\ngive_up_minutes = 2.5\nstall_seconds = 5\n"
              "retry_seconds = 1.5 2   ; a comment\nrequest_seconds = 20\n"
              "[window]\nnotifications = off\n");
    const AppSettings s = load_app_settings(dir.path);
    EXPECT_FALSE(s.notifications);
    EXPECT_EQ(s.stall_timeout, std::chrono::seconds(5));
    // Delays are parted by blanks and may be fractions: 1.5 gives 1500 ms. The semicolon after the
    // blanks starts a comment and does not belong to the list.
    EXPECT_EQ(s.retry_delays, (std::vector<std::chrono::milliseconds>{
                                  std::chrono::milliseconds(1500), std::chrono::seconds(2)}));
    EXPECT_EQ(s.request_timeout, std::chrono::seconds(20));
    // The sign covers hours and minutes: -(5 * 60 + 30) = -330, not -270.
    EXPECT_EQ(s.portal_utc_offset, std::chrono::minutes(-330));
    // 2.5 minutes are 150 seconds, which is 150000 ms.
    EXPECT_EQ(s.give_up_after, std::chrono::milliseconds(150000));
    EXPECT_EQ(s.builtin_host, "127.0.0.1:8080");
    // No blank stands before the semicolons, so they belong to the value, the last one included.
    EXPECT_EQ(s.notice_connection, "Driver=SQLite3;Database=/x.db;");
    EXPECT_EQ(s.password_encoding.mask, 0x21);
    EXPECT_EQ(s.password_encoding.key, "123456");

    const std::pair<std::string, std::string> mistakes[] = {
        {"[portal]\nbuiltin_hots = x\n", "line 2"},
        {"[portl]\n", "line 1"},
        {"[accounts]\n\npassword_mask = 300\n", "line 3"},
        {"[accounts]\npassword_key = 12345\n", "line 2"},
        {"just text\n", "line 1"},
        {"[portal]\ntime_zone = Asia/Shanghai\n", "line 2"},
        {"[portal]\ntime_zone = +8:75\n", "line 2"},
        {"[portal]\ngive_up_minutes = -1\n", "line 2"},
        {"[portal]\nstall_seconds = 0\n", "line 2"},
        {"[portal]\nretry_seconds = 10, 30\n", "line 2"},
        {"[portal]\nretry_seconds =\n", "line 2"},
        // 0 would never try again, and under a second would ask at once.
        {"[portal]\nretry_seconds = 0\n", "line 2"},
        {"[portal]\nretry_seconds = 10 0.5\n", "line 2"},
        {"[portal]\nrequest_seconds = 0\n", "line 2"},
        {"[window]\nnotifications = no\n", "line 2"},
        {"[push]\nsmtp_password = \"open\n", "line 2"},
        {"[push]\nsmtp_password = \"a\" b\n", "line 2"},
        {"[study]\nempty_list_recheck_minutes = 5-3\n", "line 2"},
    };
    // Hours may be given without minutes and with UTC or GMT in front. +05:45 gives 5 * 60 + 45 =
    // 345 minutes, and GMT-3 gives -180.
    const std::pair<const char*, int> offsets[] = {
        {"+08:00", 480}, {"+8", 480}, {"UTC+8", 480}, {"GMT-3", -180}, {"+05:45", 345}};
    for (const auto& [text, minutes] : offsets) {
        EXPECT_EQ(parse_utc_offset(text), std::chrono::minutes(minutes)) << text;
    }
    for (const auto& [text, where] : mistakes) {
        dir.write("velmora.ini", text);
        try {
            load_app_settings(dir.path);
            // Reached only if the load did not throw, which means that the mistake was accepted
            // silently.
            ADD_FAILURE() << "accepted: " << text;
        } catch (const SettingsError& e) {
            // The message must name the file and the line, so that the user can find the mistake
            // in a text edited by hand.
            EXPECT_NE(std::string(e.what()).find("velmora.ini " + where), std::string::npos)
                << e.what();
        }
    }
}

// What the program writes into velmora.ini it reads back the same, whatever the value holds;
// a file Windows Notepad saved (a byte-order mark first) is read as any other.
TEST(AppSettings, ValuesReadBackAsWrittenAndNotepadsFilesAreRead) {
    TempDir dir;
    PushSettings push;
    push.smtp = "smtps://mail.example:465";
    // Has what a plain value would lose on reading: a blank with a semicolon after it, quotes, and
    // a blank at the end. The save must quote it so that it comes back whole.
    push.smtp_password = "pa ;ss#\"word\" ";
    // The leading blank would be trimmed without quotes.
    push.mail_to = " a@example.cn;b@example.cn";
    ASSERT_TRUE(save_push_settings(dir.path, push));
    const AppSettings read = load_app_settings(dir.path);
    EXPECT_EQ(read.push.smtp_password, push.smtp_password);
    EXPECT_EQ(read.push.mail_to, push.mail_to);
    EXPECT_EQ(read.push.smtp, push.smtp);

    // Three bytes stand before the first bracket. If they were not skipped, the header would not
    // be recognised and the key below it would have no section.
    dir.write("velmora.ini", "\xEF\xBB\xBF[portal]\r\nstall_seconds = 7\r\n");
    EXPECT_EQ(load_app_settings(dir.path).stall_timeout, std::chrono::seconds(7));

    // A semicolon after a blank starts a comment, so a ; b gives a. Within quotes it is text, a
    // doubled quote stands for one, and a;b without a blank stays whole.
    for (const auto& [written, value] : {std::pair<const char*, const char*>{"a ; b", "a"},
                                         {"\"a ; b\"  ; a comment", "a ; b"},
                                         {"\"say \"\"hi\"\"\"", "say \"hi\""},
                                         {"a;b", "a;b"}}) {
        EXPECT_EQ(setting_value(written), value) << written;
    }
}

}  // namespace
}  // namespace velmora::test
