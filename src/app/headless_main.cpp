// velmora-headless: the study assistant on a console. It links the core only (QtCore, QtDBus,
// libcurl, ODBC): no windowing toolkit, no browser engine. `velmora --headless` runs it.

#include "app/headless.h"

int main(int argc, char** argv) {
    return velmora::run_headless(argc, argv);
}
