#include "maker/odbc.h"

namespace velmora {

// The narrow call, with the text as it is (UTF-8).
SQLRETURN OdbcConnection::driver_connect(const std::string& connection_string) {
    std::string text = connection_string;
    SQLCHAR out[1024];
    SQLSMALLINT out_length = 0;
    return SQLDriverConnect(dbc_, nullptr, reinterpret_cast<SQLCHAR*>(text.data()),
                            static_cast<SQLSMALLINT>(text.size()), out, sizeof out, &out_length,
                            SQL_DRIVER_NOPROMPT);
}

}  // namespace velmora
