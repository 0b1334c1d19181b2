// oxel-lib's start-up pieces on a UI started here: the splash under the menus, the root menu's rows,
// OUT's two gestures and the hand-over to oxel-dj and oxel-config once the menus have slid out.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib_app.h"
#include "lib_test_support.h"
#include "library/lib_menus.h"
#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/library/odj_library_library.h"
#include "oxeldj/library/odj_library_song.h"
#include "oxeldj/system/registry/odj_registry.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "support/odj_test_package.h"

namespace lib_app_test {
namespace {

constexpr const char *kLibraryDb = "/etc/oxel_data/oxel.db";

class LibAppTest : public LibUiTest {
protected:
    void SetUp() override {
        LibUiTest::SetUp();
        odj_registry_reset_for_test();
        const odj_install_t records[] = {odj_test_install_record("oxel-dj", "/usr/bin/oxel-dj", "system"),
                                         odj_test_install_record("oxel-config", "/usr/bin/oxel-config", "system")};
        for (const odj_install_t &record : records) ASSERT_EQ(odj_registry_write_install(&record), 1);
        add_menu_stack();
        root = new_root_menu();
        odj_push_subview(state->menu_stack, root, false);
        ui_frames(2);
    }
    void TearDown() override {
        odj_registry_reset_for_test();
        LibUiTest::TearDown();
    }

    // The root menu's row titled `title`, chosen with the jog.
    void choose(const char *title) {
        for (int i = 0; odj_view_t *item = odj_menu_view_item_at_scroll_index(root, i); ++i) {
            if (std::string(odj_menu_item_state(item)->title) != title) continue;
            odj_control_event_t jog{};
            jog.id = ODJ_UI_CONTROL_JOG_RELEASE_0;
            item->handle_control_event(item, &jog);
            return;
        }
        ADD_FAILURE() << "no row " << title;
    }

    odj_view_t *root = nullptr;
};

int lit_in(int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += odj_test_screen_pixel(x, y) == kWhitePx;
    return n;
}

// The splash is what shows before the menus come in and after they have slid out.
TEST_F(LibAppTest, TheSplashShowsTheLibraryManagersIcon) {
    ASSERT_NE(add_launch_view(), nullptr);
    odj_ui_update();
    EXPECT_GT(lit_in(7, 8, 43, 27), 100) << "the icon";
}

TEST_F(LibAppTest, TheRootMenuLeadsIntoTheLibraryTheSettingsAndTheOtherPrograms) {
    std::vector<std::string> rows;
    for (int i = 0; odj_view_t *item = odj_menu_view_item_at_scroll_index(root, i); ++i)
        rows.push_back(odj_menu_item_state(item)->title);
    EXPECT_EQ(rows, (std::vector<std::string>{"Edit Libraries", "Settings", "DJ", "Config"}));
}

// The hand-over waits for the menus to slide out; then the request is committed and the program ends.
TEST_F(LibAppTest, DjAndConfigLaunchOnceTheMenusHaveSlidOut) {
    struct case_t {
        const char *row;
        std::pair<std::string, std::string> request;
    };
    for (const case_t &c :
         {case_t{"DJ", {"oxel-dj", "oxel-config"}}, case_t{"Config", {"oxel-config", "oxel-config"}}}) {
        SCOPED_TRACE(c.row);
        std::remove(rooted(ODJ_REGISTRY_NEW_LAUNCH_REQ).c_str());
        choose(c.row);
        EXPECT_EQ(odj_test_committed_launch_request(), (std::pair<std::string, std::string>{}))
            << "not before the slide";
        const std::optional<int> status = odj_test_exit_status_of([] { ui_frames(60); });
        EXPECT_EQ(status, std::optional<int>(0));
        EXPECT_EQ(odj_test_committed_launch_request(), c.request);
        // The next case starts from a menu stack in place again.
        state->menu_stack->frame.y = 0;
        state->menu_stack->anim = nullptr;
    }
}

// The menus' slide counts this generation's fixed frames, whatever the refresh rate: a hide waits
// 5 frames and moves for 10, and the hand-over comes with the step after.
TEST_F(LibAppTest, TheMenusSlideOutOverTheGenerationsFixedFrames) {
    for (int hz : {115, 10}) {
        SCOPED_TRACE(hz);
        odj_ui_set_refresh_hz(hz);
        std::remove(rooted(ODJ_REGISTRY_NEW_LAUNCH_REQ).c_str());
        choose("DJ");
        EXPECT_EQ(odj_test_exit_status_of([] { ui_frames(5); }), std::nullopt);
        EXPECT_EQ(state->menu_stack->frame.y, 0) << "held through the predelay";
        EXPECT_EQ(odj_test_exit_status_of([] { ui_frames(10); }), std::nullopt);
        EXPECT_EQ(state->menu_stack->frame.y, 65) << "out after 10 frames of movement";
        EXPECT_EQ(odj_test_committed_launch_request(), (std::pair<std::string, std::string>{}));
        EXPECT_EQ(odj_test_exit_status_of([] { ui_frames(1); }), std::optional<int>(0));
        EXPECT_EQ(odj_test_committed_launch_request(), (std::pair<std::string, std::string>{"oxel-dj", "oxel-config"}));
        state->menu_stack->frame.y = 0;
        state->menu_stack->anim = nullptr;
    }
}

TEST_F(LibAppTest, EditLibrariesOpensTheCurrentLibraryOrSaysItIsMissing) {
    choose("Edit Libraries");
    EXPECT_EQ(odj_view_stack_top_subview_of(state->menu_stack), root) << "no library database: nothing opens";

    lib_app_open_library();
    ASSERT_NE(odj_library_db(), nullptr);
    choose("Edit Libraries");
    odj_view_t *top = odj_view_stack_top_subview_of(state->menu_stack);
    EXPECT_NE(top, root);
    odj_library_t *current = odj_library_get_current();
    ASSERT_NE(current, nullptr);
    EXPECT_STREQ(state->library_entity_id, current->entity_id);
    odj_library_free_library_dto(current);
    (void)odj_library_close_db();
}

// The start-up's library on a fresh root, on a library already there, and where none can be made:
// the first two give a library with one first library and its songs, the last leaves the menus
// usable, saying the library is missing.
TEST_F(LibAppTest, StartUpOpensTheLibraryOrMakesItWhenMissing) {
    struct case_t {
        const char *name;
        enum { fresh, kept, unmakeable } root;
        odj_health_status_t open_finds;  // what the open alone finds, making nothing
        bool error;
        int libraries;
        int songs;
    };
    const case_t cases[] = {
        {"fresh root", case_t::fresh, ODJ_HEALTH_STATUS_MISSING_LIBRARY_DB, false, 1, 0},
        {"library kept", case_t::kept, ODJ_HEALTH_STATUS_OKAY, false, 1, 1},
        {"no folder can be made", case_t::unmakeable, ODJ_HEALTH_STATUS_LIBRARY_DB_ERROR, true, 0, 0},
    };
    for (const case_t &c : cases) {
        SCOPED_TRACE(c.name);
        (void)odj_library_close_db();
        odj_library_drop_config();
        std::filesystem::remove_all(rooted("/etc/oxel_data"));
        state->library_error = false;
        if (c.root == case_t::kept) {
            odj_library_reset_db();
            odj_library_song_graph_ptr song(odj_library_create_file_import_song_graph("/etc/oxel_data/none.mp3"));
            ASSERT_EQ(odj_library_store_song_graph(song.get(), odj_library_db()), ODJ_ERROR_OKAY);
            ASSERT_EQ(odj_library_close_db(), ODJ_HEALTH_STATUS_OKAY);
        }
        if (c.root == case_t::unmakeable) write_file("/etc/oxel_data", "not a folder");
        EXPECT_EQ(odj_library_open_db(), c.open_finds);
        EXPECT_EQ(std::filesystem::exists(rooted(kLibraryDb)), c.root == case_t::kept);

        lib_app_open_library();
        EXPECT_EQ(state->library_error, c.error);
        EXPECT_EQ(odj_library_db() != nullptr, !c.error);
        EXPECT_EQ(odj_library_count_libraries() > 0 ? odj_library_count_libraries() : 0, c.libraries);
        EXPECT_EQ(odj_library_count_songs_in_db(odj_library_db()), c.songs);
        choose("Edit Libraries");
        odj_view_t *top = odj_view_stack_top_subview_of(state->menu_stack);
        EXPECT_EQ(top != root, !c.error) << "the library's menu opens, or nothing does";
        if (top != root) odj_pop_subview_of(state->menu_stack, false);
        ui_frames(2);
    }
}

TEST_F(LibAppTest, OutHeldLongEndsTheProgram) {
    EXPECT_EQ(odj_test_exit_status_of([] { _handle_out_shift_long_press(nullptr); }), std::optional<int>(0));
}

}  // namespace
}  // namespace lib_app_test
