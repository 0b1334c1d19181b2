// Placeholder: filled in by its component.
#include "oxeldj/ui/view/odj_ticker_view.h"

odj_view_t * odj_new_ticker_view(const char *text, odj_font_t font, odj_justify_t justify, uint32_t colour) { return {}; }
int32_t odj_ticker_view_get_text_w(odj_view_t *ticker) { return {}; }
float odj_ticker_view_scroll_rate() { return {}; }
