// The velmora program. The desktop windows and the headless front-end are started from here.

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("velmora 3.4\n");
            return 0;
        }
    }
    std::printf(
        "velmora 3.4: the study assistant.\n"
        "This build has the web access layer only; the windows and the study engine come next.\n");
    return 0;
}
