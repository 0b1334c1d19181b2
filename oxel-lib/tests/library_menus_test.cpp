// The library root menu, the artists menu and the menus no row offers, over this generation's
// library.
#include <algorithm>
#include <functional>

#include "lib_menus_fixture.h"
#include "oxeldj/gen2/library/odj_library_playlist.h"
#include "oxeldj/gen2/usb/odj_usb_frontend.h"

namespace {

class LibLibraryMenusTest : public LibMenusTest {
protected:
    // Stores an empty playlist titled `title` as the playlist menu would.
    void add_playlist(const char *title) {
        odj_gen2::odj_library_playlist_ptr playlist(odj_gen2::odj_library_create_playlist_dto());
        std::snprintf(playlist->title, sizeof playlist->title, "%s", title);
        ASSERT_EQ(odj_gen2::odj_library_store_playlist(library.c_str(), playlist.get(), db()), ODJ_ERROR_OKAY);
    }
};

const lib_rows_t kWithSongs = {"+ Add Playlist", "[Browse]", "Artist", "[Edit]", "+ Add Music"};

TEST_F(LibLibraryMenusTest, RootMenuOffersWhatTheLibraryHolds) {
    const struct {
        const char *library;
        std::function<void()> fill;
        lib_rows_t rows;
    } cases[] = {
        {"empty", [] {}, {"+ Add Music"}},
        // Playlists alone are nothing to browse.
        {"a playlist, no song", [this] { add_playlist("P"); }, {"+ Add Music"}},
        {"songs", [this] { add_song("A", "a1"); }, kWithSongs},
        {"songs and playlists",
         [this] {
             add_song("A", "a1");
             add_playlist("Warm Up");
             add_playlist("");  // no title: it could not be told apart
             add_playlist("Peak");
         },
         {"[Playlists]", "Warm Up", "Peak", "+ Add Playlist", "[Browse]", "Artist", "[Edit]", "+ Add Music"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.library);
        // A library of its own for each case.
        ASSERT_EQ(odj_library_new(), ODJ_HEALTH_STATUS_OKAY);
        odj_library_config_put_current_library_id(state->library_entity_id);
        library = state->library_entity_id;
        c.fill();
        odj_view_t *menu = open_root();
        EXPECT_EQ(rows(menu), c.rows);
        odj_remove_subview_of(state->menu_stack, menu);
        ui_frames(1);
    }
}

TEST_F(LibLibraryMenusTest, RootMenuKeepsThePlaylistTableNameOfEachRow) {
    add_song("A", "a1");
    add_playlist("P");
    odj_view_t *menu = open_root();
    const odj_menu_item_view_state_t *row = odj_menu_item_state(odj_test_menu_row(menu, "P"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(links(), lib_rows_t{std::string(row->data.c_val) + "=P"});
    EXPECT_EQ(new_library_root_menu("ffffffffffffffffffffffffffffffff"), nullptr) << "no such library";
    EXPECT_EQ(new_library_root_menu("x' OR '1'='1"), nullptr);
}

TEST_F(LibLibraryMenusTest, RootMenuIsBuiltAgainAfterTheUsbFrontEndsUpdateAndOnRefresh) {
    odj_view_t *menu = open_root();
    ASSERT_EQ(rows(menu), lib_rows_t{"+ Add Music"});
    // An import stores songs: nothing shows until the menu is told.
    add_song("A", "a1");
    ui_frames(2);
    EXPECT_EQ(rows(menu), lib_rows_t{"+ Add Music"});
    odj_gen2::odj_usb_status_publish({});
    ui_frames(1);
    EXPECT_EQ(rows(menu), kWithSongs);
    add_playlist("P");
    ui_frames(2);
    EXPECT_EQ(rows(menu), kWithSongs) << "one build per update";
    testing::internal::CaptureStdout();
    refresh_library_root_menu();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("refresh_library_root_menu: "), std::string::npos) << out;
    EXPECT_EQ(rows(menu).front(), "[Playlists]");
    // A library that can no longer be loaded leaves the rows as they were.
    std::snprintf(state->library_entity_id, sizeof state->library_entity_id, "%s", "ffffffffffffffffffffffffffffffff");
    testing::internal::CaptureStdout();
    refresh_library_root_menu();
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Library root couldn't load library.\n"), std::string::npos);
    EXPECT_EQ(rows(menu).front(), "[Playlists]");
}

TEST_F(LibLibraryMenusTest, ArtistsSpeltTwoWaysAreTwoSectionsEachListingBothSongs) {
    add_song("Daft", "one");
    add_song("DAFT", "two");
    add_song("Zed", "z1");
    open_root();
    choose("Artist");
    // The songs of a section come in the database's order: compared sorted.
    lib_rows_t shown = rows(top_menu());
    for (auto from = shown.begin(); from != shown.end();) {
        const auto to = std::find_if(from + 1, shown.end(), [](const std::string &r) { return r[0] == '['; });
        std::sort(from + 1, to);
        from = to;
    }
    EXPECT_EQ(shown, (lib_rows_t{"[DAFT]", "one", "two", "[Daft]", "one", "two", "[Zed]", "z1"}));
}

odj_view_t *g_edit_view = nullptr;
void (*g_edit_done)() = nullptr;
std::string g_edited;

TEST_F(LibLibraryMenusTest, ArtistSongsOpenTheSongEditMenuWhichRebuildsTheRows) {
    const std::string a1 = add_song("A", "a1");
    open_root();
    choose("Artist");
    odj_view_t *artists = top_menu();
    // Without a song edit menu the row says so and opens nothing.
    testing::internal::CaptureStdout();
    choose("a1");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Couldn't create song debug view\n");
    EXPECT_EQ(root_top(), state->menu_stack);

    lib_set_song_edit_view_maker([](odj_library_song_t *song, void (*done)()) {
        g_edited = song->entity_id;
        g_edit_done = done;
        g_edit_view = odj_test_probe_view();
        return g_edit_view;
    });
    choose("a1");
    EXPECT_EQ(g_edited, a1);
    EXPECT_EQ(root_top(), g_edit_view) << "on the root view";
    // An edit that renamed the song, then the menu closes.
    ASSERT_EQ(odj_sql_exec_bound(db(), "UPDATE Catalog_Data_Entity SET title = 'renamed'"), ODJ_SQL_OKAY);
    add_song("B", "b1");
    odj_pop_subview_of(odj_root_view(), false);
    g_edit_done();
    settle();
    EXPECT_EQ(rows(artists), (lib_rows_t{"[A]", "renamed", "[B]", "b1"}));
    lib_set_song_edit_view_maker(nullptr);
}

TEST_F(LibLibraryMenusTest, MenusNoRowOffers) {
    add_song("A", "a1");
    const std::string b1 = add_song("B", "b1");
    ASSERT_EQ(odj_sql_exec("UPDATE Catalog_Data_Entity SET genre = 'House'", db()), ODJ_SQL_OKAY);
    ASSERT_EQ(odj_sql_exec_bound(db(), "UPDATE Catalog_Data_Entity SET genre = 'Techno' WHERE song_entity_id = ?", b1),
              ODJ_SQL_OKAY);
    push_library_genres_menu(library.c_str());
    settle();
    EXPECT_EQ(rows(top_menu()), (lib_rows_t{"House", "Techno"}));
    testing::internal::CaptureStdout();
    choose("Techno");
    EXPECT_NE(testing::internal::GetCapturedStdout().find("genre: Techno\n"), std::string::npos);

    odj_view_t *settings = push_library_settings_menu(library.c_str());
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(odj_menu_view_state(settings)->item_count, 0);
    odj_free_view(settings);
    EXPECT_EQ(push_library_settings_menu("ffffffffffffffffffffffffffffffff"), nullptr);
    EXPECT_EQ(new_edit_menu(), nullptr);
}

// Its rows are built on its first draw, after the push: it still opens on its first row, not on
// the back row an empty menu stands on.
TEST_F(LibLibraryMenusTest, RootMenuOpensOnItsFirstRow) {
    odj_push_subview(state->menu_stack, odj_test_probe_view(), false);
    odj_view_t *menu = new_library_root_menu(library.c_str());
    odj_push_subview(state->menu_stack, menu, true);
    for (int i = 0; i < 40; ++i) odj_ui_update();
    ASSERT_EQ(odj_menu_view_state(menu)->item_count, 1);
    EXPECT_EQ(odj_menu_view_state(menu)->scroll_index, 0);
}

}  // namespace
