// The widget layer end to end on the console simulator, in lockstep: widget-demo shows the volume
// meter after a VOL turn, the live log with a line logged by another thread, a notification sent
// from that thread, and a screenshot whose BMP file holds the frame the simulator snapped.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "demo_readme_run.h"
#include "sim_test_frames.h"
#include "sim_test_run.h"
#include "support/odj_test_root.h"

namespace fs = std::filesystem;

namespace sim_test {

namespace {

// The volume meter's column band at the right edge, and the log's rows: the newest line at y 55,
// the one before it 8 rows higher. The notification sits from y 56 down.
constexpr int kVolumeLeft = 114;
constexpr int kNewestLogRow = 55, kLogRowStep = 8;
constexpr int kNotifyTop = 56;

// The grey levels the display shows of a BMP file's pixels; empty when it cannot be read.
Frame read_bmp_as_shown(const std::string &path) {
    Frame f;
    SDL_Surface *loaded = SDL_LoadBMP(path.c_str());
    if (!loaded) return f;
    SDL_Surface *argb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(loaded);
    if (!argb) return f;
    if (argb->w == W && argb->h == H) {
        f.grey.resize(size_t(W) * H);
        for (int y = 0; y < H; ++y) {
            const auto *row =
                reinterpret_cast<const uint32_t *>(static_cast<const uint8_t *>(argb->pixels) + y * argb->pitch);
            // The display keeps the top four bits of the low byte: 16 grey levels.
            for (int x = 0; x < W; ++x) f.grey[size_t(y) * W + x] = uint8_t(((row[x] & 0xFF) >> 4) * 0x11);
        }
    }
    SDL_FreeSurface(argb);
    return f;
}

}  // namespace

class WidgetDemoOnSimulator : public OdjRootTest {};

TEST_F(WidgetDemoOnSimulator, ShowsVolumeLogNotificationAndSavesAScreenshotOfTheFrame) {
    const std::string console_root = root(), frames = root() + "/frames";
    std::error_code ec;
    fs::create_directories(console_root + "/root", ec);
    fs::copy(ODJ_RES_DIR, console_root + "/root/res", fs::copy_options::recursive, ec);
    ASSERT_FALSE(ec) << "the built resources are needed: " << ODJ_RES_DIR;

    const std::string script = root() + "/gestures.txt";
    std::ofstream(script) << "wait 500\nsnap start\n"
                             "turn VOL 3\nwait 400\nsnap volume\n"
                             "wait 3000\nsnap volume_gone\n"
                             // NAV held with FN 1: the log.
                             "press NAV\npress FN1\nrelease FN1\nrelease NAV\nwait 300\nsnap log\n"
                             // The jog: the worker logs a line and sends a notification.
                             "press JOG\nrelease JOG\nwait 400\nsnap worker\n"
                             "wait 3000\nsnap notification_gone\n"
                             // NAV held with VOL: a screenshot of the next frame.
                             "press NAV\npress VOL\nrelease VOL\nrelease NAV\nwait 400\nsnap captured\n";
    const std::string out = root() + "/out.txt";
    ASSERT_EQ(sim_test_run({ODJ_CONSOLE_SIM_EXE, "--root", console_root, "--headless", "--script", script, "--frames",
                            frames, "--", ODJ_WIDGET_DEMO_EXE},
                           out),
              0);
    std::stringstream printed;
    printed << std::ifstream(out).rdbuf();
    SCOPED_TRACE(printed.str());
    EXPECT_NE(printed.str().find("widget-demo: ready"), std::string::npos);
    EXPECT_NE(printed.str().find("the worker logged a line"), std::string::npos);
    EXPECT_NE(printed.str().find("saving screenshot:"), std::string::npos);

    auto snap = [&](const char *name) {
        Frame f = read_png(frames + "/" + name + ".png");
        EXPECT_FALSE(f.grey.empty()) << name;
        return f;
    };
    const Frame start = snap("start"), volume = snap("volume"), volume_gone = snap("volume_gone"), log = snap("log"),
                worker = snap("worker"), notification_gone = snap("notification_gone"), captured = snap("captured");
    if (HasFailure()) return;

    // The volume meter slides in at the right edge while VOL turns, and leaves again.
    EXPECT_EQ(lit_pixels(start, kVolumeLeft, 0, W, H), 0);
    EXPECT_GT(lit_pixels(volume, kVolumeLeft, 0, W, H), 40);
    EXPECT_EQ(lit_pixels(volume_gone, kVolumeLeft, 0, W, H), 0);

    // The log opens with its own first line at the bottom row.
    EXPECT_EQ(lit_pixels(volume_gone, 0, kNewestLogRow - kLogRowStep, 40, H), 0);
    EXPECT_GT(lit_pixels(log, 0, kNewestLogRow, 40, kNewestLogRow + kLogRowStep), 5);
    // The worker's line pushed it up one row of text: the same pixels, 8 rows higher.
    int moved = 0, same = 0;
    for (int y = kNewestLogRow; y < kNewestLogRow + kLogRowStep; ++y)
        for (int x = 0; x < 40; ++x) {
            moved += log.at(x, y) != BLACK;
            same += log.at(x, y) != BLACK && worker.at(x, y - kLogRowStep) == log.at(x, y);
        }
    EXPECT_GT(moved, 0);
    EXPECT_EQ(same, moved) << "the first line moved up when the worker's line arrived";
    // Its notification covers the bottom rows until it leaves; the worker's line is read there then.
    EXPECT_NE(lit_pixels(worker, 0, kNotifyTop, W, H), lit_pixels(notification_gone, 0, kNotifyTop, W, H));
    EXPECT_GT(lit_pixels(notification_gone, 0, kNewestLogRow, W, H), lit_pixels(log, 0, kNewestLogRow, W, H))
        << "the worker's line is longer than \"LOG\"";

    // The screenshot: numbered 001, holding the frame the simulator showed before it (nothing on
    // the screen moved in between), and named by a notification afterwards.
    const Frame shot = read_bmp_as_shown(console_root + "/media/internal/.developer/screencap/oxel_screencap_001.bmp");
    ASSERT_FALSE(shot.grey.empty()) << "the screenshot file is a 128 x 64 BMP";
    int differing = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) differing += shot.at(x, y) != notification_gone.at(x, y);
    EXPECT_EQ(differing, 0);
    EXPECT_NE(lit_pixels(captured, 0, kNotifyTop, W, H), lit_pixels(notification_gone, 0, kNotifyTop, W, H));
}

// The README's command on a root that starts empty: the resources are put in place as it says,
// the demo draws its screen, and nothing on the way reports a failure it did not have.
TEST_F(WidgetDemoOnSimulator, RunsAsTheReadmeGivesItOnAFreshRoot) {
    expect_readme_run_draws_cleanly(root(), ODJ_WIDGET_DEMO_EXE);
}

}  // namespace sim_test
