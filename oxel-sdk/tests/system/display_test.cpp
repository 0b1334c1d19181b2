/*
 * Pushes a 32-bit pixel surface through the display code and reads the result back from the mapped
 * display window. The fixture maps the window and the message buffer in a fresh root and hands its
 * surface to the display code, which reads the pixels at push time, so a test changes the surface
 * first and then pushes. A push converts pixels to window bytes and raises the update flag in the
 * message buffer. Flip, generation and source are shared state that outlives a single push.
 */
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_display.h"
#include "oxeldj/system/odj_generation.h"
#include "oxeldj/system/odj_m7.h"
#include "support/odj_test_root.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

class DisplayPushTest : public OdjRootTest {
protected:
    void SetUp() override {
        OdjRootTest::SetUp();
        odj_display_init();
        window = static_cast<uint8_t *>(odj_platform_map_window(ODJ_DISPLAY_WINDOW_ADDR, ODJ_DISPLAY_WINDOW_SIZE));
        msg = odj_m7_shared_msg_buffer();
        ASSERT_NE(window, nullptr);
        ASSERT_NE(msg, nullptr);
        // The pitch is in bytes, four per pixel. The display code keeps the pointer, so later
        // writes to the surface show in the next push.
        odj_display_set_source(surface.data(), ODJ_DISPLAY_WIDTH * 4);
    }
    void TearDown() override {
        // The source is detached before the fixture and its surface are destroyed, and the
        // generation is put back because one test changes it.
        odj_display_set_source(nullptr, 0);
        odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
        OdjRootTest::TearDown();
    }
    // Black ARGB pixels, as the UI clears its surface.
    std::vector<uint32_t> surface = std::vector<uint32_t>(ODJ_DISPLAY_PIXELS, 0xFF000000u);
    uint8_t *window = nullptr;
    odj_shared_msg_buffer_t *msg = nullptr;
};

TEST_F(DisplayPushTest, TopLeftWhitePixelLandsInByte3OrFlippedIn8188) {
    surface[0] = 0xFFFFFFFFu;
    struct Case {
        bool flip;
        // Pixel 0 sits in byte 3, the last byte of the first four-byte word. Turned round it takes
        // the last pixel's place, byte 8188, the first byte of the word that ends at 8191.
        int white_byte;
    } cases[] = {{false, 3}, {true, 8188}};
    for (auto c : cases) {
        SCOPED_TRACE(c.flip ? "flipped" : "unflipped");
        odj_display_flip() = c.flip;
        odj_display_m7_push();
        // A black pixel reads 0x0F and not 0, because the conversion sets the low nibble.
        for (int b = 0; b < ODJ_DISPLAY_PIXELS; ++b)
            ASSERT_EQ(window[b], b == c.white_byte ? 0xFF : 0x0F) << "byte " << b;
    }
}

TEST_F(DisplayPushTest, EveryPixelReachesItsByteInBothOrientations) {
    // A distinct grey per pixel (the nibble cycles with x and y), so a misplaced word shows.
    for (int p = 0; p < ODJ_DISPLAY_PIXELS; ++p) surface[p] = 0xFF000000u | uint32_t((p * 37 + p / 128) & 0xFF);
    for (bool flip : {false, true}) {
        odj_display_flip() = flip;
        odj_display_m7_push();
        for (int b = 0; b < ODJ_DISPLAY_PIXELS; ++b) {
            // The same function maps pixel to byte in other tests and byte to pixel here. That
            // holds because the mapping is its own inverse: 0 goes to 3 and 3 to 0.
            int p = odj_display_window_byte(b);
            if (flip) p = ODJ_DISPLAY_PIXELS - 1 - p;
            ASSERT_EQ(window[b], odj_display_pixel_byte(surface[p])) << "byte " << b << " flip " << flip;
        }
    }
}

// The low byte 0x56 keeps its 5 and gets F below it, giving 0x5F; the bytes 0x12 and 0x34 have no
// effect.
TEST_F(DisplayPushTest, GreyKeepsItsHighNibbleAndSetsTheLowOne) {
    EXPECT_EQ(odj_display_pixel_byte(0xFF123456u), 0x5F);
    EXPECT_EQ(odj_display_pixel_byte(0xFF000000u), 0x0F);
    surface[ODJ_DISPLAY_WIDTH + 5] = 0xFF123456u;  // (5, 1): only the low byte counts
    odj_display_m7_push();
    EXPECT_EQ(window[odj_display_window_byte(ODJ_DISPLAY_WIDTH + 5)], 0x5F);
}

TEST_F(DisplayPushTest, EarliestGenerationCopiesTheLowByteWholeAndNeverFlips) {
    odj_set_sdk_generation(ODJ_SDK_GEN_EARLIEST);
    odj_display_flip() = true;
    surface[0] = 0xFF123456u;
    odj_display_m7_push();
    EXPECT_EQ(window[3], 0x56);
    // The neighbouring black pixel stays 0x00 here, where the current generation writes 0x0F.
    EXPECT_EQ(window[4], 0x00);
}

TEST_F(DisplayPushTest, RowPitchWiderThanTheDisplayIsHonoured) {
    std::vector<uint32_t> wide(ODJ_DISPLAY_HEIGHT * 160, 0xFF000000u);
    wide[160 * 1 + 0] = 0xFFFFFFFFu;  // (0, 1)
    odj_display_set_source(wide.data(), 160 * 4);
    odj_display_m7_push();
    // Were the pitch ignored, the white pixel at source index 160 would land on display pixel 160
    // instead of at the start of row 1.
    EXPECT_EQ(window[odj_display_window_byte(ODJ_DISPLAY_WIDTH)], 0xFF);
    EXPECT_EQ(window[odj_display_window_byte(160)], 0x0F);
}

TEST_F(DisplayPushTest, FlagStaysRaisedAcrossPushes) {
    EXPECT_EQ(odj_m7_flag(&msg->update_display_req), 0);
    odj_display_m7_push();
    odj_display_m7_push();
    EXPECT_EQ(odj_m7_flag(&msg->update_display_req), 1);
    // The system never touches the flags it does not own.
    EXPECT_EQ(msg->show_error_screen_req, 0);
    EXPECT_EQ(msg->activate_audio_req, 0);
    EXPECT_EQ(msg->update_audio_cycle_ready_msg, 0);
}

TEST_F(DisplayPushTest, NoSourceOrTooNarrowSourceLeavesWindowAndFlagAlone) {
    // A push in the current generation sets the low nibble to F, so 0xAA cannot be its output.
    std::memset(window, 0xAA, ODJ_DISPLAY_WINDOW_SIZE);
    // The second pitch is one pixel short of a full row.
    for (int pitch : {0, ODJ_DISPLAY_WIDTH * 4 - 4}) {
        odj_display_set_source(pitch ? surface.data() : nullptr, pitch);
        odj_display_m7_push();
    }
    EXPECT_EQ(window[0], 0xAA);
    EXPECT_EQ(msg->update_display_req, 0);
}

// Tests start over in fresh roots, unmapping every window in between: the push and the message
// window must follow the platform's current mapping, never write through one it has dropped.
TEST_F(DisplayPushTest, PushAfterTheWindowsWereUnmappedUsesTheNewMapping) {
    // This push uses the first mapping, so a pointer remembered from it would show up below.
    odj_display_m7_push();
    const std::string first_root = root();
    std::string next_root = first_root + "-next";
    std::filesystem::create_directory(next_root);
    odj_platform_unmap_windows();
    odj_platform_set_root(next_root);
    surface[0] = 0xFFFFFFFFu;
    odj_display_m7_push();
    // The fixture's window and msg point into the dropped mapping from here on, so both are
    // fetched again.
    auto *fresh = static_cast<uint8_t *>(odj_platform_map_window(ODJ_DISPLAY_WINDOW_ADDR, ODJ_DISPLAY_WINDOW_SIZE));
    odj_shared_msg_buffer_t *fresh_msg = odj_m7_shared_msg_buffer();
    ASSERT_NE(fresh, nullptr);
    ASSERT_NE(fresh_msg, nullptr);
    EXPECT_EQ(fresh[3], 0xFF);
    EXPECT_EQ(odj_m7_flag(&fresh_msg->update_display_req), 1);
    // The first root is back in place before the fixture's TearDown runs.
    odj_platform_unmap_windows();
    odj_platform_set_root(first_root);
    std::filesystem::remove_all(next_root);
}

// A separate fixture, since the SetUp of DisplayPushTest asserts that the windows can be mapped.
class UnmappedDisplayTest : public OdjRootTest {};

TEST_F(UnmappedDisplayTest, PushWithoutWindowsIsASafeNoOp) {
    // A plain file where the window folder should be: nothing can be mapped.
    write_file("/dev/m7", "not a folder");
    odj_display_init();
    EXPECT_EQ(odj_m7_shared_msg_buffer(), nullptr);
    std::vector<uint32_t> surface(ODJ_DISPLAY_PIXELS, 0xFFFFFFFFu);
    odj_display_set_source(surface.data(), ODJ_DISPLAY_WIDTH * 4);
    odj_display_m7_push();
    odj_m7_raise(nullptr);
    SUCCEED();
}

}  // namespace
