// The overlays over a deck's waveform window besides the beat grids: a flag per cue point in the
// window, the active loop as a hatch or a dotted line, and the nudge arrows.
#include <gtest/gtest.h>
#include <algorithm>

#include <SDL2/SDL.h>

#include <cstdio>
#include <string>
#include <vector>

#include "library/library_fixture.h"
#include "oxeldj/library/odj_library_cuepoint.h"
#include "oxeldj/signal/deck/odj_dj_deck.h"
#include "oxeldj/ui/deck/odj_cuepoint_view.h"
#include "oxeldj/ui/deck/odj_loop_view.h"
#include "oxeldj/ui/deck/odj_nudge_view.h"
#include "oxeldj/ui/toolkit/odj_asset_view.h"
#include "oxeldj/ui/toolkit/odj_flag_view.h"
#include "support/odj_alloc_hook.h"
#include "ui_test_support.h"
#include "view_test_deck.h"

namespace {

// At zoom 1 a column is 256 samples; the head sits at column 64 of a 128-wide overlay.
constexpr double kCol = 256;
constexpr double kHead = 1000 * kCol;

// The deck, with its loops placed in columns away from the head.
struct dj_deck_t : odj_test_view_deck {
    explicit dj_deck_t(double head) : odj_test_view_deck(head) {}
    void loop(double from, double to) { odj_test_view_deck::loop(kHead + from * kCol, kHead + to * kCol); }
};

// ---- nudge arrows -------------------------------------------------------------------------------------------

using NudgeViewTest = OdjViewTreeTest;

TEST_F(NudgeViewTest, ArrowsStandOutFromTheCentreByTheNudgeRate) {
    dj_deck_t deck(0);
    odj_view_t *nudge = odj_new_nudge_view(&deck.deck);
    ASSERT_NE(nudge, nullptr);
    odj_add_subview(odj_root_view(), nudge);
    const auto *s = static_cast<odj_nudge_state_t *>(nudge->state);
    const struct {
        double rate;
        float left, right;
    } cases[] = {
        {30, -10, 67},                    // a tenth of the rate right of the centre, the other arrow just off
        {5, -10, 64.5f},                  // the weakest nudge shown
        {-30, 56, -10},                   // a tenth of the rate left of the centre, less the arrow's 5
        {-5, 58.5f, -10}, {0, -20, -20},  // both parked off screen
        {4.9, -20, -20},  {-4.9, -20, -20}, {NAN, -20, -20},
    };
    for (const auto &c : cases) {
        deck.deck.controls.platter.slip.tempo_nudge_rate = c.rate;
        frames(1);
        EXPECT_EQ(s->arrow_l->frame.x, c.left) << c.rate;
        EXPECT_EQ(s->arrow_r->frame.x, c.right) << c.rate;
    }
}

TEST_F(NudgeViewTest, AFailedAllocationLeavesNothingBehind) {
    if (!odj_test::kAllocHooked) GTEST_SKIP() << "allocations are failed in the plain build";
    dj_deck_t deck(0);
    for (int nth = 1;; ++nth) {
        bool made = false;
        const odj_test::AllocCounts c = odj_test::count_calls(
            [&] {
                odj_view_ptr view(odj_new_nudge_view(&deck.deck));
                made = view != nullptr;
                if (made) {
                    EXPECT_EQ(view->subview_count, 2);
                }
            },
            nth);
        EXPECT_EQ(c.allocs, c.frees) << "allocation " << nth << " failing";
        if (!c.failed) break;
        EXPECT_FALSE(made) << "allocation " << nth << " failing";
        ASSERT_LT(nth, 20);
    }
}

// ---- loop --------------------------------------------------------------------------------------------------

class LoopViewTest : public OdjViewTreeTest {
protected:
    odj_view_t *loop_view(dj_deck_t &deck, odj_loop_view_type_t type, float w = 128, double zoom = 1) {
        const odj_rect_t frame{0, 0, w, 20};
        odj_view_t *v = odj_new_loop_view(&frame, &deck.deck, type, zoom);
        odj_add_subview(odj_root_view(), v);
        return v;
    }
};

// The hatch covers the loop's columns, cut to the overlay and never wider than its sprite.
TEST_F(LoopViewTest, TheEditorsHatchCoversTheVisiblePartOfTheLoop) {
    const float hatch_w = float(odj_ui_assets[ODJ_UI_ASSET_SM_HATCH_TEX].w);
    const struct {
        const char *name;
        double from, to;  // columns from the head
        float w;          // the overlay's
        std::vector<odj_rect_t> hatch;
    } cases[] = {
        {"inside", -10, 20, 128, {{54, 0, 30, 20}}},
        {"reaching off the left", -100, 5, 128, {{0, 0, 69, 20}}},
        {"reaching off the right", 30, 1e6, 128, {{94, 0, 34, 20}}},
        {"longer than the window", -1e9, 1e9, 128, {{0, 0, 128, 20}}},
        {"longer than a wide overlay", -1e9, 1e9, 300, {{0, 0, hatch_w, 20}}},
        {"wholly left", -200, -70, 128, {}},
        {"wholly right", 70, 200, 128, {}},
    };
    for (const auto &c : cases) {
        dj_deck_t deck(kHead);
        deck.loop(c.from, c.to);
        odj_view_t *v = loop_view(deck, ODJ_LOOP_VIEW_TYPE_EDIT, c.w);
        frames(2);  // replaced, not added to
        std::vector<odj_rect_t> hatch;
        for (odj_view_t *h = v->subviews; h; h = h->next) {
            EXPECT_EQ(h->type, ODJ_VIEW_ASSET);
            hatch.push_back(h->frame);
        }
        ASSERT_EQ(hatch.size(), c.hatch.size()) << c.name;
        for (size_t i = 0; i < hatch.size(); ++i) {
            EXPECT_EQ(hatch[i].x, c.hatch[i].x) << c.name;
            EXPECT_EQ(hatch[i].w, c.hatch[i].w) << c.name;
            EXPECT_EQ(hatch[i].h, c.hatch[i].h) << c.name;
        }
        odj_remove_subview_of(odj_root_view(), v);
    }
}

TEST_F(LoopViewTest, NoLoopNoZoomOrHiddenShowsNothing) {
    dj_deck_t deck(kHead);
    deck.loop(-10, 20);
    odj_view_t *edit = loop_view(deck, ODJ_LOOP_VIEW_TYPE_EDIT);
    odj_view_t *hidden = loop_view(deck, ODJ_LOOP_VIEW_TYPE_HIDDEN);
    odj_view_t *no_zoom = loop_view(deck, ODJ_LOOP_VIEW_TYPE_EDIT, 128, 0);
    frames(1);
    EXPECT_EQ(edit->subview_count, 1);
    EXPECT_EQ(hidden->subview_count, 0);
    EXPECT_EQ(no_zoom->subview_count, 0);
    deck.deck.controls.loop_state.is_enabled = false;
    odj_dj_deck_publish_readout(&deck.deck);
    frames(1);
    EXPECT_EQ(edit->subview_count, 0);
    // Only the loop view's own state is a loop view's.
    EXPECT_NE(odj_loop_view_state(edit), nullptr);
    EXPECT_EQ(odj_loop_view_state(odj_root_view()), nullptr);
}

class LoopLineTest : public OdjUiTest {
protected:
    void SetUp() override {
        OdjUiTest::SetUp();
        start_ui();
        // A white screen, so the dots' black shows.
        odj_add_subview(odj_root_view(), odj_new_asset_view(odj_ui_assets[ODJ_UI_ASSET_WHITE], nullptr));
    }
    // The columns of row `y` that are black and those that are neither black nor white.
    static std::string row(int y) {
        std::string out;
        for (int x = 0; x < 128; ++x)
            out += odj_test_screen_pixel(x, y) == kWhitePx ? '.' : odj_test_screen_pixel(x, y) == kBlackPx ? '#' : '?';
        return out;
    }
};

// A dot every 4 columns from the loop's start up to its end: a black 3 x 3 box around a white
// centre on the row the station gives.
TEST_F(LoopLineTest, ThePlaybackLineDotsTheLoopOnItsRow) {
    const struct {
        const char *name;
        double from, to;
        int first, last;  // centres of the first and last dot; none when first > last
    } cases[] = {
        {"inside", -10, 2, 54, 62},  // up to, not at, the loop's end
        {"reaching off the left", -1e3, -55, 0, 8},
        {"longer than the window", -4e9 - 10, 4e9, 2, 126},
        {"wholly right", 70, 200, 1, 0},
    };
    for (const auto &c : cases) {
        dj_deck_t deck(kHead);
        deck.loop(c.from, c.to);
        const odj_rect_t frame{0, 0, 128, 20};
        odj_view_t *v = odj_new_loop_view(&frame, &deck.deck, ODJ_LOOP_VIEW_TYPE_PLAYBACK, 1);
        odj_loop_view_state(v)->draw_y = 30;
        odj_add_subview(odj_root_view(), v);
        odj_ui_update();
        std::string centre(128, '.'), edge(128, '.');
        for (int x = c.first; x <= c.last; x += 4) {
            for (int dx : {-1, 0, 1})
                if (x + dx >= 0 && x + dx < 128) {
                    centre[x + dx] = dx == 0 ? '.' : '#';
                    edge[x + dx] = '#';
                }
        }
        EXPECT_EQ(row(30), centre) << c.name;
        EXPECT_EQ(row(29), edge) << c.name;
        EXPECT_EQ(row(31), edge) << c.name;
        EXPECT_EQ(row(28), std::string(128, '.')) << c.name;
        EXPECT_EQ(v->subview_count, 0);
        odj_remove_subview_of(odj_root_view(), v);
    }
}

// ---- cue points -------------------------------------------------------------------------------------------

// The library open below the test's root, and a song stored in it with cue points.
template <typename Base>
class CueOverlayFixture : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        ASSERT_EQ(odj_library_open_db(), ODJ_HEALTH_STATUS_OKAY);
        song_.reset(odj_library_create_file_import_song_graph("/media/internal/music/cues.wav"));
        ASSERT_NE(song_, nullptr);
        ASSERT_EQ(odj_library_store_song_graph(song_.get(), odj_library_db()), ODJ_ERROR_OKAY);
    }
    void TearDown() override {
        song_.reset();
        (void)odj_library_close_db();
        (void)odj_library_close_import_db();
        odj_library_drop_config();
        Base::TearDown();
    }
    // A cue point `col` columns from the head at zoom 1.
    void add_cue(const char *name, double col, bool is_loop = false) {
        odj_library_cuepoint_t *cue = odj_library_create_cuepoint_dto();
        std::snprintf(cue->performance_entity_id, sizeof cue->performance_entity_id, "%s",
                      song_->performance->entity_id);
        std::snprintf(cue->name, sizeof cue->name, "%s", name);
        cue->num = cues_++;
        cue->sample = int64_t(kHead + col * kCol);
        cue->is_loop = is_loop;
        EXPECT_EQ(odj_library_store_cuepoint(cue, odj_library_db()), ODJ_HEALTH_STATUS_OKAY);
        odj_library_free_cuepoint_dto(cue);
    }
    odj_view_t *overlay(dj_deck_t &deck, odj_cuepoint_style_t style, double zoom = 1) {
        static const odj_rect_t frame{0, 0, 128, 20};
        return odj_new_cuepoint_view(&frame, style, &deck.deck, song_.get(), zoom);
    }
    odj_library_song_graph_ptr song_;
    int cues_ = 0;
};

using CueOverlayTest = CueOverlayFixture<OdjViewTreeTest>;

struct flag_t {
    odj_flag_type_t type;
    std::string name;
    float x, y, w, h;
    bool operator==(const flag_t &) const = default;
};

void PrintTo(const flag_t &f, std::ostream *os) {
    *os << "{" << f.type << " " << f.name << " at " << f.x << ", " << f.y << " " << f.w << " x " << f.h << "}";
}

// The flags as the overlay places them, before each flag's own draw lays itself out.
std::vector<flag_t> flags_of(odj_view_t *overlay) {
    odj_view_draw(overlay, &overlay->subview_clip);
    std::vector<flag_t> out;
    for (odj_view_t *v = overlay->subviews; v; v = v->next) {
        const auto *f = static_cast<odj_flag_state_t *>(v->state);
        out.push_back({f->type, f->str, v->frame.x, v->frame.y, v->frame.w, v->frame.h});
    }
    return out;
}

TEST_F(CueOverlayTest, AFlagPerCuePointInTheWindowByStyle) {
    add_cue("HEAD", 0);
    add_cue("LOOP", 10, true);
    add_cue("TAIL", -74);    // 10 columns left of the window: its flag still reaches in
    add_cue("GONE", -75.5);  // 11.5 columns left: not shown
    add_cue("LAST", 63);
    add_cue("END", 64);  // the window's end
    dj_deck_t deck(kHead);
    using T = odj_flag_type_t;
    // A tab is at least as wide as the style's and as wide as its own label needs.
    const auto tab_w = [](T type, const char *name, float least) {
        odj_view_ptr f(odj_new_flag_view(type, name));
        return std::max(least, f->frame.w);
    };
    const auto top = [&](T type, const char *name, float x) {
        return flag_t{type, name, x, 2, tab_w(type, name, 11), 10};
    };
    const auto bottom = [&](T type, const char *name, float x) {
        return flag_t{type, name, x - 1, 1, tab_w(type, name, 13), 12};
    };
    const struct {
        odj_cuepoint_style_t style;
        std::vector<flag_t> flags;
    } cases[] = {
        {ODJ_CUEPOINT_STYLE_EDIT,
         {top(ODJ_FLAG_TYPE_CUE_NORM, "HEAD", 64), top(ODJ_FLAG_TYPE_CUE_LOOP, "LOOP", 74),
          top(ODJ_FLAG_TYPE_CUE_NORM, "TAIL", -10), top(ODJ_FLAG_TYPE_CUE_NORM, "LAST", 127)}},
        {ODJ_CUEPOINT_STYLE_STATION_1_PLAYBACK,
         {top(ODJ_FLAG_TYPE_CUE_NORM_TOP, "HEAD", 64), top(ODJ_FLAG_TYPE_CUE_LOOP_TOP, "LOOP", 74),
          top(ODJ_FLAG_TYPE_CUE_NORM_TOP, "TAIL", -10), top(ODJ_FLAG_TYPE_CUE_NORM_TOP, "LAST", 127)}},
        {ODJ_CUEPOINT_STYLE_STATION_EXT_PLAYBACK,  // shown as station 1's
         {top(ODJ_FLAG_TYPE_CUE_NORM_TOP, "HEAD", 64), top(ODJ_FLAG_TYPE_CUE_LOOP_TOP, "LOOP", 74),
          top(ODJ_FLAG_TYPE_CUE_NORM_TOP, "TAIL", -10), top(ODJ_FLAG_TYPE_CUE_NORM_TOP, "LAST", 127)}},
        {ODJ_CUEPOINT_STYLE_STATION_2_PLAYBACK,
         {bottom(ODJ_FLAG_TYPE_CUE_NORM_BOTTOM, "HEAD", 64), bottom(ODJ_FLAG_TYPE_CUE_LOOP_BOTTOM, "LOOP", 74),
          bottom(ODJ_FLAG_TYPE_CUE_NORM_BOTTOM, "TAIL", -10), bottom(ODJ_FLAG_TYPE_CUE_NORM_BOTTOM, "LAST", 127)}},
    };
    for (const auto &c : cases) {
        odj_view_ptr v(overlay(deck, c.style));
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->type, ODJ_VIEW_CUEPOINTS);
        EXPECT_EQ(flags_of(v.get()), c.flags) << c.style;
        EXPECT_EQ(flags_of(v.get()), c.flags) << c.style << ", drawn again";  // rebuilt, not added to
    }
    odj_view_free_deleted();
}

TEST_F(CueOverlayTest, TheFlagsFollowTheHeadAndTheZoom) {
    add_cue("HEAD", 0);
    dj_deck_t deck(kHead);
    odj_view_ptr v(overlay(deck, ODJ_CUEPOINT_STYLE_EDIT, 2));  // a column is 512 samples
    deck.dj.head_origin_d = kHead + 20 * kCol;                  // the cue point 10 columns left
    ASSERT_EQ(flags_of(v.get()).size(), 1u);
    EXPECT_EQ(flags_of(v.get())[0].x, 54);
    deck.dj.head_origin_d = kHead + 200 * kCol;
    EXPECT_EQ(flags_of(v.get()).size(), 0u);
    for (double zoom : {0.0, -1.0}) {
        static_cast<odj_cuepoint_view_state_t *>(v->state)->zoom_val = zoom;
        deck.dj.head_origin_d = kHead;
        EXPECT_EQ(flags_of(v.get()).size(), 0u) << zoom;
    }
    odj_view_free_deleted();
}

// The records are read once, linked in query order, and freed with the overlay: every allocation
// made for them is given back.
TEST_F(CueOverlayTest, TheOverlayOwnsItsCuePointsAndFreesThemOnce) {
    for (const char *name : {"A", "B", "C"}) add_cue(name, 0);
    dj_deck_t deck(kHead);
    {
        odj_view_ptr v(overlay(deck, ODJ_CUEPOINT_STYLE_EDIT));
        const auto *s = static_cast<odj_cuepoint_view_state_t *>(v->state);
        std::vector<std::string> names;
        const odj_library_cuepoint_t *prev = nullptr;
        for (const odj_library_cuepoint_t *c = s->cuepoints; c; c = c->next) {
            EXPECT_EQ(c->prev, prev);
            names.push_back(c->name);
            prev = c;
        }
        EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "C"}));
    }
    if (!odj_test::kAllocHooked) return;  // the sanitizer build checks the frees itself
    const odj_test::AllocCounts c =
        odj_test::count_calls([&] { odj_view_ptr v(overlay(deck, ODJ_CUEPOINT_STYLE_EDIT)); });
    EXPECT_EQ(c.allocs, c.frees);
}

TEST_F(CueOverlayTest, ASongWithoutCuePointsGivesAnEmptyOverlay) {
    dj_deck_t deck(kHead);
    odj_view_ptr v(overlay(deck, ODJ_CUEPOINT_STYLE_EDIT));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(static_cast<odj_cuepoint_view_state_t *>(v->state)->cuepoints, nullptr);
    EXPECT_EQ(flags_of(v.get()).size(), 0u);
    const odj_rect_t frame{0, 0, 128, 20};
    odj_view_ptr no_song(odj_new_cuepoint_view(&frame, ODJ_CUEPOINT_STYLE_EDIT, &deck.deck, nullptr, 1));
    ASSERT_NE(no_song, nullptr);
    EXPECT_EQ(flags_of(no_song.get()).size(), 0u);
}

using CueOverlayScreenTest = CueOverlayFixture<OdjUiTest>;

// A flag named wider than the screen shows from the cue point's column on, within its rows (2 to
// 11), and nothing from beside its sprites in the atlas.
TEST_F(CueOverlayScreenTest, AFlagWiderThanTheScreenStaysWithinItsFrame) {
    start_ui();
    add_cue("A CUE POINT NAMED FAR WIDER THAN THE WHOLE SCREEN", -54);  // at column 10
    dj_deck_t deck(kHead);
    odj_add_subview(odj_root_view(), overlay(deck, ODJ_CUEPOINT_STYLE_EDIT));
    for (int frame = 0; frame < 2; ++frame) {
        odj_ui_update();
        int inked = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 128; ++x) {
                if (odj_test_screen_pixel(x, y) == kBlackPx) continue;
                ++inked;
                EXPECT_TRUE(x >= 10 && y >= 2 && y < 12) << x << ", " << y;
            }
        EXPECT_GT(inked, 40);
    }
}

// A cue point's name is read whole on its tab, not cut to the style's least width.
TEST_F(CueOverlayScreenTest, AFlagShowsItsWholeName) {
    start_ui();
    add_cue("DROP", -54);  // at column 10
    dj_deck_t deck(kHead);
    odj_add_subview(odj_root_view(), overlay(deck, ODJ_CUEPOINT_STYLE_STATION_1_PLAYBACK));
    odj_ui_update();
    odj_view_ptr alone(odj_new_flag_view(ODJ_FLAG_TYPE_CUE_NORM_TOP, "DROP"));
    int right = -1;
    for (int y = 2; y < 12; ++y)
        for (int x = 0; x < 128; ++x)
            if (odj_test_screen_pixel(x, y) != kBlackPx) right = std::max(right, x);
    EXPECT_GT(alone->frame.w, 11);
    EXPECT_EQ(right, 10 + int(alone->frame.w) - 1);
}

}  // namespace
