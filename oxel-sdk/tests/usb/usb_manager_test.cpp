// The USB manager's passes: the boot choice, carrying out requests (and refusing them from an error
// mode), failures of a step, the watch of each mode, and the request hand-over.
#include "usb/usb_device_list_text.h"
#include "usb/usb_test_support.h"

#include "oxeldj/system/odj_log.h"
#include "oxeldj/system/odj_settings.h"
#include "oxeldj/system/odj_sql.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// Steps the USB manager by hand, one pass at a time, against a made-up kernel tree under the
// test's root. A test lays out the machine, has start() store the settings and run odj_usb_init,
// then calls odj_usb_state_thread_step and checks the mode, the stored last mode, the flags and
// the log lines. Both launchers are nulled before the init, so a pass runs only when the test
// calls it. The manager's area (published record, database connection, hooks) outlives a test, so
// it is reset in TearDown, and by reset_area() between the rows of a table.
class UsbManagerTest : public UsbLoggedTest {
protected:
    void SetUp() override {
        UsbLoggedTest::SetUp();
        no_threads();
        // The serial consoles answer once started.
        odj_platform_set_popen_answer("pgrep", "1234\n");
    }
    void TearDown() override {
        // The reset comes before the base class takes down the log sink and the root, so the area
        // is cleared while both are still in place.
        odj_usb_reset_for_test();
        UsbLoggedTest::TearDown();
    }

    // The test steps the manager itself and starts no serial console.
    static void no_threads() {
        odj_usb_test_hooks().thread_launcher = nullptr;
        odj_usb_test_hooks().shell_launcher = nullptr;
    }
    // A fresh area, still without threads (the reset puts the real launchers back).
    static void reset_area() {
        odj_usb_reset_for_test();
        no_threads();
    }

    // odj_usb_init with the given boot preference, last mode and usb_status file.
    odj_usb_state_t *start(int init_option, int last_mode, const char *status_byte) {
        // Both settings go in before odj_usb_init, because the boot choice is made from them.
        EXPECT_EQ(odj_setting_set_int(ODJ_SETTING_USB_INIT_OPTION, init_option), ODJ_ERROR_OKAY);
        EXPECT_EQ(odj_setting_set_int(ODJ_SETTING_USB_PREV_MODE, last_mode), ODJ_ERROR_OKAY);
        // Null writes no file but does not remove one either, so a caller that starts more than
        // once must delete the old file itself.
        if (status_byte) write_file("/media/internal/.system/usb_status", status_byte);
        // EXPECT rather than ASSERT, since a fatal assertion can only be used in a function
        // returning void.
        EXPECT_EQ(odj_usb_init(), ODJ_ERROR_OKAY);
        // This is the area's published record. Do not keep the pointer across reset_area(), after
        // which the area publishes null again.
        return odj_usb_state().load();
    }
    static int setting(int id) {
        odj_setting_ptr s(odj_setting_get(id));
        return s->i_val;
    }
    // Posts a request that must be accepted, so no other may be pending. Nothing is carried out
    // until the next pass.
    static void request(odj_usb_state_t *s, odj_usb_mode_t mode) {
        odj_usb_mode_state_t r{};
        // The error-mode helper stores the mode it is given, so it serves for host and offline as
        // well; a gadget request needs its configuration laid out too.
        if (mode == ODJ_USB_MODE_GADGET)
            odj_usb_put_empty_gadget_mode(&r);
        else
            odj_usb_put_error_mode(&r, mode);
        // A failure here leaves only this helper; the calling test goes on.
        ASSERT_TRUE(odj_usb_request_mode(s, &r));
    }
};

// NOTHING_UP still has configfs and the overlay files, but no controller role, which the manager
// reads as offline.
enum machine_t { NOTHING_UP, GADGET_UP, HOST_UP };

struct boot_case_t {
    const char *what;
    int init_option;     // setting 700
    int last_mode;       // setting 701 before start
    const char *status;  // usb_status's content, null: no file
    machine_t machine;
    const char *prefs_line;
    const char *switch_line;         // null: no request, the mode was adopted (or refused)
    // Rows that expect a switch fill this in too, but there the switch line is compared instead.
    odj_usb_mode_t mode_after_pass;  // checked when no switch was made
    // Setting 701 as odj_usb_init leaves it, read before the first pass can store a newly reached
    // mode.
    int last_mode_after_init;
};

// Preferences 0, 1 and 2 ask for a fixed mode, 3 for the previous one, and 9 stands for an unknown
// value. With 3, a port already up in the last mode is adopted without a switch. If nothing is up,
// the first byte of usb_status decides: "\xAA rest" restores gadget mode (8), while a missing file
// or 0x55 gives offline and turns the stored 8 into 6 during the init. The space in "\xAA rest"
// also ends the hex escape.
const boot_case_t kBootCases[] = {
    {"offline", 0, 8, "\xAA", NOTHING_UP, "Init prefs: [Offline]", "Switch: [Initializing] -> [Offline]",
     ODJ_USB_MODE_OFFLINE, 8},
    {"host", 1, 6, nullptr, HOST_UP, "Init prefs: [Host]", "Switch: [Initializing] -> [Host Mode]", ODJ_USB_MODE_HOST,
     6},
    {"gadget", 2, 6, nullptr, HOST_UP, "Init prefs: [Gadget]", "Switch: [Initializing] -> [Gadget Mode]",
     ODJ_USB_MODE_GADGET, 6},
    {"relaunch gadget", 3, 8, "\xAA", GADGET_UP, "Init prefs: Previous - Relaunch > [Gadget]", nullptr,
     ODJ_USB_MODE_GADGET, 8},
    {"relaunch host", 3, 7, "\xAA", HOST_UP, "Init prefs: Previous - Relaunch > [Host]", nullptr, ODJ_USB_MODE_HOST, 7},
    {"reboot to gadget", 3, 8, "\xAA rest", NOTHING_UP, "Init prefs: Previous - Reboot > [Gadget]",
     "Switch: [Initializing] -> [Gadget Mode]", ODJ_USB_MODE_GADGET, 8},
    {"reboot without usb_status", 3, 8, nullptr, NOTHING_UP, "Init prefs: Previous - Reboot > [Offline]",
     "Switch: [Initializing] -> [Offline]", ODJ_USB_MODE_OFFLINE, 6},
    {"reboot with another status", 3, 8, "\x55", NOTHING_UP, "Init prefs: Previous - Reboot > [Offline]",
     "Switch: [Initializing] -> [Offline]", ODJ_USB_MODE_OFFLINE, 6},
    {"unknown preference", 9, 6, nullptr, NOTHING_UP, "Init State Error", nullptr, ODJ_USB_MODE_INIT_ERROR, 6},
};

TEST_F(UsbManagerTest, BootChoiceFollowsThePreferenceTheStatusByteAndThePort) {
    for (const boot_case_t &c : kBootCases) {
        SCOPED_TRACE(c.what);
        // A new init needs an unpublished area, and the lines are cleared so that logged() cannot
        // match an earlier row.
        reset_area();
        clear_lines();
        // A gadget or role left by the row before would look like a port that is already up, and
        // turn a reboot row into a relaunch.
        std::filesystem::remove_all(rooted("/sys"));
        // Rows with a null status count on this, as start() leaves an existing file alone.
        std::filesystem::remove(rooted("/media/internal/.system/usb_status"));
        if (c.machine == GADGET_UP) gadget_up({"acm.ttyGS0", "acm.ttyGS1"});
        if (c.machine == HOST_UP) host_up();
        if (c.machine == NOTHING_UP) kernel_ready();

        odj_usb_state_t *s = start(c.init_option, c.last_mode, c.status);
        // Must stay ahead of the step: the host row expects 6 here, and a completed switch to host
        // would store 7.
        EXPECT_EQ(setting(ODJ_SETTING_USB_PREV_MODE), c.last_mode_after_init);
        odj_usb_state_thread_step(s);

        EXPECT_TRUE(logged(c.prefs_line));
        std::vector<std::string> switches = lines_starting("Switch: ");
        if (c.switch_line) {
            // Comparing the whole list also proves that the pass made one switch and no second
            // one.
            EXPECT_EQ(switches, std::vector<std::string>{c.switch_line});
            EXPECT_TRUE(s->switch_ctx.has_update.load());
        } else {
            EXPECT_TRUE(switches.empty());
            EXPECT_EQ(s->mode_state.mode, c.mode_after_pass);
        }
        // One pass must finish the request it posted itself; a flag left up would block the
        // requests that follow.
        EXPECT_FALSE(s->switch_ctx.busy.load());
        EXPECT_FALSE(s->switch_ctx.has_request.load());
    }
}

TEST_F(UsbManagerTest, ASwitchReachesItsModeAndStoresIt) {
    host_up();
    // The stored mode starts as offline, so the host value read below can only come from the
    // switch.
    odj_usb_state_t *s = start(ODJ_SETTING_USB_INIT_HOST, ODJ_USB_MODE_OFFLINE, nullptr);
    odj_usb_state_thread_step(s);
    EXPECT_EQ(s->mode_state.mode, ODJ_USB_MODE_HOST);
    EXPECT_EQ(setting(ODJ_SETTING_USB_PREV_MODE), ODJ_USB_MODE_HOST);
    EXPECT_TRUE(logged("Mode: [Host Mode]"));

    // Host to gadget: the drivers go, the gadget comes with the serial consoles added.
    s->switch_ctx.has_update = false;
    odj_usb_mode_state_t r{};
    odj_usb_put_empty_gadget_mode(&r);
    // Only the drive is asked for. The shell function found afterwards was added by the manager,
    // and uac2 must stay off.
    r.gadget_config.mass_storage = true;
    ASSERT_TRUE(odj_usb_request_mode(s, &r));
    odj_usb_state_thread_step(s);
    EXPECT_TRUE(logged("Teardown Drivers"));
    EXPECT_EQ(s->mode_state.mode, ODJ_USB_MODE_GADGET) << odj_usb_mode_switch_err_name(s->switch_ctx.error);
    EXPECT_TRUE(s->mode_state.gadget_config.shell);
    EXPECT_TRUE(s->mode_state.gadget_config.mass_storage);
    EXPECT_FALSE(s->mode_state.gadget_config.uac2);
    EXPECT_EQ(setting(ODJ_SETTING_USB_PREV_MODE), ODJ_USB_MODE_GADGET);
    EXPECT_TRUE(s->switch_ctx.has_update.load());
    EXPECT_FALSE(s->switch_ctx.busy.load());
}

TEST_F(UsbManagerTest, FromAnErrorModeOnlyOfflineIsAccepted) {
    kernel_ready();
    controller("none");  // a role the manager does not know: Config Error
    odj_usb_state_t *s = start(9, ODJ_USB_MODE_OFFLINE, nullptr);
    odj_usb_state_thread_step(s);
    // The unknown preference 9 is what gives the first error; the odd role only comes into play
    // with the next request.
    ASSERT_EQ(s->mode_state.mode, ODJ_USB_MODE_INIT_ERROR);

    request(s, ODJ_USB_MODE_HOST);
    odj_usb_state_thread_step(s);
    // The message names the mode that the role file gives, no longer the Init Error of the first
    // pass.
    EXPECT_TRUE(logged("[Config Error] has error. Can't switch to [Host Mode]"));
    // A refusal is an answer too: it raises has_update and frees busy, so the requester is not
    // left waiting and can ask again.
    EXPECT_TRUE(s->switch_ctx.has_update.load());
    EXPECT_FALSE(s->switch_ctx.busy.load());
    // The refusal has to come before the first step, so not a single command may have been run.
    EXPECT_TRUE(commands("exec").empty());
    EXPECT_FALSE(logged("Mode: [Host Mode]"));

    ::unlink(rooted(ODJ_USB_ROLE_FILE).c_str());
    ::rmdir(rooted(ODJ_USB_CONTROLLER_DIR).c_str());
    // With the controller's folder gone the kernel files show offline, which agrees with the mode
    // asked for.
    request(s, ODJ_USB_MODE_OFFLINE);
    odj_usb_state_thread_step(s);
    EXPECT_TRUE(logged("Offline Mode"));
    EXPECT_EQ(s->mode_state.mode, ODJ_USB_MODE_OFFLINE);
}

TEST_F(UsbManagerTest, AFailingStepIsASwitchErrorAndNothingAfterItRuns) {
    host_up();
    odj_usb_state_t *s = start(ODJ_SETTING_USB_INIT_HOST, ODJ_USB_MODE_OFFLINE, nullptr);
    odj_usb_state_thread_step(s);
    ASSERT_EQ(s->mode_state.mode, ODJ_USB_MODE_HOST);

    odj_platform_set_popen_answer("modprobe -r tcpci", "modprobe: FATAL: Module tcpci is in use.\n");
    request(s, ODJ_USB_MODE_GADGET);
    odj_usb_state_thread_step(s);
    EXPECT_EQ(s->mode_state.mode, ODJ_USB_MODE_SWITCH_ERROR);
    EXPECT_EQ(s->switch_ctx.error, ODJ_USB_SWITCH_ERR_REMOVE_TCPCI_FAILED);
    EXPECT_TRUE(logged("USB Error at: [Remove TCPCI Module]"));
    // The failing command is the last one recorded, so no later step ran a command.
    EXPECT_EQ(commands("exec").back(), "exec modprobe -r tcpci");
    EXPECT_FALSE(logged("Standup Gadget"));
    EXPECT_EQ(setting(ODJ_SETTING_USB_PREV_MODE), ODJ_USB_MODE_HOST);  // the last mode reached
    EXPECT_FALSE(s->switch_ctx.busy.load());
}

TEST_F(UsbManagerTest, AChangedDeviceListRaisesTheFiveFlagsOnce) {
    host_up();
    // The stored mode matches the port, so host mode is adopted without a switch and the first
    // pass already gets to the device list.
    odj_usb_state_t *s = start(ODJ_SETTING_USB_INIT_PREVIOUS, ODJ_USB_MODE_HOST, "\xAA");
    write_file(ODJ_USB_DEVICES_FILE, "T:  Bus=01 Lev=00 Prnt=00 Port=00 Cnt=00 Dev#=  1 Spd=480  MxCh= 1\n");
    odj_usb_state_thread_step(s);
    ASSERT_EQ(s->mode_state.mode, ODJ_USB_MODE_HOST);
    odj_usb_host_status_t &h = s->host_status;
    std::atomic<bool> *flags[] = {&h.has_browser_panel_update, &h.has_file_browser_update, &h.has_usb_panel_update,
                                  &h.has_soundcard_update, &h.has_control_update};
    for (auto *f : flags) EXPECT_TRUE(f->load());
    // The test plays the five readers here, lowering their flags so that the next pass can be seen
    // to raise them or leave them.
    for (auto *f : flags) f->store(false);
    EXPECT_EQ(h.devices_line_count, 1);

    odj_usb_state_thread_step(s);  // the same list: nothing new
    for (auto *f : flags) EXPECT_FALSE(f->load());

    write_file(ODJ_USB_DEVICES_FILE,
               "T:  Bus=01 Lev=00 Prnt=00 Port=00 Cnt=00 Dev#=  1 Spd=480  MxCh= 1\n"
               "T:  Bus=01 Lev=01 Prnt=01 Port=00 Cnt=01 Dev#=  2 Spd=480  MxCh= 0\n");
    odj_usb_state_thread_step(s);
    for (auto *f : flags) EXPECT_TRUE(f->load());
    // The list now has two "T:" lines, one for each device, where the first had one.
    EXPECT_EQ(h.devices_line_count, 2);
    // Three passes but two different lists, hence two log lines.
    EXPECT_EQ(lines_starting("Attached device update").size(), 2u);
}

// The UI walks the attached devices while the manager's thread rebuilds the list: every list a
// walk holds reads whole, and once the walks are over only the published list is left. The verdict
// waits for work done on both sides, never for a time to pass.
TEST_F(UsbManagerTest, WalksOfTheDeviceListMeetRebuildsSafely) {
    // No sound cards, so the rebuilt lists do not depend on the PC that runs the test.
    odj_usb_test_hooks().alsa_enumerator = [] { return std::vector<odj_usb_alsa_card_t>{}; };
    // A record of the test's own, never published, so that only the two threads here touch it.
    odj_usb_state_t s{};
    // The texts differ in length, so a walk that mixed two lists would show a count that does not
    // fit. No list has more than three devices, and each vendor id begins with 1f0.
    const std::string texts[] = {kHub, kHub + kInterface + kKeyboard, kKeyboard + kInterface};
    odj_usb_update_attached_devices(&s, kHub);
    // The list published here, and those still published in earlier tests' records.
    const int published_lists = odj_usb_kept_list_count();
    std::atomic<bool> done{false};
    std::atomic<int> walks{0}, torn{0};
    std::thread ui([&] {
        while (!done.load()) {
            // Taken anew in each round and let go at its end, so the lists that are replaced
            // meanwhile can be dropped. The whole walk must stay inside the hold's scope.
            const odj_usb_attached_hold list(&s);
            int seen = 0;
            // The bound of three also ends up counting a chain that runs on into another list as
            // torn.
            for (const odj_usb_device_t *d = list->devices; d; d = d->next)
                if (++seen > 3 || std::string_view(d->usb_vendor_id).substr(0, 3) != "1f0") ++torn;
            if (seen != list->count) ++torn;
            ++walks;
        }
    });
    // Runs until there have been at least 100 rebuilds and 100 walks: if the other thread has made
    // 40 walks when i reaches 100, rebuilding goes on until it has made 100.
    for (int i = 0; i < 100 || walks.load() < 100; ++i) odj_usb_update_attached_devices(&s, texts[i % 3]);
    done = true;
    // The join comes before the counts are read and before s goes out of scope.
    ui.join();
    EXPECT_EQ(torn.load(), 0);
    // One more rebuild with no walk under way lets the module drop what it kept for the walks. The
    // new list takes the old one's place, so the count is back at its starting value.
    odj_usb_update_attached_devices(&s, kHub);
    EXPECT_EQ(odj_usb_kept_list_count(), published_lists);
}

TEST_F(UsbManagerTest, GadgetWatchFollowsThePartnerAndTheComputersUseOfTheDrive) {
    gadget_up({"acm.ttyGS0", "acm.ttyGS1", "mass_storage.0"});
    typec(false);
    odj_usb_state_t *s = start(ODJ_SETTING_USB_INIT_PREVIOUS, ODJ_USB_MODE_GADGET, "\xAA");
    odj_usb_state_thread_step(s);
    ASSERT_EQ(s->mode_state.mode, ODJ_USB_MODE_GADGET);
    odj_usb_gadget_status_t &g = s->gadget_status;
    EXPECT_FALSE(g.has_port_partner.load());
    // Finding no partner on the first pass is not a change, so the update flag stays down.
    EXPECT_FALSE(g.has_port_partner_update.load());

    typec(true);
    const std::string lun = std::string(ODJ_USB_GADGET_DIR) + "/functions/mass_storage.0/lun.0/file";
    // The drive's volume in the lun file is what counts as mounted; an empty line, written further
    // down, counts as ejected.
    write_file(lun, std::string(ODJ_USB_MSD_VOLUME) + "\n");
    odj_usb_state_thread_step(s);
    EXPECT_TRUE(g.has_port_partner.load());
    // The exchange lowers the flag as a reader would, so finding it up after the disconnect proves
    // a second change.
    EXPECT_TRUE(g.has_port_partner_update.exchange(false));
    EXPECT_TRUE(g.msd_has_been_mounted.load());
    EXPECT_TRUE(logged("Port Connect"));
    EXPECT_TRUE(logged("Host mounted MSD"));

    write_file(lun, "\n");  // the computer ejected the drive
    typec(false);
    odj_usb_state_thread_step(s);
    odj_usb_state_thread_step(s);
    EXPECT_TRUE(g.msd_has_been_unmounted_by_host.load());
    // The ejection is reported on every pass while the file stays empty, so the two passes give
    // two lines.
    EXPECT_EQ(lines_starting("Host ejected MSD").size(), 2u);
    EXPECT_FALSE(g.has_port_partner.load());
    EXPECT_TRUE(g.has_port_partner_update.load());
    EXPECT_TRUE(logged("Port Disconnect"));

    // Without the type-C class the gadget's set-up is broken.
    std::filesystem::remove_all(rooted(ODJ_USB_TYPEC_DIR));
    odj_usb_state_thread_step(s);
    EXPECT_EQ(s->mode_state.mode, ODJ_USB_MODE_CONFIG_ERROR);
}

TEST_F(UsbManagerTest, ARequestIsNeverWrittenOverWhileOneIsPendingOrCarriedOut) {
    kernel_ready();
    odj_usb_state_t *s = start(ODJ_SETTING_USB_INIT_OFFLINE, ODJ_USB_MODE_OFFLINE, nullptr);
    odj_usb_state_thread_step(s);
    ASSERT_EQ(s->mode_state.mode, ODJ_USB_MODE_OFFLINE);

    odj_usb_mode_state_t host{}, offline{};
    odj_usb_put_host_mode(&host);
    odj_usb_put_offline_mode(&offline);
    ASSERT_TRUE(odj_usb_request_mode(s, &host));
    EXPECT_TRUE(s->switch_ctx.busy.load());  // looks busy from the moment it is posted
    // A refused request must leave the pending one as it was, which the stored mode shows.
    EXPECT_FALSE(odj_usb_request_mode(s, &offline));
    EXPECT_EQ(s->switch_ctx.request.mode, ODJ_USB_MODE_HOST);

    // Many requesters at once: exactly one gets through.
    odj_usb_state_thread_step(s);
    // The pass has carried out the host request and freed the slot, so the threads below all
    // compete for an empty one.
    ASSERT_FALSE(s->switch_ctx.busy.load());
    std::atomic<int> accepted{0};
    std::vector<std::thread> requesters;
    // Each thread adds 1 only if its request was taken. Two winners would make 2, meaning that one
    // request had been written over another.
    for (int i = 0; i < 8; ++i) requesters.emplace_back([&] { accepted += odj_usb_request_mode(s, &offline) ? 1 : 0; });
    for (auto &t : requesters) t.join();
    EXPECT_EQ(accepted.load(), 1);
    // No pass has run since, so the winner's request is still waiting.
    EXPECT_TRUE(s->switch_ctx.has_request.load());
}

TEST_F(UsbManagerTest, ModeNamesAndTheModeTheKernelShows) {
    // The last entry lies outside the enum and must still give a name, as log lines are built from
    // these.
    const std::pair<odj_usb_mode_t, const char *> names[] = {
        {ODJ_USB_MODE_INIT, "Initializing"},         {ODJ_USB_MODE_SWITCH, "Switching"},
        {ODJ_USB_MODE_CHECK, "System Check"},        {ODJ_USB_MODE_INIT_ERROR, "Init Error"},
        {ODJ_USB_MODE_CONFIG_ERROR, "Config Error"}, {ODJ_USB_MODE_SWITCH_ERROR, "Swtich Error"},
        {ODJ_USB_MODE_OFFLINE, "Offline"},           {ODJ_USB_MODE_HOST, "Host Mode"},
        {ODJ_USB_MODE_GADGET, "Gadget Mode"},        {odj_usb_mode_t(9), "Unknown"},
    };
    for (auto &[mode, name] : names) EXPECT_STREQ(odj_usb_mode_name(mode), name);

    // The same record is used for every reading, so each one has to replace what the one before
    // left in it.
    odj_usb_mode_state_t m{};
    odj_usb_update_mode_from_sysfs(&m);
    EXPECT_EQ(m.mode, ODJ_USB_MODE_OFFLINE);  // no controller
    controller("host");
    odj_usb_update_mode_from_sysfs(&m);
    EXPECT_EQ(m.mode, ODJ_USB_MODE_HOST);
    controller("gadget");
    odj_usb_update_mode_from_sysfs(&m);
    EXPECT_EQ(m.mode, ODJ_USB_MODE_CONFIG_ERROR);  // gadget role without a gadget
    // The flags follow from the function folders: uac2.usb0 gives uac2, hid.usb0 gives hid, and
    // with no acm folder shell stays off.
    gadget_up({"uac2.usb0", "hid.usb0"});
    odj_usb_update_mode_from_sysfs(&m);
    EXPECT_EQ(m.mode, ODJ_USB_MODE_GADGET);
    EXPECT_TRUE(m.gadget_config.uac2);
    EXPECT_TRUE(m.gadget_config.hid);
    EXPECT_FALSE(m.gadget_config.shell);
    EXPECT_TRUE(logged("Get mode from sysFS: [Gadget Mode]"));
}

// ---- The area's reset ----------------------------------------------------------------------------

int start_nothing(void *(*)(void *), void *) { return 0; }
std::vector<odj_usb_alsa_card_t> no_cards() { return {}; }

// Moves a device database with one known device over the module's file. A connection opened from
// now on finds the device; one the module kept open still reads the file it had.
bool module_connection_is_fresh() {
    // The new file is made next to the real one, so the rename stays within one file system and
    // replaces it in a single step.
    const std::string path = odj_path(ODJ_USB_DEVICE_DB_PATH), aside = path + ".aside";
    sqlite3 *db = odj_sql_open(aside.c_str());
    if (!db) return false;
    EXPECT_EQ(odj_sql_exec("create table Device_Entity (entity_id, hash, usb_vendor_id, usb_product_id, name_user, "
                           "manufacturer, product, serial)",
                           db),
              ODJ_SQL_OKAY);
    EXPECT_EQ(odj_sql_exec_bound(db, "insert into Device_Entity values ('e1', ?, '1f03', '0404', 'A', 'B', 'C', 'D')",
                                 "a1b2c3d4"),
              ODJ_SQL_OKAY);
    // Closed before the move, so that the file is complete when it takes the module's path.
    EXPECT_EQ(odj_sql_close(db), ODJ_SQL_OKAY);
    std::filesystem::rename(aside, path);
    // A connection kept open still has the replaced file and does not find the hash, which gives
    // null and so false. The rename has used up the file set aside, so the function can be called
    // again.
    return odj_usb_device_fetch_dto_for_hash("a1b2c3d4", odj_usb_get_device_db()) != nullptr;
}

// Each part of the area's state: how a test or a run changes it, and whether it is as at start-up.
struct area_part_t {
    const char *what;
    void (*change)();
    bool (*at_start_up)();
};

// State added to the area needs a row here, with a check that fails after the change and holds
// after the reset. The database row opens its connection in the change, so that the check has an
// old connection to tell from a new one.
const area_part_t kAreaParts[] = {
    {"published record", [] { ASSERT_EQ(odj_usb_init(), ODJ_ERROR_OKAY); },
     [] { return odj_usb_state().load() == nullptr; }},
    {"device database connection", [] { ASSERT_NE(odj_usb_get_device_db(), nullptr); }, module_connection_is_fresh},
    {"thread launcher", [] { odj_usb_test_hooks().thread_launcher = start_nothing; },
     [] { return odj_usb_test_hooks().thread_launcher.load() == odj_usb_state_thread_start; }},
    {"shell launcher", [] { odj_usb_test_hooks().shell_launcher = start_nothing; },
     [] { return odj_usb_test_hooks().shell_launcher.load() == odj_usb_shell_start_detached; }},
    {"ALSA enumerator", [] { odj_usb_test_hooks().alsa_enumerator = no_cards; },
     [] { return odj_usb_test_hooks().alsa_enumerator.load() == nullptr; }},
};

TEST_F(UsbManagerTest, TheResetPutsEveryPartOfTheAreaBackAsAtStartUp) {
    // Everything is changed before anything is checked, so that a single reset has to restore all
    // the parts together.
    for (const area_part_t &part : kAreaParts) {
        SCOPED_TRACE(part.what);
        part.change();
    }
    // Proves that each check notices its change; without this, a check that always held would pass
    // after the reset for no reason.
    for (const area_part_t &part : kAreaParts) EXPECT_FALSE(part.at_start_up()) << part.what;
    odj_usb_reset_for_test();
    for (const area_part_t &part : kAreaParts) EXPECT_TRUE(part.at_start_up()) << part.what;
}

}  // namespace
