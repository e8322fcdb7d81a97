#include "maker/odbc.h"

#include "web/text_codec.h"

namespace velmora {

// The narrow call would read the text in the system's code page; the database's path in it
// is UTF-8 (a user folder in Chinese, say).
SQLRETURN OdbcConnection::driver_connect(const std::string& connection_string) {
    std::u16string text = text_to_wide(connection_string, code_page_utf8);
    SQLWCHAR out[1024];
    SQLSMALLINT out_length = 0;
    return SQLDriverConnectW(dbc_, nullptr, reinterpret_cast<SQLWCHAR*>(text.data()),
                             static_cast<SQLSMALLINT>(text.size()), out, 1024, &out_length,
                             SQL_DRIVER_NOPROMPT);
}

}  // namespace velmora
