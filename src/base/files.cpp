#include "base/files.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/log.h"

namespace velmora {
namespace {

// Temporary files of saves whose program was killed between making and renaming them would
// pile up beside the file. One is stale when it is a few seconds old and no live save holds
// its lock: a saver locks its temporary file from the moment it makes it.
void remove_stale_temporaries(const std::filesystem::path& path) {
    const std::string prefix = path.filename().string() + ".tmp-";
    std::error_code ec;
    const auto now = std::filesystem::file_time_type::clock::now();
    for (std::filesystem::directory_iterator it(path.parent_path(), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() != prefix.size() + 6 || !name.starts_with(prefix)) {
            continue;
        }
        std::error_code time_ec;
        const auto written = std::filesystem::last_write_time(it->path(), time_ec);
        if (time_ec || now - written < stale_temporary_age) {
            continue;
        }
        const int fd = ::open(it->path().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            ::unlink(it->path().c_str());
        }
        ::close(fd);
    }
}

}  // namespace

// O_NONBLOCK keeps a FIFO put in the file's place from holding the reader.
FileFound read_regular_file(const std::filesystem::path& path, std::string& bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return errno == ENOENT ? FileFound::nothing : FileFound::unreadable;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    char buffer[8192];
    while (ok) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            bytes.append(buffer, static_cast<size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            ok = false;
        }
    }
    ::close(fd);
    return ok ? FileFound::file : FileFound::unreadable;
}

bool replace_file(const std::filesystem::path& path, std::string_view content, bool owner_only) {
    struct stat existing {};
    mode_t file_mode = 0600;
    if (!owner_only) {
        file_mode = ::stat(path.c_str(), &existing) == 0 ? (existing.st_mode & 0777) : 0644;
    }
    // A name of its own, made with O_EXCL: a fixed name could be another copy's temporary file
    // of the same moment, or a link planted there beforehand.
    std::string temp = path.string() + ".tmp-XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool ok = ::flock(fd, LOCK_EX) == 0 && ::fchmod(fd, file_mode) == 0;
    size_t written = 0;
    while (ok && written < content.size()) {
        const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        ok = n > 0;
        written += ok ? static_cast<size_t>(n) : 0;
    }
    ok = ok && ::fsync(fd) == 0;
    // Renamed while still locked: a cleaner never takes a save's file for a killed one's.
    ok = ok && std::rename(temp.c_str(), path.c_str()) == 0;
    ok = (::close(fd) == 0) && ok;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    remove_stale_temporaries(path);
    return true;
}

FileLock::FileLock(const std::filesystem::path& path)
    : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600)) {
    int rc = -1;
    if (fd_ >= 0) {
        do {
            rc = ::flock(fd_, LOCK_EX);
        } while (rc != 0 && errno == EINTR);
    }
    held_ = rc == 0;
}

FileLock::~FileLock() {
    if (fd_ >= 0) {
        ::close(fd_);  // releases the lock
    }
}

OwnerOnlyNewFiles::OwnerOnlyNewFiles() : old_mask_(::umask(077)) {}

OwnerOnlyNewFiles::~OwnerOnlyNewFiles() {
    ::umask(static_cast<mode_t>(old_mask_));
}

bool others_may_read(const std::filesystem::path& path) {
    std::error_code ec;
    const auto permissions = std::filesystem::status(path, ec).permissions();
    return !ec && (permissions & (std::filesystem::perms::group_all |
                                  std::filesystem::perms::others_all)) != std::filesystem::perms::none;
}

std::string how_to_make_private(const std::filesystem::path&) {
    return "chmod 600 it";
}

}  // namespace velmora
