// Mixer presets in the generation's database (odj_stores(): "/media/internal/.system/soundcard.db",
// which oxel-dj, oxel-config and oxel-install share; the earlier generation's under /etc/oxel_data).
// A preset is one row of `Linkage` (port settings and the link bitmap of every node) and one row of
// `DSP` for each of its chains, keyed by the preset's DSP id columns. The earlier generation's
// `Linkage` ends at `xfade_b_dsp_eid` (131 columns, none for the USB ports), so its presets have 30
// chains. A link bitmap is stored with a bit per node number of the generation's numbering
// (odj_soundcard_numbering.h) and held in memory with a bit per node name. The working preset has
// the entity id "__temp__" and the name "Current".
//
// Every call opens and closes its own connection. A database file that is missing, empty or
// damaged when a call opens it is made anew with the factory presets (a damaged one is kept
// aside first). Values always reach SQL as bound parameters.
#pragma once

#include <cstddef>
#include <functional>
#include <span>

#include "oxeldj/signal/soundcard/odj_soundcard_dto.h"
#include "oxeldj/system/odj_error.h"
#include "oxeldj/system/odj_stores.h"

// The current generation's database, for its tests and tools.
inline constexpr const char *ODJ_SOUNDCARD_DB_PATH = ODJ_STORES_CURRENT.soundcard_db;
inline constexpr const char *ODJ_SOUNDCARD_TEMP_ENTITY_ID = "__temp__";
inline constexpr const char *ODJ_SOUNDCARD_TEMP_NAME = "Current";

// Drops and creates both tables, then writes the factory presets. ODJ_ERROR_SOUNDCARD_DB_ERROR
// (after "failed to open soundcard db") when the database cannot be opened or the tables made.
[[nodiscard]] odj_error_type_t odj_drop_soundcard();

// Installs the mixer database file at `path` (rooted) in the place of the presets' database: a copy
// is checked first (SQLite's, intact, both tables with all their columns); only then is `stop_users`
// called (the caller stops the running mixer there: the mixer's preset loads are the only users
// between two calls, each call of this file opening its own connection), and the old file and its
// journals are replaced by the copy. ODJ_ERROR_OKAY; ODJ_ERROR_CORRUPT when the file is not a mixer
// database, and the other codes of odj_db_install_file: in all of them but ODJ_ERROR_FAILED_COPY
// `stop_users` was never called.
[[nodiscard]] odj_error_type_t odj_soundcard_install_db(const char *path, const std::function<void()> &stop_users);

// True when a `Linkage` row has this entity id; false for a null id, when the database cannot be
// opened ("failed to open soundcard db"), or when there is none.
bool odj_soundcard_check_dto_exists_in_db(const char *entity_id);

// Copies the entity id of the last preset named "Default" into `entity_id` (of `size` bytes):
// ODJ_ERROR_OKAY; ODJ_ERROR_SOUNDCARD_DB_NO_RECORD when there is none; ODJ_ERROR_SOUNDCARD_DB_ERROR
// when the database cannot be opened.
[[nodiscard]] odj_error_type_t odj_soundcard_put_default_entity_id(char *entity_id, size_t size);

// Reads the preset's `Linkage` row and its DSP rows into the record and binds every chain's
// operations (states bound before are released). A chain whose DSP row is missing keeps its
// values. Damaged values read as safe ones: gains, pans and knobs as odj_soundcard_dsp_stored_*
// keep them, a clock's tempo as one the transport runs (not finite: 120 BPM; else 0 ... 999).
// ODJ_ERROR_OKAY; ODJ_ERROR_SOUNDCARD_DB_NO_RECORD, with the record as it was, for a null id or a
// preset not stored; ODJ_ERROR_LIBRARY_DB_ERROR (after "failed to open soundcard db") when the
// database cannot be opened or closed.
[[nodiscard]] odj_error_type_t odj_soundcard_fetch_dto(const char *entity_id, odj_soundcard_dto_t *dto);

// Upserts the preset's `Linkage` row and its DSP rows (under the record's DSP id columns) and
// drops the DSP rows no preset names any more (those of chains the record replaced), in one
// transaction, then flushes. Real values are kept to six decimals. ODJ_ERROR_OKAY, or
// ODJ_ERROR_LIBRARY_DB_ERROR when nothing was stored: the database cannot be opened ("failed to
// open oxel db") or closed, or a row could not be written.
[[nodiscard]] odj_error_type_t odj_soundcard_store_dto(const odj_soundcard_dto_t *dto);

// The number of stored presets; 0 when the database cannot be opened or closed.
int odj_soundcard_count_stored_records();

// Fills the slots, in the database's row order, with newly allocated and fetched presets; slots
// beyond the stored presets stay empty. ODJ_ERROR_LIBRARY_QUERY_OKAY, or ODJ_ERROR_UNKNOWN (after
// "failed to open soundcard db") when the database cannot be opened.
[[nodiscard]] odj_error_type_t odj_soundcard_fetch_all_dtos(std::span<odj_soundcard_dto_ptr> records);

// ---- Factory presets (odj_soundcard_factory.cpp) ----------------------------------------------------
typedef enum {
    ODJ_SOUNDCARD_FACTORY_HEADPHONE_DJ = 0,       // "Headphone DJ"
    ODJ_SOUNDCARD_FACTORY_BOOTH_DJ = 1,           // "Booth DJ"
    ODJ_SOUNDCARD_FACTORY_DAWLESS_2X_STEREO = 2,  // "DAWless 2x Stereo"
    ODJ_SOUNDCARD_FACTORY_DEFAULT = 3,            // "Default", the earlier generation's one preset
} odj_soundcard_factory_preset_t;

// A new record holding one factory preset, its chains bound as a fetch binds them, without
// touching the database; nullptr when out of memory or for an unknown preset.
odj_soundcard_dto_ptr odj_soundcard_make_factory_dto(odj_soundcard_factory_preset_t which);

// The factory preset the generation's working preset starts as: "Headphone DJ", or "Default" in
// the earlier generation.
odj_soundcard_factory_preset_t odj_soundcard_factory_working_preset();

// Stores the generation's factory presets, the first of them again as "__temp__" named "Current"
// (with DSP rows of its own): "Headphone DJ", "Current", "Booth DJ" and "DAWless 2x Stereo"; in the
// earlier generation "Default" and "Current". ODJ_ERROR_OKAY, or the first failure of a store.
[[nodiscard]] odj_error_type_t odj_soundcard_reset_db_defaults();
