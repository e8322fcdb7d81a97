/*
 * Wraps one ODBC connection: connect sets up the environment and opens the database, and execute
 * prepares a statement, binds its texts, runs it and can collect the rows as text under lower-case
 * column names. Both return false on failure and leave the reason in error_. The environment and
 * connection handles live until the destructor, a statement handle only for one execute, which
 * needs a successful connect first.
 */
#include "maker/odbc.h"

#include <algorithm>
#include <memory>

namespace velmora {
namespace {

// Frees the statement on each way out of execute, early returns included.
struct StatementDeleter {
    void operator()(void* stmt) const { SQLFreeHandle(SQL_HANDLE_STMT, stmt); }
};
using Statement = std::unique_ptr<void, StatementDeleter>;

// SQL_SUCCESS_WITH_INFO must count as success: SQLGetData returns it for a piece of a longer text,
// and the loop in execute goes on because of it.
bool ok(SQLRETURN rc) {
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

}  // namespace

// The order matters to ODBC: disconnect, free the connection, then free the environment it was
// allocated from.
OdbcConnection::~OdbcConnection() {
    if (connected_) {
        SQLDisconnect(dbc_);
    }
    if (dbc_ != SQL_NULL_HDBC) {
        SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    }
    if (env_ != SQL_NULL_HENV) {
        SQLFreeHandle(SQL_HANDLE_ENV, env_);
    }
}

// Builds "what: [state] message" from the first diagnostic record only. Without a handle or a
// record, just `what` remains.
void OdbcConnection::record_error(SQLSMALLINT type, SQLHANDLE handle, const char* what) {
    SQLCHAR state[6] = {};
    SQLCHAR message[512] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    error_ = what;
    if (handle != nullptr &&
        ok(SQLGetDiagRec(type, handle, 1, state, &native, message, sizeof message, &length))) {
        error_ += std::string(": [") + reinterpret_cast<char*>(state) + "] " +
                  reinterpret_cast<char*>(message);
    }
}

bool OdbcConnection::connect(const std::string& connection_string) {
    // The ODBC version has to be set before a connection handle can be allocated from the
    // environment.
    if (!ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_)) ||
        !ok(SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3),
                          0)) ||
        !ok(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_))) {
        record_error(SQL_HANDLE_ENV, env_, "no ODBC environment");
        return false;
    }
    // Limits the login to 15 seconds, so it must come before the connect. Its result is not
    // checked: a driver without this option can still connect.
    SQLSetConnectAttr(dbc_, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(15), 0);
    connected_ = ok(driver_connect(connection_string));
    if (!connected_) {
        record_error(SQL_HANDLE_DBC, dbc_, "cannot connect");
    }
    return connected_;
}

bool OdbcConnection::execute(const std::string& sql, const std::vector<std::string>& parameters,
                             std::vector<Row>* rows) {
    SQLHSTMT raw = SQL_NULL_HSTMT;
    if (!connected() || !ok(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &raw))) {
        record_error(SQL_HANDLE_DBC, dbc_, "no statement");
        return false;
    }
    Statement stmt(raw);
    std::string query = sql;
    if (!ok(SQLPrepare(raw, reinterpret_cast<SQLCHAR*>(query.data()),
                       static_cast<SQLINTEGER>(query.size())))) {
        record_error(SQL_HANDLE_STMT, raw, "cannot prepare");
        return false;
    }
    // Binding stores addresses, which SQLExecute reads later. These copies and the lengths must
    // therefore stay alive and unmoved until then, which is why both get their full size before
    // the loop.
    std::vector<std::string> values = parameters;
    std::vector<SQLLEN> lengths(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        lengths[i] = static_cast<SQLLEN>(values[i].size());
        // ODBC numbers parameters from 1. An empty text is declared with column size 1, as drivers
        // may refuse 0, while its real length 0 goes through lengths[i].
        if (!ok(SQLBindParameter(raw, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_CHAR,
                                 SQL_VARCHAR, std::max<SQLULEN>(values[i].size(), 1), 0,
                                 values[i].data(), static_cast<SQLLEN>(values[i].size()),
                                 &lengths[i]))) {
            record_error(SQL_HANDLE_STMT, raw, "cannot bind a parameter");
            return false;
        }
    }
    const SQLRETURN executed = SQLExecute(raw);
    // SQL_NO_DATA is no failure: an update or delete that touches no row returns it.
    if (!ok(executed) && executed != SQL_NO_DATA) {
        record_error(SQL_HANDLE_STMT, raw, "statement failed");
        return false;
    }
    if (rows == nullptr) {
        return true;
    }
    SQLSMALLINT columns = 0;
    SQLNumResultCols(raw, &columns);
    std::vector<std::string> names;
    for (SQLUSMALLINT c = 1; c <= columns; ++c) {
        SQLCHAR name[128] = {};
        SQLSMALLINT name_length = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        SQLDescribeCol(raw, c, name, sizeof name, &name_length, &type, &size, &digits, &nullable);
        std::string lower(reinterpret_cast<char*>(name));
        // Taken as unsigned char because std::tolower is undefined for negative values.
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
        names.push_back(lower);
    }
    while (ok(SQLFetch(raw))) {
        Row row;
        for (SQLUSMALLINT c = 1; c <= columns; ++c) {
            std::string value;
            char buffer[1024];
            SQLLEN indicator = 0;
            SQLRETURN got;
            // Long texts arrive in pieces; each piece but the last fills the buffer.
            while (ok(got = SQLGetData(raw, c, SQL_C_CHAR, buffer, sizeof buffer, &indicator))) {
                // A NULL column ends up as an empty text, the same as an empty one.
                if (indicator == SQL_NULL_DATA) {
                    break;
                }
                // The indicator tells the bytes left before this call, and the buffer's last byte
                // is the terminator. A text of 2500 bytes reports 2500, 1477 and 454, and is
                // appended as 1023, 1023 and 454.
                const size_t piece =
                    (indicator == SQL_NO_TOTAL || indicator >= static_cast<SQLLEN>(sizeof buffer))
                        ? sizeof buffer - 1
                        : static_cast<size_t>(indicator);
                value.append(buffer, piece);
                if (got == SQL_SUCCESS) {
                    break;
                }
            }
            // Of two columns with the same lower-case name, the later one wins.
            row[names[c - 1]] = value;
        }
        // Rows are added to what the caller's vector already holds.
        rows->push_back(std::move(row));
    }
    return true;
}

}  // namespace velmora
