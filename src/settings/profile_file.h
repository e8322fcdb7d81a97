#pragma once
// A private-profile (INI) file as the settings and accounts files are kept: sections in
// square brackets, "key=value" lines with no blanks around "=", CR LF line ends, texts in
// GBK. Names match ignoring ASCII case; writing a key keeps every other section, key and
// line as it was, adds a missing key at the end of its section and a missing section at
// the end of the file. Written names and values never hold CR or LF, so no text can add a
// line or a section of its own.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/files.h"

namespace velmora {

class ProfileFile {
public:
    // What a load found (file, nothing, unreadable).
    using Found = FileFound;

    // Reads the file; a missing or unreadable file gives an empty profile, and `found` (when
    // given) says which it was.
    static ProfileFile load(const std::filesystem::path& path, Found* found = nullptr);

    // The value, blanks trimmed; nullopt when the section or key is missing.
    std::optional<std::string> get(const std::string& section, const std::string& key) const;
    // CR and LF are left out of the section name, the key and the value.
    void set(const std::string& section, const std::string& key, const std::string& value);
    // Section names in file order.
    std::vector<std::string> section_names() const;

    // Every section header in file order with its keys, read in one pass: a key's first line,
    // and for a name that comes again the values of its first section, as get() reads them.
    struct Section {
        std::string name;
        std::vector<std::pair<std::string, std::string>> values;  // key, value (trimmed)
        std::optional<std::string> get(const std::string& key) const;
    };
    std::vector<Section> sections() const;
    // Many set()s in one pass over the file: a file of thousands of sections is written in
    // time linear in its size, where a set() each would scan it every time.
    struct Setting {
        std::string section, key, value;
    };
    void set_all(const std::vector<Setting>& settings);
    // Takes every section of these names out, its header and the lines up to the next one,
    // in one pass.
    void remove_sections(const std::vector<std::string>& names);

    // Who may read the file: shared files keep the mode they have (0644 when new); an
    // owner-only file is always 0600.
    enum class Access { shared, owner_only };

    // Writes the whole file through a temporary file of a name of its own beside it and a
    // rename, so that a crash or a full disk leaves the old file whole.
    bool save(const std::filesystem::path& path, Access access = Access::shared) const;

    std::string text() const;

private:
    std::vector<std::string> lines_;  // without line ends
};

// The text with every CR and LF byte left out, as set() writes it.
std::string without_line_breaks(std::string_view text);

}  // namespace velmora
