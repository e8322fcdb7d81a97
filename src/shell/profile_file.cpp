#include "shell/profile_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

#include "base/blanks.h"
#include "base/log.h"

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

// The whole file. O_NONBLOCK keeps a FIFO put in the file's place from holding the reader.
ProfileFile::Found read_bytes(const std::filesystem::path& path, std::string& bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return errno == ENOENT ? ProfileFile::Found::nothing : ProfileFile::Found::unreadable;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    char buffer[8192];
    while (ok) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            bytes.append(buffer, static_cast<size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            ok = false;
        }
    }
    ::close(fd);
    return ok ? ProfileFile::Found::file : ProfileFile::Found::unreadable;
}

}  // namespace

// Names and values come from pages too: a line break in one would start a line of its own.
// GBK trail bytes are never CR or LF, so taking the bytes out splits no character.
std::string without_line_breaks(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c != '\r' && c != '\n') {
            out += c;
        }
    }
    return out;
}

ProfileFile ProfileFile::load(const std::filesystem::path& path, Found* found) {
    ProfileFile file;
    std::string bytes;
    const Found what = read_bytes(path, bytes);
    if (found) {
        *found = what;
    }
    if (what != Found::file) {
        return file;
    }
    // Lines end at LF, a CR before it dropped; a last line without an end counts too.
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        const size_t next = end == std::string::npos ? bytes.size() : end + 1;
        if (end == std::string::npos) {
            end = bytes.size();
        }
        std::string line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        file.lines_.push_back(std::move(line));
        start = next;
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

void ProfileFile::set(const std::string& section_text, const std::string& key_text,
                      const std::string& value) {
    const std::string section = without_line_breaks(section_text);
    const std::string key = without_line_breaks(key_text);
    const std::string entry = key + "=" + without_line_breaks(value);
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

namespace {

// Temporary files of saves that never finished (the program was killed inside one) would
// pile up beside the file. One is stale when it is a few seconds old and no live save holds
// its lock: a saver locks its temporary file from the moment it makes it.
void remove_stale_temporaries(const std::filesystem::path& path) {
    const std::string prefix = path.filename().string() + ".tmp-";
    std::error_code ec;
    const auto now = std::filesystem::file_time_type::clock::now();
    for (std::filesystem::directory_iterator it(path.parent_path(), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() != prefix.size() + 6 || !name.starts_with(prefix)) {
            continue;
        }
        std::error_code time_ec;
        const auto written = std::filesystem::last_write_time(it->path(), time_ec);
        if (time_ec || now - written < stale_temporary_age) {
            continue;
        }
        const int fd = ::open(it->path().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            ::unlink(it->path().c_str());
        }
        ::close(fd);
    }
}

}  // namespace

bool ProfileFile::save(const std::filesystem::path& path, Access access) const {
    const std::string content = text();
    struct stat existing {};
    mode_t file_mode = 0600;
    if (access == Access::shared) {
        file_mode = ::stat(path.c_str(), &existing) == 0 ? (existing.st_mode & 0777) : 0644;
    }
    // A name of its own, made with O_EXCL: a fixed name could be another copy's temporary file
    // of the same moment, or a link planted there beforehand.
    std::string temp = path.string() + ".tmp-XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        log_warning("cannot write " + path.string());
        return false;
    }
    bool ok = ::flock(fd, LOCK_EX) == 0 && ::fchmod(fd, file_mode) == 0;
    size_t written = 0;
    while (ok && written < content.size()) {
        const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        ok = n > 0;
        written += ok ? static_cast<size_t>(n) : 0;
    }
    ok = ok && ::fsync(fd) == 0;
    // Renamed while still locked: a cleaner never takes a save's file for a killed one's.
    ok = ok && std::rename(temp.c_str(), path.c_str()) == 0;
    ok = (::close(fd) == 0) && ok;
    if (!ok) {
        ::unlink(temp.c_str());
        log_warning("cannot write " + path.string());
        return false;
    }
    remove_stale_temporaries(path);
    return true;
}

}  // namespace velmora
