// velmora-headless: the study assistant on a console. It links the core only (libcurl,
// SQLite, ODBC): no toolkit, no browser engine. `velmora --headless` runs it.

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "web/text_codec.h"
#endif

#include "app/headless.h"
#include "platform/no_core_dumps.h"

int main(int argc, char** argv) {
    velmora::forbid_core_dumps(true);  // the password is in memory from the start on
#ifdef _WIN32
    // The arguments as typed (wide), in the UTF-8 the program reads; the console shows UTF-8
    // while the program runs, and its own code page again after.
    static const UINT console_page = GetConsoleOutputCP();
    SetConsoleOutputCP(CP_UTF8);
    std::atexit([] { SetConsoleOutputCP(console_page); });
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> args;
    for (int i = 0; wide != nullptr && i < count; ++i) {
        const std::wstring_view arg(wide[i]);
        args.push_back(velmora::wide_to_text(std::u16string(arg.begin(), arg.end()),
                                             velmora::code_page_utf8));
    }
    LocalFree(wide);
    std::vector<char*> utf8_argv;
    for (auto& arg : args) {
        utf8_argv.push_back(arg.data());
    }
    utf8_argv.push_back(nullptr);
    if (!args.empty()) {
        argc = count;
        argv = utf8_argv.data();
    }
#endif
    return velmora::run_headless(argc, argv);
}
