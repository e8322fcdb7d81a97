#include "platform/system_power.h"

#include <windows.h>

#include "base/log.h"

namespace velmora {

// The system's "system required" state for the thread that made the object (the front-end's
// main thread, which lives as long as the run): the machine does not sleep while courses play.
struct KeepAwake::Lock {
    bool held = false;
};

KeepAwake::KeepAwake() : lock_(std::make_unique<Lock>()) {
    lock_->held = SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED) != 0;
    if (!lock_->held) {
        log_warning("keep awake: the system refused the execution state");
    }
}

KeepAwake::~KeepAwake() {
    if (lock_->held) {
        SetThreadExecutionState(ES_CONTINUOUS);
    }
}

bool KeepAwake::held() const {
    return lock_->held;
}

// The shutdown privilege first (a user's token has it, disabled), then the power-off.
bool request_power_off() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
        log_warning("power off: the process token cannot be opened");
        return false;
    }
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    const bool enabled =
        LookupPrivilegeValueW(nullptr, L"SeShutdownPrivilege", &privileges.Privileges[0].Luid) &&
        AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr) &&
        GetLastError() == ERROR_SUCCESS;
    CloseHandle(token);
    if (!enabled) {
        log_warning("power off: the shutdown privilege was not granted");
        return false;
    }
    if (!ExitWindowsEx(EWX_POWEROFF | EWX_FORCEIFHUNG,
                       SHTDN_REASON_MAJOR_APPLICATION | SHTDN_REASON_FLAG_PLANNED)) {
        log_warning("power off: the system refused (error " + std::to_string(GetLastError()) + ")");
        return false;
    }
    log_info("power off: the system accepted the request");
    return true;
}

}  // namespace velmora
