// The mark editors as this program has them: over the current generation's DJ deck, which the
// performer moves with its own controls, each editor with its station's own map.
#include "editors/dj_mark_edit.h"

#include "oxeldj/controls/odj_control_map.h"
#include "oxeldj/signal/deck/odj_dj_deck_platter.h"
#include "oxeldj/ui/asset/odj_ui_assets.h"

namespace dj_mark_edit {
namespace {

void set_scratch(odj_deck_t *deck, double coeff) { odj_dj_deck_set_scratch_coeff(deck, coeff); }

constexpr odj_mark_editor_setup_t kSetup{
    .set_scratch = set_scratch,
    // The editors send the preview deck nowhere: its head moves with the deck's controls only.
    .ask_needle_drop = nullptr,
    .needle_drop_done = nullptr,
    .quantize_step = nullptr,

    .beatgrid = {.opening_zoom = 1.7,
                 .map_at_station_1 = ODJ_CONTROL_MAP_STATION_1_EDIT_BEATGRID,
                 .map_elsewhere = ODJ_CONTROL_MAP_STATION_2_EDIT_BEATGRID},
    .play_head = ODJ_UI_ASSET_DJ_PLAYBACK_HEAD,
    .play_head_frame = {60, 25, 5, 7},
    .bpm_coarse_control = ODJ_UI_CONTROL_TONE_3_ADJUST_1,
    .bpm_fine_control = ODJ_UI_CONTROL_TONE_3_ADJUST_0,

    .cuepoint = {.opening_zoom = 1.9,
                 .map_at_station_1 = ODJ_CONTROL_MAP_STATION_1_EDIT_CUEPOINT,
                 .map_elsewhere = ODJ_CONTROL_MAP_STATION_2_EDIT_CUEPOINT},
    .head_line = ODJ_UI_ASSET_NAR_V_LINE,
    .cue_icon = ODJ_UI_ASSET_ADD_CUEPOINT,
};

}  // namespace
}  // namespace dj_mark_edit

odj_view_t *new_beatgrid_edit_view(odj_library_song_t *song, odj_deck_t *deck, dj_mark_edit_saved_fn callback) {
    return odj_new_beatgrid_editor(&dj_mark_edit::kSetup, song, deck, callback);
}

odj_view_t *new_cuepoint_edit_view(odj_library_song_t *song, const char *cuepoint_id, odj_deck_t *deck,
                                   dj_mark_edit_saved_fn callback) {
    return odj_new_cuepoint_editor(&dj_mark_edit::kSetup, song, cuepoint_id, deck, callback);
}
