// The library menus' fixture: the UI up headless in the earlier generation, this generation's
// library (of its own tables) made as the start-up makes it, with its first library (the one the
// menus edit), the application's menu stack on the root view as start-up makes it, songs stored as
// whole graphs linked to the library, and the gestures a performer makes (choosing rows, typing a
// name, answering a dialog).
#pragma once

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/lib_ui_state.h"
#include "lib_app.h"
#include "library/lib_menus.h"
#include "oxeldj/gen2/library/odj_library_db.h"
#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/library/odj_library_library.h"
#include "oxeldj/library/odj_library_song.h"
#include "oxeldj/system/odj_generation.h"
#include "oxeldj/system/odj_sql.h"
#include "oxeldj/ui/menu/odj_dialog_view.h"
#include "oxeldj/ui/menu/odj_menu_header_view.h"
#include "oxeldj/ui/menu/odj_menu_stack.h"
#include "oxeldj/ui/menu/odj_text_input_buffer_view.h"
#include "oxeldj/ui/menu/odj_text_input_keyboard_view.h"
#include "oxeldj/ui/menu/odj_text_input_view.h"
#include "ui/menu_test_reading.h"
#include "ui/ui_test_support.h"

using lib_rows_t = std::vector<std::string>;

class LibMenusTest : public OdjUiTest {
protected:
    void SetUp() override {
        OdjUiTest::SetUp();
        odj_set_sdk_generation(ODJ_SDK_GEN_EARLIER);
        odj_gen2::odj_library_gen2_register();
        start_ui();
        state = lib_new_ui_state();
        // The library as the program's start-up leaves it on a fresh root: made, with its first library.
        lib_app_open_library();
        ASSERT_NE(odj_library_db(), nullptr);
        ASSERT_FALSE(state->library_error);
        odj_library_config_put_current_library_id(state->library_entity_id);
        library = state->library_entity_id;
        state->menu_stack = odj_new_menu_stack(odj_screen_rect(), nullptr, nullptr);
        odj_push_subview(odj_root_view(), state->menu_stack, false);
        settle();
    }
    void TearDown() override {
        (void)odj_library_close_db();
        odj_library_drop_config();
        odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
        OdjUiTest::TearDown();
    }
    static sqlite3 *db() { return odj_library_db(); }

    // ---- the library ----
    // Stores a song graph titled `title` by `artist` and links it to the library; returns its id.
    std::string add_song(const char *artist, const char *title) {
        odj_library_song_graph_ptr song(odj_library_create_file_import_song_graph("/etc/oxel_data/none.mp3"));
        std::snprintf(song->catalog->artist, sizeof song->catalog->artist, "%s", artist);
        std::snprintf(song->catalog->title, sizeof song->catalog->title, "%s", title);
        EXPECT_EQ(odj_library_store_song_graph(song.get(), db()), ODJ_ERROR_OKAY);
        EXPECT_EQ(odj_library_add_song_link(library.c_str(), song.get(), db()), ODJ_HEALTH_STATUS_OKAY);
        return song->entity_id;
    }
    // The first column of every row of `sql` as text.
    static lib_rows_t column(const std::string &sql) {
        lib_rows_t out;
        odj_sql_stmt_ptr stmt(odj_sql_prep_row_stepper(sql.c_str(), db()));
        while (stmt && sqlite3_step(stmt.get()) == SQLITE_ROW) out.push_back(odj_sql_column_text(stmt.get(), 0));
        return out;
    }
    // The library's playlists as "<table name>=<title>", and the song ids a playlist's table holds
    // in its order (nothing when the table is gone).
    lib_rows_t links() const {
        return column("SELECT table_name || '=' || display_name FROM \"Playlist_Links_" + library +
                      "\" ORDER BY rowid");
    }
    static lib_rows_t songs_in(const std::string &table) {
        return column("SELECT entity_id FROM \"" + table + "\" ORDER BY rowid");
    }
    static bool table_exists(const std::string &table) {
        return !column("SELECT name FROM sqlite_master WHERE type = 'table' AND name = '" + table + "'").empty();
    }

    // ---- the screens ----
    void ui_frames(int n) {
        for (int i = 0; i < n; ++i) odj_ui_update();
    }
    // Runs frames until nothing on the root view, in the menu stack or in its top menu slides.
    void settle() {
        auto sliding = [](const odj_view_t *v) { return v && v->anim && v->anim->alive; };
        for (int i = 0; i < 600 && (sliding(root_top()) || sliding(state->menu_stack) || sliding(top_menu()) ||
                                    odj_test_view_moving(odj_root_view()));
             ++i)
            ui_frames(1);
        ui_frames(1);
    }
    odj_view_t *top_menu() const { return odj_view_stack_top_subview_of(state->menu_stack); }
    static odj_view_t *root_top() { return odj_view_stack_top_subview_of(odj_root_view()); }
    // The menu of the top of the menu stack (the picker holds one inside its modal).
    odj_view_t *top_list() const {
        odj_view_t *top = top_menu();
        return top && top->type == ODJ_VIEW_MODAL ? top->top_subview : top;
    }
    void push_menu(odj_view_t *menu) {
        ASSERT_NE(menu, nullptr);
        odj_push_subview(state->menu_stack, menu, true);
        settle();
    }
    // The library root menu, pushed and built.
    odj_view_t *open_root() {
        odj_view_t *menu = new_library_root_menu(library.c_str());
        push_menu(menu);
        return menu;
    }
    static lib_rows_t rows(odj_view_t *menu) { return odj_test_menu_rows(menu); }

    // One event through the UI's ring, the frame that handles it, and the slides it starts.
    void send(odj_control_id_t id, int32_t i_val = 0) {
        odj_test_post_ui_event(id, i_val);
        ui_frames(1);
        settle();
    }
    // Selects the row titled `title` (the `nth` of that title) of the top menu and releases the jog.
    void choose(const std::string &title, int nth = 0) { choose_in(top_list(), title, nth); }
    void choose_in(odj_view_t *menu, const std::string &title, int nth = 0) {
        const int32_t index = index_of(menu, title, nth);
        ASSERT_GE(index, 0) << title;
        odj_menu_view_set_scroll_index(menu, index);
        ui_frames(1);
        send(ODJ_UI_CONTROL_JOG_RELEASE_0);
    }
    // The scroll index of a menu's `nth` row titled `title`, or -1.
    static int32_t index_of(odj_view_t *menu, const std::string &title, int nth = 0) {
        const odj_menu_view_state_t *ms = odj_menu_view_state(menu);
        for (int32_t i = 0; ms && i < ms->item_count; ++i) {
            const odj_menu_item_view_state_t *is = odj_menu_item_state(odj_menu_view_item_at_scroll_index(menu, i));
            if (is && title == is->title && nth-- == 0) return i;
        }
        return -1;
    }
    // The back row of the top menu.
    void go_back() {
        odj_menu_view_set_scroll_index(top_list(), -1);
        ui_frames(1);
        send(ODJ_UI_CONTROL_JOG_RELEASE_0);
    }
    // Replaces the text of the text input in front and answers Okay; or cancels it.
    void type_name(const char *text) {
        odj_text_input_view_state_t *s = odj_text_input_view_state(root_top());
        ASSERT_NE(s, nullptr) << "no text input in front";
        odj_text_input_buffer_view_state_t *b = odj_text_input_buffer_state(s->input_buffer);
        std::snprintf(b->str, sizeof b->str, "%s", text);
        b->cursor_index = int32_t(std::strlen(b->str));
        b->has_valid_layout = false;
        odj_text_input_keyboard_set_current_chrome(s->keyboard_menu, ODJ_KEYBOARD_CHROME_OKAY);
        send(ODJ_UI_CONTROL_JOG_RELEASE_0);
    }
    void cancel_name() {
        ASSERT_NE(odj_text_input_view_state(root_top()), nullptr) << "no text input in front";
        send(ODJ_UI_CONTROL_NAV_RELEASE_0);
    }
    // The dialog in front as a performer reads it: its header's name, then its lines and buttons.
    static lib_rows_t dialog_texts() {
        lib_rows_t out;
        odj_view_t *dialog = root_top();
        if (!odj_dialog_view_state(dialog)) return out;
        const odj_menu_view_state_t *ms = odj_menu_view_state(dialog->top_subview);
        if (ms && ms->header_view) out.push_back(odj_menu_header_state(ms->header_view)->name);
        odj_test_collect_texts(dialog, out);
        return out;
    }
    // Presses the dialog's button titled `button`.
    void answer_dialog(const char *button) {
        ASSERT_NE(odj_dialog_view_state(root_top()), nullptr) << "no dialog in front";
        odj_view_t *buttons = root_top()->top_subview;
        const int32_t index = index_of(buttons, button);
        ASSERT_GE(index, 0) << "the dialog has no " << button;
        odj_menu_view_set_scroll_index(buttons, index);
        ui_frames(1);
        send(ODJ_UI_CONTROL_JOG_RELEASE_0);
    }
    // Opens the options strip of a song row and moves its cursor to `action`; the next release
    // runs it.
    void open_strip(odj_view_t *menu, int32_t index, odj_menu_item_action_t action) {
        odj_menu_view_set_scroll_index(menu, index);
        ui_frames(1);
        send(ODJ_UI_CONTROL_JOG_RELEASE_0);
        odj_menu_item_view_state_t *is = odj_menu_item_state(odj_menu_view_item_at_scroll_index(menu, index));
        ASSERT_TRUE(is && is->edit_active) << "the strip did not open";
        for (int step = 0; step < 4 && is->edit_action != action; ++step) send(ODJ_UI_CONTROL_JOG_ADJUST_0, 5);
        ASSERT_EQ(is->edit_action, action);
    }

    ui_state_t *state = nullptr;
    std::string library;  // the library the menus edit
};
