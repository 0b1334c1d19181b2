// The song record graph: one Song_Entity row naming its audio, catalog, curation and performance
// rows, and the cue points under the performance row. In memory a graph is an odj_library_song_t
// with pointers to the loaded data records. The caller owns every record a create or fetch returns.
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "oxeldj/library/odj_library_key.h"
#include "oxeldj/system/odj_error.h"
#include "oxeldj/system/odj_relaxed.h"

// Length of an entity-id field: 32 hex characters, room for 36, plus the terminator.
inline constexpr int ODJ_LIBRARY_ID_SIZE = 37;

// Import analysis state of a song, stored in Song_Entity.analysis_state. The earlier generation's
// rows number them without SKIP (its IDLE is 6); the store and the fetch translate.
typedef enum {
    ODJ_LIBRARY_ANALYSIS_STATE_NONE = 0,
    ODJ_LIBRARY_ANALYSIS_STATE_INIT = 1,
    ODJ_LIBRARY_ANALYSIS_STATE_PRESCAN = 2,
    ODJ_LIBRARY_ANALYSIS_STATE_SCAN = 3,
    ODJ_LIBRARY_ANALYSIS_STATE_RUNNING = 4,
    ODJ_LIBRARY_ANALYSIS_STATE_DONE = 5,
    ODJ_LIBRARY_ANALYSIS_STATE_SKIP = 6,
    ODJ_LIBRARY_ANALYSIS_STATE_IDLE = 7,
} odj_library_analysis_state_t;

// Bit numbers in a song's error_flags (bit n has the mask 1 << n).
typedef enum {
    ODJ_LIBRARY_SONG_ERROR_FLAG_BAD_FORMAT = 0,  // not decodable, or not 44100 Hz
    ODJ_LIBRARY_SONG_ERROR_FLAG_BAD_ENCODING = 1,
    ODJ_LIBRARY_SONG_ERROR_FLAG_COPY_FAILED = 2,   // copying into the music folder failed
    ODJ_LIBRARY_SONG_ERROR_FLAG_FILE_MISSING = 3,  // file absent or cannot be opened
    ODJ_LIBRARY_SONG_ERROR_FLAG_FILE_NOACCESS = 4,
    ODJ_LIBRARY_SONG_ERROR_FLAG_DECODE_FAILED = 5,
} odj_library_song_error_t;

struct odj_library_catalog_t;

// Reserved for per-record link tables; nothing fills it.
typedef struct odj_library_links_t {
    char *table_name;
    int count;
    odj_library_catalog_t **catalogs;
} odj_library_links_t;

// What an import knows of a song besides its records (memory only): its duplicate handling, and
// whether its analysis failed in a way that keeps it out of the library.
typedef struct odj_library_song_import_context_t {
    bool can_merge;                          // a song with the same title and artist already exists
    bool should_merge;                       // the import reuses that song's rows
    int merge_option;                        // 0 overwrite, 3 create new, 5 merge, 6 skip
    char merge_source[ODJ_LIBRARY_ID_SIZE];  // entity id of the existing song
    // Its waveform files could not be written whole (a full disk): it is not stored, so that the
    // song it would replace keeps its rows and its files.
    bool waveforms_not_whole;
} odj_library_song_import_context_t;

// One decodable file (row of Audio_Data_Entity).
typedef struct odj_library_audio_t {
    char entity_id[ODJ_LIBRARY_ID_SIZE];
    char filepath[1024];
    char file_checksum[64];
    char song_entity_id[ODJ_LIBRARY_ID_SIZE];
    char data_source_entity_id[ODJ_LIBRARY_ID_SIZE];
    bool has_procedural_edit;
    char procedural_edit_filepath[256];
    bool has_libav_error;  // memory only
    int libav_error;       // memory only
    int av_codec_id;       // FFmpeg codec id
    int av_stream_index;
    int av_sample_rate;    // Hz
    int av_sample_format;  // FFmpeg sample format
    int av_channel_count;
    double duration_sec;
    int64_t duration_pcm;  // samples
    double timebase;
    int decoded_sample_count;  // memory only
    sqlite3_stmt *store_stmt;  // a store in progress, or NULL
    sqlite3_stmt *fetch_stmt;
    odj_health_status_t error;
} odj_library_audio_t;

// Descriptive tags (row of Catalog_Data_Entity).
typedef struct odj_library_catalog_t {
    char entity_id[ODJ_LIBRARY_ID_SIZE];
    char song_entity_id[ODJ_LIBRARY_ID_SIZE];
    char data_source_entity_id[ODJ_LIBRARY_ID_SIZE];
    char title[256];
    char artist[256];
    char album[256];
    char label[256];
    char genre[256];
    int year;
    sqlite3_stmt *store_stmt;
    sqlite3_stmt *fetch_stmt;
    odj_health_status_t error;
} odj_library_catalog_t;

// Row of Curation_Data_Entity; the link fields are stored empty.
typedef struct odj_library_curation_t {
    char entity_id[ODJ_LIBRARY_ID_SIZE];
    char parent_entity_id[ODJ_LIBRARY_ID_SIZE];  // the song
    char data_source_entity_id[ODJ_LIBRARY_ID_SIZE];
    int playlist_count;
    char **playlist_entity_ids;  // never filled
    char playlists_links_table[ODJ_LIBRARY_ID_SIZE];
    int tag_count;
    char **tag_entity_ids;  // never filled
    char tags_links_table[ODJ_LIBRARY_ID_SIZE];
    odj_health_status_t error;
} odj_library_curation_t;

// A marked position of a song (row of Cuepoint_Entity); positions are samples at 44100 Hz.
typedef struct odj_library_cuepoint_t {
    char entity_id[ODJ_LIBRARY_ID_SIZE];
    char performance_entity_id[ODJ_LIBRARY_ID_SIZE];
    char data_source_entity_id[ODJ_LIBRARY_ID_SIZE];
    char name[128];
    int num;  // the cue's number, 0-based
    int64_t sample;
    bool is_loop;
    int64_t loop_len;
    struct odj_library_cuepoint_t *next;
    struct odj_library_cuepoint_t *prev;
} odj_library_cuepoint_t;

// What the decks need (row of Performance_Data_Entity), with the beat grid and the cue points.
typedef struct odj_library_performance_t {
    char entity_id[ODJ_LIBRARY_ID_SIZE];
    char song_entity_id[ODJ_LIBRARY_ID_SIZE];
    char data_source_entity_id[ODJ_LIBRARY_ID_SIZE];
    int sample_length;  // song length in samples
    odj_library_key_t key;
    // The tempo and grid: the song editor changes them on the UI thread while its preview deck's
    // threads read them.
    odj_relaxed<float> bpm;
    odj_relaxed<bool> has_beat_grid;
    odj_relaxed<int> beat_grid_start_sample;  // sample of the first downbeat
    int cuepoint_count;
    int current_cuepoint;
    odj_library_cuepoint_t **cuepoints;  // cuepoint_count records, owned by the record
    char cuepoints_links_table[ODJ_LIBRARY_ID_SIZE];
    odj_health_status_t error;
} odj_library_performance_t;

// The root of a song graph.
typedef struct odj_library_song_t {
    char entity_id[ODJ_LIBRARY_ID_SIZE];
    char catalog_links_table[256];
    char current_catalog_entity_id[ODJ_LIBRARY_ID_SIZE];
    odj_library_catalog_t *catalog;
    odj_library_links_t *catalog_links;
    char performance_links_table[256];
    char current_performance_entity_id[ODJ_LIBRARY_ID_SIZE];
    odj_library_performance_t *performance;
    odj_library_links_t *performance_links;
    char curation_links_table[256];
    char current_curation_entity_id[ODJ_LIBRARY_ID_SIZE];
    odj_library_curation_t *curation;
    odj_library_links_t *curation_links;
    char audio_links_table[256];
    char current_audio_entity_id[ODJ_LIBRARY_ID_SIZE];
    odj_library_audio_t *audio;
    odj_library_links_t *audio_links;
    // Written by an import analysis worker while the UI thread reads them.
    std::atomic<odj_library_analysis_state_t> analysis_state;
    std::atomic<float> analysis_progress;
    odj_library_song_import_context_t import_context;
    bool has_error;
    int error_flags;
    bool has_db_error;  // a store, delete or fetch of this graph failed (memory only)
    struct odj_library_song_t *next;
    struct odj_library_song_t *prev;
} odj_library_song_t;

// ---- Entity ids ----------------------------------------------------------------------------------
// True when `id` is exactly 32 lower-case hexadecimal characters.
bool odj_library_is_entity_id(const char *id);

// ---- Song row ------------------------------------------------------------------------------------
odj_library_song_t *odj_library_create_song_dto();
odj_library_song_t *odj_library_fetch_song_dto_for_entity_id(const char *id, sqlite3 *db);
[[nodiscard]] odj_health_status_t odj_library_store_song(odj_library_song_t *song, sqlite3 *db);
[[nodiscard]] odj_health_status_t odj_library_delete_song(odj_library_song_t *song, sqlite3 *db);
void odj_library_free_song_dto(odj_library_song_t *song);

// ---- Graph ---------------------------------------------------------------------------------------
odj_library_song_t *odj_library_create_file_import_song_graph(const char *filepath);
// Points every data record of the graph back at the song and the song's current ids at the records
// (after a record was swapped in, or the song took another id).
void odj_library_link_song_records(odj_library_song_t *song);
// A collection track's graph. It always gets a fresh entity id: a collection's track ids are only
// the file's own names (another collection, or an edited file, reuses them), so the reader maps
// them to the songs it makes.
odj_library_song_t *odj_library_create_rb_xml_import_song_graph();
// Stores every record of the graph and the song row in one transaction (a part of the caller's, when
// one is open), flushed to the disk with its commit. ODJ_ERROR_LIBRARY_DB_ERROR when any of them
// failed: nothing of the graph is stored (the library keeps what it had), has_db_error is set and
// the failing record printed; ODJ_ERROR_LIBRARY_MISSING_SONG for NULL. The earlier generation sets
// has_error instead of has_db_error, and leaves the flush to SQLite's commit.
[[nodiscard]] odj_error_type_t odj_library_store_song_graph(odj_library_song_t *song, sqlite3 *db);
[[nodiscard]] odj_health_status_t odj_library_delete_song_graph(odj_library_song_t *song, sqlite3 *db);
// Frees the data records (and a performance record's cue points), then the song.
void odj_library_free_song_graph(odj_library_song_t *song);
// A song graph that is freed with odj_library_free_song_graph when its owner goes.
struct odj_library_song_graph_deleter {
    void operator()(odj_library_song_t *song) const { odj_library_free_song_graph(song); }
};
using odj_library_song_graph_ptr = std::unique_ptr<odj_library_song_t, odj_library_song_graph_deleter>;

odj_library_song_t *odj_library_fetch_file_import_song_graph(const char *id, sqlite3 *db);
// Every song of the database as a file-import graph, in the order the song table lists them (an
// entry that cannot be loaded stays empty).
std::vector<odj_library_song_graph_ptr> odj_library_fetch_all_file_import_song_graphs(sqlite3 *db);
void odj_library_fetch_menu_song_graph(odj_library_song_t *song, sqlite3 *db);
// What a deck load uses: every record not yet loaded, then the cue points (not in the earlier
// generation, whose decks take no cue points from the song).
void odj_library_fetch_playback_song_graph(odj_library_song_t *song, sqlite3 *db);
odj_library_song_t *odj_library_fetch_edit_song_graph(const char *id, sqlite3 *db);
odj_library_song_t *odj_library_fetch_migration_song_graph(const char *id, sqlite3 *db);
odj_library_song_t *odj_library_fetch_rb_xml_import_song_graph(const char *id, sqlite3 *db);

// ---- Other song operations -----------------------------------------------------------------------
struct odj_library_t;
int odj_library_count_songs_in_db(sqlite3 *db);
int odj_library_count_songs_in_library(odj_library_t *library, sqlite3 *db);
// Copies the ids of the first `count` songs (newly allocated strings) into `ids`.
void odj_library_fetch_song_entity_ids(char **ids, int count, sqlite3 *db);
void odj_library_replace_entity_id_with_song(odj_library_song_t *song, const char *existing_id, sqlite3 *db);
void odj_library_merge_song_with_entity_id(odj_library_song_t *song, const char *existing_id, sqlite3 *db);
// Bit `flag` (modulo 32) of error_flags.
bool odj_library_song_has_error_flag(const odj_library_song_t *song, int flag);
// False exactly when has_error is set and BAD_FORMAT, BAD_ENCODING, FILE_MISSING or DECODE_FAILED
// is among the flags.
bool odj_library_song_can_play(const odj_library_song_t *song);
