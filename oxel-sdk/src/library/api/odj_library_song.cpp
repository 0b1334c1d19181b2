/*
 * Keeps songs in an SQLite database as graphs: one song row plus an audio, a catalog, a curation
 * and a performance record, with ids pointing both ways between row and record. An import builds
 * such a graph in memory under fresh ids, and storing it writes the records and then the row in
 * one transaction. A fetch reads the row first, because the current ids in it tell which records
 * to load, and each fetch variant loads as many records as its use needs. For a duplicate import,
 * the ids of the existing song are copied into the new graph before it is stored, so the store
 * updates rows instead of adding them. Failures stay on the song as has_error with error_flags, or
 * as has_db_error, and the latter also decides whether a graph delete removes the row.
 */
#include "oxeldj/library/odj_library_song.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "library/odj_library_sql.h"
#include "oxeldj/library/odj_library_cuepoint.h"
#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/library/odj_library_song_data.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_generation_profile.h"
#include "oxeldj/system/odj_log.h"

using namespace odj_library_sql;

namespace {

constexpr const char *song_table = "Song_Entity";

// The numbered parameters let the insert and the update share nine values that are bound once. The
// order is that of the arguments in odj_library_store_song: ?2 is the catalog id and ?5 the audio
// id, so a change here has to be made there too.
constexpr const char *song_store_sql =
    "INSERT INTO Song_Entity(entity_id,catalog_data_entity_id,performance_data_entity_id,curation_data_entity_id,"
    "audio_data_entity_id,analysis_state,analysis_progress,has_error,error_flags) "
    "VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9)\n"
    "ON CONFLICT(entity_id) DO UPDATE SET entity_id=?1,catalog_data_entity_id=?2,performance_data_entity_id=?3,"
    "curation_data_entity_id=?4,audio_data_entity_id=?5,analysis_state=?6,analysis_progress=?7,has_error=?8,"
    "error_flags=?9";

// The existing song of a duplicate import with the values a merge keeps.
constexpr const char *existing_song_sql =
    "SELECT s.entity_id, s.audio_data_entity_id, s.catalog_data_entity_id, s.performance_data_entity_id, "
    "s.curation_data_entity_id, cat.artist, cat.title, cat.genre, cat.year, perf.bpm, perf.key, "
    "perf.has_beat_grid, perf.beat_grid_start_sample FROM Song_Entity s "
    "LEFT JOIN Audio_Data_Entity a ON a.song_entity_id = s.entity_id "
    "LEFT JOIN Catalog_Data_Entity cat ON cat.song_entity_id = s.entity_id "
    "LEFT JOIN Performance_Data_Entity perf ON perf.song_entity_id = s.entity_id "
    "WHERE s.entity_id = ?";

// The error flags that stop playback, as a mask over error_flags. The enum values are bit numbers,
// not masks, hence the shifts.
constexpr int can_play_blocking_flags =
    (1 << ODJ_LIBRARY_SONG_ERROR_FLAG_BAD_FORMAT) | (1 << ODJ_LIBRARY_SONG_ERROR_FLAG_BAD_ENCODING) |
    (1 << ODJ_LIBRARY_SONG_ERROR_FLAG_FILE_MISSING) | (1 << ODJ_LIBRARY_SONG_ERROR_FLAG_DECODE_FAILED);
// Bits 0, 1, 3 and 5 give 1 + 2 + 8 + 32 = 43, or 0x2b. The numbers are written to song rows as
// part of error_flags, so renumbering the enum would change what rows already stored mean; this
// stops the build instead.
static_assert(can_play_blocking_flags == 0x2b);

// Sets both fields because odj_library_song_can_play looks at the flags only when has_error is
// set. The flag is a bit number, and flags set earlier are kept.
void set_error_flag(odj_library_song_t *song, odj_library_song_error_t flag) {
    song->has_error = true;
    song->error_flags |= 1 << flag;
}

// The number a song row holds for each analysis state, in the order of odj_generation_layout_t. The
// earlier generation has no SKIP: its IDLE is 6, and a skipped song is stored as at rest (IDLE).
constexpr int kAnalysisStateCount = ODJ_LIBRARY_ANALYSIS_STATE_IDLE + 1;
// The outer index is the layout and the inner one the state. IDLE, index 7, is written as 7 in the
// first row and as 6 in the second, while states 0 to 5 have the same number in both.
constexpr int kStoredAnalysisStates[][kAnalysisStateCount] = {
    {0, 1, 2, 3, 4, 5, 6, 7},
    {0, 1, 2, 3, 4, 5, 6, 6},
};
// Both enums serve as plain indexes into the table above, so a reordered enum must fail to compile
// rather than pick the wrong number.
static_assert(ODJ_GENERATION_LAYOUT_CURRENT == 0 && ODJ_GENERATION_LAYOUT_EARLIER == 1);
static_assert(ODJ_LIBRARY_ANALYSIS_STATE_SKIP == 6 && ODJ_LIBRARY_ANALYSIS_STATE_IDLE == 7);

// Returns a reference to the whole array, which keeps its length in the type. The profile's value
// is used as an index without a check, so it has to be 0 or 1.
const int (&stored_analysis_states())[kAnalysisStateCount] {
    return kStoredAnalysisStates[odj_generation_profile().library.analysis_state_numbers];
}

// A state outside the table is written as 0 instead of reading past the end of the array.
int stored_analysis_state(odj_library_analysis_state_t state) {
    const int index = int(state);
    return index >= 0 && index < kAnalysisStateCount ? stored_analysis_states()[index] : 0;
}

// The state a row's number stands for; a number the generation does not use reads as NONE. The
// last state holding a number wins (the earlier 6 is IDLE).
odj_library_analysis_state_t analysis_state_of_row(sqlite3_stmt *s, int col) {
    // Read as 64 bits so that a large number in the row is compared in full and is not cut down to
    // one that happens to match a state.
    const sqlite3_int64 stored = sqlite3_column_int64(s, col);
    odj_library_analysis_state_t state = ODJ_LIBRARY_ANALYSIS_STATE_NONE;
    // The loop runs on after a match on purpose. With the second layout a stored 6 matches index 6
    // and then index 7, so a song stored as SKIP is fetched as IDLE, and a stored 7 matches
    // nothing and gives NONE.
    for (int i = 0; i < kAnalysisStateCount; ++i)
        if (stored_analysis_states()[i] == stored) state = odj_library_analysis_state_t(i);
    return state;
}

}  // namespace

// Makes the ids agree in both directions: each record gets the song's id and the song gets the
// record's. It has to run again whenever an id in the graph changes. A record that is not loaded
// is skipped, so the song keeps the current id it already has for it.
void odj_library_link_song_records(odj_library_song_t *song) {
    if (odj_library_audio_t *a = song->audio) {
        copy_text(a->song_entity_id, song->entity_id);
        copy_text(song->current_audio_entity_id, a->entity_id);
    }
    if (odj_library_catalog_t *c = song->catalog) {
        copy_text(c->song_entity_id, song->entity_id);
        copy_text(song->current_catalog_entity_id, c->entity_id);
    }
    // The curation record names its song in parent_entity_id, where the other three use
    // song_entity_id.
    if (odj_library_curation_t *c = song->curation) {
        copy_text(c->parent_entity_id, song->entity_id);
        copy_text(song->current_curation_entity_id, c->entity_id);
    }
    if (odj_library_performance_t *p = song->performance) {
        copy_text(p->song_entity_id, song->entity_id);
        copy_text(song->current_performance_entity_id, p->entity_id);
    }
}

namespace {

// Passes a null song through, so the result of odj_library_create_song_dto can be handed in
// unchecked. A record that could not be allocated stays null and the graph is still returned, so
// callers test a record before using it.
odj_library_song_t *new_import_graph(odj_library_song_t *song) {
    if (!song) return nullptr;
    song->audio = odj_library_create_audio_dto();
    song->catalog = odj_library_create_catalog_dto();
    song->curation = odj_library_create_curation_dto();
    song->performance = odj_library_create_performance_dto();
    // Linking comes last because it copies the ids the create calls have just given to the
    // records.
    odj_library_link_song_records(song);
    return song;
}

enum class graph_part { audio, catalog, curation, performance };

// A graph that failed to store. The earlier generation marks the song itself instead: its readers
// take a song error without a flag as playable, so the mark changes nothing they show.
void mark_store_failure(odj_library_song_t *song) {
    // With has_error alone and error_flags at 0, odj_library_song_can_play still answers true.
    // has_db_error weighs more, as it makes odj_library_delete_song_graph keep the song row.
    if (odj_generation_profile().library.store_failure_marks_db_error)
        song->has_db_error = true;
    else
        song->has_error = true;
}

// Prints which record a store or delete failed on.
void report_failure(const odj_library_song_t *song, const char *verb, graph_part part) {
    // Reads through the pointer of the part that failed, so that record must be loaded. The store
    // and delete callers test the pointer before they get here.
    switch (part) {
    case graph_part::audio: std::printf("Library failed to %s audio: %s\n", verb, song->audio->filepath); break;
    case graph_part::catalog: std::printf("Library failed to %s catalog: %s\n", verb, song->catalog->title); break;
    case graph_part::curation:
        std::printf("Library failed to %s curation: %p\n", verb, static_cast<void *>(song->curation));
        break;
    case graph_part::performance:
        std::printf("Library failed to %s performance: %p\n", verb, static_cast<void *>(song->performance));
        break;
    }
}

// Loads one data record of the song when it is not loaded yet; prints the failure line and returns
// false when it cannot be loaded. `by_id` prints the song's id instead of its address.
bool load_part(odj_library_song_t *song, graph_part part, sqlite3 *db, bool by_id) {
    const char *name = "";
    bool loaded = false;
    switch (part) {
    case graph_part::audio:
        name = "audio";
        // A record already in the graph is kept and not read again, so changes made to it in
        // memory survive and a repeated load costs no query. The same holds for the other three
        // parts.
        if (!song->audio) song->audio = odj_library_fetch_current_audio_dto_for_song(song, db);
        loaded = song->audio;
        break;
    case graph_part::catalog:
        name = "catalog";
        if (!song->catalog) song->catalog = odj_library_fetch_current_catalog_dto_for_song(song, db);
        loaded = song->catalog;
        break;
    case graph_part::curation:
        name = "curation";
        if (!song->curation) song->curation = odj_library_fetch_current_curation_dto_for_song(song, db);
        loaded = song->curation;
        break;
    case graph_part::performance:
        name = "performance";
        if (!song->performance) song->performance = odj_library_fetch_current_performance_dto_for_song(song, db);
        loaded = song->performance;
        break;
    }
    if (!loaded) {
        if (by_id) {
            std::printf("%s failed to load for %s\n", name, song->entity_id);
        } else {
            std::printf("%s failed to load for %p\n", name, static_cast<void *>(song));
        }
    }
    return loaded;
}

// Attaches the cue points stored under the song's performance record, in the order listed.
void load_cuepoints(odj_library_song_t *song, sqlite3 *db) {
    odj_library_performance_t *perf = song->performance;
    // Cue points hang on the performance record, so without one there is nothing to attach them
    // to. An array that is already there is left alone, since a second one would leak the first.
    if (!perf || perf->cuepoints) return;
    perf->cuepoint_count = 0;
    std::vector<odj_library_cuepoint_t *> cues = odj_library_fetch_cuepoints_for_song(song, db);
    if (cues.empty()) return;
    perf->cuepoints =
        static_cast<odj_library_cuepoint_t **>(std::calloc(cues.size(), sizeof(odj_library_cuepoint_t *)));
    // Without the array nothing would own the fetched cue points, so they are freed here. The
    // count is still 0 at this point and matches the null array.
    if (!perf->cuepoints) {
        for (odj_library_cuepoint_t *c : cues) odj_library_free_cuepoint_dto(c);
        return;
    }
    // From here the performance record owns the cue points, and odj_library_free_performance_dto
    // frees them along with the array.
    std::copy(cues.begin(), cues.end(), perf->cuepoints);
    perf->cuepoint_count = int(cues.size());
}

// A song by id with the listed records loaded; `db_error_parts` are those whose failure marks it.
template <size_t N>
odj_library_song_t *fetch_graph(const char *id, sqlite3 *db, const graph_part (&parts)[N],
                                std::initializer_list<graph_part> db_error_parts, bool by_id) {
    odj_library_song_t *song = odj_library_fetch_song_dto_for_entity_id(id, db);
    if (!song) return nullptr;
    for (graph_part part : parts) {
        bool marks = false;
        for (graph_part p : db_error_parts) marks = marks || p == part;
        // load_part is the left operand, so it runs for a part that does not mark the song as
        // well. Swapping the two would skip the load of those parts.
        if (!load_part(song, part, db, by_id) && marks) song->has_db_error = true;
    }
    return song;
}

}  // namespace

// ---- Entity ids ----------------------------------------------------------------------------------

bool odj_library_is_entity_id(const char *id) {
    // Accepts exactly 32 lowercase hex digits; uppercase letters and dashes are refused. The fetch
    // and take-over functions use it to turn down a bad id before any query is made.
    if (!id) return false;
    int n = 0;
    // The count may reach 33, which is how a longer string is told apart. After 32 digits the loop
    // ends on the terminator with n at 32, while a 33rd digit raises n to 33 and fails the test
    // below.
    for (; id[n] && n <= 32; ++n) {
        char c = id[n];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return n == 32 && id[n] == '\0';
}

// ---- Song row ------------------------------------------------------------------------------------

odj_library_song_t *odj_library_create_song_dto() {
    // The braces zero the members, so the four record pointers start as null. The song comes from
    // new and is released with delete, unlike its records, which are released with std::free.
    auto *song = new (std::nothrow) odj_library_song_t{};
    if (song) odj_library_put_uuid(song->entity_id);
    return song;
}

// Returns the row alone, without its records. Null means a malformed id, a statement that could
// not be prepared or bound, no such row, or no memory. The caller owns the result.
odj_library_song_t *odj_library_fetch_song_dto_for_entity_id(const char *id, sqlite3 *db) {
    if (!odj_library_is_entity_id(id)) return nullptr;
    auto lock = odj_library_lock();
    // The connection's kept statement: a list fetches the row of every song it shows.
    odj_library_fetch_statement_t stmt(db, "select * from Song_Entity where entity_id = ?");
    if (!stmt.get() || !odj_sql_ok(odj_sql_bind_all(stmt.get(), id))) return nullptr;
    odj_library_song_t *song = nullptr;
    for_each_row(stmt.get(), [&](sqlite3_stmt *s) {
        // Allocated when a row arrives, so an id without a row leaves the pointer null.
        if (!song) song = new (std::nothrow) odj_library_song_t{};
        if (!song) return;
        // The query selects all columns, so these numbers rest on the column order of the table.
        // The catalog id comes first and the audio id last, which is not the order in which the
        // graph functions handle the parts.
        copy_column(song->entity_id, s, 0);
        copy_column(song->current_catalog_entity_id, s, 1);
        copy_column(song->current_performance_entity_id, s, 2);
        copy_column(song->current_curation_entity_id, s, 3);
        copy_column(song->current_audio_entity_id, s, 4);
        song->analysis_state.store(analysis_state_of_row(s, 5));
        song->analysis_progress.store(static_cast<float>(sqlite3_column_double(s, 6)));
        song->has_error = sqlite3_column_int(s, 7) != 0;
        song->error_flags = sqlite3_column_int(s, 8);
    });
    return song;
}

// Writes the row only. The current ids are stored as they stand, so odj_library_link_song_records
// has to have run after the last id change.
odj_health_status_t odj_library_store_song(odj_library_song_t *song, sqlite3 *db) {
    if (!song) return ODJ_HEALTH_STATUS_MISSING_SONG;
    auto lock = odj_library_lock();
    // The state goes through stored_analysis_state because the number in the row depends on the
    // generation's layout; analysis_state_of_row turns it back on a fetch.
    const odj_sql_result_t rc =
        odj_sql_exec_bound(db, song_store_sql, song->entity_id, song->current_catalog_entity_id,
                           song->current_performance_entity_id, song->current_curation_entity_id,
                           song->current_audio_entity_id, stored_analysis_state(song->analysis_state.load()),
                           six_decimals(song->analysis_progress.load()), int(song->has_error), song->error_flags);
    // The flush comes after the statement has run, and the returned status is that of the
    // statement alone.
    flush_outside_lock(db, lock);
    return odj_sql_ok(rc) ? ODJ_HEALTH_STATUS_OKAY : ODJ_HEALTH_STATUS_LIBRARY_DB_ERROR;
}

// Takes out the song row and leaves the data records where they are. odj_library_delete_song_graph
// handles those first and calls this last.
odj_health_status_t odj_library_delete_song(odj_library_song_t *song, sqlite3 *db) {
    if (!song) return ODJ_HEALTH_STATUS_MISSING_SONG;
    auto lock = odj_library_lock();
    delete_by_id(db, song_table, song->entity_id);
    flush_outside_lock(db, lock);
    return ODJ_HEALTH_STATUS_OKAY;
}

// Frees the row object but not the records it points to; use odj_library_free_song_graph for a
// song that has loaded any.
void odj_library_free_song_dto(odj_library_song_t *song) { delete song; }

// ---- Graph ---------------------------------------------------------------------------------------

odj_library_song_t *odj_library_create_file_import_song_graph(const char *filepath) {
    odj_library_song_t *song = new_import_graph(odj_library_create_song_dto());
    if (!song) return nullptr;
    // The record keeps the path as it was given. The path converted below serves the existence
    // check alone.
    if (song->audio) copy_text(song->audio->filepath, filepath);
    std::string path = filepath ? filepath : "";
    // Only a path that starts with a slash goes through odj_path; a relative one is checked as it
    // is, against the working directory.
    if (!path.empty() && path[0] == '/') path = odj_path(path);
    // A missing file does not stop the import. The graph is returned with FILE_MISSING set, and
    // odj_library_song_can_play then refuses it. A null path is treated as an empty one and ends
    // up here too.
    if (path.empty() || access(path.c_str(), F_OK) != 0) {
        odj_log(ODJ_LOG_LIBRARY, ODJ_LOG_MSG, "New import graph missing: %s", filepath ? filepath : "");
        set_error_flag(song, ODJ_LIBRARY_SONG_ERROR_FLAG_FILE_MISSING);
    }
    return song;
}

// The same graph as for a file import, but with no path set and no file looked for; filling in the
// records is left to the caller.
odj_library_song_t *odj_library_create_rb_xml_import_song_graph() {
    return new_import_graph(odj_library_create_song_dto());
}

namespace {

// The four data records and the song row, in that order, stopping at the first that fails (which
// is named); the caller's transaction undoes the rest.
bool store_graph_records(odj_library_song_t *song, sqlite3 *db) {
    constexpr const char *verb = "store";
    // A null record is skipped and does not count as a failure, so a graph fetched with only some
    // of its records can be stored again without touching the rows of the others.
    if (song->audio && odj_library_store_audio(song->audio, db) != ODJ_HEALTH_STATUS_OKAY) {
        report_failure(song, verb, graph_part::audio);
        return false;
    }
    if (song->catalog && odj_library_store_catalog(song->catalog, db) != ODJ_HEALTH_STATUS_OKAY) {
        report_failure(song, verb, graph_part::catalog);
        return false;
    }
    if (song->curation && odj_library_store_curation(song->curation, db) != ODJ_HEALTH_STATUS_OKAY) {
        report_failure(song, verb, graph_part::curation);
        return false;
    }
    if (song->performance && odj_library_store_performance(song->performance, db) != ODJ_HEALTH_STATUS_OKAY) {
        report_failure(song, verb, graph_part::performance);
        return false;
    }
    // The row comes last, once the records its current ids point to have been written.
    return odj_library_store_song(song, db) == ODJ_HEALTH_STATUS_OKAY;
}

}  // namespace

odj_error_type_t odj_library_store_song_graph(odj_library_song_t *song, sqlite3 *db) {
    if (!song) return ODJ_ERROR_LIBRARY_MISSING_SONG;
    // Whole or not at all: a song whose rows were stored in part would show without its title or
    // play without its file. The commit flushes once for all five rows.
    odj_library_transaction_t transaction(db);
    const bool flushes = odj_generation_profile().library.graph_store_flushes;
    // The operands run from left to right: no record is written unless the transaction is open,
    // and no commit is tried unless every write succeeded. The profile only chooses which kind of
    // commit is used.
    if (!transaction.is_open() || !store_graph_records(song, db) ||
        !(flushes ? transaction.commit() : transaction.commit_unflushed())) {
        // Set after the row was written or given up, so this mark is in memory only and does not
        // reach the database with this call.
        mark_store_failure(song);
        return ODJ_ERROR_LIBRARY_DB_ERROR;
    }
    return ODJ_ERROR_OKAY;
}

// Unlike the store, this goes on to the other records after one fails, and it opens no transaction
// of its own. The status is OKAY for any song that is not null, so has_db_error is what tells a
// caller that the row was kept.
odj_health_status_t odj_library_delete_song_graph(odj_library_song_t *song, sqlite3 *db) {
    if (!song) return ODJ_HEALTH_STATUS_MISSING_SONG;
    const auto failed = [song](graph_part part) {
        song->has_db_error = true;
        report_failure(song, "delete", part);
    };
    if (song->audio && odj_library_delete_audio(song->audio, db) != ODJ_HEALTH_STATUS_OKAY) failed(graph_part::audio);
    if (song->catalog && odj_library_delete_catalog(song->catalog, db) != ODJ_HEALTH_STATUS_OKAY)
        failed(graph_part::catalog);
    if (song->curation && odj_library_delete_curation(song->curation, db) != ODJ_HEALTH_STATUS_OKAY)
        failed(graph_part::curation);
    if (song->performance && odj_library_delete_performance(song->performance, db) != ODJ_HEALTH_STATUS_OKAY)
        failed(graph_part::performance);
    // A graph that could not be read or written whole keeps its song row, so nothing is orphaned.
    if (song->has_db_error) {
        std::puts("Library failed to delete song graph");
    } else {
        (void)odj_library_delete_song(song, db);
    }
    return ODJ_HEALTH_STATUS_OKAY;
}

// The records go before the song because their pointers live in it. Parts that were not loaded are
// null, which the four free functions accept.
void odj_library_free_song_graph(odj_library_song_t *song) {
    if (!song) return;
    odj_library_free_audio_dto(song->audio);
    odj_library_free_catalog_dto(song->catalog);
    odj_library_free_curation_dto(song->curation);
    odj_library_free_performance_dto(song->performance);
    odj_library_free_song_dto(song);
}

// ---- Fetch variants ------------------------------------------------------------------------------

odj_library_song_t *odj_library_fetch_file_import_song_graph(const char *id, sqlite3 *db) {
    // Marks database work as in progress for the error state. There is no return before the marker
    // is put back, so a missing song does not leave it set.
    odj_error_state()->marker.store(ODJ_ERROR_MARKER_DB);
    static constexpr graph_part parts[] = {graph_part::audio, graph_part::catalog, graph_part::curation,
                                           graph_part::performance};
    odj_library_song_t *song = odj_library_fetch_song_dto_for_entity_id(id, db);
    if (song) {
        for (graph_part part : parts) {
            // Only the first three name the song by its id when they fail.
            bool loaded = load_part(song, part, db, part != graph_part::performance);
            // A missing catalog or performance record is only printed. A missing audio or curation
            // record also marks the song, which then keeps its row in a graph delete.
            if (!loaded && (part == graph_part::audio || part == graph_part::curation)) song->has_db_error = true;
        }
    }
    odj_error_state()->marker.store(ODJ_ERROR_MARKER_UNCLAIMED);
    return song;
}

std::vector<odj_library_song_graph_ptr> odj_library_fetch_all_file_import_song_graphs(sqlite3 *db) {
    // The clamp keeps a negative count from becoming a huge vector size in the cast below.
    const int count = std::max(0, odj_library_count_songs_in_db(db));
    // Filled with nulls because the count and the id query take the lock separately, and songs may
    // vanish in between. With a count of 5 and 4 rows left, the fifth entry stays null.
    std::vector<char *> ids(size_t(count), nullptr);
    odj_library_fetch_song_entity_ids(ids.data(), count, db);
    std::vector<odj_library_song_graph_ptr> songs;
    songs.reserve(ids.size());
    for (char *id : ids) {
        // An id that is null or cannot be fetched still gives an entry, so the list may hold null
        // pointers and callers have to test each one.
        songs.emplace_back(id ? odj_library_fetch_file_import_song_graph(id, db) : nullptr);
        std::free(id);
    }
    return songs;
}

// Completes a song whose row is already fetched, and leaves out the curation record. Only missing
// audio marks the song; the other parts are just reported.
void odj_library_fetch_menu_song_graph(odj_library_song_t *song, sqlite3 *db) {
    if (!song) return;
    if (!load_part(song, graph_part::audio, db, false)) song->has_db_error = true;
    load_part(song, graph_part::catalog, db, false);
    load_part(song, graph_part::performance, db, false);
}

void odj_library_fetch_playback_song_graph(odj_library_song_t *song, sqlite3 *db) {
    if (!song) return;
    // Held over all the loads, so that a store or delete from another thread cannot change one
    // record between two of them.
    auto lock = odj_library_lock();
    if (!load_part(song, graph_part::audio, db, false)) song->has_db_error = true;
    load_part(song, graph_part::catalog, db, false);
    load_part(song, graph_part::curation, db, false);
    load_part(song, graph_part::performance, db, false);
    // Has to follow the performance load, since without that record load_cuepoints returns at
    // once.
    if (odj_generation_profile().library.playback_fetch_loads_cuepoints) load_cuepoints(song, db);
}

// Loads the same four records as the file import fetch, but here only audio marks the song on
// failure, and the error marker is not touched.
odj_library_song_t *odj_library_fetch_edit_song_graph(const char *id, sqlite3 *db) {
    static constexpr graph_part parts[] = {graph_part::audio, graph_part::catalog, graph_part::curation,
                                           graph_part::performance};
    return fetch_graph(id, db, parts, {graph_part::audio}, false);
}

// Curation and performance stay null while their current ids remain in the song. Storing the graph
// therefore leaves those two rows alone and keeps the links to them.
odj_library_song_t *odj_library_fetch_migration_song_graph(const char *id, sqlite3 *db) {
    static constexpr graph_part parts[] = {graph_part::audio, graph_part::catalog};
    return fetch_graph(id, db, parts, {graph_part::audio}, false);
}

odj_library_song_t *odj_library_fetch_rb_xml_import_song_graph(const char *, sqlite3 *) { return nullptr; }

// ---- Other song operations -----------------------------------------------------------------------

int odj_library_count_songs_in_db(sqlite3 *db) {
    auto lock = odj_library_lock();
    odj_sql_stmt_ptr stmt = prepare(db, "select entity_id from Song_Entity");
    int count = 0;
    for_each_row(stmt.get(), [&](sqlite3_stmt *) { ++count; });
    return count;
}

int odj_library_count_songs_in_library(odj_library_t *, sqlite3 *db) { return odj_library_count_songs_in_db(db); }

// Puts at most count ids into the array, each a copy that the caller frees. With fewer rows than
// count the remaining entries are not written, so the caller sets them to null beforehand.
void odj_library_fetch_song_entity_ids(char **ids, int count, sqlite3 *db) {
    if (!ids || count <= 0) return;
    auto lock = odj_library_lock();
    odj_sql_stmt_ptr stmt = prepare(db, "select entity_id from Song_Entity");
    int i = 0;
    for_each_row(stmt.get(), [&](sqlite3_stmt *s) {
        // Rows beyond count, such as songs added since it was taken, are passed over without a
        // copy and do not overrun the array.
        if (i < count) ids[i++] = dup_column(s, 0);
    });
}

namespace {

// Takes over the existing song's row ids; with `merge`, also its user-edited tags and grid.
void take_over_existing(odj_library_song_t *song, const char *existing_id, sqlite3 *db, bool merge) {
    // With a malformed id the song keeps its fresh ids and would be stored as a new one. The same
    // happens below when the query finds no row.
    if (!song || !odj_library_is_entity_id(existing_id)) return;
    auto lock = odj_library_lock();
    odj_sql_stmt_ptr stmt = prepare(db, existing_song_sql, existing_id);
    for_each_row(stmt.get(), [&](sqlite3_stmt *s) {
        // With the existing ids in place, the conflict clause of the store statements updates the
        // old rows instead of inserting new ones.
        copy_column(song->entity_id, s, 0);
        if (song->audio) copy_column(song->audio->entity_id, s, 1);
        if (song->catalog) copy_column(song->catalog->entity_id, s, 2);
        if (song->performance) copy_column(song->performance->entity_id, s, 3);
        if (song->curation) copy_column(song->curation->entity_id, s, 4);
        // Needed after the copies above, because the records still name the fresh song id and the
        // song still names the fresh record ids.
        odj_library_link_song_records(song);
        if (!merge) return;
        // Album and label are not taken over, so those keep the values of the import.
        if (odj_library_catalog_t *c = song->catalog) {
            copy_column(c->artist, s, 5);
            copy_column(c->title, s, 6);
            copy_column(c->genre, s, 7);
            c->year = sqlite3_column_int(s, 8);
        }
        // The sample length and the cue points are likewise left as the import set them.
        if (odj_library_performance_t *p = song->performance) {
            p->bpm = static_cast<float>(sqlite3_column_double(s, 9));
            p->key = odj_sql_column_enum(s, 10, ODJ_LIBRARY_KEY_ANY, ODJ_LIBRARY_KEY_NONE);
            p->has_beat_grid = sqlite3_column_int(s, 11) != 0;
            p->beat_grid_start_sample = sqlite3_column_int(s, 12);
        }
    });
}

}  // namespace

// For a re-import in which the new tags win: only the ids change, and storing then overwrites the
// old values.
void odj_library_replace_entity_id_with_song(odj_library_song_t *song, const char *existing_id, sqlite3 *db) {
    take_over_existing(song, existing_id, db, false);
}

// For a re-import in which the stored artist, title, genre, year, tempo, key and beat grid win
// over those read from the file.
void odj_library_merge_song_with_entity_id(odj_library_song_t *song, const char *existing_id, sqlite3 *db) {
    take_over_existing(song, existing_id, db, true);
}

// Tests one bit and pays no attention to has_error, unlike odj_library_song_can_play. The number
// wraps at 32, so 33 tests bit 1, and the unsigned arithmetic keeps the shift defined for negative
// numbers and for bit 31.
bool odj_library_song_has_error_flag(const odj_library_song_t *song, int flag) {
    if (!song) return false;
    unsigned bit = static_cast<unsigned>(flag) % 32u;
    return (static_cast<unsigned>(song->error_flags) >> bit) & 1u;
}

// Blocks only when has_error is set together with a blocking flag. With flags 0x04 the mask 0x2b
// leaves 0 and the song plays; with 0x08 it leaves 8 and the song does not. An error without a
// flag does not block.
bool odj_library_song_can_play(const odj_library_song_t *song) {
    if (!song) return false;
    return !(song->has_error && (song->error_flags & 0xff & can_play_blocking_flags));
}
