// The device settings menu: its USB rows by the service's mode, the database dump, the three
// resets that act only when confirmed, and the status page it opens on the root view.
#include "oxeldj/gen2/ui/odj_device_settings_menu.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "gen2_pages_test_support.h"
#include "oxeldj/gen2/ui/odj_usb_status_view.h"
#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/signal/deck/odj_deck_manager.h"
#include "oxeldj/signal/deck/odj_deck_test_hooks.h"
#include "oxeldj/signal/pipeline/odj_pipeline_test_hooks.h"
#include "oxeldj/signal/soundcard/odj_soundcard.h"
#include "oxeldj/signal/soundcard/odj_soundcard_db.h"
#include "oxeldj/signal/soundcard/odj_soundcard_dto.h"
#include "oxeldj/signal/soundcard/odj_soundcard_lifecycle.h"
#include "oxeldj/signal/soundcard/odj_soundcard_test_hooks.h"
#include "oxeldj/ui/toolkit/odj_view_stack.h"

namespace device_settings_menu_test {
namespace {

using namespace odj_gen2;
namespace fs = std::filesystem;

// Runs the device settings menu on the root view over a real library database, with the mixer's
// threads switched off. A test opens the menu, chooses a row by its title and, where a dialog
// comes up, answers it; each step lets the view stack come to rest before the next. Events go to
// whatever is in front, so the same helpers serve the menu, its dialogs and the status page. The
// USB rows and the table drops are run from case tables, and the effects are read back from files,
// the database and the settings.
class DeviceSettingsMenu : public Gen2PagesTest {
protected:
    void SetUp() override {
        Gen2PagesTest::SetUp();
        // The mixer runs here without its threads.
        odj_deck_test_hooks().manager_launcher = nullptr;
        odj_pipeline_test_hooks().analog_thread_launcher = nullptr;
        odj_pipeline_test_hooks().record_thread_launcher = nullptr;
        odj_soundcard_test_hooks().admin_launcher = nullptr;
        // This generation's open makes nothing: the library is made as the library manager makes it.
        odj_library_reset_db();
        // The drop cases run SQL on this library, so a library that could not be made ends the
        // test here.
        ASSERT_EQ(odj_library_health(), ODJ_HEALTH_STATUS_OKAY);
    }
    void TearDown() override {
        // The base fixture is taken down last, as it was set up first.
        odj_soundcard_reset_for_test();
        odj_deck_manager_reset_for_test();
        odj_library_reset_for_test();
        Gen2PagesTest::TearDown();
    }

    // The menu on the root view, as the library manager opens it.
    void open_menu() {
        start_ui();
        const odj_rect_t frame{0, 0, 128, 64};
        menu = odj_new_device_settings_menu(&frame);
        ASSERT_NE(menu, nullptr);
        odj_push_subview(odj_root_view(), menu, false);
        settle_root();
    }
    // Steps frames until the root view stops moving, at most 400 of them, so an animation that
    // never ends cannot hang the test. The two frames after that run with the view at rest.
    void settle_root() {
        for (int i = 0; i < 400 && odj_test_view_moving(odj_root_view()); ++i) frames(1);
        frames(2);
    }
    static odj_view_t *root_top() { return odj_root_view()->top_subview; }
    // An event to whatever is in front on the root view, as the view stack hands it.
    static void send_front(odj_control_id_t id) {
        // The front view is looked up on each call, so the same event reaches the menu before a
        // dialog opens and the dialog after.
        odj_control_event_t e{};
        e.id = id;
        odj_view_handle_control_event(root_top(), &e);
    }
    // Scrolls to the row by the index the row itself holds, not by its place in rows(), which also
    // lists section titles such as "[USB]". The jog release then goes to the front view, so the
    // menu must be in front when this is called. A missing title fails the test but returns only
    // from this helper.
    void choose(const std::string &title) {
        odj_view_t *r = row(menu, title);
        ASSERT_NE(r, nullptr) << title;
        odj_menu_view_set_scroll_index(menu, odj_menu_item_state(r)->scroll_index);
        send_front(ODJ_UI_CONTROL_JOG_RELEASE_0);
        settle_root();
    }
    // The dialog's top subview is its button menu: the first item declines and the last confirms.
    // With two buttons, okay picks index 2 - 1 = 1 and a refusal picks 0.
    void answer_root(bool okay) {
        odj_view_t *dialog = root_top();
        ASSERT_TRUE(dialog && dialog->type == ODJ_VIEW_DIALOG) << "a dialog is in front";
        odj_view_t *buttons = dialog->top_subview;
        odj_menu_view_set_scroll_index(buttons, okay ? odj_menu_view_state(buttons)->item_count - 1 : 0);
        send_front(ODJ_UI_CONTROL_JOG_RELEASE_0);
        settle_root();
    }
    // The USB section's rows.
    std::vector<std::string> usb_rows() const {
        // Takes the rows strictly between the two section titles, so "[Version]" has to come after
        // "[USB]". In gadget mode that leaves "Transfer Mode" and "USB". Without a "[USB]" title
        // the result is empty; without "[Version]" it would run on to the last row.
        const std::vector<std::string> all = rows(menu);
        auto from = std::find(all.begin(), all.end(), "[USB]");
        auto to = std::find(all.begin(), all.end(), "[Version]");
        return from == all.end() ? std::vector<std::string>{} : std::vector<std::string>(from + 1, to);
    }

public:
    using OdjRootTest::rooted;
    using OdjRootTest::write_file;
    // Null until open_menu() has run; the helpers that look up rows need it set.
    odj_view_t *menu = nullptr;
};

// ---- the USB rows -------------------------------------------------------------------------------

struct UsbRowsCase {
    const char *name;
    bool published;  // no status file: the status stays UNKNOWN
    odj_usb_mode_t mode;
    std::vector<std::string> rows;
};
// GoogleTest finds this by the argument's type and prints the case name instead of the raw bytes
// of the struct.
void PrintTo(const UsbRowsCase &c, std::ostream *os) { *os << c.name; }
const UsbRowsCase kUsbRowsCases[] = {
    {"Gadget", true, ODJ_USB_MODE_GADGET, {"Transfer Mode", "USB"}},
    {"Host", true, ODJ_USB_MODE_HOST, {"USB"}},
    {"Offline", true, ODJ_USB_MODE_OFFLINE, {"USB (Offline)"}},
    {"NoStatusFile", false, ODJ_USB_MODE_UNKNOWN, {"USB (Offline)"}},
};

class UsbRows : public DeviceSettingsMenu, public testing::WithParamInterface<UsbRowsCase> {};

TEST_P(UsbRows, FollowTheServicesMode) {
    // Published before the menu opens, so its rows can follow the status from the start. The case
    // without a status file skips this.
    if (GetParam().published) publish(GetParam().mode, ODJ_USB_SUBMODE_UNKNOWN);
    open_menu();
    EXPECT_EQ(usb_rows(), GetParam().rows);
    const std::vector<std::string> all = rows(menu);
    EXPECT_EQ(all.front(), "[Panels]");
    // Stepping back five from the end takes the whole danger section with its title, which is the
    // same in each USB mode.
    EXPECT_EQ(std::vector<std::string>(all.end() - 5, all.end()),
              (std::vector<std::string>{"[DANGER]", "DB Dumper", "Drop Library Tables", "Drop Settings Tables",
                                        "Drop Soundcard Tables"}));
}

// The case name becomes the end of the test name, as in
// ByMode/UsbRows.FollowTheServicesMode/Gadget, so names must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(ByMode, UsbRows, testing::ValuesIn(kUsbRowsCases),
                         [](const testing::TestParamInfo<UsbRowsCase> &i) { return std::string(i.param.name); });

// Opened from here, the status page closes itself on the root view.
TEST_F(DeviceSettingsMenu, TheStatusPageOpensAndClosesOnTheRootView) {
    // Offline mode gives the row the title "USB (Offline)", which the choice below looks up.
    publish(ODJ_USB_MODE_OFFLINE, ODJ_USB_SUBMODE_OFFLINE);
    open_menu();
    choose("USB (Offline)");
    odj_view_t *page = root_top();
    // Guards the next line, which reads through this pointer.
    ASSERT_NE(odj_usb_status_view_state(page), nullptr);
    EXPECT_EQ(odj_usb_status_view_state(page)->parent, odj_root_view());
    frames(2);
    send_front(ODJ_UI_CONTROL_NAV_RELEASE_0);
    settle_root();
    EXPECT_EQ(root_top(), menu);
}

// ---- the dangerous rows -------------------------------------------------------------------------

TEST_F(DeviceSettingsMenu, DumpingTwiceLeavesOneFolderWithTheLatestCopies) {
    open_menu();
    // Only the copied bytes are compared, so plain text can stand in for the databases.
    write_file(ODJ_GEN2_LIBRARY_DB_PATH, "first library");
    write_file(ODJ_GEN2_IMPORT_DB_PATH, "first import");
    choose("DB Dumper");
    EXPECT_EQ(read_file(std::string(ODJ_DB_DUMP_DIR) + "/oxel.db"), "first library");
    EXPECT_EQ(read_file(std::string(ODJ_DB_DUMP_DIR) + "/oxel_import.db"), "first import");

    write_file(ODJ_GEN2_LIBRARY_DB_PATH, "second library");
    // The first dump already left a copy of the import database. With its source gone, a dump that
    // only overwrote files would leave that old copy behind, and the check below would find it.
    fs::remove(rooted(ODJ_GEN2_IMPORT_DB_PATH));
    choose("DB Dumper");
    EXPECT_EQ(read_file(std::string(ODJ_DB_DUMP_DIR) + "/oxel.db"), "second library");
    EXPECT_FALSE(fs::exists(rooted(std::string(ODJ_DB_DUMP_DIR) + "/oxel_import.db"))) << "a missing source is skipped";
    size_t entries = 0;
    for ([[maybe_unused]] const auto &e : fs::directory_iterator(rooted(ODJ_DB_DUMP_DIR))) ++entries;
    // Only oxel.db is left, so the second dump neither nested a folder nor kept an older copy
    // beside it.
    EXPECT_EQ(entries, 1u);
    const std::vector<std::string> run = commands();
    // One sync for each of the two dumps.
    EXPECT_EQ(std::count(run.begin(), run.end(), "sync"), 2);
    EXPECT_EQ(root_top(), menu) << "no dialog, no message";
}

// One reset to try. prepare plants something the reset must remove and dropped tells whether it is
// gone, so dropped has to be false right after prepare. Both are plain function pointers, so the
// lambdas in the table cannot capture anything.
struct DropCase {
    const char *name;
    const char *row;
    const char *warning;
    void (*prepare)(DeviceSettingsMenu *t);
    bool (*dropped)();
};
void PrintTo(const DropCase &c, std::ostream *os) { *os << c.name; }

// Compiling the query is enough, as SQLite refuses to prepare a statement on a table that does not
// exist. It is never stepped. Both paths finalize it, which does nothing on null, so no statement
// stays open on the connection when the tables are dropped.
bool has_marker_table() {
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(odj_library_db(), "SELECT 1 FROM Marker", -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return false;
    }
    sqlite3_finalize(stmt);
    return true;
}

const DropCase kDropCases[] = {
    {"Library", "Drop Library Tables", "XXX DROP LIBRARY TABLES XXX",
     [](DeviceSettingsMenu *) {
         ASSERT_EQ(sqlite3_exec(odj_library_db(), "CREATE TABLE Marker (x)", nullptr, nullptr, nullptr), SQLITE_OK);
     },
     [] { return !has_marker_table(); }},
    {"Settings", "Drop Settings Tables", "XXX DROP SETTINGS TABLES XXX",
     [](DeviceSettingsMenu *) {
         ASSERT_EQ(odj_setting_set_int(ODJ_SETTING_DISPLAY_BRIGHTNESS, 12345), ODJ_ERROR_OKAY);
     },
     [] {
         // This generation gives no record for a setting without a row.
         const odj_setting_ptr brightness(odj_setting_get(ODJ_SETTING_DISPLAY_BRIGHTNESS));
         // A missing record and a record with another value both count as dropped; the null test
         // comes first so that i_val is not read through null.
         return !brightness || brightness->i_val != 12345;
     }},
    {"Soundcard", "Drop Soundcard Tables", "XXX DROP SOUNDCARD TABLES XXX",
     [](DeviceSettingsMenu *) {
         // The mixer is brought up first, since the check for this case wants a soundcard loaded
         // after the reset as well as the stored entry gone. The factory preset is stored under
         // the id "mine", which the check looks up.
         ASSERT_EQ(odj_soundcard_init(nullptr), ODJ_ERROR_OKAY);
         odj_soundcard_dto_ptr preset = odj_soundcard_make_factory_dto(ODJ_SOUNDCARD_FACTORY_BOOTH_DJ);
         ASSERT_NE(preset, nullptr);
         snprintf(preset->entity_id, sizeof preset->entity_id, "%s", "mine");
         ASSERT_EQ(odj_soundcard_store_dto(preset.get()), ODJ_ERROR_OKAY);
     },
     [] { return !odj_soundcard_check_dto_exists_in_db("mine") && odj_soundcard().load() != nullptr; }},
};

class Drop : public DeviceSettingsMenu, public testing::WithParamInterface<DropCase> {};

// Declined, the dialog only closes; confirmed, the reset runs and the dialog closes.
TEST_P(Drop, ActsOnlyWhenConfirmed) {
    const DropCase &c = GetParam();
    open_menu();
    // Planted before the row is chosen, so both the refusal and the confirmation act on the same
    // data.
    c.prepare(this);
    choose(c.row);
    EXPECT_EQ(dialog_lines(odj_root_view()), (std::vector<std::string>{c.warning, "Please do not do this."}));
    answer_root(false);
    EXPECT_EQ(root_top(), menu);
    // This also shows that prepare worked; without it, the check after confirming could pass with
    // nothing ever planted.
    EXPECT_FALSE(c.dropped());

    choose(c.row);
    answer_root(true);
    EXPECT_EQ(root_top(), menu);
    EXPECT_TRUE(c.dropped());
}

INSTANTIATE_TEST_SUITE_P(EachTable, Drop, testing::ValuesIn(kDropCases),
                         [](const testing::TestParamInfo<DropCase> &i) { return std::string(i.param.name); });

}  // namespace
}  // namespace device_settings_menu_test
