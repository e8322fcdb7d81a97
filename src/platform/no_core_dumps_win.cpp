#include "platform/no_core_dumps.h"

#include <windows.h>

#include <string>

#include "base/log.h"

namespace velmora {

// No crash dialog, and Windows Error Reporting leaves this program's crashes out of its
// reports (and their memory dumps) for this user. Tracing is the system's to allow.
void forbid_core_dumps(bool) {
    SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    // Looked up, not linked: a system without the call still runs the program.
    using Exclude = HRESULT(WINAPI*)(PCWSTR, BOOL);
    // From the system's folder by its whole path: the program's own folder, searched first
    // otherwise, may be one that others can write to.
    wchar_t system[MAX_PATH];
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    const HMODULE wer = length > 0 && length < MAX_PATH
                            ? LoadLibraryW((std::wstring(system, length) + L"\\wer.dll").c_str())
                            : nullptr;
    const auto exclude = wer != nullptr ? reinterpret_cast<Exclude>(reinterpret_cast<void*>(
                                              GetProcAddress(wer, "WerAddExcludedApplication")))
                                        : nullptr;
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (exclude == nullptr || n == 0 || n >= MAX_PATH || FAILED(exclude(path, FALSE))) {
        log_warning("could not keep crash reports from taking this program's memory");
    }
}

}  // namespace velmora
