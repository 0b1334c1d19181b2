// The decoder debug view over a real editing deck of the earlier generation (160 window buffers)
// on a short generated song, the deck's pipeline thread stepped by the test in lockstep with the UI
// frames: what it draws from the deck's still (black until the deck runs, the layer rows, the beat
// marks) and what its encoders ask of the deck.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "editors/lib_song_debug_view.h"
#include "editors/lib_song_edit.h"
#include "lib_test_support.h"
#include "oxeldj/gen2/deck/odj_deck_extension.h"
#include "oxeldj/signal/deck/odj_deck_generation.h"
#include "oxeldj/signal/deck/odj_deck_test_hooks.h"
#include "oxeldj/signal/pipeline/node/analysis/waveform/odj_playback_waveform.h"
#include "oxeldj/ui/deck/odj_beatgrid_view.h"
#include "signal/dj_deck_test_support.h"

namespace song_debug_test {
namespace {

using odj_dj_deck_test::SongShape;
using odj_dj_deck_test::TestSong;

constexpr int kEditWindowBuffers = 160;
constexpr double kWindowFwd = kEditWindowBuffers * odj_gen2::ODJ_DECK_BLOCK_FRAMES;  // this generation's buffers
constexpr double kBar = 88200;  // samples of a grid unit at 120 BPM

class SongDebugViewTest : public LibUiTest {
protected:
    void SetUp() override {
        LibUiTest::SetUp();
        add_menu_stack();  // what the view opens over, and what is left when it closes
        odj_deck_test_hooks().dj_deck_thread_launcher = nullptr;  // the test runs the pipeline thread's steps
        odj_dj_deck_reset_stations_for_test();
    }
    void TearDown() override {
        // The view goes while the deck it holds is still here.
        odj_remove_all_subviews_of(odj_root_view());
        ui_frames(1);
        deck_.reset();
        odj_deck_test_hooks().dj_deck_thread_launcher = odj_dj_deck_launch_station_thread;
        odj_dj_deck_reset_stations_for_test();
        LibUiTest::TearDown();
    }

    // The editing deck on a 10 s song, stepped to RUNNING unless `run` is false.
    odj_deck_t *editing_deck(const SongShape &shape, bool run = true) {
        deck_.reset();
        odj_dj_deck_reset_stations_for_test();
        shape_song_ = std::make_unique<TestSong>(rooted("/media/internal/music/debug.wav", true), shape);
        deck_.reset(odj_new_deck(ODJ_DECK_TYPE_DJ, ODJ_DECK_STATION_1, shape_song_->get(), kEditWindowBuffers));
        odj_deck_t *deck = deck_.get();
        if (!deck || !run) return deck;
        for (int step = 0; step < 8 && deck->status.load() != ODJ_DECK_STATUS_RUNNING; ++step) {
            if (deck->status.load() == ODJ_DECK_STATUS_WAIT_THREAD_READY) odj_dj_deck_pipeline_thread_step(deck);
            deck->update_state(deck);
        }
        return deck->status.load() == ODJ_DECK_STATUS_RUNNING ? deck : nullptr;
    }
    static SongShape ten_seconds(bool grid = true) {
        SongShape shape;
        shape.frames = 441000;
        shape.beat_grid = grid;
        shape.bpm = grid ? 120.0f : 0.0f;
        return shape;
    }
    // One pipeline cycle of the deck, then one UI frame: the still asked for at the last frame is
    // taken at the cycle's end and drawn in the frame.
    void lockstep(int n = 1) {
        for (int i = 0; i < n; ++i) {
            odj_deck_t *deck = deck_.get();
            deck->get_edge_data(deck, edge_.get(), 1);
            deck->generation->control_update(deck);
            odj_dj_deck_pipeline_thread_step(deck);
            ui_frames(1);
        }
    }
    odj_view_t *open_view() {
        odj_view_t *view = new_song_debug_view(deck_.get());
        if (view) odj_push_subview(odj_root_view(), view, false);
        return view;
    }
    static void control(odj_view_t *view, odj_control_id_t id, int32_t steps = 0) {
        odj_control_event_t event{};
        event.id = id;
        event.i_val = steps;
        odj_view_handle_control_event(view, &event);
        EXPECT_TRUE(event.blocked);
    }
    static bool row_has_white(int y, int from = 0, int to = 127) {
        for (int x = from; x <= to; ++x)
            if (odj_test_screen_pixel(x, y) == kWhitePx) return true;
        return false;
    }
    // The column of a play-time position at the view's zoom, with the head at play time 0 and no
    // waveform file (256 samples a point).
    static int column(const song_debug_view_state_t *s, double transport) {
        return int(std::lround(64 + transport / (256 * s->zoom_val)));
    }
    odj_gen2::odj_deck_extension_t &ext() { return *odj_gen2::odj_deck_extension(deck_.get()); }

private:
    std::unique_ptr<TestSong> shape_song_;
    odj_deck_ptr deck_;
    odj_pipeline_node_ptr edge_{odj_new_audio_buffer_node(ODJ_DJ_DECK_BLOCK_FRAMES, ODJ_AUDIO_BUFFER_STEREO)};
};

TEST_F(SongDebugViewTest, ADeckWithoutItsDecodeNodeDrawsOnlyBlackAndAsksForNothing) {
    odj_deck_t *deck = editing_deck(ten_seconds(), false);
    ASSERT_NE(deck, nullptr);
    ASSERT_NE(deck->status.load(), ODJ_DECK_STATUS_RUNNING);
    odj_view_t *view = open_view();
    ASSERT_NE(view, nullptr);
    ui_frames(3);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x) ASSERT_EQ(odj_test_screen_pixel(x, y), kBlackPx) << x << "," << y;
    EXPECT_EQ(ext().decode_snapshot.requested.load(), 0) << "no still asked of a deck that has no decode node";
    EXPECT_EQ(song_debug_view_state(view)->label_4, nullptr);
}

TEST_F(SongDebugViewTest, OneLayerRowWithItsSixPointsThenASecondRowThreeLowerAfterASkip) {
    odj_deck_t *deck = editing_deck(ten_seconds());
    ASSERT_NE(deck, nullptr);
    odj_view_t *view = open_view();
    song_debug_view_state_t *s = song_debug_view_state(view);
    control(view, ODJ_UI_CONTROL_TONE_1_ADJUST_0, -400);  // zoomed out to 29: the whole song on screen
    ASSERT_DOUBLE_EQ(s->zoom_val, 29.0);
    lockstep(3);
    ASSERT_TRUE(s->snapshot.has_decode_node);
    ASSERT_EQ(s->snapshot.head_transport, 0.0);  // the deck stands at the song's start
    ASSERT_EQ(s->snapshot.layer_count, 1);

    // The continuous layer: its packets from the head on, its start points at the song's start and
    // its end points at the song's end, one row below.
    EXPECT_TRUE(row_has_white(23, 64, 70));
    EXPECT_EQ(odj_test_screen_pixel(64, 24), kWhitePx);
    EXPECT_EQ(odj_test_screen_pixel(column(s, 441000), 24), kWhitePx);
    EXPECT_FALSE(row_has_white(27)) << "no second layer yet";

    ext().controls.discon_quantize_val = 0.25;  // a beat a step
    ext().controls.discon_quantize = false;     // the deck starts quantized on a song with a grid
    control(view, ODJ_UI_CONTROL_TONE_3_ADJUST_0, 1);
    lockstep(3);
    ASSERT_EQ(s->snapshot.layer_count, 2);
    // Unquantized, the skip departs 10 samples past the window's forward edge and lands a beat on:
    // the second layer starts there and ends at the song's end, a beat earlier in play time.
    const double depart = kWindowFwd + 10;
    EXPECT_EQ(odj_test_screen_pixel(column(s, depart), 27), kWhitePx);
    EXPECT_EQ(odj_test_screen_pixel(column(s, 441000 - kBar / 4), 27), kWhitePx);
    EXPECT_EQ(odj_test_screen_pixel(column(s, depart), 24), kWhitePx) << "the first layer now ends at the departure";
}

TEST_F(SongDebugViewTest, BeatMarksOnlyForASongWithAGrid) {
    struct Case {
        bool grid;
        int origin_rows;  // marks at the head, which stands on the grid's origin
        int beat_rows;    // a beat later
    };
    for (const Case c : {Case{true, 3, 2}, Case{false, 0, 0}}) {
        SCOPED_TRACE(c.grid ? "grid" : "no grid");
        odj_deck_t *deck = editing_deck(ten_seconds(c.grid));
        ASSERT_NE(deck, nullptr);
        odj_view_t *view = open_view();
        control(view, ODJ_UI_CONTROL_TONE_1_ADJUST_0, -50);  // zoom 4.5: a beat is 19 columns
        lockstep(3);
        const song_debug_view_state_t *s = song_debug_view_state(view);
        ASSERT_TRUE(s->snapshot.has_decode_node);
        const int beat = column(s, kBar / 4), half_beat = column(s, kBar / 8);
        EXPECT_EQ(row_has_white(18, 64, 64) + row_has_white(16, 64, 64) + row_has_white(14, 64, 64), c.origin_rows);
        EXPECT_EQ(row_has_white(18, beat, beat) + row_has_white(16, beat, beat) + row_has_white(14, beat, beat),
                  c.beat_rows);
        EXPECT_FALSE(row_has_white(18, half_beat, half_beat)) << "nothing finer than a beat";
        if (!c.grid) {
            EXPECT_FALSE(row_has_white(18) || row_has_white(16) || row_has_white(14));
        }
        odj_pop_subview_of(odj_root_view(), false);
        ui_frames(1);
    }
}

TEST_F(SongDebugViewTest, ZoomStepsStayInTheWaveformsRangeAndReachTheDeck) {
    odj_deck_t *deck = editing_deck(ten_seconds());
    ASSERT_NE(deck, nullptr);
    odj_view_t *view = open_view();
    lockstep(1);  // the deck runs: the views that follow the zoom are there
    song_debug_view_state_t *s = song_debug_view_state(view);
    struct Case {
        int32_t steps;
        double zoom;
    };
    const Case cases[] = {
        {1, 0.93},                             // in by 7 %
        {-2, 0.93 * 1.14},                     // out
        {30, ODJ_PLAYBACK_WAVEFORM_ZOOM_MIN},  // past the finest (the zoom would turn over)
        {-2000000, ODJ_PLAYBACK_WAVEFORM_ZOOM_MAX},
        {-1, ODJ_PLAYBACK_WAVEFORM_ZOOM_MAX},  // no further out
    };
    for (const Case &c : cases) {
        control(view, ODJ_UI_CONTROL_TONE_1_ADJUST_0, c.steps);
        EXPECT_NEAR(s->zoom_val, c.zoom, 1e-12) << c.steps;
        EXPECT_DOUBLE_EQ(ext().controls.platter.scratch_coeff, 600 * s->zoom_val);
        EXPECT_DOUBLE_EQ(odj_beatgrid_view_state(s->beatgrid_view)->zoom_val, s->zoom_val);
        // No waveform file to give its samples a point: 256, never 0.
        EXPECT_DOUBLE_EQ(lib_song_debug::samples_per_pixel(s), 256 * s->zoom_val);
    }
}

TEST_F(SongDebugViewTest, TheLoopToggleAsksForALoopThenItsRelease) {
    odj_deck_t *deck = editing_deck(ten_seconds());
    ASSERT_NE(deck, nullptr);
    odj_view_t *view = open_view();
    lockstep(2);
    const odj_gen2::odj_deck_loop_state_t &loop = ext().controls.loop_state;
    control(view, ODJ_UI_CONTROL_TONE_1_RELEASE_0);
    EXPECT_EQ(loop.phase.load(), odj_gen2::ODJ_DECK_LOOP_PHASE_ACTIVATE);
    EXPECT_EQ(loop.pcm_len, 20003.0);
    lockstep(2);
    ASSERT_TRUE(loop.is_enabled);
    control(view, ODJ_UI_CONTROL_TONE_1_RELEASE_0);
    EXPECT_EQ(loop.phase.load(), odj_gen2::ODJ_DECK_LOOP_PHASE_DEACTIVATE);
}

TEST_F(SongDebugViewTest, NavReleaseClosesTheViewAndLetsTheDeckGo) {
    odj_deck_t *deck = editing_deck(ten_seconds());
    ASSERT_NE(deck, nullptr);
    const int holds = deck->hold_count.load();
    odj_view_t *view = open_view();
    EXPECT_EQ(deck->hold_count.load(), holds + 1);
    control(view, ODJ_UI_CONTROL_NAV_RELEASE_0);
    ui_frames(40);  // slides out, then goes
    EXPECT_NE(odj_root_view()->top_subview, view);
    EXPECT_EQ(deck->hold_count.load(), holds);
}

}  // namespace
}  // namespace song_debug_test
