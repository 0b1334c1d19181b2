#include "oxeldj/ui/toolkit/odj_ticker_view.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>

#include <cstdio>
#include <cstring>

#include "oxeldj/system/odj_generation_profile.h"
#include "oxeldj/system/odj_refresh.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/toolkit/odj_texture_view.h"
#include "oxeldj/ui/toolkit/odj_view_kind.h"

namespace {

odj_ticker_state_t *ticker_of(odj_view_t *view) { return odj_view_state_of<odj_ticker_state_t>(view); }

void draw_ticker(odj_view_t *view, odj_view_clip_t *) {
    odj_ticker_state_t *s = ticker_of(view);
    odj_view_t *tex = s->texture_view;
    if (!tex) return;
    const int frame_w = int(view->frame.w);
    if (view->frame.w < float(s->single_text_w)) {
        // Too wide: the doubled text slides left and jumps back by one copy and its gap, so the
        // second copy takes the first one's place without a visible seam.
        tex->frame.w = float(s->double_text_w);
        const int loop_w = s->double_text_w - s->single_text_w;  // where the second copy starts
        float offset = s->scroll_offset + s->scroll_rate;
        if (offset > float(loop_w)) offset -= float(loop_w);
        s->scroll_offset = offset;
        s->text_w = frame_w;
        tex->frame.x = -offset;
        return;
    }
    s->text_w = s->single_text_w;
    tex->frame.w = float(s->single_text_w);
    if (s->justify == ODJ_JUSTIFY_LEFT)
        tex->frame.x = 0;
    else if (s->justify == ODJ_JUSTIFY_RIGHT)
        tex->frame.x = view->frame.w - float(s->single_text_w);
}

// The width of one copy of the text up to its last inked column: a text fits a frame as wide as
// itself, whatever the width of the face's blanks in the gap and of its last glyph's spacing.
int32_t ink_width(TTF_Font *face, const char *str, int32_t doubled_w) {
    int w = 0;
    if (!face || TTF_SizeText(face, str, &w, nullptr) != 0 || w > doubled_w) return doubled_w / 2;
    const size_t len = std::strlen(str);
    int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
    if (len > 0 &&
        TTF_GlyphMetrics(face, static_cast<unsigned char>(str[len - 1]), &minx, &maxx, &miny, &maxy, &advance) == 0 &&
        advance > maxx && maxx > 0)
        w -= advance - maxx;
    return w;
}

}  // namespace

float odj_ticker_view_scroll_rate() {
    if (const float fixed = odj_generation_profile().ui.ticker_rate; fixed > 0) return fixed;
    return float(1.2 - 0.9 * (double(odj_ui_get_refresh_hz() - 20) / 100.0));
}

odj_view_t *odj_new_ticker_view(const char *text, odj_font_t font, odj_justify_t justify, uint32_t colour) {
    odj_view_t *view = odj_new_view_with_state<odj_ticker_state_t>(nullptr);
    if (!view) return nullptr;
    view->type = ODJ_VIEW_TICKER;
    view->draw = draw_ticker;
    odj_ticker_state_t *s = ticker_of(view);
    std::snprintf(s->str, sizeof s->str, "%s", text ? text : "");
    s->font = font;
    s->justify = justify;
    s->scroll_rate = odj_ticker_view_scroll_rate();

    char doubled[2 * sizeof s->str + 8];
    std::snprintf(doubled, sizeof doubled, "%s        %s", s->str, s->str);
    SDL_Texture *tex = nullptr;
    int32_t w = 0, h = 0;
    if (odj_render_text(doubled, font, colour, &tex, &w, &h)) {
        s->double_text_w = w;
        s->text_h = h;
        s->single_text_w = ink_width(odj_font(font), s->str, w);
        s->texture_view = odj_new_texture_view(tex, w, h);
        if (s->texture_view) odj_add_subview(view, s->texture_view);
    }
    return view;
}

int32_t odj_ticker_view_get_text_w(odj_view_t *ticker) {
    odj_ticker_state_t *s = ticker_of(ticker);
    return ticker->frame.w < float(s->single_text_w) ? int32_t(ticker->frame.w) : s->single_text_w;
}
