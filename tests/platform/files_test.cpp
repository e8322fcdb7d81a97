// The file seams as both builds have them (run on Linux, and on Windows under Wine): whole
// replacement, reading, stale temporaries, private new files, locks, instance marks, and paths
// in UTF-8.

#include "base/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "base/path_text.h"
#include "platform/instance_lock.h"

namespace velmora {
namespace {

// A folder of the test's own in the system's temporary folder.
struct Folder {
    std::filesystem::path path;
    Folder() {
        std::random_device device;
        path = std::filesystem::temp_directory_path() /
               ("velmora-files-" + std::to_string(device()) + std::to_string(device()));
        std::filesystem::create_directories(path);
    }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    size_t entries() const {
        return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(path),
                                                 std::filesystem::directory_iterator()));
    }
};

TEST(Files, ReplaceReadsBackWholeAndLeavesNoTemporary) {
    Folder folder;
    const auto file = folder.path / "settings.dat";
    std::string bytes;
    EXPECT_EQ(read_regular_file(file, bytes), FileFound::nothing);
    EXPECT_EQ(read_regular_file(folder.path, bytes), FileFound::unreadable);  // a folder
    const std::string first(100000, 'a');
    ASSERT_TRUE(replace_file(file, first, false));
    ASSERT_TRUE(replace_file(file, "second\r\n", true));
    bytes.clear();
    EXPECT_EQ(read_regular_file(file, bytes), FileFound::file);
    EXPECT_EQ(bytes, "second\r\n");
    EXPECT_EQ(folder.entries(), 1u);
    // Into a folder that is not there: refused, nothing made.
    EXPECT_FALSE(replace_file(folder.path / "missing" / "x.dat", "x", false));
}

// An owner-only file is private by the system's own judgement: its access list on Windows,
// not mode bits that Windows does not have (it was always said to be readable by others).
TEST(Files, AnOwnerOnlyFileIsNotReadableByOthers) {
    Folder folder;
    const auto file = folder.path / "velmora.ini";
    ASSERT_TRUE(replace_file(file, "[push]\r\n", true));
    EXPECT_FALSE(others_may_read(file));
    EXPECT_FALSE(how_to_make_private(file).empty());
#ifndef _WIN32
    std::filesystem::permissions(file, std::filesystem::perms::group_read |
                                           std::filesystem::perms::others_read,
                                 std::filesystem::perm_options::add);
    EXPECT_TRUE(others_may_read(file));
#endif
}

TEST(Files, AKilledSavesTemporaryIsRemovedOnceStale) {
    Folder folder;
    const auto file = folder.path / "accounts.dat";
    const auto stale = folder.path / "accounts.dat.tmp-AbC123";
    const auto fresh = folder.path / "accounts.dat.tmp-XyZ789";
    std::ofstream(stale) << "half";
    std::ofstream(fresh) << "half";
    std::filesystem::last_write_time(
        stale, std::filesystem::file_time_type::clock::now() - stale_temporary_age * 3);
    ASSERT_TRUE(replace_file(file, "whole", false));
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(fresh)) << "a save of this moment may still own it";
}

TEST(Files, PathsCarryUtf8BothWays) {
    Folder folder;
    const std::string name = "\xE9\x85\x8D\xE7\xBD\xAE\xE6\x96\x87\xE4\xBB\xB6" "1.dat";  // 配置文件1.dat
    const auto file = folder.path / path_from_utf8(name);
    ASSERT_TRUE(replace_file(file, "x", true));
    const auto listed = std::filesystem::directory_iterator(folder.path)->path();
    EXPECT_EQ(utf8_of(listed.filename()), name);
    EXPECT_TRUE(utf8_of(listed).ends_with(name)) << utf8_of(listed);
    std::string bytes;
    EXPECT_EQ(read_regular_file(path_from_utf8(utf8_of(file)), bytes), FileFound::file);
    // The form for readers of "/" alone (the notice database's ODBC driver) names it too.
    const std::string slashed = utf8_with_slashes(file);
    EXPECT_EQ(slashed.find('\\'), std::string::npos) << slashed;
    EXPECT_TRUE(slashed.ends_with("/" + name)) << slashed;
    EXPECT_TRUE(std::filesystem::exists(path_from_utf8(slashed))) << slashed;
}

// What a library makes meanwhile (the study record's database) is private from its first
// moment, and the process's own mask is back afterwards.
TEST(Files, NewFilesAreOwnerOnlyWhileAsked) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no creation mask: a new file takes its folder's rights";
#else
    Folder folder;
    const auto mode = [&folder](const char* name) {
        return std::filesystem::status(folder.path / name).permissions() &
               std::filesystem::perms::all;
    };
    std::ofstream(folder.path / "before") << "x";
    if (!others_may_read(folder.path / "before")) {
        GTEST_SKIP() << "this process's mask keeps new files private already";
    }
    {
        const OwnerOnlyNewFiles private_files;
        std::ofstream(folder.path / "during") << "x";
    }
    std::ofstream(folder.path / "after") << "x";
    EXPECT_EQ(mode("during"),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_FALSE(others_may_read(folder.path / "during"));
    EXPECT_EQ(mode("after"), mode("before"));
#endif
}

TEST(Files, LocksAndInstanceMarks) {
    Folder folder;
    {
        FileLock lock(folder.path / "accounts.lock");
        EXPECT_TRUE(lock.held());
    }
    std::random_device device;
    const std::string prefix = "VelmoraTest" + std::to_string(device()) + "-";
    auto first = std::make_unique<InstanceLock>(folder.path, prefix);
    InstanceLock second(folder.path, prefix);
    EXPECT_EQ(first->number(), 1);
    EXPECT_EQ(second.number(), 2);
    first.reset();  // its number is free again
    InstanceLock third(folder.path, prefix);
    EXPECT_EQ(third.number(), 1);
}

}  // namespace
}  // namespace velmora
