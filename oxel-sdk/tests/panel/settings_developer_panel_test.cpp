// The settings panel's Developer page: its switches and the settings they flip, the log level and
// the logger that follows it, the display flip, the relaunch flag, the confirmations and what their
// OK does, the database installs (a file that is not such a database is refused and nothing is
// copied) and the image viewer; and the earlier generation's shorter page. The page is opened from
// the deck's settings panel, as the performer opens it; the mixer runs without its threads.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/library/odj_library_menu_query.h"
#include "oxeldj/library/odj_library_song.h"
#include "oxeldj/library/odj_library_song_data.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/platform/odj_platform_pc.h"
#include "oxeldj/signal/deck/odj_deck_manager.h"
#include "oxeldj/signal/deck/odj_deck_test_hooks.h"
#include "oxeldj/signal/pipeline/odj_pipeline_test_hooks.h"
#include "oxeldj/signal/soundcard/odj_soundcard.h"
#include "oxeldj/signal/soundcard/odj_soundcard_db.h"
#include "oxeldj/signal/soundcard/odj_soundcard_lifecycle.h"
#include "oxeldj/signal/soundcard/odj_soundcard_test_hooks.h"
#include "oxeldj/system/odj_display.h"
#include "oxeldj/system/odj_error.h"
#include "oxeldj/system/odj_generation.h"
#include "oxeldj/system/odj_log.h"
#include "oxeldj/system/odj_settings.h"
#include "oxeldj/system/odj_sql.h"
#include "oxeldj/system/usb/odj_usb.h"
#include "oxeldj/ui/menu/odj_dialog_view.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_section_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/odj_screencap.h"
#include "oxeldj/ui/panel/odj_settings_developer_panel.h"
#include "oxeldj/ui/panel/odj_settings_panel.h"
#include "oxeldj/ui/screen/odj_file_browser_view.h"
#include "oxeldj/ui/screen/odj_image_viewer.h"
#include "oxeldj/ui/toolkit/odj_label_view.h"
#include "oxeldj/ui/toolkit/odj_ticker_view.h"
#include "settings_pages_test_support.h"

namespace settings_developer_panel_test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> &logged_lines() {
    static std::vector<std::string> lines;
    return lines;
}
void keep_line(const char *line) { logged_lines().push_back(line); }

class DeveloperPage : public SettingsPagesTest {
public:  // the cases' makers and checks reach them
    using OdjRootTest::read_file;
    using OdjRootTest::rooted;
    using OdjRootTest::write_file;

protected:
    void SetUp() override {
        SettingsPagesTest::SetUp();
        // The mixer and the decks run here without their threads.
        odj_deck_test_hooks().manager_launcher = nullptr;
        odj_pipeline_test_hooks().analog_thread_launcher = nullptr;
        odj_pipeline_test_hooks().record_thread_launcher = nullptr;
        odj_soundcard_test_hooks().admin_launcher = nullptr;
        ASSERT_EQ(odj_library_open_db(), ODJ_HEALTH_STATUS_OKAY);
        logged_lines().clear();
    }
    void TearDown() override {
        odj_log_set_line_sink(nullptr);
        odj_usb_state().store(nullptr);
        odj_soundcard_reset_for_test();
        odj_deck_manager_reset_for_test();
        odj_library_reset_for_test();
        odj_display_flip().store(false);
        SettingsPagesTest::TearDown();
    }

    // The deck with the settings panel deployed and the Developer page open on it.
    void open_page() {
        deploy_settings();
        select(root_menu(), "Developer");
        settle();
        page = top();
        ASSERT_NE(odj_settings_developer_panel_state(page), nullptr);
        mark_commands();
    }
    static odj_settings_panel_state_t *root_state() { return odj_settings_panel_state(odj_settings_panel()); }
    // What is in front on the settings panel.
    static odj_view_t *top() { return odj_settings_panel()->top_subview; }
    odj_view_t *menu() const { return odj_settings_developer_panel_state(page)->page.menu; }

    using SettingsPagesTest::select;
    void select(const std::string &title) { select(menu(), title); }
    bool switch_on(const std::string &title) const {
        odj_view_t *r = row(menu(), title);
        EXPECT_NE(r, nullptr) << title;
        return r && odj_menu_item_state(r)->data.b_val;
    }
    std::string data_text(const std::string &title) const {
        odj_view_t *r = row(menu(), title);
        EXPECT_NE(r, nullptr) << title;
        return r ? odj_menu_item_state(r)->data.c_val : "";
    }
    // The rows as listed: sections as [Title].
    std::vector<std::string> rows() const { return SettingsPagesTest::rows(menu()); }

    // ---- dialogs and browsers ----
    // The body lines of the dialog in front (the buttons' titles left out), or nothing when no
    // dialog is in front.
    static std::optional<std::vector<std::string>> dialog_lines() {
        odj_view_t *dialog = top();
        if (!odj_dialog_view_state(dialog)) return std::nullopt;
        std::vector<std::string> lines;
        for (odj_view_t *v = odj_menu_view_state(dialog->top_subview)->scroll_view->subviews; v; v = v->next)
            if (v->type == ODJ_VIEW_TICKER) lines.push_back(static_cast<odj_ticker_state_t *>(v->state)->str);
        return lines;
    }
    // Each body line of the dialog in front is read whole: as wide as its frame at most, so that it
    // stands still.
    static void expect_dialog_lines_fit() {
        odj_view_t *dialog = top();
        ASSERT_NE(odj_dialog_view_state(dialog), nullptr) << "no dialog in front";
        for (odj_view_t *v = odj_menu_view_state(dialog->top_subview)->scroll_view->subviews; v; v = v->next) {
            if (v->type != ODJ_VIEW_TICKER) continue;
            const auto *ticker = static_cast<odj_ticker_state_t *>(v->state);
            EXPECT_GT(ticker->single_text_w, 0) << ticker->str;
            EXPECT_LE(ticker->single_text_w, v->frame.w) << ticker->str;
        }
    }
    // The dialog in front answered with its left ("Cancel") or right ("Okay") button.
    void answer(bool okay) {
        odj_view_t *dialog = top();
        ASSERT_NE(odj_dialog_view_state(dialog), nullptr) << "no dialog in front";
        odj_view_t *buttons = dialog->top_subview;
        odj_menu_view_set_scroll_index(buttons, okay ? odj_menu_view_state(buttons)->item_count - 1 : 0);
        send(ODJ_UI_CONTROL_JOG_RELEASE_0);
        settle();
    }
    static odj_file_browser_view_state_t *browser() { return odj_file_browser_view_state(top()); }
    // Chooses the row of the browser's front menu titled `title` (a file, a folder to enter, or the
    // folder's select row).
    void choose(const std::string &title) {
        ASSERT_NE(browser(), nullptr) << "no browser in front";
        select(browser()->menu_container->top_subview, title);
        settle();
    }

public:
    // ---- fixtures ----
    // A song of the library, by title: whether one is stored.
    static bool has_song(const std::string &title) {
        odj_sql_stmt_ptr stmt =
            odj_sql_prepare_bound(odj_library_db(), "SELECT 1 FROM Catalog_Data_Entity WHERE title = ?", title);
        return stmt && sqlite3_step(stmt.get()) == SQLITE_ROW;
    }
    static void add_song(const char *artist, const char *title) {
        odj_library_song_t *song = odj_library_create_file_import_song_graph("/media/internal/music/none.mp3");
        ASSERT_NE(song, nullptr);
        snprintf(song->catalog->artist, sizeof song->catalog->artist, "%s", artist);
        snprintf(song->catalog->title, sizeof song->catalog->title, "%s", title);
        EXPECT_EQ(odj_library_store_song_graph(song, odj_library_db()), ODJ_ERROR_OKAY);
        odj_library_free_song_graph(song);
    }
    // A copy of the library as it is now, with a waveform of each kind beside it, at `abs_dir`; the
    // library is then made anew without it.
    void set_aside_library(const std::string &abs_dir) {
        fs::create_directories(rooted(abs_dir));
        fs::copy_file(rooted(ODJ_LIBRARY_DB_PATH), rooted(abs_dir + "/oxel.db"));
        write_file(abs_dir + "/playback_waveform/song.wf", "playback");
        write_file(abs_dir + "/thumb_waveform/song.wf", "thumb");
        odj_library_reset_db();
    }
    // A copy of the mixer database whose working preset is named `name`, at `abs_path`; the mixer
    // database is then made anew without it.
    void set_aside_mixer_db(const std::string &abs_path, const char *name) {
        ASSERT_EQ(odj_drop_soundcard(), ODJ_ERROR_OKAY);
        odj_soundcard_dto_ptr working(odj_soundcard_create_dto());
        ASSERT_EQ(odj_soundcard_fetch_dto(ODJ_SOUNDCARD_TEMP_ENTITY_ID, working.get()), ODJ_ERROR_OKAY);
        snprintf(working->name, sizeof working->name, "%s", name);
        ASSERT_EQ(odj_soundcard_store_dto(working.get()), ODJ_ERROR_OKAY);
        fs::copy_file(rooted(ODJ_SOUNDCARD_DB_PATH), rooted(abs_path, true));
        ASSERT_EQ(odj_drop_soundcard(), ODJ_ERROR_OKAY);
    }
    std::string bytes_of(const char *abs_path) const { return read_file(abs_path); }
    // The commands recorded since the last mark (the UI's start-up and the fixtures run their own).
    bool rebooted() const {
        const std::vector<std::string> run = commands();
        return std::find(run.begin(), run.end(), "reboot ") != run.end();
    }
    void mark_commands() { commands_before = odj_platform_recorded_commands().size(); }
    std::vector<std::string> commands() const {
        std::vector<std::string> all = odj_platform_recorded_commands();
        all.erase(all.begin(), all.begin() + std::ptrdiff_t(std::min(commands_before, all.size())));
        return all;
    }
    static bool stored_bool(int id) { return odj_setting_ptr(odj_setting_get(id))->b_val; }
    static std::optional<int> stored_int(int id) {
        const odj_setting_ptr s(odj_setting_get(id));
        return s->valid ? std::optional<int>(s->i_val) : std::nullopt;
    }
    void delete_setting(int id) {
        sqlite3 *db = odj_sql_open(rooted("/media/internal/.system/settings.db").c_str());
        ASSERT_NE(db, nullptr);
        EXPECT_EQ(odj_sql_exec(("DELETE FROM Settings WHERE id=" + std::to_string(id)).c_str(), db), ODJ_SQL_OKAY);
        EXPECT_EQ(odj_sql_close(db), ODJ_SQL_OKAY);
    }

    odj_view_t *page = nullptr;
    size_t commands_before = 0;
};

// ---- the rows -----------------------------------------------------------------------------------------

TEST_F(DeveloperPage, ListsItsSectionsAndRowsUnderTheSettingsHeader) {
    odj_setting_set_dev_oxeld_flag(false);
    open_page();
    EXPECT_EQ(page->map, ODJ_CONTROL_MAP_SETTINGS_PANEL);
    EXPECT_EQ(root_state()->page.event_target, page);
    const std::vector<std::string> want = {
        "[Database]",
        "Drop Library Tables",
        "Install Library DB",
        "Install Soundcard DB",
        "Drop Soundcard Tables",
        "Drop Settings Tables",
        "Reset Recordings",
        "Reset Logs",
        "Reset Screencaps",
        "Make Test Library",
        "[Logging System]",
        "Enable Log UI at Boot",
        "Enable printf Logging",
        "Log Level",
        "Show Crash Dialog at Launch",
        "[Show Log Messages]",
        "Crashes",
        "UI Activity",
        "USB Activity",
        "Library Info",
        "Debug Info",
        "Playback System",
        "Init Messages",
        "Filesystem Activity",
        "Recording",
        "Mixer Activity",
        "[QA]",
        "USB -> Offline",
        "[Utilities]",
        "Image Viewer",
        "Dovetone Flip",
        "[Deck Debug]",
        "Scratch Override",
        "Disable Tempo Stretch",
        "[ ! DANGER ! ] Deck 1 DC Couple",
        "[ ! DANGER ! ] Deck 2 DC Couple",
        "[ ! DANGER ! ] Deck Ext. DC Couple",
        "[System]",
        "Disable App Relaunch",
        "SIGSEGV",
        "Reboot",
    };
    EXPECT_EQ(rows(), want);

    // Its back action closes it and the root's menu has the controls again.
    send(ODJ_UI_CONTROL_NAV_RELEASE_0);
    settle();
    EXPECT_EQ(root_state()->page.event_target, nullptr);
    EXPECT_EQ(odj_settings_developer_panel_state(top()), nullptr);
    EXPECT_TRUE(deck()->deployed);
}

// The earlier generation's page, opened the same way.
class EarlierDeveloperPage : public DeveloperPage {
protected:
    void SetUp() override {
        DeveloperPage::SetUp();
        odj_set_sdk_generation(ODJ_SDK_GEN_EARLIER);
    }
    void TearDown() override {
        odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
        DeveloperPage::TearDown();
    }
};

// The shorter page: the three drops, the image viewer, the display flip and the relaunch row, each
// doing what it does on the full page.
TEST_F(EarlierDeveloperPage, ListsOnlyTheDropsTwoUtilitiesAndTheRelaunchRow) {
    odj_setting_set_dev_oxeld_flag(true);
    open_page();
    const std::vector<std::string> want = {
        "[Database]",          "Drop Library Tables", "Drop Soundcard Tables", "Drop Settings Tables",
        "[Utilities]",         "Image Viewer",        "Dovetone Flip",         "[System]",
        "Enable App Relaunch",
    };
    EXPECT_EQ(rows(), want);

    const struct {
        const char *row;
        const char *body;
    } drops[] = {
        {"Drop Library Tables", "Remove all library data."},
        {"Drop Soundcard Tables", "Remove all soundcard setups."},
        {"Drop Settings Tables", "Reset all device settings."},
    };
    for (const auto &d : drops) {
        SCOPED_TRACE(d.row);
        select(d.row);
        settle();
        EXPECT_EQ(dialog_lines(), (std::vector<std::string>{d.body, "Are you sure?"}));
        answer(false);
        EXPECT_EQ(top(), page);
    }
    select("Enable App Relaunch");
    EXPECT_FALSE(odj_setting_get_dev_oxeld_flag());
    EXPECT_EQ(rows().back(), "Disable App Relaunch");
    EXPECT_EQ(rows().size(), want.size());
}

// Each switch shows its setting and flips it; the page shows the new value at once.
TEST_F(DeveloperPage, EachSwitchFlipsItsOwnSetting) {
    struct switch_case {
        const char *title;
        int setting;
    };
    const switch_case cases[] = {
        {"Crashes", ODJ_SETTING_LOG_CRASH},
        {"UI Activity", ODJ_SETTING_LOG_UI},
        {"USB Activity", ODJ_SETTING_LOG_USB},
        {"Library Info", ODJ_SETTING_LOG_LIBRARY},
        {"Debug Info", ODJ_SETTING_LOG_DEBUG},
        {"Playback System", ODJ_SETTING_LOG_PLAYBACK},
        {"Init Messages", ODJ_SETTING_LOG_INIT},
        {"Filesystem Activity", ODJ_SETTING_LOG_FS},
        {"Recording", ODJ_SETTING_LOG_RECORD},
        {"Mixer Activity", ODJ_SETTING_LOG_MIXER},
        {"Scratch Override", ODJ_SETTING_DECK_SCRATCH_OVERRIDE},
        {"Disable Tempo Stretch", ODJ_SETTING_DECK_STRETCH_OVERRIDE},
        {"[ ! DANGER ! ] Deck 1 DC Couple", ODJ_SETTING_DECK_1_DC_COUPLE},
        {"[ ! DANGER ! ] Deck 2 DC Couple", ODJ_SETTING_DECK_2_DC_COUPLE},
        {"[ ! DANGER ! ] Deck Ext. DC Couple", ODJ_SETTING_DECK_EXT_DC_COUPLE},
        {"Show Crash Dialog at Launch", ODJ_SETTING_DEBUG_SHOW_CRASH},
        {"Enable Log UI at Boot", ODJ_SETTING_LOG_DEPLOY_AT_BOOT},
        {"Enable printf Logging", ODJ_SETTING_LOG_PRINTF},
    };
    for (const switch_case &c : cases) ASSERT_EQ(odj_setting_set_bool(c.setting, false), ODJ_ERROR_OKAY);
    open_page();
    for (const switch_case &c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_FALSE(switch_on(c.title));
        select(c.title);
        EXPECT_TRUE(stored_bool(c.setting));
        EXPECT_TRUE(switch_on(c.title)) << "the page is rebuilt";
    }
    // Only its own: every switch was flipped once.
    for (const switch_case &c : cases) EXPECT_TRUE(stored_bool(c.setting)) << c.title;
    select("Mixer Activity");
    EXPECT_FALSE(stored_bool(ODJ_SETTING_LOG_MIXER));
    EXPECT_FALSE(switch_on("Mixer Activity"));
}

// The logger follows its switches at once, not at the next start.
TEST_F(DeveloperPage, TheLoggerFollowsASubjectSwitchAtOnce) {
    ASSERT_EQ(odj_setting_set_int(ODJ_SETTING_LOG_LEVEL, ODJ_LOG_NONE), ODJ_ERROR_OKAY);
    ASSERT_EQ(odj_setting_set_bool(ODJ_SETTING_LOG_MIXER, false), ODJ_ERROR_OKAY);
    odj_log_init();
    odj_log_set_line_sink(keep_line);
    open_page();
    odj_log(ODJ_LOG_MIXER, ODJ_LOG_MSG, "before");
    select("Mixer Activity");
    odj_log(ODJ_LOG_MIXER, ODJ_LOG_MSG, "after");
    ASSERT_EQ(logged_lines().size(), 1u);
    EXPECT_NE(logged_lines()[0].find("after"), std::string::npos);
}

// The level steps through its five names and wraps from the last to the first; a stored value
// that is none of them stays. The logger takes the new level at once.
TEST_F(DeveloperPage, TheLogLevelStepsAndWrapsFromCrashesToQuiet) {
    struct level_case {
        int stored;
        const char *shown;
        int after;
        const char *shown_after;
    };
    const level_case cases[] = {
        {0, "0: Quiet", 1, "1: Debug"},    {1, "1: Debug", 2, "2: Messages"}, {2, "2: Messages", 3, "3: Errors"},
        {3, "3: Errors", 4, "4: Crashes"}, {4, "4: Crashes", 0, "0: Quiet"},  {9, "9", 9, "9"},
    };
    ASSERT_EQ(odj_setting_set_bool(ODJ_SETTING_LOG_UI, true), ODJ_ERROR_OKAY);
    odj_log_init();
    odj_log_set_line_sink(keep_line);
    open_page();
    for (const level_case &c : cases) {
        SCOPED_TRACE(c.stored);
        ASSERT_EQ(odj_setting_set_int(ODJ_SETTING_LOG_LEVEL, c.stored), ODJ_ERROR_OKAY);
        odj_settings_developer_panel_state(page)->page.needs_layout_update = true;
        frames(1);
        EXPECT_EQ(data_text("Log Level"), c.shown);
        select("Log Level");
        EXPECT_EQ(stored_int(ODJ_SETTING_LOG_LEVEL), c.after);
        EXPECT_EQ(data_text("Log Level"), c.shown_after);
        logged_lines().clear();
        odj_log(ODJ_LOG_UI, ODJ_LOG_ERROR, "an error");
        EXPECT_EQ(logged_lines().size(), c.after <= ODJ_LOG_ERROR ? 1u : 0u) << "the logger has the new level";
    }
}

// The flip shows at once; with no stored flip the first press stores it on.
TEST_F(DeveloperPage, DovetoneFlipStoresTheFlipAndFlipsTheDisplayAtOnce) {
    struct flip_case {
        std::optional<bool> stored;  // none: no row
        bool stored_after;
    };
    const flip_case cases[] = {{std::nullopt, true}, {false, true}, {true, false}};
    open_page();
    for (const flip_case &c : cases) {
        SCOPED_TRACE(c.stored ? std::to_string(*c.stored) : "missing");
        if (c.stored) {
            ASSERT_EQ(odj_setting_set_bool(ODJ_SETTING_DISPLAY_FLIP, *c.stored), ODJ_ERROR_OKAY);
        } else {
            delete_setting(ODJ_SETTING_DISPLAY_FLIP);
            ASSERT_EQ(stored_int(ODJ_SETTING_DISPLAY_FLIP), std::nullopt);
        }
        odj_display_flip().store(false);
        testing::internal::CaptureStdout();
        select("Dovetone Flip");
        EXPECT_NE(testing::internal::GetCapturedStdout().find("display flip: 1\n"), std::string::npos);
        EXPECT_EQ(stored_int(ODJ_SETTING_DISPLAY_FLIP).has_value(), true);
        EXPECT_EQ(stored_bool(ODJ_SETTING_DISPLAY_FLIP), c.stored_after);
        EXPECT_TRUE(odj_display_flip().load());
    }
}

TEST_F(DeveloperPage, TheRelaunchRowAlternatesWithTheDeveloperFlagFile) {
    odj_setting_set_dev_oxeld_flag(false);
    open_page();
    for (const bool flag_after : {true, false, true}) {
        SCOPED_TRACE(flag_after);
        const char *shown = flag_after ? "Disable App Relaunch" : "Enable App Relaunch";
        ASSERT_NE(row(menu(), shown), nullptr);
        select(shown);
        EXPECT_EQ(odj_setting_get_dev_oxeld_flag(), flag_after);
        EXPECT_NE(row(menu(), flag_after ? "Enable App Relaunch" : "Disable App Relaunch"), nullptr);
        EXPECT_EQ(row(menu(), shown), nullptr);
    }
}

TEST_F(DeveloperPage, RebootSyncsFirst) {
    open_page();
    select("Reboot");
    EXPECT_EQ(commands(), (std::vector<std::string>{"sync ", "reboot "}));
}

TEST_F(DeveloperPage, SigsegvCrashesIntoTheCrashHandler) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    open_page();
    EXPECT_EXIT(
        {
            (void)odj_error_state();  // the handler the programs install at start
            select("SIGSEGV");
        },
        testing::ExitedWithCode(11), "");
}

// ---- confirmations ------------------------------------------------------------------------------------

// Each confirmation names what it removes; Cancel removes nothing, OK removes it and closes the
// dialog.
TEST_F(DeveloperPage, EachConfirmationDoesItsWorkOnlyOnOk) {
    struct confirm_case {
        const char *row;
        const char *body;
        void (*prepare)(DeveloperPage *t);
        bool (*done)(DeveloperPage *t);
    };
    const confirm_case cases[] = {
        {"Reset Recordings", "Remove all recordings.",
         [](DeveloperPage *t) {
             add_song("Oxel Recording", "Take 1");
             odj_library_refresh_menu_query_table();  // the takes are found through the browse table
             t->write_file("/media/internal/recordings/take1.wav", "x");
         },
         [](DeveloperPage *t) {
             return !has_song("Take 1") && !fs::exists(t->rooted("/media/internal/recordings/take1.wav"));
         }},
        {"Reset Logs", "Remove all crash logs.",
         [](DeveloperPage *t) { t->write_file("/media/internal/logs/crash/crash_1.log", "x"); },
         [](DeveloperPage *t) {
             return !fs::exists(t->rooted("/media/internal/logs/crash/crash_1.log")) &&
                    fs::is_directory(t->rooted("/media/internal/logs/crash"));
         }},
        {"Reset Screencaps", "Remove all screencaps.",
         [](DeveloperPage *t) { t->write_file(std::string(ODJ_SCREENCAP_DIR) + "/oxel_screencap_001.bmp", "x"); },
         [](DeveloperPage *t) {
             return !fs::exists(t->rooted(std::string(ODJ_SCREENCAP_DIR) + "/oxel_screencap_001.bmp"));
         }},
        {"Drop Settings Tables", "Reset all device settings.",
         [](DeveloperPage *) { ASSERT_EQ(odj_setting_set_int(ODJ_SETTING_DISPLAY_BRIGHTNESS, 12345), ODJ_ERROR_OKAY); },
         [](DeveloperPage *) { return stored_int(ODJ_SETTING_DISPLAY_BRIGHTNESS) != 12345; }},
        {"Drop Soundcard Tables", "Remove all soundcard setups.",
         [](DeveloperPage *) {
             odj_soundcard_dto_ptr preset = odj_soundcard_make_factory_dto(ODJ_SOUNDCARD_FACTORY_BOOTH_DJ);
             ASSERT_NE(preset, nullptr);
             snprintf(preset->entity_id, sizeof preset->entity_id, "%s", "mine");
             ASSERT_EQ(odj_soundcard_store_dto(preset.get()), ODJ_ERROR_OKAY);
         },
         [](DeveloperPage *) {
             return !odj_soundcard_check_dto_exists_in_db("mine") && odj_soundcard().load() != nullptr;
         }},
    };
    open_page();
    for (const confirm_case &c : cases) {
        SCOPED_TRACE(c.row);
        c.prepare(this);
        select(c.row);
        settle();
        EXPECT_EQ(dialog_lines(), (std::vector<std::string>{c.body, "Are you sure?"}));
        answer(false);
        EXPECT_EQ(top(), page) << "Cancel closes the dialog";
        EXPECT_FALSE(c.done(this));

        select(c.row);
        settle();
        answer(true);
        EXPECT_TRUE(c.done(this));
        EXPECT_EQ(top(), page) << "OK closes the dialog";
    }
    EXPECT_FALSE(rebooted());
}

// The library starts over: the application ends once the new library is on the disk, and is
// started again on it.
TEST_F(DeveloperPage, DroppingTheLibraryEndsTheApplicationWithStatusOneAfterSync) {
    add_song("Someone", "A song");
    open_page();
    select("Drop Library Tables");
    settle();
    EXPECT_EQ(dialog_lines(), (std::vector<std::string>{"Remove all library data.", "Are you sure?"}));
    std::optional<int> status;
    try {
        answer(true);
    } catch (const OdjExitCalled &e) {
        status = e.status;
    }
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(has_song("A song"));
    const std::vector<std::string> run = commands();
    ASSERT_FALSE(run.empty());
    EXPECT_EQ(run.back(), "sync ");
}

// ---- database installs --------------------------------------------------------------------------------

TEST_F(DeveloperPage, InstallingALibraryBringsItWithItsWaveformsAndRestarts) {
    add_song("Someone", "Kept aside");
    set_aside_library("/media/internal/backup");
    ASSERT_FALSE(has_song("Kept aside"));
    open_page();
    select("Install Library DB");
    settle();
    ASSERT_NE(browser(), nullptr);
    EXPECT_STREQ(browser()->path, "/media/internal");
    choose("backup");
    choose("oxel.db");
    EXPECT_TRUE(has_song("Kept aside")) << "the library in use is the installed one";
    EXPECT_EQ(read_file(std::string(ODJ_LIBRARY_PLAYBACK_WAVEFORM_DIR) + "/song.wf"), "playback");
    EXPECT_EQ(read_file(std::string(ODJ_LIBRARY_THUMB_WAVEFORM_DIR) + "/song.wf"), "thumb");
    EXPECT_EQ(commands(), (std::vector<std::string>{"sync ", "reboot "}));
    EXPECT_FALSE(fs::exists(rooted(std::string(ODJ_LIBRARY_DB_PATH) + ".incoming")));
}

// The running mixer is stopped while its database is replaced and comes back on the working preset
// of the new one.
TEST_F(DeveloperPage, InstallingAMixerDatabaseRestartsTheMixerOnItsWorkingPreset) {
    set_aside_mixer_db("/media/internal/mixer.db", "Picked");
    ASSERT_EQ(odj_soundcard_init(nullptr), ODJ_ERROR_OKAY);
    ASSERT_STREQ(odj_soundcard().load()->dto.name, ODJ_SOUNDCARD_TEMP_NAME);
    open_page();
    select("Install Soundcard DB");
    settle();
    choose("mixer.db");
    EXPECT_EQ(top(), page) << "the browser is closed";
    odj_soundcard_t *running = odj_soundcard().load();
    ASSERT_NE(running, nullptr);
    EXPECT_EQ(running->state, ODJ_SOUNDCARD_STATE_RUNNING);
    EXPECT_STREQ(running->dto.name, "Picked");
    EXPECT_FALSE(rebooted()) << "the console goes on";
}

// A file that is not a database of the kind picked, or a library of another layout (the earlier
// generation's, whose cue point rows have no number), is refused with an alert: nothing is copied,
// the library keeps its connection, the mixer keeps running and nothing restarts.
TEST_F(DeveloperPage, AFileThatIsNotSuchADatabaseIsRefused) {
    set_aside_mixer_db("/media/internal/mixer.db", "Picked");
    add_song("Someone", "A library song");
    fs::create_directories(rooted("/media/internal/backup"));
    fs::copy_file(rooted(ODJ_LIBRARY_DB_PATH), rooted("/media/internal/backup/oxel.db"));
    fs::copy_file(rooted(ODJ_LIBRARY_DB_PATH), rooted("/media/internal/earlier.db"));
    {
        sqlite3 *earlier = odj_sql_open(rooted("/media/internal/earlier.db").c_str());
        ASSERT_NE(earlier, nullptr);
        EXPECT_EQ(odj_sql_exec("ALTER TABLE Cuepoint_Entity DROP COLUMN num", earlier), ODJ_SQL_OKAY);
        EXPECT_EQ(odj_sql_close(earlier), ODJ_SQL_OKAY);
    }
    write_file("/media/internal/notes.db", "not a database\n");
    struct refused_case {
        const char *row;
        std::vector<std::string> path;  // the rows chosen in the browser
        const char *target;
        std::vector<std::string> alert;
        bool still;  // each line fits its frame (a wider one scrolls)
    };
    const refused_case cases[] = {
        {"Install Library DB", {"notes.db"}, ODJ_LIBRARY_DB_PATH, {"Not a library database."}, false},
        {"Install Library DB", {"mixer.db"}, ODJ_LIBRARY_DB_PATH, {"Not a library database."}, false},
        {"Install Library DB",
         {"earlier.db"},
         ODJ_LIBRARY_DB_PATH,
         {"A library of another", "layout: not installed."},
         true},
        {"Install Soundcard DB", {"notes.db"}, ODJ_SOUNDCARD_DB_PATH, {"Not a mixer database."}, true},
        {"Install Soundcard DB", {"backup", "oxel.db"}, ODJ_SOUNDCARD_DB_PATH, {"Not a mixer database."}, true},
    };
    ASSERT_EQ(odj_soundcard_init(nullptr), ODJ_ERROR_OKAY);
    open_page();
    for (const refused_case &c : cases) {
        SCOPED_TRACE(std::string(c.row) + " " + c.path.back());
        sqlite3 *connection = odj_library_db();
        odj_soundcard_t *mixer = odj_soundcard().load();
        const std::string before = bytes_of(c.target);
        select(c.row);
        settle();
        for (const std::string &r : c.path) choose(r);
        EXPECT_EQ(dialog_lines(), c.alert);
        if (c.still) expect_dialog_lines_fit();
        EXPECT_EQ(bytes_of(c.target), before);
        EXPECT_FALSE(fs::exists(rooted(std::string(c.target) + ".incoming")));
        EXPECT_EQ(odj_library_db(), connection);
        EXPECT_TRUE(has_song("A library song"));
        EXPECT_EQ(odj_soundcard().load(), mixer);
        EXPECT_STREQ(mixer->dto.name, ODJ_SOUNDCARD_TEMP_NAME);
        EXPECT_FALSE(rebooted());
        answer(true);
        EXPECT_EQ(top(), page) << "the alert and the browser are gone";
    }
}

TEST_F(DeveloperPage, CancellingTheLibraryBrowserReturnsToThePageWithoutACopy) {
    write_file("/media/internal/picked.db", "anything");
    const std::string before = bytes_of(ODJ_LIBRARY_DB_PATH);
    open_page();
    select("Install Library DB");
    settle();
    ASSERT_NE(browser(), nullptr);
    send(ODJ_UI_CONTROL_NAV_RELEASE_0);
    settle();
    EXPECT_EQ(top(), page);
    EXPECT_EQ(root_state()->page.event_target, page);
    EXPECT_EQ(bytes_of(ODJ_LIBRARY_DB_PATH), before);
    EXPECT_TRUE(commands().empty());
}

// ---- the image viewer -----------------------------------------------------------------------------------

TEST_F(DeveloperPage, TheImageViewerOpensOnAFileOrAWholeFolder) {
    const std::string folder = "/media/internal/.developer/image_viewer";
    for (const char *name : {"a.bmp", "b.bmp"}) {
        SDL_Surface *s = SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 32, SDL_PIXELFORMAT_ARGB8888);
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(SDL_SaveBMP(s, rooted(folder + "/" + name, true).c_str()), 0);
        SDL_FreeSurface(s);
    }
    struct viewer_case {
        const char *chosen;
        int images;
    };
    const viewer_case cases[] = {{"a.bmp", 1}, {"Scan this dir", 2}};
    open_page();
    for (const viewer_case &c : cases) {
        SCOPED_TRACE(c.chosen);
        select("Image Viewer");
        settle();
        ASSERT_NE(browser(), nullptr);
        choose(c.chosen);
        odj_view_t *viewer = top();
        ASSERT_EQ(viewer->map, ODJ_CONTROL_MAP_IMAGE_VIEWER) << "the viewer is in front once the browser is gone";
        EXPECT_EQ(static_cast<odj_image_viewer_state_t *>(viewer->state)->image_count, c.images);
        send(ODJ_UI_CONTROL_NAV_RELEASE_0);
        settle();
        EXPECT_EQ(top(), page);
    }
}

// A browser whose folder is missing says so; the application goes on.
TEST_F(DeveloperPage, AMissingImageFolderShowsAnAlertAndTheApplicationGoesOn) {
    fs::remove_all(rooted("/media/internal/.developer/image_viewer"));
    open_page();
    EXPECT_NO_THROW(select("Image Viewer"));
    settle();
    ASSERT_TRUE(dialog_lines().has_value());
    answer(true);
    EXPECT_EQ(top(), page);
}

}  // namespace
}  // namespace settings_developer_panel_test
