// The two views no entry opens yet: the library select view over the test's library database, and
// the file-node test view with its test file under the test's root.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lib_menus_fixture.h"
#include "library/lib_select_views.h"
#include "oxeldj/gen2/pipeline/odj_file_read_node.h"
#include "oxeldj/platform/odj_platform.h"

namespace select_views_test {
namespace {

class LibrarySelectViewTest : public LibMenusTest {
protected:
    static odj_view_t *menu_of(odj_view_t *modal) { return modal->subviews; }
};

TEST_F(LibrarySelectViewTest, ListsEveryLibraryAndNewAddsOne) {
    ASSERT_EQ(odj_library_new(), ODJ_HEALTH_STATUS_OKAY);  // the fixture's is "Library 0"
    odj_view_t *modal = new_library_select_view();
    ASSERT_NE(modal, nullptr);
    odj_push_subview(odj_root_view(), modal, true);
    settle();
    odj_view_t *menu = menu_of(modal);
    EXPECT_EQ(odj_menu_view_state(menu)->scroll_dir, ODJ_HORIZONTAL);
    EXPECT_STREQ(odj_menu_header_state(odj_menu_view_state(menu)->header_view)->name, "Library");
    EXPECT_STREQ(odj_menu_header_state(odj_menu_view_state(menu)->header_view)->title, "");
    EXPECT_EQ(rows(menu), (lib_rows_t{"Library 0", "Library 1", "New"}));
    EXPECT_STREQ(odj_menu_item_state(odj_test_menu_row(menu, "Library 0"))->data.c_val, library.c_str());

    testing::internal::CaptureStdout();
    choose_in(menu, "New");
    EXPECT_NE(testing::internal::GetCapturedStdout().find("_handle_new_library_control_event\n"), std::string::npos);
    EXPECT_EQ(odj_library_count_libraries(), 3);
    EXPECT_EQ(rows(menu), (lib_rows_t{"Library 0", "Library 1", "Library 2", "New"}));
}

TEST_F(LibrarySelectViewTest, ChoosingALibraryOpensItsRootMenu) {
    ASSERT_EQ(odj_library_new(), ODJ_HEALTH_STATUS_OKAY);
    odj_view_t *modal = new_library_select_view();
    ASSERT_NE(modal, nullptr);
    odj_push_subview(odj_root_view(), modal, true);
    settle();
    const std::string second = odj_menu_item_state(odj_test_menu_row(menu_of(modal), "Library 1"))->data.c_val;
    ASSERT_NE(second, library);
    choose_in(menu_of(modal), "Library 1");
    EXPECT_EQ(std::string(state->library_entity_id), second);
    ASSERT_NE(top_menu(), nullptr);
    EXPECT_STREQ(odj_menu_header_state(odj_menu_view_state(top_menu())->header_view)->name, "LIBRARY");
}

class FileNodeTestViewTest : public LibMenusTest {
protected:
    static std::vector<int> cache() {
        const auto *s = odj_gen2::odj_file_read_node_state(lib_test_view_read_node());
        return std::vector<int>(reinterpret_cast<const int8_t *>(s->cache),
                                reinterpret_cast<const int8_t *>(s->cache) + s->cache_len);
    }
    static uint64_t window_start() { return lib_test_view_read_node()->window_state->ext_ref_addr; }
};

// The test tone as signed bytes: a sine of 100 in amplitude that crosses zero every 43 bytes.
TEST_F(FileNodeTestViewTest, WritesTheToneAndReadsItBackAsTheEncoderTurns) {
    push_test_view();
    settle();
    ASSERT_NE(lib_test_view_read_node(), nullptr);
    std::ifstream in(odj_path("/etc/oxel_data/sine_test"), std::ios::binary);
    const std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(raw.size(), 100u);
    struct byte_case_t {
        size_t index;
        int value;
    };
    for (const byte_case_t &b :
         std::vector<byte_case_t>{{0, 0}, {1, 7}, {21, 99}, {43, 0}, {44, -7}, {64, -99}, {86, 0}, {99, 80}})
        EXPECT_EQ(int(int8_t(raw[b.index])), b.value) << "byte " << b.index;

    // Left at the start: the window stays there, and the update fills the cache.
    send(ODJ_UI_CONTROL_TONE_1_ADJUST_0, -1);
    EXPECT_EQ(window_start(), 0u);
    EXPECT_EQ(cache(), (std::vector<int>{0, 7, 14, 21, 28}));
    send(ODJ_UI_CONTROL_TONE_1_ADJUST_0, 3);
    EXPECT_EQ(window_start(), 3u);
    EXPECT_EQ(cache(), (std::vector<int>{21, 28, 35, 42, 48}));

    // Past the end: zeros beyond the last byte, and no further move forward.
    send(ODJ_UI_CONTROL_TONE_1_ADJUST_0, 93);
    EXPECT_EQ(window_start(), 96u);
    EXPECT_EQ(cache(), (std::vector<int>{66, 71, 76, 80, 0}));
    send(ODJ_UI_CONTROL_TONE_1_ADJUST_0, 2);
    EXPECT_EQ(window_start(), 96u);
    EXPECT_EQ(cache(), (std::vector<int>{66, 71, 76, 80, 0}));
}

}  // namespace
}  // namespace select_views_test
