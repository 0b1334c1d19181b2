// A generation whose mixer presets are not the `Linkage` and `DSP` rows of odj_soundcard_db.h (the
// earliest one keeps a record of whole numbers) registers its own presets here once at start: where
// they are kept and how a node's levels are held in them. Every call of odj_soundcard_db.h then
// goes to it, so the mixer never makes, reads, drops or sets aside the tables of another
// generation that may share the file; the mixer's start-up, saves and loads, and the option pages'
// whole-number gain and pan rows, follow without knowing which generation runs.
//
// In memory a preset stays the mixer's own record (odj_soundcard_dto.h): the registered fetch fills
// it from the generation's stored form, and the registered store makes that form from it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "oxeldj/signal/soundcard/odj_soundcard_dto.h"
#include "oxeldj/system/odj_error.h"

typedef struct {
    // The stored presets dropped and the factory presets written in their place (odj_drop_soundcard).
    odj_error_type_t (*reset)();
    // The factory presets written over any of the same entity id (odj_soundcard_reset_db_defaults).
    odj_error_type_t (*write_factory)();
    // As odj_soundcard_check_dto_exists_in_db, odj_soundcard_fetch_dto and odj_soundcard_store_dto:
    // a fetch binds the record's chains as the mixer's own fetch does.
    bool (*exists)(const char *entity_id);
    odj_error_type_t (*fetch)(const char *entity_id, odj_soundcard_dto_t *dto);
    odj_error_type_t (*store)(const odj_soundcard_dto_t *dto);
    // Every stored preset's entity id, in the store's row order.
    std::vector<std::string> (*entity_ids)();
    // The entity id of the last preset of that name: ODJ_ERROR_OKAY, ODJ_ERROR_SOUNDCARD_DB_NO_RECORD
    // or ODJ_ERROR_SOUNDCARD_DB_ERROR.
    odj_error_type_t (*find_by_name)(const char *name, char *entity_id, size_t size);
    // The working preset's factory wiring, in memory: a start-up's last fallback.
    void (*put_factory)(odj_soundcard_dto_t *dto);
    // A node's gain and pan as the preset holds them, in the whole steps the option pages turn
    // (0 for a node whose preset holds none); setting a level the preset does not hold changes
    // nothing. UI thread.
    int (*gain_steps)(const odj_soundcard_node_t *node);
    void (*set_gain_steps)(odj_soundcard_node_t *node, int steps);
    int (*pan_steps)(const odj_soundcard_node_t *node);
    void (*set_pan_steps)(odj_soundcard_node_t *node, int steps);
} odj_soundcard_presets_t;

// Registers the generation's presets (null: the mixer's own tables). Once at start, before the
// mixer starts; the record must outlive every use. A test's reset of the mixer forgets it.
void odj_soundcard_set_presets(const odj_soundcard_presets_t *presets);
// The registered presets, or null.
const odj_soundcard_presets_t *odj_soundcard_registered_presets();
