// The mark editors as this program has them: over this generation's deck, which the cue point
// editor's jog sends along the beat grid by needle drops, both editors on station 1's beat grid
// map, and the song edit menu's completion run after a save.
#include "editors/lib_mark_edit.h"

#include <atomic>
#include <cmath>

#include "editors/lib_song_edit.h"
#include "oxeldj/controls/odj_control_map.h"
#include "oxeldj/gen2/deck/odj_dj_deck_discon.h"
#include "oxeldj/ui/asset/odj_ui_assets.h"
#include "oxeldj/ui/toolkit/odj_view_record.h"

namespace lib_mark_edit {
namespace {

// No needle drop waits for the deck's pipeline thread.
bool needle_drop_done(odj_deck_t *deck) {
    const odj_gen2::odj_deck_extension_t *ext = odj_gen2::odj_deck_extension(deck);
    return !ext || ext->controls.needledrop_state.phase.load(std::memory_order_acquire) ==
                       odj_gen2::ODJ_DECK_SKIP_PHASE_INACTIVE;
}

double quantize_step(odj_deck_t *deck) {
    const odj_gen2::odj_deck_extension_t *ext = odj_gen2::odj_deck_extension(deck);
    return ext ? double(ext->controls.discon_quantize_val) : std::nan("");
}

constexpr odj_mark_editor_setup_t kSetup{
    .set_scratch = lib_mark_edit_set_scratch,
    .ask_needle_drop = odj_gen2::odj_deck_new_needledrop,
    .needle_drop_done = needle_drop_done,
    .quantize_step = quantize_step,

    // The opening zooms are the single-precision values they were first written as.
    .beatgrid = {.opening_zoom = double(1.7f),
                 .map_at_station_1 = ODJ_CONTROL_MAP_STATION_1_EDIT_BEATGRID,
                 .map_elsewhere = ODJ_CONTROL_MAP_STATION_1_EDIT_BEATGRID},
    .play_head = ODJ_UI_ASSET_DJ_HEAD_TOP,
    .play_head_frame = {60, 25, 7, 26},
    .bpm_coarse_control = ODJ_UI_CONTROL_TONE_3_ADJUST_0,
    .bpm_fine_control = ODJ_UI_CONTROL_TONE_3_ADJUST_1,

    // In this generation the cue point editor's controls are those of the beat grid editor's map.
    .cuepoint = {.opening_zoom = double(1.9f),
                 .map_at_station_1 = ODJ_CONTROL_MAP_STATION_1_EDIT_BEATGRID,
                 .map_elsewhere = ODJ_CONTROL_MAP_STATION_1_EDIT_BEATGRID},
    .head_line = ODJ_UI_ASSET_MIXER_DIV,
    .cue_icon = ODJ_UI_ASSET_BG_START,
};

// What the song edit menu runs after a save, hung on the editor.
struct completion_t {
    void (*cb)();
};

void run_completion(odj_view_t *editor, odj_library_song_t *) {
    if (const completion_t *c = odj_view_record_of<completion_t>(editor); c && c->cb) c->cb();
}

// `editor` with `cb` hung on it; null, the editor freed, when it cannot be hung.
odj_view_t *with_completion(odj_view_t *editor, void (*cb)()) {
    if (!editor) return nullptr;
    completion_t *c = odj_view_hang_record<completion_t>(editor);
    if (!c) {
        odj_free_view(editor);
        return nullptr;
    }
    c->cb = cb;
    return editor;
}

}  // namespace
}  // namespace lib_mark_edit

odj_view_t *new_beatgrid_edit_view(odj_library_song_t *song, odj_deck_t *deck, void (*cb)()) {
    using namespace lib_mark_edit;
    return with_completion(odj_new_beatgrid_editor(&kSetup, song, deck, run_completion), cb);
}

odj_view_t *new_cuepoint_edit_view(odj_library_song_t *song, const char *cuepoint_entity_id, odj_deck_t *deck,
                                   void (*cb)()) {
    using namespace lib_mark_edit;
    return with_completion(odj_new_cuepoint_editor(&kSetup, song, cuepoint_entity_id, deck, run_completion), cb);
}
