// The earliest generation's capture: an armed frame is written directly as "<uuid>.bmp" among the
// logs, with nothing said unless the file cannot be written.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "gen1_ui_test_support.h"
#include "oxeldj/gen1/ui/odj_screen_cap.h"
#include "oxeldj/ui/odj_screencap.h"
#include "oxeldj/ui/odj_ui_test_hooks.h"

namespace {

namespace fs = std::filesystem;
using Gen1ScreenCap = Gen1UiTest;

// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx.bmp" in lower-case hexadecimal digits.
bool is_uuid_bmp(const std::string &name) {
    if (name.size() != 40 || name.substr(36) != ".bmp") return false;
    for (size_t i = 0; i < 36; ++i) {
        const char c = name[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

TEST_F(Gen1ScreenCap, AnArmedFrameIsWrittenAsAUuidPictureAmongTheLogsAndDisarmed) {
    testing::internal::CaptureStdout();
    odj_capture_screen();
    odj_ui_update();
    odj_ui_update();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(odj_ui_screencap_armed());
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(rooted("/media/internal/logs"))) names.push_back(e.path().filename());
    ASSERT_EQ(names.size(), 1u) << "one capture for one arming";
    EXPECT_TRUE(is_uuid_bmp(names[0])) << names[0];
    SDL_Surface *bmp = SDL_LoadBMP(rooted("/media/internal/logs/" + names[0]).c_str());
    ASSERT_NE(bmp, nullptr);
    EXPECT_EQ(bmp->w, 128);
    EXPECT_EQ(bmp->h, 64);
    SDL_FreeSurface(bmp);
}

TEST_F(Gen1ScreenCap, AFileThatCannotBeWrittenSaysWhy) {
    write_file("/media/internal/logs", "not a folder");
    testing::internal::CaptureStdout();
    odj_gen1::odj_write_screen_cap();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.rfind("Error saving BMP: ", 0), 0u) << printed;
    EXPECT_EQ(read_file("/media/internal/logs"), "not a folder");
}

// A UUID is fresh, yet a name is only taken when no file holds it: a link lying under the name
// drawn is passed over, never written through, and the picture goes under the next UUID drawn.
TEST_F(Gen1ScreenCap, ALinkUnderTheNameDrawnIsNeverWrittenThrough) {
    static int drawn = 0;
    drawn = 0;
    odj_ui_test_hooks().screencap_uuid = [](char *out) {
        std::snprintf(out, 37, "%s",
                      drawn++ == 0 ? "11111111-1111-4111-8111-111111111111" : "22222222-2222-4222-8222-222222222222");
    };
    write_file("/elsewhere/keep.txt", "not a picture");
    fs::create_directories(rooted("/media/internal/logs"));
    const std::string taken = rooted("/media/internal/logs/11111111-1111-4111-8111-111111111111.bmp");
    fs::create_symlink(rooted("/elsewhere/keep.txt"), taken);
    odj_gen1::odj_write_screen_cap();
    EXPECT_TRUE(read_file("/elsewhere/keep.txt") == "not a picture") << "written through the link";
    EXPECT_TRUE(fs::is_symlink(taken));
    SDL_Surface *bmp = SDL_LoadBMP(rooted("/media/internal/logs/22222222-2222-4222-8222-222222222222.bmp").c_str());
    EXPECT_NE(bmp, nullptr);
    SDL_FreeSurface(bmp);
}

}  // namespace
