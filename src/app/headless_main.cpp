// velmora-headless: the study assistant on a console. It links the core only (libcurl,
// SQLite, ODBC): no toolkit, no browser engine. `velmora --headless` runs it.

#ifdef _WIN32
#include <windows.h>

#include <cstdlib>
#endif

#include "app/headless.h"
#include "app/program_arguments.h"
#include "platform/no_core_dumps.h"

int main(int argc, char** argv) {
    velmora::forbid_core_dumps(true);  // the password is in memory from the start on
#ifdef _WIN32
    // The console shows UTF-8 while the program runs, and its own code page again after.
    static const UINT console_page = GetConsoleOutputCP();
    SetConsoleOutputCP(CP_UTF8);
    std::atexit([] { SetConsoleOutputCP(console_page); });
#endif
    velmora::ProgramArguments arguments(argc, argv);
    return velmora::run_headless(arguments.argc(), arguments.argv());
}
