/*
 * Prompts for a password on the console with echo off and reads environment variables, both
 * through wide system calls whose text is turned into UTF-8.
 */
#include "app/terminal.h"

#include <windows.h>

#include "base/path_text.h"
#include "web/text_codec.h"

namespace velmora {

// The console's own input and output, whatever stdin and stdout were given; UTF-8 back.
std::string password_from_terminal(const std::string& account) {
    const HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                  nullptr);
    const HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                   nullptr);
    DWORD mode = 0;
    // GetConsoleMode both proves that the input is a console and saves the mode put back after
    // reading.
    if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE || !GetConsoleMode(in, &mode)) {
        if (in != INVALID_HANDLE_VALUE)
            CloseHandle(in);
        if (out != INVALID_HANDLE_VALUE)
            CloseHandle(out);
        return {};
    }
    const std::u16string prompt = text_to_wide("Password for " + account + ": ");
    DWORD n = 0;
    WriteConsoleW(out, prompt.data(), static_cast<DWORD>(prompt.size()), &n, nullptr);
    SetConsoleMode(in, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    std::u16string password;
    wchar_t c = 0;
    // Reads one UTF-16 unit at a time; Enter arrives as \r\n, so \r is dropped and \n ends the
    // loop.
    while (ReadConsoleW(in, &c, 1, &n, nullptr) && n == 1 && c != L'\n') {
        if (c != L'\r') {
            password += static_cast<char16_t>(c);
        }
    }
    SetConsoleMode(in, mode);
    WriteConsoleW(out, L"\r\n", 2, &n, nullptr);
    CloseHandle(in);
    CloseHandle(out);
    return wide_to_text(password, code_page_utf8);
}

// Read from the system's wide block: the C library's copy went through the system's code
// page.
std::optional<std::string> environment_text(const char* name) {
    const std::wstring wide_name = path_from_utf8(name).wstring();
    std::wstring value(256, L'\0');
    for (;;) {
        // An empty variable also returns 0, and success need not reset the last error: a stale
        // ERROR_ENVVAR_NOT_FOUND would make it look unset.
        SetLastError(ERROR_SUCCESS);
        const DWORD n = GetEnvironmentVariableW(wide_name.c_str(), value.data(),
                                                static_cast<DWORD>(value.size()));
        if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
            return std::nullopt;
        }
        // A value that fits returns its length without the ending zero. One of 256 characters
        // returns 257 at first, so the buffer grows to 257 and the next pass returns 256.
        if (n < value.size()) {
            value.resize(n);
            break;
        }
        value.resize(n);  // the size it needs, with the ending zero
    }
    return wide_to_text(std::u16string(value.begin(), value.end()), code_page_utf8);
}

}  // namespace velmora
