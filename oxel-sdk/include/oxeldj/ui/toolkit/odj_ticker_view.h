// Ticker view: one line of text; when the text is wider than the frame it scrolls leftwards in an
// endless loop at a speed set from the refresh rate, otherwise it is justified. The text is rendered
// once, twice over ("text        text"), into one texture. UI thread only.
#pragma once

#include <cstdint>

#include "oxeldj/ui/font/odj_font.h"
#include "oxeldj/ui/toolkit/odj_label_view.h"
#include "oxeldj/ui/toolkit/odj_view.h"

typedef struct {
    char str[256];
    odj_font_t font;
    odj_justify_t justify;
    odj_view_t *texture_view;  // the doubled text; NULL when the font is missing
    int32_t text_h;
    int32_t single_text_w;  // one copy of the text
    int32_t double_text_w;
    int32_t text_w;     // the width last shown
    float scroll_rate;  // pixels per frame, fixed at creation
    float scroll_offset;
} odj_ticker_state_t;

// Zero frame (the owner sets it); `colour` packed as for labels.
odj_view_t *odj_new_ticker_view(const char *text, odj_font_t font, odj_justify_t justify, uint32_t colour);
// The frame's width when it is below single_text_w, else single_text_w.
int32_t odj_ticker_view_get_text_w(odj_view_t *ticker);
// The scroll rate a ticker made now gets (pixels per frame).
float odj_ticker_view_scroll_rate();
