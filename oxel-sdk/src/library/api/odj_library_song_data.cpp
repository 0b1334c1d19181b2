/*
 * Creates, loads, stores, deletes and frees the four records of a song graph: audio, catalog,
 * curation and performance. A fetch goes by the current ids held in the song, so the song row has
 * to be loaded before it, and the columns are read by position. A store inserts the row, or
 * updates the one with the same entity id, while holding the library lock. The audio and catalog
 * stores park their running statement in the record, whereas the other two go through
 * odj_sql_exec_bound and leave nothing behind. Records are released with std::free, so whatever a
 * record owns has to be released by hand first. The last functions classify codec ids and compute
 * file checksums.
 */
#include "oxeldj/library/odj_library_song_data.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "library/odj_library_sql.h"
#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/library/odj_library_key.h"
#include "oxeldj/system/odj_fs.h"
#include "oxeldj/system/odj_util.h"

using namespace odj_library_sql;

namespace {

constexpr const char *audio_table = "Audio_Data_Entity";
constexpr const char *catalog_table = "Catalog_Data_Entity";
constexpr const char *curation_table = "Curation_Data_Entity";
constexpr const char *performance_table = "Performance_Data_Entity";

// Plain question marks number themselves, so the 16 of the insert are 1 to 16 and the 16 of the
// update are 17 to 32; bind_twice fills both halves. The insert names no columns and so depends on
// the table's own column order. A new column needs a place in both halves, in the bind list and in
// the fetch.
constexpr const char *audio_store_sql =
    "INSERT INTO Audio_Data_Entity VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)\n"
    "ON CONFLICT(entity_id) DO UPDATE SET entity_id=?,song_entity_id=?,data_source_entity_id=?,filepath=?,"
    "file_checksum=?,has_procedural_edit=?,procedural_edit_filepath=?,av_codec_id=?,av_stream_index=?,"
    "av_sample_rate=?,av_sample_format=?,av_channel_count=?,duration_sec=?,duration_pcm=?,timebase=?,error=?";

// Ten values in each half, so the title, for example, is parameter 4 and again 14.
constexpr const char *catalog_store_sql =
    "INSERT INTO Catalog_Data_Entity (entity_id,song_entity_id,data_source_entity_id,title,artist,album,label,"
    "genre,year,error) VALUES(?,?,?,?,?,?,?,?,?,?)\n"
    "ON CONFLICT(entity_id) DO UPDATE SET entity_id=?,song_entity_id=?,data_source_entity_id=?,title=?,"
    "artist=?,album=?,label=?,genre=?,year=?,error=?";

// Here the parameters are numbered, so each of the six values is bound once and used in both
// parts. That is why this statement does not go through bind_twice.
constexpr const char *curation_store_sql =
    "INSERT INTO Curation_Data_Entity(entity_id,parent_entity_id,data_source_entity_id,tag_links,"
    "playlist_links,error) VALUES(?1,?2,?3,?4,?5,?6)\n"
    "ON CONFLICT(entity_id) DO UPDATE SET entity_id=?1,parent_entity_id=?2,data_source_entity_id=?3,"
    "tag_links=?4,playlist_links=?5,error=?6";

// Numbered like the curation statement, with ten values. The order has to match the arguments in
// odj_library_store_performance.
constexpr const char *performance_store_sql =
    "INSERT INTO Performance_Data_Entity(entity_id,song_entity_id,data_source_entity_id,length_in_samples,key,"
    "bpm,has_beat_grid,beat_grid_start_sample,cuepoint_links,error) VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10)\n"
    "ON CONFLICT(entity_id) DO UPDATE SET entity_id=?1,song_entity_id=?2,data_source_entity_id=?3,"
    "length_in_samples=?4,key=?5,bpm=?6,has_beat_grid=?7,beat_grid_start_sample=?8,cuepoint_links=?9,error=?10";

template <typename T>
T *create_with_id() {
    // Gives null when there is no memory, and the import graph then simply lacks that record. A
    // fresh id means that the first store inserts a row, unless an existing song's id is copied
    // over it before.
    T *record = new_record<T>();
    if (record) odj_library_put_uuid(record->entity_id);
    return record;
}

// The audio and catalog stores keep the statement in the record while it runs, so a free of a
// record whose store failed half-way still finalizes it. `bind(stmt)` binds every parameter.
template <typename Record, typename Bind>
odj_health_status_t store_kept_statement(Record *record, sqlite3 *db, const char *sql, bool print_code, Bind &&bind) {
    if (!record) return ODJ_HEALTH_STATUS_LIBRARY_DB_ERROR;
    auto lock = odj_library_lock();
    // Starts as null so that the finalize after a failed prepare has a defined value; SQLite
    // accepts null there and does nothing.
    sqlite3_stmt *stmt = nullptr;
    // Without a connection the prepare is not attempted, and the misuse code takes the ordinary
    // failure path below.
    int rc = db ? sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) : SQLITE_MISUSE;
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        if (print_code) {
            std::printf("\nCould not prepare statement: (%d) %s\n", rc, sql);
        } else {
            std::printf("\nCould not prepare statement: %s\n", sql);
        }
        return ODJ_HEALTH_STATUS_LIBRARY_DB_ERROR;
    }
    // A statement is still here if an earlier store of this record failed. Overwriting the pointer
    // would leak it, and SQLite does not fully close a connection that has unfinalized statements.
    if (record->store_stmt) sqlite3_finalize(record->store_stmt);
    record->store_stmt = stmt;
    // On a failed bind or step the statement stays in the record. The next store or the free of
    // the record finalizes it, so it must not be finalized here as well.
    if (!bind(stmt)) return ODJ_HEALTH_STATUS_LIBRARY_DB_ERROR;
    // An insert returns no rows, so SQLITE_DONE is the one result that means success.
    if (sqlite3_step(stmt) != SQLITE_DONE) {
        std::printf("\nCould not step (execute) stmt.");
        return ODJ_HEALTH_STATUS_LIBRARY_DB_ERROR;
    }
    sqlite3_finalize(stmt);
    // Cleared because the statement is gone: the next store and the free function both finalize
    // whatever this pointer holds.
    record->store_stmt = nullptr;
    // Reached only on success, and after the statement has been finalized.
    flush_outside_lock(db, lock);
    return ODJ_HEALTH_STATUS_OKAY;
}

// Binds the same values to ?1..?n and again to ?n+1..?2n (the insert and its update part).
template <typename... Args>
bool bind_twice(sqlite3_stmt *stmt, const Args &...args) {
    // The size of one half, and so the distance between the two places a value is bound to. It has
    // to equal the number of question marks in the insert part.
    constexpr int n = sizeof...(Args);
    // Counts from 1, as SQLite numbers parameters. With 16 values the first goes to 1 and 17, the
    // second to 2 and 18, and the last to 16 and 32. After a failed bind the rest are skipped and
    // the result stays false.
    int index = 0;
    bool ok = true;
    ((ok = ok && odj_sql_ok(odj_sql_bind_value(stmt, ++index, args)) &&
           odj_sql_ok(odj_sql_bind_value(stmt, index + n, args))),
     ...);
    return ok;
}

// Text-composed stores of the record layer report success unless the statement failed.
odj_health_status_t store_result(odj_sql_result_t rc) {
    return odj_sql_ok(rc) ? ODJ_HEALTH_STATUS_OKAY : ODJ_HEALTH_STATUS_LIBRARY_DB_ERROR;
}

}  // namespace

// ---- Audio ---------------------------------------------------------------------------------------

odj_library_audio_t *odj_library_create_audio_dto() { return create_with_id<odj_library_audio_t>(); }

// Looks the record up by the id in the song, not by the record's own song_entity_id. The caller
// owns the result; load_part puts it into the song, which then frees it with the graph.
odj_library_audio_t *odj_library_fetch_current_audio_dto_for_song(odj_library_song_t *song, sqlite3 *db) {
    if (!song) return nullptr;
    // The positions are those of the values in audio_store_sql. The last one, the error column at
    // 15, is not read back.
    return fetch_by_id<odj_library_audio_t>(db, audio_table, song->current_audio_entity_id,
                                            [](odj_library_audio_t *a, sqlite3_stmt *s) {
                                                copy_column(a->entity_id, s, 0);
                                                copy_column(a->song_entity_id, s, 1);
                                                copy_column(a->data_source_entity_id, s, 2);
                                                copy_column(a->filepath, s, 3);
                                                copy_column(a->file_checksum, s, 4);
                                                a->has_procedural_edit = sqlite3_column_int(s, 5) != 0;
                                                copy_column(a->procedural_edit_filepath, s, 6);
                                                a->av_codec_id = sqlite3_column_int(s, 7);
                                                a->av_stream_index = sqlite3_column_int(s, 8);
                                                a->av_sample_rate = sqlite3_column_int(s, 9);
                                                a->av_sample_format = sqlite3_column_int(s, 10);
                                                a->av_channel_count = sqlite3_column_int(s, 11);
                                                a->duration_sec = sqlite3_column_double(s, 12);
                                                // Read as 64 bits because 32 are not enough for very
                                                // long audio: at 44100 samples a second, 2147483647
                                                // samples last about 13.5 hours.
                                                a->duration_pcm = sqlite3_column_int64(s, 13);
                                                a->timebase = sqlite3_column_double(s, 14);
                                            });
}

// The values are bound while the library lock is held, since store_kept_statement calls the lambda
// after taking it. A null record is turned down there before the lambda could read through it.
odj_health_status_t odj_library_store_audio(odj_library_audio_t *audio, sqlite3 *db) {
    return store_kept_statement(audio, db, audio_store_sql, false, [audio](sqlite3_stmt *stmt) {
        const odj_library_audio_t &a = *audio;
        // The order is that of the columns in both halves of audio_store_sql. Swapping two values
        // of like type would compile and store them in the wrong columns.
        return bind_twice(stmt, a.entity_id, a.song_entity_id, a.data_source_entity_id, a.filepath, a.file_checksum,
                          int(a.has_procedural_edit), a.procedural_edit_filepath, a.av_codec_id, a.av_stream_index,
                          a.av_sample_rate, a.av_sample_format, a.av_channel_count, a.duration_sec,
                          static_cast<long long>(a.duration_pcm), a.timebase, int(a.error));
    });
}

// A null record counts as nothing to delete. The row goes by the record's own id, and the record
// in memory still has to be freed by its owner.
odj_health_status_t odj_library_delete_audio(odj_library_audio_t *audio, sqlite3 *db) {
    if (audio) delete_by_id(db, audio_table, audio->entity_id);
    return ODJ_HEALTH_STATUS_OKAY;
}

void odj_library_free_audio_dto(odj_library_audio_t *audio) {
    if (!audio) return;
    // The statements go first, as their pointers are lost with the record. store_stmt is null
    // after a successful store, and finalizing null does nothing.
    sqlite3_finalize(audio->store_stmt);
    sqlite3_finalize(audio->fetch_stmt);
    std::free(audio);
}

// ---- Catalog -------------------------------------------------------------------------------------

odj_library_catalog_t *odj_library_create_catalog_dto() { return create_with_id<odj_library_catalog_t>(); }

// Follows the catalog id in the song and returns a record that the caller owns.
odj_library_catalog_t *odj_library_fetch_current_catalog_dto_for_song(odj_library_song_t *song, sqlite3 *db) {
    if (!song) return nullptr;
    return fetch_by_id<odj_library_catalog_t>(db, catalog_table, song->current_catalog_entity_id,
                                              [](odj_library_catalog_t *c, sqlite3_stmt *s) {
                                                  copy_column(c->entity_id, s, 0);
                                                  copy_column(c->song_entity_id, s, 1);
                                                  copy_column(c->data_source_entity_id, s, 2);
                                                  // Title comes before artist here, while the query
                                                  // used for merging songs lists artist first, so the
                                                  // column numbers cannot be carried from one to the
                                                  // other.
                                                  copy_column(c->title, s, 3);
                                                  copy_column(c->artist, s, 4);
                                                  copy_column(c->album, s, 5);
                                                  copy_column(c->label, s, 6);
                                                  copy_column(c->genre, s, 7);
                                                  c->year = sqlite3_column_int(s, 8);
                                              });
}

// Works like the audio store, except that a failed prepare prints the SQLite result code as well.
odj_health_status_t odj_library_store_catalog(odj_library_catalog_t *catalog, sqlite3 *db) {
    return store_kept_statement(catalog, db, catalog_store_sql, true, [catalog](sqlite3_stmt *stmt) {
        const odj_library_catalog_t &c = *catalog;
        return bind_twice(stmt, c.entity_id, c.song_entity_id, c.data_source_entity_id, c.title, c.artist, c.album,
                          c.label, c.genre, c.year, int(c.error));
    });
}

odj_health_status_t odj_library_delete_catalog(odj_library_catalog_t *catalog, sqlite3 *db) {
    if (catalog) delete_by_id(db, catalog_table, catalog->entity_id);
    return ODJ_HEALTH_STATUS_OKAY;
}

// As with audio, a statement left over from a failed store is finalized here.
void odj_library_free_catalog_dto(odj_library_catalog_t *catalog) {
    if (!catalog) return;
    sqlite3_finalize(catalog->store_stmt);
    sqlite3_finalize(catalog->fetch_stmt);
    std::free(catalog);
}

// ---- Curation ------------------------------------------------------------------------------------

odj_library_curation_t *odj_library_create_curation_dto() { return create_with_id<odj_library_curation_t>(); }

// Fills in the ids and the two link fields only. The playlist and tag id lists that the free
// function releases are not loaded here.
odj_library_curation_t *odj_library_fetch_current_curation_dto_for_song(odj_library_song_t *song, sqlite3 *db) {
    if (!song) return nullptr;
    return fetch_by_id<odj_library_curation_t>(db, curation_table, song->current_curation_entity_id,
                                               [](odj_library_curation_t *c, sqlite3_stmt *s) {
                                                   copy_column(c->entity_id, s, 0);
                                                   copy_column(c->parent_entity_id, s, 1);
                                                   copy_column(c->data_source_entity_id, s, 2);
                                                   // The column is called tag_links and the next one
                                                   // playlist_links; tags come first in the store
                                                   // statement too.
                                                   copy_column(c->tags_links_table, s, 3);
                                                   copy_column(c->playlists_links_table, s, 4);
                                               });
}

// No statement is kept in the record, so a failed store leaves nothing to clean up. Unlike the
// audio and catalog stores, it flushes whether or not the statement succeeded.
odj_health_status_t odj_library_store_curation(odj_library_curation_t *curation, sqlite3 *db) {
    if (!curation) return ODJ_HEALTH_STATUS_LIBRARY_DB_ERROR;
    auto lock = odj_library_lock();
    const odj_library_curation_t &c = *curation;
    const odj_sql_result_t rc =
        odj_sql_exec_bound(db, curation_store_sql, c.entity_id, c.parent_entity_id, c.data_source_entity_id,
                           c.tags_links_table, c.playlists_links_table, int(c.error));
    // The result was taken before this, so the flush does not alter the status returned.
    flush_outside_lock(db, lock);
    return store_result(rc);
}

odj_health_status_t odj_library_delete_curation(odj_library_curation_t *curation, sqlite3 *db) {
    if (curation) delete_by_id(db, curation_table, curation->entity_id);
    return ODJ_HEALTH_STATUS_OKAY;
}

// Frees the strings and then the array that holds them; the other way round would read freed
// memory. With a null array the count is not looked at.
static void free_id_list(char **ids, int count) {
    if (!ids) return;
    for (int i = 0; i < count; ++i) std::free(ids[i]);
    std::free(ids);
}

// The record owns both lists, so a pointer taken from one of them is no longer valid after this
// call.
void odj_library_free_curation_dto(odj_library_curation_t *curation) {
    if (!curation) return;
    free_id_list(curation->playlist_entity_ids, curation->playlist_count);
    free_id_list(curation->tag_entity_ids, curation->tag_count);
    std::free(curation);
}

void odj_library_populate_playlist_eids_for_song() {}

// ---- Performance ---------------------------------------------------------------------------------

odj_library_performance_t *odj_library_create_performance_dto() { return create_with_id<odj_library_performance_t>(); }

// Loads the record without its cue points. odj_library_fetch_playback_song_graph adds those
// afterwards where the generation profile asks for it.
odj_library_performance_t *odj_library_fetch_current_performance_dto_for_song(odj_library_song_t *song, sqlite3 *db) {
    if (!song) return nullptr;
    return fetch_by_id<odj_library_performance_t>(
        db, performance_table, song->current_performance_entity_id, [](odj_library_performance_t *p, sqlite3_stmt *s) {
            copy_column(p->entity_id, s, 0);
            copy_column(p->song_entity_id, s, 1);
            copy_column(p->data_source_entity_id, s, 2);
            p->sample_length = sqlite3_column_int(s, 3);
            p->key = odj_sql_column_enum(s, 4, ODJ_LIBRARY_KEY_ANY, ODJ_LIBRARY_KEY_NONE);
            p->bpm = static_cast<float>(sqlite3_column_double(s, 5));
            // The beat grid flag and its start sample are separate columns, so a start of 0 can be
            // told apart from having no grid.
            p->has_beat_grid = sqlite3_column_int(s, 6) != 0;
            p->beat_grid_start_sample = sqlite3_column_int(s, 7);
            copy_column(p->cuepoints_links_table, s, 8);
            // No array is attached yet, and load_cuepoints raises the count only once it has
            // filled one.
            p->cuepoint_count = 0;
        });
}

// Stores the link field but not the cue points themselves, so changes to those are not saved by
// this call.
odj_health_status_t odj_library_store_performance(odj_library_performance_t *performance, sqlite3 *db) {
    if (!performance) return ODJ_HEALTH_STATUS_LIBRARY_DB_ERROR;
    auto lock = odj_library_lock();
    const odj_library_performance_t &p = *performance;
    // The key and the two flags are written as plain integers, in the places the fetch above reads
    // them from.
    const odj_sql_result_t rc = odj_sql_exec_bound(
        db, performance_store_sql, p.entity_id, p.song_entity_id, p.data_source_entity_id, p.sample_length, int(p.key),
        six_decimals(p.bpm), int(p.has_beat_grid), p.beat_grid_start_sample, p.cuepoints_links_table, int(p.error));
    flush_outside_lock(db, lock);
    return store_result(rc);
}

odj_health_status_t odj_library_delete_performance(odj_library_performance_t *performance, sqlite3 *db) {
    if (performance) delete_by_id(db, performance_table, performance->entity_id);
    return ODJ_HEALTH_STATUS_OKAY;
}

void odj_library_free_performance_dto(odj_library_performance_t *performance) {
    if (!performance) return;
    // The record owns the array and the cue points in it. The count means something only while the
    // array exists, so the pointer is tested first.
    if (performance->cuepoints) {
        for (int i = 0; i < performance->cuepoint_count; ++i) std::free(performance->cuepoints[i]);
        std::free(performance->cuepoints);
    }
    std::free(performance);
}

// ---- Audio helpers -------------------------------------------------------------------------------

odj_health_status_t odj_library_audio_parse_encoding_info() { return ODJ_HEALTH_STATUS_OKAY; }

bool odj_library_audio_is_raw_pcm(const odj_library_audio_t *audio) {
    // FFmpeg's PCM codec ids: AV_CODEC_ID_PCM_S16LE (0x10000) up to the last PCM id (0x10805).
    constexpr int first_pcm = 0x10000;
    constexpr int last_pcm = 0x10805;
    // Both ends count: 0x10000 and 0x10805 are PCM and 0x10806 is not. It is a plain range test,
    // so a number in between that names no codec passes as well. A null record gives false.
    return audio && audio->av_codec_id >= first_pcm && audio->av_codec_id <= last_pcm;
}

// Returns a heap copy that the caller frees, or null for a null path or a file that could not be
// hashed.
char *odj_library_audio_file_crc(const char *path) {
    // The whole file, its last partial block included, so files that differ only in their tail (or
    // are shorter than one block) do not share a checksum.
    char digest[9];
    // The buffer has room for eight characters and the terminator. It is only read when the hash
    // call reports 0.
    if (!path || odj_put_file_hash(path, digest) != 0) return nullptr;
    // Copied because the buffer is on the stack and ends with this call.
    return strdup(digest);
}
