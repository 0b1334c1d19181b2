/*
 * The constructor and the state getter both return null for any argument.
 */
#include "oxeldj/ui/view/odj_zoom_status_view.h"

odj_view_t *odj_new_zoom_status_view(const odj_rect_t *) { return nullptr; }
odj_zoom_status_view_state_t *odj_zoom_status_view_state(odj_view_t *) { return nullptr; }
