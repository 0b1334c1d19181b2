// Cue points: one Cuepoint_Entity row per marked position, under a song's performance row. The
// earlier generation's rows hold no number: its store leaves `num` out and its fetch reads none.
#pragma once

#include <sqlite3.h>

#include <vector>

#include "oxeldj/library/odj_library_song.h"

odj_library_cuepoint_t *odj_library_create_cuepoint_dto();
// An unnamed cue point is named by its number counted from 1 (in the earlier generation it keeps
// its empty name).
odj_library_cuepoint_t *odj_library_fetch_cuepoint_dto_for_entity_id(const char *id, sqlite3 *db);
void odj_library_free_cuepoint_dto(odj_library_cuepoint_t *cuepoint);
[[nodiscard]] odj_health_status_t odj_library_store_cuepoint(odj_library_cuepoint_t *cuepoint, sqlite3 *db);
// On the library connection. OKAY; BAD_COMMAND (nothing run) for a missing record or an id that
// is not an entity id; LIBRARY_DB_ERROR when the statement failed.
[[nodiscard]] odj_error_type_t odj_library_remove_cuepoints_for_performance_eid(const char *performance_id);
[[nodiscard]] odj_error_type_t odj_library_remove_cuepoint(odj_library_cuepoint_t *cuepoint);
// Both need the song's performance record loaded.
int odj_library_query_count_cuepoints_for_song(odj_library_song_t *song, sqlite3 *db);
[[nodiscard]] odj_error_type_t odj_library_query_cuepoints_for_song(odj_library_song_t *song, char **ids, int count,
                                                                    sqlite3 *db);
// The song's cue point records in query order, one slot per cue point the song lists (null where
// a record cannot be fetched); the caller owns them. Needs the performance record loaded.
std::vector<odj_library_cuepoint_t *> odj_library_fetch_cuepoints_for_song(odj_library_song_t *song, sqlite3 *db);
