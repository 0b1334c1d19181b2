// The song editor's two mark editors over a library song and a preview deck with no threads behind
// it: the beat grid editor's steps, zoom, floors, save and discard; the cue point editor's new and
// existing cue points placed at the deck's published head; and neither reading the deck before it
// runs.
#include <memory>
#include <string>
#include <vector>

#include "dj_library_fixture.h"
#include "editors/dj_mark_edit.h"
#include "library/cuepoint_fixture.h"
#include "oxeldj/library/odj_library_cuepoint.h"
#include "oxeldj/signal/pipeline/node/analysis/waveform/odj_playback_waveform.h"
#include "oxeldj/ui/menu/odj_dialog_view.h"
#include "oxeldj/ui/menu/odj_menu_header_view.h"
#include "oxeldj/ui/toolkit/odj_flag_view.h"
#include "station_test_support.h"

namespace mark_edit_test {

using dj_station_test::StationDeck;

// Picks the constructor that open() calls, and lets the tests that hold for both editors run as a
// loop over the two.
enum class Editor { beatgrid, cuepoint };

// The y of the frames that shows_text() takes for the editor's value text. A layout change that
// moves that row has to change this number too.
constexpr float kValueRow = 50;

// One call of the save callback. The pointers are kept for comparison by address only: when a test
// looks at them the editor has already left the root view, so they must not be followed.
struct Saved {
    odj_view_t *editor;
    odj_library_song_t *song;
};
// A global, because the callback gets just the editor and the song and has no argument through
// which it could reach the fixture.
std::vector<Saved> g_saved;
void remember_save(odj_view_t *editor, odj_library_song_t *song) { g_saved.push_back({editor, song}); }

// A cue point to store before an editor opens. The defaults describe a plain cue, so {"1", 1000}
// is enough for one without a loop.
struct Cue {
    const char *name;
    int64_t sample;
    bool is_loop = false;
    int64_t loop_len = 0;
};

class MarkEditTest : public DjLibraryTest {
protected:
    // The list of saves outlives the fixture object, so it is emptied here or a test would count
    // the saves of the one before it.
    void SetUp() override {
        DjLibraryTest::SetUp();
        g_saved.clear();
    }
    void TearDown() override {
        // The editors go while the deck and the song they read are still here.
        odj_remove_all_subviews_of(odj_root_view());
        // This frame runs with the views gone but before the base fixture is torn down. The song
        // and the deck are members, so they last until the fixture object itself is destroyed.
        ui_frames(1);
        DjLibraryTest::TearDown();
    }

    // One library song with a performance record and a waveform file, as the song editor holds it.
    odj_library_song_t *library_song(float bpm = 120, bool grid = true, int grid_start = 0) {
        // Each call adds a further song and ids.back() is the newest, so a test that loops over
        // cases gets a fresh record with no cue points or edits from the case before.
        add_songs({{"Artist", "Title", "House", bpm}});
        const std::string &id = ids.back();
        // The tempo came in with add_songs(); this sets the rest of the record: a length of one
        // minute of samples, the grid flag and the grid's start. It has to run before the fetch
        // below, which reads these values into the song the editor is given.
        EXPECT_EQ(odj_sql_exec_bound(db(),
                                     "UPDATE Performance_Data_Entity SET length_in_samples = ?, has_beat_grid = ?, "
                                     "beat_grid_start_sample = ? WHERE song_entity_id = ?",
                                     int(dj_station_test::kRate * 60), grid ? 1 : 0, grid_start, id),
                  ODJ_SQL_OKAY);
        write_file(std::string(ODJ_WAVEFORM_PLAYBACK_DIR) + "/" + id, dj_station_test::waveform_file(id.c_str()));
        // The reset lets go of the song held before, so an editor opened on that one must be
        // closed before this is called again.
        song.reset(odj_library_fetch_edit_song_graph(id.c_str(), db()));
        EXPECT_NE(song, nullptr);
        return song.get();
    }
    // The song as the library has it now.
    odj_library_song_graph_ptr stored_song() const {
        // A second fetch by the same id, independent of the song in memory, so a test can tell a
        // value written to the database from one changed only in the editor's copy. The caller
        // must keep the returned pointer while it reads the performance record inside.
        return odj_library_song_graph_ptr(odj_library_fetch_edit_song_graph(song->entity_id, db()));
    }
    std::string add_cue(const Cue &c) {
        return odj_test_store_cuepoint(db(), song->performance->entity_id, {c.name, c.sample, c.is_loop, c.loop_len});
    }
    std::vector<odj_library_cuepoint_t> stored_cues() const {
        std::vector<odj_library_cuepoint_t> out;
        // Asks the database afresh on each call, so what was saved through the editor shows up
        // here. Each record is copied by value before its DTO is freed, and null entries are
        // skipped.
        for (odj_library_cuepoint_t *c : odj_library_fetch_cuepoints_for_song(song.get(), db())) {
            if (!c) continue;
            out.push_back(*c);
            odj_library_free_cuepoint_dto(c);
        }
        return out;
    }

    StationDeck &preview(odj_deck_station_t station = ODJ_DECK_STATION_1) {
        // Replaces the deck held so far, which is destroyed here: an editor still using it must be
        // gone first, and a reference returned by an earlier call is no longer valid.
        deck = std::make_unique<StationDeck>(station);
        return *deck;
    }
    // The editor pushed on the root view as the song editor pushes it, its slide done.
    odj_view_t *open(Editor which, const char *cue_id = nullptr) {
        // A test that needs a certain head position, status or station calls preview() before
        // this. Otherwise the deck of an earlier case is used again, or a default one is made.
        if (!deck) preview();
        editor = which == Editor::beatgrid ? new_beatgrid_edit_view(song.get(), deck->get(), remember_save)
                                           : new_cuepoint_edit_view(song.get(), cue_id, deck->get(), remember_save);
        EXPECT_NE(editor, nullptr);
        if (editor) odj_push_subview(odj_root_view(), editor, true);
        ui_frames(30);
        return editor;
    }
    void send(odj_control_id_t id, int32_t steps = 0) {
        // Posting only queues the event; the frame after it gets it handled, so the test can check
        // the result as soon as this returns.
        odj_test_post_ui_event(id, steps);
        ui_frames(1);
    }
    odj_view_t *root_top() const { return odj_view_stack_top_subview_of(odj_root_view()); }
    // Leaves the editor by the navigation button and answers its dialog.
    void leave(bool save) {
        send(ODJ_UI_CONTROL_NAV_RELEASE_0);
        odj_view_t *dialog = root_top();
        // The state is null when the view in front is not a dialog. The assertion then ends this
        // helper but not the test that called it, so the checks after leave() still run and may
        // fail as well.
        odj_dialog_view_state_t *s = odj_dialog_view_state(dialog);
        ASSERT_NE(s, nullptr) << "no dialog in front";
        // Answers through the dialog's own exit handler, with `save` as the choice made, instead
        // of steering its selection by control events. The frames that follow give both views time
        // to slide out.
        s->handle_dialog_exit(dialog, s->selection_data, save);
        ui_frames(40);
        // The two views are looked up by address among the root's subviews and not followed.
        // `editor` keeps its old value afterwards, which lets a test compare it with the one the
        // callback was given.
        EXPECT_FALSE(odj_subview_exists_in(odj_root_view(), dialog));
        EXPECT_FALSE(odj_subview_exists_in(odj_root_view(), editor)) << "the dialog and the editor both close";
    }
    odj_view_t *subview_of_type(odj_view_type_t type) const {
        for (odj_view_t *v : dj_station_test::live_subviews(editor))
            if (v->type == type) return v;
        return nullptr;
    }
    // Whether the editor shows `text` on its value row (flags are labels too, above it) or as its
    // header's name.
    bool shows_text(const std::string &text) const {
        for (odj_view_t *v : dj_station_test::live_subviews(editor)) {
            // The row is checked before the state is cast: a flag is a label view too, but its
            // state is an odj_flag_state_t, and reading that as a label's state would be wrong.
            if (v->type == ODJ_VIEW_LABEL && v->frame.y == kValueRow &&
                text == static_cast<odj_label_state_t *>(v->state)->str)
                return true;
            if (const odj_menu_header_view_state_t *h = odj_menu_header_state(v); h && text == h->name) return true;
        }
        return false;
    }
    // The flag at the editor's centre.
    const odj_flag_state_t *centre_flag() const {
        // The flag is known by its x of 63 alone, and the cast relies on no other label standing
        // there. The result belongs to the editor, so it must be read before the editor closes.
        for (odj_view_t *v : dj_station_test::live_subviews(editor))
            if (v->type == ODJ_VIEW_LABEL && v->frame.x == 63) return static_cast<odj_flag_state_t *>(v->state);
        return nullptr;
    }
    // Takes an editor still open off the root view.
    void close_editor() {
        // After leave() the editor is already off the root view, so the lookup makes this harmless
        // there; it does its work for tests that never answer the dialog.
        if (editor && odj_subview_exists_in(odj_root_view(), editor)) odj_remove_subview_of(odj_root_view(), editor);
        ui_frames(1);
        editor = nullptr;
    }
    double scratch_coeff() const { return deck->deck.controls.platter.scratch_coeff.load(); }

    odj_library_song_graph_ptr song;
    std::unique_ptr<StationDeck> deck;
    odj_view_t *editor = nullptr;
};

// ---- the time text ------------------------------------------------------------------------------------

TEST(MarkEditTimeText, ShowsMinutesSecondsAndMillisecondsCutNotRounded) {
    // 2712150 / 44100 is 61.5 s, hence 1:01.500. The cases just below a full second show the cut:
    // 44099 samples are 0.99997 s and stay at .999, and 59.9999 s must not turn into 1:00.000.
    const struct {
        double sample;
        const char *text;
    } cases[] = {
        {2712150, "1:01.500"},      {0, "0:00.000"},
        {44099, "0:00.999"},        {44100, "0:01.000"},
        {44100 * 600, "10:00.000"}, {44100 * 59.9999, "0:59.999"},
    };
    for (const auto &c : cases) {
        char text[32];
        dj_mark_edit_time_text(text, sizeof text, c.sample);
        EXPECT_STREQ(text, c.text) << c.sample;
    }
}

// ---- the beat grid editor -------------------------------------------------------------------------------

TEST_F(MarkEditTest, BeatgridStepsMoveTheStartAndTempoByTheZoomAndOnlySavingStoresThem) {
    // A step is a base size times the opening zoom of 1.7. For the start, ADJUST_0 is the coarse
    // control and ADJUST_1 the fine one; for the tempo it is the other way round: 0.1 x 1.7 gives
    // 120.17, and ten steps back of 0.001 x 1.7 give 119.983.
    const struct {
        odj_control_id_t control;
        int32_t steps;
        int start;  // after the step, from 10000
        float bpm;  // after the step, from 120
    } cases[] = {
        {ODJ_UI_CONTROL_TONE_2_ADJUST_0, 1, 10510, 120},  // coarse: 300 x 1.7
        {ODJ_UI_CONTROL_TONE_2_ADJUST_1, 1, 10102, 120},  // fine: 60 x 1.7
        {ODJ_UI_CONTROL_TONE_2_ADJUST_0, -2, 8980, 120},  // back
        {ODJ_UI_CONTROL_TONE_3_ADJUST_1, 1, 10000, 120.17f}, {ODJ_UI_CONTROL_TONE_3_ADJUST_0, -10, 10000, 119.983f},
        {ODJ_UI_CONTROL_PLAY_PRESS_0, 5, 10000, 120},  // not the editor's: nothing moves
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "control " << c.control << ", " << c.steps << " steps");
        // The song starts without a grid, so the flag found set after the save can only come from
        // the save, even in the case where nothing moved.
        library_song(120, false, 10000);
        open(Editor::beatgrid);
        send(c.control, c.steps);
        EXPECT_EQ(song->performance->beat_grid_start_sample, 10000) << "the song's record waits for the save";
        leave(true);
        const odj_library_song_graph_ptr stored = stored_song();  // kept while its record is read
        // Saving has to reach both the record the song editor still holds and the database, so the
        // same checks run on the two.
        for (const odj_library_performance_t *p : {song->performance, stored->performance}) {
            EXPECT_EQ(p->beat_grid_start_sample, c.start);
            EXPECT_NEAR(p->bpm, c.bpm, 0.0005);
            EXPECT_TRUE(p->has_beat_grid) << "saved: the song has a grid now, whatever was changed";
        }
        ASSERT_EQ(g_saved.size(), 1u);
        EXPECT_EQ(g_saved[0].editor, editor);
        EXPECT_EQ(g_saved[0].song, song.get());
        // SetUp() runs once for the whole test, so the list is emptied here for the next case's
        // count of one.
        g_saved.clear();
    }
}

// Both values are stepped first: 3 x 510 would put the start at 11530 and 4 x 0.17 the tempo at
// 120.68, so a discard that kept either would show.
TEST_F(MarkEditTest, BeatgridDiscardLeavesTheSongAsTheEditorFoundIt) {
    library_song(120, false, 10000);
    open(Editor::beatgrid);
    send(ODJ_UI_CONTROL_TONE_2_ADJUST_0, 3);
    send(ODJ_UI_CONTROL_TONE_3_ADJUST_1, 4);
    leave(false);
    const odj_library_song_graph_ptr stored = stored_song();  // kept while its record is read
    for (const odj_library_performance_t *p : {song->performance, stored->performance}) {
        EXPECT_EQ(p->beat_grid_start_sample, 10000);
        EXPECT_FLOAT_EQ(p->bpm, 120);
        EXPECT_FALSE(p->has_beat_grid);
    }
    EXPECT_TRUE(g_saved.empty()) << "nothing to tell the song editor";
}

// The steps go well past the floors: -5000 x 0.17 would take 120 down to -730, and the tempo stops
// at 1; -3 x 510 would take the start from 1000 to -530, and it stops at 0.
TEST_F(MarkEditTest, BeatgridTempoStaysPositiveAndTheStartAtZeroOrMore) {
    const struct {
        const char *what;
        float bpm;
        int start;
        odj_control_id_t control;
        int32_t steps;
        float want_bpm;
        int want_start;
    } cases[] = {
        {"the tempo stepped far down", 120, 1000, ODJ_UI_CONTROL_TONE_3_ADJUST_1, -5000, 1, 1000},
        {"the start stepped before the song", 120, 1000, ODJ_UI_CONTROL_TONE_2_ADJUST_0, -3, 120, 0},
        {"a song without a tempo saved as it opened, at the tempo it is given", 0, 0, ODJ_UI_CONTROL_PLAY_PRESS_0, 0,
         120, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        library_song(c.bpm, true, c.start);
        open(Editor::beatgrid);
        send(c.control, c.steps);
        leave(true);
        const odj_library_song_graph_ptr stored = stored_song();
        EXPECT_FLOAT_EQ(stored->performance->bpm, c.want_bpm);
        EXPECT_EQ(stored->performance->beat_grid_start_sample, c.want_start);
    }
}

// The zoom is seen where it goes: the preview deck's scratch reach and the size of a grid step.
TEST_F(MarkEditTest, ZoomStopsAtTheWaveformsLimitsInBothEditors) {
    for (Editor which : {Editor::beatgrid, Editor::cuepoint}) {
        SCOPED_TRACE(which == Editor::beatgrid ? "beat grid" : "cue point");
        library_song(120, true, 0);
        open(which);
        send(ODJ_UI_CONTROL_JOG_ADJUST_1, -1);
        // The editors open at different zooms, 1.7 and 1.9, and one step out multiplies by 1.07.
        // The deck is not replaced between the passes, so this also shows that the cue point
        // editor sets its own zoom and does not go on from the beat grid editor's last one.
        EXPECT_DOUBLE_EQ(scratch_coeff(), (which == Editor::beatgrid ? 1.7 : 1.9) * 1.07 * 600);
        for (int i = 0; i < 6; ++i) send(ODJ_UI_CONTROL_JOG_ADJUST_2, -100);  // x 8 each
        EXPECT_DOUBLE_EQ(scratch_coeff(), ODJ_PLAYBACK_WAVEFORM_ZOOM_MAX * 600);
        send(ODJ_UI_CONTROL_TONE_1_ADJUST_0, -1);
        EXPECT_DOUBLE_EQ(scratch_coeff(), ODJ_PLAYBACK_WAVEFORM_ZOOM_MAX * 600) << "no further out";
        for (int i = 0; i < 12; ++i) send(ODJ_UI_CONTROL_TONE_1_ADJUST_0, 13);  // x 0.09 each
        EXPECT_DOUBLE_EQ(scratch_coeff(), ODJ_PLAYBACK_WAVEFORM_ZOOM_MIN * 600);
        // The factor is 1 - 0.07 x steps, which for 20 steps is -0.4. A zoom multiplied by that
        // would turn negative, so this checks the lower limit against a factor below zero too.
        send(ODJ_UI_CONTROL_JOG_ADJUST_1, 20);
        EXPECT_DOUBLE_EQ(scratch_coeff(), ODJ_PLAYBACK_WAVEFORM_ZOOM_MIN * 600) << "no further in";
        if (which == Editor::beatgrid) {
            send(ODJ_UI_CONTROL_TONE_2_ADJUST_0, 1000);  // 300 x 0.01 a step
            leave(true);
            EXPECT_EQ(song->performance->beat_grid_start_sample, 3000);
        }
        close_editor();
    }
}

// ---- the cue point editor --------------------------------------------------------------------------------

TEST_F(MarkEditTest, ANewCueIsNamedAfterTheSongsCuesStoredAtTheHeadAndLoadsAsAHotCue) {
    library_song();
    for (const char *name : {"1", "2", "3"}) add_cue({name, 1000});
    // 88200 samples are two seconds. The fraction shows that the head is a real number while the
    // stored cue point is a whole sample.
    preview().dj.head_origin_d = 88200.4;
    // Capturing starts before the editor is made, since one of the two expected lines is printed
    // by its constructor, and ends after it has closed, to include the other.
    testing::internal::CaptureStdout();
    open(Editor::cuepoint);
    EXPECT_TRUE(shows_text("Cuepoint 4"));
    EXPECT_TRUE(shows_text("0:02.000")) << "the head's time";
    leave(true);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("new_cuepoint_edit_view: "), std::string::npos) << out;
    EXPECT_NE(out.find("exit cuepoint edit\n"), std::string::npos) << out;
    EXPECT_EQ(g_saved.size(), 1u);

    const std::vector<odj_library_cuepoint_t> cues = stored_cues();
    ASSERT_EQ(cues.size(), 4u) << "found among the song's cue points";
    const odj_library_cuepoint_t &added = cues.back();
    EXPECT_STREQ(added.name, "4");
    EXPECT_EQ(added.sample, 88200);
    EXPECT_FALSE(added.is_loop);
    EXPECT_EQ(added.num, 0);

    // A deck loading the song takes it among its hot cues.
    odj_library_song_graph_ptr loaded(odj_library_fetch_song_dto_for_entity_id(song->entity_id, db()));
    odj_library_fetch_playback_song_graph(loaded.get(), db());
    // This must stop the test when the count is off, because the loop below reads four entries.
    // The new cue is looked for by its sample, which no other cue here has, so the order of the
    // hot cues does not matter.
    ASSERT_EQ(loaded->performance->cuepoint_count, 4);
    bool found = false;
    for (int i = 0; i < 4; ++i) found |= loaded->performance->cuepoints[i]->sample == 88200;
    EXPECT_TRUE(found);
}

TEST_F(MarkEditTest, AnExistingCueMovesToTheHeadKeepingItsNameAndLoop) {
    // One cue has a loop, whose length must stay 22050 when its start moves. The other has quotes
    // in its name, which must come back from the database unchanged.
    const Cue cues[] = {
        {"Drop", 1000, true, 22050},
        {"Bob's 'intro'", 1000},
    };
    for (const Cue &c : cues) {
        SCOPED_TRACE(c.name);
        library_song();
        const std::string id = add_cue(c);
        preview().dj.head_origin_d = 50000;
        open(Editor::cuepoint, id.c_str());
        // Read before leave(), as the flag goes with the editor.
        const odj_flag_state_t *flag = centre_flag();
        ASSERT_NE(flag, nullptr);
        EXPECT_EQ(flag->type, c.is_loop ? ODJ_FLAG_TYPE_CUE_LOOP : ODJ_FLAG_TYPE_CUE_NORM);
        EXPECT_STREQ(flag->str, c.name);
        leave(true);
        const std::vector<odj_library_cuepoint_t> stored = stored_cues();
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_STREQ(stored[0].name, c.name);
        EXPECT_EQ(stored[0].sample, 50000);
        EXPECT_EQ(stored[0].is_loop, c.is_loop);
        EXPECT_EQ(stored[0].loop_len, c.loop_len);
    }
}

// The head is away from the cue, at 50000 against 1000, so a discard that stored the position
// anyway would be seen.
TEST_F(MarkEditTest, DiscardingLeavesTheStoredCueAsItWas) {
    library_song();
    const std::string id = add_cue({"Drop", 1000, true, 22050});
    preview().dj.head_origin_d = 50000;
    open(Editor::cuepoint, id.c_str());
    leave(false);
    const std::vector<odj_library_cuepoint_t> stored = stored_cues();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].sample, 1000);
    EXPECT_EQ(stored[0].loop_len, 22050);
    EXPECT_TRUE(g_saved.empty());
}

// ---- before the deck runs ---------------------------------------------------------------------------------

TEST_F(MarkEditTest, UntilThePreviewDeckRunsNoWaveformIsDrawnAndNoHeadRead) {
    for (Editor which : {Editor::beatgrid, Editor::cuepoint}) {
        SCOPED_TRACE(which == Editor::beatgrid ? "beat grid" : "cue point");
        library_song();
        StationDeck &d = preview();
        // Set before the editor opens, because open() runs frames in which a running deck would
        // already be read. The head is given a position as well, so a time of 0:00.000 proves that
        // it was not looked at.
        d.deck.status = ODJ_DECK_STATUS_WAIT_THREAD_READY;
        d.dj.head_origin_d = 88200;
        open(which);
        EXPECT_EQ(subview_of_type(ODJ_VIEW_WAVEFORM), nullptr);
        if (which == Editor::cuepoint) {
            EXPECT_TRUE(shows_text("0:00.000"));
        }

        d.deck.status = ODJ_DECK_STATUS_RUNNING;
        ui_frames(1);
        EXPECT_NE(subview_of_type(ODJ_VIEW_WAVEFORM), nullptr) << "made once the deck runs";
        if (which == Editor::cuepoint) {
            EXPECT_TRUE(shows_text("0:02.000"));
        }
        close_editor();
    }
}

// The head stands at 88200, yet the new cue is stored at sample 0: saving must not read a position
// that the deck has not yet published by running.
TEST_F(MarkEditTest, ACueSavedBeforeTheDeckRunsIsNotTakenFromTheHead) {
    library_song();
    StationDeck &d = preview();
    d.deck.status = ODJ_DECK_STATUS_WAIT_THREAD_READY;
    d.dj.head_origin_d = 88200;
    open(Editor::cuepoint);
    leave(true);
    const std::vector<odj_library_cuepoint_t> stored = stored_cues();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].sample, 0);
}

// ---- maps and events ---------------------------------------------------------------------------------------

TEST_F(MarkEditTest, EachEditorTakesItsStationsMapAndConsumesEveryEvent) {
    const struct {
        Editor which;
        odj_deck_station_t station;
        odj_control_map_id_t map;
    } cases[] = {
        {Editor::beatgrid, ODJ_DECK_STATION_1, ODJ_CONTROL_MAP_STATION_1_EDIT_BEATGRID},
        {Editor::beatgrid, ODJ_DECK_STATION_2, ODJ_CONTROL_MAP_STATION_2_EDIT_BEATGRID},
        {Editor::cuepoint, ODJ_DECK_STATION_1, ODJ_CONTROL_MAP_STATION_1_EDIT_CUEPOINT},
        {Editor::cuepoint, ODJ_DECK_STATION_2, ODJ_CONTROL_MAP_STATION_2_EDIT_CUEPOINT},
    };
    library_song();
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "station " << c.station);
        preview(c.station);
        // Made directly and not through open(): the view is never pushed on the root, so its
        // handler is called by hand and the test frees it itself, before the next case replaces
        // the deck.
        odj_view_t *view = c.which == Editor::beatgrid
                               ? new_beatgrid_edit_view(song.get(), deck->get(), remember_save)
                               : new_cuepoint_edit_view(song.get(), nullptr, deck->get(), remember_save);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->map, c.map);
        for (odj_control_id_t id :
             {ODJ_UI_CONTROL_PLAY_PRESS_0, ODJ_UI_CONTROL_JOG_ADJUST_0, ODJ_UI_CONTROL_TONE_2_ADJUST_1}) {
            // Zeroed, so `blocked` starts false and can only have been set by the handler. The
            // play press is included because the beat grid editor has no use for it and must
            // consume it all the same.
            odj_control_event_t event{};
            event.id = id;
            event.i_val = 1;
            view->handle_control_event(view, &event);
            EXPECT_TRUE(event.blocked) << id;
        }
        odj_free_view(view);
    }
}

}  // namespace mark_edit_test
