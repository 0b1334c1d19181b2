// The song edit menu's beat grid and cue point editors over a library song and an editing deck
// record of this generation with no threads behind it (the test plays the pipeline thread: it
// publishes the head and takes the needle drops): the zoom and its limits, the grid's steps and
// floor, what a save stores and a discard leaves, the cue point's name, head and jog, and neither
// editor reading the deck before it runs.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "editors/lib_mark_edit.h"
#include "editors/lib_song_edit.h"
#include "lib_menus_fixture.h"
#include "library/cuepoint_fixture.h"
#include "oxeldj/gen2/deck/odj_deck_extension.h"
#include "oxeldj/library/odj_library_cuepoint.h"
#include "oxeldj/signal/deck/odj_deck_generation.h"
#include "oxeldj/signal/pipeline/node/analysis/waveform/odj_playback_waveform.h"
#include "oxeldj/signal/pipeline/node/analysis/waveform/odj_waveform_file.h"
#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_addr.h"
#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_node.h"
#include "oxeldj/system/odj_stores.h"
#include "oxeldj/ui/toolkit/odj_flag_view.h"
#include "oxeldj/ui/toolkit/odj_label_view.h"

namespace {

constexpr double kRate = 44100;
// 60 s at 44100 Hz makes 2646000 samples; valid head positions run up to 2645999.
constexpr int kLength = int(kRate * 60);  // the songs' length in samples
// Four beats at 120 BPM last two seconds, so a bar is 88200 samples. This holds for songs made
// with the default Grid, which the jog tests rely on.
constexpr double kBar = kRate * 2;        // a grid unit (a bar of four beats) at 120 BPM

// Counts the editors' save callbacks. SetUp() clears it, and a test that runs several cases in one
// body has to clear it again itself.
int g_saves = 0;
void count_save() { ++g_saves; }

// A DJ deck record at station 1 made with this generation, running on `song` with a decode node
// that has the song and its address operations and nothing else.
struct EditDeck {
    // The four records point into one another (deck to dj, dj to decode, decode to decoded), so an
    // EditDeck must stay where it was built; the fixture holds it by unique_ptr for that.
    odj_deck_t deck{};
    odj_dj_deck_state_t dj{};
    odj_decode_node_state_t decoded{};
    odj_pipeline_node_t decode{};

    explicit EditDeck(odj_library_song_t *song) {
        deck.type = ODJ_DECK_TYPE_DJ;
        deck.station = ODJ_DECK_STATION_1;
        deck.status = ODJ_DECK_STATUS_RUNNING;
        deck.state = &dj;
        // Null unless the generation was registered first, which the fixture's SetUp() does.
        // attach() comes next because controls() reads the extension that belongs to this deck,
        // and the destructor releases it.
        deck.generation = odj_deck_registered_generation();
        EXPECT_TRUE(deck.generation && deck.generation->attach(&deck));
        dj.song = song;
        dj.decode_node = &decode;
        decode.state = &decoded;
        decoded.song = song;
        decoded.song_pcm_duration = kLength;
        odj_decode_init_node_addr_api(&decode);
    }
    ~EditDeck() {
        if (deck.generation) deck.generation->release_extension(&deck);
    }
    // Usable only between the constructor's attach and the destructor's release, since the
    // controls live in the deck's extension.
    odj_gen2::odj_deck_control_state_t &controls() { return odj_gen2::odj_deck_extension(&deck)->controls; }
    odj_gen2::odj_deck_needledrop_state_t &drop() { return controls().needledrop_state; }
    bool drop_pending() { return drop().phase.load() != odj_gen2::ODJ_DECK_SKIP_PHASE_INACTIVE; }
    // The pipeline thread takes a pending needle drop: the head lands on it.
    void land() {
        // The target is read before the phase is cleared, as the pipeline thread would take it.
        // With nothing pending the head stays put, so a test may call land() merely to make sure
        // no earlier drop is left.
        if (drop_pending()) dj.head_origin_d = drop().origin_coord.load();
        drop().phase = odj_gen2::ODJ_DECK_SKIP_PHASE_INACTIVE;
    }
    double scratch_coeff() { return controls().platter.scratch_coeff; }
};

enum class Editor { beatgrid, cuepoint };
const char *name_of(Editor which) { return which == Editor::beatgrid ? "beat grid" : "cue point"; }

// Both a song's starting grid and, in the save test, the grid expected afterwards. The defaults
// put a bar line at sample 0 and one every kBar after it.
struct Grid {
    float bpm = 120;
    bool has_grid = true;
    int start = 0;
};

struct Cue {
    const char *name;
    int64_t sample;
    bool is_loop = false;
};

// Holds one song, its deck and the editor over both. The deck and the editor keep pointers into
// the song, so whatever replaces or frees the song must first be done with those two.
class MarkEditorsTest : public LibMenusTest {
protected:
    void SetUp() override {
        LibMenusTest::SetUp();
        odj_gen2::odj_deck_gen2_register();
        g_saves = 0;
    }
    void TearDown() override {
        // The editors go while the deck and the song they read are still here.
        odj_remove_all_subviews_of(odj_root_view());
        // Removed views can stay listed for a while marked as deleting (parts() skips such views),
        // so a frame runs before the records they read are freed.
        ui_frames(1);
        // Deck before song, because its records point at the song; and before the generation is
        // reset, because the deck's destructor still calls that generation to release the
        // extension.
        deck.reset();
        song.reset();
        odj_gen2::odj_deck_gen2_reset_for_test();
        LibMenusTest::TearDown();
    }

    // A library song with a performance record and a waveform file, as the song edit menu holds it,
    // and its editing deck.
    odj_library_song_t *library_song(const Grid &g = {}) {
        // Only the database rows matter here: no audio file is written at this path, and the
        // length and rate are filled in by hand below.
        odj_library_song_graph_ptr made(odj_library_create_file_import_song_graph("/etc/oxel_data/none.mp3"));
        std::snprintf(made->catalog->title, sizeof made->catalog->title, "%s", "Title");
        made->audio->av_sample_rate = int(kRate);
        made->audio->duration_pcm = kLength;
        made->performance->sample_length = kLength;
        made->performance->bpm = g.bpm;
        made->performance->has_beat_grid = g.has_grid;
        made->performance->beat_grid_start_sample = g.start;
        EXPECT_EQ(odj_library_store_song_graph(made.get(), db()), ODJ_ERROR_OKAY);
        EXPECT_EQ(odj_library_add_song_link(library.c_str(), made.get(), db()), ODJ_HEALTH_STATUS_OKAY);
        // The file is named by the song's id and its header repeats that id, so it can only be
        // written once the song graph has its id.
        write_file(std::string(odj_stores().playback_waveform_dir) + "/" + made->entity_id,
                   waveform_file(made->entity_id));
        // Tests that loop over cases call this repeatedly; the old deck has to go before the song
        // it points at is replaced.
        deck.reset();
        // Read back from the database instead of reusing `made`, so the test edits a graph loaded
        // as the edit menu's fetch gives it, separate from the one just stored.
        song.reset(odj_library_fetch_edit_song_graph(made->entity_id, db()));
        EXPECT_TRUE(song && song->performance && song->audio);
        deck = std::make_unique<EditDeck>(song.get());
        return song.get();
    }
    // Lays out the header's raw bytes followed by one zero byte per point, a silent waveform whose
    // frame_count matches the bytes that follow.
    static std::string waveform_file(const char *entity_id, int points = 4000) {
        odj_waveform_header_t h{};
        h.frame_count = points;
        h.norm_val = 1;
        h.samples_per_point = ODJ_WAVEFORM_PLAYBACK_SAMPLES_PER_POINT;
        std::snprintf(h.song_entity_id, sizeof h.song_entity_id, "%s", entity_id);
        return std::string(reinterpret_cast<const char *>(&h), sizeof h) + std::string(size_t(points), '\0');
    }
    // A fresh read on each call, independent of `song`, which shows what was really stored. The
    // caller owns the graph and must keep the pointer alive while using records inside it.
    odj_library_song_graph_ptr stored_song() const {
        return odj_library_song_graph_ptr(odj_library_fetch_edit_song_graph(song->entity_id, db()));
    }
    // Cue points hang on the song's performance record, not on the song itself. Returns the new
    // cue's id, which open() takes to edit it.
    std::string add_cue(const Cue &c) {
        return odj_test_store_cuepoint(db(), song->performance->entity_id, {c.name, c.sample, c.is_loop});
    }
    // The song's stored cue points as "name@sample".
    lib_rows_t stored_cues() const {
        lib_rows_t out;
        // The fetched list may hold null entries, and its cue points belong to the caller, so each
        // one is freed after its text is copied.
        for (odj_library_cuepoint_t *c : odj_library_fetch_cuepoints_for_song(song.get(), db())) {
            if (!c) continue;
            out.push_back(std::string(c->name) + "@" + std::to_string(c->sample));
            odj_library_free_cuepoint_dto(c);
        }
        return out;
    }

    // The editor pushed on the root view as the song edit menu pushes it, its slide done.
    odj_view_t *open(Editor which, const char *cue_id = nullptr) {
        // A null `cue_id` makes the cue point editor start a new cue; the beat grid editor ignores
        // the id.
        editor = which == Editor::beatgrid ? new_beatgrid_edit_view(song.get(), &deck->deck, count_save)
                                           : new_cuepoint_edit_view(song.get(), cue_id, &deck->deck, count_save);
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and this
        // function returns the view. A null editor is therefore not pushed.
        EXPECT_NE(editor, nullptr);
        if (editor) push_on_root(editor);
        return editor;
    }
    void push_on_root(odj_view_t *view) {
        odj_push_subview(odj_root_view(), view, true);
        settle();
    }
    // Gives null when the open editor is not a beat grid editor; zoom() and leave() tell the two
    // kinds apart by that.
    beatgrid_edit_view_state_t *grid_editor() const { return beatgrid_edit_view_state(editor); }
    cuepoint_edit_view_state_t *cue_editor() const { return cuepoint_edit_view_state(editor); }
    double zoom() const { return grid_editor() ? grid_editor()->zoom_val : cue_editor()->zoom_val; }
    // Leaves the editor by the navigation button and answers its dialog.
    void leave(const char *answer) {
        // After this the `editor` pointer names a closed view, so nothing may read through it
        // until open() sets it again.
        send(ODJ_UI_CONTROL_NAV_RELEASE_0);
        const lib_rows_t texts = dialog_texts();
        // Compares just the title and the question, the dialog's first two texts. The min keeps
        // the range valid when no dialog came up, so the comparison fails instead of reading past
        // the end.
        EXPECT_EQ(lib_rows_t(texts.begin(), texts.begin() + std::min<size_t>(texts.size(), 2)),
                  (lib_rows_t{"Confirm", grid_editor() ? "Save beat grid changes?" : "Save Cuepoint?"}));
        answer_dialog(answer);
        EXPECT_FALSE(odj_subview_exists_in(odj_root_view(), editor)) << "the dialog and the editor both close";
    }
    // The live views of the editor.
    std::vector<odj_view_t *> parts() const {
        std::vector<odj_view_t *> out;
        // Subviews form a linked list through `next`; those on their way out are skipped, so a
        // label being replaced is not found twice.
        for (odj_view_t *v = editor ? editor->subviews : nullptr; v; v = v->next)
            if (!v->is_deleting) out.push_back(v);
        return out;
    }
    // The label on the value row that starts at `x`, or ends there when `right`.
    std::string value_at(float x, bool right = false) const {
        // The value row sits at y 50. Exact float comparison works because the tests ask for whole
        // pixel positions. A right-aligned label is found by x + w, as its left edge moves with
        // the text's width. No match gives "", which fails the caller's comparison.
        for (odj_view_t *v : parts())
            if (v->type == ODJ_VIEW_LABEL && v->frame.y == 50 && (right ? v->frame.x + v->frame.w : v->frame.x) == x)
                return static_cast<odj_label_state_t *>(v->state)->str;
        return "";
    }
    bool has_waveform() const {
        for (odj_view_t *v : parts())
            if (v->type == ODJ_VIEW_WAVEFORM) return true;
        return false;
    }

    odj_library_song_graph_ptr song;
    std::unique_ptr<EditDeck> deck;
    odj_view_t *editor = nullptr;
};

// ---- both editors ---------------------------------------------------------------------------------------

TEST_F(MarkEditorsTest, ZoomStopsAtTheWaveformsLimitsAndTheScratchFollowsIt) {
    for (Editor which : {Editor::beatgrid, Editor::cuepoint}) {
        SCOPED_TRACE(name_of(which));
        library_song();
        open(which);
        // The expected values are widened from float literals: double(1.7f) differs from 1.7, and
        // EXPECT_DOUBLE_EQ would notice.
        EXPECT_DOUBLE_EQ(zoom(), which == Editor::beatgrid ? double(1.7f) : double(1.9f));
        // One small turn first: the scratch coefficient is checked at 600 times whatever zoom
        // results, before either limit is involved.
        send(ODJ_UI_CONTROL_JOG_ADJUST_1, -1);
        EXPECT_DOUBLE_EQ(deck->scratch_coeff(), zoom() * 600);
        // The noted factors, 8 for -100 steps and 0.09 for 13, both fit 1 - 0.07 x steps. Six
        // turns multiply by 262144, far past the upper limit, so the zoom must have been clamped.
        for (int i = 0; i < 6; ++i) send(ODJ_UI_CONTROL_JOG_ADJUST_2, -100);  // x 8 each
        EXPECT_DOUBLE_EQ(zoom(), ODJ_PLAYBACK_WAVEFORM_ZOOM_MAX);
        EXPECT_DOUBLE_EQ(deck->scratch_coeff(), ODJ_PLAYBACK_WAVEFORM_ZOOM_MAX * 600);
        // Twelve turns multiply by about 3e-13, enough to reach the minimum from the maximum.
        for (int i = 0; i < 12; ++i) send(ODJ_UI_CONTROL_TONE_1_ADJUST_0, 13);  // x 0.09 each
        EXPECT_DOUBLE_EQ(zoom(), ODJ_PLAYBACK_WAVEFORM_ZOOM_MIN);
        // A turn this large would give a negative factor by that same formula (1 - 1.4), so it
        // also checks that the zoom cannot drop through zero.
        send(ODJ_UI_CONTROL_JOG_ADJUST_1, 20);
        EXPECT_DOUBLE_EQ(zoom(), ODJ_PLAYBACK_WAVEFORM_ZOOM_MIN) << "no further in";
        EXPECT_DOUBLE_EQ(deck->scratch_coeff(), ODJ_PLAYBACK_WAVEFORM_ZOOM_MIN * 600);
        // The editor must be closed here, since the next round replaces the song and deck it
        // reads.
        leave("Discard");
    }
}

TEST_F(MarkEditorsTest, EachEditorTakesTheBeatGridMapHoldsTheDeckAndConsumesEveryEvent) {
    for (Editor which : {Editor::beatgrid, Editor::cuepoint}) {
        SCOPED_TRACE(name_of(which));
        library_song();
        // Built without being pushed, so the hold counted below can only come from making the
        // view, not from showing or drawing it.
        odj_view_t *view = which == Editor::beatgrid
                               ? new_beatgrid_edit_view(song.get(), &deck->deck, count_save)
                               : new_cuepoint_edit_view(song.get(), nullptr, &deck->deck, count_save);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->map, ODJ_CONTROL_MAP_STATION_1_EDIT_BEATGRID);
        EXPECT_EQ(deck->deck.hold_count.load(), 1) << "held from its making";
        for (odj_control_id_t id :
             {ODJ_UI_CONTROL_PLAY_PRESS_0, ODJ_UI_CONTROL_TONE_1_ADJUST_1, ODJ_UI_CONTROL_TONE_2_PRESS_0}) {
            // A new event for each control, so that `blocked` starts false and cannot carry over
            // from the one before.
            odj_control_event_t event{};
            event.id = id;
            event.i_val = 1;
            // Called directly because the view is not on the root view, where sent controls would
            // reach it.
            view->handle_control_event(view, &event);
            EXPECT_TRUE(event.blocked) << id;
        }
        // Freed by hand, as no parent view owns it; the hold count must return to 0 or the deck
        // would stay held after the editor is gone.
        odj_free_view(view);
        EXPECT_EQ(deck->deck.hold_count.load(), 0) << "let go with its view";
    }
}

TEST_F(MarkEditorsTest, UntilTheDeckRunsNoWaveformIsDrawnAndNoHeadRead) {
    for (Editor which : {Editor::beatgrid, Editor::cuepoint}) {
        SCOPED_TRACE(name_of(which));
        library_song();
        const std::string id = add_cue({"Drop", 1000});
        // Set before the editor is made, so that it opens on a deck that is not running yet.
        deck->deck.status = ODJ_DECK_STATUS_WAIT_THREAD_READY;
        open(which, id.c_str());
        // Clears any drop left from opening; the head is then moved to 88200 as bait. A cue that
        // followed the head too early would read 88200 instead of 1000.
        deck->land();
        deck->dj.head_origin_d = 88200;
        ui_frames(2);
        EXPECT_FALSE(has_waveform());
        if (which == Editor::cuepoint) {
            EXPECT_EQ(cue_editor()->cuepoint->sample, 1000);
            // 1000 / 44100 is 0.02267 s: the display cuts to milliseconds and does not round up to
            // .023.
            EXPECT_EQ(value_at(88), "0:00.022");
        }

        deck->deck.status = ODJ_DECK_STATUS_RUNNING;
        ui_frames(1);
        EXPECT_TRUE(has_waveform()) << "made once the deck runs";
        if (which == Editor::cuepoint) {
            // Now the head is followed: 88200 samples are exactly two seconds.
            EXPECT_EQ(cue_editor()->cuepoint->sample, 88200);
            EXPECT_EQ(value_at(88), "0:02.000");
        }
        leave("Discard");
    }
}

// ---- the beat grid editor ---------------------------------------------------------------------------------

TEST_F(MarkEditorsTest, GridStepsScaleWithTheZoom) {
    // At zoom 1 the coarse and fine controls move the start by 300 and 60 samples and the tempo by
    // 0.1 and 0.001 BPM a step. The step is multiplied by the zoom: at 0.1 a coarse start step is
    // 30 samples, so 10000 becomes 10030.
    const struct {
        double zoom;
        odj_control_id_t control;
        int32_t steps;
        int start;  // after the step, from 10000
        float bpm;  // after the step, from 120
    } cases[] = {
        {1, ODJ_UI_CONTROL_TONE_2_ADJUST_0, 1, 10300, 120},
        {1, ODJ_UI_CONTROL_TONE_2_ADJUST_1, 1, 10060, 120},
        {1, ODJ_UI_CONTROL_TONE_2_ADJUST_0, -2, 9400, 120},
        {1, ODJ_UI_CONTROL_TONE_3_ADJUST_0, 1, 10000, 120.1f},
        {1, ODJ_UI_CONTROL_TONE_3_ADJUST_1, 1, 10000, 120.001f},
        {0.1, ODJ_UI_CONTROL_TONE_2_ADJUST_0, 1, 10030, 120},
        {0.1, ODJ_UI_CONTROL_TONE_2_ADJUST_1, 1, 10006, 120},
        {0.1, ODJ_UI_CONTROL_TONE_3_ADJUST_0, -1, 10000, 119.99f},
        {0.1, ODJ_UI_CONTROL_TONE_3_ADJUST_1, 1, 10000, 120.0001f},
        {1, ODJ_UI_CONTROL_JOG_ADJUST_0, 5, 10000, 120},  // not the grid's: nothing moves
    };
    library_song({120, true, 10000});
    open(Editor::beatgrid);
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << ", control " << c.control << ", " << c.steps);
        // Without this fresh copy the cases would add up, as the editor works on its own grid and
        // not on the song's.
        odj_mark_edit_grid_copy(&grid_editor()->grid, song.get(), 120);  // from the song's grid again
        grid_editor()->zoom_val = c.zoom;
        send(c.control, c.steps);
        EXPECT_EQ(grid_editor()->grid.grid.beat_grid_start_sample, c.start);
        // The tolerance lies between a float's spacing near 120 (about 0.000008) and the smallest
        // step tested (0.0001), so rounding passes and a missed step does not.
        EXPECT_NEAR(grid_editor()->grid.grid.bpm, c.bpm, 0.00002);
        EXPECT_EQ(song->performance->beat_grid_start_sample, 10000) << "the song's record waits for the save";
        EXPECT_FLOAT_EQ(song->performance->bpm, 120);
    }
}

TEST_F(MarkEditorsTest, GridShowsItsStartAsTimeAndItsTempoEndingAtTheMetronome) {
    library_song({128, true, 1323000});
    open(Editor::beatgrid);
    // 1323000 / 44100 is 30 seconds.
    EXPECT_EQ(value_at(48), "0:30.000");
    // Looked up by its right edge, since the tempo text ends at x 117 whatever its width.
    EXPECT_EQ(value_at(117, true), "128.000");
}

TEST_F(MarkEditorsTest, GridTempoNeverReachesZero) {
    library_song({120, true, 1000});
    open(Editor::beatgrid);
    // At the opening zoom of 1.7 this asks for 850 BPM less than 120, which must stop at 1.
    send(ODJ_UI_CONTROL_TONE_3_ADJUST_0, -5000);
    EXPECT_FLOAT_EQ(grid_editor()->grid.grid.bpm, 1);
    // The fine control has the same floor: 5000 steps take off 8.5 BPM, and from 1 that would be
    // negative.
    send(ODJ_UI_CONTROL_TONE_3_ADJUST_1, -5000);
    EXPECT_FLOAT_EQ(grid_editor()->grid.grid.bpm, 1);
    // Ten coarse steps are 5100 samples back from 1000, so the start is held at 0.
    send(ODJ_UI_CONTROL_TONE_2_ADJUST_0, -10);
    EXPECT_EQ(grid_editor()->grid.grid.beat_grid_start_sample, 0) << "nor the start before the song";
    leave("Save");
    EXPECT_FLOAT_EQ(stored_song()->performance->bpm, 1);
}

TEST_F(MarkEditorsTest, GridSaveStoresWithTheFlagAndDiscardLeavesTheSongAsItWas) {
    // Two coarse steps at zoom 1 add 600 samples and 0.2 BPM, so 10000 and 120 become 10600 and
    // 120.2. Saving also sets the grid flag on a song that had none.
    const struct {
        const char *what;
        Grid before;
        const char *answer;
        Grid after;  // in the song's record and in the library
        int saves;
    } cases[] = {
        {"saved", {120, false, 10000}, "Save", {120.2f, true, 10600}, 1},
        {"discarded", {120, false, 10000}, "Discard", {120, false, 10000}, 0},
        // "Add BPM": a song without a tempo is edited from 120, and keeps none until saved.
        {"no tempo, saved", {0, false, 0}, "Save", {120.2f, true, 600}, 1},
        {"no tempo, discarded", {0, false, 0}, "Discard", {0, false, 0}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        g_saves = 0;
        library_song(c.before);
        open(Editor::beatgrid);
        // The editor opens at 1.7, which would scale the steps; at 1 the table's numbers are
        // plain.
        grid_editor()->zoom_val = 1;
        send(ODJ_UI_CONTROL_TONE_2_ADJUST_0, 2);
        send(ODJ_UI_CONTROL_TONE_3_ADJUST_0, 2);
        leave(c.answer);
        const odj_library_song_graph_ptr stored = stored_song();  // kept while its record is read
        // Save has to change the record in memory and the stored one alike, and Discard neither,
        // so both are held to the same expectation.
        for (const odj_library_performance_t *p : {song->performance, stored->performance}) {
            EXPECT_NEAR(p->bpm, c.after.bpm, 0.0001);
            EXPECT_EQ(p->has_beat_grid, c.after.has_grid);
            EXPECT_EQ(p->beat_grid_start_sample, c.after.start);
        }
        EXPECT_EQ(g_saves, c.saves);
    }
}

// ---- the cue point editor ---------------------------------------------------------------------------------

TEST_F(MarkEditorsTest, ANewCueIsNamedAfterTheSongsCuesAndStartsAtZero) {
    library_song();
    // With "1" to "3" taken, the new cue must come out as "4".
    for (const char *name : {"1", "2", "3"}) add_cue({name, 1000});
    // A head away from 0 makes the check meaningful: a cue read from it would show 0:02.000.
    deck->dj.head_origin_d = 88200;  // where the deck stood; it has not yet taken the drop
    testing::internal::CaptureStdout();
    open(Editor::cuepoint);
    EXPECT_TRUE(deck->drop_pending());
    EXPECT_EQ(deck->drop().origin_coord.load(), 0);
    EXPECT_EQ(std::string(odj_menu_header_state(cue_editor()->header)->name), "Cuepoint 4");
    EXPECT_EQ(value_at(88), "0:00.000") << "not the place the head is leaving";
    const odj_flag_state_t *flag = static_cast<odj_flag_state_t *>(cue_editor()->flag_view->state);
    EXPECT_EQ(flag->type, ODJ_FLAG_TYPE_CUE_NORM);
    EXPECT_STREQ(flag->str, "4");
    // Saved while the drop is still pending, so the stored sample must be the drop's target, 0,
    // and not the head's 88200.
    leave("Save");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("new_cuepoint_edit_view: "), std::string::npos) << out;
    EXPECT_NE(out.find("exit cuepoint edit\n"), std::string::npos) << out;
    EXPECT_EQ(stored_cues(), (lib_rows_t{"1@1000", "2@1000", "3@1000", "4@0"}));
    EXPECT_EQ(g_saves, 1);
}

TEST_F(MarkEditorsTest, AnExistingCueStartsTheHeadOnItFollowsItAndDiscardLeavesIt) {
    library_song();
    const std::string id = add_cue({"Drop", 44100, true});
    open(Editor::cuepoint, id.c_str());
    EXPECT_EQ(deck->drop().origin_coord.load(), 44100) << "the head starts on the cue point";
    EXPECT_EQ(static_cast<odj_flag_state_t *>(cue_editor()->flag_view->state)->type, ODJ_FLAG_TYPE_CUE_LOOP);
    // The drop has to land first: while one is pending, the cue shows the drop's target and not
    // the head.
    deck->land();
    deck->dj.head_origin_d = 132300.4;  // the deck plays on
    ui_frames(1);
    // The head's fraction is dropped, as a cue point is a whole sample; 132300 / 44100 gives the
    // 3.000 s below.
    EXPECT_EQ(cue_editor()->cuepoint->sample, 132300);
    EXPECT_EQ(value_at(88), "0:03.000");
    leave("Discard");
    // The cue followed the head only in the editor's copy; the library still has the original
    // sample.
    EXPECT_EQ(stored_cues(), (lib_rows_t{"Drop@44100"}));
    EXPECT_EQ(g_saves, 0);
}

TEST_F(MarkEditorsTest, TheJogMovesTheHeadByTheQuantizeStepOnlyInsideTheSong) {
    // A step is a quarter bar, 22050 samples: from 44100 one step on asks for 66150. A target must
    // lie strictly between 0 and the length; 0 itself and 2646000 itself are refused, while
    // 2645999 is taken.
    const struct {
        const char *what;
        double head;
        int32_t steps;
        double drop;  // -1: none
    } cases[] = {
        {"a step on", kRate, 1, kRate + kBar / 4},
        {"two steps back", kRate * 2, -2, kRate * 2 - kBar / 2},
        {"back to the start", kBar / 4, -1, -1},
        {"back before the start", kBar / 8, -1, -1},
        {"on to the end", kLength - kBar / 4, 1, -1},
        {"past the end", kLength - kBar / 8, 1, -1},
        {"just before the end", kLength - kBar / 4 - 1, 1, kLength - 1},
    };
    library_song();
    open(Editor::cuepoint);
    // In grid units, so 0.25 means one beat of the 120 BPM grid.
    deck->controls().discon_quantize_val = 0.25;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the drop of the case before, or of the opening, so that drop_pending() answers
        // for this turn alone.
        deck->land();
        deck->dj.head_origin_d = c.head;
        // Lets the editor pick up the new head before the turn is measured from it.
        ui_frames(1);
        send(ODJ_UI_CONTROL_JOG_ADJUST_0, c.steps);
        EXPECT_EQ(deck->drop_pending(), c.drop >= 0);
        if (c.drop >= 0) {
            EXPECT_DOUBLE_EQ(deck->drop().origin_coord.load(), c.drop);
        }
    }
}

// A quick turn's steps reach the deck one after another: a step the deck cannot take yet (the one
// before still pending) goes on from where that one sends the head, and the cue point is where the
// head is going.
TEST_F(MarkEditorsTest, StepsTurnedBeforeTheHeadLandsAddUp) {
    library_song();
    open(Editor::cuepoint);
    deck->controls().discon_quantize_val = 0.25;
    deck->land();
    deck->dj.head_origin_d = kRate;
    ui_frames(1);
    send(ODJ_UI_CONTROL_JOG_ADJUST_0, 1);
    send(ODJ_UI_CONTROL_JOG_ADJUST_0, 1);
    EXPECT_DOUBLE_EQ(deck->drop().origin_coord.load(), kRate + kBar / 4) << "the first step is the deck's";
    ui_frames(1);
    // The cue already counts both steps, 44100 + 2 x 22050 = 88200, though the deck has only been
    // sent to 66150.
    EXPECT_EQ(cue_editor()->cuepoint->sample, int64_t(kRate + kBar / 2));
    // The first landing puts the head at 66150 and the frame after it sends the held step; the
    // second landing reaches 88200. The third round shows that no further step follows.
    for (int i = 0; i < 3; ++i) {
        deck->land();
        ui_frames(1);
    }
    EXPECT_DOUBLE_EQ(deck->dj.head_origin_d, kRate + kBar / 2) << "the second step follows once the first landed";
    EXPECT_FALSE(deck->drop_pending());
    EXPECT_EQ(cue_editor()->cuepoint->sample, int64_t(kRate + kBar / 2));
}

}  // namespace
