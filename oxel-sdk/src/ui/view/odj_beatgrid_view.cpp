/*
 * Answers each call with a fixed value, whatever the arguments: the mark lookup gives
 * ODJ_BEATGRID_MARK_NONE, the edit step is 1.0, and the view constructors and the state lookup
 * give null. Callers must test those pointers before use.
 */
#include "oxeldj/ui/view/odj_beatgrid_view.h"

odj_beatgrid_mark_t odj_beatgrid_mark_for_count(double) { return ODJ_BEATGRID_MARK_NONE; }
double odj_beatgrid_edit_step_for_zoom(double) { return 1.0; }
odj_view_t *odj_new_edit_beatgrid_view(const odj_rect_t *, odj_beatgrid_style_t, struct odj_deck *,
                                       const odj_library_song_t *, double) {
    return nullptr;
}
odj_view_t *odj_new_playback_beatgrid_view(const odj_rect_t *, odj_beatgrid_style_t, struct odj_deck *,
                                           const odj_library_song_t *, double) {
    return nullptr;
}
odj_view_t *odj_new_xport_beatgrid_view(const odj_rect_t *, odj_beatgrid_style_t, struct odj_deck *, double) {
    return nullptr;
}
odj_beatgrid_view_state_t *odj_beatgrid_view_state(odj_view_t *) { return nullptr; }
