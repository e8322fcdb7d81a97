/*
 * Takes the running executable's path in UTF-16, cuts off the file name and converts the rest to
 * UTF-8 for program_file to build on.
 */
#include "base/program_folder.h"

#include <windows.h>

namespace velmora {

std::string program_folder() {
    wchar_t path[32768];
    const DWORD n = GetModuleFileNameW(nullptr, path, 32768);
    // A result equal to the buffer size means the path was cut short.
    if (n == 0 || n >= 32768) {
        return {};
    }
    std::wstring full(path, n);
    const size_t slash = full.find_last_of(L"\\/");
    // A program at a drive's root is in "C:\", not "C:" (that drive's current folder).
    full = full.substr(0, slash == 2 && full[1] == L':' ? 3 : slash);
    // This call only measures. The length is passed explicitly, so no terminating null is counted
    // or written.
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, full.data(), static_cast<int>(full.size()),
                                          nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(bytes > 0 ? bytes : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, full.data(), static_cast<int>(full.size()), out.data(), bytes,
                        nullptr, nullptr);
    return out;
}

std::string program_file(ProgramPart part) {
    const std::string folder = program_folder();
    if (folder.empty()) {
        return {};
    }
    return folder + (part == ProgramPart::headless ? "\\velmora-headless.exe" : "\\velmora.exe");
}

}  // namespace velmora
