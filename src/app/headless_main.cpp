// velmora-headless: the study assistant on a console. It links the core only (QtCore, QtDBus,
// libcurl, ODBC): no windowing toolkit, no browser engine. `velmora --headless` runs it.

#include "app/headless.h"
#include "platform/no_core_dumps.h"

int main(int argc, char** argv) {
    velmora::forbid_core_dumps(true);  // the password is in memory from the start on
    return velmora::run_headless(argc, argv);
}
