// oxel-dj's start-up and its frame, run in-process with every service started as the program
// starts them: what the root layer holds afterwards, a library that does not open, the frame's
// sleep for each stored refresh rate, and the quit gesture.
#include <sqlite3.h>

#include <filesystem>
#include <optional>
#include <string>

#include "app/dj_ui_state.h"
#include "dj_app.h"
#include "oxeldj/controls/odj_control_map.h"
#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/library/odj_library_library.h"
#include "oxeldj/platform/odj_m7_map.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/signal/pipeline/odj_pipeline_test_hooks.h"
#include "oxeldj/system/odj_display.h"
#include "oxeldj/system/odj_refresh.h"
#include "oxeldj/system/odj_settings.h"
#include "oxeldj/ui/menu/odj_menu_stack.h"
#include "playback/dj_playback_handlers.h"
#include "signal/record_take_fixture.h"
#include "ui/ui_test_support.h"

namespace {

// Prepares the resources the application loads, then leaves start-up to each test. Whatever
// start-up reads, such as a damaged library, thread launchers or a stored setting, must be in
// place before dj_app_start(). After that no loop runs by itself: a test posts events and calls
// dj_app_frame(), which returns the nanoseconds to sleep or, on the quit gesture, ends in an exit
// that the test intercepts.
class DjAppStart : public OdjUiTest {
protected:
    void SetUp() override {
        OdjUiTest::SetUp();
        install_resources();
    }
};

TEST_F(DjAppStart, LeavesThePlaybackScreenUnderTheBrowserWithStationOneEmptyActive) {
    dj_app_start();
    ASSERT_NE(dj_ui(), nullptr);
    odj_view_t *root = odj_root_view();
    EXPECT_EQ(odj_view_stack_bottom_subview_of(root), dj_ui()->playback_view);
    EXPECT_EQ(odj_view_stack_top_subview_of(root), dj_ui()->menu_stack);
    ASSERT_NE(odj_menu_stack_state(dj_ui()->menu_stack), nullptr);
    EXPECT_EQ(dj_ui()->active_map, ODJ_CONTROL_MAP_STATION_1_EMPTY);
    // The expectation above does not stop the test, so a missing view must not be dereferenced
    // here.
    if (dj_ui()->playback_view) {
        EXPECT_EQ(dj_ui()->playback_view->handle_control_event, handle_init_map);
    }
    EXPECT_EQ(odj_special_control_handler(0)->id, ODJ_UI_CONTROL_OUT_RELEASE_1);
    // This is the control that the quit tests post.
    EXPECT_EQ(odj_special_control_handler(1)->id, ODJ_UI_CONTROL_OUT_PRESS_3);
    EXPECT_STREQ(dj_ui()->library_id, odj_library_config_get_current_library_id());
    // Without this check, two empty ids would pass the comparison above.
    EXPECT_NE(dj_ui()->library_id[0], '\0');
    (void)dj_app_frame();
}

TEST_F(DjAppStart, ReportsALibraryThatDoesNotOpenAndRunsOn) {
    // SQLite recognises a database by its header, so a file of 4096 'x' bytes is rejected as not
    // being one.
    write_file(ODJ_LIBRARY_DB_PATH, std::string(4096, 'x'));
    testing::internal::CaptureStdout();
    dj_app_start();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Failed to load library DB: 23\n"), std::string::npos) << out;
    EXPECT_TRUE(dj_ui()->library_db_failed);
    EXPECT_GT(dj_app_frame(), 0u) << "the application runs on";
}

TEST_F(DjAppStart, QuitsWithStatusZeroAfterDrawingTheShutdownScreen) {
    dj_app_start();
    (void)dj_app_frame();
    odj_test_post_ui_event(ODJ_UI_CONTROL_OUT_PRESS_3);
    // Stays -1 if the frame returns normally, so a quit that does not happen fails the check
    // below.
    int status = -1;
    try {
        (void)dj_app_frame();
    } catch (const OdjExitCalled &exit) {
        status = exit.status;
    }
    EXPECT_EQ(status, 0);
    auto *window =
        static_cast<const uint8_t *>(odj_platform_map_window(ODJ_DISPLAY_WINDOW_ADDR, ODJ_DISPLAY_WINDOW_SIZE));
    ASSERT_NE(window, nullptr);
    int lit_outside_the_snooze_sprite = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x) {
            // The box is 7 by 7 pixels, x 60 to 66 and y 29 to 35, which leaves 8192 - 49 = 8143
            // pixels to check.
            const bool inside = x >= 60 && x < 67 && y >= 29 && y < 36;
            // Pixels are numbered row by row, so x 60, y 29 is 29 * 128 + 60 = 3772;
            // odj_display_window_byte() turns that number into the offset in the window.
            if (!inside) lit_outside_the_snooze_sprite += window[odj_display_window_byte(y * 128 + x)] != 0x0F;
        }
    EXPECT_EQ(lit_outside_the_snooze_sprite, 0);
}

// The quit while a take runs: the take is finished and stored, as the record toggle's stop stores
// it, before the program ends.
TEST_F(DjAppStart, QuittingWhileATakeRunsStoresTheTakeFirst) {
    // The test plays the audio cycle and the record node's processing thread.
    odj_pipeline_test_hooks().record_thread_launcher = nullptr;
    // Both launchers are cleared before start-up.
    odj_pipeline_test_hooks().analog_thread_launcher = nullptr;
    dj_app_start();
    ASSERT_TRUE(take_fixture::take_running_on_the_mixer(20));
    odj_test_post_ui_event(ODJ_UI_CONTROL_OUT_PRESS_3);
    // The optional keeps a frame that never exits apart from an exit with status 0.
    EXPECT_EQ(odj_test_exit_status_of([] { (void)dj_app_frame(); }), std::optional<int>(0));
    const take_fixture::read_back_t take =
        take_fixture::read_back(rooted("/media/internal/recordings/recording_001.wav"));
    ASSERT_TRUE(take.opened);
    // Twenty blocks went in, so a block still waiting at the quit and then dropped would make the
    // count fall short.
    EXPECT_EQ(take.float_frames(), size_t(20 * ODJ_M7_AUDIO_BLOCK_FRAMES));
    // Finishing the take leaves no cache file behind.
    EXPECT_FALSE(std::filesystem::exists(rooted(ODJ_AUDIO_RECORD_CACHE_PATH)));
    sqlite3 *db = nullptr;
    // A separate read-only connection sees what was really written to the file, not what the
    // application holds in memory.
    ASSERT_EQ(sqlite3_open_v2(rooted(ODJ_LIBRARY_DB_PATH).c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt *stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM Catalog_Data_Entity WHERE title = 'recording_001'", -1,
                                 &stmt, nullptr),
              SQLITE_OK);
    // A count query yields a row even when nothing matches, so a missing take shows as 0 in the
    // next check.
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(stmt, 0), 1) << "the take is a song of the library";
    // sqlite3_close() refuses to close a connection that still has unfinalized statements.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

// The stored refresh index (or none) and the frame's sleep it gives.
struct RefreshCase {
    // Also becomes the test's name suffix, so it may hold only letters, digits and underscores.
    const char *name;
    std::optional<int> index;  // none: no row stored
    // One second divided by the rate, rounded down: 1000000000 / 115 gives 8695652.
    uint64_t sleep_ns;
    friend void PrintTo(const RefreshCase &c, std::ostream *os) { *os << c.name; }
};

class DjAppFrameSleep : public DjAppStart, public testing::WithParamInterface<RefreshCase> {};

TEST_P(DjAppFrameSleep, IsTheStoredRatesPeriodAndFollowsAChangeAtTheNextFrame) {
    // The settings must be open before start-up, so that the row can be stored or deleted first.
    ASSERT_EQ(odj_settings_init(), ODJ_ERROR_OKAY);
    if (GetParam().index) {
        ASSERT_EQ(odj_setting_set_int(ODJ_SETTING_REFRESH_RATE, *GetParam().index), ODJ_ERROR_OKAY);
    } else {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(rooted("/media/internal/.system/settings.db").c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "DELETE FROM settings WHERE id = 302", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    dj_app_start();
    EXPECT_EQ(dj_app_frame(), GetParam().sleep_ns);
    // Cases that already sleep 33333333 ns see no change here; the 115, 62 and 20 Hz ones show
    // that the new rate takes effect.
    odj_ui_set_refresh_hz(30);  // what the settings page does
    EXPECT_EQ(dj_app_frame(), 33333333u);
}

// Indexes outside the table, 9 and -1, fall back to the 30 Hz period, while a missing row gives
// the same period as index 0.
INSTANTIATE_TEST_SUITE_P(Rates, DjAppFrameSleep,
                         testing::Values(RefreshCase{"Hz115", 0, 8695652}, RefreshCase{"Hz62", 1, 16129032},
                                         RefreshCase{"Hz30", 2, 33333333}, RefreshCase{"Hz20", 3, 50000000},
                                         RefreshCase{"Unknown", 9, 33333333}, RefreshCase{"Negative", -1, 33333333},
                                         RefreshCase{"Missing", std::nullopt, 8695652}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
