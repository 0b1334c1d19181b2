// Screen capture as the view stack runs it: an armed frame is saved as a numbered BMP file after
// it is drawn, and its name is shown.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "oxeldj/system/odj_generation.h"
#include "oxeldj/system/odj_settings.h"
#include "oxeldj/ui/odj_screencap.h"
#include "oxeldj/ui/odj_ui_test_hooks.h"
#include "ui_test_support.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> &notified() {
    static std::vector<std::string> lines;
    return lines;
}

int setting_int(int id) {
    const odj_setting_ptr s(odj_setting_get(id));
    return s ? s->i_val : -1;
}

// Every pixel a colour of its own, so that a picture turned over or with its channels swapped
// differs.
odj_view_t *colour_field() {
    const odj_rect_t screen{0, 0, 128, 64};
    odj_view_t *v = odj_new_view(&screen);
    v->draw = [](odj_view_t *, odj_view_clip_t *) {
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 128; ++x) {
                SDL_SetRenderDrawColor(odj_renderer(), Uint8(x * 2), Uint8(y * 4), Uint8(255 - x - y), 255);
                SDL_RenderDrawPoint(odj_renderer(), x, y);
            }
    };
    return v;
}

class ScreencapTest : public OdjUiTest {
protected:
    void SetUp() override {
        OdjUiTest::SetUp();
        ASSERT_EQ(odj_settings_init(), ODJ_ERROR_OKAY);
        odj_ui_set_screencap_hook(odj_update_screencap);
        notified().clear();
        odj_ui_test_hooks().screencap_notify = [](const char *line) { notified().push_back(line); };
        start_ui();
    }
    void TearDown() override {
        odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
        odj_ui_test_hooks().screencap_notify = nullptr;
        odj_ui_set_screencap_hook(nullptr);
        OdjUiTest::TearDown();
    }
    // Arms the capture and runs the frame that saves it.
    static void capture() {
        odj_capture_screen();
        EXPECT_TRUE(odj_ui_screencap_armed());
        odj_ui_update();
        EXPECT_FALSE(odj_ui_screencap_armed());
    }
    std::set<std::string> files_in(const std::string &dir) const {
        std::set<std::string> names;
        std::error_code ec;
        for (const auto &e : fs::directory_iterator(rooted(dir), ec)) names.insert(e.path().filename().string());
        return names;
    }
};

TEST_F(ScreencapTest, CapturesAreNumberedFrom001InAFolderMadeWhenMissingAndAResetStartsOver) {
    ASSERT_FALSE(fs::exists(rooted(ODJ_SCREENCAP_DIR)));
    capture();
    capture();
    EXPECT_EQ(files_in(ODJ_SCREENCAP_DIR), (std::set<std::string>{"oxel_screencap_001.bmp", "oxel_screencap_002.bmp"}));
    EXPECT_EQ(notified(), (std::vector<std::string>{"oxel_screencap_001.bmp", "oxel_screencap_002.bmp"}));
    EXPECT_EQ(setting_int(ODJ_SETTING_SCREENSHOT_COUNTER), 2);

    // Only an armed frame is saved; disarming before the frame saves nothing.
    odj_ui_update();
    odj_request_screencap();
    odj_end_screencap();
    odj_ui_update();
    EXPECT_EQ(files_in(ODJ_SCREENCAP_DIR).size(), 2u);

    odj_reset_screencaps();
    EXPECT_TRUE(fs::is_directory(rooted(ODJ_SCREENCAP_DIR)));
    EXPECT_TRUE(files_in(ODJ_SCREENCAP_DIR).empty());
    EXPECT_EQ(setting_int(ODJ_SETTING_SCREENSHOT_COUNTER), 0);
    capture();
    EXPECT_EQ(files_in(ODJ_SCREENCAP_DIR), std::set<std::string>{"oxel_screencap_001.bmp"});
}

TEST_F(ScreencapTest, TheSavedPictureIsTheFrameJustDrawn) {
    odj_add_subview(odj_root_view(), colour_field());
    capture();
    const std::string path = rooted(std::string(ODJ_SCREENCAP_DIR) + "/oxel_screencap_001.bmp");
    SDL_Surface *loaded = SDL_LoadBMP(path.c_str());
    ASSERT_NE(loaded, nullptr) << SDL_GetError();
    SDL_Surface *saved = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_Surface *drawn = SDL_ConvertSurfaceFormat(odj_ui_surface(), SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(loaded);
    ASSERT_TRUE(saved && drawn);
    ASSERT_EQ(saved->w, 128);
    ASSERT_EQ(saved->h, 64);
    int differing = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x) {
            const auto at = [x, y](SDL_Surface *s) {
                return static_cast<const uint32_t *>(s->pixels)[y * (s->pitch / 4) + x] & 0xFFFFFF;
            };
            differing += at(saved) != at(drawn);
        }
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(static_cast<const uint32_t *>(saved->pixels)[0] & 0xFFFFFF, 0x0000FFu);  // the field is there
    SDL_FreeSurface(saved);
    SDL_FreeSurface(drawn);
    // The legacy header: 40 bytes of information header, no colour-space block.
    const std::string bytes = read_file(std::string(ODJ_SCREENCAP_DIR) + "/oxel_screencap_001.bmp");
    ASSERT_GT(bytes.size(), 18u);
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    EXPECT_EQ(uint8_t(bytes[14]) | uint8_t(bytes[15]) << 8, 40);
}

TEST_F(ScreencapTest, AFailedSaveSaysWhyAndShowsNoNotification) {
    // A file where the folder should be: neither the folder nor the picture can be made.
    write_file(ODJ_SCREENCAP_DIR, "not a folder");
    testing::internal::CaptureStdout();
    capture();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("saving screenshot: " + rooted(std::string(ODJ_SCREENCAP_DIR) + "/oxel_screencap_001.bmp")),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("Error saving BMP: "), std::string::npos) << printed;
    EXPECT_TRUE(notified().empty());
    EXPECT_EQ(read_file(ODJ_SCREENCAP_DIR), "not a folder");
}

// A picture the disk cannot hold whole leaves no file under its name and shows no name.
TEST_F(ScreencapTest, ACaptureTheDiskCannotHoldLeavesNoFile) {
    if (const std::string refused = mount_small_disk(ODJ_SCREENCAP_DIR, 16 * 1024); !refused.empty())
        GTEST_SKIP() << refused;
    testing::internal::CaptureStdout();
    capture();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Error saving BMP: "), std::string::npos) << printed;
    EXPECT_TRUE(files_in(ODJ_SCREENCAP_DIR).empty());
    EXPECT_TRUE(notified().empty());
}

// A settings store made anew sets the counter back to 0 while the folder still holds the captures
// numbered before: the next capture takes the next name no file holds, never one of theirs, and a
// link lying under a name is passed over, never written through. The counter follows the number
// taken, and the name shown is the one written.
TEST_F(ScreencapTest, ACaptureTakesTheNextNameNoFileHoldsAndNeverWritesThroughALink) {
    struct Case {
        odj_sdk_generation_t gen;
        const char *dir;
    };
    for (const Case &c :
         {Case{ODJ_SDK_GEN_CURRENT, ODJ_SCREENCAP_DIR}, Case{ODJ_SDK_GEN_EARLIER, "/media/internal/logs"}}) {
        SCOPED_TRACE(c.dir);
        odj_set_sdk_generation(c.gen);
        ASSERT_EQ(odj_settings_init(), ODJ_ERROR_OKAY);
        notified().clear();
        odj_remove_all_subviews_of(odj_root_view());
        const std::string dir(c.dir);
        capture();
        const std::string first = read_file(dir + "/oxel_screencap_001.bmp");
        ASSERT_FALSE(first.empty());

        odj_add_subview(odj_root_view(), colour_field());  // later pictures differ from the first
        odj_drop_settings();
        ASSERT_EQ(setting_int(ODJ_SETTING_SCREENSHOT_COUNTER), 0);
        write_file("/elsewhere/keep.txt", "not a picture");
        fs::create_symlink(rooted("/elsewhere/keep.txt"), rooted(dir + "/oxel_screencap_002.bmp"));
        capture();
        capture();

        EXPECT_TRUE(read_file(dir + "/oxel_screencap_001.bmp") == first) << "the earlier capture was written over";
        EXPECT_TRUE(read_file("/elsewhere/keep.txt") == "not a picture") << "written through the link";
        EXPECT_TRUE(fs::is_symlink(rooted(dir + "/oxel_screencap_002.bmp")));
        for (const char *name : {"oxel_screencap_003.bmp", "oxel_screencap_004.bmp"}) {
            SDL_Surface *saved = SDL_LoadBMP(rooted(dir + "/" + name).c_str());
            EXPECT_NE(saved, nullptr) << name;
            SDL_FreeSurface(saved);
        }
        EXPECT_EQ(files_in(dir).size(), 4u);
        EXPECT_EQ(notified(), (std::vector<std::string>{"oxel_screencap_001.bmp", "oxel_screencap_003.bmp",
                                                        "oxel_screencap_004.bmp"}));
        EXPECT_EQ(setting_int(ODJ_SETTING_SCREENSHOT_COUNTER), 4);
    }
}

TEST_F(ScreencapTest, TheEarlierGenerationsSaveAmongTheLogs) {
    odj_set_sdk_generation(ODJ_SDK_GEN_EARLIER);
    capture();
    capture();
    EXPECT_EQ(files_in("/media/internal/logs"),
              (std::set<std::string>{"oxel_screencap_001.bmp", "oxel_screencap_002.bmp"}));
    EXPECT_EQ(setting_int(ODJ_SETTING_SCREENSHOT_COUNTER), 2);
    odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
    EXPECT_EQ(setting_int(1), 2);  // stored under its own id
    EXPECT_EQ(setting_int(ODJ_SETTING_SCREENSHOT_COUNTER), 0);
    fs::remove_all(rooted("/media/internal/logs"));

    // The earliest names each picture by a fresh UUID.
    odj_set_sdk_generation(ODJ_SDK_GEN_EARLIEST);
    capture();
    capture();
    const std::set<std::string> names = files_in("/media/internal/logs");
    ASSERT_EQ(names.size(), 2u);
    const std::regex uuid_bmp("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\.bmp");
    for (const std::string &n : names) EXPECT_TRUE(std::regex_match(n, uuid_bmp)) << n;
    EXPECT_FALSE(fs::exists(rooted(ODJ_SCREENCAP_DIR)));
}

}  // namespace
