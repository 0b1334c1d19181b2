// Waveforms drawn into a view's own texture: the canvas the waveform nodes draw through, the
// playback view following its deck's head and zoom over a song's waveform file, the thumbnail of
// a whole song, the ratios the zoom bar is fed, and the render target handed back as it was found.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstring>
#include <string>
#include <vector>

#include "oxeldj/signal/deck/odj_dj_deck.h"
#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_node.h"
#include "oxeldj/ui/asset/odj_ui_asset.h"
#include "oxeldj/ui/deck/odj_waveform_view.h"
#include "ui/deck/odj_waveform_canvas.h"
#include "ui_test_support.h"
#include "view_test_deck.h"

namespace {

// The alpha byte is part of both constants, so comparing whole pixels also requires the canvas to
// leave the texture fully opaque.
constexpr uint32_t kOpaqueBlack = 0xFF000000;
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFF;

// A texture the renderer draws into, and its pixels read back as ARGB.
struct Target {
    // Owns the texture until the end of the scope. Creation can yield null, so the test that draws
    // on a Target asserts tex before using it.
    Target(int w, int h) : w(w), h(h), tex(odj_new_target_texture(w, h)) {}
    ~Target() {
        if (tex) SDL_DestroyTexture(tex);
    }
    std::vector<uint32_t> pixels() const {
        // SDL reads from the current render target, so the texture is made current for the read
        // and the earlier target returns when the scope ends. The null rectangle means the whole
        // target, and w * 4 is the row size in bytes.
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
    // If the file can't be loaded, surface stays null, and the test must check that before calling
    // at(). Converting to ARGB8888 gives one 32-bit word per pixel whatever the file's own format,
    // and yields a separate surface, so the atlas can be freed at once.
    explicit AlertSprite(const std::string &atlas_path) {
        SDL_Surface *atlas = SDL_LoadBMP(atlas_path.c_str());
        if (!atlas) return;
        surface = SDL_ConvertSurfaceFormat(atlas, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(atlas);
    }
    ~AlertSprite() {
        if (surface) SDL_FreeSurface(surface);
    }
    // x and y count from the sprite's corner, and its place in the atlas is added here. The pitch
    // is in bytes, so dividing it by 4 gives the row length in pixels. The mask drops alpha.
    uint32_t at(int x, int y) const {
        const odj_ui_asset_rect_t &r = odj_ui_assets[ODJ_UI_ASSET_ALERT_STRIP];
        return static_cast<const uint32_t *>(surface->pixels)[(r.y + y) * (surface->pitch / 4) + r.x + x] & 0xFFFFFF;
    }
    SDL_Surface *surface = nullptr;
};

TEST_F(WaveformCanvasTest, ACanvasCoversTheCurrentTargetAndDrawsOnlyInsideIt) {
    // Wider than the 128 columns of the screen and shorter than its 64 rows, so a canvas that took
    // its size from the screen would fail here.
    Target t(300, 20);
    ASSERT_NE(t.tex, nullptr);
    {
        odj_render_target_scope target(t.tex);
        ASSERT_TRUE(target.active());
        // The canvas takes its size from the target that is current at this moment, so it has to
        // be made inside the scope.
        odj_waveform_canvas_t c = odj_waveform_canvas_for_target();
        EXPECT_EQ(c.w, 300);
        EXPECT_EQ(c.h, 20);
        EXPECT_EQ(c.alert_h, odj_ui_assets[ODJ_UI_ASSET_ALERT_STRIP].h);
        c.fill_black(&c);
        // Both ends are included and may come in either order: 15 and 2 light rows 2 to 15, which
        // is 14 rows.
        c.vline_white(&c, 5, 15, 2);            // either order
        c.vline_white(&c, 7, -100000, 100000);  // far off both edges: the whole column
        c.vline_white(&c, -1, 0, 19);           // beside the canvas: nothing
        c.vline_white(&c, 300, 0, 19);
    }
    // Read after the scope has closed. Every pixel is checked, so a line that spilled into a
    // neighbouring column would be caught as well as a missing one.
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
    // Compares the sprite's top row with its first pixel. If that row were a single colour, a
    // shifted pattern could look the same as a correct one.
    for (int x = 1; x < r.w; ++x) patterned |= sprite.at(x, 0) != sprite.at(0, 0);
    ASSERT_TRUE(patterned) << "a plain strip would not show where the pattern comes from";

    Target t(300, 20);
    constexpr int kTop = 3;
    {
        odj_render_target_scope target(t.tex);
        odj_waveform_canvas_t c = odj_waveform_canvas_for_target();
        c.fill_black(&c);
        // The arguments after the canvas are the first column, the number of columns and the top
        // row. Thirty columns from -10 end at 19, so 20 of them are visible.
        c.alert_strip(&c, -10, 30, kTop);    // starts off the left edge: columns 0 .. 19
        c.alert_strip(&c, 130, 1000, kTop);  // runs off the right edge: columns 130 .. 299
        c.alert_strip(&c, 50, 0, kTop);      // no columns
    }
    const std::vector<uint32_t> px = t.pixels();
    for (int x = 0; x < 300; ++x) {
        const bool strip = x < 20 || x >= 130;
        for (int y = 0; y < 20; ++y) {
            const bool in_rows = y >= kTop && y < kTop + r.h;
            // The pattern is anchored to the canvas and not to the strip's start: column 130 shows
            // sprite column 130 % r.w, although the strip begins there. A strip whose edge moves
            // therefore doesn't drag its pattern along.
            const uint32_t want = strip && in_rows ? sprite.at(x % r.w, y - kTop) : 0;
            ASSERT_EQ(px[y * 300 + x] & 0xFFFFFF, want) << x << ", " << y;
        }
    }
}

// Scopes nest like a stack: each one remembers the target it found and puts that back, so leaving
// the inner scope returns to outer and not to the screen.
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
        // A scope made with no texture reports itself inactive and leaves the current target
        // alone. It ends before scope a does, and the screen must still come back afterwards.
        odj_render_target_scope none(nullptr);
        EXPECT_FALSE(none.active());
        EXPECT_EQ(SDL_GetRenderTarget(r), outer.tex);
    }
    EXPECT_EQ(SDL_GetRenderTarget(r), nullptr);
    // A size with a zero side yields null instead of a texture.
    EXPECT_EQ(odj_new_target_texture(0, 4), nullptr);
}

// ---- The views ------------------------------------------------------------------------------------

constexpr const char *kId = "00112233445566778899aabbccddeeff";
// Converts between points in a waveform file and song positions in samples.
constexpr int kSpp = ODJ_WAVEFORM_PLAYBACK_SAMPLES_PER_POINT;

// A song, its deck's published head and its decoder's length, none of them running: the views read
// no more than that.
class WaveformViewTest : public OdjUiTest {
protected:
    void SetUp() override {
        OdjUiTest::SetUp();
        start_ui();
        // The id names the song and also its waveform file, so the same constant is used here and
        // in write_waveform.
        std::strcpy(song.entity_id, kId);
        decode.state = &decoded;
    }
    // A waveform file of these points, the loudest `norm`.
    void write_waveform(const char *dir, const std::vector<uint8_t> &points, int32_t norm) {
        // The file is the raw header followed directly by one byte per point. It is stored under
        // the song's id in the given directory, and the id is repeated inside the header.
        odj_waveform_header_t h{};
        h.frame_count = int32_t(points.size());
        h.norm_val = norm;
        h.samples_per_point = kSpp;
        std::strcpy(h.song_entity_id, kId);
        write_file(std::string(dir) + "/" + kId, std::string(reinterpret_cast<const char *>(&h), sizeof h) +
                                                     std::string(points.begin(), points.end()));
    }
    // Returns a plain pointer, null when there is no waveform file. The caller has to hand the
    // view to the tree or to an odj_view_ptr.
    odj_view_t *playback(odj_rect_t frame, double zoom = 1.0, odj_waveform_style_t style = ODJ_WAVEFORM_SYM) {
        return odj_new_playback_waveform_view(&frame, style, &view_deck.deck, &decode, &song, false, zoom);
    }
    // The deck holds its head in samples, so point 50 becomes 50 * kSpp.
    void put_head_on_point(double point) { view_deck.dj.head_origin_d = point * kSpp; }
    // Rows lit in a screen column between two rows (top inclusive, bottom exclusive).
    static int lit_rows(int x, int top, int bottom) {
        // Any pixel that isn't black counts, so the waveform and the alert strip are both counted
        // as lit.
        int n = 0;
        for (int y = top; y < bottom; ++y) n += odj_test_screen_pixel(x, y) != 0;
        return n;
    }

    odj_library_song_t song{};
    odj_test_view_deck view_deck;
    odj_decode_node_state_t decoded{};
    odj_pipeline_node_t decode{};
};

TEST_F(WaveformViewTest, ASongWithoutItsWaveformFileGetsNoView) {
    const odj_rect_t frame{0, 0, 100, 20};
    EXPECT_EQ(odj_new_thumb_waveform_view(&frame, &song), nullptr);
    EXPECT_EQ(playback(frame), nullptr);
    // Each file serves its own view only.
    write_waveform(ODJ_WAVEFORM_PLAYBACK_DIR, std::vector<uint8_t>(10, 1), 1);
    // A playback file alone doesn't give a thumbnail, since the two kinds are read from different
    // directories.
    EXPECT_EQ(odj_new_thumb_waveform_view(&frame, &song), nullptr);
    // This view never enters the tree, so the owning pointer frees it at the end of the test.
    odj_view_ptr view(playback(frame));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->type, ODJ_VIEW_WAVEFORM);
}

TEST_F(WaveformViewTest, ThePlaybackViewShowsTheFilesPointsAroundTheDecksHead) {
    // Silence but for a full point (10) and a half point (20), in a song of 200 points.
    std::vector<uint8_t> points(200, 0);
    // The loudest value is given as 200, so 200 fills the whole 32 rows and 100 fills about 16.
    points[10] = 200;
    points[20] = 100;
    write_waveform(ODJ_WAVEFORM_PLAYBACK_DIR, points, 200);
    constexpr int kTop = 10, kH = 32, kCentre = 64;
    odj_view_t *view = playback({0, kTop, 128, kH});
    ASSERT_NE(view, nullptr);
    odj_add_subview(odj_root_view(), view);
    // The strip is centred on the view's middle row, 10 + 16 = 26, and so starts half its own
    // height above that.
    const int alert_top = kTop + kH / 2 - odj_ui_assets[ODJ_UI_ASSET_ALERT_STRIP].h / 2;

    // A point's column is 64 + (point - head) / zoom. With the head on 50, point 10 falls on
    // column 24 at zoom 1 and on column 44 at zoom 2, and the song's first point falls on 14 and
    // 39.
    struct Case {
        double head;     // the point at the centre column
        double zoom;     // points per column
        int full, half;  // the columns of points 10 and 20
        int song_start;  // the first column inside the song
    };
    const Case cases[] = {
        {50, 1, kCentre - 40, kCentre - 30, kCentre - 50},
        {60, 1, kCentre - 50, kCentre - 40, kCentre - 60},  // the head moved: so did the picture
        {50, 2, kCentre - 20, kCentre - 15, kCentre - 25},  // zoomed out twice
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "head " << c.head << ", zoom " << c.zoom);
        put_head_on_point(c.head);
        // Zoom is set on the view's state only. The update has to carry it down to the waveform
        // node, which the last check of the loop confirms.
        odj_waveform_view_state(view)->zoom_val = c.zoom;
        odj_ui_update();
        EXPECT_EQ(lit_rows(c.full, kTop, kTop + kH), kH) << "a full point spans the height";
        const int half = lit_rows(c.half, kTop, kTop + kH);
        // One row of tolerance on either side of 16 allows for rounding about the middle.
        EXPECT_GE(half, kH / 2 - 1);
        EXPECT_LE(half, kH / 2 + 1);
        // The columns beside each peak must be dark, so a peak is exactly one column wide. The
        // centre column is dark too, because the points under the head are silent.
        for (int x : {c.full - 1, c.full + 1, c.half - 1, c.half + 1, c.song_start + 1, kCentre})
            EXPECT_EQ(lit_rows(x, kTop, kTop + kH), 0) << "silent column " << x;
        // One column left of the song's start lies before its first sample, so the strip is drawn
        // there and the rows above it stay dark.
        EXPECT_GT(lit_rows(c.song_start - 1, alert_top, alert_top + 9), 0) << "before the song: the alert strip";
        EXPECT_EQ(lit_rows(c.song_start - 1, kTop, alert_top), 0);
        EXPECT_EQ(lit_rows(kCentre, kTop + kH, 64), 0) << "nothing below the view";
        EXPECT_EQ(odj_waveform_state(odj_waveform_view_state(view)->waveform_node)->zoom_val, c.zoom);
    }
}

TEST_F(WaveformViewTest, APlaybackViewDrawsAtTheHeightItsFrameHasNow) {
    // A half point (20) is drawn about the middle row of whatever height the view has.
    std::vector<uint8_t> points(200, 0);
    points[20] = 100;
    write_waveform(ODJ_WAVEFORM_PLAYBACK_DIR, points, 200);
    constexpr int kTop = 10, kCentre = 64;
    odj_view_t *view = playback({0, kTop, 128, 32});
    ASSERT_NE(view, nullptr);
    odj_add_subview(odj_root_view(), view);
    put_head_on_point(50);
    // With the head on point 50 at zoom 1, point 20 falls 30 columns left of the centre, on column
    // 34.
    const int half = kCentre - 30;
    // The view is shrunk and then grown again. A height remembered from creation would fail at 16,
    // and one that could only shrink would fail at 24.
    for (const int h : {32, 16, 24}) {
        SCOPED_TRACE(h);
        view->frame.h = float(h);
        odj_ui_update();
        // A half-height point leaves the top and bottom quarters dark. At height 32 from row 10 it
        // covers about rows 18 to 33, and the last check allows one extra row for rounding.
        EXPECT_EQ(lit_rows(half, kTop, kTop + h / 4), 0);
        EXPECT_GT(lit_rows(half, kTop + h / 4, kTop + h / 2), 0) << "the upper half of the point, above the middle";
        EXPECT_GT(lit_rows(half, kTop + h / 2, kTop + 3 * h / 4), 0);
        EXPECT_EQ(lit_rows(half, kTop + 3 * h / 4 + 1, 64), 0);
    }
}

TEST_F(WaveformViewTest, TheThumbnailShowsTheWholeSongFromTheBottomEdge) {
    std::vector<uint8_t> points(100, 0);
    points[30] = 80;
    points[60] = 40;
    write_waveform(ODJ_WAVEFORM_THUMB_DIR, points, 80);
    constexpr int kTop = 40, kH = 20;
    // The frame has 100 columns for a file of 100 points, so each point has its own column and
    // point 30 is found at x 30.
    const odj_rect_t frame{0, kTop, 100, kH};
    odj_view_t *view = odj_new_thumb_waveform_view(&frame, &song);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->type, ODJ_VIEW_WAVEFORM);
    odj_add_subview(odj_root_view(), view);
    for (int frame = 0; frame < 2; ++frame) {  // drawn once, shown every frame
        odj_ui_update();
        EXPECT_EQ(lit_rows(30, kTop, kTop + kH), kH);
        // With 80 as the loudest value, 40 gives 10 of the 20 rows. They are rows 50 to 59, as a
        // thumbnail stands on its bottom edge and isn't mirrored about the middle.
        EXPECT_EQ(lit_rows(60, kTop + kH / 2, kTop + kH), kH / 2) << "half the height, from the bottom";
        EXPECT_EQ(lit_rows(60, kTop, kTop + kH / 2), 0);
        for (int x : {0, 29, 31, 59, 61, 99}) EXPECT_EQ(lit_rows(x, kTop, kTop + kH), 0) << x;
    }
}

TEST_F(WaveformViewTest, RatiosOfTheHeadAndTheShownShare) {
    write_waveform(ODJ_WAVEFORM_PLAYBACK_DIR, std::vector<uint8_t>(10, 1), 1);
    odj_view_ptr view(playback({0, 0, 128, 20}));
    ASSERT_NE(view, nullptr);
    odj_waveform_view_state_t *s = odj_waveform_view_state(view.get());
    struct Case {
        const char *what;
        double length, head;
        // center is head / length, and zoom is the share of the song that fits in the frame. For
        // 512 points with the head on 256 that is 0.5, and 128 shown columns of 512 give 0.25.
        double center, zoom;
    };
    const Case cases[] = {
        {"half way through", 512 * kSpp, 256 * kSpp, 0.5, 0.25},  // 128 columns of 256 samples
        {"at the start", 128 * kSpp, 0, 0, 1},
        {"a song of no length", 0, 100, 0, 0},
        {"a length below zero", -5, 100, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // One view serves all the cases, so the ratios must be worked out from the deck and the
        // decoder at each call. A length of zero or less gives 0 for both instead of a division.
        decoded.song_pcm_duration = c.length;
        view_deck.dj.head_origin_d = c.head;
        EXPECT_DOUBLE_EQ(s->get_center_ratio(view.get()), c.center);
        EXPECT_DOUBLE_EQ(s->get_zoom_ratio(view.get()), c.zoom);
    }

    // A thumbnail has neither head nor length.
    write_waveform(ODJ_WAVEFORM_THUMB_DIR, std::vector<uint8_t>(10, 1), 1);
    const odj_rect_t frame{0, 0, 100, 20};
    odj_view_ptr thumb(odj_new_thumb_waveform_view(&frame, &song));
    ASSERT_NE(thumb, nullptr);
    EXPECT_EQ(odj_waveform_view_state(thumb.get())->get_center_ratio(thumb.get()), 0);
    EXPECT_EQ(odj_waveform_view_state(thumb.get())->get_zoom_ratio(thumb.get()), 0);
    odj_view_ptr other(odj_test_probe_view());
    // A view of another kind has no waveform state, so asking for it yields null.
    EXPECT_EQ(odj_waveform_view_state(other.get()), nullptr);
}

TEST_F(WaveformViewTest, RenderingGivesBackTheRenderTargetItFound) {
    write_waveform(ODJ_WAVEFORM_PLAYBACK_DIR, std::vector<uint8_t>(10, 1), 1);
    write_waveform(ODJ_WAVEFORM_THUMB_DIR, std::vector<uint8_t>(10, 1), 1);
    Target elsewhere(128, 64);
    // A texture is made current first because the screen is represented by a null target. Code
    // that simply reset the target to null would otherwise pass unnoticed.
    ASSERT_EQ(SDL_SetRenderTarget(odj_renderer(), elsewhere.tex), 0);
    const odj_rect_t frame{0, 0, 100, 20};
    odj_view_t *thumb = odj_new_thumb_waveform_view(&frame, &song);  // renders as it is made
    ASSERT_NE(thumb, nullptr);
    EXPECT_EQ(SDL_GetRenderTarget(odj_renderer()), elsewhere.tex);
    odj_add_subview(odj_root_view(), thumb);
    odj_add_subview(odj_root_view(), playback(frame));
    // Both views are drawn in this frame, the playback view through its own texture, and the outer
    // target must still be current afterwards.
    frames(1);
    EXPECT_EQ(SDL_GetRenderTarget(odj_renderer()), elsewhere.tex);
    // The target is set back to the screen before elsewhere is destroyed at the end of the test,
    // so the renderer isn't left pointing at it.
    SDL_SetRenderTarget(odj_renderer(), nullptr);
    odj_remove_all_subviews_of(odj_root_view());
    frames(1);
}

}  // namespace
