// The station strips of the playback screen: their layout as the focus moves, the pages as the
// performer flips through them, the deck views the deck manager's callbacks bring and take away,
// and the waveform's automatic zoom.
#include <cmath>
#include <thread>

#include "oxeldj/signal/deck/odj_deck_test_hooks.h"
#include "oxeldj/signal/soundcard/odj_soundcard_dsp.h"
#include "oxeldj/system/odj_settings.h"
#include "oxeldj/ui/deck/odj_beatgrid_view.h"
#include "oxeldj/ui/deck/odj_live_waveform_view.h"
#include "oxeldj/ui/deck/odj_loop_view.h"
#include "oxeldj/ui/deck/odj_waveform_view.h"
#include "playback/dj_station_view_state.h"
#include "playback/dj_station_views.h"
#include "signal/soundcard_test_support.h"
#include "station_test_support.h"

namespace dj_station_test {

// Song A's id is also the default entity_id of StationDeck, so a deck built without an id finds
// the file written for kSongA. Change both together, or those decks load with no waveform.
constexpr const char *kSongA = "00112233445566778899aabbccddeeff";
constexpr const char *kSongB = "ffeeddccbbaa99887766554433221100";

// The playback screen's three strips, as the playback view lays them out, with the maps they
// start with; no deck manager thread.
class DjStationViewsTest : public DjUiTest {
protected:
    void SetUp() override {
        DjUiTest::SetUp();
        odj_deck_test_hooks().manager_launcher = nullptr;
        for (odj_view_t *strip : {new_station_ext_view(), new_station_1_view(), new_station_2_view()}) {
            ASSERT_NE(strip, nullptr);
            odj_add_subview(odj_root_view(), strip);
        }
        state->station_1.current_map = ODJ_CONTROL_MAP_STATION_1_EMPTY;
        state->station_2.current_map = ODJ_CONTROL_MAP_STATION_2_EMPTY;
        state->station_ext.current_map = ODJ_CONTROL_MAP_STATION_EXT_EQ;
    }
    void TearDown() override {
        // The views go while the decks they read are still here.
        odj_remove_all_subviews_of(odj_root_view());
        ui_frames(1);
        // The soundcard pointer is global and outlives the test, so a mixer stored by one test
        // must not be left for the next.
        odj_soundcard().store(nullptr);
        DjUiTest::TearDown();
    }

    odj_view_t *strip(int station) { return dj_station(station)->station_view; }
    dj_station_view_state_t *views(int station) { return dj_station_view_state(strip(station)); }

    // The file's name is the bare song id, and the same id goes into its header. Write it before
    // the deck loads: without the file the load builds no waveform view, and waveform_zoom has
    // nothing to read.
    void write_waveform(const char *entity_id) {
        write_file(std::string(ODJ_WAVEFORM_PLAYBACK_DIR) + "/" + entity_id, waveform_file(entity_id));
    }

    // The deck manager's thread calls a deck UI callback.
    static void from_manager(void (*callback)(odj_deck_t *), odj_deck_t *deck) {
        // The callback runs on a foreign thread but never alongside the test, because the join
        // comes at once. What it hands to the UI thread then waits until the test calls ui_frames,
        // so each test picks the moment between the two.
        std::thread manager(callback, deck);
        manager.join();
    }
    // A deck's views built at station 1 on its map's page, as after loading a song.
    void loaded_at_station_1(StationDeck &d, odj_control_map_id_t map = ODJ_CONTROL_MAP_STATION_1_EQ) {
        // The map goes first, because the load brings in the page of the station's current map.
        // The callback only queues the work: the first of the twenty frames builds the views and
        // the others let the slide finish.
        switch_station_1_ui(map);
        from_manager(load_station_1_deck_ui, d.get());
        ui_frames(20);  // the page has slid in
    }
    // A map names one station, but all three strips resize when the focus moves, so each station
    // has to be told of it.
    void switch_all(odj_control_map_id_t map) {
        switch_station_1_ui(map);
        switch_station_2_ui(map);
        switch_station_ext_ui(map);
    }
    double waveform_zoom(int station) { return odj_waveform_view_state(views(station)->waveform)->zoom_val; }
};

// ---- strips -----------------------------------------------------------------------------------------

TEST_F(DjStationViewsTest, StripsReachTheFocusedStationsLayoutInAHundredMillisecondsAtEitherRate) {
    struct Place {
        // Top edge and height in pixels. In the rows below, the station 2 strip always ends at 64:
        // 29 + 35 or 47 + 17.
        float y, h;
    };
    struct Row {
        odj_control_map_id_t map;
        Place s1, ext, s2;
    };
    // Order matters: each row wants a layout other than the row before it, and the first differs
    // from the last, so the strips have to travel again when the second rate starts. The last row
    // is a station 2 map that expects station 1's tall layout, the same places as the TRIM row, so
    // the station in a map's name does not settle the layout alone.
    const Row rows[] = {
        {ODJ_CONTROL_MAP_STATION_2_EQ, {0, 18}, {19, 7}, {29, 35}},
        {ODJ_CONTROL_MAP_STATION_EXT_SYNC, {0, 18}, {19, 25}, {47, 17}},
        {ODJ_CONTROL_MAP_STATION_2_EMPTY, {0, 18}, {19, 7}, {29, 35}},
        {ODJ_CONTROL_MAP_STATION_1_TRIM, {0, 36}, {37, 7}, {47, 17}},
        {ODJ_CONTROL_MAP_STATION_EXT_MOM_EQ, {0, 18}, {19, 25}, {47, 17}},
        {ODJ_CONTROL_MAP_STATION_2_DELAY, {0, 36}, {37, 7}, {47, 17}},
    };
    const struct {
        int hz;
        // The count is rounded up to whole frames: 100 ms at 115 Hz is 11.5 frames, so 12, and at
        // 20 Hz it is exactly 2.
        int frames;  // 100 ms
    } rates[] = {{115, 12}, {20, 2}};
    for (const auto &rate : rates) {
        odj_ui_set_refresh_hz(rate.hz);
        for (const Row &row : rows) {
            SCOPED_TRACE(testing::Message() << rate.hz << " Hz, map " << row.map);
            const Place want[] = {row.s1, row.ext, row.s2};
            const int stations[] = {ODJ_DECK_STATION_1, ODJ_DECK_STATION_EXT, ODJ_DECK_STATION_2};
            // Compared before the switch. If the strips already stand where the row wants them,
            // they would look like an early arrival, so the check one frame before the end is
            // waived for that row.
            bool moves = false;
            for (int i = 0; i < 3; ++i)
                moves |= strip(stations[i])->frame.y != want[i].y || strip(stations[i])->frame.h != want[i].h;
            switch_all(row.map);
            ui_frames(rate.frames - 1);
            // One strip out of place is enough to clear this. The early check fails only when
            // something had to move and all three strips are already home after 11 of 12 frames,
            // or 1 of 2.
            bool arrived = true;
            for (int i = 0; i < 3; ++i)
                arrived &= strip(stations[i])->frame.y == want[i].y && strip(stations[i])->frame.h == want[i].h;
            EXPECT_TRUE(!moves || !arrived) << "a frame early";
            ui_frames(1);
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(strip(stations[i])->frame.y, want[i].y) << "station " << stations[i];
                EXPECT_EQ(strip(stations[i])->frame.h, want[i].h) << "station " << stations[i];
            }
        }
    }
}

// ---- pages --------------------------------------------------------------------------------------------

TEST_F(DjStationViewsTest, TheMomentaryEqShowsAtOnceAndTheSavedPageComesBackAtOnce) {
    write_waveform(kSongA);
    StationDeck d(ODJ_DECK_STATION_1);
    loaded_at_station_1(d, ODJ_CONTROL_MAP_STATION_1_TRIM);
    odj_view_t *eq = views(1)->pages[DJ_STATION_PAGE_EQ];
    odj_view_t *trim = views(1)->pages[DJ_STATION_PAGE_TRIM];
    ASSERT_EQ(trim->frame.x, 0) << "the current map's page slid in with the deck";
    ASSERT_LT(eq->frame.x, -100);

    // The performer glances at station 1's EQ from station 2.
    switch_all(ODJ_CONTROL_MAP_STATION_1_MOM_EQ);
    // Checked before a frame has run, so the switch itself must place both pages. A slide started
    // by mistake would show only later, hence the second look after three frames. -122 is where a
    // hidden page rests.
    EXPECT_EQ(eq->frame.x, 0);
    EXPECT_EQ(trim->frame.x, -122);
    ui_frames(3);
    EXPECT_EQ(eq->frame.x, 0) << "no slide";
    EXPECT_EQ(trim->frame.x, -122);
    EXPECT_EQ(state->station_1.current_map, ODJ_CONTROL_MAP_STATION_1_MOM_EQ);

    // Back to the saved page while station 2 keeps the focus: no strip moves either.
    ui_frames(20);
    // Taken after twenty frames, when the strips have finished the move that the switch to the
    // momentary EQ may have started. Taken earlier, it would record a strip in mid-travel and the
    // comparison below would fail for the wrong reason.
    const odj_rect_t before = strip(1)->frame;
    return_station_from_mom_eq(ODJ_DECK_STATION_1, ODJ_CONTROL_MAP_STATION_1_TRIM);
    EXPECT_EQ(trim->frame.x, 0);
    EXPECT_EQ(eq->frame.x, -122);
    EXPECT_EQ(state->station_1.current_map, ODJ_CONTROL_MAP_STATION_1_TRIM);
    ui_frames(3);
    EXPECT_EQ(trim->frame.x, 0);
    EXPECT_EQ(strip(1)->frame.y, before.y);
    EXPECT_EQ(strip(1)->frame.h, before.h);

    // Flipping pages slides them.
    switch_all(ODJ_CONTROL_MAP_STATION_1_SYNC);
    odj_view_t *sync = views(1)->pages[DJ_STATION_PAGE_SYNC];
    // One frame must leave the page short of 0, which tells a slide from the instant placing
    // above; thirty more are ample for it to arrive.
    ui_frames(1);
    EXPECT_LT(sync->frame.x, 0) << "still on its way in";
    ui_frames(30);
    EXPECT_EQ(sync->frame.x, 0);
    EXPECT_LT(trim->frame.x, -100);
}

// ---- deck views -------------------------------------------------------------------------------------------

TEST_F(DjStationViewsTest, LoadThenUnloadLeavesNoViewBehindAndNoHold) {
    write_waveform(kSongA);
    StationDeck d(ODJ_DECK_STATION_1);
    ui_frames(1);
    // The strip has views of its own without a deck, such as the empty frame, so the unload is
    // measured against this count and not against zero.
    const size_t empty = live_subviews(strip(1)).size();

    loaded_at_station_1(d);
    EXPECT_GT(live_subviews(strip(1)).size(), empty + 10) << "waveform, overlays, marks and five pages";
    EXPECT_NE(views(1)->waveform, nullptr);
    // The hold taken by the callback passes on to the built views; building them adds no second
    // one.
    EXPECT_EQ(d.holds(), 1);

    from_manager(unload_station_1_deck_ui, d.get());
    ui_frames(2);
    EXPECT_EQ(live_subviews(strip(1)).size(), empty);
    EXPECT_EQ(state->station_1.deck, nullptr);
    EXPECT_EQ(d.holds(), 0) << "the manager may free the deck";
}

TEST_F(DjStationViewsTest, TheManagersCallbacksBuildNothingThemselvesAndTheUiThreadKeepsTheirOrder) {
    write_waveform(kSongA);
    write_waveform(kSongB);
    // The LOAD and UNLOAD steps call the manager's callbacks and only queue work. TEAR_DOWN_A just
    // changes the deck's status, as the manager would in between, and FRAME lets the UI thread
    // work off the queue.
    enum Step { LOAD_A, LOAD_B, UNLOAD_A, UNLOAD_B, TEAR_DOWN_A, FRAME };
    struct Case {
        const char *what;
        std::vector<Step> steps;
        char shown;  // 'A', 'B' or 0
    };
    // An unload concerns only the deck it names. In the third case the frame handles load A, load
    // B, unload A in that order; by then the station shows B, so the last one leaves it alone. In
    // the torn-down cases deck A is no longer running when the frame reaches its load, so nothing
    // is built and the hold is given back.
    const Case cases[] = {
        {"a new song's load after the old one's unload", {LOAD_A, FRAME, UNLOAD_A, LOAD_B, FRAME}, 'B'},
        {"a new song's load before the old one's unload", {LOAD_A, FRAME, LOAD_B, FRAME, UNLOAD_A, FRAME}, 'B'},
        {"both posted in one frame", {LOAD_A, LOAD_B, UNLOAD_A, FRAME}, 'B'},
        {"a load for a deck already torn down", {LOAD_A, TEAR_DOWN_A, UNLOAD_A, FRAME}, 0},
        {"a load whose teardown begins before the frame", {LOAD_A, TEAR_DOWN_A, FRAME, UNLOAD_A, FRAME}, 0},
        {"an unload with no load", {UNLOAD_B, FRAME}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh decks for each case, so a stopped status or a leftover hold does not carry over.
        // They die at the end of the loop body, which is why the station must be cleared before
        // then.
        StationDeck a(ODJ_DECK_STATION_1, {}, kSongA), b(ODJ_DECK_STATION_1, {}, kSongB);
        for (Step step : c.steps) {
            odj_deck_t *const before = state->station_1.deck;
            switch (step) {
            case LOAD_A: from_manager(load_station_1_deck_ui, a.get()); break;
            case LOAD_B: from_manager(load_station_1_deck_ui, b.get()); break;
            case UNLOAD_A: from_manager(unload_station_1_deck_ui, a.get()); break;
            case UNLOAD_B: from_manager(unload_station_1_deck_ui, b.get()); break;
            case TEAR_DOWN_A: a.deck.status = ODJ_DECK_STATUS_STOP_TRANSPORT; break;
            case FRAME: ui_frames(1); break;
            }
            if (step != FRAME) {
                EXPECT_EQ(state->station_1.deck, before) << "only a frame changes the station";
            }
        }
        odj_deck_t *want = c.shown == 'A' ? a.get() : c.shown == 'B' ? b.get() : nullptr;
        EXPECT_EQ(state->station_1.deck, want);
        // The station and its view state each record the deck, and the two must agree after a
        // swap.
        EXPECT_EQ(views(1)->held, want);
        EXPECT_EQ(a.holds(), want == a.get() ? 1 : 0);
        EXPECT_EQ(b.holds(), want == b.get() ? 1 : 0);
        if (want) {
            const odj_waveform_view_state_t *w = odj_waveform_view_state(views(1)->waveform);
            ASSERT_NE(w, nullptr);
            // The node that draws must read the new deck too; one left over from the old song
            // would go on reading a deck that has been let go.
            EXPECT_EQ(odj_waveform_state(w->waveform_node)->deck, want);
        }
        // Clear the station for the next case.
        if (want) from_manager(unload_station_1_deck_ui, want);
        ui_frames(2);
        EXPECT_EQ(a.holds() + b.holds(), 0);
        // Fatal on purpose: going on would leave the station pointing at a deck that ends with
        // this pass of the loop.
        ASSERT_EQ(state->station_1.deck, nullptr);
    }
}

TEST_F(DjStationViewsTest, TheLoadCallbackOnTheManagersThreadLeavesTheTreeToTheNextFrame) {
    write_waveform(kSongA);
    StationDeck d(ODJ_DECK_STATION_2);
    const size_t empty = live_subviews(strip(2)).size();
    from_manager(load_station_2_deck_ui, d.get());
    EXPECT_EQ(live_subviews(strip(2)).size(), empty);
    EXPECT_EQ(state->station_2.deck, nullptr);
    // The hold is taken on the manager's thread, before the task is queued, so the deck cannot be
    // freed in the gap before the next frame.
    EXPECT_EQ(d.holds(), 1) << "held for the UI thread's task";
    ui_frames(1);
    EXPECT_GT(live_subviews(strip(2)).size(), empty);
    EXPECT_EQ(state->station_2.deck, d.get());
    // No strip is taller than 36 pixels, so a top edge of 64 lies below it.
    EXPECT_EQ(views(2)->frame->frame.y, 64) << "the empty frame out of sight";
}

TEST_F(DjStationViewsTest, AStationWithoutAWaveformFileLaysOutAndZoomsTheRest) {
    StationDeck d(ODJ_DECK_STATION_1);  // no waveform file written
    loaded_at_station_1(d);
    EXPECT_EQ(views(1)->waveform, nullptr);
    ui_frames(2);
    EXPECT_EQ(odj_beatgrid_view_state(views(1)->beatgrid)->zoom_val, 3.0);
    EXPECT_EQ(odj_loop_view_state(views(1)->loop)->zoom_val, 3.0);
    // The loaded map gives station 1 the focus, so its strip is 36 high. Pages sit 35 pixels above
    // the strip's bottom edge, at y 1, and the cues 20 above it, at y 16.
    EXPECT_EQ(views(1)->pages[DJ_STATION_PAGE_EQ]->frame.y, 36 - 35);
    EXPECT_EQ(views(1)->cues->frame.y, 36 - 20);
}

TEST_F(DjStationViewsTest, ThePlayMarkAndTheZoomNeverDivideByAMissingLengthOrTempo) {
    struct Case {
        const char *what;
        SongShape shape;
    };
    SongShape no_length, no_bpm, no_performance, no_song;
    no_length.length = 0;
    no_bpm.bpm = 0;
    no_performance.performance = false;
    no_song.song = false;
    const Case cases[] = {
        {"song length 0", no_length},
        {"song BPM 0", no_bpm},
        {"no performance record", no_performance},
        {"no song or decode node", no_song},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        StationDeck d(ODJ_DECK_STATION_1, c.shape);
        // A head away from zero makes a missing length show: 1000 / 0 would be infinite, which the
        // isfinite check below catches.
        d.dj.head_origin_d = 1000;
        loaded_at_station_1(d);
        const odj_rect_t mark = views(1)->play_mark->frame;
        EXPECT_TRUE(std::isfinite(mark.x));
        if (c.shape.length == 0) {
            EXPECT_EQ(mark.x, -2) << "an unknown length puts the head at the start";
        }
        // The zoom needs the song's own tempo, which comes from the performance record. Without it
        // the fixed 2.5 applies, though set_bpm may still be 120. A missing length does not matter
        // here, so that case keeps 3.0.
        EXPECT_EQ(odj_loop_view_state(views(1)->loop)->zoom_val,
                  c.shape.bpm > 0 && c.shape.performance && c.shape.song ? 3.0 : 2.5);
        from_manager(unload_station_1_deck_ui, d.get());
        ui_frames(2);
    }
}

// ---- zoom ----------------------------------------------------------------------------------------------

TEST_F(DjStationViewsTest, TheZoomFollowsThePlaybackTempo) {
    write_waveform(kSongA);
    struct Case {
        float song_bpm;
        double set_bpm, factor;
        double zoom;
    };
    // With a song tempo the zoom is 3 x set_bpm / song_bpm x factor. For the last row that is 3 x
    // 125 / 100 x 2 = 7.5.
    const Case cases[] = {
        {0, 120, 1, 2.5},  // no tempo: fixed
        {120, 120, 1, 3},  // its own tempo
        {120, 240, 1, 6}, {120, 120, 0.5, 1.5}, {100, 125, 2, 7.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.song_bpm << " BPM at " << c.set_bpm << " x " << c.factor);
        SongShape shape;
        shape.bpm = c.song_bpm;
        StationDeck d(ODJ_DECK_STATION_1, shape);
        // The constructor set this to the song's own tempo, so it has to be overwritten before the
        // load.
        d.dj.set_bpm = c.set_bpm;
        d.deck.sync_factor = c.factor;
        loaded_at_station_1(d);
        EXPECT_NEAR(waveform_zoom(1), c.zoom, 1e-9);
        const odj_waveform_view_state_t *w = odj_waveform_view_state(views(1)->waveform);
        EXPECT_DOUBLE_EQ(odj_waveform_state(w->waveform_node)->zoom_val, c.zoom) << "the window laid out for it";
        EXPECT_DOUBLE_EQ(odj_beatgrid_view_state(views(1)->beatgrid)->zoom_val, c.zoom);
        from_manager(unload_station_1_deck_ui, d.get());
        ui_frames(2);
    }
}

TEST_F(DjStationViewsTest, HyperscrubbingWidensTheZoomWhichShrinksFromTheTwentyFirstQuietFrame) {
    write_waveform(kSongA);
    StationDeck d(ODJ_DECK_STATION_1);
    loaded_at_station_1(d);
    ASSERT_DOUBLE_EQ(waveform_zoom(1), 3.0);
    // The UI thread consumes this value: a frame reads the step, adds it to the zoom and puts 0
    // back. A frame that finds 0 counts as quiet.
    odj_relaxed<float> &step = d.deck.controls.platter.hyperscrub.ui_rate;

    step = 1000000.0f;
    ui_frames(1);
    // A step of 1000000 widens the zoom by 70 over the tempo's own 3.0.
    EXPECT_NEAR(waveform_zoom(1), 3.0 + 70, 1e-9);
    EXPECT_EQ(step.load(), 0.0f) << "the step is taken";
    ui_frames(20);
    EXPECT_NEAR(waveform_zoom(1), 3.0 + 70, 1e-9) << "20 quiet frames";
    ui_frames(1);
    // Only the widening shrinks, by a factor of 0.65 per frame, while the base of 3.0 stays: 70
    // becomes 45.5 for a zoom of 48.5, then 29.575 for 32.575.
    EXPECT_NEAR(waveform_zoom(1), 3.0 + 70 * 0.65, 1e-9) << "the 21st";
    ui_frames(1);
    EXPECT_NEAR(waveform_zoom(1), 3.0 + 70 * 0.65 * 0.65, 1e-9);

    // Steps add up to a cap; a new step starts the quiet count again.
    for (int i = 0; i < 10; ++i) {
        step = 1000000.0f;
        ui_frames(1);
    }
    // Ten steps of 70 on top of the remaining 29.575 would come to 729.575; the widening stops at
    // 400, so the zoom is 403.
    EXPECT_NEAR(waveform_zoom(1), 3.0 + 400, 1e-9);
    // The shrinking was already under way before these steps. Holding still for another twenty
    // frames shows that the quiet count went back to zero.
    ui_frames(20);
    EXPECT_NEAR(waveform_zoom(1), 3.0 + 400, 1e-9);
}

// ---- the external station --------------------------------------------------------------------------

TEST_F(DjStationViewsTest, AMixerRebuildGivesTheExternalStationOneLiveWaveformOfTheChosenSource) {
    ASSERT_EQ(odj_settings_init(), ODJ_ERROR_OKAY);
    odj_test::soundcard_ptr mixer = odj_test::make_soundcard([](odj_soundcard_dto_t &dto) {
        for (int name : odj_soundcard_dsp_chain_names)
            odj_soundcard_put_dsp_state_for_dto(odj_soundcard_dto_get_dsp_for_node_name(&dto, name));
    });
    ASSERT_TRUE(mixer);
    mixer->state = ODJ_SOUNDCARD_STATE_RUNNING;
    // This is a bare pointer; the local `mixer` still owns the soundcard, so the pointer has to be
    // cleared before the test returns.
    odj_soundcard().store(mixer.get());
    odj_deck_t ext{};
    ext.type = ODJ_DECK_TYPE_EXTERNAL;
    ext.station = ODJ_DECK_STATION_EXT;
    ext.status = ODJ_DECK_STATUS_RUNNING;
    state->station_ext.deck = &ext;

    // Looks the views up afresh on each call, since a rebuild replaces them and a kept pointer
    // would go stale.
    auto live_waveforms = [&] {
        std::vector<odj_view_t *> found;
        for (odj_view_t *v : live_subviews(strip(ODJ_DECK_STATION_EXT)))
            if (v->type == ODJ_VIEW_WAVEFORM) found.push_back(v);
        return found;
    };
    auto source = [](odj_view_t *v) {
        return static_cast<odj_live_waveform_view_state_t *>(v->state)->soundcard_node_name;
    };

    from_manager(load_station_ext_deck_ui, &ext);
    ui_frames(1);
    ASSERT_EQ(live_waveforms().size(), 1u);
    EXPECT_EQ(source(live_waveforms()[0]), ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS);
    const size_t built = live_subviews(strip(ODJ_DECK_STATION_EXT)).size();
    EXPECT_EQ(built, 1u + 4) << "the live waveform and four pages";

    ASSERT_EQ(odj_setting_set_int(ODJ_SETTING_EXT_WAVEFORM_SOURCE, ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_PREFADE),
              ODJ_ERROR_OKAY);
    // Changing the setting does not rebuild by itself in this test; the flag asks for it, and the
    // next frame rebuilds the views and clears the flag.
    ext.needs_ui_reset = true;
    ui_frames(1);
    EXPECT_FALSE(ext.needs_ui_reset.load());
    ASSERT_EQ(live_waveforms().size(), 1u);
    EXPECT_EQ(source(live_waveforms()[0]), ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_PREFADE);
    // An equal count shows that the rebuild replaced the old pages as well and did not stack new
    // ones over them.
    EXPECT_EQ(live_subviews(strip(ODJ_DECK_STATION_EXT)).size(), built);
    EXPECT_EQ(ext.hold_count.load(), 1) << "a rebuild takes no second hold";

    from_manager(unload_station_ext_deck_ui, &ext);
    ui_frames(1);
    // Unlike station 1's strip, this one holds nothing at all without a deck.
    EXPECT_EQ(live_subviews(strip(ODJ_DECK_STATION_EXT)).size(), 0u);
    EXPECT_EQ(ext.hold_count.load(), 0);
    // The order matters: the views go first, a frame lets them finish, and only then is the
    // soundcard pointer cleared, all while `mixer` and `ext` still exist.
    odj_remove_all_subviews_of(odj_root_view());
    ui_frames(1);
    odj_soundcard().store(nullptr);
}

}  // namespace dj_station_test
