/*
 * Gives a test a uniquely named folder for the object's lifetime, with helpers that write and read
 * files in it as exact bytes.
 */
#pragma once
// A folder of the test's own under /tmp, removed with everything in it at the end.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace velmora::test {

class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/velmora-test-XXXXXX";
        path = ::mkdtemp(pattern);
    }
    ~TempDir() {
        // The error_code overload reports a failed removal instead of throwing, which a destructor
        // must not do.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    void write(const std::string& name, const std::string& bytes) const {
        // The temporary stream closes at the end of this statement, so the bytes can be read back
        // at once.
        std::ofstream(path / name, std::ios::binary) << bytes;
    }
    std::string read(const std::string& name) const { return read_file(path / name); }

    static std::string read_file(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::filesystem::path path;
};

}  // namespace velmora::test
