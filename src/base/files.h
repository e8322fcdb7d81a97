#pragma once
// Reading and replacing the program's small files, a lock beside one, private new files: the
// few file operations whose safe form differs between the systems.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

namespace velmora {

// A temporary file of a save this old, whose save holds no lock on it, was left by a killed
// program: the next save removes it.
inline constexpr std::chrono::seconds stale_temporary_age{2};

// What reading a whole file found. A path that is there but names no regular file, or whose
// bytes cannot all be read, is unreadable; an empty file is a file.
enum class FileFound { file, nothing, unreadable };

// The whole file into `bytes`. Something other than a regular file in its place (a FIFO,
// say) never holds the reader.
FileFound read_regular_file(const std::filesystem::path& path, std::string& bytes);

// Writes `content` as the whole file through a temporary file of a name of its own beside it
// ("<name>.tmp-XXXXXX"), locked from its making, flushed to the disk and renamed over the
// file, so that a crash or a full disk leaves the old file whole; then removes temporaries
// that killed saves left. An owner-only file may be read by its owner only; any other keeps
// the rights it has (readable by all when new). False, with the file unchanged, on failure.
bool replace_file(const std::filesystem::path& path, std::string_view content, bool owner_only);

// Whether users other than the file's owner (and the system's own accounts) may read it, and
// how to mend that in the system's own words; false when it cannot be told.
bool others_may_read(const std::filesystem::path& path);
std::string how_to_make_private(const std::filesystem::path& path);

// While it lives, the files the process makes are its user's alone from their first moment:
// for files a library makes (SQLite's database and its companions). On POSIX the creation
// mask 077, the old one put back after (the mask is the whole process's); Windows has no
// creation mask, and a new file takes the rights its folder hands down.
class OwnerOnlyNewFiles {
public:
    OwnerOnlyNewFiles();
    ~OwnerOnlyNewFiles();
    OwnerOnlyNewFiles(const OwnerOnlyNewFiles&) = delete;
    OwnerOnlyNewFiles& operator=(const OwnerOnlyNewFiles&) = delete;

private:
    unsigned int old_mask_ = 0;  // the creation mask it replaced (POSIX)
};

// An exclusive lock on a file of its own (made when missing, never followed through a
// link), waited for, held while the object lives.
class FileLock {
public:
    explicit FileLock(const std::filesystem::path& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool held() const { return held_; }

private:
    bool held_ = false;
    void* handle_ = nullptr;  // the file's handle (Windows)
    int fd_ = -1;             // the file's descriptor (POSIX)
};

}  // namespace velmora
