/*
 * Its one constructor ignores its arguments and returns null, so callers must test the result.
 */
#include "oxeldj/ui/view/odj_cuepoint_view.h"

odj_view_t *odj_new_cuepoint_view(const odj_rect_t *, odj_cuepoint_style_t, struct odj_deck *,
                                  const odj_library_song_t *, double) {
    return nullptr;
}
