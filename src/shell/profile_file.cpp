#include "shell/profile_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "web/blanks.h"
#include "web/log.h"

namespace velmora {
namespace {

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// "[name]" gives name (trimmed); other lines nullopt.
std::optional<std::string> section_of(const std::string& line) {
    const std::string t = trim_blanks(line);
    if (t.size() >= 2 && t.front() == '[') {
        const size_t close = t.find(']');
        if (close != std::string::npos) {
            return trim_blanks(t.substr(1, close - 1));
        }
    }
    return std::nullopt;
}

// "key=value" gives key (trimmed); other lines nullopt.
std::optional<std::string> key_of(const std::string& line) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos || trim_blanks(line).starts_with(";")) {
        return std::nullopt;
    }
    return trim_blanks(line.substr(0, eq));
}

}  // namespace

ProfileFile ProfileFile::load(const std::filesystem::path& path) {
    ProfileFile file;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        file.lines_.push_back(line);
    }
    return file;
}

std::optional<std::string> ProfileFile::get(const std::string& section,
                                            const std::string& key) const {
    bool inside = false;
    for (const auto& line : lines_) {
        if (auto name = section_of(line)) {
            if (inside) {
                break;  // only the first section of that name is read
            }
            inside = same_name(*name, section);
        } else if (inside) {
            auto k = key_of(line);
            if (k && same_name(*k, key)) {
                return trim_blanks(line.substr(line.find('=') + 1));
            }
        }
    }
    return std::nullopt;
}

void ProfileFile::set(const std::string& section, const std::string& key,
                      const std::string& value) {
    const std::string entry = key + "=" + value;
    size_t section_line = lines_.size();
    for (size_t i = 0; i < lines_.size(); ++i) {
        auto name = section_of(lines_[i]);
        if (name && same_name(*name, section)) {
            section_line = i;
            break;
        }
    }
    if (section_line == lines_.size()) {
        lines_.push_back("[" + section + "]");
        lines_.push_back(entry);
        return;
    }
    size_t last_entry = section_line;
    for (size_t i = section_line + 1; i < lines_.size() && !section_of(lines_[i]); ++i) {
        auto k = key_of(lines_[i]);
        if (k && same_name(*k, key)) {
            lines_[i] = entry;
            return;
        }
        if (!trim_blanks(lines_[i]).empty()) {
            last_entry = i;
        }
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(last_entry + 1), entry);
}

std::vector<std::string> ProfileFile::section_names() const {
    std::vector<std::string> names;
    for (const auto& line : lines_) {
        if (auto name = section_of(line)) {
            names.push_back(*name);
        }
    }
    return names;
}

std::string ProfileFile::text() const {
    std::string out;
    for (const auto& line : lines_) {
        out += line + "\r\n";
    }
    return out;
}

bool ProfileFile::save(const std::filesystem::path& path, Access access) const {
    const std::string content = text();
    const std::filesystem::path temp = path.string() + ".tmp";
    struct stat existing {};
    unsigned file_mode = 0600;
    if (access == Access::shared) {
        file_mode = ::stat(path.c_str(), &existing) == 0 ? (existing.st_mode & 0777) : 0644;
    }
    const int fd =
        ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, file_mode);
    if (fd < 0) {
        log_warning("cannot write " + path.string());
        return false;
    }
    ::fchmod(fd, file_mode);
    size_t written = 0;
    bool ok = true;
    while (ok && written < content.size()) {
        const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        ok = n > 0;
        written += ok ? static_cast<size_t>(n) : 0;
    }
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        log_warning("cannot write " + path.string());
        return false;
    }
    return true;
}

}  // namespace velmora
