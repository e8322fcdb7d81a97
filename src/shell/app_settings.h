#pragma once
// velmora.ini in the data folder (UTF-8): the values that would otherwise be built in.
// Every key is optional; an unknown section or key, or a line that is neither, stops the
// program with a message naming the file and the line.

#include <filesystem>
#include <stdexcept>
#include <string>

#include "shell/saved_accounts.h"

namespace velmora {

struct AppSettings {
    std::string builtin_host;          // [portal] builtin_host: host, optionally ":port"
    std::string login_field_key;       // [portal] login_field_key
    std::string notice_connection;     // [notice] connection: ODBC; empty = local SQLite
    std::string download_address;      // [notice] download_address
    std::string announcement_address;  // [announcement] address
    PasswordEncoding
        password_encoding;  // [accounts] password_mask (0-255), password_key (6 digits)
};

AppSettings default_app_settings();

class SettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads velmora.ini from the folder; a missing file gives the defaults.
AppSettings load_app_settings(const std::filesystem::path& data_dir);

}  // namespace velmora
