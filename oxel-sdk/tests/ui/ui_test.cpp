// The UI brought up headless: start-up failures, the frame pushed into the display window, the
// sprite draw, the font lookup and the basic views.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL2_gfxPrimitives.h>
#include <SDL2/SDL_ttf.h>

#include <cmath>
#include <string>
#include <vector>

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_display.h"
#include "oxeldj/system/odj_generation.h"
#include "oxeldj/system/odj_settings.h"
#include "oxeldj/ui/asset/odj_ui_asset.h"
#include "oxeldj/ui/font/odj_font.h"
#include "oxeldj/ui/toolkit/odj_asset_view.h"
#include "oxeldj/ui/toolkit/odj_flag_view.h"
#include "oxeldj/ui/toolkit/odj_knob_view.h"
#include "oxeldj/ui/toolkit/odj_label_view.h"
#include "oxeldj/ui/toolkit/odj_modal_view.h"
#include "oxeldj/ui/toolkit/odj_texture_view.h"
#include "ui_test_support.h"

namespace {

// A view that fills its visible part white.
odj_view_t *white_box(odj_rect_t frame) {
    odj_view_t *v = odj_new_view(&frame);
    v->draw = [](odj_view_t *, odj_view_clip_t *c) {
        // boxColor takes both corners as inclusive, hence the - 1: a box 128 wide from column 0
        // ends at 127, and a 1 x 1 box has equal corners.
        boxColor(odj_renderer(), Sint16(c->dst.x), Sint16(c->dst.y), Sint16(c->dst.x + c->dst.w - 1),
                 Sint16(c->dst.y + c->dst.h - 1), 0xFFFFFFFF);
    };
    return v;
}

}  // namespace

TEST_F(OdjUiTest, AFrameLandsPackedInTheDisplayWindow) {
    start_ui();
    odj_add_subview(odj_root_view(), white_box({0, 0, 1, 1}));  // the top-left pixel only
    odj_ui_update();
    auto *window =
        static_cast<const uint8_t *>(odj_platform_map_window(ODJ_DISPLAY_WINDOW_ADDR, ODJ_DISPLAY_WINDOW_SIZE));
    ASSERT_NE(window, nullptr);
    // The screen's first pixel lands in byte 3 of the window, not byte 0. A white pixel reads 0xFF
    // and a dark one 0x0F, so the low four bits are set either way.
    EXPECT_EQ(window[3], 0xFF);
    int others_dark = 0;
    for (size_t b = 0; b < ODJ_DISPLAY_WINDOW_SIZE; ++b)
        if (b != 3 && window[b] == 0x0F) ++others_dark;
    // Counting the dark bytes, one short of the whole window, shows that the single pixel lit
    // nothing else.
    EXPECT_EQ(others_dark, int(ODJ_DISPLAY_WINDOW_SIZE) - 1);
}

// Every failure must end in an exit with its own status. The exit arrives here as an OdjExitCalled
// exception, so one test can go through all the cases.
TEST_F(OdjUiTest, StartUpExitsWhenTheAtlasOrThePixelatedFaceIsMissing) {
    // A missing file's line names where it was looked for (under the root) and ends.
    struct missing_case {
        const char *left_out;  // nullptr: a video driver that does not exist
        int status;
        std::string printed;
    };
    const missing_case cases[] = {
        {nullptr, 11, "Oxel failed to init graphics lib: "},
        {"fonts/pixelated.ttf", 12,
         "Oxel failed to init system fonts... exiting (tried " + rooted("/root/res/fonts/pixelated.ttf") + ")\n"},
        {"oxel_atlas-32bit.bmp", 12,
         "Oxel failed to init system assets... exiting (tried " + rooted("/root/res/oxel_atlas-32bit.bmp") + ")\n"},
    };
    start_ui();  // a working start-up first: the failed ones replace its renderer
    for (const missing_case &c : cases) {
        // The resources are laid out anew for each case, so a file left out by one is back for the
        // next.
        std::filesystem::remove_all(rooted("/root/res"));
        install_resources(c.left_out ? std::initializer_list<std::string>{c.left_out}
                                     : std::initializer_list<std::string>{});
        if (!c.left_out) {
            // SDL reads SDL_VIDEODRIVER when its video part starts. It is already running from
            // start_ui(), so it has to be shut down before the bad name can take effect.
            SDL_Quit();
            setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
        }
        // Stays -1 if start-up returns without exiting, which matches no case's status.
        int status = -1;
        testing::internal::CaptureStdout();
        try {
            odj_ui_init();
        } catch (const OdjExitCalled &e) {
            status = e.status;
        }
        const std::string printed = testing::internal::GetCapturedStdout();
        // Back to the headless driver before the next case, which must get past the video start to
        // reach its missing file.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        const std::string what = c.left_out ? c.left_out : "video driver";
        EXPECT_EQ(status, c.status) << what;
        if (c.left_out) {
            EXPECT_EQ(printed, c.printed) << what;
            // The old renderer took the atlas with it; what the atlas gives now is a live texture.
            if (SDL_Texture *atlas = odj_asset_atlas()) {
                // SDL_QueryTexture returns 0 only for a texture it still recognises, so a pointer
                // left over from the destroyed renderer would show up here.
                EXPECT_EQ(SDL_QueryTexture(atlas, nullptr, nullptr, nullptr, nullptr), 0) << what;
            }
        } else {
            // Only the start of the line is fixed; what follows the prefix is not compared, apart
            // from the closing newline.
            EXPECT_EQ(printed.rfind(c.printed, 0), 0u) << printed;
            EXPECT_EQ(printed.back(), '\n') << printed;
        }
    }
}

// The earlier generation names the display surface's pixel format once it has made the surface;
// the others say nothing on a start-up that works.
TEST_F(OdjUiTest, StartUpNamesTheSurfaceFormatInTheEarlierGenerationOnly) {
    install_resources();
    const struct {
        odj_sdk_generation_t gen;
        bool named;
    } cases[] = {
        // The earliest first: it makes the root layer only, and each later start-up replaces every layer.
        {ODJ_SDK_GEN_EARLIEST, false},
        {ODJ_SDK_GEN_CURRENT, false},
        {ODJ_SDK_GEN_EARLIER, true},
    };
    for (const auto &c : cases) {
        odj_set_sdk_generation(c.gen);
        // Taken before start-up replaces the current layers, because afterwards nothing else here
        // points to the old ones. In the first round they may be null, hence the check before
        // deleting.
        std::vector<odj_view_t *> layers{odj_root_view(), odj_panel_view(), odj_widget_view()};
        testing::internal::CaptureStdout();
        odj_ui_init();
        const std::string printed = testing::internal::GetCapturedStdout();
        ASSERT_NE(odj_ui_surface(), nullptr);
        const std::string name = SDL_GetPixelFormatName(odj_ui_surface()->format->format);
        EXPECT_NE(name, "SDL_PIXELFORMAT_UNKNOWN");
        // The whole output is compared, so any other line printed by a working start-up fails as
        // well.
        EXPECT_EQ(printed, c.named ? "Surface format: " + name + "\n" : "") << c.gen;
        // Each start-up made its own layers.
        for (odj_view_t *layer : layers)
            if (layer) odj_delete_view(layer);
        // Deleted views otherwise wait for the end of a frame, and no frame runs in this test.
        odj_view_free_deleted();
    }
    odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
}

// The panel deck and the widgets come after the layers they live under; the crash log only after
// a crash, only when setting 600 asks for it, and only in a generation with a crash notice; the
// minimal start-up runs none of them.
TEST_F(OdjUiTest, StartUpRunsTheHooksInOrderAndTheCrashLogOnlyWhenAsked) {
    // Static, so that the hooks' lambdas can reach it without capturing anything.
    static std::vector<std::string> calls;
    // Each hook records whether what it depends on was there when it ran, so the expected lists
    // check the order against the layers as well as the order among the hooks.
    odj_ui_set_panel_init_hook([] { calls.push_back(odj_panel_view() && odj_renderer() ? "panel" : "panel early"); });
    odj_ui_set_widget_init_hook([] { calls.push_back(odj_widget_view() ? "widget" : "widget early"); });
    odj_ui_set_crash_log_hook([] { calls.push_back("crash log"); });
    // The cases below write a setting, so the settings are brought up first.
    ASSERT_EQ(odj_settings_init(), ODJ_ERROR_OKAY);
    install_resources();
    struct crash_case {
        odj_sdk_generation_t gen;
        bool crashed, show_setting;
        std::vector<std::string> want;
    };
    // Only the third case meets all three conditions. The second lacks the setting, the first
    // lacks the crash, and the last two use generations without the notice.
    const crash_case cases[] = {
        {ODJ_SDK_GEN_CURRENT, false, true, {"panel", "widget"}},
        {ODJ_SDK_GEN_CURRENT, true, false, {"panel", "widget"}},
        {ODJ_SDK_GEN_CURRENT, true, true, {"panel", "widget", "crash log"}},
        // The earlier generation has no crash notice, so it never looks for a crash.
        {ODJ_SDK_GEN_EARLIER, true, true, {"panel", "widget"}},
        // The earliest makes the root layer alone: its panel hook (its own panels) finds no panel
        // layer, and it makes no widgets and has no crash notice.
        {ODJ_SDK_GEN_EARLIEST, true, true, {"panel early"}},
    };
    for (const crash_case &c : cases) {
        odj_set_sdk_generation(c.gen);
        // Flag and setting are both written every round, so neither carries over from the case
        // before.
        odj_setting_set_crash_flag(c.crashed);
        ASSERT_EQ(odj_setting_set_bool(ODJ_SETTING_DEBUG_SHOW_CRASH, c.show_setting), ODJ_ERROR_OKAY);
        calls.clear();
        odj_ui_init();
        EXPECT_EQ(calls, c.want) << c.gen << c.crashed << c.show_setting;
        const bool layered = c.gen != ODJ_SDK_GEN_EARLIEST;
        EXPECT_EQ(odj_panel_view() != nullptr, layered) << c.gen;
        EXPECT_EQ(odj_widget_view() != nullptr, layered) << c.gen;
        // Collected now because the minimal start-up below puts a new root in place of this one;
        // that one joins the list after it is made.
        std::vector<odj_view_t *> layers{odj_root_view(), odj_panel_view(), odj_widget_view()};
        calls.clear();
        odj_ui_min_init();
        EXPECT_TRUE(calls.empty());
        // Each start-up made its own layers; this test starts up again and again.
        layers.push_back(odj_root_view());
        for (odj_view_t *layer : layers)
            if (layer) odj_delete_view(layer);
        odj_view_free_deleted();
    }
    odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
    // The loop has deleted the last start-up's layers too, so the view stack is set up afresh
    // before the fixture tears down.
    odj_view_stack_init();
    // The hooks write to this test's list and would otherwise still run at a later test's
    // start-up.
    odj_ui_set_panel_init_hook(nullptr);
    odj_ui_set_widget_init_hook(nullptr);
    odj_ui_set_crash_log_hook(nullptr);
}

// The first half shows that the capitals have a face of their own; the second takes away that face
// and the 9 one and goes through the fallbacks.
TEST_F(OdjUiTest, FontLookupWithAndWithoutTheCapitalsFace) {
    start_ui();
    TTF_Font *pix8 = odj_font(ODJ_FONT_6), *pix15 = odj_font(ODJ_FONT_12), *pix24 = odj_font(ODJ_FONT_18);
    ASSERT_TRUE(pix8 && pix15 && pix24);
    EXPECT_NE(odj_font(ODJ_FONT_6_CAPS), pix8);
    EXPECT_NE(odj_font(ODJ_FONT_12_CAPS), pix15);
    EXPECT_NE(odj_font(ODJ_FONT_9), nullptr);

    std::filesystem::remove(rooted("/root/res/fonts/pixelsix14.ttf"));
    std::filesystem::remove(rooted("/root/res/fonts/lo-res09-nar.ttf"));
    // False means success here. The two removed faces are optional: loading goes on without them.
    ASSERT_FALSE(odj_font_init());
    // Fetched again, since the fonts have just been loaded anew and the table must compare with
    // the present ones.
    pix8 = odj_font(ODJ_FONT_6), pix15 = odj_font(ODJ_FONT_12), pix24 = odj_font(ODJ_FONT_18);
    // The id is a plain int so that the table can also hold values outside the enum.
    struct lookup {
        int id;
        TTF_Font *want;
    };
    // Capitals fall back to the plain face of their own size. ODJ_FONT_9 alone gives null, while
    // its bold form gives the 6 face, as do the ids 99 and -1.
    const lookup table[] = {
        {ODJ_FONT_6, pix8},
        {ODJ_FONT_6_CAPS, pix8},
        {ODJ_FONT_6_BOLD, pix8},
        {ODJ_FONT_9, nullptr},
        {ODJ_FONT_9_BOLD, pix8},
        {ODJ_FONT_12, pix15},
        {ODJ_FONT_12_CAPS, pix15},
        {ODJ_FONT_18, pix24},
        {ODJ_FONT_18_CAPS, pix24},
        {99, pix8},
        {-1, pix8},
    };
    for (const lookup &l : table) EXPECT_EQ(odj_font(static_cast<odj_font_t>(l.id)), l.want) << l.id;
    EXPECT_EQ(TTF_FontHeight(pix8) < TTF_FontHeight(pix15), true);
}

TEST_F(OdjUiTest, LabelSizesFollowTheRenderedText) {
    start_ui();
    int w = 0, h = 0;
    TTF_SizeText(odj_font(ODJ_FONT_6), "PLAY 128", &w, &h);
    odj_view_t *label = odj_new_label_view("PLAY 128", ODJ_FONT_6, ODJ_JUSTIFY_LEFT, 0xFFFFFFFF);
    EXPECT_EQ(label->type, ODJ_VIEW_LABEL);
    EXPECT_EQ(label->frame.w, w);
    EXPECT_EQ(label->frame.h, h);

    int bw = 0, bh = 0;
    // An empty text is stored as a single blank, so the label keeps a line's height and a blank's
    // width and does not collapse to nothing.
    TTF_SizeText(odj_font(ODJ_FONT_6), " ", &bw, &bh);
    odj_view_t *empty = odj_new_label_view("", ODJ_FONT_6, ODJ_JUSTIFY_LEFT, 0xFFFFFFFF);
    EXPECT_STREQ(static_cast<odj_label_state_t *>(empty->state)->str, " ");
    EXPECT_EQ(empty->frame.w, bw);
    EXPECT_EQ(empty->frame.h, bh);

    // A vertical label has the same text turned on its side, so width and height change places. An
    // empty one gets no blank in its stead and measures 0 x 0.
    odj_view_t *vert = odj_new_label_vert_view("PLAY 128", ODJ_FONT_6, ODJ_JUSTIFY_LEFT, 0xFFFFFFFF);
    EXPECT_EQ(vert->frame.w, h);
    EXPECT_EQ(vert->frame.h, w);
    odj_view_t *vert_empty = odj_new_label_vert_view("", ODJ_FONT_6, ODJ_JUSTIFY_LEFT, 0xFFFFFFFF);
    EXPECT_EQ(vert_empty->frame.w, 0);
    EXPECT_EQ(vert_empty->frame.h, 0);

    std::filesystem::remove(rooted("/root/res/fonts/lo-res09-nar.ttf"));
    ASSERT_FALSE(odj_font_init());
    odj_view_t *no_font = odj_new_label_view("x", ODJ_FONT_9, ODJ_JUSTIFY_LEFT, 0xFFFFFFFF);
    // Without a font the label is still made, with no width and no texture, so callers get a view
    // they can add and draw.
    EXPECT_EQ(no_font->frame.w, 0);
    EXPECT_EQ(static_cast<odj_label_state_t *>(no_font->state)->tex, nullptr);

    for (odj_view_t *v : {label, empty, vert, vert_empty, no_font}) odj_add_subview(odj_root_view(), v);
    odj_ui_update();  // every kind draws without a texture as well as with one
    odj_remove_all_subviews_of(odj_root_view());
    // Removed views are freed at the end of a frame, so one more is run.
    odj_ui_update();
}

TEST_F(OdjUiTest, ALabelDrawsItsTextAndClipsIt) {
    start_ui();
    odj_view_t *label = odj_new_label_view("MMMM", ODJ_FONT_12, ODJ_JUSTIFY_LEFT, 0xFFFFFFFF);
    // Four columns hang off the left edge of the screen, so the visible part must start at column
    // 4 of the text, which the clip check at the end confirms.
    label->frame.x = -4;
    odj_add_subview(odj_root_view(), label);
    odj_ui_update();
    int lit = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x) lit += (odj_test_screen_pixel(x, y) & 0xFF) == 0xFF;
    EXPECT_GT(lit, 10);
    EXPECT_EQ(label->subview_clip.src.x, 4);
}

// Compares the screen with the atlas file pixel by pixel, once at the sprite's own size and once
// doubled.
TEST_F(OdjUiTest, SpriteDrawCopiesAndStretchesFromTheAtlas) {
    start_ui();
    SDL_Surface *atlas = SDL_LoadBMP(rooted("/root/res/oxel_atlas-32bit.bmp").c_str());
    ASSERT_NE(atlas, nullptr);
    // Converted to the display surface's format, so that pixels can be compared as raw values.
    SDL_Surface *atlas32 = SDL_ConvertSurface(atlas, odj_ui_surface()->format, 0);
    SDL_FreeSurface(atlas);
    const odj_ui_asset_rect_t r = odj_ui_assets[ODJ_UI_ASSET_OXEL];
    auto atlas_px = [&](int x, int y) {
        // The pitch is in bytes and a pixel takes 4, so a quarter of it is the step from row to
        // row. The mask leaves the top byte out of the comparison.
        return static_cast<uint32_t *>(atlas32->pixels)[y * (atlas32->pitch / 4) + x] & 0xFFFFFF;
    };

    odj_view_stack_clear_screen();
    odj_ui_asset_draw(ODJ_UI_ASSET_OXEL, {10.9f, 5, float(r.w), float(r.h)});       // truncated to 10
    odj_ui_asset_draw(ODJ_UI_ASSET_OXEL, {40, 5, float(2 * r.w), float(2 * r.h)});  // twice the size
    // SDL may hold draws back in a batch; without the flush the surface could still lack them when
    // its pixels are read.
    SDL_RenderFlush(odj_renderer());
    int same = 0, stretched_same = 0, lit = 0;
    for (int y = 0; y < r.h; ++y)
        for (int x = 0; x < r.w; ++x) {
            const uint32_t want = atlas_px(r.x + x, r.y + y);
            same += (odj_test_screen_pixel(10 + x, 5 + y) & 0xFFFFFF) == want;
            // Each source pixel becomes a 2 x 2 block, checked at its top-left and bottom-right
            // corners: source (3, 1) must show at (46, 7) and (47, 8).
            stretched_same += (odj_test_screen_pixel(40 + 2 * x, 5 + 2 * y) & 0xFFFFFF) == want &&
                              (odj_test_screen_pixel(41 + 2 * x, 6 + 2 * y) & 0xFFFFFF) == want;
            // A sprite with no lit pixel would match a blank screen, so the picture itself is
            // checked too.
            lit += (atlas_px(r.x + x, r.y + y) & 0xFF) != 0;
        }
    SDL_FreeSurface(atlas32);
    EXPECT_GT(lit, 0) << "the sprite has a picture";
    EXPECT_EQ(same, r.w * r.h);
    EXPECT_EQ(stretched_same, r.w * r.h);
}

// Three knob types side by side: what each builds when made, which values it stores, and how a
// value becomes a position on a 48-pixel track.
TEST_F(OdjUiTest, KnobCases) {
    start_ui();
    const odj_rect_t frame{10, 10, 48, 5};
    odj_view_t *unity = odj_new_knob_view(ODJ_KNOB_TYPE_DET_UNITY, &frame);
    odj_view_t *middle = odj_new_knob_view(ODJ_KNOB_TYPE_DET_MIDDLE, &frame);
    odj_view_t *filt = odj_new_knob_view(ODJ_KNOB_TYPE_FILT_BI, &frame);
    for (odj_view_t *v : {unity, middle, filt}) odj_add_subview(odj_root_view(), v);
    auto *unity_s = static_cast<odj_knob_state_t *>(unity->state);
    auto *middle_s = static_cast<odj_knob_state_t *>(middle->state);
    auto *filt_s = static_cast<odj_knob_state_t *>(filt->state);
    EXPECT_EQ(unity->subview_count, 4);
    EXPECT_EQ(unity_s->detent->frame.x, 34) << "round(0.7 x 48)";
    EXPECT_EQ(middle->subview_count, 0);
    EXPECT_EQ(filt->subview_count, 2);

    struct set_case {
        odj_view_t *knob;
        double in;
        float stored;
    };
    // The first type is cut at 1 but keeps -0.25, the middle-detent one is held between -1 and 1,
    // and the filter one stores what it is given, even -7.5.
    for (const set_case &c : {set_case{unity, 1.5, 1.0f}, set_case{unity, -0.25, -0.25f}, set_case{middle, 2.0, 1.0f},
                              set_case{middle, -3.0, -1.0f}, set_case{filt, -7.5, -7.5f}}) {
        odj_knob_view_set_val(c.knob, c.in);
        EXPECT_EQ(static_cast<odj_knob_state_t *>(c.knob->state)->val, c.stored) << c.in;
    }

    // Set again because the table above left this knob at -0.25. The stored value is 1, so the
    // tape is 48 wide; 0.5 then gives 24.
    odj_knob_view_set_val(unity, 1.5);
    odj_ui_update();
    EXPECT_EQ(unity_s->tape->frame.w, 48) << "1.5 shows a full bar";
    EXPECT_EQ(unity_s->edge->frame.x, 48);
    odj_knob_view_set_val(unity, 0.5);
    odj_ui_update();
    EXPECT_EQ(unity_s->tape->frame.w, 24);

    struct filt_case {
        double val;
        odj_ui_asset_t sprite;
        float x;
    };
    const float lp_w = float(odj_ui_assets[ODJ_UI_ASSET_DJ_KNOB_FILT_LP_VAL].w);
    // Close to zero on either side the filter shows the X at 20. Positive values put the high-pass
    // sprite at the rounded value times 48: 0.02 gives 0.96, so 1. Negative ones are measured from
    // the right end and place the low-pass sprite by its right edge: at -0.5 that edge is at -24 +
    // 48 = 24.
    for (const filt_case &c :
         {filt_case{0.005, ODJ_UI_ASSET_DJ_X, 20}, filt_case{0.02, ODJ_UI_ASSET_DJ_KNOB_FILT_HP_VAL, 1},
          filt_case{0.5, ODJ_UI_ASSET_DJ_KNOB_FILT_HP_VAL, 24},
          filt_case{-0.5, ODJ_UI_ASSET_DJ_KNOB_FILT_LP_VAL, std::round(-24 + 48 - lp_w)},
          filt_case{-0.005, ODJ_UI_ASSET_DJ_X, 20}}) {
        odj_knob_view_set_val(filt, c.val);
        odj_ui_update();
        // Read through the state on every pass, since a change of sprite replaces the tape view.
        auto *tape = static_cast<odj_asset_view_state_t *>(filt_s->tape->state);
        EXPECT_EQ(tape->asset_rect.x, odj_ui_assets[c.sprite].x) << c.val;
        EXPECT_EQ(tape->asset_rect.y, odj_ui_assets[c.sprite].y) << c.val;
        EXPECT_EQ(filt_s->tape->frame.x, c.x) << c.val;
        EXPECT_EQ(filt->subview_count, 2) << "the old tape leaves as the new one comes";
    }
    EXPECT_EQ(middle_s->bg, nullptr);
}

TEST_F(OdjUiTest, AModalSlidesUpAndForwardsOnlyWhenItHoldsAScreen) {
    // The slide below is counted in frames, and the counts are for this refresh rate.
    odj_ui_set_refresh_hz(115);
    start_ui();
    // White behind the modal, so that its black area can be told from an empty screen.
    odj_add_subview(odj_root_view(), white_box({0, 0, 128, 64}));
    odj_view_t *modal = odj_new_modal_view(odj_modal_rect());
    EXPECT_EQ(modal->type, ODJ_VIEW_MODAL);
    // Screen rows run from 0 to 63, so at 65 the modal is wholly out of sight.
    EXPECT_EQ(modal->frame.y, 65);
    EXPECT_EQ(modal->frame.w, 128);
    odj_push_subview(odj_root_view(), modal, true);

    odj_test_post_ui_event(ODJ_UI_CONTROL_JOG_ADJUST_0, 1);  // nothing to forward to
    odj_ui_update();
    // The first frame leaves the modal where it was; the slide is over after the 21 that follow.
    EXPECT_EQ(modal->frame.y, 65);
    EXPECT_EQ(odj_test_screen_pixel(64, 32) & 0xFF, 0xFFu) << "the modal is still below the screen";
    for (int i = 0; i < 21; ++i) odj_ui_update();
    EXPECT_EQ(modal->frame.y, 0);
    EXPECT_EQ(odj_test_screen_pixel(64, 32) & 0xFFFFFF, 0u) << "the modal's visible part is black";

    static int forwarded;
    forwarded = 0;
    odj_view_t *inner = odj_test_probe_view();
    inner->handle_control_event = [](odj_view_t *, odj_control_event_t *) { ++forwarded; };
    // With a view of its own inside, the modal has somewhere to pass events on to.
    odj_add_subview(modal, inner);
    odj_test_post_ui_event(ODJ_UI_CONTROL_JOG_ADJUST_0, 1);
    odj_ui_update();
    EXPECT_EQ(forwarded, 1);

    // Added to the root after the modal, this view gets the event first and marks it blocked, so
    // the count stays at 1.
    odj_view_t *blocker = odj_test_probe_view();
    blocker->handle_control_event = [](odj_view_t *, odj_control_event_t *e) { e->blocked = true; };
    odj_add_subview(odj_root_view(), blocker);
    odj_test_post_ui_event(ODJ_UI_CONTROL_JOG_ADJUST_0, 1);
    odj_ui_update();
    EXPECT_EQ(forwarded, 1) << "a blocked event is not forwarded";
}

TEST_F(OdjUiTest, FlagsBuildTheirTabEveryDraw) {
    start_ui();
    odj_view_t *norm = odj_new_flag_view(ODJ_FLAG_TYPE_CUE_NORM, "A");
    odj_view_t *bar = odj_new_flag_view(ODJ_FLAG_TYPE_BAR, "12");
    odj_view_t *mini = odj_new_flag_view(ODJ_FLAG_TYPE_CUE_MINI, "B");
    odj_view_t *text = odj_new_flag_view(ODJ_FLAG_TYPE_TEXT, "C");
    mini->frame.x = 60;
    // Taken before the first draw, to compare with the width after each one.
    const float bar_w = bar->frame.w;
    for (odj_view_t *v : {norm, bar, mini, text}) {
        EXPECT_EQ(v->type, ODJ_VIEW_LABEL);
        EXPECT_GT(v->frame.w, 0);
        odj_add_subview(odj_root_view(), v);
    }
    int lw = 0, lh = 0;
    TTF_SizeText(odj_font(ODJ_FONT_6), "A", &lw, &lh);
    // Several frames, because the tab is made anew on each: parts that piled up would give 8 and
    // then 12 subviews, and a width added to itself would grow by 7 each time.
    for (int i = 0; i < 3; ++i) {
        odj_ui_update();
        EXPECT_EQ(norm->frame.w, lw + 7);
        EXPECT_EQ(norm->subview_count, 4);
        EXPECT_EQ(bar->subview_count, 4);
        EXPECT_EQ(bar->frame.w, bar_w) << "a bar flag keeps its width";
        EXPECT_EQ(mini->subview_count, 0);
        EXPECT_EQ(text->subview_count, 0);
    }
}

TEST_F(OdjUiTest, FlagTabGeometryByType) {
    start_ui();
    int lw = 0, lh = 0;
    TTF_SizeText(odj_font(ODJ_FONT_6), "A", &lw, &lh);
    constexpr int kLabel = -1;
    struct part {
        int asset;  // kLabel: the text label
        float x, y;
        float w;  // 0: the sprite's own width
    };
    struct flag_case {
        odj_flag_type_t type;
        float frame_w;  // 0: the text's width, unchanged
        std::vector<part> parts;
    };
    const float l = float(lw);
    // Positions follow from the text width l. For the first type the left piece covers l + 5
    // pixels, the right piece starts there and the flag is l + 7 wide: with l = 5 these are 10, 10
    // and 12. The parts stand in the order of the flag's subview list, which the loop below walks
    // in step.
    const flag_case cases[] = {
        {ODJ_FLAG_TYPE_CUE_NORM,
         l + 7,
         {{ODJ_UI_ASSET_CUEPOINT_L, 0, 0, l + 5},
          {ODJ_UI_ASSET_CUEPOINT_R, l + 5, 0, 0},
          {ODJ_UI_ASSET_PLAY_SM, 2, 3, 0},
          {kLabel, 6, 0, 0}}},
        {ODJ_FLAG_TYPE_CUE_LOOP,
         l + 9,
         {{ODJ_UI_ASSET_CUEPOINT_L, 0, 0, l + 7},
          {ODJ_UI_ASSET_CUEPOINT_R, l + 7, 0, 0},
          {ODJ_UI_ASSET_LOOP_SM, 2, 3, 0},
          {kLabel, 8, 0, 0}}},
        {ODJ_FLAG_TYPE_CUE_NORM_TOP,
         l + 6,
         {{ODJ_UI_ASSET_CUEPOINT_L, 0, 0, l + 4},
          {ODJ_UI_ASSET_CUEPOINT_R, l + 4, 0, 0},
          {ODJ_UI_ASSET_PLAY_SM, 2, 3, 0},
          {kLabel, 5, 0, 0}}},
        {ODJ_FLAG_TYPE_CUE_NORM_BOTTOM,
         l + 8,
         {{ODJ_UI_ASSET_DJ_CUEPOINT_L_BOTTOM, 0, 0, l + 5},
          {ODJ_UI_ASSET_DJ_CUEPOINT_R_BOTTOM, l + 5, 0, 0},
          {ODJ_UI_ASSET_PLAY_SM, 3, 5, 0},
          {kLabel, 6, 2, 0}}},
        {ODJ_FLAG_TYPE_BAR,
         0,
         {{ODJ_UI_ASSET_BG_FLAG_L, 0, 1, 0},
          {ODJ_UI_ASSET_BG_FLAG_C, 7, 0, l - 1},
          {ODJ_UI_ASSET_BG_FLAG_R, l + 6, 0, 0},
          {kLabel, 7, 0, 0}}},
        {ODJ_FLAG_TYPE_CUE_LOOP_TOP, 0, {}},
        {ODJ_FLAG_TYPE_CUE_LOOP_BOTTOM, 0, {}},
    };
    for (const flag_case &c : cases) {
        const std::string what = "flag type " + std::to_string(c.type);
        odj_view_t *flag = odj_new_flag_view(c.type, "A");
        // Read before the first draw, as drawing widens most of the cue flags; the types with
        // frame_w 0 must still have this width afterwards.
        const float text_w = flag->frame.w;
        odj_add_subview(odj_root_view(), flag);
        odj_ui_update();
        EXPECT_EQ(flag->frame.w, c.frame_w > 0 ? c.frame_w : text_w) << what;
        // An ASSERT, since the loop below follows one subview per part and would run off the end
        // of a shorter list.
        ASSERT_EQ(flag->subview_count, int(c.parts.size())) << what;
        odj_view_t *sub = flag->subviews;
        for (const part &p : c.parts) {
            if (p.asset == kLabel) {
                EXPECT_EQ(sub->type, ODJ_VIEW_LABEL) << what;
            } else {
                const odj_ui_asset_rect_t &r = odj_ui_assets[p.asset];
                auto *a = static_cast<odj_asset_view_state_t *>(sub->state);
                EXPECT_EQ(sub->type, ODJ_VIEW_ASSET) << what;
                EXPECT_EQ(a->asset_rect.x, r.x) << what << ", sprite " << p.asset;
                EXPECT_EQ(a->asset_rect.y, r.y) << what << ", sprite " << p.asset;
                EXPECT_EQ(sub->frame.w, p.w > 0 ? p.w : float(r.w)) << what << ", sprite " << p.asset;
            }
            EXPECT_EQ(sub->frame.x, p.x) << what << ", part " << p.asset;
            EXPECT_EQ(sub->frame.y, p.y) << what << ", part " << p.asset;
            sub = sub->next;
        }
        // Takes the flag away before the next type is drawn; the update after the loop lets the
        // last one go.
        odj_remove_subview_of(odj_root_view(), flag);
    }
    odj_ui_update();
}

TEST_F(OdjUiTest, SharedRectsTexturesAndIntersection) {
    // Asking twice must give the same pointer, so callers share one rectangle. None of the checks
    // down to the intersections needs a started UI.
    EXPECT_EQ(odj_screen_rect(), odj_screen_rect());
    EXPECT_EQ(odj_dialog_rect()->w, 100);
    EXPECT_EQ(odj_dj_deck_page_rect(), odj_dj_deck_page_rect());
    EXPECT_EQ(odj_menu_rect_sm()->x, 63);
    // Edges count as part of a rectangle: one starting at 10 meets one that ends at 0 + 10, even
    // at a single corner, and one starting at 11 does not.
    const odj_rect_t a{0, 0, 10, 10}, touching{10, 10, 5, 5}, apart{11, 0, 5, 5};
    EXPECT_TRUE(odj_ui_intersect(&a, &touching));
    EXPECT_FALSE(odj_ui_intersect(&a, &apart));

    start_ui();
    EXPECT_EQ(odj_ui_texture_from_bmp(rooted("/root/res/none.bmp").c_str()), nullptr);
    SDL_Texture *atlas = odj_ui_texture_from_bmp(rooted("/root/res/oxel_atlas-32bit.bmp").c_str());
    ASSERT_NE(atlas, nullptr);
    int w = 0, h = 0;
    SDL_QueryTexture(atlas, nullptr, nullptr, &w, &h);
    EXPECT_GE(w, 385);
    EXPECT_GE(h, 512);
    odj_view_t *tex = odj_new_texture_view(atlas, 20, 10);  // owns the texture from here
    EXPECT_EQ(tex->type, ODJ_VIEW_BASE);
    odj_add_subview(odj_root_view(), tex);
    odj_ui_update();
    // The view goes at the end of the next frame and takes its texture along, so the test does not
    // destroy the texture itself.
    odj_remove_subview_of(odj_root_view(), tex);
    odj_ui_update();
}

TEST_F(OdjUiTest, ShutdownScreenShowsTheSnoozeSprite) {
    start_ui();
    odj_ui_deinit();
    auto *window =
        static_cast<const uint8_t *>(odj_platform_map_window(ODJ_DISPLAY_WINDOW_ADDR, ODJ_DISPLAY_WINDOW_SIZE));
    ASSERT_NE(window, nullptr);
    int outside_dark = 0, inside_lit = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x) {
            // The window's bytes are not in screen order, so the pixel's index, row * 128 +
            // column, is translated to the byte that holds it.
            const uint8_t b = window[odj_display_window_byte(y * 128 + x)];
            const bool inside = x >= 60 && x < 67 && y >= 29 && y < 36;
            if (!inside) outside_dark += b == 0x0F;
            if (inside) inside_lit += b != 0x0F;
        }
    // The box spans columns 60 to 66 and rows 29 to 35, 7 x 7 = 49 pixels; the other 8192 - 49 =
    // 8143 must all be dark.
    EXPECT_EQ(outside_dark, 128 * 64 - 49);
    EXPECT_GT(inside_lit, 0);
}
