// The song edit menu over songs stored in the test's library, with the editing deck's manager
// stepped by hand: a deck's teardown and its record's free happen only when a test says so, as when
// the manager's thread is held up.
#include <algorithm>
#include <string>
#include <vector>

#include "editors/lib_song_edit.h"
#include "lib_menus_fixture.h"
#include "library/cuepoint_fixture.h"
#include "oxeldj/gen2/odj_gen2.h"
#include "oxeldj/library/odj_library_cuepoint.h"
#include "oxeldj/library/odj_library_song_data.h"
#include "oxeldj/signal/deck/odj_deck_manager.h"
#include "oxeldj/signal/deck/odj_deck_test_hooks.h"
#include "oxeldj/signal/deck/odj_dj_deck.h"
#include "oxeldj/ui/toolkit/odj_label_view.h"

namespace song_edit_menu_test {
namespace {

// The song a test opens, as the library holds it.
struct song_shape_t {
    const char *title = "Title";
    bool catalog = true;  // false: a song imported without a catalog record
    float bpm = 124;
    int64_t length = 44100 * 100;  // samples
    std::vector<int64_t> cues;     // samples, named "1", "2", ...
};

int g_closed = 0;
void menu_closed() { ++g_closed; }

class SongEditMenuTest : public LibMenusTest {
protected:
    void SetUp() override {
        LibMenusTest::SetUp();
        odj_gen2::odj_gen2_install();
        odj_deck_reset_for_test();
        odj_deck_test_hooks().manager_launcher = nullptr;
        odj_deck_test_hooks().dj_deck_thread_launcher = nullptr;
        g_closed = 0;
    }
    void TearDown() override {
        free_decks();
        LibMenusTest::TearDown();
    }

    // Stores the song and links it to the library; the graph is kept for opening the menu.
    odj_library_song_t *store_song(const song_shape_t &shape) {
        odj_library_song_graph_ptr &song = songs_.emplace_back(odj_library_create_file_import_song_graph("/x.wav"));
        std::snprintf(song->catalog->title, sizeof song->catalog->title, "%s", shape.title);
        if (!shape.catalog) {
            odj_library_free_catalog_dto(song->catalog);
            song->catalog = nullptr;
            song->current_catalog_entity_id[0] = '\0';
        }
        song->audio->duration_pcm = shape.length;
        song->performance->bpm = shape.bpm;
        EXPECT_EQ(odj_library_store_song_graph(song.get(), db()), ODJ_ERROR_OKAY);
        EXPECT_EQ(odj_library_add_song_link(library.c_str(), song.get(), db()), ODJ_HEALTH_STATUS_OKAY);
        for (size_t i = 0; i < shape.cues.size(); ++i)
            odj_test_store_cuepoint(db(), song->performance->entity_id, {std::to_string(i + 1), shape.cues[i]});
        return song.get();
    }

    odj_view_t *open_menu(odj_library_song_t *song) {
        odj_view_t *modal = new_song_edit_view(song, menu_closed);
        if (modal) {
            odj_push_subview(odj_root_view(), modal, true);
            settle();
        }
        return modal;
    }
    static odj_view_t *menu_of(odj_view_t *modal) { return modal->subviews; }
    void close_menu(odj_view_t *modal) {
        odj_menu_view_set_scroll_index(menu_of(modal), -1);
        ui_frames(1);
        send(ODJ_UI_CONTROL_JOG_RELEASE_0);
    }
    static odj_menu_item_view_state_t *row(odj_view_t *modal, const std::string &title) {
        return odj_menu_item_state(odj_test_menu_row(menu_of(modal), title));
    }
    static odj_deck_t *editing_deck() { return odj_deck_manager_get_deck_for_station(ODJ_DECK_STATION_1); }
    // The manager's thread let go: every deck whose teardown has begun is freed.
    static void free_decks() {
        for (int step = 0; step < 16 && odj_deck_live_count() > 0; ++step) odj_deck_manager_step();
    }
    std::string catalog_title(const odj_library_song_t *song) {
        const lib_rows_t titles = column(
            "SELECT c.title FROM Catalog_Data_Entity c JOIN Song_Entity s ON "
            "c.entity_id = s.catalog_data_entity_id WHERE s.entity_id = '" +
            std::string(song->entity_id) + "'");
        return titles.empty() ? "<none>" : titles[0];
    }

    std::vector<odj_library_song_graph_ptr> songs_;
};

TEST_F(SongEditMenuTest, RowsShowTheSongOverItsEditingDeck) {
    odj_view_t *modal = open_menu(store_song({.bpm = 124.3f, .cues = {44100}}));
    ASSERT_NE(modal, nullptr);
    EXPECT_EQ(modal->map, ODJ_CONTROL_MAP_STATION_1_EDIT_SONG);
    const odj_menu_view_state_t *ms = odj_menu_view_state(menu_of(modal));
    EXPECT_STREQ(odj_menu_header_state(ms->header_view)->name, "Song");
    EXPECT_STREQ(odj_menu_header_state(ms->header_view)->title, "Title");
    EXPECT_EQ(rows(menu_of(modal)),
              (lib_rows_t{" ", "1", "124.3", "Title", "Artist", "[Debug]", "Decoder Debug View"}));
    EXPECT_STREQ(row(modal, "Title")->data.c_val, "Title");

    odj_deck_t *deck = editing_deck();
    ASSERT_NE(deck, nullptr);
    EXPECT_EQ(deck->type, ODJ_DECK_TYPE_DJ);
    EXPECT_FALSE(odj_dj_deck_state(deck)->tempo_tsm_enabled);
    close_menu(modal);
}

TEST_F(SongEditMenuTest, CueItemsSitOverTheThumbnailWhereTheirSamplesAre) {
    struct cue_case_t {
        int64_t length, sample;
        float x;
    };
    const int64_t length = 44100 * 100;
    for (const cue_case_t &c : std::vector<cue_case_t>{
             {length, 0, 12}, {length, length / 2, 63}, {length, length - 1, 114}, {0, 44100, 12}, {0, 0, 12}}) {
        SCOPED_TRACE("length " + std::to_string(c.length) + " sample " + std::to_string(c.sample));
        odj_view_t *modal = open_menu(store_song({.length = c.length, .cues = {c.sample}}));
        ASSERT_NE(modal, nullptr);
        odj_view_t *cue = odj_test_menu_row(menu_of(modal), "1");
        ASSERT_NE(cue, nullptr);
        EXPECT_EQ(odj_menu_item_state(cue)->layout, ODJ_MENU_ITEM_LAYOUT_CUEPOINT);
        EXPECT_EQ(cue->frame.x, c.x);
        EXPECT_EQ(cue->frame.y, 2);
        close_menu(modal);
    }
}

TEST_F(SongEditMenuTest, ASongWithoutBpmOffersToAddOne) {
    odj_library_song_t *song = store_song({.bpm = 0});
    odj_view_t *modal = open_menu(song);
    ASSERT_NE(modal, nullptr);
    ASSERT_NE(row(modal, "Add BPM"), nullptr);
    // The row is wide enough for its title: the label a pixel in, the ticker a pixel short.
    odj_view_t *label = odj_new_label_view("Add BPM", ODJ_FONT_6, ODJ_JUSTIFY_LEFT, 0xFFFFFFFF);
    ASSERT_NE(label, nullptr);
    EXPECT_GE(odj_test_menu_row(menu_of(modal), "Add BPM")->frame.w, label->frame.w + 2);
    odj_free_view(label);
    choose_in(menu_of(modal), "Add BPM");
    // The editor starts such a song at 120 on its own copy; the song has no BPM until it saves.
    EXPECT_EQ(
        column("SELECT bpm FROM Performance_Data_Entity WHERE song_entity_id = '" + std::string(song->entity_id) + "'"),
        lib_rows_t{"0.0"});
    if (root_top() == modal) GTEST_SKIP() << "no beat grid editor to open";
    const lib_rows_t texts = odj_test_texts(root_top());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "120.000"), texts.end());
}

// A song imported without a catalog record: nothing to show, and nothing to write through until
// its first edit makes the record.
TEST_F(SongEditMenuTest, ASongWithoutCatalogReadsNoneAndGetsOneWithItsFirstEdit) {
    odj_library_song_t *song = store_song({.catalog = false});
    ASSERT_EQ(catalog_title(song), "<none>");
    odj_view_t *modal = open_menu(song);
    ASSERT_NE(modal, nullptr);
    EXPECT_STREQ(odj_menu_header_state(odj_menu_view_state(menu_of(modal))->header_view)->title, "");
    EXPECT_STREQ(row(modal, "Title")->data.c_val, "None");
    EXPECT_STREQ(row(modal, "Artist")->data.c_val, "None");

    choose_in(menu_of(modal), "Title");
    ASSERT_NE(odj_text_input_view_state(root_top()), nullptr);
    EXPECT_STREQ(odj_text_input_view_state(root_top())->input_str, "None");
    cancel_name();
    EXPECT_EQ(root_top(), modal);
    EXPECT_EQ(catalog_title(song), "<none>");

    choose_in(menu_of(modal), "Title");
    type_name("Named");
    EXPECT_EQ(root_top(), modal);
    EXPECT_EQ(catalog_title(song), "Named");
    ui_frames(1);  // the rows removed by the rebuild go
    EXPECT_STREQ(row(modal, "Title")->data.c_val, "Named");
    EXPECT_STREQ(row(modal, "Artist")->data.c_val, "None");
    close_menu(modal);
}

TEST_F(SongEditMenuTest, TheDebugRowSaysWhenThereIsNoDebugView) {
    odj_view_t *modal = open_menu(store_song({}));
    ASSERT_NE(modal, nullptr);
    testing::internal::CaptureStdout();
    choose_in(menu_of(modal), "Decoder Debug View");
    const std::string said = testing::internal::GetCapturedStdout();
    if (root_top() != modal) GTEST_SKIP() << "a debug view opened";
    EXPECT_NE(said.find("Couldn't create song debug view\n"), std::string::npos);
}

TEST_F(SongEditMenuTest, ClosingRemovesTheDeckAndCallsBackOnce) {
    odj_library_song_t *song = store_song({});
    odj_view_t *modal = open_menu(song);
    ASSERT_NE(modal, nullptr);
    odj_deck_t *deck = editing_deck();
    ASSERT_NE(deck, nullptr);
    close_menu(modal);
    EXPECT_EQ(g_closed, 1);
    EXPECT_NE(root_top(), modal);
    EXPECT_EQ(odj_deck_live_count(), 1);
    free_decks();  // only a deck whose teardown has begun goes
    EXPECT_EQ(odj_deck_live_count(), 0);
    ui_frames(2);
    EXPECT_EQ(g_closed, 1);
}

// The deck of a closed menu still reads its graph until the manager frees its record: a menu
// opened again meanwhile has a graph of its own, and each graph goes once (the sanitizer build
// sees a second free, a read after one, or a graph never freed).
TEST_F(SongEditMenuTest, ReopeningWhileTheOldDeckIsInTeardownKeepsItsSong) {
    odj_library_song_t *song = store_song({.title = "Kept"});
    odj_view_t *first = open_menu(song);
    ASSERT_NE(first, nullptr);
    odj_deck_t *old_deck = editing_deck();
    ASSERT_NE(old_deck, nullptr);
    const odj_library_song_t *old_graph = odj_dj_deck_state(old_deck)->song;
    close_menu(first);

    odj_view_t *second = open_menu(song);
    ASSERT_NE(second, nullptr);
    odj_deck_t *new_deck = editing_deck();
    ASSERT_NE(new_deck, nullptr);
    EXPECT_NE(new_deck, old_deck);
    odj_deck_hold(new_deck);  // the test runs its pipeline thread's work below
    EXPECT_NE(odj_dj_deck_state(new_deck)->song, old_graph);
    EXPECT_EQ(odj_deck_live_count(), 2);
    EXPECT_STREQ(old_graph->catalog->title, "Kept");  // still the old deck's to read

    free_decks();  // the old deck goes with its graph; the open menu's stays
    EXPECT_EQ(odj_deck_live_count(), 1);
    EXPECT_STREQ(odj_dj_deck_state(new_deck)->song->catalog->title, "Kept");
    close_menu(second);
    // Its pipeline thread, started meanwhile, sees the teardown and ends.
    for (int i = 0; i < 200 && odj_dj_deck_pipeline_thread_step(new_deck); ++i) odj_deck_manager_step();
    odj_deck_let_go(new_deck);
    free_decks();
    EXPECT_EQ(odj_deck_live_count(), 0);
    EXPECT_EQ(g_closed, 2);
}

TEST_F(SongEditMenuTest, ASongThatCannotBeLoadedOpensNothing) {
    odj_library_song_t missing{};
    std::snprintf(missing.entity_id, sizeof missing.entity_id, "%s", "0123456789abcdef0123456789abcdef");
    testing::internal::CaptureStdout();
    EXPECT_EQ(new_song_edit_view(&missing, menu_closed), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("edit song error\n"), std::string::npos);
    EXPECT_EQ(editing_deck(), nullptr);
}

}  // namespace
}  // namespace song_edit_menu_test
