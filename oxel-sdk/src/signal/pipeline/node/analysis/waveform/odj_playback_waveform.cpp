#include "oxeldj/signal/pipeline/node/analysis/waveform/odj_playback_waveform.h"

odj_pipeline_node_t *odj_new_playback_waveform(struct odj_deck *, odj_pipeline_node_t *, odj_waveform_style_t,
                                               const odj_library_song_t *, int32_t, bool, double) {
    return nullptr;
}

odj_error_type_t odj_playback_waveform_resize_window(odj_pipeline_node_t *, double, int32_t) {
    return ODJ_ERROR_SYS_ERROR;
}
