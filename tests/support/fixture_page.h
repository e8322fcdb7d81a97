#pragma once
// Fixture pages of tests/data, read as the bytes the portal sent (GBK).

#include <fstream>
#include <sstream>
#include <string>

namespace velmora::test {

inline std::string fixture_page(const std::string& name) {
    std::ifstream in(std::string(VELMORA_TEST_DATA) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace velmora::test
