// Placeholder: filled in by its component.
#include "oxeldj/ui/view/odj_scroll_view.h"

// The empty braces value-initialise the pointer, so the caller gets null for any frame.
odj_view_t * odj_new_scroll_view(const odj_rect_t *frame) { return {}; }
void odj_scroll_view_add_subview(odj_view_t *scroll_view, odj_view_t *subview) {}
// Leaves out untouched: a caller that reads the point afterwards must have set it beforehand.
void odj_scroll_view_get_size(odj_view_t *scroll_view, odj_point_t *out) {}
void odj_scroll_view_to_view(odj_view_t *scroll_view, odj_view_t *target, bool downward, bool is_final, bool animated) {}
void odj_scroll_view_to_point(odj_view_t *scroll_view, odj_point_t point) {}
void odj_scroll_view_by_point(odj_view_t *scroll_view, odj_point_t point) {}
void odj_scroll_view_to_ratio(odj_view_t *scroll_view, odj_point_t ratio) {}
void odj_scroll_view_by_ratio(odj_view_t *scroll_view, odj_point_t ratio) {}
void odj_scroll_view_by_int(odj_view_t *scroll_view, int amount) {}
// Value-initialised, so the factor is 0.0.
float odj_scroll_view_ease_factor() { return {}; }
