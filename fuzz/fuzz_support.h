#pragma once
// What the fuzz targets share: a failed check ends the run with the input saved as a crash,
// and a folder for the files one input needs.

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#define FUZZ_CHECK(condition)                                                       \
    do {                                                                            \
        if (!(condition)) {                                                         \
            std::fprintf(stderr, "check failed: %s (%s:%d)\n", #condition, __FILE__, \
                         __LINE__);                                                 \
            std::abort();                                                           \
        }                                                                           \
    } while (0)

// A folder for one input, gone with it; in memory where there is /dev/shm (saves sync).
struct Folder {
    std::filesystem::path path;
    Folder() {
        char pattern[] = "/dev/shm/velmora-fuzz-XXXXXX";
        char fallback[] = "/tmp/velmora-fuzz-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        path = made != nullptr ? made : ::mkdtemp(fallback);
    }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};
