#include "platform/instance_lock.h"

#include <windows.h>

#include "base/path_text.h"
#include "base/log.h"

namespace velmora {

// The user's folders are the user's by their inherited rights; what is refused here is a
// link or a file in the folder's place.
bool ensure_private_folder(const std::filesystem::path& folder) {
    if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        return false;
    }
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        log_warning("private folder refused (not a plain folder): " + utf8_of(folder));
        return false;
    }
    return true;
}

std::optional<std::filesystem::path> user_private_folder() {
    wchar_t temp[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
    if (n == 0 || n > MAX_PATH) {
        return std::nullopt;
    }
    return std::filesystem::path(std::wstring(temp, n));
}

InstanceLock::InstanceLock(const std::filesystem::path&, const std::string& prefix) {
    for (int n = 1; n <= 123456; ++n) {
        const std::wstring name = std::filesystem::path(prefix + std::to_string(n)).wstring();
        HANDLE mutex = CreateMutexW(nullptr, TRUE, name.c_str());
        if (mutex == nullptr && GetLastError() == ERROR_ACCESS_DENIED) {
            continue;  // held by a copy we may not open (run as administrator, say)
        }
        if (mutex == nullptr) {
            log_warning("instance mark cannot be made: " + prefix + std::to_string(n));
            return;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            number_ = n;
            mutex_ = mutex;  // kept open: the name stays taken until the process ends
            return;
        }
        CloseHandle(mutex);  // a running copy holds this number
    }
}

InstanceLock::~InstanceLock() {
    if (mutex_ != nullptr) {
        CloseHandle(static_cast<HANDLE>(mutex_));
    }
}

// The marks are named mutexes; the cookie folder is the user's temporary folder's
// "varnok\only1cookies_<n>".
InstanceCookies take_instance(const std::string& prefix) {
    InstanceCookies taken;
    taken.lock = std::make_unique<InstanceLock>(std::filesystem::path(), prefix);
    if (const auto base = user_private_folder(); base && taken.lock->number() > 0) {
        taken.cookie_folder = private_cookie_folder(*base, taken.lock->number());
    }
    log_info(
        "instance " + std::to_string(taken.number()) + ", cookies in " +
        (taken.cookie_folder.empty() ? std::string("memory only") : utf8_of(taken.cookie_folder)));
    return taken;
}

}  // namespace velmora
