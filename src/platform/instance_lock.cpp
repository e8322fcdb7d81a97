/*
 * Gives each running copy a number through file locks and derives its cookie folder from that
 * number. The user's private folder is found first, then its subfolder is made, then a mark is
 * locked in it, and last the cookie folder is named after the number. Each step needs the one
 * before it; when one fails, the cookie folder stays empty.
 */
#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "base/log.h"

namespace velmora {

bool ensure_private_folder(const std::filesystem::path& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    // lstat looks at a symbolic link itself, not at its target. This has to come before the chmod
    // below, which would follow the link.
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        log_warning("private folder refused (not a plain folder): " + folder.string());
        return false;
    }
    if (st.st_uid != ::getuid()) {
        log_warning("private folder refused (another owner): " + folder.string());
        return false;
    }
    // Any group or other bit triggers the narrowing: 0755 & 077 is 055, so the folder becomes
    // 0700.
    if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
        return false;
    }
    return true;
}

std::optional<std::filesystem::path> user_private_folder() {
    // An unsuitable runtime folder is passed over as it is, its rights unchanged, and the
    // temporary folder is tried.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        runtime != nullptr && *runtime == '/') {
        struct stat st {};
        if (::lstat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
            (st.st_mode & 077) == 0) {
            return std::filesystem::path(runtime);
        }
    }
    const char* temp = std::getenv("TMPDIR");
    const std::filesystem::path base = (temp != nullptr && *temp == '/') ? temp : "/tmp";
    const std::filesystem::path own = base / ("velmora-" + std::to_string(::getuid()));
    if (!ensure_private_folder(own)) {
        return std::nullopt;
    }
    return own;
}

InstanceLock::InstanceLock(const std::filesystem::path& folder, const std::string& prefix) {
    for (int n = 1; n <= 123456; ++n) {
        const std::filesystem::path mark = folder / (prefix + std::to_string(n) + ".lock");
        const int fd = ::open(mark.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            log_warning("instance mark cannot be opened: " + mark.string());
            return;
        }
        // The kernel drops the lock when the descriptor closes, also after a crash, so a leftover
        // mark file blocks nothing. With copies 1 and 3 running, the next takes 2.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            number_ = n;
            fd_ = fd;
            return;
        }
        ::close(fd);  // a running copy holds this number
    }
}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

InstanceCookies take_instance(const std::string& prefix) {
    InstanceCookies taken;
    const auto base = user_private_folder();
    if (base && ensure_private_folder(*base / "varnok")) {
        taken.lock = std::make_unique<InstanceLock>(*base / "varnok", prefix);
        if (taken.lock->number() > 0) {
            taken.cookie_folder = private_cookie_folder(*base, taken.lock->number());
        }
    }
    log_info(
        "instance " + std::to_string(taken.number()) + ", cookies in " +
        (taken.cookie_folder.empty() ? std::string("memory only") : taken.cookie_folder.string()));
    return taken;
}

}  // namespace velmora
