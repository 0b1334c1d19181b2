// The files, USB and settings panels, end to end on the console simulator in lockstep. A long press
// of the jog slides the panel deck out; FN 3 steps to the file browser: "Oxel", a folder the test
// made, a text file opened for reading; another file's delete declined, then confirmed. FN 3 on to
// the USB panel, the port a gadget since start-up: "Host" switches it, and the host page lists a
// drive and an audio interface that the test laid out in the kernel's USB files; the browser's
// device row gains the drive (not the interface). "Gadget", then "Drive Mode" brings up the drive
// view, whose Exit gives the panel the controls back. FN 3 on to the settings panel: the UI page's
// refresh rate goes from 115 Hz to the 60 Hz row (62 Hz run) and "Show BPM" turns on, so the
// artist's song rows show their tempo once the deck is in again. The test plays the USB manager's
// kernel only by the files it laid out; the run holds while the manager's thread switches.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dj_sim_run.h"
#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/platform/odj_platform_pc.h"
#include "oxeldj/system/odj_settings.h"
#include "oxeldj/system/usb/odj_usb.h"
#include "oxeldj/system/usb/odj_usb_driver.h"
#include "sim_test_frames.h"
#include "sim_test_run.h"
#include "starter_song.h"
#include "support/odj_test_root.h"
#include "usb/usb_device_list_text.h"

// Its own namespace: the e2e files are built in one unit.
namespace files_usb_settings {
namespace {

using dj_sim::jog_rows;
using dj_sim::tap;
using sim_test::Frame;

const starter_song_recipe_t kSong{"Beta Two", "Beta", "House", 124.0f, ODJ_LIBRARY_KEY_AM, 20.0, 0, 0, {}};

const std::string kFolder = "/media/internal/panel-test";
const std::string kNotes = kFolder + "/notes.txt";
const std::string kDoomed = kFolder + "/doomed.txt";
const std::string kDriveMount = "/media/usb0";

// The kernel's list of attached devices: an audio interface and a drive behind the root hub.
const std::string kDevices = kRootHub + kInterface + kDrive;

void write_file(const std::string &console_path, const std::string &text) {
    std::filesystem::create_directories(std::filesystem::path(odj_path(console_path)).parent_path());
    std::ofstream(odj_path(console_path)) << text;
}

// What a command prints, for the program in its own process: a file under the root's canned
// answers, its first line the command's prefix.
void canned_answer(const std::string &name, const std::string &prefix, const std::string &output) {
    write_file("/.platform/popen/" + name, prefix + "\n" + output);
}

// The console's USB port as the kernel shows it, a host: configfs, the controller's class and the
// two overlays, the controller's debugfs folder with its role, and the devices a host finds.
void lay_out_usb_port() {
    for (const std::string dir : {ODJ_USB_OVERLAY_DIR, ODJ_USB_GADGET_ROOT, ODJ_USB_TYPEC_DIR})
        std::filesystem::create_directories(odj_path(dir));
    std::filesystem::create_directories(odj_path(std::string(ODJ_USB_UDC_CLASS_DIR) + "/" + ODJ_USB_CONTROLLER_NAME));
    write_file(ODJ_USB_GADGET_OVERLAY, "gadget-overlay");
    write_file(ODJ_USB_HOST_OVERLAY, "host-overlay");
    write_file(ODJ_USB_ROLE_FILE, "host\n");
    write_file(ODJ_USB_DEVICES_FILE, kDevices);
    // The drive's partition is mounted; udev knows its serial; the serial consoles answer.
    canned_answer("findmnt", "findmnt -rn --output=SOURCE,TARGET", "/dev/sda1 " + kDriveMount + "\n");
    canned_answer("udevadm", "udevadm info -n /dev/sda", "N: sda\nE: ID_SERIAL_SHORT=4C5300012304\n");
    canned_answer("pgrep", "pgrep", "1234\n");
    write_file(kDriveMount + "/set.txt", "on the drive\n");
}

// The names of a folder's entries as the file system lists them, without the dot names: the rows
// of the browser's listing, in order.
std::vector<std::string> listed(const std::string &console_dir) {
    std::vector<std::string> names;
    if (DIR *dir = opendir(odj_path(console_dir).c_str())) {
        while (const dirent *e = readdir(dir))
            if (e->d_name[0] != '.') names.emplace_back(e->d_name);
        closedir(dir);
    }
    return names;
}
int row_of(const std::vector<std::string> &names, const std::string &name) {
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return int(i);
    return -1;
}

// The frame period the program runs at now, from the lockstep clock of the panel window: while the
// run holds after a snap, the main thread sleeps in the sleep that follows its last frame, which
// began at the program's time now and is one frame period long. 0 when the window cannot be read.
uint64_t frame_period_ns() {
    const int fd = open(odj_platform_window_file(ODJ_PC_PANEL_WINDOW_ADDR).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    void *map = mmap(nullptr, ODJ_PC_PANEL_WINDOW_SIZE, PROT_READ, MAP_SHARED, fd, 0);
    close(fd);
    if (map == MAP_FAILED) return 0;
    const auto *panel = static_cast<const odj_pc_panel_window_t *>(map);
    const odj_pc_lockstep_member_t &main = panel->members[ODJ_PC_LOCKSTEP_MAIN];
    const bool asleep = main.state.load() == ODJ_PC_MEMBER_ASLEEP;
    const uint64_t wake = main.wake_ns.load(), now = panel->now_ns.load();
    munmap(map, ODJ_PC_PANEL_WINDOW_SIZE);
    return asleep && wake > now ? wake - now : 0;
}
constexpr uint64_t period_ns(int hz) { return 1'000'000'000ull / uint64_t(hz); }

// Whether a command line starting with `prefix` was recorded ("exec findmnt").
bool recorded(const std::string &prefix) {
    for (const std::string &line : odj_platform_recorded_commands())
        if (line.rfind(prefix, 0) == 0) return true;
    return false;
}

int setting_int(int id, int missing) {
    odj_setting_ptr s(odj_setting_get(id));
    return s ? s->i_val : missing;
}

class FilesUsbAndSettingsPanelsOnSimulator : public OdjRootTest {};

TEST_F(FilesUsbAndSettingsPanelsOnSimulator, BrowseReadDeleteSwitchThePortAndSetTheDisplayAndTheSongRows) {
    ASSERT_EQ(odj_settings_init(), ODJ_ERROR_OKAY);
    ASSERT_EQ(odj_setting_set_int(ODJ_SETTING_REFRESH_RATE, ODJ_SETTING_REFRESH_RATE_115), ODJ_ERROR_OKAY);
    ASSERT_EQ(odj_setting_set_int(ODJ_SETTING_USB_INIT_OPTION, ODJ_SETTING_USB_INIT_GADGET), ODJ_ERROR_OKAY);
    ASSERT_EQ(odj_setting_set_bool(ODJ_SETTING_LIB_MENU_SHOW_BPM, false), ODJ_ERROR_OKAY);
    ASSERT_EQ(odj_library_open_db(), ODJ_HEALTH_STATUS_OKAY);
    char song_id[ODJ_LIBRARY_ID_SIZE] = {};
    ASSERT_EQ(starter_song_add(kSong, song_id), STARTER_SONG_STORED);
    (void)odj_library_close_db();
    write_file(kNotes, "hello from the notes\nsecond line\n");
    write_file(kDoomed, "to be deleted\n");
    // Every folder the run makes on the storage is there before the listing is read.
    std::filesystem::create_directories(odj_path("/media/internal/logs"));
    lay_out_usb_port();
    const std::vector<std::string> storage = listed("/media/internal"), folder = listed(kFolder);
    const int folder_row = row_of(storage, "panel-test"), notes_row = row_of(folder, "notes.txt"),
              doomed_row = row_of(folder, "doomed.txt");
    ASSERT_GE(folder_row, 0);
    ASSERT_GE(notes_row, 0);
    ASSERT_GE(doomed_row, 0);

    // A listing's rows: Back, then the entries from 1 on. A file row's option strip opens on "open";
    // six options on, "delete". The delete question opens on Cancel, Okay one to the right.
    std::string g = "wait 1500\n";
    // The song rows of the artist, before "Show BPM": Artists, the artist, back up to Artists.
    g += jog_rows(1) + tap("JOG") + "wait 500\n" + tap("JOG") + "wait 500\nsnap songs-plain\n" + dj_sim::back();
    const std::string long_press = "press JOG\nwait 700\nrelease JOG\nwait 600\n";
    g += long_press + tap("FN3") + "wait 600\nsnap devices\n";
    // "Oxel", the test's folder, the notes opened from the row's option strip and closed by NAV.
    g += tap("JOG") + "wait 500\nsnap storage\n" + jog_rows(1 + folder_row) + tap("JOG") + "wait 500\nsnap folder\n";
    const std::string open = tap("JOG") + "wait 200\n" + tap("JOG") + "wait 600\n";
    const std::string remove = tap("JOG") + "turn JOG 30\nwait 200\n" + tap("JOG") + "wait 600\n";
    g += jog_rows(1 + notes_row) + open + "snap notes\n" + tap("NAV") + "wait 500\n";
    g += jog_rows(doomed_row - notes_row) + remove + "snap delete-asked\n";
    g += tap("JOG") + "wait 500\nsnap declined\nhold declined\n";
    g += remove + jog_rows(1) + "snap delete-okay\n" + tap("JOG") + "wait 500\nsnap deleted\nhold deleted\n";
    // The USB panel, the port a gadget since start-up: Host, switching, the host page once the port
    // is a host and the manager has found its devices.
    g += tap("FN3") + "wait 600\nsnap usb-gadget-first\n" + jog_rows(1) + tap("JOG") + "snap switching\n";
    g += "wait 6000\nhold to-host\nwait 1500\nsnap host\n";
    g += tap("FN1") + "wait 600\nsnap devices-with-drive\n" + tap("FN3") + "wait 600\n";
    g += jog_rows(2) + "snap gadget-chosen\n" + tap("JOG") + "wait 6000\nhold to-gadget\nwait 500\nsnap gadget\n";
    // Drive Mode: the drive view, its Exit once the drive is offered; the port goes back to a plain
    // gadget, the view closes and the panel has the controls again. (Each switch ends with the mode
    // reached stored, which the test has just put out of the way.)
    g += "turn JOG 40\nwait 300\n" + jog_rows(-1) + "hold drive-asked\n" + tap("JOG") + "wait 6000\nhold drive-on\n";
    g += "wait 600\nsnap drive-view\nhold drive-exit\n" + jog_rows(1) + tap("JOG") +
         "wait 6000\nhold drive-off\nwait 1500\nsnap gadget-again\n";
    // Settings: UI, the refresh rate, Show BPM.
    g += tap("FN3") + "wait 600\n" + tap("JOG") + "wait 500\nsnap ui-page\n";
    g += jog_rows(1) + tap("JOG") + "wait 500\nsnap refresh\nhold refresh\n";
    g += jog_rows(2) + tap("JOG") + "wait 500\nsnap show-bpm\nhold show-bpm\n";
    // The deck in again: the artist's songs with their tempo.
    g += tap("NAV") + "wait 500\n" + long_press + tap("JOG") + "wait 500\nsnap songs-bpm\n";

    const dj_sim::Run run = dj_sim::Run::start(root(), g);

    run.at_hold("declined", [&] {
        EXPECT_TRUE(std::filesystem::exists(odj_path(kDoomed))) << "Cancel keeps it";
        EXPECT_EQ(frame_period_ns(), period_ns(115)) << "the stored rate, 0";
    });
    run.at_hold("deleted", [&] {
        EXPECT_FALSE(std::filesystem::exists(odj_path(kDoomed))) << "Okay deletes it";
        EXPECT_TRUE(std::filesystem::exists(odj_path(kNotes)));
    });
    // The manager carries the switch out on its own thread, on the program's time: the script lets
    // that pass before it holds (the test still waits a while for a slow machine's manager).
    auto until = [&](auto &&done, const char *what) {
        for (int i = 0; i < 1200 && !done() && run.running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_TRUE(done()) << what;
    };
    auto until_mode = [&](odj_usb_mode_t mode) {
        until([&] { return setting_int(ODJ_SETTING_USB_PREV_MODE, -1) == mode; }, odj_usb_mode_name(mode));
    };
    // The drive is offered while the gadget has its mass-storage function.
    const std::string drive_function = odj_path(std::string(ODJ_USB_GADGET_DIR) + "/functions/mass_storage.0");
    auto drive_offered = [&] { return std::filesystem::exists(drive_function); };
    // The drive's mount point is looked up once the manager has found the devices.
    run.at_hold("to-host", [&] {
        until_mode(ODJ_USB_MODE_HOST);
        until([] { return recorded("exec findmnt"); }, "the drive's mount point looked up");
    });
    run.at_hold("to-gadget", [&] { until_mode(ODJ_USB_MODE_GADGET); });
    auto forget_mode = [] {
        ASSERT_EQ(odj_setting_set_int(ODJ_SETTING_USB_PREV_MODE, ODJ_USB_MODE_OFFLINE), ODJ_ERROR_OKAY);
    };
    run.at_hold("drive-asked", forget_mode);
    run.at_hold("drive-on", [&] {
        until_mode(ODJ_USB_MODE_GADGET);
        EXPECT_TRUE(drive_offered());
    });
    run.at_hold("drive-exit", forget_mode);
    run.at_hold("drive-off", [&] {
        until_mode(ODJ_USB_MODE_GADGET);
        EXPECT_FALSE(drive_offered());
    });
    run.at_hold("refresh", [&] {
        EXPECT_EQ(setting_int(ODJ_SETTING_REFRESH_RATE, -1), ODJ_SETTING_REFRESH_RATE_60);
        EXPECT_EQ(frame_period_ns(), period_ns(62)) << "the row reads 60 Hz; the display runs at 62";
    });
    run.at_hold("show-bpm", [&] {
        odj_setting_ptr s(odj_setting_get(ODJ_SETTING_LIB_MENU_SHOW_BPM));
        ASSERT_TRUE(s);
        EXPECT_TRUE(s->b_val);
    });
    EXPECT_EQ(sim_test_wait(run.pid, std::chrono::seconds(300)), 0) << "the script runs to its end";

    // ---- The screen ----------------------------------------------------------------------------
    auto lit = [&](const char *snap, int x0, int y0, int x1, int y1) {
        const Frame f = run.frame(snap);
        EXPECT_FALSE(f.grey.empty()) << snap;
        return f.grey.empty() ? 0 : sim_test::lit_pixels(f, x0, y0, x1, y1);
    };
    // The device row: "Oxel" and "Linux"; the drive joins them at x 109 once the port is a host
    // (the audio interface does not).
    EXPECT_EQ(lit("devices", 109, 10, 128, 50), 0);
    EXPECT_GT(lit("devices-with-drive", 109, 10, 128, 50), 20) << sim_test::as_text(run.frame("devices-with-drive"));
    // The notes, read: their two lines at the top of the log view.
    EXPECT_GT(lit("notes", 0, 5, 128, 25), 100) << sim_test::as_text(run.frame("notes"));
    // The question, over the listing; the listing keeps the deleted file's row until it is made anew.
    EXPECT_GT(lit("delete-asked", 20, 20, 110, 60), 150) << sim_test::as_text(run.frame("delete-asked"));
    EXPECT_EQ(lit("deleted", 0, 15, 128, 40), lit("declined", 0, 15, 128, 40));
    // "Switching" with its wait bar, then the host page with its devices below the divider.
    EXPECT_GT(lit("switching", 0, 5, 128, 25), 150) << sim_test::as_text(run.frame("switching"));
    EXPECT_LT(lit("switching", 0, 35, 128, 60), 10) << sim_test::as_text(run.frame("switching"));
    EXPECT_GT(lit("host", 0, 30, 128, 64), 150) << sim_test::as_text(run.frame("host"));
    // The drive view, over the gadget page, and the gadget page again once it has closed.
    EXPECT_GT(lit("drive-view", 15, 10, 115, 60), 150) << sim_test::as_text(run.frame("drive-view"));
    EXPECT_EQ(lit("gadget-again", 0, 0, 128, 64), lit("gadget", 0, 0, 128, 64))
        << sim_test::as_text(run.frame("gadget-again"));
    // The artist's song row gains its tempo at the right, where its bar ran on before.
    const Frame plain = run.frame("songs-plain"), with_bpm = run.frame("songs-bpm");
    ASSERT_FALSE(plain.grey.empty() || with_bpm.grey.empty());
    int changed = 0;
    for (int y = 15; y < 28; ++y)
        for (int x = 105; x < 128; ++x) changed += plain.at(x, y) != with_bpm.at(x, y);
    EXPECT_GT(changed, 40) << sim_test::as_text(plain) << sim_test::as_text(with_bpm);
}

}  // namespace
}  // namespace files_usb_settings
