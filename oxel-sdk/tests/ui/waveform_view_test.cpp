// Waveforms drawn into a view's own texture: the canvas the waveform nodes draw through, and the
// render target handed back as it was found.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <vector>

#include "oxeldj/ui/asset/odj_ui_asset.h"
#include "ui/view/odj_waveform_canvas.h"
#include "ui_test_support.h"

namespace {

constexpr uint32_t kOpaqueBlack = 0xFF000000;
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFF;

// A texture the renderer draws into, and its pixels read back as ARGB.
struct Target {
    Target(int w, int h) : w(w), h(h), tex(odj_new_target_texture(w, h)) {}
    ~Target() {
        if (tex) SDL_DestroyTexture(tex);
    }
    std::vector<uint32_t> pixels() const {
        odj_render_target_scope target(tex);
        std::vector<uint32_t> px(size_t(w) * h);
        SDL_RenderReadPixels(odj_renderer(), nullptr, SDL_PIXELFORMAT_ARGB8888, px.data(), w * 4);
        return px;
    }
    int w, h;
    SDL_Texture *tex;
};

class WaveformCanvasTest : public OdjUiTest {
protected:
    void SetUp() override {
        OdjUiTest::SetUp();
        start_ui();
    }
};

// The alert strip sprite as the atlas file holds it, 0xRRGGBB.
struct AlertSprite {
    explicit AlertSprite(const std::string &atlas_path) {
        SDL_Surface *atlas = SDL_LoadBMP(atlas_path.c_str());
        if (!atlas) return;
        surface = SDL_ConvertSurfaceFormat(atlas, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(atlas);
    }
    ~AlertSprite() {
        if (surface) SDL_FreeSurface(surface);
    }
    uint32_t at(int x, int y) const {
        const odj_ui_asset_rect_t &r = odj_ui_assets[ODJ_UI_ASSET_ALERT_STRIP];
        return static_cast<const uint32_t *>(surface->pixels)[(r.y + y) * (surface->pitch / 4) + r.x + x] & 0xFFFFFF;
    }
    SDL_Surface *surface = nullptr;
};

TEST_F(WaveformCanvasTest, ACanvasCoversTheCurrentTargetAndDrawsOnlyInsideIt) {
    Target t(300, 20);
    ASSERT_NE(t.tex, nullptr);
    {
        odj_render_target_scope target(t.tex);
        ASSERT_TRUE(target.active());
        odj_waveform_canvas_t c = odj_waveform_canvas_for_target();
        EXPECT_EQ(c.w, 300);
        EXPECT_EQ(c.h, 20);
        EXPECT_EQ(c.alert_h, odj_ui_assets[ODJ_UI_ASSET_ALERT_STRIP].h);
        c.fill_black(&c);
        c.vline_white(&c, 5, 15, 2);               // either order
        c.vline_white(&c, 7, -100000, 100000);     // far off both edges: the whole column
        c.vline_white(&c, -1, 0, 19);              // beside the canvas: nothing
        c.vline_white(&c, 300, 0, 19);
    }
    const std::vector<uint32_t> px = t.pixels();
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 300; ++x) {
            const bool white = (x == 5 && y >= 2 && y <= 15) || x == 7;
            ASSERT_EQ(px[y * 300 + x], white ? kOpaqueWhite : kOpaqueBlack) << x << ", " << y;
        }
    odj_waveform_canvas_t screen = odj_waveform_canvas_for_target();
    EXPECT_EQ(screen.w, 128) << "no texture target: the screen";
    EXPECT_EQ(screen.h, 64);
}

TEST_F(WaveformCanvasTest, TheAlertStripPatternStaysInPlaceOnTheCanvas) {
    const AlertSprite sprite(rooted("/root/res/oxel_atlas-32bit.bmp"));
    ASSERT_NE(sprite.surface, nullptr);
    const odj_ui_asset_rect_t &r = odj_ui_assets[ODJ_UI_ASSET_ALERT_STRIP];
    bool patterned = false;
    for (int x = 1; x < r.w; ++x) patterned |= sprite.at(x, 0) != sprite.at(0, 0);
    ASSERT_TRUE(patterned) << "a plain strip would not show where the pattern comes from";

    Target t(300, 20);
    constexpr int kTop = 3;
    {
        odj_render_target_scope target(t.tex);
        odj_waveform_canvas_t c = odj_waveform_canvas_for_target();
        c.fill_black(&c);
        c.alert_strip(&c, -10, 30, kTop);    // starts off the left edge: columns 0 .. 19
        c.alert_strip(&c, 130, 1000, kTop);  // runs off the right edge: columns 130 .. 299
        c.alert_strip(&c, 50, 0, kTop);      // no columns
    }
    const std::vector<uint32_t> px = t.pixels();
    for (int x = 0; x < 300; ++x) {
        const bool strip = x < 20 || x >= 130;
        for (int y = 0; y < 20; ++y) {
            const bool in_rows = y >= kTop && y < kTop + r.h;
            const uint32_t want = strip && in_rows ? sprite.at(x % r.w, y - kTop) : 0;
            ASSERT_EQ(px[y * 300 + x] & 0xFFFFFF, want) << x << ", " << y;
        }
    }
}

TEST_F(WaveformCanvasTest, ATargetScopeGivesBackTheTargetItFound) {
    Target outer(8, 8), inner(4, 4);
    SDL_Renderer *r = odj_renderer();
    ASSERT_EQ(SDL_GetRenderTarget(r), nullptr);
    {
        odj_render_target_scope a(outer.tex);
        EXPECT_EQ(SDL_GetRenderTarget(r), outer.tex);
        {
            odj_render_target_scope b(inner.tex);
            EXPECT_EQ(SDL_GetRenderTarget(r), inner.tex);
        }
        EXPECT_EQ(SDL_GetRenderTarget(r), outer.tex) << "not the screen";
        odj_render_target_scope none(nullptr);
        EXPECT_FALSE(none.active());
        EXPECT_EQ(SDL_GetRenderTarget(r), outer.tex);
    }
    EXPECT_EQ(SDL_GetRenderTarget(r), nullptr);
    EXPECT_EQ(odj_new_target_texture(0, 4), nullptr);
}

}  // namespace
