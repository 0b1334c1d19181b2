// The driver steps against the kernel's USB files laid out under a test root: what each step makes,
// removes, runs and reports, and where it stops.
#include <dirent.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "oxeldj/system/odj_log.h"
#include "oxeldj/system/odj_settings.h"
#include "usb/usb_test_support.h"

namespace {

// Checks the USB driver's switch steps by giving each a machine made of plain files and reading
// back what the step left there. A test builds or spoils that machine, fills in the state's
// request or current mode, calls one step, then compares the return value, the error code, the
// files, the recorded commands and the log. Commands take their output from canned answers, and
// shell threads are held in a list instead of started. Tests with a table of rows share one state
// object across rows, so each row rebuilds the machine and resets what it is going to check.
const std::string G = ODJ_USB_GADGET_DIR;
// Serves both as the functions to build and as the functions to expect. It is not in sorted order,
// so it has to go through sorted() before it is compared with entries().
const std::vector<std::string> kAllFunctions = {"acm.ttyGS0",     "acm.ttyGS1", "uac2.usb0",
                                                "mass_storage.0", "hid.usb0",   "midi.usb0"};
// Has to match the driver's command letter for letter, because it is the key of the canned answer
// and also, with "exec " in front, the expected record.
const std::string kGettyRunning = "pgrep -x -t ttyGS0,ttyGS1 getty";

// The shell threads a step asked for, held so that a test runs their bodies itself.
std::vector<std::pair<void *(*)(void *), void *>> g_shells;
int hold_shell(void *(*fn)(void *), void *arg) {
    // Nothing runs here. The list is a global because the launcher hook is a plain function
    // pointer and cannot carry a fixture with it.
    g_shells.emplace_back(fn, arg);
    return 0;
}

// The rows fill this by position, so the field order matters: {false, false, true, false, true}
// asks for mass storage and the shell. Reordering the fields would silently change what each row
// requests.
struct gadget_flags_t {
    bool uac2, midi, mass_storage, hid, shell;
};

// Keeps the state, the held shells and the helpers for one test. What the table rows call through
// a UsbDriverTest & is public because a test body is a derived class, and C++ does not let it
// reach a protected base member through a reference to this class.
class UsbDriverTest : public UsbLoggedTest {
public:
    // For the rows of the tables, which build and spoil machines.
    using UsbTest::controller;
    using UsbTest::gadget_up;
    using UsbTest::host_up;
    using UsbTest::kernel_ready;

    // A canned answer for this test (the next test starts without it).
    static void answer(const std::string &prefix, const std::string &output) {
        // The prefix is compared with the command as the driver gives it, without the "exec " seen
        // in the record. A short prefix is enough: "pkill" answers the whole "pkill -x -t
        // ttyGS0,ttyGS1 getty".
        odj_platform_set_popen_answer(prefix, output);
    }
    // Forgets the machine and the recorded commands, keeping the settings.
    static void fresh_machine() {
        // odj_path puts the test root in front, so these are the test's own folders and not the
        // real /sys or /proc. Log lines are not reset here; rows that check the log also call
        // clear_lines().
        for (const char *dir : {"/sys", "/root", "/proc", "/.platform"}) odj_fs_remove_dir(odj_path(dir).c_str());
    }
    // A machine ready for the gadget's functions: configfs with its gadget subsystem and the
    // controller in gadget role, the logins seen once started.
    void gadget_mode_ready() {
        kernel_ready();
        controller("gadget");
        // Output with any process number in it counts as logins running. Without this answer the
        // stand-up of the functions would end with the getty error.
        answer(kGettyRunning, "1201\n1202\n");
    }

protected:
    void SetUp() override {
        UsbLoggedTest::SetUp();
        // The list outlives a test, so leftovers from the previous one would spoil the counts.
        g_shells.clear();
        // Set after the base class has prepared its part, so that no step in the test body can
        // start a real thread.
        odj_usb_test_hooks().shell_launcher = hold_shell;
    }
    void TearDown() override {
        // The hook is shared by the whole process, so the real launcher goes back in even when a
        // test has set the hook to null.
        odj_usb_test_hooks().shell_launcher = odj_usb_shell_start_detached;
        UsbLoggedTest::TearDown();
    }

    // Used on two configs that must not be mixed up: switch_ctx.request is what a stand-up builds,
    // mode_state is what a teardown takes away.
    static void put_flags(odj_usb_gadget_config_t &config, gadget_flags_t f) {
        config.uac2 = f.uac2;
        config.midi = f.midi;
        config.mass_storage = f.mass_storage;
        config.hid = f.hid;
        config.shell = f.shell;
    }
    // The names in a rooted folder, sorted ("." and ".." left out).
    static std::vector<std::string> entries(const std::string &abs_path) {
        std::vector<std::string> names;
        // A folder that cannot be opened gives the same empty list as an empty folder, so an empty
        // result alone does not prove that the folder is there.
        if (DIR *dir = ::opendir(odj_path(abs_path).c_str())) {
            while (const dirent *e = ::readdir(dir))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.emplace_back(e->d_name);
            ::closedir(dir);
        }
        // readdir promises no order, so the names are sorted to make comparisons stable.
        std::sort(names.begin(), names.end());
        return names;
    }
    static std::vector<std::string> sorted(std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    }
    // GoogleTest makes a new fixture for each test, so each test starts with a new state. Rows
    // inside one test share it and must reset the error themselves.
    std::unique_ptr<odj_usb_state_t> s = std::make_unique<odj_usb_state_t>();
};

// ---- Step names ------------------------------------------------------------------------------------

TEST_F(UsbDriverTest, EveryStepHasItsName) {
    // The position in this list is the error's value, so a new error needs its name at the same
    // place. "Check Overlay" and "Replace Overlay" stand here twice, once ahead of the gadget role
    // and once ahead of the host role.
    const char *names[] = {
        "Unknown",
        "SysFS Check",
        "geTTY Kill",
        "UDC Unbind",
        "Unlink TTYGS0",
        "Unlink TTYGS1",
        "Unlink UAC2",
        "Unlink MSD",
        "Unlink HID",
        "Unlink MIDI",
        "Remove ConfigFS",
        "Remove TTYGS0",
        "Remove TTYGS1",
        "Remove UAC2",
        "Remove MSD",
        "Remove HID",
        "Remove MIDI",
        "Remove Gadget Strings",
        "Remove G1 Gadget",
        "Check Overlay",
        "Replace Overlay",
        "Set Gadget Role",
        "ConfigFS Check",
        "Add G1 Gadget",
        "Add Gadget Strings",
        "Add Function Dir",
        "Add TTYGS0",
        "Add TTYGS1",
        "Add UAC2",
        "Add MSD",
        "Mount MSD Vol",
        "Add HID",
        "Add MIDI",
        "Add ConfigFS",
        "Link TTYGS0",
        "Link TTYGS1",
        "Link UAC2",
        "Link MSD",
        "Link HID",
        "Link MIDI",
        "Bind UDC",
        "geTTY Check",
        "Check Overlay",
        "Replace Overlay",
        "Set Host Role",
        "Remove ACM Module",
        "Remove Libcomposite Module",
        "Remove TCPCI Module",
        "Remove CI_HDRC Module",
        "Remove USBMISC Module",
    };
    // Stops the build when the enum and the list differ in length; a shorter list would otherwise
    // be read past its end by the loop.
    static_assert(std::size(names) == ODJ_USB_SWITCH_ERR_COUNT);
    for (int e = 0; e < ODJ_USB_SWITCH_ERR_COUNT; ++e)
        EXPECT_STREQ(odj_usb_mode_switch_err_name(odj_usb_mode_switch_error_t(e)), names[e]) << e;
    // The count and -1 are the nearest values outside the names on either side, and both must give
    // a usable string.
    EXPECT_STREQ(odj_usb_mode_switch_err_name(ODJ_USB_SWITCH_ERR_COUNT), "Unknown");
    EXPECT_STREQ(odj_usb_mode_switch_err_name(odj_usb_mode_switch_error_t(-1)), "Unknown");
}

// ---- Health ----------------------------------------------------------------------------------------

TEST_F(UsbDriverTest, HealthChecksFlagTheFirstMissingPiece) {
    // Each row goes through both health checks, so a machine that suits one mode also shows what
    // the other mode complains about. The expected flags are exact values: only the first missing
    // piece is reported, and 0 means healthy.
    const struct {
        const char *machine;
        void (*build)(UsbDriverTest &);
        int gadget_flags;
        int host_flags;
    } rows[] = {
        {"nothing", [](UsbDriverTest &) {}, ODJ_USB_DRIVER_FLAG_GADGET_NO_OVERLAY_DIR,
         ODJ_USB_DRIVER_FLAG_HOST_NO_OVERLAY_DIR},
        {"overlay, no controller", [](UsbDriverTest &t) { t.kernel_ready(); }, ODJ_USB_DRIVER_FLAG_BAD_GADGET_ROLE,
         ODJ_USB_DRIVER_FLAG_BAD_HOST_ROLE},
        {"host up", [](UsbDriverTest &t) { t.host_up(); }, ODJ_USB_DRIVER_FLAG_BAD_GADGET_ROLE, 0},
        {"gadget role, no gadget",
         [](UsbDriverTest &t) {
             t.kernel_ready();
             t.controller("gadget");
         },
         ODJ_USB_DRIVER_FLAG_GADGETFS_MISSING, ODJ_USB_DRIVER_FLAG_BAD_HOST_ROLE},
        {"gadget without functions folder",
         [](UsbDriverTest &t) {
             t.kernel_ready();
             t.controller("gadget");
             // A bare gadget folder gets past the missing-gadget flag, which leaves the functions
             // folder as the first thing found missing.
             mkdirs(G);
         },
         ODJ_USB_DRIVER_FLAG_FUNCTIONFS_MISSING, ODJ_USB_DRIVER_FLAG_BAD_HOST_ROLE},
        {"gadget without functions", [](UsbDriverTest &t) { t.gadget_up({}); }, ODJ_USB_DRIVER_FLAG_NO_GADGET_FUNCTION,
         ODJ_USB_DRIVER_FLAG_BAD_HOST_ROLE},
        {"gadget with HID", [](UsbDriverTest &t) { t.gadget_up({"hid.usb0"}); }, 0, ODJ_USB_DRIVER_FLAG_BAD_HOST_ROLE},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.machine);
        fresh_machine();
        r.build(*this);
        // With all bits set beforehand, the exact comparison passes only if the check overwrites
        // the flags instead of adding to them.
        s->gadget_status._flags = -1;
        s->host_status._flags = -1;
        EXPECT_EQ(odj_usb_update_gadget_driver_health(s.get()), r.gadget_flags == 0);
        EXPECT_EQ(s->gadget_status._flags, r.gadget_flags);
        EXPECT_EQ(odj_usb_update_host_driver_health(s.get()), r.host_flags == 0);
        EXPECT_EQ(s->host_status._flags, r.host_flags);
    }
}

TEST_F(UsbDriverTest, HealthOfTheCurrentMode) {
    // Offline turns the question round: the flags name what is still present, and a machine with
    // nothing on it is the healthy one.
    s->mode_state.mode = ODJ_USB_MODE_OFFLINE;
    odj_usb_gather_driver_health(s.get());
    EXPECT_EQ(s->offline_flags, 0);
    mkdirs(ODJ_USB_GADGET_ROOT);
    odj_usb_gather_driver_health(s.get());
    EXPECT_EQ(s->offline_flags, ODJ_USB_DRIVER_FLAG_OFFLINE_HAS_CONFIGFS);
    // Nothing removes the gadget folder made above, yet the expected value is the debugfs flag
    // alone. Debugfs is therefore looked at first and hides the configfs finding.
    controller("host");
    odj_usb_gather_driver_health(s.get());
    EXPECT_EQ(s->offline_flags, ODJ_USB_DRIVER_FLAG_OFFLINE_HAS_DEBUGFS);

    // The controller is in host role by now but there is no overlay folder, so the expected flag
    // shows that the overlay is checked before the role.
    s->mode_state.mode = ODJ_USB_MODE_HOST;
    s->host_status._flags = -1;
    odj_usb_gather_driver_health(s.get());
    EXPECT_EQ(s->host_status._flags, ODJ_USB_DRIVER_FLAG_HOST_NO_OVERLAY_DIR);
    s->mode_state.mode = ODJ_USB_MODE_GADGET;
    odj_usb_gather_driver_health(s.get());
    EXPECT_EQ(s->gadget_status._flags, ODJ_USB_DRIVER_FLAG_GADGET_NO_OVERLAY_DIR);
}

// ---- Teardown --------------------------------------------------------------------------------------

TEST_F(UsbDriverTest, TeardownEndsOurLoginsUnbindsAndLeavesNoGadget) {
    gadget_up(kAllFunctions);
    // Teardown goes by the current mode's config, not by the one in the switch request.
    put_flags(s->mode_state.gadget_config, {true, true, true, true, true});
    // One process number is enough to make the driver send its kill. The pkill command has no
    // answer set, and its empty output counts as success.
    answer(kGettyRunning, "1201\n");

    ASSERT_TRUE(odj_usb_teardown_gadget(s.get()));
    // The list is exact: one look, one kill and no second look. Both commands name the two gadget
    // ports and the exact process name, which leaves logins on other terminals alone.
    EXPECT_EQ(commands("exec"), (std::vector<std::string>{"exec pgrep -x -t ttyGS0,ttyGS1 getty",
                                                          "exec pkill -x -t ttyGS0,ttyGS1 getty"}));
    EXPECT_TRUE(logged("Killing geTTY"));
    EXPECT_TRUE(logged("Unbinding UDC"));
    EXPECT_FALSE(exists(G));
    EXPECT_EQ(entries(ODJ_USB_GADGET_ROOT), std::vector<std::string>{});
}

TEST_F(UsbDriverTest, TeardownWithoutLoginsOrBindingGoesStraightToTheFunctions) {
    gadget_up({"acm.ttyGS0", "acm.ttyGS1", "mass_storage.0"});
    // Without the UDC file there is no binding to undo, so the unbind step is passed over and its
    // log line must not appear.
    ASSERT_EQ(::unlink(odj_path(G + "/UDC").c_str()), 0);
    put_flags(s->mode_state.gadget_config, {false, false, true, false, true});

    ASSERT_TRUE(odj_usb_teardown_gadget(s.get()));
    // No answer was set for pgrep, so its output is empty, which reads as no logins, and no pkill
    // may follow.
    EXPECT_EQ(commands("exec"), std::vector<std::string>{"exec pgrep -x -t ttyGS0,ttyGS1 getty"});
    EXPECT_TRUE(logged("geTTY not running"));
    EXPECT_FALSE(logged("Killing geTTY"));
    EXPECT_FALSE(logged("Unbinding UDC"));
    EXPECT_FALSE(exists(G));
}

TEST_F(UsbDriverTest, TeardownStopsWhenTheLoginsWillNotEnd) {
    gadget_up({"acm.ttyGS0", "acm.ttyGS1"});
    put_flags(s->mode_state.gadget_config, {false, false, false, false, true});
    answer(kGettyRunning, "1201\n");
    // Any output from pkill is taken as a failure, so an error text is all it needs to stop the
    // teardown.
    answer("pkill", "pkill: killing pid 1201 failed: Operation not permitted\n");

    EXPECT_FALSE(odj_usb_teardown_gadget(s.get()));
    EXPECT_EQ(s->switch_ctx.error, ODJ_USB_SWITCH_ERR_KILL_GETTY_FAILED);
    EXPECT_TRUE(logged("Failed to kill geTTY"));
    EXPECT_EQ(read_file(G + "/UDC"), "ci_hdrc.0\n");  // left in place
    EXPECT_TRUE(exists(G + "/configs/c.1/acm.ttyGS0"));
}

// A stand-up that stopped between making the functions and linking them leaves functions without
// links; the next switch's teardown must still clear the gadget away.
TEST_F(UsbDriverTest, TeardownClearsAHalfBuiltGadget) {
    gadget_up({});
    for (const char *f : {"acm.ttyGS0", "acm.ttyGS1", "mass_storage.0"})
        ASSERT_EQ(odj_configfs_mkdir(odj_path(G + "/functions/" + f).c_str(), 0755), 0);
    // All five flags are on while only three functions exist, so the teardown has to pass over
    // missing functions as well as missing links without raising an error.
    put_flags(s->mode_state.gadget_config, {true, true, true, true, true});

    EXPECT_TRUE(odj_usb_teardown_gadget(s.get()));
    EXPECT_EQ(s->switch_ctx.error, ODJ_USB_SWITCH_ERR_NONE);
    EXPECT_FALSE(exists(G));
}

TEST_F(UsbDriverTest, ModulesComeOutInOrderAndStopAtTheFirstThatStays) {
    // The order is part of the check, since expected commands are taken from the front of this
    // list.
    const std::vector<std::string> all = {"usb_f_acm", "libcomposite", "tcpci", "ci_hdrc_imx", "usbmisc_imx"};
    const struct {
        const char *stays;  // nullptr: every module comes out
        odj_usb_mode_switch_error_t error;
        // Counts the failing module too. For "tcpci" it is 3: usb_f_acm, libcomposite and tcpci
        // are tried, and the two after it are not.
        size_t tried;
    } rows[] = {
        {nullptr, ODJ_USB_SWITCH_ERR_NONE, 5},
        {"usb_f_acm", ODJ_USB_SWITCH_ERR_REMOVE_ACM_FAILED, 1},
        {"libcomposite", ODJ_USB_SWITCH_ERR_REMOVE_LIBCOMPOSITE_FAILED, 2},
        {"tcpci", ODJ_USB_SWITCH_ERR_REMOVE_TCPCI_FAILED, 3},
        {"ci_hdrc_imx", ODJ_USB_SWITCH_ERR_REMOVE_CI_HDRC_IMX_FAILED, 4},
        {"usbmisc_imx", ODJ_USB_SWITCH_ERR_REMOVE_USBMISC_IMX_FAILED, 5},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.stays ? r.stays : "none");
        fresh_machine();
        s->switch_ctx.error = ODJ_USB_SWITCH_ERR_NONE;
        // Every module gets an answer in every row, an empty one meaning that it came out, so the
        // row states the outcome of each command in full.
        for (auto &m : all)
            answer("modprobe -r " + m, r.stays && m == r.stays ? "modprobe: FATAL: Module " + m + " is in use.\n" : "");
        EXPECT_EQ(odj_usb_teardown_driver_mods(s.get()), r.stays == nullptr);
        EXPECT_EQ(s->switch_ctx.error, r.error);
        std::vector<std::string> expected;
        for (size_t i = 0; i < r.tried; ++i) expected.push_back("exec modprobe -r " + all[i]);
        EXPECT_EQ(commands("exec"), expected);
    }
}

// ---- Gadget mode -----------------------------------------------------------------------------------

TEST_F(UsbDriverTest, GadgetModeReplacesTheOverlayAndSetsTheRole) {
    kernel_ready();
    controller("host");
    // The old text has 32 characters and "gadget-overlay" has 14. A write over the old file
    // without cutting it short would leave 18 characters of the old overlay behind, and the
    // comparison would fail.
    write_file(std::string(ODJ_USB_OVERLAY_DIR) + "/dtbo", "an older and longer host overlay");

    ASSERT_TRUE(odj_usb_standup_gadget_mode(s.get()));
    EXPECT_EQ(read_file(std::string(ODJ_USB_OVERLAY_DIR) + "/dtbo"), "gadget-overlay");
    EXPECT_EQ(read_file(ODJ_USB_ROLE_FILE), "gadget");
    EXPECT_EQ(commands("exec"), std::vector<std::string>{"exec modprobe libcomposite"});
}

// Both modes' stand-ups: a fresh overlay, then the controller's role.
TEST_F(UsbDriverTest, ModeStandUpsStopAtTheStepThatFails) {
    const auto gadget = odj_usb_standup_gadget_mode;
    const auto host = odj_usb_standup_host_mode;
    // Each spoil takes away or blocks one thing on a machine that is otherwise complete. Different
    // faults can share a code: a missing port controller reports the same error as a missing
    // overlay file, and a missing gadget subsystem the same as a missing role file.
    const struct {
        const char *fault;
        bool (*step)(odj_usb_state_t *);
        void (*spoil)();
        odj_usb_mode_switch_error_t error;
    } rows[] = {
        {"gadget: the old overlay will not go", gadget, [] { mkdirs(std::string(ODJ_USB_OVERLAY_DIR) + "/held"); },
         ODJ_USB_SWITCH_ERR_GADGET_OVERLAY_DIR_FAILED},
        {"gadget: no overlay file", gadget, [] { ::unlink(odj_path(ODJ_USB_GADGET_OVERLAY).c_str()); },
         ODJ_USB_SWITCH_ERR_GADGET_WRITE_OVERLAY_FAILED},
        {"gadget: no port controller", gadget,
         [] { ::rmdir(odj_path(std::string(ODJ_USB_UDC_CLASS_DIR) + "/ci_hdrc.0").c_str()); },
         ODJ_USB_SWITCH_ERR_GADGET_WRITE_OVERLAY_FAILED},
        {"gadget: no controller role", gadget, [] { odj_fs_remove_dir(odj_path(ODJ_USB_DEBUGFS_DIR).c_str()); },
         ODJ_USB_SWITCH_ERR_SET_GADGET_ROLE_FAILED},
        {"gadget: no gadget subsystem", gadget, [] { ::rmdir(odj_path(ODJ_USB_GADGET_ROOT).c_str()); },
         ODJ_USB_SWITCH_ERR_SET_GADGET_ROLE_FAILED},
        {"host: the old overlay will not go", host, [] { mkdirs(std::string(ODJ_USB_OVERLAY_DIR) + "/held"); },
         ODJ_USB_SWITCH_ERR_HOST_OVERLAY_DIR_FAILED},
        {"host: no overlay file", host, [] { ::unlink(odj_path(ODJ_USB_HOST_OVERLAY).c_str()); },
         ODJ_USB_SWITCH_ERR_HOST_WRITE_OVERLAY_FAILED},
        {"host: no controller role", host, [] { odj_fs_remove_dir(odj_path(ODJ_USB_DEBUGFS_DIR).c_str()); },
         ODJ_USB_SWITCH_ERR_SET_HOST_ROLE_FAILED},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.fault);
        fresh_machine();
        kernel_ready();
        // Starts in a role that neither mode wants, so the same machine serves the gadget rows and
        // the host rows.
        controller("none");
        // Has to come after the machine is built, or building it would put the missing piece back.
        r.spoil();
        s->switch_ctx.error = ODJ_USB_SWITCH_ERR_NONE;
        EXPECT_FALSE(r.step(s.get()));
        EXPECT_EQ(s->switch_ctx.error, r.error);
    }
}

TEST_F(UsbDriverTest, GadgetFunctionsAreTheRequestedOnesLinkedAndBound) {
    const struct {
        const char *request;
        gadget_flags_t flags;
        std::vector<std::string> functions;
    } rows[] = {
        {"shell", {false, false, false, false, true}, {"acm.ttyGS0", "acm.ttyGS1"}},
        {"drive and shell", {false, false, true, false, true}, {"acm.ttyGS0", "acm.ttyGS1", "mass_storage.0"}},
        {"everything", {true, true, true, true, true}, kAllFunctions},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.request);
        fresh_machine();
        g_shells.clear();
        gadget_mode_ready();
        // The stand-up reads its functions from the request; mode_state plays no part here.
        put_flags(s->switch_ctx.request.gadget_config, r.flags);

        ASSERT_TRUE(odj_usb_standup_gadget_functions(s.get()));
        EXPECT_EQ(entries(G + "/functions"), sorted(r.functions));
        for (auto &f : r.functions) {
            char target[4096] = {};
            // readlink does not end the text with a zero. The zeroed buffer and the size less one
            // do that, and a missing link gives -1, which fails the check.
            ASSERT_GT(::readlink(odj_path(G + "/configs/c.1/" + f).c_str(), target, sizeof target - 1), 0) << f;
            EXPECT_EQ(std::string(target), odj_path(G + "/functions/" + f));
        }
        EXPECT_EQ(read_file(G + "/UDC"), "ci_hdrc.0");
        // Two shells for every request, one for each serial port, whatever other functions are
        // asked for.
        EXPECT_EQ(g_shells.size(), 2u);
    }
    // The console's identity and its one configuration.
    EXPECT_EQ(read_file(G + "/idVendor"), "0x1209");
    // These reads come after the loop and so see the last row's gadget, the one with every
    // function.
    EXPECT_EQ(read_file(G + "/idProduct"), "0x0001");
    EXPECT_EQ(read_file(G + "/bcdDevice"), "0x0600");
    EXPECT_EQ(read_file(G + "/bcdUSB"), "0x0200");
    EXPECT_EQ(read_file(G + "/strings/0x409/manufacturer"), "oxel");
    EXPECT_EQ(read_file(G + "/strings/0x409/product"), "oxel DJ console");
    EXPECT_EQ(read_file(G + "/strings/0x409/serialnumber"), "0001");
    EXPECT_EQ(read_file(G + "/configs/c.1/strings/0x409/configuration"), "Config 1: Debug Mode");
    EXPECT_EQ(read_file(G + "/configs/c.1/MaxPower"), "500");
}

TEST_F(UsbDriverTest, TheDriveGadgetExportsThePartitionAndStartsBothLogins) {
    gadget_mode_ready();
    put_flags(s->switch_ctx.request.gadget_config, {false, false, true, false, true});
    // Both marks start as true so that the stand-up's clearing of them can be seen. They belong to
    // an earlier export of the drive and must not carry over to a new one.
    s->gadget_status.msd_has_been_mounted = true;
    s->gadget_status.msd_has_been_unmounted_by_host = true;

    ASSERT_TRUE(odj_usb_standup_gadget_functions(s.get()));
    EXPECT_EQ(read_file(G + "/functions/mass_storage.0/lun.0/file"), "/dev/mmcblk2p4");
    EXPECT_EQ(read_file(G + "/functions/mass_storage.0/lun.0/ro"), "0");
    EXPECT_FALSE(s->gadget_status.msd_has_been_mounted);
    EXPECT_FALSE(s->gadget_status.msd_has_been_unmounted_by_host);

    ASSERT_EQ(g_shells.size(), 2u);
    // Runs the held thread bodies here, one after the other, which is what puts the getty commands
    // on record. The order of the list below is the order in which the ports were launched.
    for (auto &[fn, port] : g_shells) fn(port);
    EXPECT_EQ(commands("tty "), (std::vector<std::string>{"tty ttyGS0 /sbin/getty getty -L 115200 ttyGS0 vt100",
                                                          "tty ttyGS1 /sbin/getty getty -L 115200 ttyGS1 vt100"}));
    EXPECT_TRUE(logged("Launching geTTY: ttyGS0"));
    EXPECT_EQ(commands("exec pgrep"), std::vector<std::string>{"exec " + kGettyRunning});
}

TEST_F(UsbDriverTest, AMountedPartitionIsExportedReadOnly) {
    // A file system written by two machines at once gets damaged, so "ro" must be "1" when the
    // partition is mounted. Only the whole first field of a mounts line counts: the last row has a
    // device whose name merely begins the same, and a tmpfs mounted at that path, and stays at
    // "0".
    const struct {
        const char *mounts;
        const char *ro;
    } rows[] = {
        {"", "0"},
        {"/dev/mmcblk2p1 / ext4 rw 0 0\n/dev/mmcblk2p4 /media/internal ext4 rw 0 0\n", "1"},
        {"/dev/mmcblk2p41 /mnt ext4 rw 0 0\ntmpfs /dev/mmcblk2p4 tmpfs rw 0 0\n", "0"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.mounts);
        fresh_machine();
        // Without this, the read-only message of the second row would still be found in the third.
        clear_lines();
        gadget_mode_ready();
        write_file("/proc/mounts", r.mounts);
        put_flags(s->switch_ctx.request.gadget_config, {false, false, true, false, true});

        ASSERT_TRUE(odj_usb_standup_gadget_functions(s.get()));
        EXPECT_EQ(read_file(G + "/functions/mass_storage.0/lun.0/ro"), r.ro);
        EXPECT_EQ(read_file(G + "/functions/mass_storage.0/lun.0/file"), "/dev/mmcblk2p4");
        // Compares two truth values, so the message must appear when the export is read-only and
        // must be absent when it is not.
        EXPECT_EQ(logged("MSD exported read-only: volume mounted"), std::string(r.ro) == "1");
    }
}

TEST_F(UsbDriverTest, GadgetFunctionsStopAtTheStepThatFails) {
    // Several rows put a folder where the step needs to write a file or make a link, which makes
    // that one operation fail. A null log means that the row expects no particular message. A
    // missing debugfs shows up as a bind failure, the same code as a blocked UDC file.
    const struct {
        const char *fault;
        void (*spoil)(UsbDriverTest &);
        odj_usb_mode_switch_error_t error;
        const char *log;
    } rows[] = {
        {"no gadget subsystem", [](UsbDriverTest &) { ::rmdir(odj_path(ODJ_USB_GADGET_ROOT).c_str()); },
         ODJ_USB_SWITCH_ERR_CONFIGFS_MISSING, nullptr},
        {"drive's read-only switch refused", [](UsbDriverTest &) { mkdirs(G + "/functions/mass_storage.0/lun.0/ro"); },
         ODJ_USB_SWITCH_ERR_MOUNT_MSD_FAILED, nullptr},
        {"a link in the way", [](UsbDriverTest &) { mkdirs(G + "/configs/c.1/acm.ttyGS0"); },
         ODJ_USB_SWITCH_ERR_LINK_TTYGS0_FAILED, "Failed to link ttyGS0: File exists"},
        {"port does not bind", [](UsbDriverTest &) { mkdirs(G + "/UDC"); }, ODJ_USB_SWITCH_ERR_BIND_UDC_FAILED,
         "UDC failed to bind"},
        {"no debugfs", [](UsbDriverTest &) { odj_fs_remove_dir(odj_path(ODJ_USB_DEBUGFS_DIR).c_str()); },
         ODJ_USB_SWITCH_ERR_BIND_UDC_FAILED, nullptr},
        {"logins not running", [](UsbDriverTest &t) { t.answer(kGettyRunning, ""); }, ODJ_USB_SWITCH_ERR_GETTY_FAILED,
         nullptr},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.fault);
        fresh_machine();
        clear_lines();
        g_shells.clear();
        // Sets the answer that says logins are running, so the spoil has to follow it: the last
        // row replaces that answer with an empty one.
        gadget_mode_ready();
        r.spoil(*this);
        put_flags(s->switch_ctx.request.gadget_config, {false, false, true, false, true});
        s->switch_ctx.error = ODJ_USB_SWITCH_ERR_NONE;

        EXPECT_FALSE(odj_usb_standup_gadget_functions(s.get()));
        EXPECT_EQ(s->switch_ctx.error, r.error);
        if (r.log) {
            EXPECT_TRUE(logged(r.log));
        }
        // The logins start only on a bound port.
        EXPECT_EQ(g_shells.size(), r.error == ODJ_USB_SWITCH_ERR_GETTY_FAILED ? 2u : 0u);
    }
}

// What a stand-up builds, the teardown of the same functions clears away.
TEST_F(UsbDriverTest, TeardownUndoesTheStandUp) {
    gadget_mode_ready();
    // MIDI stays off, so the pair is also tried with a function that was never built.
    put_flags(s->switch_ctx.request.gadget_config, {true, false, true, true, true});
    ASSERT_TRUE(odj_usb_standup_gadget_functions(s.get()));
    // The test copies the request into the current mode itself, because the stand-up reads one and
    // the teardown the other. Without the copy the teardown would not know which functions to take
    // away.
    s->mode_state.gadget_config = s->switch_ctx.request.gadget_config;

    ASSERT_TRUE(odj_usb_teardown_gadget(s.get()));
    EXPECT_FALSE(exists(G));
}

// ---- Host mode -------------------------------------------------------------------------------------

TEST_F(UsbDriverTest, HostModeReplacesTheOverlayAndSetsTheRole) {
    kernel_ready();
    controller("gadget");
    // Longer than "host-overlay", so text left over from the old file would show in the
    // comparison.
    write_file(std::string(ODJ_USB_OVERLAY_DIR) + "/dtbo", "an older and longer gadget overlay");

    ASSERT_TRUE(odj_usb_standup_host_mode(s.get()));
    EXPECT_EQ(read_file(std::string(ODJ_USB_OVERLAY_DIR) + "/dtbo"), "host-overlay");
    EXPECT_EQ(read_file(ODJ_USB_ROLE_FILE), "host");
    // The empty prefix matches every recorded command, so this says that host mode runs none,
    // where gadget mode loads libcomposite.
    EXPECT_EQ(commands(""), std::vector<std::string>{});
}

// ---- Serial shells ---------------------------------------------------------------------------------

TEST_F(UsbDriverTest, AShellThreadRunsGettyOnItsPort) {
    // The thread body takes its port name as a void pointer, so the const has to be cast away for
    // the call. It is called directly, with no thread involved.
    static const char port[] = "ttyGS1";
    EXPECT_EQ(odj_usb_shell_thread_main(const_cast<char *>(port)), nullptr);
    EXPECT_EQ(commands("tty "), std::vector<std::string>{"tty ttyGS1 /sbin/getty getty -L 115200 ttyGS1 vt100"});
    EXPECT_TRUE(logged("Launching geTTY: ttyGS1"));
}

TEST_F(UsbDriverTest, OnlyLoginsOnOurOwnPortsCount) {
    // With no answer set, pgrep prints nothing, and that means no login is running.
    EXPECT_FALSE(odj_usb_shell_is_running());
    answer(kGettyRunning, "733\n");
    EXPECT_TRUE(odj_usb_shell_is_running());
    // Two calls give two commands, so the result is asked for afresh each time and not remembered.
    EXPECT_EQ(commands("exec"), std::vector<std::string>(2, "exec " + kGettyRunning));

    // A null launcher must be accepted by the launch call, which then starts nothing. TearDown
    // puts the real launcher back.
    odj_usb_test_hooks().shell_launcher = nullptr;  // none starts
    odj_usb_shell_launch();
    EXPECT_EQ(commands("tty "), std::vector<std::string>{});
}

}  // namespace
