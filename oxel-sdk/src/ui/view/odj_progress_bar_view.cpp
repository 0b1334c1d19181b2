// Placeholder: filled in by its component.
#include "oxeldj/ui/view/odj_progress_bar_view.h"

odj_view_t * odj_new_progress_bar_view(const odj_rect_t *frame, odj_progress_bar_view_type_t type) { return {}; }
void odj_progress_bar_view_set_val(odj_view_t *bar, float val) {}
