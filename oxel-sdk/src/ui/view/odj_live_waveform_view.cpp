/*
 * The constructor returns null for any frame and node, so callers must test it.
 */
#include "oxeldj/ui/view/odj_live_waveform_view.h"

odj_view_t *odj_new_live_waveform_view(const odj_rect_t *, odj_soundcard_node_t *) { return nullptr; }
