/*
 * Holds an INI file as a plain list of lines and answers every question by scanning it; no index
 * is kept beside the list, so there is none to update after a change. section_of and key_of decide
 * what a line is, and callers ask section_of first, so a header is not taken for a key. load()
 * fills the list, set(), set_all() and remove_sections() change it in memory, and nothing reaches
 * the disk until save(). Where a name or key is repeated, reading and setting both use the first,
 * and the bulk methods must keep to that as the single ones do.
 */
#include "settings/profile_file.h"

#include <map>
#include <set>

#include "base/path_text.h"
#include "base/blanks.h"
#include "base/files.h"
#include "base/log.h"

namespace velmora {
namespace {

// A name as names are matched: ASCII letters in lower case.
std::string name_key(std::string_view name) {
    // The result is for maps and sets only and is not written to the file. It must fold names just
    // as same_name does, or set_all() and set() would disagree on which section is meant.
    std::string key(name);
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + 32);
        }
    }
    return key;
}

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
    // Text after the bracket is ignored: " [ a ] x" names section "a". A line with no closing
    // bracket is no header, and "[]" is one with an empty name.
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
    // The first "=" divides the line, so a value may hold more of them: "a=b=c" is key "a" with
    // value "b=c". A line that starts with ";" is a comment even when it holds "=".
    const size_t eq = line.find('=');
    if (eq == std::string::npos || trim_blanks(line).starts_with(";")) {
        return std::nullopt;
    }
    return trim_blanks(line.substr(0, eq));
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
    const Found what = read_regular_file(path, bytes);
    if (found) {
        *found = what;
    }
    if (what != Found::file) {
        return file;
    }
    // Lines end at LF, a CR before it dropped; a last line without an end counts too.
    size_t start = 0;
    // A line end at the very end of the file adds no empty line, because `start` has then reached
    // the size: "a", LF gives one line.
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
    // Lines before the first header belong to no section and are not searched.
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
                // A key with nothing after "=" gives an empty string, which callers can tell from
                // the nullopt of a missing key.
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
    // The line count stands for "no such section" until a header matches.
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
    // Starting at the header puts the first key of an empty section right below it.
    size_t last_entry = section_line;
    for (size_t i = section_line + 1; i < lines_.size() && !section_of(lines_[i]); ++i) {
        auto k = key_of(lines_[i]);
        if (k && same_name(*k, key)) {
            lines_[i] = entry;
            return;
        }
        // Blank lines at the end of a section stay behind the new key. With "[s]", "a=1", "",
        // "[t]", last_entry is 1 and the entry goes in at 2, ahead of the blank line.
        if (!trim_blanks(lines_[i]).empty()) {
            last_entry = i;
        }
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(last_entry + 1), entry);
}

std::vector<ProfileFile::Section> ProfileFile::sections() const {
    std::vector<Section> out;
    std::map<std::string, size_t> seen;  // by name key: only a name's first section counts
    Section* current = nullptr;
    std::set<std::string> keys;  // of the current section: a key's first line counts
    for (const auto& line : lines_) {
        if (auto name = section_of(line)) {
            // `current` points into `out`, and push_back may move the elements, so it is cleared
            // here and set again only after the push.
            current = nullptr;
            keys.clear();
            const auto [first, added] = seen.emplace(name_key(*name), out.size());
            if (added) {
                out.push_back({*name, {}});
                current = &out.back();
            } else {
                // A repeated header stands in its place with what get() reads: the first's.
                out.push_back({*name, out[first->second].values});
            }
        } else if (current != nullptr) {
            auto k = key_of(line);
            // insert() reports false for a key already met in this section, which leaves the first
            // line's value standing.
            if (k && keys.insert(name_key(*k)).second) {
                current->values.emplace_back(*k, trim_blanks(line.substr(line.find('=') + 1)));
            }
        }
    }
    return out;
}

std::optional<std::string> ProfileFile::Section::get(const std::string& key) const {
    for (const auto& [k, v] : values) {
        if (same_name(k, key)) {
            return v;
        }
    }
    return std::nullopt;
}

// Works in three steps: group the settings by section, copy the lines to `out` while swapping in
// new entries, then append the sections the file lacks in the order they were first given.
void ProfileFile::set_all(const std::vector<Setting>& settings) {
    // One pass over the lines whatever the number of sections: the settings grouped by
    // section, each written where set() would write it.
    struct Pending {
        // The spelling of the first setting for this section; it is written only when the section
        // is new, as an existing header line is copied unchanged.
        std::string name;
        std::vector<std::pair<std::string, std::string>> entries;  // key, whole line
        // Runs parallel to `entries`, so the two must grow together.
        std::vector<bool> written;
        // Set at the first header of this name; later sections of the same name are then copied as
        // they are.
        bool found = false;
    };
    std::vector<Pending> pending;
    std::map<std::string, size_t> by_name;
    for (const Setting& s : settings) {
        const std::string section = without_line_breaks(s.section);
        const std::string key = without_line_breaks(s.key);
        const auto [it, added] = by_name.emplace(name_key(section), pending.size());
        if (added) {
            pending.push_back({section, {}, {}, false});
        }
        Pending& p = pending[it->second];
        bool replaced = false;
        for (auto& [k, entry] : p.entries) {
            if (same_name(k, key)) {
                entry = key + "=" + without_line_breaks(s.value);  // the last one set wins
                replaced = true;
            }
        }
        if (!replaced) {
            p.entries.emplace_back(key, key + "=" + without_line_breaks(s.value));
            p.written.push_back(false);
        }
    }
    std::vector<std::string> out;
    out.reserve(lines_.size() + settings.size());
    // Points into `pending`, which must not grow from here on.
    Pending* current = nullptr;
    size_t last_entry = 0;  // in `out`: where the current section's missing keys go
    const auto close_section = [&] {
        if (current == nullptr) {
            return;
        }
        std::vector<std::string> missing;
        for (size_t i = 0; i < current->entries.size(); ++i) {
            if (!current->written[i]) {
                missing.push_back(current->entries[i].second);
            }
        }
        // Inserting behind last_entry moves only the blank lines that end the section, so the pass
        // stays linear for ordinary files.
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(last_entry + 1), missing.begin(),
                   missing.end());
        current = nullptr;
    };
    for (const auto& line : lines_) {
        if (auto name = section_of(line)) {
            // The section before has to receive its missing keys before `current` and last_entry
            // move on to the next.
            close_section();
            out.push_back(line);
            const auto it = by_name.find(name_key(*name));
            if (it != by_name.end() && !pending[it->second].found) {
                current = &pending[it->second];
                current->found = true;
                last_entry = out.size() - 1;
            }
            continue;
        }
        if (current != nullptr) {
            if (auto k = key_of(line)) {
                bool replaced = false;
                for (size_t i = 0; i < current->entries.size() && !replaced; ++i) {
                    // An entry already written is passed over, so a second line of the same key is
                    // kept: setting a to 9 over "a=1", "a=2" gives "a=9", "a=2", as set() would.
                    if (!current->written[i] && same_name(current->entries[i].first, *k)) {
                        out.push_back(current->entries[i].second);
                        current->written[i] = true;
                        replaced = true;
                    }
                }
                if (!replaced) {
                    out.push_back(line);
                }
                last_entry = out.size() - 1;
                continue;
            }
            out.push_back(line);
            // Comments and other lines that are not blank count as part of the section, so missing
            // keys go below them.
            if (!trim_blanks(line).empty()) {
                last_entry = out.size() - 1;
            }
            continue;
        }
        out.push_back(line);
    }
    // The last section has no header after it to close it.
    close_section();
    for (Pending& p : pending) {
        if (!p.found) {
            out.push_back("[" + p.name + "]");
            for (const auto& [key, entry] : p.entries) {
                out.push_back(entry);
            }
        }
    }
    lines_ = std::move(out);
}

void ProfileFile::remove_sections(const std::vector<std::string>& names) {
    if (names.empty()) {
        return;
    }
    std::set<std::string> keys;
    for (const auto& name : names) {
        // Names are cleaned as set() cleans them, so a section written from a name with a line
        // break is found by that same name.
        keys.insert(name_key(without_line_breaks(name)));
    }
    std::vector<std::string> out;
    out.reserve(lines_.size());
    bool removing = false;
    for (auto& line : lines_) {
        if (auto name = section_of(line)) {
            // Decided anew at each header, so repeated sections of a listed name all go, not just
            // the first. Lines before the first header stay.
            removing = keys.count(name_key(*name)) != 0;
        }
        if (!removing) {
            out.push_back(std::move(line));
        }
    }
    lines_ = std::move(out);
}

// Repeated names are listed each time they occur, so an index here matches the same index in
// sections(); the saved accounts count on these positions.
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
        // Each line gets CR LF, whatever end it had when loaded, and so does a last line that had
        // none. An empty profile gives an empty text.
        out += line + "\r\n";
    }
    return out;
}

bool ProfileFile::save(const std::filesystem::path& path, Access access) const {
    // A failed write is logged and leaves the lines in memory untouched, so the caller may save
    // again.
    if (!replace_file(path, text(), access == Access::owner_only)) {
        log_warning("cannot write " + utf8_of(path));
        return false;
    }
    return true;
}

}  // namespace velmora
