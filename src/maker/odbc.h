#pragma once
// A small owner of ODBC handles (unixODBC), for the notice service's few statements.
// Texts cross this edge as the database's own bytes (UTF-8 for SQLite, and for SQL Server
// through FreeTDS with ClientCharset=UTF-8); callers convert.

#ifdef _WIN32
#include <windows.h>  // the Windows SDK's ODBC headers build on its types
#endif
#include <sql.h>
#include <sqlext.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class OdbcConnection {
public:
    OdbcConnection() = default;
    ~OdbcConnection();
    OdbcConnection(const OdbcConnection&) = delete;
    OdbcConnection& operator=(const OdbcConnection&) = delete;

    // Connects with a connection string; false (and a diagnostic in error()) on failure.
    bool connect(const std::string& connection_string);
    bool connected() const { return dbc_ != SQL_NULL_HDBC && connected_; }

    // Runs a statement with text parameters. For a query, fills rows with every column as
    // text (NULL as empty), keyed by lower-cased column name. False on failure.
    using Row = std::map<std::string, std::string>;
    bool execute(const std::string& sql, const std::vector<std::string>& parameters,
                 std::vector<Row>* rows = nullptr);

    const std::string& error() const { return error_; }

private:
    void record_error(SQLSMALLINT type, SQLHANDLE handle, const char* what);
    // SQLDriverConnect without a prompt, in the form each system's driver manager reads
    // (maker/odbc_connect.cpp, maker/odbc_connect_win.cpp).
    SQLRETURN driver_connect(const std::string& connection_string);

    SQLHENV env_ = SQL_NULL_HENV;
    SQLHDBC dbc_ = SQL_NULL_HDBC;
    bool connected_ = false;
    std::string error_;
};

}  // namespace velmora
