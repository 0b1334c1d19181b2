// What the simulator's end-to-end tests read of the library a run left behind.
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "oxeldj/platform/odj_platform.h"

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

// The entity id of the take the recorder stored last ("" for none): a song by its artist.
inline std::string sim_test_recorded_take(sqlite3 *db) {
    return sim_test_sql_text(db,
                             "SELECT s.entity_id FROM Song_Entity s JOIN Catalog_Data_Entity c ON "
                             "c.entity_id = s.catalog_data_entity_id WHERE c.artist = 'Oxel Recording'");
}

// Whether a take landed whole: linked into the library, in the browse table, with both waveform
// files under the root.
inline bool sim_test_take_landed(sqlite3 *db, const std::string &library, const std::string &take) {
    return !take.empty() &&
           sim_test_sql_text(
               db, "SELECT COUNT(*) FROM \"Song_Links_" + library + "\" WHERE entity_id = '" + take + "'") == "1" &&
           sim_test_sql_text(db, "SELECT COUNT(*) FROM Menu_Query WHERE song_entity_id = '" + take + "'") == "1" &&
           std::filesystem::exists(odj_path("/media/internal/library/v1/playback_waveform/" + take)) &&
           std::filesystem::exists(odj_path("/media/internal/library/v1/thumb_waveform/" + take));
}
