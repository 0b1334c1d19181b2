// The playlist menus: the playlists of the library, one playlist's songs and its edit entries, the
// song chooser and the add-to-playlist menu of the artist menu, each checked against the library's
// playlist tables and against what the menus list after every step.
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "dj_library_fixture.h"
#include "library/dj_library_menus.h"
#include "library/dj_library_playlist_menus.h"
#include "library/dj_library_song_rows.h"
#include "oxeldj/library/odj_library_playlist.h"
#include "oxeldj/ui/menu/odj_dialog_view.h"
#include "oxeldj/ui/menu/odj_menu_header_view.h"
#include "oxeldj/ui/menu/odj_text_input_buffer_view.h"
#include "oxeldj/ui/menu/odj_text_input_keyboard_view.h"
#include "oxeldj/ui/menu/odj_text_input_view.h"
#include "oxeldj/ui/toolkit/odj_ticker_view.h"
#include "support/odj_alloc_hook.h"

namespace {

using rows_t = std::vector<std::string>;
using links_t = std::vector<std::pair<std::string, std::string>>;  // table name, title

// The "S:" prefix marks a section header, which `items_of` leaves out, so these four rows hold
// three entries that can be chosen. Titles are matched exactly: this "+Add Song" has no space
// after the plus, while "+ Add Playlist" has one.
const rows_t kEditRows = {"S:Edit", "+Add Song", "Rename", "Delete"};

rows_t with_edit_rows(rows_t rows) {
    rows.insert(rows.end(), kEditRows.begin(), kEditRows.end());
    return rows;
}

// The texts of a dialog's header and body, depth first.
void collect_dialog_texts(const odj_view_t *view, rows_t &texts) {
    for (const odj_view_t *v = view->subviews; v; v = v->next) {
        if (v->type == ODJ_VIEW_TICKER) texts.push_back(static_cast<odj_ticker_state_t *>(v->state)->str);
        // Takes the header's name and not its title, which is enough to find the heading of a
        // dialog.
        if (v->type == ODJ_VIEW_MENU_HEADER)
            texts.push_back(static_cast<odj_menu_header_view_state_t *>(v->state)->name);
        collect_dialog_texts(v, texts);
    }
}

// Drives the menus with posted events and checks the outcome on both sides: in the SQL tables
// through `db()` and in the rows the menus list. Songs are written as numbers, their places in the
// fixture's `ids`, so an expected order is a short list such as {2, 0}.
class PlaylistMenusTest : public DjLibraryTest {
protected:
    // ---- the library's playlist tables ----
    links_t links() {
        links_t out;
        sqlite3_stmt *stmt = nullptr;
        // Ordered by rowid, the links come in the order they were stored, so `links().back()` is
        // the playlist added last.
        EXPECT_EQ(sqlite3_prepare_v2(db(), "SELECT table_name, display_name FROM Playlist_Links ORDER BY rowid", -1,
                                     &stmt, nullptr),
                  SQLITE_OK);
        // After a failed prepare `stmt` is null and the test goes on, since EXPECT does not
        // return. The check keeps the null from being stepped, and finalizing a null statement
        // does nothing.
        while (stmt && sqlite3_step(stmt) == SQLITE_ROW)
            out.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)),
                             reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1)));
        sqlite3_finalize(stmt);
        return out;
    }
    // The songs of a playlist table in their order; the ids are the fixture's song numbers.
    std::vector<int> songs_in(const std::string &table) {
        std::vector<int> out;
        // A table name cannot be bound as a parameter and has to go into the SQL text, so its form
        // is checked first. Another form gives an empty list, as does a table that cannot be read.
        if (!odj_library_is_playlist_table_name(table.c_str())) return out;
        sqlite3_stmt *stmt = nullptr;
        const std::string sql = "SELECT entity_id FROM " + table + " ORDER BY num";
        if (sqlite3_prepare_v2(db(), sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) return out;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            const std::string id = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
            // Turns the stored id back into the song's number. An id the fixture does not know is
            // left out of the result.
            for (size_t i = 0; i < ids.size(); ++i)
                if (ids[i] == id) out.push_back(int(i));
        }
        sqlite3_finalize(stmt);
        return out;
    }
    int count(const char *sql) {
        sqlite3_stmt *stmt = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db(), sql, -1, &stmt, nullptr), SQLITE_OK) << sql;
        // -1 stands for a query that gave no row; a count never has that value, so the comparison
        // in the test fails.
        const int n = stmt && sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int(stmt, 0) : -1;
        sqlite3_finalize(stmt);
        return n;
    }
    // The playlists' own tables (a playlist table name is "Playlist_" and a 32-digit id).
    int playlist_tables() {
        // "Playlist_" has 9 characters, and 9 + 32 = 41. The length is needed because the pattern
        // also matches Playlist_Links, which is no playlist's own table.
        return count(
            "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name GLOB 'Playlist_*' AND "
            "length(name) = 41");
    }
    int library_songs() { return count("SELECT count(*) FROM Song_Entity"); }

    // Stores a playlist of the fixture's songs (by number) as an import would; returns its table.
    std::string store_playlist(const char *title, const std::vector<int> &songs) {
        odj_library_playlist_t *playlist = odj_library_create_playlist_dto();
        std::snprintf(playlist->title, sizeof playlist->title, "%s", title);
        int num = 0;
        for (int song : songs) {
            odj_library_menu_row_t row{};
            std::snprintf(row.song_entity_id, sizeof row.song_entity_id, "%s", ids[size_t(song)].c_str());
            // Numbers the rows from 0 in the order given. `songs_in` sorts by this column, so {2,
            // 0} reads back as {2, 0}.
            row.num = num++;
            odj_library_playlist_append_row(playlist, &row);
        }
        EXPECT_EQ(odj_library_store_playlist(state->library_id, playlist, db()), ODJ_ERROR_OKAY);
        // Copied out while the record still exists, since the next line frees it.
        const std::string table = playlist->table_name;
        odj_library_free_playlist_dto(playlist, true);
        return table;
    }

    // ---- the screens ----
    // Runs frames until nothing on the root layer or in the browser is sliding.
    void settle_all() {
        // A view slides while it has a live animation; null views count as still. The top menu is
        // asked for again on every pass because it can change while the slides run, and the limit
        // of 600 frames ends the wait if something never comes to rest.
        auto sliding = [](const odj_view_t *v) { return v && v->anim && v->anim->alive; };
        for (int i = 0;
             i < 600 && (sliding(odj_root_view()->top_subview) || sliding(state->menu_stack) || sliding(top_menu()));
             ++i)
            ui_frames(1);
        ui_frames(1);
    }
    // One event, the frame that handles it, and the frames of the slides it starts.
    void send(odj_control_id_t id, int32_t i_val = 0) {
        odj_test_post_ui_event(id, i_val);
        ui_frames(1);
        settle_all();
    }
    void choose(odj_view_t *menu, const std::string &title) {
        // The index counts items without section headers, as the menu's scroll index does. In the
        // playlist "Two" the items are c1, a1, +Add Song, Rename and Delete, so "Rename" is 3. Of
        // two rows with the same title the first is taken.
        const rows_t rows = items_of(menu);
        int index = 0;
        while (index < int(rows.size()) && rows[size_t(index)] != title) ++index;
        ASSERT_LT(index, int(rows.size())) << title;
        odj_menu_view_set_scroll_index(menu, index);
        ui_frames(1);
        send(ODJ_UI_CONTROL_JOG_RELEASE_0);
    }
    // The back row of the top menu (the navigation button would put the whole browser away).
    void go_back() {
        // Items count from 0, and -1 stands for the back row in the menu's header.
        odj_menu_view_set_scroll_index(top_menu(), -1);
        ui_frames(1);
        send(ODJ_UI_CONTROL_JOG_RELEASE_0);
    }
    // The titles of a menu's items by scroll index.
    static rows_t items_of(odj_view_t *menu) {
        rows_t out;
        // `rfind` from position 0 can match only at the start of the row, so this is a test for
        // the prefix.
        for (const std::string &row : rows_of(menu))
            if (row.rfind("S:", 0) != 0) out.push_back(row);
        return out;
    }
    // The views on the root layer above the browser.
    std::vector<odj_view_type_t> above_browser() {
        // Siblings after the browser in the root's list lie over it. Views marked for deletion are
        // passed over, as they may stay linked for a while after they were dismissed.
        std::vector<odj_view_type_t> out;
        for (odj_view_t *v = state->menu_stack->next; v; v = v->next)
            if (!v->is_deleting) out.push_back(v->type);
        return out;
    }
    odj_view_t *root_top() { return odj_root_view()->top_subview; }
    static std::string header_title(odj_view_t *menu) {
        return odj_menu_header_state(odj_menu_view_state(menu)->header_view)->title;
    }
    odj_view_t *open_playlists() {
        odj_view_t *menu = new_library_playlists_menu();
        push_menu(menu);
        return menu;
    }
    void close_menus() {
        while (top_menu()) odj_remove_subview_of(state->menu_stack, top_menu());
        ui_frames(1);
    }

    // Types over the text input's text and answers Okay on its keyboard, or cancels with the
    // navigation button.
    void type_name(const char *text) {
        // The text input has to be the top view of the root layer when this is called; for another
        // view the assertion ends the helper.
        odj_text_input_view_state_t *s = odj_text_input_view_state(root_top());
        ASSERT_NE(s, nullptr);
        // Backspace at the end of the text takes its last character.
        odj_text_input_buffer_view_state_t *b = odj_text_input_buffer_state(s->input_buffer);
        // The cursor is put at the end before every backspace, so "New Playlist" takes twelve
        // passes. The assertion on the length ends the helper if a backspace removes nothing,
        // which would otherwise loop forever.
        for (size_t n = std::strlen(b->str); n > 0; n = std::strlen(b->str)) {
            b->cursor_index = int32_t(n);
            odj_text_input_buffer_backspace(s->input_buffer);
            ASSERT_LT(std::strlen(b->str), n);
        }
        // After a character is put in, the cursor is moved past it, so the next one lands behind
        // it. An empty name skips the loop and leaves the buffer empty.
        for (const char *c = text; *c; ++c) {
            ASSERT_TRUE(odj_text_input_buffer_put_char(s->input_buffer, *c));
            ASSERT_TRUE(odj_text_input_buffer_move_cursor(s->input_buffer, 1));
        }
        // Sets the keyboard to its Okay key, so the jog release that follows confirms the name
        // instead of typing a character.
        odj_text_input_keyboard_set_current_chrome(s->keyboard_menu, ODJ_KEYBOARD_CHROME_OKAY);
        send(ODJ_UI_CONTROL_JOG_RELEASE_0);
    }
    void cancel_name() {
        ASSERT_NE(odj_text_input_view_state(root_top()), nullptr);
        send(ODJ_UI_CONTROL_NAV_RELEASE_0);
    }
    // Moves the dialog's selection to the button and presses it.
    void answer_dialog(const char *button) {
        ASSERT_NE(odj_dialog_view_state(root_top()), nullptr);
        // The buttons are items of a menu that is the dialog's top subview, so they are found and
        // pressed like the rows of any other menu.
        odj_view_t *menu = root_top()->top_subview;
        const rows_t buttons = items_of(menu);
        int index = 0;
        while (index < int(buttons.size()) && buttons[size_t(index)] != button) ++index;
        ASSERT_LT(index, int(buttons.size())) << "the dialog has no " << button;
        odj_menu_view_set_scroll_index(menu, index);
        ui_frames(1);
        send(ODJ_UI_CONTROL_JOG_RELEASE_0);
    }
    // Opens a song row's options strip and moves the cursor `options` places along it, as the jog
    // does; the next release runs the option.
    void open_strip(odj_view_t *menu, int index, int options) {
        odj_menu_view_set_scroll_index(menu, index);
        ui_frames(1);
        send(ODJ_UI_CONTROL_JOG_RELEASE_0);
        // The first release on a row must only open the strip. If it did not, the next release
        // would act on the row and not on an option.
        ASSERT_TRUE(odj_menu_item_state(odj_menu_view_item_at_scroll_index(menu, index))->edit_active);
        // The cursor moves one place for every five units of jog, so five options on is an
        // adjustment of 25. A negative count moves it back, and 0 sends no event.
        if (options != 0) send(ODJ_UI_CONTROL_JOG_ADJUST_0, options * 5);
    }
};

TEST_F(PlaylistMenusTest, ANewPlaylistIsCreatedOnlyWithANameGivenAndOkay) {
    add_songs({{"A", "a1"}});
    const struct {
        const char *name;  // null: cancelled
        bool created;
        const char *line;
    } cases[] = {
        {"Warm Up", true, "new playlist name edit exit okay: Warm Up\n"},
        {nullptr, false, "new playlist name edit exit cancel\n"},
        // An empty name would list a playlist no one could see, with the songs put into it.
        {"", false, "new playlist name edit exit cancel\n"},
        {"   ", false, "new playlist name edit exit cancel\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name ? std::string("\"") + c.name + "\"" : "cancelled");
        // The links are read anew in every case, so a refused name is compared with the library as
        // the case found it.
        const links_t before = links();
        odj_view_t *playlists = open_playlists();
        choose(playlists, "+ Add Playlist");
        ASSERT_EQ(above_browser(), std::vector<odj_view_type_t>{ODJ_VIEW_TEXT_INPUT});
        EXPECT_STREQ(odj_text_input_view_state(root_top())->input_str, "New Playlist");
        // Capturing starts once the text input is up, so the output holds what leaving it prints.
        testing::internal::CaptureStdout();
        if (c.name) {
            type_name(c.name);
        } else {
            cancel_name();
        }
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("_playlist_title_edit_cb\n"), std::string::npos);
        EXPECT_NE(out.find(c.line), std::string::npos) << out;
        EXPECT_EQ(above_browser(), std::vector<odj_view_type_t>{}) << "the text input is gone";
        if (c.created) {
            ASSERT_EQ(links().size(), before.size() + 1);
            EXPECT_EQ(links().back().second, c.name);
            EXPECT_EQ(songs_in(links().back().first), std::vector<int>{});
            // Its menu comes up, empty: only the edit entries.
            ASSERT_NE(top_menu(), playlists);
            EXPECT_EQ(header_title(top_menu()), c.name);
            EXPECT_EQ(rows_of(top_menu()), kEditRows);
            // Listed once the performer comes back.
            go_back();
            // Coming back leads to the very menu that was open before, and its rows have been
            // filled again.
            ASSERT_EQ(top_menu(), playlists);
            EXPECT_EQ(rows_of(playlists), (rows_t{c.name, "+ Add Playlist"}));
        } else {
            EXPECT_EQ(links(), before);
            EXPECT_EQ(top_menu(), playlists);
            EXPECT_EQ(rows_of(playlists).back(), "+ Add Playlist");
            // One row for every playlist and one for the add entry: after "Warm Up" is stored,
            // that makes 1 + 1 = 2.
            EXPECT_EQ(rows_of(playlists).size(), before.size() + 1);
        }
        close_menus();
        // Cases after the first start from a library that has "Warm Up".
    }
    // Counts the tables themselves, since a refused name could leave a table behind that no link
    // names.
    EXPECT_EQ(playlist_tables(), 1);
}

TEST_F(PlaylistMenusTest, PlaylistsOpenWithTheirSongsAndEditEntries) {
    add_songs({{"A", "a1"}, {"B", "b1"}, {"C", "c1"}});
    const std::string empty = store_playlist("Empty", {});
    // The order 2, 0 runs against the order in which the songs were added, so c1 before a1 shows
    // that the menu follows the playlist's own numbering.
    const std::string two = store_playlist("Two", {2, 0});
    odj_view_t *playlists = open_playlists();
    EXPECT_EQ(rows_of(playlists), (rows_t{"Empty", "Two", "+ Add Playlist"}));
    // Every playlist row has its table's name as data. Index 1 is "Two", the second playlist
    // stored.
    EXPECT_STREQ(odj_menu_item_state(odj_menu_view_item_at_scroll_index(playlists, 1))->data.c_val, two.c_str());
    const struct {
        const char *title;
        rows_t rows;
    } cases[] = {
        {"Empty", kEditRows},
        {"Two", with_edit_rows({"S:Songs", "c1", "a1"})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        choose(playlists, c.title);
        odj_view_t *menu = top_menu();
        ASSERT_NE(menu, playlists);
        EXPECT_EQ(rows_of(menu), c.rows);
        EXPECT_EQ(header_title(menu), c.title);
        EXPECT_TRUE(odj_menu_view_state(menu)->edit_enabled);
        go_back();
        ASSERT_EQ(top_menu(), playlists);
    }
}

TEST_F(PlaylistMenusTest, RenamingStoresANonEmptyNameAndKeepsTheHeader) {
    add_songs({{"A", "a1"}});
    const std::string table = store_playlist("Old", {0});
    // The case that stores a new name comes last, because the ones before it expect "Old" both in
    // the text input and in the table.
    const struct {
        const char *name;  // null: cancelled
        const char *stored;
    } cases[] = {
        {nullptr, "Old"},
        {"", "Old"},
        {"New", "New"},
    };
    odj_view_t *playlists = open_playlists();
    choose(playlists, "Old");
    odj_view_t *menu = top_menu();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name ? std::string("\"") + c.name + "\"" : "cancelled");
        choose(menu, "Rename");
        ASSERT_EQ(above_browser(), std::vector<odj_view_type_t>{ODJ_VIEW_TEXT_INPUT});
        EXPECT_STREQ(odj_text_input_view_state(root_top())->input_str, "Old");
        if (c.name) {
            type_name(c.name);
        } else {
            cancel_name();
        }
        EXPECT_EQ(above_browser(), std::vector<odj_view_type_t>{});
        // A rename changes the title in Playlist_Links and nothing else: the table keeps its name,
        // and with it its songs.
        EXPECT_EQ(links(), (links_t{{table, c.stored}}));
        EXPECT_EQ(songs_in(table), std::vector<int>{0});
        EXPECT_EQ(top_menu(), menu);
        EXPECT_EQ(rows_of(menu), with_edit_rows({"S:Songs", "a1"}));
        // The open menu's header still reads "Old" after the new name is stored; the playlists
        // menu shows "New" once the performer goes back.
        EXPECT_EQ(header_title(menu), "Old");
    }
    go_back();
    EXPECT_EQ(rows_of(playlists), (rows_t{"New", "+ Add Playlist"}));
}

TEST_F(PlaylistMenusTest, TheChooserAddsTheSongPickedAndStoresItOnce) {
    // By number the songs are b1 0, a1 1 and broken 2, while the chooser lists them by artist with
    // b1 last. A mix-up between a row's place and a song's number would therefore show in the
    // table.
    add_songs({{"B", "b1", "House", 128.0, false, ODJ_LIBRARY_KEY_A}, {"A", "a1"}, {"A", "broken", "House", 90, true}});
    const std::string table = store_playlist("P", {});
    odj_view_t *playlists = open_playlists();
    choose(playlists, "P");
    odj_view_t *menu = top_menu();
    const struct {
        const char *song;
        std::vector<int> stored;
        rows_t shown;
    } cases[] = {
        {"b1", {0}, {"S:Songs", "b1"}},
        {"a1", {0, 1}, {"S:Songs", "b1", "a1"}},
        // Stored once; the menu lists the record's rows until it is opened again.
        {"b1", {0, 1}, {"S:Songs", "b1", "a1", "b1"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.song);
        choose(menu, "+Add Song");
        odj_view_t *chooser = top_menu();
        ASSERT_EQ(chooser->type, ODJ_VIEW_MODAL);
        // The chooser is a modal in the browser's stack, and its song menu is a subview of it.
        // Rows are read and chosen on that inner menu, not on what `top_menu` returns.
        odj_view_t *songs = chooser->top_subview;
        // Every song, an error or not, under its artist; no edit mode on the chooser's menu.
        EXPECT_EQ(rows_of(songs), (rows_t{"S:A", "a1", "broken", "S:B", "b1"}));
        EXPECT_FALSE(odj_menu_view_state(songs)->edit_enabled);
        // Headers do not count, so a1 is 0, broken 1 and b1 2.
        const odj_menu_item_view_state_t *b1 = odj_menu_item_state(odj_menu_view_item_at_scroll_index(songs, 2));
        EXPECT_TRUE(b1->edit_enabled);
        // Masks three display flags and expects two of them: key and BPM are shown, Camelot is
        // not.
        EXPECT_EQ(b1->data.i_val & (ODJ_SONG_FLAG_SHOW_KEY | ODJ_SONG_FLAG_SHOW_CAMELOT | ODJ_SONG_FLAG_SHOW_BPM),
                  ODJ_SONG_FLAG_SHOW_KEY | ODJ_SONG_FLAG_SHOW_BPM);
        choose(songs, c.song);
        EXPECT_EQ(top_menu(), menu) << "the chooser is gone";
        EXPECT_EQ(songs_in(table), c.stored);
        EXPECT_EQ(rows_of(menu), with_edit_rows(c.shown));
    }
    // Opening the playlist again reads its rows from the table, so the second b1 is gone from the
    // list.
    go_back();
    choose(playlists, "P");
    EXPECT_EQ(rows_of(top_menu()), with_edit_rows({"S:Songs", "b1", "a1"}));
}

TEST_F(PlaylistMenusTest, TheChooserIsLeftWithoutAddingAndThereIsNoneWithoutMusic) {
    add_songs({{"A", "a1"}});
    const std::string table = store_playlist("P", {});
    odj_view_t *playlists = open_playlists();
    choose(playlists, "P");
    odj_view_t *menu = top_menu();
    choose(menu, "+Add Song");
    ASSERT_EQ(top_menu()->type, ODJ_VIEW_MODAL);
    // `go_back` would not do here: the top menu is the modal, and the back row belongs to the menu
    // inside it.
    odj_menu_view_set_scroll_index(top_menu()->top_subview, -1);
    ui_frames(1);
    send(ODJ_UI_CONTROL_JOG_RELEASE_0);
    EXPECT_EQ(top_menu(), menu);
    EXPECT_EQ(songs_in(table), std::vector<int>{});
    // A library emptied since: no chooser, and the entry says so.
    ASSERT_EQ(odj_sql_exec("DELETE FROM Song_Entity", db()), ODJ_SQL_OKAY);
    testing::internal::CaptureStdout();
    choose(menu, "+Add Song");
    const std::string out = testing::internal::GetCapturedStdout();
    // Looks for both lines as one string, so they have to follow each other directly and in this
    // order.
    EXPECT_NE(out.find("No music in lib\nCouldn't create add song menu\n"), std::string::npos) << out;
    EXPECT_EQ(top_menu(), menu);
}

TEST_F(PlaylistMenusTest, TheArtistMenuAddsASongToThePlaylistPicked) {
    add_songs({{"A", "a1"}, {"A", "a2"}});
    const std::string first = store_playlist("First", {});
    // "Second" already holds song 0, so {0, 1} at the end shows that the new song goes behind
    // those there.
    const std::string second = store_playlist("Second", {0});
    refresh_browse();
    odj_view_t *artists = new_library_artist_menu();
    push_menu(artists);
    ASSERT_EQ(rows_of(artists), (rows_t{"S:A", "a1", "a2"}));
    // The strip opens on the first deck; five options on lies "add to playlist".
    open_strip(artists, 1, 5);
    // Row 1 is a2, since the artist's header has no index. It is the fixture's song 1, the one
    // whose id the next menu must carry.
    EXPECT_EQ(odj_menu_item_state(odj_menu_view_item_at_scroll_index(artists, 1))->edit_action,
              ODJ_MENU_ITEM_ACTION_ADD_TO_PLAYLIST);
    send(ODJ_UI_CONTROL_JOG_RELEASE_0);
    odj_view_t *menu = top_menu();
    ASSERT_NE(menu, artists);
    EXPECT_EQ(rows_of(menu), (rows_t{"First", "Second"}));
    const odj_menu_item_view_state_t *s = odj_menu_item_state(odj_menu_view_item_at_scroll_index(menu, 1));
    EXPECT_STREQ(s->data.c_val, second.c_str());
    EXPECT_EQ(s->data.i_val, 1);
    ASSERT_NE(s->owned_ptr, nullptr) << "the item owns its copy of the row";
    EXPECT_EQ(s->unowned_ptr, nullptr);
    EXPECT_EQ(static_cast<const odj_library_menu_row_t *>(s->owned_ptr)->song_entity_id, ids[1]);
    choose(menu, "Second");
    // Picking a playlist closes the menu again and leads back to the artists.
    EXPECT_EQ(top_menu(), artists);
    EXPECT_EQ(songs_in(second), (std::vector<int>{0, 1}));
    EXPECT_EQ(songs_in(first), std::vector<int>{});
}

TEST_F(PlaylistMenusTest, ALibraryWithoutPlaylistsOffersOnlyToAddOne) {
    add_songs({{"A", "a1"}});
    odj_view_t *playlists = open_playlists();
    EXPECT_EQ(rows_of(playlists), rows_t{"+ Add Playlist"});
    refresh_browse();
    odj_view_t *artists = new_library_artist_menu();
    push_menu(artists);
    open_strip(artists, 0, 5);
    testing::internal::CaptureStdout();
    send(ODJ_UI_CONTROL_JOG_RELEASE_0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Couldn't create playlists view\n"), std::string::npos) << out;
    EXPECT_EQ(top_menu(), artists);
    odj_library_menu_row_t row{};
    // Without playlists the builder returns null and not an empty menu, so its caller has to check
    // the result before pushing it.
    EXPECT_EQ(new_library_add_to_playlist_menu(state->library_id, &row), nullptr);
}

TEST_F(PlaylistMenusTest, DeletingAsksAndOnlyOkayDeletes) {
    add_songs({{"A", "a1"}, {"B", "b1"}});
    // Song 1 is in both playlists, so deleting "Doomed" would show here if it touched another
    // playlist's rows.
    const std::string keep = store_playlist("Keep", {1});
    const std::string table = store_playlist("Doomed", {0, 1});
    odj_view_t *playlists = open_playlists();
    choose(playlists, "Doomed");
    odj_view_t *menu = top_menu();
    // Cancel comes first because it must leave the playlist whole for the Okay case, which deletes
    // it.
    const struct {
        const char *button;
        bool deleted;
        const char *line;
    } cases[] = {
        {"Cancel", false, "_delete_playlist_dialog_exit 0\n"},
        {"Okay", true, "_delete_playlist_dialog_exit 1\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button);
        // Capturing starts before "Delete" is chosen, as the first expected line comes from
        // opening the dialog and the second from leaving it.
        testing::internal::CaptureStdout();
        choose(menu, "Delete");
        ASSERT_EQ(above_browser(), std::vector<odj_view_type_t>{ODJ_VIEW_DIALOG});
        rows_t texts;
        collect_dialog_texts(root_top(), texts);
        for (const char *text : {"Confirm", "Are you sure you want to", "delete this playlist?"})
            EXPECT_NE(std::find(texts.begin(), texts.end(), text), texts.end()) << text;
        EXPECT_EQ(items_of(root_top()->top_subview), (rows_t{"Cancel", "Okay"}));
        answer_dialog(c.button);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(std::string("_delete_playlist\n") + c.line), std::string::npos) << out;
        EXPECT_EQ(above_browser(), std::vector<odj_view_type_t>{}) << "the dialog is gone";
        EXPECT_EQ(library_songs(), 2) << "the songs stay in the library";
        EXPECT_EQ(songs_in(keep), std::vector<int>{1});
        if (c.deleted) {
            EXPECT_EQ(links(), (links_t{{keep, "Keep"}}));
            // The playlist's own table has to go too, not just its entry in Playlist_Links.
            EXPECT_EQ(playlist_tables(), 1);
            EXPECT_EQ(top_menu(), playlists);
            EXPECT_EQ(rows_of(playlists), (rows_t{"Keep", "+ Add Playlist"}));
        } else {
            EXPECT_EQ(links(), (links_t{{keep, "Keep"}, {table, "Doomed"}}));
            EXPECT_EQ(songs_in(table), (std::vector<int>{0, 1}));
            EXPECT_EQ(top_menu(), menu);
            EXPECT_EQ(rows_of(menu), with_edit_rows({"S:Songs", "a1", "b1"}));
        }
    }
}

TEST_F(PlaylistMenusTest, APlaylistSongLoadsOnlyFromItsStripAndTheBrowserRetracts) {
    add_songs({{"A", "a1"}});
    store_playlist("P", {0});
    const struct {
        int options;  // from the first deck
        odj_menu_item_action_t action;
        odj_control_map_id_t active;
        bool closes;
    } cases[] = {
        {0, ODJ_MENU_ITEM_ACTION_LEAD_DECK_1, ODJ_CONTROL_MAP_STATION_1_EQ, true},
        {1, ODJ_MENU_ITEM_ACTION_LEAD_DECK_2, ODJ_CONTROL_MAP_STATION_2_EQ, true},
        // The song editor opens over the browser, and nothing loads.
        {3, ODJ_MENU_ITEM_ACTION_EDIT, ODJ_CONTROL_MAP_STATION_1_EMPTY, false},
        {5, ODJ_MENU_ITEM_ACTION_ADD_TO_PLAYLIST, ODJ_CONTROL_MAP_STATION_1_EMPTY, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.action);
        // Both stations start on pages other than EQ, so the EQ map expected from a load cannot be
        // a leftover of this setup.
        state->station_1.current_map = ODJ_CONTROL_MAP_STATION_1_LOOP;
        state->station_2.current_map = ODJ_CONTROL_MAP_STATION_2_TRIM;
        state->active_map = ODJ_CONTROL_MAP_STATION_1_EMPTY;
        // A load puts the browser away, so it is deployed again for the case that follows.
        odj_menu_stack_deploy(state->menu_stack);
        odj_view_t *playlists = open_playlists();
        choose(playlists, "P");
        odj_view_t *menu = top_menu();
        // Outside the strip the row does nothing.
        odj_view_t *song = odj_menu_view_item_at_scroll_index(menu, 0);
        // Sets the option directly while the strip is closed and hands the release to the row
        // itself. The row may then print its one line but must not run the option.
        odj_menu_item_state(song)->edit_action = c.action;
        testing::internal::CaptureStdout();
        odj_control_event_t release{};
        release.id = ODJ_UI_CONTROL_JOG_RELEASE_0;
        odj_view_handle_control_event(song, &release);
        // The deck manager's thread, started by the case before, may say how it is scheduled at any
        // moment: only this thread's lines count.
        std::string said = testing::internal::GetCapturedStdout();
        // Cuts from "sched: " through the end of its line: with "sched: x" at 0 and the newline at
        // 8, the count is 9. If the newline has not arrived yet, npos + 1 wraps to 0 and the count
        // becomes huge, so everything from there to the end goes.
        for (size_t at; (at = said.find("sched: ")) != std::string::npos;) said.erase(at, said.find('\n', at) + 1 - at);
        EXPECT_EQ(said, "_select_song\n");
        EXPECT_EQ(state->active_map, ODJ_CONTROL_MAP_STATION_1_EMPTY);
        // On it, the option chosen runs.
        odj_menu_item_state(song)->edit_action = ODJ_MENU_ITEM_ACTION_SELECT;
        // The strip's cursor starts at the deck played last.
        const int from_deck_1 = odj_deck_manager_get_recent_playback_station() == ODJ_DECK_STATION_2 ? -1 : 0;
        // Options are counted from the first deck. Once station 2 has played last the cursor
        // starts one place further on, so the editor, three from the first deck, is 3 - 1 = 2
        // places away.
        open_strip(menu, 0, c.options + from_deck_1);
        EXPECT_EQ(odj_menu_item_state(song)->edit_action, c.action);
        testing::internal::CaptureStdout();
        send(ODJ_UI_CONTROL_JOG_RELEASE_0);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.find("Couldn't create song debug view"), std::string::npos) << out;
        EXPECT_EQ(state->active_map, c.active);
        EXPECT_EQ(browser_open(), !c.closes);
        // Holds for all four options. From a playlist's song even "add to playlist" leaves this
        // menu on top.
        EXPECT_EQ(top_menu(), menu);
        if (c.action == ODJ_MENU_ITEM_ACTION_EDIT) {
            // At the station played last.
            EXPECT_EQ(odj_active_control_map(), odj_deck_manager_get_recent_playback_station() == ODJ_DECK_STATION_2
                                                    ? ODJ_CONTROL_MAP_STATION_2_EDIT_SONG
                                                    : ODJ_CONTROL_MAP_STATION_1_EDIT_SONG);
            // Left by its back: the playlist takes the controls again.
            send(ODJ_UI_CONTROL_NAV_RELEASE_0);
            // With the editor gone, the active control map must be the playlist menu's own again,
            // or the jog would no longer reach its rows.
            EXPECT_EQ(odj_active_control_map(), menu->map);
        }
        // Empties the browser, so the next case opens its own menus and does not meet these.
        close_menus();
    }
}

TEST_F(PlaylistMenusTest, ANameWithQuotesIsStoredFetchedAndShown) {
    add_songs({{"A", "a1"}});
    // Holds both kinds of quote: in SQL a single one ends a string literal, and a double one
    // encloses an identifier.
    const char *name = "DJ's \"best\"";
    odj_view_t *playlists = open_playlists();
    choose(playlists, "+ Add Playlist");
    type_name(name);
    ASSERT_EQ(links().size(), 1u);
    EXPECT_EQ(links()[0].second, name);
    EXPECT_EQ(header_title(top_menu()), name);
    // Fetches the record through the library as well, so the name is compared after a full round
    // trip and not just as the menu shows it.
    odj_library_playlist_t *fetched = odj_library_make_playlist_dto_for_table_name(links()[0].first.c_str(), db());
    ASSERT_NE(fetched, nullptr);
    EXPECT_STREQ(fetched->title, name);
    odj_library_free_playlist_dto(fetched, true);
    go_back();
    EXPECT_EQ(rows_of(playlists), (rows_t{name, "+ Add Playlist"}));
}

TEST_F(PlaylistMenusTest, RefreshingWithoutAnOpenPlaylistsMenuDoesNothing) {
    add_songs({{"A", "a1"}});
    store_playlist("P", {});
    // The refresh is tried with no menu open, then with one open, then after it was closed. In the
    // first and last case there is nothing to fill, and the call must return without touching a
    // menu.
    refresh_playlists_menu();
    odj_view_t *playlists = open_playlists();
    // Stored directly into the library, so the open menu does not list "Q" before the refresh.
    store_playlist("Q", {});
    refresh_playlists_menu();
    EXPECT_EQ(rows_of(playlists), (rows_t{"P", "Q", "+ Add Playlist"}));
    close_menus();
    refresh_playlists_menu();
    refill_library_playlist_menu();
    // Runs a frame after the closed menu's refreshes, so that anything they wrongly left to draw
    // would be met here.
    ui_frames(1);
}

TEST_F(PlaylistMenusTest, MenusReleaseTheRowsAndRecordsTheyHold) {
    add_songs({{"A", "a1"}, {"B", "b1"}, {"C", "c1", "House", 120.0, true}});
    const std::string table = store_playlist("P", {0, 1, 2});
    store_playlist("Q", {});
    refresh_browse();
    // The add-to-playlist builder takes this row by address, so it is declared here and outlives
    // every call.
    odj_library_menu_row_t row{};
    std::snprintf(row.song_entity_id, sizeof row.song_entity_id, "%s", ids[0].c_str());
    const struct {
        const char *menu;
        std::function<odj_view_t *()> build;
    } cases[] = {
        {"playlists", new_library_playlists_menu},
        {"playlist",
         [&] {
             // The record fetched here is freed nowhere in the test, so a result of 0 depends on
             // the menu taking it over and freeing it.
             return new_library_playlist_menu(state->library_id,
                                              odj_library_make_playlist_dto_for_table_name(table.c_str(), db()));
         }},
        {"add to playlist", [&] { return new_library_add_to_playlist_menu(state->library_id, &row); }},
        {"chooser", [] { return new_library_playlist_add_song_menu(nullptr); }},
    };
    // Zero is expected of every builder, and the menu's name in the message tells which one left
    // memory behind.
    for (const auto &c : cases) EXPECT_EQ(left_allocated(c.build), 0) << c.menu;
}

// A playlist of 5,000 songs costs views only for the rows near the screen.
TEST_F(PlaylistMenusTest, ALongPlaylistMakesOnlyTheRowsNearTheScreen) {
    constexpr int kSongs = 5000;
    std::vector<std::string> titles;
    // The titles run from t10000 to t14999. All have the same length, so sorting them as text
    // gives the same order as sorting them by number.
    for (int i = 0; i < kSongs; ++i) titles.push_back("t" + std::to_string(10000 + i));
    // The songs hold pointers into the strings of `titles`, so that vector must be complete before
    // the first pointer is taken: growing it later could move the strings.
    std::vector<dj_test_song_t> songs;
    for (const std::string &t : titles) songs.push_back({"A", t.c_str()});
    add_songs(songs);
    std::vector<int> all;
    for (int i = 0; i < kSongs; ++i) all.push_back(i);
    store_playlist("Long", all);
    odj_view_t *playlists = open_playlists();
    choose(playlists, "Long");
    odj_view_t *menu = top_menu();
    // Counts the songs and the three edit entries, 5003 in all; section headers are not items.
    EXPECT_EQ(item_count(menu), kSongs + 3);
    // Tries the first song, the last one at 4999 and the last item at 5002, which is "Delete", so
    // both ends of the list and the step from songs to edit entries are covered.
    for (int index : {0, kSongs - 1, kSongs + 2}) {
        odj_menu_view_set_scroll_index(menu, index);
        ui_frames(40);
        const odj_view_t *row = odj_menu_view_item_at_current_scroll_index(menu);
        ASSERT_NE(row, nullptr) << index;
        EXPECT_EQ(std::string(odj_menu_item_state(const_cast<odj_view_t *>(row))->title),
                  index < kSongs ? titles[size_t(index)] : "Delete");
        // Counts the views of the whole interface, not just this menu's. The limit lies far below
        // the 5003 items, so it fails if every row gets a view or if rows scrolled past keep
        // theirs.
        EXPECT_LT(odj_ui_view_count(), 150) << index;
    }
}

}  // namespace
