// The settings and accounts file format: any bytes load; what is read, written and read
// again gives the same sections and values; the saved accounts read from it.

#include <filesystem>
#include <fstream>

#include "fuzz_support.h"
#include "settings/profile_file.h"
#include "settings/saved_accounts.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Folder folder;
    const std::filesystem::path file = folder.path / "profile.dat";
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    const ProfileFile first = ProfileFile::load(file);
    FUZZ_CHECK(first.save(folder.path / "again.dat"));
    const ProfileFile second = ProfileFile::load(folder.path / "again.dat");
    FUZZ_CHECK(first.text() == second.text());
    const auto names = first.section_names();
    FUZZ_CHECK(names == second.section_names());
    for (const std::string& section : names) {
        for (const char* key : {"帐号", "密码", "单选框1", "编辑框1"}) {
            FUZZ_CHECK(first.get(section, key) == second.get(section, key));
        }
    }

    SavedAccounts accounts(file, PasswordEncoding{});
    accounts.load();
    return 0;
}
