/*
 * Both the constructor and the state lookup return null whatever they are passed.
 */
#include "oxeldj/ui/view/odj_loop_view.h"

odj_view_t *odj_new_loop_view(const odj_rect_t *, struct odj_deck *, odj_loop_view_type_t, double) { return nullptr; }
odj_loop_view_state_t *odj_loop_view_state(odj_view_t *) { return nullptr; }
