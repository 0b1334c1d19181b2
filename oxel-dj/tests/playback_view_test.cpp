// The playback screen: what it builds, loading a library song into a station (or the error
// dialog for one that cannot play), and the tempo read-out in the corners.
#include <string>
#include <vector>

#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/library/odj_library_library.h"
#include "oxeldj/signal/deck/odj_dj_deck.h"
#include "oxeldj/signal/deck/odj_xport_deck.h"
#include "oxeldj/ui/menu/odj_dialog_view.h"
#include "oxeldj/ui/menu/odj_menu_header_view.h"
#include "oxeldj/ui/toolkit/odj_label_view.h"
#include "oxeldj/ui/toolkit/odj_ticker_view.h"
#include "playback/dj_playback_view.h"
#include "playback/dj_station_views.h"
#include "playback_test_support.h"

namespace {

// Every text a view shows, from its labels, tickers and headers, depth first.
void collect_texts(const odj_view_t *view, std::vector<std::string> &texts) {
    // Siblings are linked through `next`, and a view without subviews ends the loop at once, which
    // also ends the recursion. The view passed in is not examined itself, only what lies below it.
    for (const odj_view_t *v = view->subviews; v; v = v->next) {
        if (v->type == ODJ_VIEW_LABEL) texts.push_back(static_cast<odj_label_state_t *>(v->state)->str);
        if (v->type == ODJ_VIEW_TICKER) texts.push_back(static_cast<odj_ticker_state_t *>(v->state)->str);
        if (v->type == ODJ_VIEW_MENU_HEADER) {
            texts.push_back(static_cast<odj_menu_header_view_state_t *>(v->state)->name);
            texts.push_back(static_cast<odj_menu_header_view_state_t *>(v->state)->title);
        }
        collect_texts(v, texts);
    }
}

// Matches a part of a text, so a longer line around the words looked for still counts, and the
// caller need not know which kind of view shows them.
bool shows(const odj_view_t *view, const std::string &text) {
    std::vector<std::string> texts;
    collect_texts(view, texts);
    for (const auto &t : texts)
        if (t.find(text) != std::string::npos) return true;
    return false;
}

}  // namespace

// Adds the library database to the playback fixture, so a test can store a song and then load it
// by its id. Teardown lets the decks go while the library is still open, then closes the
// databases, and leaves the base fixture's teardown to the end.
class PlaybackScreen : public PlaybackTest {
protected:
    void SetUp() override {
        PlaybackTest::SetUp();
        // A fatal failure here makes gtest skip the test body, but TearDown still runs.
        ASSERT_EQ(odj_library_open_db(), ODJ_HEALTH_STATUS_OKAY);
    }
    void TearDown() override {
        // The decks play from their songs, and free them as they go.
        odj_deck_reset_for_test();
        (void)odj_library_close_db();
        (void)odj_library_close_import_db();
        odj_library_drop_config();
        PlaybackTest::TearDown();
    }

    // Stores a song whose records carry `flags` as its errors; returns its id.
    std::string add_song(int flags, float bpm = 120.0f) {
        const odj_library_song_graph_ptr song(
            odj_library_create_file_import_song_graph("/media/internal/music/none.mp3"));
        // `flags` is a bit mask. With 0 both fields say the song has no error; a caller that wants
        // error number n passes 1 << n.
        song->has_error = flags != 0;
        song->error_flags = flags;
        song->performance->bpm = bpm;
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be
        // used in a function that returns one.
        EXPECT_EQ(odj_library_store_song_graph(song.get(), odj_library_db()), ODJ_ERROR_OKAY);
        // The id is copied into the returned string before `song` goes out of scope and takes the
        // graph with it.
        return song->entity_id;
    }
    // The deck at `station` after a load.
    static odj_deck_t *loaded(odj_deck_station_t station) { return odj_deck_manager_get_deck_for_station(station); }
    // With no dialog up this is the playback view, since `bare_playback_view` pushes it last. The
    // tests tell by it whether a load raised a dialog.
    odj_view_t *top() { return odj_root_view()->top_subview; }
};

TEST_F(PlaybackScreen, BuildsTheStationsTheExternalDeckAndTheReadOut) {
    odj_view_t *view = new_playback_view();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(state->playback_view, view);
    EXPECT_EQ(view->handle_control_event, handle_init_map);
    // SetUp has already put these three maps in place, so the checks show that building the screen
    // leaves the stations on these pages.
    EXPECT_EQ(state->station_1.current_map, ODJ_CONTROL_MAP_STATION_1_EMPTY);
    EXPECT_EQ(state->station_2.current_map, ODJ_CONTROL_MAP_STATION_2_EMPTY);
    EXPECT_EQ(state->station_ext.current_map, ODJ_CONTROL_MAP_STATION_EXT_EQ);
    EXPECT_EQ(state->station_1.deck, nullptr);
    EXPECT_EQ(state->station_2.deck, nullptr);
    // The read-out lies over the strips.
    ASSERT_NE(state->bpm_view, nullptr);
    EXPECT_EQ(view->top_subview, state->bpm_view);
    // The external deck is listed with the external strip's callbacks already in place.
    odj_deck_t *ext = state->station_ext.deck;
    ASSERT_NE(ext, nullptr);
    EXPECT_EQ(ext->type, ODJ_DECK_TYPE_EXTERNAL);
    EXPECT_EQ(odj_deck_manager_get_deck_for_station(ODJ_DECK_STATION_EXT), ext);
    EXPECT_EQ(ext->ui_load_cb, load_station_ext_deck_ui);
    EXPECT_EQ(ext->ui_unload_cb, unload_station_ext_deck_ui);
    // All the checks above run on the view before it joins the tree. The frames after the push run
    // the whole screen once it is attached.
    odj_push_subview(odj_root_view(), view, false);
    ui_frames(2);
}

TEST_F(PlaybackScreen, APlayableSongLoadsIntoTheStationAndTurnsToItsEqPage) {
    struct case_t {
        odj_deck_station_t station;
        void (*load)(odj_deck_t *);
        void (*unload)(odj_deck_t *);
        int map_after;  // the external station keeps the screen as it is
    };
    // The map expected is compared after `active_map` has been set to station 1's empty page.
    // Stations 1 and 2 must move on to their EQ pages, while the external row expects that
    // starting value again, which shows that nothing turned.
    const case_t cases[] = {
        {ODJ_DECK_STATION_1, load_station_1_deck_ui, unload_station_1_deck_ui, ODJ_CONTROL_MAP_STATION_1_EQ},
        {ODJ_DECK_STATION_2, load_station_2_deck_ui, unload_station_2_deck_ui, ODJ_CONTROL_MAP_STATION_2_EQ},
        {ODJ_DECK_STATION_EXT, load_station_ext_deck_ui, unload_station_ext_deck_ui, ODJ_CONTROL_MAP_STATION_1_EMPTY},
    };
    bare_playback_view();
    // Copy failures and unreadable files do not stop a song from playing.
    const std::string id = add_song((1 << ODJ_LIBRARY_SONG_ERROR_FLAG_COPY_FAILED), 124.0f);
    for (const case_t &c : cases) {
        SCOPED_TRACE(c.station);
        // Set anew for every row. Otherwise the external row would start from the EQ page that the
        // load at station 2 left behind, and its comparison would fail.
        state->active_map = ODJ_CONTROL_MAP_STATION_1_EMPTY;
        select_song_for_playback(c.station, id.c_str());
        // No manager step runs between the load and this look-up, so the deck has to be listed for
        // its station by the time the load returns.
        odj_deck_t *deck = loaded(c.station);
        ASSERT_NE(deck, nullptr);
        EXPECT_EQ(deck->type, ODJ_DECK_TYPE_DJ);
        EXPECT_EQ(deck->ui_load_cb, c.load);
        EXPECT_EQ(deck->ui_unload_cb, c.unload);
        const odj_dj_deck_state_t *s = odj_dj_deck_state(deck);
        EXPECT_EQ(s->decode_win_buf_count, 10);
        // The deck plays from the song fetched, with every record it needs.
        ASSERT_NE(s->song, nullptr);
        EXPECT_EQ(s->song->entity_id, id);
        ASSERT_TRUE(s->song->audio && s->song->performance && s->song->catalog);
        // 124 is not the 120 that `add_song` uses by default, so the match shows that the stored
        // performance record was read.
        EXPECT_EQ(s->song->performance->bpm, 124.0f);
        EXPECT_EQ(state->active_map, c.map_after);
        EXPECT_EQ(top(), state->playback_view) << "no dialog";
    }
}

// A set played at one station, song after song: each deck frees its song as it goes (the sanitizer
// build's leak check finds any left behind).
TEST_F(PlaybackScreen, EachSongOfASetGoesWithItsDeck) {
    bare_playback_view();
    const std::string id = add_song(0);
    for (int load = 0; load < 4; ++load) {
        // From the second pass on, the station still has the deck of the pass before, so the load
        // also has to replace that one.
        select_song_for_playback(ODJ_DECK_STATION_1, id.c_str());
        odj_deck_t *deck = loaded(ODJ_DECK_STATION_1);
        ASSERT_NE(deck, nullptr);
        EXPECT_EQ(deck->owned_resource, odj_dj_deck_state(deck)->song) << "the deck owns the song it plays";
        // The fixture runs the manager without its thread, so it advances when a test steps it.
        // Three steps follow every load and also the removal below, after which the station must
        // be empty.
        for (int step = 0; step < 3; ++step) odj_deck_manager_step();
    }
    odj_deck_manager_remove_deck(loaded(ODJ_DECK_STATION_1));
    for (int step = 0; step < 3; ++step) odj_deck_manager_step();
    EXPECT_EQ(loaded(ODJ_DECK_STATION_1), nullptr);
}

TEST_F(PlaybackScreen, NoStationButOneTwoAndTheExternalTakesASong) {
    bare_playback_view();
    const std::string id = add_song(0);
    for (int station : {0, 4, -1}) select_song_for_playback(station, id.c_str());
    // Counts live decks instead of asking for the deck at a station, since a deck made for a
    // station that does not exist might not be found that way.
    EXPECT_EQ(odj_deck_live_count(), 0);
    EXPECT_EQ(top(), state->playback_view);
}

// Each error that stops a song playing gives the error dialog and changes nothing else; "Okay"
// takes the performer back to the library.
TEST_F(PlaybackScreen, AnUnplayableSongGivesTheErrorDialogAndOkayReturnsToTheLibrary) {
    const int unplayable[] = {ODJ_LIBRARY_SONG_ERROR_FLAG_BAD_FORMAT, ODJ_LIBRARY_SONG_ERROR_FLAG_BAD_ENCODING,
                              ODJ_LIBRARY_SONG_ERROR_FLAG_FILE_MISSING, ODJ_LIBRARY_SONG_ERROR_FLAG_DECODE_FAILED,
                              -1};  // -1: no song with that id
    bare_playback_view();
    for (int flag : unplayable) {
        SCOPED_TRACE(flag);
        // The entries are bit positions, so flag n is stored as 1 << n. The negative entry skips
        // the store and uses an id the test never added.
        const std::string id = flag < 0 ? std::string(32, 'a') : add_song(1 << flag);
        // "Okay" in the pass before has deployed the browser. Without this retract the check that
        // the menu is not deployed would fail from the second pass on.
        odj_menu_stack_retract(state->menu_stack);
        state->active_map = ODJ_CONTROL_MAP_STATION_2_EMPTY;
        select_song_for_playback(ODJ_DECK_STATION_2, id.c_str());
        EXPECT_EQ(odj_deck_live_count(), 0);
        EXPECT_EQ(state->active_map, ODJ_CONTROL_MAP_STATION_2_EMPTY);
        odj_view_t *dialog = top();
        ASSERT_EQ(dialog->type, ODJ_VIEW_DIALOG);
        EXPECT_TRUE(shows(dialog, "Error"));
        EXPECT_TRUE(shows(dialog, "ERROR:"));
        EXPECT_TRUE(shows(dialog, "This song can't be played."));
        EXPECT_FALSE(menu_deployed());

        ui_frames(30);  // the dialog slides up
        odj_test_post_ui_event(ODJ_UI_CONTROL_JOG_RELEASE_0);
        ui_frames(30);
        // Looks for the old dialog and then at whatever is on top now, so a second dialog raised
        // in its place would be noticed as well.
        EXPECT_FALSE(odj_subview_exists_in(odj_root_view(), dialog));
        EXPECT_NE(top()->type, ODJ_VIEW_DIALOG);
        EXPECT_TRUE(menu_deployed());
    }
}

// ---- The tempo read-out ---------------------------------------------------------------------------

namespace {

// A song record as a deck at a station plays it: with or without a performance record.
struct read_out_song_t {
    odj_library_song_t song{};
    odj_library_performance_t performance{};
    // `song.performance` points into this same object, so the object must outlive the deck that
    // plays it and must not be copied: a copy would still point at the original's record. Without
    // a performance record the pointer stays null and `bpm` goes unused.
    read_out_song_t(bool has_performance, float bpm) {
        performance.bpm = bpm;
        if (has_performance) song.performance = &performance;
    }
};

struct shown_t {
    std::string text;
    float x, y;
};

}  // namespace

class TempoReadOut : public PlaybackScreen {
protected:
    // What the read-out shows after one draw: each label with its place, each on its black backing.
    std::vector<shown_t> draw_read_out() {
        odj_view_t *view = state->bpm_view;
        // Calls the draw callback directly, without running a frame, and reads the labels
        // afterwards. `state->bpm_view` must be set before this is called.
        view->draw(view, nullptr);
        std::vector<shown_t> shown;
        const odj_view_t *behind = nullptr;
        for (const odj_view_t *v = view->subviews; v; v = v->next) {
            // Labels marked for deletion may still be linked in the list. Counting them would mix
            // the texts of an earlier draw into this one, and one of them could be taken for a
            // backing.
            if (v->is_deleting) continue;
            if (v->type == ODJ_VIEW_LABEL) {
                shown.push_back({static_cast<odj_label_state_t *>(v->state)->str, v->frame.x, v->frame.y});
                EXPECT_EQ(v->frame.x, odj_screen_rect()->w - v->frame.w) << "ends at the right edge";
                // The backing starts one pixel left of its label and is three wider. On a screen
                // 128 wide, a label 20 wide starts at 108 and its backing runs from 107 to 130,
                // past the right edge.
                EXPECT_TRUE(behind && behind->type == ODJ_VIEW_ASSET && behind->frame.x == v->frame.x - 1 &&
                            behind->frame.y == v->frame.y && behind->frame.w == v->frame.w + 3 && behind->frame.h == 9)
                    << "backing of " << shown.back().text;
            }
            behind = v;
        }
        return shown;
    }
};

TEST_F(TempoReadOut, ShowsEachStationsTempoOrPitchOffsetAndTheSyncTempoAlone) {
    // `present` decides whether the station points at its deck, and `performance` whether the song
    // has that record. A `song_bpm` of 0 stands for a song without a BPM, and a `pitch` of 1 for
    // no change of speed.
    struct deck_t {
        bool present;
        bool performance;
        float song_bpm;
        double set_bpm;
        double pitch;
    };
    struct case_t {
        const char *name;
        deck_t station_1, station_2;
        bool sync;
        std::vector<std::pair<std::string, float>> shown;  // text and y
    };
    constexpr deck_t none{false, false, 0, 0, 1};
    // At y 0 stands station 1's text, at y 55 station 2's. With a BPM the deck's set tempo shows:
    // 120 * 1.0375 = 124.5. Without one the pitch shows as its distance from 1, so 1.02 gives
    // "+0.020" and exactly 1 a space in place of the sign. Sync puts its one tempo at station 2's
    // place.
    const case_t cases[] = {
        {"tempo at the top", {true, true, 128, 128, 1}, none, false, {{"128.0", 0}}},
        {"tempo at the bottom", none, {true, true, 120, 124.5, 1.0375}, false, {{"124.5", 55}}},
        {"pitch up without a BPM", {true, true, 0, 0, 1.02}, none, false, {{"+0.020", 0}}},
        {"no pitch offset", {true, true, 0, 0, 1.0}, none, false, {{" 0.000", 0}}},
        {"pitch down", none, {true, true, 0, 0, 0.98}, false, {{"-0.020", 55}}},
        {"no performance record", {true, false, 0, 0, 1.02}, {true, false, 0, 0, 1}, false, {}},
        {"both", {true, true, 128, 128, 1}, {true, true, 0, 0, 1.0}, false, {{"128.0", 0}, {" 0.000", 55}}},
        {"sync alone", {true, true, 128, 128, 1}, {true, true, 0, 0, 1.02}, true, {{"126.0", 55}}},
        {"sync without decks", none, none, true, {{"126.0", 55}}},
    };
    state->bpm_view = new_bpm_view();
    ASSERT_NE(state->bpm_view, nullptr);
    odj_push_subview(odj_root_view(), state->bpm_view, false);
    odj_deck_manager_sync_t &sync = odj_deck_manager()->sync;
    for (const case_t &c : cases) {
        SCOPED_TRACE(c.name);
        read_out_song_t song_1(c.station_1.performance, c.station_1.song_bpm);
        read_out_song_t song_2(c.station_2.performance, c.station_2.song_bpm);
        // Both decks are made in every case, outside the manager's list, and freed at the end of
        // the pass. They are declared after the songs, so they go before the records they point
        // at.
        odj_deck_ptr deck_1(odj_new_deck(ODJ_DECK_TYPE_DJ, ODJ_DECK_STATION_1, &song_1.song, 10));
        odj_deck_ptr deck_2(odj_new_deck(ODJ_DECK_TYPE_DJ, ODJ_DECK_STATION_2, &song_2.song, 10));
        ASSERT_TRUE(deck_1 && deck_2);
        for (auto [deck, d] : {std::pair{deck_1.get(), c.station_1}, std::pair{deck_2.get(), c.station_2}}) {
            odj_dj_deck_state(deck)->set_bpm = d.set_bpm;
            deck->controls.platter.motor.pitch_setting = d.pitch;
        }
        state->station_1.deck = c.station_1.present ? deck_1.get() : nullptr;
        state->station_2.deck = c.station_2.present ? deck_2.get() : nullptr;
        sync.active = c.sync;
        // 126 is no station's tempo in the table, so a read-out that took a deck's tempo during
        // sync would differ.
        sync.set_bpm = 126.0;

        std::vector<std::pair<std::string, float>> shown;
        for (const shown_t &s : draw_read_out()) shown.emplace_back(s.text, s.y);
        EXPECT_EQ(shown, c.shown);
        // The decks die with this pass, so the stations must let go of them before the next one
        // starts.
        state->station_1.deck = state->station_2.deck = nullptr;
    }
    sync.active = false;
}

// The line input's corner shows the transport's tempo, at the foot of its strip.
TEST_F(TempoReadOut, TheExternalStationShowsTheTransportsTempo) {
    state->bpm_view = new_bpm_view();
    odj_push_subview(odj_root_view(), state->bpm_view, false);
    odj_view_t strip{};
    strip.frame = {0, 37, 128, 7};
    state->station_ext.station_view = &strip;
    state->station_ext.deck = odj_deck_manager_add_deck(ODJ_DECK_TYPE_EXTERNAL, ODJ_DECK_STATION_EXT, nullptr, 0);
    EXPECT_TRUE(draw_read_out().empty()) << "no transport deck";

    odj_deck_t *xport = odj_deck_manager_add_deck(ODJ_DECK_TYPE_XPORT, ODJ_DECK_STATION_XPORT, nullptr, 0);
    ASSERT_NE(xport, nullptr);
    odj_xport_deck_state(xport)->set_bpm = 98.5;
    const std::vector<shown_t> shown = draw_read_out();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "98.5");
    // The strip ends at 37 + 7 = 44 and the label starts 8 above that, at 36.
    EXPECT_EQ(shown[0].y, 37 + 7 - 8);
    // `strip` is a local, so the state must not point at it once the test returns and teardown
    // begins.
    state->station_ext.station_view = nullptr;
}
