// The image viewer: stepping through a folder's images with wrap-around, a folder without images,
// what the folder scan takes and leaves, long paths, images it cannot load or that are smaller than
// the screen, and leaving it.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "oxeldj/controls/odj_control_id.h"
#include "oxeldj/ui/screen/odj_image_viewer.h"
#include "oxeldj/ui/toolkit/odj_modal_view.h"
#include "support/odj_alloc_hook.h"
#include "ui_test_support.h"

namespace {

// The cast is unchecked, so it holds only for a non-null view that odj_new_image_viewer made.
odj_image_viewer_state_t *viewer_of(odj_view_t *view) { return static_cast<odj_image_viewer_state_t *>(view->state); }

uint32_t rgb_at(int x, int y) { return odj_test_screen_pixel(x, y); }

bool screen_is_black() {
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x)
            if (rgb_at(x, y) != 0) return false;
    return true;
}

// Each test starts from a stack of root view, page and `under`, and viewers opened later go on top
// of `under`. With a view of its own below the viewer, a test can tell the viewer leaving from the
// whole page leaving.
class ImageViewerTest : public OdjUiTest {
protected:
    void SetUp() override {
        OdjUiTest::SetUp();
        start_ui();
        // The viewer sits on a page, as on the settings panel, over the page's own screen.
        page = odj_new_modal_view(odj_modal_rect());
        odj_push_subview(odj_root_view(), page, false);
        under = odj_test_probe_view({0, 0, 128, 64});
        odj_push_subview(page, under, false);
    }

    // A BMP of one colour (0xRRGGBB) below the root.
    void write_bmp(const std::string &abs_path, uint32_t rgb, int w = 128, int h = 64) {
        // SDL_SaveBMP makes no folders, so those in the path have to exist before the save below;
        // the path returned here is not used.
        rooted(abs_path, true);
        SDL_Surface *bmp = SDL_CreateRGBSurfaceWithFormat(0, w, h, 24, SDL_PIXELFORMAT_RGB24);
        // A failing ASSERT returns from this helper only: the test is marked as failed, but its
        // body runs on after the call.
        ASSERT_NE(bmp, nullptr);
        // Each cast keeps the low byte of the shifted value: 0x00FF00 gives 0x00, 0xFF and 0x00
        // for red, green and blue.
        SDL_FillRect(bmp, nullptr, SDL_MapRGB(bmp->format, uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)));
        ASSERT_EQ(SDL_SaveBMP(bmp, rooted(abs_path).c_str()), 0);
        SDL_FreeSurface(bmp);
    }

    // Returns null when no viewer was made, so callers assert on it before use. Otherwise one
    // frame is drawn, and pixels read afterwards show the new viewer. An earlier viewer is not
    // removed: a second open in the same test lies over the first.
    odj_view_t *open(const std::string &abs_path, odj_image_viewer_type_t type) {
        odj_view_t *viewer = odj_new_image_viewer(rooted(abs_path).c_str(), type);
        if (viewer) {
            odj_push_subview(page, viewer, false);
            odj_ui_update();
        }
        return viewer;
    }

    // The event is only posted here; the update that follows lets the viewer act on it and
    // redraws, so state and pixels can both be checked on return.
    void press(odj_control_id_t id, int32_t i_val = 0) {
        odj_test_post_ui_event(id, i_val);
        odj_ui_update();
    }

    odj_view_t *page = nullptr;
    odj_view_t *under = nullptr;
};

TEST_F(ImageViewerTest, StepsWrapAroundTheFolder) {
    // The map iterates in key order, so blue.BMP is written first. Finding it last in the viewer
    // therefore does not come from the order of writing.
    const std::map<std::string, uint32_t> colours = {
        {"red.bmp", 0xFF0000}, {"green.bmp", 0x00FF00}, {"blue.BMP", 0x0000FF}};
    for (const auto &[name, rgb] : colours) write_bmp("/media/internal/.developer/image_viewer/shots/" + name, rgb);
    odj_view_t *viewer = open("/media/internal/.developer/image_viewer/shots", ODJ_IMAGE_VIEWER_TYPE_DIR);
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->map, ODJ_CONTROL_MAP_IMAGE_VIEWER);
    odj_image_viewer_state_t *s = viewer_of(viewer);
    // Fatal on a mismatch, since the loop below reads images[0] to images[2].
    ASSERT_EQ(s->image_count, 3);
    // The colour each image shows, in the viewer's order.
    std::vector<uint32_t> shown;
    // Looks the colour up by file name, so the test does not depend on which of the two ".bmp"
    // files comes first.
    for (int i = 0; i < 3; ++i) shown.push_back(colours.at(std::filesystem::path(s->images[i]).filename().string()));
    EXPECT_EQ(shown[2], 0x0000FFu) << "\".BMP\" files come after the \".bmp\" ones";
    EXPECT_EQ(rgb_at(64, 32), shown[0]);

    struct step {
        const char *what;
        odj_control_id_t id;
        int32_t i_val;
        int32_t index;
    };
    // The steps build on each other, each starting at the index the one before left. With three
    // images, 0 - 1 wraps to 2, 2 + 1 to 0, then 0 + 2 is 2, 2 + 2 = 4 wraps to 1, 1 - 1 is 0, and
    // 0 - 1 wraps to 2 again.
    for (const step &st : {step{"back from the first shows the last", ODJ_UI_CONTROL_FN_1_RELEASE_0, 0, 2},
                           step{"forward from the last shows the first", ODJ_UI_CONTROL_FN_3_RELEASE_0, 0, 0},
                           step{"the jog steps by its count", ODJ_UI_CONTROL_JOG_ADJUST_0, 2, 2},
                           step{"past the last, around", ODJ_UI_CONTROL_JOG_ADJUST_0, 2, 1},
                           step{"the jog back", ODJ_UI_CONTROL_JOG_ADJUST_0, -1, 0},
                           step{"the jog back from the first", ODJ_UI_CONTROL_JOG_ADJUST_0, -1, 2}}) {
        press(st.id, st.i_val);
        EXPECT_EQ(s->image_index, st.index) << st.what;
        EXPECT_EQ(rgb_at(64, 32), shown[st.index]) << st.what;
    }
}

TEST_F(ImageViewerTest, AFolderWithoutImagesStaysBlackAndIgnoresSteps) {
    write_file("/media/internal/pics/notes.txt", "not an image\n");
    // Has ".bmp" inside its name but not at the end, so a plain search for the extension would
    // take it.
    write_file("/media/internal/pics/a.bmp.txt", "");
    write_file("/media/internal/pics/b.png", "");
    odj_view_t *viewer = open("/media/internal/pics", ODJ_IMAGE_VIEWER_TYPE_DIR);
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer_of(viewer)->image_count, 0);
    EXPECT_TRUE(screen_is_black());
    // With a count of 0 there is nothing to wrap around, and a remainder by the count would divide
    // by zero; steps in both directions, single and larger, must leave the index at 0.
    for (const auto &[id, i_val] :
         std::vector<std::pair<odj_control_id_t, int32_t>>{{ODJ_UI_CONTROL_FN_1_RELEASE_0, 0},
                                                           {ODJ_UI_CONTROL_FN_3_RELEASE_0, 0},
                                                           {ODJ_UI_CONTROL_JOG_ADJUST_0, -5},
                                                           {ODJ_UI_CONTROL_JOG_ADJUST_0, 7}}) {
        press(id, i_val);
        EXPECT_EQ(viewer_of(viewer)->image_index, 0) << id;
        EXPECT_TRUE(screen_is_black()) << id;
    }
}

TEST_F(ImageViewerTest, TheScanTakesTheFolderOwnBmpFilesUpToSixtyFour) {
    const std::string dir = "/media/internal/many/";
    // Odd numbers get ".bmp" and even ones ".BMP", 35 of each. At a limit of sixty-four, the first
    // group fits whole and 29 of the second follow.
    for (int i = 0; i < 70; ++i) write_file(dir + "shot_" + std::to_string(i) + (i % 2 ? ".bmp" : ".BMP"), "");
    // This file and the hidden one end in ".bmp", so if taken they would land in the first group,
    // which the limit does not cut, and fail the prefix check below.
    write_file(dir + "inside/deeper.bmp", "");
    write_file(dir + ".hidden.bmp", "");
    write_file(dir + "x.bmp.bak", "");
    // Made without open(), so it is neither pushed on the page nor drawn, and the test has to free
    // it itself.
    odj_view_t *viewer = odj_new_image_viewer(rooted("/media/internal/many").c_str(), ODJ_IMAGE_VIEWER_TYPE_DIR);
    ASSERT_NE(viewer, nullptr);
    odj_image_viewer_state_t *s = viewer_of(viewer);
    ASSERT_EQ(s->image_count, ODJ_IMAGE_VIEWER_MAX_IMAGES) << "further files are left out";
    for (int i = 0; i < s->image_count; ++i) {
        const std::string path = s->images[i];
        // rfind with position 0 tries the start of the path only, so a result of 0 means that the
        // path begins with the prefix.
        EXPECT_EQ(path.rfind(rooted(dir + "shot_"), 0), 0u) << path;
        EXPECT_EQ(path.substr(path.size() - 4), i < 35 ? ".bmp" : ".BMP") << "all 35 \".bmp\" files come first";
    }
    odj_free_view(viewer);
}

TEST_F(ImageViewerTest, LongPathsAreKeptWholeOrLeftOut) {
    // Longer than the 256 characters the record once held, in folders the file system accepts.
    const std::string deep = "/media/internal/" + std::string(120, 'd') + "/" + std::string(120, 'e') + "/image.bmp";
    ASSERT_GT(rooted(deep).size(), 256u);
    write_bmp(deep, 0x00FF00);
    odj_view_t *viewer = open(deep, ODJ_IMAGE_VIEWER_TYPE_FILE);
    ASSERT_NE(viewer, nullptr);
    EXPECT_STREQ(viewer_of(viewer)->images[0], rooted(deep).c_str());
    EXPECT_EQ(rgb_at(64, 32), 0x00FF00u);

    // Grows by 201 characters a round from 15, ending at 1221. No file is written there, so a
    // black screen alone could also mean a missing file; the count of 0 shows that the path was
    // not kept.
    std::string too_long = "/media/internal";
    while (too_long.size() < 1100) too_long += "/" + std::string(200, 'f');
    odj_view_t *none = open(too_long + "/image.bmp", ODJ_IMAGE_VIEWER_TYPE_FILE);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(viewer_of(none)->image_count, 0) << "a path that does not fit is not cut";
    // The green viewer from above is still on the page, so black also shows that the empty viewer
    // covers what lies under it.
    EXPECT_TRUE(screen_is_black());
}

TEST_F(ImageViewerTest, ImagesShowAtTheirSizeAndUnreadableOnesLeaveTheScreenBlack) {
    // Starts with the BMP signature, so it is the rest of the header that makes loading fail, not
    // the first two bytes.
    write_file("/media/internal/pics/broken.bmp", "BM but not really an image");
    odj_view_t *broken = open("/media/internal/pics/broken.bmp", ODJ_IMAGE_VIEWER_TYPE_FILE);
    ASSERT_NE(broken, nullptr);
    EXPECT_EQ(viewer_of(broken)->tex, nullptr);
    EXPECT_EQ(broken->subview_count, 0);
    EXPECT_TRUE(screen_is_black()) << "nothing of the sprite atlas shows";

    write_bmp("/media/internal/pics/small.bmp", 0xFF0000, 32, 16);
    odj_view_t *small = open("/media/internal/pics/small.bmp", ODJ_IMAGE_VIEWER_TYPE_FILE);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(rgb_at(5, 5), 0xFF0000u);
    // The last pixel of a 32 x 16 image placed at the top left corner; (40, 30) below lies outside
    // it, but would be red if the image filled the screen.
    EXPECT_EQ(rgb_at(31, 15), 0xFF0000u);
    EXPECT_EQ(rgb_at(40, 30), 0u) << "a small image is not stretched";
}

TEST_F(ImageViewerTest, NavLeavesThePageItIsOnAndTheViewerTakesItsImageAlong) {
    write_bmp("/media/internal/pics/one.bmp", 0x0000FF);
    odj_view_t *viewer = open("/media/internal/pics/one.bmp", ODJ_IMAGE_VIEWER_TYPE_FILE);
    ASSERT_NE(viewer, nullptr);
    SDL_Texture *first = viewer_of(viewer)->tex;
    ASSERT_NE(first, nullptr);
    // With one image, a step forward wraps from index 0 to 0. The texture's address is not
    // compared with the first one, as a new texture may get the address of a freed one.
    press(ODJ_UI_CONTROL_FN_3_RELEASE_0);
    EXPECT_NE(viewer_of(viewer)->tex, nullptr) << "the one image, loaded again";
    EXPECT_EQ(viewer->subview_count, 1) << "the new image replaces the old";

    press(ODJ_UI_CONTROL_NAV_RELEASE_0);
    // Leaving may take more than the one frame press() draws. After these frames the viewer may be
    // gone, so the checks ask the page and the root view and read none of its fields.
    for (int i = 0; i < 40; ++i) odj_ui_update();
    EXPECT_FALSE(odj_subview_exists_in(page, viewer));
    EXPECT_EQ(page->top_subview, under);
    EXPECT_TRUE(odj_subview_exists_in(odj_root_view(), page)) << "only the viewer left";
}

TEST_F(ImageViewerTest, OutOfMemoryLeavesNothingBehind) {
    if (!odj_test::kAllocHooked) GTEST_SKIP() << "allocations are failed in the plain build";
    write_file("/media/internal/pics/a.bmp", "");
    write_file("/media/internal/pics/b.BMP", "");
    for (const odj_image_viewer_type_t type : {ODJ_IMAGE_VIEWER_TYPE_FILE, ODJ_IMAGE_VIEWER_TYPE_DIR}) {
        // Built outside the counted call, so the string's own allocation is neither counted nor
        // failed.
        const std::string path =
            rooted(type == ODJ_IMAGE_VIEWER_TYPE_DIR ? "/media/internal/pics" : "/media/internal/pics/a.bmp");
        int nth = 1;
        // Each round fails a later allocation, until nth is beyond the last one made and nothing
        // fails. If making the viewer took five allocations, rounds 1 to 5 would each fail one and
        // round 6 would end the loop.
        for (; nth < 100; ++nth) {
            // The holder frees the viewer before the counted call ends, so the counts must match
            // for a finished viewer as well as for a failed one.
            const odj_test::AllocCounts c =
                odj_test::count_calls([&] { odj_view_ptr viewer(odj_new_image_viewer(path.c_str(), type)); }, nth);
            EXPECT_EQ(c.allocs, c.frees) << "type " << type << " with allocation " << nth << " failing";
            if (!c.failed) break;
        }
        // nth reaches 100 only if no round ran without a failed allocation, which would mean that
        // the later allocations were not covered.
        EXPECT_LT(nth, 100);
    }
}

}  // namespace
