#pragma once
// The folder of the running program: its parts (the other programs, the browser module) lie
// beside it. Header-only, so that the thin launcher, which links nothing, can use it too.

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <string>

namespace velmora {

// Empty when it cannot be told (never the current folder: whatever lies there is not ours).
// On Windows in UTF-8.
#ifdef _WIN32
inline std::string program_folder() {
    wchar_t path[32768];
    const DWORD n = GetModuleFileNameW(nullptr, path, 32768);
    if (n == 0 || n >= 32768) {
        return {};
    }
    std::wstring full(path, n);
    const size_t slash = full.find_last_of(L"\\/");
    // A program at a drive's root is in "C:\", not "C:" (that drive's current folder).
    full = full.substr(0, slash == 2 && full[1] == L':' ? 3 : slash);
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, full.data(), static_cast<int>(full.size()),
                                          nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(bytes > 0 ? bytes : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, full.data(), static_cast<int>(full.size()), out.data(), bytes,
                        nullptr, nullptr);
    return out;
}
#else
inline std::string program_folder() {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof path - 1)) {
        return {};
    }
    const std::string full(path, static_cast<size_t>(n));
    return full.substr(0, full.rfind('/'));
}

#endif

// The programs of the assistant, beside this one. On Linux the one command users run
// (velmora) hands over to either; on Windows velmora.exe is the desktop itself.
enum class ProgramPart { desktop, headless };

// Empty when the folder cannot be told.
inline std::string program_file(ProgramPart part) {
    const std::string folder = program_folder();
    if (folder.empty()) {
        return {};
    }
#ifdef _WIN32
    return folder + (part == ProgramPart::headless ? "\\velmora-headless.exe" : "\\velmora.exe");
#else
    return folder + (part == ProgramPart::headless ? "/velmora-headless" : "/velmora-desktop");
#endif
}

}  // namespace velmora
