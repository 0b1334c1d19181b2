// An OS update, end to end on the console simulator in lockstep. The test lays out what the
// platform's mount script would mount at /mnt/update (the update's record and images), the update's
// image file in the installers folder and the recovery partition of the system installed at
// /mnt/recovery. A long press of the jog slides the panel deck out, FN 3 steps to the settings
// panel; "System", "VeltoOS": the OS page. "Update", the image in the browser: checked, the page
// offers "Install Version" 1.2.0 r57; Okay on the confirmation starts the install. The worker runs
// on its own thread, so the test paces it: the bootloader image is a pipe that the test feeds while
// the run holds on "Verifying Updates...", and the run goes on once the worker has let the update
// volume go. "Installation Complete."; its Okay syncs and restarts the console. The recovery
// partition, its flags, the backups and the installed record are read afterwards.
#include <SDL2/SDL_ttf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "dj_sim_run.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/platform/odj_platform_pc.h"
#include "oxeldj/system/odj_settings.h"
#include "oxeldj/ui/font/odj_font.h"
#include "panel/os_update_fixture.h"
#include "sim_test_frames.h"
#include "sim_test_run.h"
#include "support/odj_test_root.h"

// Its own namespace: the e2e files are built in one unit.
namespace os_update {
namespace {

using dj_sim::jog_rows;
using dj_sim::tap;
using sim_test::Frame;
using namespace os_update_fixture;

const std::string kImage = "/media/internal/installers/velto-1.2.0.img";
const std::string kUnmount = "exec /root/boot/unmount_reset_partition.sh";

// From the deck's first panel to the OS page: FN 3 steps on to the settings panel (the fifth), its
// second row "System", and the System page's fifth row "VeltoOS" (its rows from the top: "Reboot",
// "Factory Reset", "Boot Mode", "+ Install Apps", "VeltoOS"; the first selected when it opens).
std::string to_the_os_page() {
    std::string g;
    for (int i = 0; i < 3; ++i) g += tap("FN3") + "wait 600\n";
    g += jog_rows(1) + tap("JOG") + "wait 600\n";
    g += jog_rows(4) + tap("JOG") + "wait 600\n";
    return g;
}

// ---- texts on the screen --------------------------------------------------------------------------

// A text as the font renders it, cropped to its ink.
struct ink_t {
    int w = 0, h = 0;
    std::vector<bool> on;
};
ink_t text_ink(const std::string &text, odj_font_t font) {
    ink_t ink;
    SDL_Surface *s = TTF_RenderText_Solid(odj_font(font), text.c_str(), SDL_Color{255, 255, 255, 255});
    if (!s) return ink;
    const auto *px = static_cast<const uint8_t *>(s->pixels);
    int x0 = s->w, y0 = s->h, x1 = -1, y1 = -1;
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x)
            if (px[y * s->pitch + x]) {
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
    if (x1 >= 0) {
        ink.w = x1 - x0 + 1;
        ink.h = y1 - y0 + 1;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) ink.on.push_back(px[y * s->pitch + x] != 0);
    }
    SDL_FreeSurface(s);
    return ink;
}
// Whether the frame shows the text whole somewhere: its ink lit on black, or dark on a lit row.
bool shows(const Frame &f, const std::string &text, odj_font_t font) {
    const ink_t ink = text_ink(text, font);
    if (f.grey.empty() || ink.w == 0) return false;
    for (int y = 0; y + ink.h <= sim_test::H; ++y)
        for (int x = 0; x + ink.w <= sim_test::W; ++x)
            for (const bool dark : {false, true}) {
                bool match = true;
                for (int j = 0; j < ink.h && match; ++j)
                    for (int i = 0; i < ink.w && match; ++i)
                        match = ink.on[size_t(j * ink.w + i)] == ((f.at(x + i, y + j) != sim_test::BLACK) != dark);
                if (match) return true;
            }
    return false;
}

// ---- the run --------------------------------------------------------------------------------------

std::vector<std::string> scripts_run() {
    std::vector<std::string> out;
    for (const std::string &line : odj_platform_recorded_commands())
        if (line.rfind("exec /root/boot/", 0) == 0) out.push_back(line);
    return out;
}
size_t unmounts() {
    const std::vector<std::string> s = scripts_run();
    return size_t(std::count(s.begin(), s.end(), kUnmount));
}

// Hands the worker, blocked on the pipe, the bytes the record's checksum was taken of; false when
// the run ended first.
bool feed_pipe(const dj_sim::Run &run, const std::string &pipe, const std::string &bytes) {
    int fd = -1;
    while ((fd = ::open(odj_path(pipe).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 && errno == ENXIO &&
           run.running())
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (fd < 0) return false;
    const bool whole = ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    ::close(fd);
    return whole;
}

class OsUpdateOnSimulator : public OdjRootTest {};

TEST_F(OsUpdateOnSimulator, AnUpdateIsCheckedConfirmedInstalledAndTheConsoleRestarts) {
    ASSERT_EQ(odj_settings_init(), ODJ_ERROR_OKAY);
    const odj_os_sysreg_t old = lay_out_recovery();
    const update_layout layout;
    const odj_os_sysreg_t update = lay_out_update(layout);
    put_file(kImage, "the update's file system image\n");

    const std::string long_press = "press JOG\nwait 700\nrelease JOG\nwait 600\n";
    std::string g = "wait 1500\n" + long_press + to_the_os_page() + "snap os-page\n";
    // Update, the image (the browser's rows: Back, then the folder's files).
    g +=
        tap("JOG") + "wait 600\nsnap browser\n" + jog_rows(1) + tap("JOG") + "wait 600\nsnap accepted\nhold accepted\n";
    // Install Version; the confirmation opens on Cancel, Okay one to the right.
    g += tap("JOG") + "wait 600\n" + jog_rows(1) + "snap confirm\n" + tap("JOG") + "wait 800\nsnap verifying\n";
    g += "hold verifying\nwait 800\nsnap complete\n" + tap("JOG") + "wait 300\nhold restarted\n";

    const dj_sim::Run run = dj_sim::Run::start(root(), g);
    ASSERT_FALSE(odj_font_init()) << "the fonts the program draws with";

    const std::string bootloader = on_update(layout.names[kBoot]);
    run.at_hold("accepted", [&] {
        EXPECT_EQ(scripts_run(),
                  (std::vector<std::string>{"exec /root/boot/mount_reset_partition.sh " + kImage, kUnmount}));
        // From here on the bootloader image is a pipe: the worker's check waits on it.
        std::filesystem::remove(odj_path(bootloader));
        ASSERT_EQ(::mkfifo(odj_path(bootloader).c_str(), 0600), 0);
    });
    run.at_hold("verifying", [&] {
        EXPECT_FALSE(is_there(in_recovery("update_fs"))) << "nothing is written before the check";
        EXPECT_TRUE(feed_pipe(run, bootloader, layout.bytes[kBoot]));
        // The worker lets the update volume go once its final phase is out.
        while (unmounts() < 2 && run.running()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(unmounts(), 2u);
    });
    run.at_hold("restarted", [&] {
        const std::vector<std::string> all = odj_platform_recorded_commands();
        ASSERT_GE(all.size(), 2u);
        EXPECT_EQ(std::vector<std::string>(all.end() - 2, all.end()), (std::vector<std::string>{"sync ", "reboot "}));
        EXPECT_EQ(scripts_run().back(), kUnmount);
    });
    EXPECT_EQ(sim_test_wait(run.pid, std::chrono::seconds(300)), 0) << "the script runs to its end";

    // ---- what the install left ------------------------------------------------------------------
    EXPECT_EQ(file_bytes(in_recovery("linux_img.gz")), layout.bytes[kLinux]);
    EXPECT_EQ(file_bytes(in_recovery("rootfs_img.gz")), layout.bytes[kRootfs]);
    EXPECT_EQ(file_bytes(in_recovery("update_li")), std::string("true\0", 5));
    EXPECT_EQ(file_bytes(in_recovery("update_fs")), std::string("true\0", 5));
    for (int i = 0; i < kImages; ++i) EXPECT_EQ(file_bytes(in_backup(kRecoveryNames[i])), kOldBytes[i]);
    EXPECT_EQ(file_bytes(in_backup("sysreg")), record_bytes(old));
    odj_os_sysreg_t installed = old;
    set_text(installed.version_minor, "2");
    set_text(installed.version_build, "57");
    set_text(installed.version_build_desc, "Spring");
    set_text(installed.linux_sum, update.linux_sum);
    set_text(installed.rootfs_sum, update.rootfs_sum);
    EXPECT_EQ(file_bytes(ODJ_REGISTRY_OS_SYSREG), record_bytes(installed));
    EXPECT_EQ(file_bytes(in_recovery("sysreg")), record_bytes(installed));

    // ---- the screen -----------------------------------------------------------------------------
    struct seen {
        const char *snap;
        std::string text;
        odj_font_t font;
    };
    const seen texts[] = {
        {"os-page", "1.0.0 r12", ODJ_FONT_6},
        {"os-page", "Winter", ODJ_FONT_6},
        {"accepted", "Install Version", ODJ_FONT_6},
        {"accepted", "1.2.0 r57", ODJ_FONT_6},
        {"confirm", "Cancel", ODJ_FONT_6},
        {"verifying", "Installing", ODJ_FONT_6_CAPS},
        {"verifying", "Spring", ODJ_FONT_6},
        {"verifying", "1.2.0", ODJ_FONT_12_CAPS},
        {"verifying", "Verifying Updates...", ODJ_FONT_6},
        {"complete", "Reboot now.", ODJ_FONT_6},
    };
    for (const seen &t : texts) {
        const Frame f = run.frame(t.snap);
        EXPECT_TRUE(shows(f, t.text, t.font)) << t.snap << ": " << t.text << sim_test::as_text(f);
    }
}

}  // namespace
}  // namespace os_update
