#pragma once
// The instance number of this running copy and its private cookie folder, so that copies
// side by side, each logged in with another account, never share portal cookies.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace velmora {

// The user's own folder for the marks and cookie folders: $XDG_RUNTIME_DIR when it is a
// private folder of this user, else a folder "velmora-UID" of the temporary folder, made
// private (0700). Nullopt when neither can be had safely (another owner, a symbolic link).
// On Windows, the user's temporary folder (under the local application data).
std::optional<std::filesystem::path> user_private_folder();

// Makes (or checks) a folder that only this user can enter: created 0700, a symbolic link
// or a folder of another owner refused, a folder of ours with wider rights narrowed.
bool ensure_private_folder(const std::filesystem::path& folder);

class InstanceLock {
public:
    // Takes the smallest number n from 1 to 123456 whose mark no running copy holds, and
    // holds it until the process ends: on Linux an flock on "<prefix><n>.lock" in `folder`,
    // on Windows the named mutex "<prefix><n>" (`folder` unused). Number 0 when none could be
    // taken.
    InstanceLock(const std::filesystem::path& folder, const std::string& prefix);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    int number() const { return number_; }

private:
    int number_ = 0;
    int fd_ = -1;
    void* mutex_ = nullptr;
};

// "<base>/varnok/only1cookies_<n>", made private; empty when it cannot be had safely.
inline std::filesystem::path private_cookie_folder(const std::filesystem::path& base,
                                                   int instance_number) {
    const std::filesystem::path varnok = base / "varnok";
    const std::filesystem::path folder =
        varnok / ("only1cookies_" + std::to_string(instance_number));
    if (!ensure_private_folder(varnok) || !ensure_private_folder(folder)) {
        return {};
    }
    return folder;
}

// This copy's instance mark (held while the object lives) and its private cookie folder,
// both under the user's private folder; the first thing a front-end does, before any web
// request. An empty folder when none can be had: cookies then stay in memory.
struct InstanceCookies {
    std::unique_ptr<InstanceLock> lock;
    std::filesystem::path cookie_folder;
    int number() const { return lock ? lock->number() : 0; }
};
InstanceCookies take_instance(const std::string& prefix);

}  // namespace velmora
