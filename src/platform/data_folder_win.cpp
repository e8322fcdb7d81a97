/*
 * Decides where files go by making a probe file in the program's own folder, with APPDATA as the
 * fallback, whose folder is not created here.
 */
#include "platform/data_folder.h"

#include <windows.h>

#include "base/path_text.h"
#include "base/program_folder.h"

namespace velmora {

bool folder_writable(const std::filesystem::path& folder) {
    if (folder.empty()) {
        return false;
    }
    const std::filesystem::path probe = folder / L"velmora-write-test.tmp";
    // CREATE_NEW fails when the name is taken, so no existing file is overwritten; closing the
    // handle deletes the probe.
    const HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    CloseHandle(file);
    return true;
}

std::filesystem::path default_data_folder() {
    const std::filesystem::path own = path_from_utf8(program_folder());
    if (folder_writable(own)) {
        return own;
    }
    wchar_t buffer[32768];
    // A value too long for the buffer returns the size it needs, so n must stay below 32768 before
    // the buffer is read.
    const DWORD n = GetEnvironmentVariableW(L"APPDATA", buffer, 32768);
    const std::filesystem::path app_data =
        n > 0 && n < 32768 ? std::filesystem::path(std::wstring(buffer, n)) : std::filesystem::path(L".");
    return app_data / L"Velmora";
}

std::filesystem::path headless_data_folder() {
    return default_data_folder();
}

}  // namespace velmora
