// Beat-grid overlays over a deck's waveform window: what a grid position is, how the editor's
// marks step with the zoom, where marks and ticks land for a known head, and the songs, zooms and
// BPMs that give no grid at all.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "oxeldj/signal/deck/odj_dj_deck.h"
#include "oxeldj/signal/deck/odj_xport_deck.h"
#include "oxeldj/ui/deck/odj_beatgrid_view.h"
#include "oxeldj/ui/toolkit/odj_asset_view.h"
#include "oxeldj/ui/toolkit/odj_flag_view.h"
#include "ui_test_support.h"
#include "view_test_deck.h"

namespace {

// At this BPM a bar (one grid unit) is 76800 samples, so at zoom 1.5 (384 samples a column) a
// bar is 200 columns, a beat 50 and an eighth of a bar 25.
constexpr float kBpm = 137.8125f;
constexpr double kBar = 76800;
constexpr double kStationZoom = 1.5;

struct song_t {
    odj_library_performance_t perf{};
    odj_library_song_t song{};
    song_t(float bpm, int length, int grid_start = 0) {
        perf.bpm = bpm;
        perf.has_beat_grid = true;
        perf.sample_length = length;
        perf.beat_grid_start_sample = grid_start;
        song.performance = &perf;
    }
};

const int kLongSong = int(kBar * 64);

TEST(BeatgridMarkTest, AGridPositionIsTheOriginABarABeatAHalfBeatOrFiner) {
    const struct {
        double count;
        odj_beatgrid_mark_t mark;
    } cases[] = {
        {8.0, ODJ_BEATGRID_MARK_BAR_N},       {16.000004, ODJ_BEATGRID_MARK_BAR_N},  {-8.0, ODJ_BEATGRID_MARK_BAR_N},
        {9.0, ODJ_BEATGRID_MARK_WHOLE},       {7.999996, ODJ_BEATGRID_MARK_BAR_N},   {9.5, ODJ_BEATGRID_MARK_QUARTER},
        {0.25, ODJ_BEATGRID_MARK_QUARTER},    {0.75, ODJ_BEATGRID_MARK_QUARTER},     {9.125, ODJ_BEATGRID_MARK_8TH},
        {3.875, ODJ_BEATGRID_MARK_8TH},       {9.0625, ODJ_BEATGRID_MARK_16TH},      {9.3, ODJ_BEATGRID_MARK_16TH},
        {0.000005, ODJ_BEATGRID_MARK_ORIGIN}, {-0.000005, ODJ_BEATGRID_MARK_ORIGIN}, {0.00002, ODJ_BEATGRID_MARK_16TH},
        {NAN, ODJ_BEATGRID_MARK_NONE},
    };
    for (const auto &c : cases) EXPECT_EQ(odj_beatgrid_mark_for_count(c.count), c.mark) << c.count;
}

TEST(BeatgridMarkTest, TheEditorsStepWidensAsItZoomsOut) {
    const struct {
        double zoom;
        double step;
    } cases[] = {
        {0.5, 1.0 / 16}, {1.031, 1.0 / 16}, {1.032, 1.0 / 8}, {1.5, 1.0 / 8}, {2.073, 1.0 / 8}, {2.074, 0.25},
        {4.899, 0.25},   {4.9, 1},          {22.9, 1},        {23, 4},        {30, 4},          {124.9, 4},
        {125, 16},       {302.9, 16},       {303, 32},        {534.9, 32},    {535, 64},        {1000, 64},
    };
    for (const auto &c : cases) EXPECT_EQ(odj_beatgrid_edit_step_for_zoom(c.zoom), c.step) << c.zoom;
}

// ---- the editor's grid: subviews rebuilt every frame -----------------------------------------------------

struct mark_t {
    std::string what;  // a sprite's name, or "flag <text>"
    float x, y;
    bool operator==(const mark_t &) const = default;
};

void PrintTo(const mark_t &m, std::ostream *os) { *os << "{" << m.what << " at " << m.x << ", " << m.y << "}"; }

std::string sprite_name(odj_view_t *v) {
    const odj_rect_t r = static_cast<odj_asset_view_state_t *>(v->state)->asset_rect;
    const struct {
        odj_ui_asset_t id;
        const char *name;
    } known[] = {{ODJ_UI_ASSET_BG_MARK_ORIGIN, "origin"},
                 {ODJ_UI_ASSET_BG_MARK_ARROW, "arrow"},
                 {ODJ_UI_ASSET_BG_MARK_BAR, "bar"}};
    for (const auto &k : known) {
        const auto &a = odj_ui_assets[k.id];
        if (r.x == a.x && r.y == a.y && r.w == a.w && r.h == a.h) return k.name;
    }
    return "other sprite";
}

std::vector<mark_t> marks_of(odj_view_t *grid) {
    std::vector<mark_t> out;
    for (odj_view_t *v = grid->subviews; v; v = v->next) {
        if (v->type == ODJ_VIEW_ASSET) {
            out.push_back({sprite_name(v), v->frame.x, v->frame.y});
        } else {
            auto *flag = static_cast<odj_flag_state_t *>(v->state);
            EXPECT_EQ(flag->type, ODJ_FLAG_TYPE_BAR);
            out.push_back({std::string("flag ") + flag->str, v->frame.x, v->frame.y});
        }
    }
    return out;
}

class EditBeatgridTest : public OdjViewTreeTest {
protected:
    // A 128 x 40 grid over `song` and `deck` in place of the last one; one frame drawn.
    odj_view_t *grid(odj_test_view_deck &deck, const song_t *song, double zoom = kStationZoom) {
        static const odj_rect_t frame{0, 0, 128, 40};
        if (grid_) odj_remove_subview_of(odj_root_view(), grid_);
        grid_ =
            odj_new_edit_beatgrid_view(&frame, ODJ_BEATGRID_STYLE_EDIT, &deck.deck, song ? &song->song : nullptr, zoom);
        odj_add_subview(odj_root_view(), grid_);
        frames(1);
        return grid_;
    }
    void TearDown() override {
        if (grid_) odj_remove_subview_of(odj_root_view(), grid_);
        frames(1);
        OdjViewTreeTest::TearDown();
    }
    odj_view_t *grid_ = nullptr;
};

TEST_F(EditBeatgridTest, MarksStepByAnEighthBarAroundTheHeadWithTheBarNumberedFromOne) {
    odj_test_view_deck deck(8 * kBar);  // the head on bar 8, at column 64
    const song_t song(kBpm, kLongSong);
    const std::vector<mark_t> expect = {
        {"arrow", 12, 0},    // 7.75: a beat, 50 columns left of the head, drawn from 2 further left
        {"arrow", 37, 0},    // 7.875: a half beat
        {"bar", 62, -1},     // 8: every eighth bar is numbered
        {"flag 9", 63, 14},  // half the height less 6
        {"arrow", 87, 0},   {"arrow", 112, 0},
    };
    odj_view_t *v = grid(deck, &song);
    EXPECT_EQ(marks_of(v), expect);
    frames(1);  // rebuilt, not added to
    EXPECT_EQ(marks_of(v), expect);
}

TEST_F(EditBeatgridTest, NothingBeforeTheOriginOrAfterTheSongsEnd) {
    const struct {
        const char *name;
        double head;
        int length;
        int grid_start;
        std::vector<mark_t> marks;
    } cases[] = {
        {"at the origin", 0, kLongSong, 0, {{"origin", 63, 0}, {"arrow", 87, 0}, {"arrow", 112, 0}}},
        {"the grid starting later",
         kBar / 4,
         kLongSong,
         int(kBar / 4),
         {{"origin", 63, 0}, {"arrow", 87, 0}, {"arrow", 112, 0}}},
        {"the song ending an eighth after bar 8",
         8 * kBar,
         int(8.125 * kBar),
         0,
         {{"arrow", 12, 0}, {"arrow", 37, 0}, {"bar", 62, -1}, {"flag 9", 63, 14}}},
    };
    for (const auto &c : cases) {
        odj_test_view_deck deck(c.head);
        const song_t song(kBpm, c.length, c.grid_start);
        EXPECT_EQ(marks_of(grid(deck, &song)), c.marks) << c.name;
    }
}

TEST_F(EditBeatgridTest, NoBpmNoLengthOrNoZoomGivesNoMarks) {
    const struct {
        const char *name;
        float bpm;
        int length;
        double zoom;
    } cases[] = {
        {"BPM 0", 0, kLongSong, kStationZoom},
        {"BPM below 0", -120, kLongSong, kStationZoom},
        {"BPM NaN", NAN, kLongSong, kStationZoom},
        {"length 0", kBpm, 0, kStationZoom},
        {"zoom 0", kBpm, kLongSong, 0},
        {"zoom below 0", kBpm, kLongSong, -1.5},
    };
    for (const auto &c : cases) {
        odj_test_view_deck deck(8 * kBar);
        const song_t song(c.bpm, c.length);
        EXPECT_EQ(grid(deck, &song, c.zoom)->subview_count, 0) << c.name;
    }
    odj_test_view_deck deck(0);
    EXPECT_EQ(grid(deck, nullptr)->subview_count, 0) << "no song";
}

// However far the window reaches, marks stand at least a column apart: no more marks than columns
// (a numbered bar is two subviews).
TEST_F(EditBeatgridTest, AHugeWindowPlacesNoMoreMarksThanColumns) {
    const struct {
        const char *name;
        float bpm;
        double zoom;
    } cases[] = {
        {"zoomed far out", kBpm, 1e7},
        {"a huge BPM", 1e6f, kStationZoom},
        {"a huge BPM zoomed in", 1e9f, 0.5},
    };
    for (const auto &c : cases) {
        odj_test_view_deck deck(double(INT_MAX) / 2);
        const song_t song(c.bpm, INT_MAX);
        odj_view_t *v = grid(deck, &song, c.zoom);
        EXPECT_GT(v->subview_count, 0) << c.name;
        EXPECT_LE(v->subview_count, 2 * (128 + 2)) << c.name;
        float last = -1e9f;
        for (odj_view_t *m = v->subviews; m; m = m->next) {
            if (m->type != ODJ_VIEW_ASSET) continue;  // a bar's flag stands beside its line
            const float column = m->frame.x + (sprite_name(m) == "origin" ? 1 : 2);
            EXPECT_GT(column, last) << c.name;
            last = column;
        }
    }
}

// ---- the stations' and the transport's ticks, drawn straight to the screen ------------------------------

class TickBeatgridTest : public OdjUiTest {
protected:
    void SetUp() override {
        OdjUiTest::SetUp();
        start_ui();
        // A white screen, so the ticks' black shows.
        odj_add_subview(odj_root_view(), odj_new_asset_view(odj_ui_assets[ODJ_UI_ASSET_WHITE], nullptr));
    }
    // The columns of row `y` that are not white.
    static std::vector<int> marked_columns(int y) {
        std::vector<int> out;
        for (int x = 0; x < 128; ++x)
            if (odj_test_screen_pixel(x, y) != kWhitePx) out.push_back(x);
        return out;
    }
    // A tick centred on column x of row y: white from y - 1 to y + 1 between black lines, black
    // dots above and below.
    static void expect_tick(int x, int y) {
        for (int dy = -1; dy <= 1; ++dy) {
            EXPECT_EQ(odj_test_screen_pixel(x, y + dy), kWhitePx) << x << ", " << y + dy;
            EXPECT_EQ(odj_test_screen_pixel(x - 1, y + dy), kBlackPx) << x - 1 << ", " << y + dy;
            EXPECT_EQ(odj_test_screen_pixel(x + 1, y + dy), kBlackPx) << x + 1 << ", " << y + dy;
        }
        EXPECT_EQ(odj_test_screen_pixel(x, y - 2), kBlackPx);
        EXPECT_EQ(odj_test_screen_pixel(x, y + 2), kBlackPx);
        EXPECT_EQ(odj_test_screen_pixel(x - 1, y - 2), kWhitePx);
        EXPECT_EQ(odj_test_screen_pixel(x, y - 3), kWhitePx);
    }
    odj_view_t *playback(odj_test_view_deck &deck, const song_t &song, double zoom) {
        static const odj_rect_t frame{0, 20, 128, 10};
        odj_view_t *v =
            odj_new_playback_beatgrid_view(&frame, ODJ_BEATGRID_STYLE_STATION_1_PLAYBACK, &deck.deck, &song.song, zoom);
        odj_add_subview(odj_root_view(), v);
        return v;
    }
};

TEST_F(TickBeatgridTest, PlaybackTicksMarkEveryBeatOnTheViewsRow) {
    odj_test_view_deck deck(8 * kBar);  // beats at columns 14, 64 and 114; half beats between them unmarked
    const song_t song(kBpm, kLongSong);
    playback(deck, song, kStationZoom);
    odj_ui_update();
    for (int x : {14, 64, 114}) expect_tick(x, 20);
    EXPECT_EQ(marked_columns(18), (std::vector<int>{14, 64, 114}));  // the ticks' top dots, and no others
    EXPECT_EQ(marked_columns(25), std::vector<int>{});               // nothing below the ticks
}

TEST_F(TickBeatgridTest, PlaybackTicksStopAboveZoom20AndWithoutAGrid) {
    const struct {
        const char *name;
        float bpm;
        int length;
        double zoom;
        bool ticks;
    } cases[] = {
        {"zoom 20", kBpm, kLongSong, 20, true},       {"zoom 21", kBpm, kLongSong, 21, false},
        {"zoom 0", kBpm, kLongSong, 0, false},        {"zoom below 0", kBpm, kLongSong, -1, false},
        {"BPM 0", 0, kLongSong, kStationZoom, false}, {"BPM below 0", -1, kLongSong, kStationZoom, false},
        {"length 0", kBpm, 0, kStationZoom, false},
    };
    for (const auto &c : cases) {
        odj_test_view_deck deck(8 * kBar);
        const song_t song(c.bpm, c.length);
        odj_view_t *v = playback(deck, song, c.zoom);
        odj_ui_update();
        EXPECT_EQ(!marked_columns(18).empty(), c.ticks) << c.name;
        odj_remove_subview_of(odj_root_view(), v);
    }
}

TEST_F(TickBeatgridTest, TransportTicksFollowItsBarsAtItsSetBpmAtAnyZoom) {
    odj_deck_t deck{};
    odj_xport_deck_state_t xport{};
    deck.type = ODJ_DECK_TYPE_XPORT;
    deck.state = &xport;
    xport.transport_bg = 1.0;
    xport.set_bpm = double(kBpm);
    const odj_rect_t frame{0, 40, 128, 10};
    odj_view_t *v = odj_new_xport_beatgrid_view(&frame, ODJ_BEATGRID_STYLE_XPORT, &deck, kStationZoom);
    odj_add_subview(odj_root_view(), v);
    odj_ui_update();
    for (int x : {14, 64, 114}) expect_tick(x, 40);
    EXPECT_EQ(marked_columns(38), (std::vector<int>{14, 64, 114}));

    odj_beatgrid_view_state(v)->zoom_val = 21;  // beats 3.6 columns apart, still drawn
    odj_ui_update();
    expect_tick(64, 40);
    EXPECT_GT(marked_columns(38).size(), 20u);

    xport.set_bpm = 0.0;
    odj_ui_update();
    EXPECT_EQ(marked_columns(38), std::vector<int>{});
}

}  // namespace
