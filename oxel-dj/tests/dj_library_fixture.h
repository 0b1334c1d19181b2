// The library browser's fixture: the DJ UI up with a library below the test's root, songs written
// straight into its tables in one transaction (fast enough for libraries of tens of thousands), the
// browser's menu stack on the root layer as start-up makes it, and readers of what a menu lists.
#pragma once

#include <sqlite3.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "dj_app.h"
#include "dj_test_support.h"
#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/library/odj_library_key.h"
#include "oxeldj/library/odj_library_library.h"
#include "oxeldj/library/odj_library_menu_query.h"
#include "oxeldj/system/odj_settings.h"
#include "oxeldj/system/odj_sql.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_section_view.h"
#include "oxeldj/ui/menu/odj_menu_stack.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/toolkit/odj_label_view.h"
#include "oxeldj/ui/toolkit/odj_view_stack.h"
#include "support/odj_alloc_hook.h"

// One song as the browse table will show it; a null text is a missing tag.
struct dj_test_song_t {
    const char *artist;
    const char *title;
    const char *genre = "House";
    double bpm = 120.0;
    bool has_error = false;
    int key = ODJ_LIBRARY_KEY_A;  // odj_library_key_t
};

class DjLibraryTest : public DjUiTest {
protected:
    void SetUp() override {
        DjUiTest::SetUp();
        ASSERT_EQ(odj_library_open_db(), ODJ_HEALTH_STATUS_OKAY);
        odj_library_config_put_current_library_id(state->library_id);
        state->library_db_failed = false;
        state->menu_stack = odj_new_menu_stack(odj_screen_rect(), dj_menu_stack_retract, state);
        odj_push_subview(odj_root_view(), state->menu_stack, false);
        odj_menu_stack_deploy(state->menu_stack);
        settle();
    }
    void TearDown() override {
        (void)odj_library_close_db();
        odj_library_drop_config();
        DjUiTest::TearDown();
    }
    sqlite3 *db() const { return odj_library_db(); }

    // Writes the songs (catalog, performance and song rows) in one transaction; the browse table is
    // rebuilt by whoever reads it next (refresh_browse() for menus that do not rebuild it).
    void add_songs(const std::vector<dj_test_song_t> &songs) {
        ASSERT_EQ(odj_sql_exec("BEGIN TRANSACTION;", db()), ODJ_SQL_OKAY);
        for (const dj_test_song_t &song : songs) {
            const std::string id = next_id(), cat = next_id(), perf = next_id();
            ASSERT_EQ(odj_sql_exec_bound(db(),
                                         "INSERT INTO Catalog_Data_Entity (entity_id, song_entity_id, title, artist, "
                                         "genre, year, error) VALUES (?, ?, ?, ?, ?, 2000, 0)",
                                         cat, id, song.title, song.artist, song.genre),
                      ODJ_SQL_OKAY);
            ASSERT_EQ(odj_sql_exec_bound(db(),
                                         "INSERT INTO Performance_Data_Entity (entity_id, song_entity_id, key, bpm, "
                                         "error) VALUES (?, ?, ?, ?, 0)",
                                         perf, id, song.key, song.bpm),
                      ODJ_SQL_OKAY);
            ASSERT_EQ(odj_sql_exec_bound(db(),
                                         "INSERT INTO Song_Entity (entity_id, catalog_data_entity_id, "
                                         "performance_data_entity_id, has_error, error_flags) VALUES (?, ?, ?, ?, ?)",
                                         id, cat, perf, song.has_error ? 1 : 0, song.has_error ? 1 : 0),
                      ODJ_SQL_OKAY);
            ids.push_back(id);
        }
        ASSERT_EQ(odj_sql_exec("COMMIT;", db()), ODJ_SQL_OKAY);
    }
    void refresh_browse() { odj_library_refresh_menu_query_table(); }

    // Stores setting 503 as on or off, or leaves the settings database without its row.
    enum class hide_errors_t { on, off, missing };
    void set_hide_errors(hide_errors_t value) {
        ASSERT_EQ(odj_settings_init(), ODJ_ERROR_OKAY);
        if (value == hide_errors_t::missing) {
            sqlite3 *settings = nullptr;
            ASSERT_EQ(sqlite3_open(rooted("/media/internal/.system/settings.db").c_str(), &settings), SQLITE_OK);
            ASSERT_EQ(odj_sql_exec_bound(settings, "DELETE FROM Settings WHERE id = ?",
                                         int(ODJ_SETTING_LIB_MENU_HIDE_ERROR_SONGS)),
                      ODJ_SQL_OKAY);
            sqlite3_close(settings);
            ASSERT_FALSE(odj_setting_ptr(odj_setting_get(ODJ_SETTING_LIB_MENU_HIDE_ERROR_SONGS))->valid);
        } else {
            ASSERT_EQ(odj_setting_set_bool(ODJ_SETTING_LIB_MENU_HIDE_ERROR_SONGS, value == hide_errors_t::on),
                      ODJ_ERROR_OKAY);
        }
    }

    // Runs frames until the browser and its top menu have finished sliding (menus draw, and so
    // build, only once on the screen).
    void settle() {
        auto sliding = [](const odj_view_t *v) { return v && v->anim && v->anim->alive; };
        for (int i = 0; i < 600 && (sliding(state->menu_stack) || sliding(top_menu())); ++i) ui_frames(1);
        ui_frames(1);
    }
    // Pushes a menu into the browser as the root menu's entries do and lets it come in.
    void push_menu(odj_view_t *menu) {
        ASSERT_NE(menu, nullptr);
        odj_push_subview(state->menu_stack, menu, true);
        settle();
    }
    odj_view_t *top_menu() const { return odj_view_stack_top_subview_of(state->menu_stack); }

    // What a menu lists, top to bottom: "S:<caption>" for a section, the title for an item.
    static std::vector<std::string> rows_of(odj_view_t *menu) {
        std::vector<std::string> out;
        const odj_menu_view_state_t *s = odj_menu_view_state(menu);
        if (!s || !s->scroll_view) return out;
        // A menu whose rows are made as they come into view holds only those: ask it for each.
        const int32_t entries = odj_menu_view_entry_count(menu);
        odj_view_t *v = entries > 0 ? odj_menu_view_entry_at(menu, 0) : s->scroll_view->subviews;
        for (int32_t entry = 0; v; v = entries > 0 ? odj_menu_view_entry_at(menu, ++entry) : v->next) {
            if (v->type == ODJ_VIEW_MENU_SECTION) {
                auto *section = static_cast<odj_menu_section_view_state_t *>(v->state);
                out.push_back(std::string("S:") + static_cast<odj_label_state_t *>(section->title_norm->state)->str);
            } else if (const odj_menu_item_view_state_t *item = odj_menu_item_state(v)) {
                out.push_back(item->title);
            }
        }
        return out;
    }
    static int item_count(odj_view_t *menu) { return odj_menu_view_state(menu)->item_count; }

    // Sends one control event through the UI's ring and runs the frame that handles it.
    void press(odj_control_id_t id, int32_t i_val = 0) {
        odj_test_post_ui_event(id, i_val);
        settle();
    }
    // Moves the selection to `index` and releases the jog there (a plain row runs its handler).
    void select_row(odj_view_t *menu, int index) {
        odj_menu_view_set_scroll_index(menu, index);
        press(ODJ_UI_CONTROL_JOG_RELEASE_0);
    }
    bool browser_open() const { return odj_menu_stack_state(state->menu_stack)->is_enabled; }

    // What building a menu, laying it out, making each of its entries once and freeing it again
    // leaves allocated, once caches are warm (the plain build counts; under AddressSanitizer the
    // build runs and its leak check judges at exit).
    static int left_allocated(const std::function<odj_view_t *()> &build) {
        auto build_and_free = [&] {
            odj_view_t *menu = build();
            if (menu && menu->needs_layout_init && menu->init_layout) menu->init_layout(menu);
            for (int32_t i = 0; i < odj_menu_view_entry_count(menu); ++i) (void)odj_menu_view_entry_at(menu, i);
            odj_free_view(menu);
            odj_view_free_deleted();
        };
        build_and_free();
        if (!odj_test::kAllocHooked) {
            build_and_free();
            return 0;
        }
        const odj_test::AllocCounts counts = odj_test::count_calls(build_and_free);
        return counts.all_allocs() - counts.frees;
    }

    std::vector<std::string> ids;  // of the songs added, in order

private:
    std::string next_id() {
        char id[33];
        std::snprintf(id, sizeof id, "%032x", ++id_counter_);
        return id;
    }
    unsigned id_counter_ = 0;
};
