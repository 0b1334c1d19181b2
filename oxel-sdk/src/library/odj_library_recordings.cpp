/*
 * Deletes every recording take from the library, then empties the recordings folder and sets the
 * recording counter back to 0. The ids are collected under the library lock first, and the songs
 * are then fetched and deleted one by one without holding it throughout.
 */
#include "oxeldj/library/odj_library_recordings.h"

#include <cstdio>
#include <string>
#include <vector>

#include "library/odj_library_sql.h"
#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/library/odj_library_song.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_fs.h"
#include "oxeldj/system/odj_settings.h"

using namespace odj_library_sql;

namespace {
// The artist every recording take is stored under.
constexpr const char *recording_artist = "Oxel Recording";
constexpr const char *recordings_dir = "/media/internal/recordings";
}  // namespace

odj_error_type_t odj_library_remove_all_recordings() {
    std::vector<std::string> ids;
    {
        auto lock = odj_library_lock();
        sqlite3 *db = odj_library_db();
        int count = query_int(db, "SELECT count(*) from Menu_Query where artist = ?", recording_artist);
        // With no takes stored, the folder and the counter are left untouched.
        if (count <= 0) return ODJ_ERROR_UNKNOWN;
        odj_sql_stmt_ptr stmt = prepare(db, "SELECT song_entity_id from Menu_Query where artist = ?", recording_artist);
        for_each_row(stmt.get(), [&](sqlite3_stmt *s) {
            if (int(ids.size()) < count) ids.push_back(odj_sql_column_text(s, 0));
        });
    }
    // Each fetch and delete takes the lock itself; the deletes sync without it.
    sqlite3 *db = odj_library_db();
    // A song that cannot be fetched is skipped and a failed delete is ignored, so the folder is
    // cleared regardless. Only the counter's result reaches the caller.
    for (const std::string &id : ids) {
        odj_library_song_t *song = odj_library_fetch_edit_song_graph(id.c_str(), db);
        if (!song) continue;
        (void)odj_library_delete_song_graph(song, db);
        odj_library_free_song_graph(song);
    }
    std::puts("clearing recordings folder");
    const std::string dir = odj_path(recordings_dir);
    odj_fs_remove_dir(dir.c_str());
    odj_fs_mkdir_p(dir.c_str());
    odj_sys_sync();
    return odj_setting_set_int(ODJ_SETTING_RECORDING_COUNTER, 0);
}
