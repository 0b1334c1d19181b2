// The four data records of a song graph: create, fetch-current, store, delete and free for the
// audio, catalog, curation and performance rows, plus small audio helpers. Every operation takes
// the connection to use, so it serves the library and the import staging database alike.
#pragma once

#include <sqlite3.h>

#include "oxeldj/library/odj_library_song.h"

odj_library_audio_t *odj_library_create_audio_dto();
odj_library_audio_t *odj_library_fetch_current_audio_dto_for_song(odj_library_song_t *song, sqlite3 *db);
[[nodiscard]] odj_health_status_t odj_library_store_audio(odj_library_audio_t *audio, sqlite3 *db);
[[nodiscard]] odj_health_status_t odj_library_delete_audio(odj_library_audio_t *audio, sqlite3 *db);
void odj_library_free_audio_dto(odj_library_audio_t *audio);

odj_library_catalog_t *odj_library_create_catalog_dto();
odj_library_catalog_t *odj_library_fetch_current_catalog_dto_for_song(odj_library_song_t *song, sqlite3 *db);
[[nodiscard]] odj_health_status_t odj_library_store_catalog(odj_library_catalog_t *catalog, sqlite3 *db);
[[nodiscard]] odj_health_status_t odj_library_delete_catalog(odj_library_catalog_t *catalog, sqlite3 *db);
void odj_library_free_catalog_dto(odj_library_catalog_t *catalog);

odj_library_curation_t *odj_library_create_curation_dto();
odj_library_curation_t *odj_library_fetch_current_curation_dto_for_song(odj_library_song_t *song, sqlite3 *db);
[[nodiscard]] odj_health_status_t odj_library_store_curation(odj_library_curation_t *curation, sqlite3 *db);
[[nodiscard]] odj_health_status_t odj_library_delete_curation(odj_library_curation_t *curation, sqlite3 *db);
void odj_library_free_curation_dto(odj_library_curation_t *curation);
void odj_library_populate_playlist_eids_for_song();

odj_library_performance_t *odj_library_create_performance_dto();
odj_library_performance_t *odj_library_fetch_current_performance_dto_for_song(odj_library_song_t *song, sqlite3 *db);
[[nodiscard]] odj_health_status_t odj_library_store_performance(odj_library_performance_t *performance, sqlite3 *db);
[[nodiscard]] odj_health_status_t odj_library_delete_performance(odj_library_performance_t *performance, sqlite3 *db);
// Frees the record with its cue point records and their array.
void odj_library_free_performance_dto(odj_library_performance_t *performance);

[[nodiscard]] odj_health_status_t odj_library_audio_parse_encoding_info();
// True for FFmpeg's PCM codec ids (0x10000 to 0x10805).
bool odj_library_audio_is_raw_pcm(const odj_library_audio_t *audio);
// CRC-32B of the file's whole 64000-byte blocks as lower-case hex (newly allocated), or NULL.
char *odj_library_audio_file_crc(const char *path);
