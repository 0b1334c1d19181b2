// oxel-lib's ends while a take runs (OUT held long, and the hand-over to another program): the take
// is finished, and its copy made on the post-processing thread, before the program ends.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "lib_app.h"
#include "lib_test_support.h"
#include "library/lib_menus.h"
#include "oxeldj/system/odj_generation.h"
#include "oxeldj/system/registry/odj_registry.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "signal/record_take_fixture.h"
#include "support/odj_test_package.h"

namespace lib_quit_threads_test {
namespace {

// The ways the program ends.
enum class program_end { out_held_long, hand_over_to_dj };

class LibQuit : public LibUiTest, public testing::WithParamInterface<program_end> {
protected:
    void TearDown() override {
        odj_registry_reset_for_test();
        LibUiTest::TearDown();
    }

    // The root menu's "DJ" row, chosen with the jog; the hand-over comes once the menus have slid
    // out.
    void hand_over_to_dj() {
        const odj_install_t records[] = {odj_test_install_record("oxel-dj", "/usr/bin/oxel-dj", "system"),
                                         odj_test_install_record("oxel-config", "/usr/bin/oxel-config", "system")};
        for (const odj_install_t &record : records) ASSERT_EQ(odj_registry_write_install(&record), 1);
        add_menu_stack();
        odj_view_t *root = new_root_menu();
        odj_push_subview(state->menu_stack, root, false);
        ui_frames(2);
        for (int i = 0; odj_view_t *item = odj_menu_view_item_at_scroll_index(root, i); ++i) {
            if (std::string(odj_menu_item_state(item)->title) != "DJ") continue;
            odj_control_event_t jog{};
            jog.id = ODJ_UI_CONTROL_JOG_RELEASE_0;
            item->handle_control_event(item, &jog);
            ui_frames(60);
            return;
        }
        ADD_FAILURE() << "no row DJ";
    }
};

TEST_P(LibQuit, FinishesARunningTakeFirst) {
    odj_registry_reset_for_test();
    ASSERT_TRUE(take_fixture::start_mixer_without_threads());
    ASSERT_TRUE(take_fixture::take_running_on_the_mixer(20));
    testing::internal::CaptureStdout();
    const std::optional<int> status = odj_test_exit_status_of([this] {
        if (GetParam() == program_end::out_held_long)
            _handle_out_shift_long_press(nullptr);
        else
            hand_over_to_dj();
    });
    (void)testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, std::optional<int>(0));
    take_fixture::expect_first_take_copied(20 * ODJ_SDK_EARLIER_AUDIO_BLOCK_FRAMES);
}

INSTANTIATE_TEST_SUITE_P(Ends, LibQuit, testing::Values(program_end::out_held_long, program_end::hand_over_to_dj),
                         [](const testing::TestParamInfo<program_end> &info) {
                             return info.param == program_end::out_held_long ? "OutHeldLong" : "HandOverToDj";
                         });

}  // namespace
}  // namespace lib_quit_threads_test
