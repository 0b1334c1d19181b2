// What the simulator's end-to-end tests read of the library a run left behind.
#pragma once

#include <sqlite3.h>

#include <string>

// The first column of the first row a query gives, as text ("" for none).
inline std::string sim_test_sql_text(sqlite3 *db, const std::string &sql) {
    sqlite3_stmt *stmt = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW &&
        sqlite3_column_text(stmt, 0))
        out = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
    sqlite3_finalize(stmt);
    return out;
}
