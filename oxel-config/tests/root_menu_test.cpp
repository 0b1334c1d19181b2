// The launcher's maintenance menu: its entries, what each plain entry does to the machine, the
// drops that ask first (Cancel keeps everything, Okay drops), the gadget stood up with a USB record
// of the launcher's own, and the hand-over to the hardware test tool.
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "config_root_menu.h"
#include "config_test_support.h"
#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/platform/odj_platform_test_hooks.h"
#include "oxeldj/signal/soundcard/odj_soundcard_db.h"
#include "oxeldj/system/odj_fs.h"
#include "oxeldj/system/odj_refresh.h"
#include "oxeldj/system/usb/odj_usb.h"
#include "oxeldj/system/usb/odj_usb_device.h"
#include "oxeldj/system/usb/odj_usb_driver.h"
#include "oxeldj/system/usb/odj_usb_test_hooks.h"

namespace config_root_menu_test {
namespace {

namespace fs = std::filesystem;

class RootMenu : public ConfigUiTest {
public:
    // The root menu, first on the menu stack.
    static odj_view_t *menu() { return stack()->subviews; }
    static std::optional<int> stored_int(int id) {
        const odj_setting_ptr s(odj_setting_get(id));
        return s && s->valid ? std::optional<int>(s->i_val) : std::nullopt;
    }
    // The tables of a database file (none when it cannot be opened).
    std::vector<std::string> tables_of(const char *abs_path) const {
        std::vector<std::string> names;
        sqlite3 *db = nullptr;
        if (sqlite3_open_v2(rooted(abs_path).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt *stmt = nullptr;
            sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &stmt, nullptr);
            while (stmt && sqlite3_step(stmt) == SQLITE_ROW)
                names.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
            sqlite3_finalize(stmt);
        }
        sqlite3_close(db);
        return names;
    }
    // A database at `abs_path` holding one table, "marker", and nothing else.
    void marked_db(const char *abs_path) const {
        fs::remove(rooted(abs_path, true));
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(rooted(abs_path).c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "CREATE TABLE marker (x)", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    bool has_marker(const char *abs_path) const {
        const std::vector<std::string> t = tables_of(abs_path);
        return std::find(t.begin(), t.end(), "marker") != t.end();
    }
};

TEST_F(RootMenu, ListsTheMaintenanceEntriesOnTheMenuStack) {
    ASSERT_NE(menu(), nullptr);
    EXPECT_EQ(stack_top(), menu());
    EXPECT_EQ(menu()->map, ODJ_CONTROL_MAP_MENU_DJ_ROOT);
    EXPECT_EQ(menu()->frame.x, 63);
    EXPECT_EQ(menu()->frame.w, 65);
    const std::vector<std::string> want = {"Manage Apps",
                                           "Enable USB Shell",
                                           "Enable USB Drive Mode",
                                           "Clear USB Status",
                                           "Drop USB Devices DB",
                                           "Drop Soundcard Tables",
                                           "Drop Settings Tables",
                                           "Drop Library Tables",
                                           "HMI Test",
                                           "Reboot"};
    EXPECT_EQ(rows(menu()), want);
}

TEST_F(RootMenu, ManageAppsPushesTheAppsMenu) {
    select(menu(), "Manage Apps");
    ASSERT_NE(stack_top(), menu());
    EXPECT_EQ(rows(stack_top()).front(), "Add/Update");
    send(ODJ_UI_CONTROL_NAV_RELEASE_0);
    EXPECT_EQ(stack_top(), menu()) << "its back returns to the root menu";
}

// The entries that act at once: the USB status forgotten, the device database made anew, a reboot
// after the disks are synced.
TEST_F(RootMenu, ThePlainEntriesActAtOnce) {
    struct plain_case {
        const char *entry;
        void (*prepare)(RootMenu *t);
        bool (*done)(RootMenu *t);
    };
    const plain_case cases[] = {
        {"Clear USB Status",
         [](RootMenu *t) { t->write_file("/media/internal/.system/usb_status", std::string(1, '\xAA')); },
         [](RootMenu *t) { return !fs::exists(t->rooted("/media/internal/.system/usb_status")); }},
        {"Drop USB Devices DB", [](RootMenu *t) { t->marked_db(ODJ_USB_DEVICE_DB_PATH); },
         [](RootMenu *t) {
             return !t->has_marker(ODJ_USB_DEVICE_DB_PATH) && !t->tables_of(ODJ_USB_DEVICE_DB_PATH).empty();
         }},
        {"Reboot", [](RootMenu *) {},
         [](RootMenu *t) {
             return t->commands() == std::vector<std::string>{"sync", "reboot"};
         }},
    };
    for (const plain_case &c : cases) {
        SCOPED_TRACE(c.entry);
        c.prepare(this);
        ASSERT_FALSE(c.done(this));
        select(menu(), c.entry);
        EXPECT_TRUE(c.done(this));
        EXPECT_EQ(stack_top(), menu()) << "nothing is asked";
    }
}

// One press of the jog only asks; Cancel keeps everything, Okay drops it, and either closes the
// question.
TEST_F(RootMenu, EachDropAsksFirstAndOnlyOkayDrops) {
    struct drop_case {
        const char *entry;
        const char *body;
        void (*prepare)(RootMenu *t);
        bool (*dropped)(RootMenu *t);
    };
    const drop_case cases[] = {
        {"Drop Library Tables", "Remove all library data.", [](RootMenu *t) { t->marked_db(ODJ_LIBRARY_DB_PATH); },
         [](RootMenu *t) { return !t->has_marker(ODJ_LIBRARY_DB_PATH) && !t->tables_of(ODJ_LIBRARY_DB_PATH).empty(); }},
        {"Drop Settings Tables", "Reset all device settings.",
         [](RootMenu *) { ASSERT_EQ(odj_setting_set_int(ODJ_SETTING_DISPLAY_BRIGHTNESS, 12345), ODJ_ERROR_OKAY); },
         [](RootMenu *) { return stored_int(ODJ_SETTING_DISPLAY_BRIGHTNESS) != 12345; }},
        {"Drop Soundcard Tables", "Remove all soundcard setups.",
         [](RootMenu *) {
             odj_soundcard_dto_ptr preset = odj_soundcard_make_factory_dto(ODJ_SOUNDCARD_FACTORY_BOOTH_DJ);
             ASSERT_NE(preset, nullptr);
             std::snprintf(preset->entity_id, sizeof preset->entity_id, "%s", "mine");
             ASSERT_EQ(odj_soundcard_store_dto(preset.get()), ODJ_ERROR_OKAY);
         },
         [](RootMenu *) { return !odj_soundcard_check_dto_exists_in_db("mine") && odj_soundcard().load() != nullptr; }},
    };
    for (const drop_case &c : cases) {
        SCOPED_TRACE(c.entry);
        c.prepare(this);
        select(menu(), c.entry);
        odj_view_t *question = stack_top();
        EXPECT_EQ(dialog_lines(question), (std::vector<std::string>{c.body, "Are you sure?"}));
        answer(question, false);
        EXPECT_EQ(stack_top(), menu()) << "Cancel closes the question";
        EXPECT_FALSE(c.dropped(this)) << "Cancel drops nothing";

        select(menu(), c.entry);
        answer(stack_top(), true);
        EXPECT_EQ(stack_top(), menu()) << "Okay closes the question";
        EXPECT_TRUE(c.dropped(this));
    }
}

// The stored rows start over with their defaults; the rate the display runs at stays.
TEST_F(RootMenu, DroppingTheSettingsKeepsTheRefreshRateInUse) {
    ASSERT_EQ(odj_setting_set_int(ODJ_SETTING_REFRESH_RATE, ODJ_SETTING_REFRESH_RATE_115 + 2), ODJ_ERROR_OKAY);
    odj_ui_set_refresh_hz(30);
    select(menu(), "Drop Settings Tables");
    answer(stack_top(), true);
    EXPECT_NE(stored_int(ODJ_SETTING_REFRESH_RATE), ODJ_SETTING_REFRESH_RATE_115 + 2);
    EXPECT_EQ(odj_ui_get_refresh_hz(), 30);
    EXPECT_EQ(config_app_frame(), CONFIG_APP_FRAME_NS);
}

// ---- the gadget entries ---------------------------------------------------------------------------------

// The shell threads the steps asked for, held and never run.
int g_shells_started = 0;
int hold_shell(void *(*)(void *), void *) {
    ++g_shells_started;
    return 0;
}

class GadgetEntries : public RootMenu {
protected:
    void SetUp() override {
        RootMenu::SetUp();
        odj_platform_test_hooks().manual_clock.store(true);  // the steps' waits pass at once
        g_shells_started = 0;
        odj_usb_test_hooks().shell_launcher = hold_shell;
        // The kernel's USB files: configfs with its gadget subsystem, the port controller, the
        // overlays, and the logins seen once started.
        for (const std::string &dir :
             {std::string(ODJ_USB_OVERLAY_DIR), std::string(ODJ_USB_GADGET_ROOT),
              std::string(ODJ_USB_UDC_CLASS_DIR) + "/" + ODJ_USB_CONTROLLER_NAME, std::string(ODJ_USB_TYPEC_DIR)})
            fs::create_directories(rooted(dir));
        write_file(ODJ_USB_GADGET_OVERLAY, "gadget-overlay");
        write_file(ODJ_USB_HOST_OVERLAY, "host-overlay");
        write_file(ODJ_USB_ROLE_FILE, "host\n");
        odj_platform_set_popen_answer("pgrep -x -t ttyGS0,ttyGS1 getty", "1201\n1202\n");
    }
    void TearDown() override {
        odj_usb_test_hooks().shell_launcher = odj_usb_shell_start_detached;
        RootMenu::TearDown();
    }
    std::vector<std::string> functions() const {
        std::vector<std::string> names;
        for (const auto &e : fs::directory_iterator(rooted(std::string(ODJ_USB_GADGET_DIR) + "/functions")))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// The gadget comes up on the UI thread with a record of the launcher's own: the process's record
// stays unset, so no panel posts a request that no manager thread would take. The music partition,
// mounted here, goes to the computer read-only.
TEST_F(GadgetEntries, StandTheGadgetUpWithARecordOfTheirOwn) {
    struct gadget_case {
        const char *entry;
        bool drive;
        std::vector<std::string> functions;
    };
    const gadget_case cases[] = {
        {"Enable USB Shell", false, {"acm.ttyGS0", "acm.ttyGS1"}},
        {"Enable USB Drive Mode", true, {"acm.ttyGS0", "acm.ttyGS1", "mass_storage.0"}},
    };
    write_file("/proc/mounts", "/dev/mmcblk2p4 /media/internal ext4 rw 0 0\n");
    for (const gadget_case &c : cases) {
        SCOPED_TRACE(c.entry);
        fs::remove_all(rooted(ODJ_USB_GADGET_DIR));
        write_file(ODJ_USB_ROLE_FILE, "host\n");
        g_shells_started = 0;
        const size_t before = commands().size();

        select(menu(), c.entry);
        EXPECT_EQ(read_file(ODJ_USB_ROLE_FILE), "gadget");
        EXPECT_EQ(read_file(std::string(ODJ_USB_OVERLAY_DIR) + "/dtbo"), "gadget-overlay");
        EXPECT_EQ(functions(), c.functions);
        EXPECT_EQ(read_file(std::string(ODJ_USB_GADGET_DIR) + "/UDC"), ODJ_USB_CONTROLLER_NAME);
        EXPECT_EQ(g_shells_started, 2) << "both logins";
        if (c.drive) {
            EXPECT_EQ(read_file(std::string(ODJ_USB_GADGET_DIR) + "/functions/mass_storage.0/lun.0/ro"), "1");
        }
        const std::vector<std::string> run = commands();
        EXPECT_NE(std::find(run.begin() + std::ptrdiff_t(before), run.end(), "exec modprobe libcomposite"), run.end())
            << testing::PrintToString(run);

        EXPECT_EQ(odj_usb_state().load(), nullptr) << "the process's USB record stays unset";
        const odj_usb_state_t *own = config_gadget_usb_record();
        ASSERT_NE(own, nullptr);
        EXPECT_EQ(own->switch_ctx.request.mode.load(), ODJ_USB_MODE_GADGET);
        EXPECT_TRUE(own->switch_ctx.request.gadget_config.shell.load());
        EXPECT_EQ(own->switch_ctx.request.gadget_config.mass_storage.load(), c.drive);
        EXPECT_TRUE(own->switch_ctx.has_request.load());
        EXPECT_EQ(stack_top(), menu());
    }
}

// A gadget mode that does not come up stops there: no functions are made.
TEST_F(GadgetEntries, AGadgetModeThatFailsMakesNoFunctions) {
    fs::remove(rooted(ODJ_USB_GADGET_OVERLAY));
    select(menu(), "Enable USB Shell");
    EXPECT_FALSE(fs::exists(rooted(ODJ_USB_GADGET_DIR)));
    EXPECT_EQ(g_shells_started, 0);
    EXPECT_EQ(odj_usb_state().load(), nullptr);
}

// ---- the hardware test tool -----------------------------------------------------------------------------

// The launcher asks for oxel-dev (itself to fall back on) and ends; without a record of the tool no
// request can be made, and it ends all the same.
class HmiTest : public RootMenu, public testing::WithParamInterface<bool> {};

TEST_P(HmiTest, HandsOverToTheTestToolAndEndsEitherWay) {
    const bool installed = GetParam();
    if (installed) {
        install_record("oxel-dev", "Dev", "util");
        install_record("oxel-config", "Config", "util");
    }
    testing::internal::CaptureStdout();
    EXPECT_EQ(exit_status_of([] { select(menu(), "HMI Test"); }), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("hmi_btn\n"), std::string::npos);
    const odj_launch_req_t *req = odj_registry_load_launch_req(ODJ_REGISTRY_NEW_LAUNCH_REQ);
    ASSERT_EQ(req != nullptr, installed);
    if (req) {
        EXPECT_STREQ(req->app_install.registry_name, "oxel-dev");
        EXPECT_STREQ(req->fallback_install.registry_name, "oxel-config");
    }
}

INSTANTIATE_TEST_SUITE_P(Record, HmiTest, testing::Bool(),
                         [](const auto &info) { return std::string(info.param ? "Installed" : "Missing"); });

}  // namespace
}  // namespace config_root_menu_test
