/*
 * Drives the song editor against a library database. A test describes a song in a song_shape_t,
 * store_song() writes it, and open_editor() opens the editor on station 1 by the stored id alone.
 * Tests then choose menu rows, answer dialogs or call the text input's callback, and read the
 * outcome from the views, from SQL or from the preview deck. Views slide in and out, so frames()
 * has to run after an action before top() is read again. An artist edit is stored at once, while a
 * key or tempo reaches the library when NAV leaves the editor.
 */
#include <sqlite3.h>

#include <cstring>
#include <string>
#include <vector>

#include "dj_library_fixture.h"
#include "editors/dj_song_edit.h"
#include "library/cuepoint_fixture.h"
#include "oxeldj/library/odj_library_cuepoint.h"
#include "oxeldj/library/odj_library_song.h"
#include "oxeldj/signal/deck/odj_deck_manager.h"
#include "oxeldj/signal/deck/odj_dj_deck.h"
#include "oxeldj/ui/menu/odj_dialog_view.h"
#include "oxeldj/ui/menu/odj_text_input_view.h"
#include "oxeldj/ui/toolkit/odj_label_view.h"

namespace {

// The song a test opens: what the library holds of it.
struct song_shape_t {
    // Tests name just the fields they change, and designated initializers must keep the order
    // declared here: error_flags before cues, for example.
    const char *artist = "Artist";
    const char *title = "Title";
    // Listed as "124.0"; a tempo of 0 gives the row "Add BPM" instead.
    float bpm = 124;
    int64_t length = 44100 * 100;  // samples
    int error_flags = 0;           // bits of odj_library_song_error_t
    std::vector<int64_t> cues;     // samples, named "1", "2", ...
};

// The editor's done callback takes no arguments, so its calls are counted in a global, which
// SetUp() puts back to 0 for each test.
int g_editor_done = 0;
void editor_done() { ++g_editor_done; }

class SongEditTest : public DjLibraryTest {
protected:
    void SetUp() override {
        DjLibraryTest::SetUp();
        decks_stepped_by_hand();  // the preview deck never starts its threads here
        g_editor_done = 0;
    }

    // Stores a song whose graph the editor fetches; returns its id.
    std::string store_song(const song_shape_t &shape) {
        // This graph is needed only until it is stored. The editor gets the id and fetches a graph
        // of its own, so changes made here afterwards would not reach it.
        odj_library_song_graph_ptr song(odj_library_create_rb_xml_import_song_graph());
        EXPECT_TRUE(song && song->catalog && song->performance && song->audio);
        // ASSERT macros can't be used in a function that returns a value, so a failed check is
        // recorded above and an empty id is returned here.
        if (!song || !song->catalog || !song->performance || !song->audio) return {};
        std::snprintf(song->catalog->artist, sizeof song->catalog->artist, "%s", shape.artist);
        std::snprintf(song->catalog->title, sizeof song->catalog->title, "%s", shape.title);
        std::snprintf(song->audio->filepath, sizeof song->audio->filepath, "/media/internal/music/song.wav");
        song->audio->duration_pcm = shape.length;
        song->audio->av_channel_count = 2;
        song->audio->av_sample_rate = 44100;
        song->performance->bpm = shape.bpm;
        song->error_flags = shape.error_flags;
        // Kept in step with the flags, so that a song with any error bit set is also marked as
        // having an error.
        song->has_error = shape.error_flags != 0;
        EXPECT_EQ(odj_library_store_song_graph(song.get(), db()), ODJ_ERROR_OKAY);
        // Cue points are separate rows tied to the performance record's id, so they are stored
        // after the song. Their names count from 1: cues {44100, 88200} become "1" and "2".
        for (size_t i = 0; i < shape.cues.size(); ++i)
            odj_test_store_cuepoint(db(), song->performance->entity_id, {std::to_string(i + 1), shape.cues[i]});
        return song->entity_id;
    }

    odj_view_t *open_editor(const std::string &id) {
        // May give null, in which case nothing is pushed; callers assert on the result before
        // using it.
        odj_view_t *editor = new_song_edit_view(id.c_str(), ODJ_DECK_STATION_1, editor_done);
        if (editor) {
            odj_push_subview(odj_root_view(), editor, true);
            frames();
        }
        return editor;
    }
    // Lets the views that were pushed or popped finish sliding.
    void frames() { ui_frames(40); }
    static odj_view_t *top() { return odj_view_stack_top_subview_of(odj_root_view()); }
    // The menu is the editor's first subview. A null editor gives null here.
    static odj_view_t *menu_of(odj_view_t *editor) { return editor ? editor->subviews : nullptr; }

    // The rows of the editor's menu: an item's title, a section's caption ("S:..."), a label's text
    // ("L:...").
    static std::vector<std::string> rows(odj_view_t *editor) {
        // Labels are gathered in a second pass and put after all items and captions. Positions at
        // the front therefore match the menu, but a label's position says nothing about where it
        // is on screen.
        std::vector<std::string> out = rows_of(menu_of(editor));
        for (odj_view_t *v = odj_menu_view_state(menu_of(editor))->scroll_view->subviews; v; v = v->next)
            if (v->type == ODJ_VIEW_LABEL && !v->is_deleting)
                out.push_back(std::string("L:") + static_cast<odj_label_state_t *>(v->state)->str);
        return out;
    }
    static bool lists(odj_view_t *editor, const std::string &row) {
        const std::vector<std::string> r = rows(editor);
        return std::find(r.begin(), r.end(), row) != r.end();
    }
    static odj_view_t *item_titled(odj_view_t *editor, const std::string &title) {
        for (odj_view_t *v = odj_menu_view_state(menu_of(editor))->scroll_view->subviews; v; v = v->next) {
            // The scroll view also holds labels and other views, for which there is no item state.
            // Views on their way out stay linked for a while, so is_deleting keeps a removed row
            // from being found.
            const odj_menu_item_view_state_t *s = odj_menu_item_state(v);
            if (s && !v->is_deleting && title == s->title) return v;
        }
        return nullptr;
    }
    static int views_of_type(odj_view_t *editor, odj_view_type_t type) {
        int n = 0;
        for (odj_view_t *v = odj_menu_view_state(menu_of(editor))->scroll_view->subviews; v; v = v->next)
            n += v->type == type && !v->is_deleting;
        return n;
    }
    void choose(odj_view_t *editor, const std::string &title) {
        odj_view_t *item = item_titled(editor, title);
        ASSERT_NE(item, nullptr) << title;
        // Selection goes by the item's own scroll index, not by its place in the subview list. If
        // the title is not found, the assertion above ends only choose(), and the calling test
        // goes on.
        select_row(menu_of(editor), odj_menu_item_state(item)->scroll_index);
        frames();
    }
    void leave_dialog(bool okay) {
        odj_dialog_view_state_t *d = odj_dialog_view_state(top());
        ASSERT_NE(d, nullptr);
        // Answers the dialog by calling its exit handler with the dialog's own selection data, as
        // a choice made on screen would; okay is the answer.
        d->handle_dialog_exit(top(), d->selection_data, okay);
        frames();
    }

    std::string text_of(const char *sql, const std::string &id) {
        sqlite3_stmt *stmt = nullptr;
        std::string out = "<none>";
        if (sqlite3_prepare_v2(db(), sql, -1, &stmt, nullptr) != SQLITE_OK) return "<bad sql>";
        sqlite3_bind_text(stmt, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        // SQLite owns the text and frees it with the statement, so it is copied into out before
        // the finalize. Numbers come back as text: a real 120 reads "120.0", an integer 1 reads
        // "1".
        if (sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_text(stmt, 0))
            out = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
        sqlite3_finalize(stmt);
        return out;
    }
    std::string artist_of(const std::string &id) {
        return text_of("SELECT artist FROM Catalog_Data_Entity WHERE song_entity_id = ?", id);
    }
    std::string key_of(const std::string &id) {
        return text_of("SELECT key FROM Performance_Data_Entity WHERE song_entity_id = ?", id);
    }
    // Null when no preview deck was made for the song.
    static odj_deck_t *preview_deck() { return odj_deck_manager_get_deck_for_station(ODJ_DECK_STATION_1); }
};

TEST_F(SongEditTest, APlayableSongListsItsRowsInOrderAndPlaysOnAPreviewDeck) {
    odj_view_t *editor = open_editor(store_song({.cues = {44100}}));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->map, ODJ_CONTROL_MAP_STATION_1_EDIT_SONG);
    const std::vector<std::string> r = rows(editor);
    const std::vector<std::string> head(r.begin(), r.begin() + 5);
    // The add-cue item is an icon with a blank title.
    EXPECT_EQ(head, (std::vector<std::string>{"Artist", "Title", " ", "1", "124.0"}));
    // These rows are checked for presence only; the order is checked for the first five.
    for (const char *row :
         {"Key", "Genre", "Label", "Release Date", "S:File Info", "Format", "Sample Rate", "Codec", "Remove Song"})
        EXPECT_TRUE(lists(editor, row)) << row;
    EXPECT_FALSE(lists(editor, "S:Errors:"));
    EXPECT_EQ(views_of_type(editor, ODJ_VIEW_WAVEFORM), 0);  // the song has no thumbnail file here

    odj_deck_t *deck = preview_deck();
    ASSERT_NE(deck, nullptr);
    const odj_dj_deck_state_t *dj = odj_dj_deck_state(deck);
    ASSERT_NE(dj, nullptr);
    EXPECT_EQ(dj->decode_win_buf_count, 30);
    EXPECT_FALSE(dj->tempo_tsm_enabled.load());
}

// The song is stored with a tempo and a cue point, so the absence of their rows comes from the
// error flag and not from missing data.
TEST_F(SongEditTest, ASongThatCannotBePlayedSaysSoAndGetsNoPreviewDeck) {
    odj_view_t *editor =
        open_editor(store_song({.error_flags = 1 << ODJ_LIBRARY_SONG_ERROR_FLAG_FILE_MISSING, .cues = {44100}}));
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(lists(editor, "L:Song Can't Be Played."));
    EXPECT_FALSE(lists(editor, "1"));
    EXPECT_FALSE(lists(editor, "124.0"));
    EXPECT_EQ(item_titled(editor, " "), nullptr);
    EXPECT_EQ(preview_deck(), nullptr);
}

TEST_F(SongEditTest, EachErrorFlagNamesItsErrorRow) {
    struct flag_case_t {
        odj_library_song_error_t flag;
        const char *row;
        // Whether the tempo row is still listed. An error row alone does not make a song
        // unplayable: a failed copy and a file without access keep their tempo.
        bool playable;
    };
    for (const flag_case_t &c : std::vector<flag_case_t>{
             {ODJ_LIBRARY_SONG_ERROR_FLAG_BAD_FORMAT, "Unplayable Format", false},
             {ODJ_LIBRARY_SONG_ERROR_FLAG_BAD_ENCODING, "Unplayable Format", false},
             {ODJ_LIBRARY_SONG_ERROR_FLAG_DECODE_FAILED, "Unplayable Format", false},
             {ODJ_LIBRARY_SONG_ERROR_FLAG_COPY_FAILED, "File Can't Be Opened", true},
             {ODJ_LIBRARY_SONG_ERROR_FLAG_FILE_MISSING, "File Can't Be Opened", false},
             {ODJ_LIBRARY_SONG_ERROR_FLAG_FILE_NOACCESS, "File Can't Be Opened", true},
         }) {
        SCOPED_TRACE(c.row + std::string(" flag ") + std::to_string(c.flag));
        // The enum value is a bit position, so each case sets a single bit.
        odj_view_t *editor = open_editor(store_song({.error_flags = 1 << c.flag}));
        ASSERT_NE(editor, nullptr);
        const std::vector<std::string> r = rows(editor);
        const auto errors = std::find(r.begin(), r.end(), "S:Errors:");
        ASSERT_NE(errors, r.end());
        // The error's text must come directly after the caption, not just somewhere in the menu.
        EXPECT_EQ(*(errors + 1), c.row);
        EXPECT_EQ(lists(editor, "124.0"), c.playable);
        // Leaves this editor, so that the next case opens its own on an empty stack.
        press(ODJ_UI_CONTROL_NAV_RELEASE_0);
        frames();
    }
}

TEST_F(SongEditTest, AnArtistEditIsStoredAndShown) {
    const std::string id = store_song({.artist = ""});
    odj_view_t *editor = open_editor(id);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(rows(editor).front(), "No Artist");
    // An empty artist is listed under a placeholder, so the row has to be chosen by that title.
    choose(editor, "No Artist");
    odj_text_input_view_state_t *input = odj_text_input_view_state(top());
    ASSERT_NE(input, nullptr);
    // Calls the input's callback directly instead of typing on the keyboard. The callback must
    // also close the input, as the editor is expected on top again.
    input->cb(ODJ_TEXT_INPUT_ACTION_OKAY, "The Band");
    frames();
    EXPECT_EQ(top(), editor);
    EXPECT_EQ(rows(editor).front(), "The Band");
    EXPECT_EQ(artist_of(id), "The Band");

    // A cancelled edit changes nothing.
    choose(editor, "The Band");
    ASSERT_NE(odj_text_input_view_state(top()), nullptr);
    // Cancel comes with a null text, so the callback has to look at the action before it reads the
    // text.
    odj_text_input_view_state(top())->cb(ODJ_TEXT_INPUT_ACTION_CANCEL, nullptr);
    frames();
    EXPECT_EQ(artist_of(id), "The Band");
}

TEST_F(SongEditTest, AKeyChosenIsShownAndStoredOnLeaving) {
    const std::string id = store_song({});
    odj_view_t *editor = open_editor(id);
    ASSERT_NE(editor, nullptr);
    choose(editor, "Key");
    odj_view_t *keys = top();
    ASSERT_NE(keys, editor);
    EXPECT_EQ(rows_of(keys).size(), 25u);  // "None" to "Gmin"
    EXPECT_EQ(rows_of(keys).back(), "Gmin");
    // The chooser lists "None" and then the keys in the order of their values, so a key's value is
    // also its row: D minor is row 12 and is stored as "12".
    select_row(keys, ODJ_LIBRARY_KEY_DM);
    frames();
    ASSERT_EQ(top(), editor);
    // c_val is a C string; comparing it with a std::string compares the characters, not the
    // pointers.
    EXPECT_EQ(odj_menu_item_state(item_titled(editor, "Key"))->data.c_val, std::string("Dmin"));
    EXPECT_EQ(key_of(id), "0");  // not yet stored

    // NAV closes the editor, and that is when the chosen key is written and the done callback
    // runs.
    press(ODJ_UI_CONTROL_NAV_RELEASE_0);
    frames();
    EXPECT_EQ(key_of(id), "12");
    EXPECT_EQ(g_editor_done, 1);
    EXPECT_NE(top(), editor);
}

TEST_F(SongEditTest, AddBpmOpensTheGridEditorAt120) {
    odj_view_t *editor = open_editor(store_song({.bpm = 0}));
    ASSERT_NE(editor, nullptr);
    choose(editor, "Add BPM");
    odj_view_t *grid = top();
    ASSERT_NE(grid, editor);
    EXPECT_EQ(grid->map, ODJ_CONTROL_MAP_STATION_1_EDIT_BEATGRID);
    // The grid editor shows its tempo in a plain label and not in a menu row, so its subviews are
    // searched directly. It has three decimals here, against one in the song menu.
    bool shows_120 = false;
    for (odj_view_t *v = grid->subviews; v; v = v->next)
        shows_120 |= v->type == ODJ_VIEW_LABEL && !v->is_deleting &&
                     std::string(static_cast<odj_label_state_t *>(v->state)->str) == "120.000";
    EXPECT_TRUE(shows_120);
}

// What the editor shows after "Add BPM" is what the library stores: a discard leaves the song
// without a tempo, a save gives it 120 BPM with a grid.
TEST_F(SongEditTest, AnAddedBpmIsStoredOnlyWhenSaved) {
    struct case_t {
        bool save;
        const char *row;  // the BPM item afterwards
        const char *stored_bpm;
        const char *stored_grid;
    };
    for (const case_t &c : {case_t{false, "Add BPM", "0.0", "0"}, case_t{true, "120.0", "120.0", "1"}}) {
        SCOPED_TRACE(c.row);
        // Each case stores a song of its own, so the saved tempo of one can't show up in the
        // other.
        const std::string id = store_song({.bpm = 0});
        odj_view_t *editor = open_editor(id);
        ASSERT_NE(editor, nullptr);
        choose(editor, "Add BPM");
        ASSERT_NE(top(), editor);
        // Leaving the grid editor first asks whether to save, and leave_dialog() gives the answer.
        press(ODJ_UI_CONTROL_NAV_RELEASE_0);
        frames();
        leave_dialog(c.save);
        ASSERT_EQ(top(), editor);
        EXPECT_TRUE(lists(editor, c.row));
        press(ODJ_UI_CONTROL_NAV_RELEASE_0);  // leaves the editor, which stores the song
        frames();
        // The library is read only after the song editor has closed, since the tempo is not
        // written before that.
        EXPECT_EQ(text_of("SELECT bpm FROM Performance_Data_Entity WHERE song_entity_id = ?", id), c.stored_bpm);
        EXPECT_EQ(text_of("SELECT has_beat_grid FROM Performance_Data_Entity WHERE song_entity_id = ?", id),
                  c.stored_grid);
    }
}

TEST_F(SongEditTest, RemovalAsksAndOnlyOkayRemoves) {
    const std::string id = store_song({});
    odj_view_t *editor = open_editor(id);
    ASSERT_NE(editor, nullptr);
    choose(editor, "Remove Song");
    // Cancelling must leave the editor open, the song stored and the done callback uncalled; the
    // second round starts from there.
    leave_dialog(false);
    EXPECT_EQ(top(), editor);
    EXPECT_EQ(artist_of(id), "Artist");
    EXPECT_EQ(g_editor_done, 0);

    choose(editor, "Remove Song");
    leave_dialog(true);
    EXPECT_NE(top(), editor);
    // Both the catalog row and the song row have to be gone, so the two tables are asked
    // separately.
    EXPECT_EQ(artist_of(id), "<none>");
    EXPECT_EQ(text_of("SELECT entity_id FROM Song_Entity WHERE entity_id = ?", id), "<none>");
    EXPECT_EQ(g_editor_done, 1);
}

TEST_F(SongEditTest, CueItemsSitOverTheThumbnailWhereTheirSamplesAre) {
    struct cue_case_t {
        int64_t length, sample;
        float x;
    };
    // The thumbnail runs from x 12 to 127, 115 pixels. Half of the song gives 12 + 57.5 = 69.5,
    // expected as 70, and the last sample gives 127. A length of 0 leaves nothing to divide by,
    // and the cue goes to the left end.
    for (const cue_case_t &c : std::vector<cue_case_t>{
             {44100 * 100, 0, 12}, {44100 * 100, 44100 * 50, 70}, {44100 * 100, 44100 * 100, 127}, {0, 44100, 12}}) {
        SCOPED_TRACE("length " + std::to_string(c.length) + " sample " + std::to_string(c.sample));
        odj_view_t *editor = open_editor(store_song({.length = c.length, .cues = {c.sample}}));
        ASSERT_NE(editor, nullptr);
        odj_view_t *cue = item_titled(editor, "1");
        ASSERT_NE(cue, nullptr);
        EXPECT_EQ(cue->frame.x, c.x);
        EXPECT_EQ(cue->frame.y, 24);
        press(ODJ_UI_CONTROL_NAV_RELEASE_0);
        frames();
    }
}

// The graph is the editor's and its preview deck's: leaving the editor lets go of it, and it goes
// once the deck record is freed too (the sanitizer builds check that it goes once).
TEST_F(SongEditTest, TheSongOutlivesTheEditorUntilThePreviewDeckIsFreed) {
    odj_view_t *editor = open_editor(store_song({}));
    ASSERT_NE(editor, nullptr);
    odj_deck_t *deck = preview_deck();
    ASSERT_NE(deck, nullptr);
    // Borrowed from the deck, not owned. It may be read only until the steps below free the deck.
    const odj_library_song_t *song = odj_dj_deck_state(deck)->song;
    press(ODJ_UI_CONTROL_NAV_RELEASE_0);
    frames();
    EXPECT_EQ(g_editor_done, 1);
    // Leaving the editor stops the deck, but its record still exists and keeps the song alive.
    EXPECT_NE(deck->status.load(), ODJ_DECK_STATUS_RUNNING);
    EXPECT_STREQ(song->catalog->title, "Title");  // the deck still reads it
    // The deck manager is stepped by hand, as no thread does it here. The limit of 8 makes a deck
    // that is never freed fail the test instead of hanging it.
    for (int step = 0; step < 8 && odj_deck_live_count() > 0; ++step) odj_deck_manager_step();
    EXPECT_EQ(odj_deck_live_count(), 0);
}

}  // namespace
