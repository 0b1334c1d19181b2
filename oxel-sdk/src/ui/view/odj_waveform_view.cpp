/*
 * Both constructors and the state getter return null whatever they are given, so callers must test
 * the result before using it.
 */
#include "oxeldj/ui/view/odj_waveform_view.h"

odj_view_t *odj_new_playback_waveform_view(const odj_rect_t *, odj_waveform_style_t, struct odj_deck *,
                                           odj_pipeline_node_t *, const odj_library_song_t *, bool, double) {
    return nullptr;
}
odj_view_t *odj_new_thumb_waveform_view(const odj_rect_t *, const odj_library_song_t *) { return nullptr; }
odj_waveform_view_state_t *odj_waveform_view_state(odj_view_t *) { return nullptr; }
