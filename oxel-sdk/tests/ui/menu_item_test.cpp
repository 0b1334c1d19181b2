// Menu items: the song flags of a browse row and the row's ownership, the select blink at each
// refresh rate, the options cursor and its clamps, move mode, the layout binding and lookups.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "oxeldj/library/odj_library_menu_query.h"
#include "oxeldj/system/odj_generation.h"
#include "oxeldj/system/usb/odj_usb_device.h"
#include "oxeldj/ui/menu/odj_menu_item_layouts.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "support/odj_alloc_hook.h"
#include "ui_test_support.h"

namespace {

// A browse row as the library queries hand them out: malloc'd, freed with free().
odj_library_menu_row_t *new_row(float bpm, int key, bool error, const char *artist = "Artist",
                                const char *title = "Title") {
    // Zeroed first, so fields that are not set here stay empty. This struct lives on the stack;
    // the library call returns a separate heap row, which the caller must free or hand to an item.
    odj_library_menu_row_t fields{};
    fields.artist = artist;
    fields.title = title;
    fields.bpm = bpm;
    fields.key = key;
    fields.has_error = error;
    return odj_library_new_menu_row(&fields);
}

class MenuItemTest : public OdjViewTreeTest {
protected:
    void TearDown() override {
        // The generation is a global setting that the blink test changes. Putting it back here
        // keeps a changed value from reaching the next test, even if an assertion ended the test
        // early.
        odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
        OdjViewTreeTest::TearDown();
    }
    // The item as a menu places it: a row of the root layer.
    static odj_view_t *in_tree(odj_view_t *item, float w = 128, float h = 9) {
        // No frame is run here, so the row is in the tree but not yet laid out. The test decides
        // when that happens and can change the state first.
        item->frame = {0, 0, w, h};
        odj_add_subview(odj_root_view(), item);
        return item;
    }
    static odj_menu_item_view_state_t *state(odj_view_t *item) { return odj_menu_item_state(item); }
    // 'H' when the highlighted look shows, 'N' for the normal one, '?' otherwise.
    static char look(odj_view_t *item) {
        // The look that is not shown is parked at y -100 instead of being removed. Both positions
        // have to agree, so two visible or two parked looks give '?'. Both looks must exist before
        // this is called, because their frames are read without a check.
        const odj_menu_item_view_state_t *s = state(item);
        if (s->hilite_view->frame.y == 0 && s->normal_view->frame.y == -100) return 'H';
        if (s->normal_view->frame.y == 0 && s->hilite_view->frame.y == -100) return 'N';
        return '?';
    }
};

using odj_test::AllocCounts;
using odj_test::count_calls;
using odj_test::kAllocHooked;

// ---- song rows ---------------------------------------------------------------------------------------
TEST_F(MenuItemTest, ASongRowCarriesTheFlagsItWasAskedFor) {
    constexpr int32_t KEY = ODJ_SONG_FLAG_SHOW_KEY, CAM = ODJ_SONG_FLAG_SHOW_CAMELOT, BPM = ODJ_SONG_FLAG_SHOW_BPM,
                      ERR = ODJ_SONG_FLAG_ERROR;
    struct {
        const char *name;
        float bpm;
        int key;
        bool error, show_key, show_camelot, show_bpm;
        int32_t flags;
    } const cases[] = {
        {"nothing asked", 120, 9, false, false, false, false, 0},
        {"BPM 0 shows none", 0, 0, false, false, false, true, 0},
        {"a BPM too small to be known", 1e-6f, 0, false, false, false, true, 0},
        {"BPM over 255 modulo 256", 300, 0, false, false, false, true, BPM | 44 << 16},
        {"BPM rounded half away", 127.5f, 0, false, false, false, true, BPM | 128 << 16},
        {"key", 0, 9, false, true, false, false, KEY | 9 << 8},
        {"Camelot without key keeps the key", 0, 9, false, false, true, false, CAM | 9 << 8},
        {"error", 0, 0, true, false, false, false, ERR},
        {"everything", 98.4f, 24, true, true, true, true, KEY | CAM | BPM | ERR | 24 << 8 | 98 << 16},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The item takes over the row and frees it when the owning pointer releases the item at
        // the end of the pass.
        odj_view_ptr item(odj_new_song_menu_item(new_row(c.bpm, c.key, c.error), false, c.show_key, c.show_camelot,
                                                 c.show_bpm, ODJ_MENU_ITEM_LAYOUT_SONG));
        ASSERT_TRUE(item);
        EXPECT_EQ(state(item.get())->data.i_val, c.flags);
    }
    // The readers extract their field from the packed word and ignore the show bits around it.
    EXPECT_EQ(odj_song_flags_bpm(BPM | 44 << 16), 44);
    EXPECT_EQ(odj_song_flags_key(CAM | 9 << 8), 9);
}

TEST_F(MenuItemTest, ASongRowIsTitledWithOrWithoutItsArtist) {
    // The first flag after the row puts the artist before the title, joined by " - ".
    odj_view_ptr both(odj_new_song_menu_item(new_row(0, 0, false, "Nova", "Drift"), true, false, false, false,
                                             ODJ_MENU_ITEM_LAYOUT_SONG_PLAYLIST));
    odj_view_ptr title(odj_new_song_menu_item(new_row(0, 0, false, "Nova", "Drift"), false, false, false, false,
                                              ODJ_MENU_ITEM_LAYOUT_SONG));
    EXPECT_STREQ(state(both.get())->title, "Nova - Drift");
    EXPECT_STREQ(state(title.get())->title, "Drift");
    EXPECT_EQ(state(both.get())->layout, ODJ_MENU_ITEM_LAYOUT_SONG_PLAYLIST);
    // A null row gives a null item, so the result of a failed query can be passed on directly.
    EXPECT_EQ(odj_new_song_menu_item(nullptr, true, true, true, true, ODJ_MENU_ITEM_LAYOUT_SONG), nullptr);
}

// The row goes with the item exactly once, and also when the item cannot be made. (The sanitizer
// build, where allocations are not counted, catches a double free or a leak itself.)
TEST_F(MenuItemTest, TheOwnedRowIsFreedOnce) {
    // Covers the whole life of a song item. Removing it from the tree is not enough to release it,
    // so the deferred deletion is run inside the counted block; otherwise the frees would fall
    // short of the allocations.
    const AllocCounts made = count_calls([] {
        odj_view_t *item =
            odj_new_song_menu_item(new_row(120, 1, false), true, true, true, true, ODJ_MENU_ITEM_LAYOUT_SONG);
        odj_add_subview(odj_root_view(), item);
        odj_remove_subview_of(odj_root_view(), item);
        odj_view_free_deleted();
    });
    // Returns after the block above has run, so a build without counting still exercises creation
    // and deletion.
    if (!kAllocHooked) return;  // allocations are counted and failed in the plain build only
    EXPECT_EQ(made.allocs, 3);  // the row, the view, its state
    EXPECT_EQ(made.frees, made.allocs);
    // The view (allocation 2) or its state (3) cannot be made: the row still goes, once.
    for (int nth : {2, 3}) {
        // The row is allocation 1, so failing number 2 or 3 hits the item when it already owns the
        // row. Equal counts of frees and allocations show that nothing made before the failure is
        // left over or freed twice.
        odj_view_t *item = nullptr;
        const AllocCounts failed = count_calls(
            [&] {
                item =
                    odj_new_song_menu_item(new_row(0, 0, false), false, false, false, false, ODJ_MENU_ITEM_LAYOUT_SONG);
            },
            nth);
        EXPECT_EQ(item, nullptr) << nth;
        EXPECT_TRUE(failed.failed) << nth;
        EXPECT_EQ(failed.frees, failed.allocs) << nth;
    }
}

// ---- the select blink --------------------------------------------------------------------------------
TEST_F(MenuItemTest, TheBlinkFollowsTheRefreshRateAndEndsHighlighted) {
    struct {
        odj_sdk_generation_t gen;
        int hz;
        // The numbers fit a tenth of a second: 115 Hz gives 11.5, rounded to 12 frames. The period
        // is half the length and the duty half the period, in whole numbers, so 62 Hz gives 6, 3
        // and 1. The period does not fall below 1, as the 10 Hz case shows.
        int32_t length, period, duty;
        // In the current generation, frame n counted from 1 is highlighted when n % period < duty,
        // and length + 1 frames blink. At 115 Hz frames 1 and 2 are lit, 3 to 5 are not and 6 to 8
        // are again, up to frame 13. A duty of 0 never lights.
        const char *looks;  // one per blinking frame
    } const cases[] = {
        {ODJ_SDK_GEN_CURRENT, 115, 12, 6, 3, "HHNNNHHHNNNHH"},
        {ODJ_SDK_GEN_CURRENT, 62, 6, 3, 1, "NNHNNHN"},
        {ODJ_SDK_GEN_CURRENT, 20, 2, 1, 0, "NNN"},
        {ODJ_SDK_GEN_CURRENT, 10, 1, 1, 0, "NN"},
        // The earlier programs count eleven frames whatever the rate.
        {ODJ_SDK_GEN_EARLIER, 115, 12, 6, 3, "NNNHHHNNNNH"},
        {ODJ_SDK_GEN_EARLIER, 20, 2, 1, 0, "NNNHHHNNNNH"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.hz << " Hz, generation " << c.gen);
        // Both settings come before the item is made, because its blink numbers are worked out at
        // creation.
        odj_set_sdk_generation(c.gen);
        odj_ui_set_refresh_hz(c.hz);
        odj_view_t *item = in_tree(odj_new_menu_item("Row", ODJ_MENU_ITEM_LAYOUT_CUSTOM));
        odj_menu_item_view_state_t *s = state(item);
        EXPECT_EQ(s->blink_length, c.length);
        EXPECT_EQ(s->blink_period, c.period);
        EXPECT_EQ(s->blink_duty, c.duty);
        // A custom row has no layout of its own to make the two looks, so they are prepared by
        // hand. Without them the blink would have nothing to switch.
        odj_menu_item_prepare_looks(item);
        odj_ui_set_refresh_hz(115);  // read at creation only
        odj_menu_item_start_blink(item);
        std::string looks;
        // The limit of 40 turns a blink that never ends into a failed comparison instead of an
        // endless loop. The state is tested again after the frame, so the frame that ends the
        // blink adds no letter.
        for (int frame = 0; frame < 40 && s->is_blinking; ++frame) {
            frames(1);
            if (s->is_blinking) looks += look(item);
        }
        EXPECT_EQ(looks, c.looks);
        EXPECT_FALSE(s->is_blinking);
        EXPECT_TRUE(s->is_hilite);
        EXPECT_EQ(s->blink_timer, 0);
        odj_remove_subview_of(odj_root_view(), item);
    }
}

TEST_F(MenuItemTest, ARowWithoutItsLooksComplainsAndCarriesOn) {
    odj_view_t *item = in_tree(odj_new_menu_item("Row", ODJ_MENU_ITEM_LAYOUT_CUSTOM));
    odj_menu_item_view_state_t *s = state(item);
    // A custom row is created with this off. Turning it on sends the row through the highlight
    // handling although its looks were never made.
    s->handles_hmi = true;
    testing::internal::CaptureStdout();
    frames(2);
    odj_menu_item_start_blink(item);
    frames(1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("state hilite views bad"), std::string::npos);
    // The blink kept counting through the frame: missing looks are reported but do not stall the
    // timer.
    EXPECT_EQ(s->blink_timer, 1);
}

// ---- the options cursor ------------------------------------------------------------------------------
TEST_F(MenuItemTest, TheOptionsCursorStaysOnItsStrip) {
    struct {
        odj_menu_item_options_type_t type;
        double start;
        int32_t steps;
        double index;
    } const cases[] = {
        {ODJ_MENU_ITEM_OPTIONS_DJ_PLAYLIST, 1, 5, 2},  // five steps, one option
        {ODJ_MENU_ITEM_OPTIONS_DJ_PLAYLIST, 1, 1, 1.2},
        {ODJ_MENU_ITEM_OPTIONS_DJ_PLAYLIST, 0.4, -3, 0},
        {ODJ_MENU_ITEM_OPTIONS_LIB_PLAYLIST, 9, 100, 10},
        {ODJ_MENU_ITEM_OPTIONS_DJ_PLAYLIST, 9, 100, 11},
        {ODJ_MENU_ITEM_OPTIONS_FILE, 9, 100, 11},
        // Types without a strip hold the cursor at 0.
        {ODJ_MENU_ITEM_OPTIONS_NONE, 0, 5, 0},
        {ODJ_MENU_ITEM_OPTIONS_DJ_SONG_MENU, 0, 5, 0},
        {ODJ_MENU_ITEM_OPTIONS_DIR, 3, 5, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " from " << c.start << " by " << c.steps);
        odj_view_ptr item(odj_new_menu_item("Row", ODJ_MENU_ITEM_LAYOUT_CUSTOM));
        odj_menu_item_view_state_t *s = state(item.get());
        // The type is set by hand, since a custom layout brings no strip.
        s->edit_options_type = c.type;
        s->edit_option_index = c.start;
        odj_menu_item_scroll_options(item.get(), c.steps);
        EXPECT_DOUBLE_EQ(s->edit_option_index, c.index);
        // The update is requested even when the clamp leaves the cursor where it was.
        EXPECT_TRUE(s->needs_layout_update);
    }
}

TEST_F(MenuItemTest, MoveModeIsMarkedAndLeftThroughTheStrip) {
    odj_view_t *item = in_tree(odj_new_menu_item("Set list", ODJ_MENU_ITEM_LAYOUT_PLAYLIST));
    // The first frame builds the row; the exit hook is checked after it because leaving move mode
    // goes through that hook.
    frames(1);
    odj_menu_item_view_state_t *s = state(item);
    ASSERT_NE(s->exit_edit_mode, nullptr);
    odj_menu_item_enter_move_mode(item);
    EXPECT_TRUE(s->edit_active);
    EXPECT_TRUE(s->needs_layout_update);
    // While the row is being moved, its action is the one that ends the move.
    EXPECT_EQ(s->edit_action, ODJ_MENU_ITEM_ACTION_END_MOVE);
    frames(1);
    testing::internal::CaptureStdout();
    // Leaves the row as leaving the strip does: editing is off, a full rebuild is requested and
    // the action is back to SELECT.
    odj_menu_item_exit_move_mode(item);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "odj_menu_item_exit_move_mode\n");
    EXPECT_FALSE(s->edit_active);
    EXPECT_TRUE(s->needs_layout_init);
    EXPECT_EQ(s->edit_action, ODJ_MENU_ITEM_ACTION_SELECT);
    // A row without a strip has nothing to leave.
    odj_view_ptr plain(odj_new_menu_item("Plain", ODJ_MENU_ITEM_LAYOUT_CUSTOM));
    testing::internal::CaptureStdout();
    // Without an exit hook the call still prints its name and then does nothing more. Entering
    // edit mode on such a row is silent, so the captured text holds one line for the two calls.
    odj_menu_item_exit_move_mode(plain.get());
    odj_menu_item_enter_edit_mode(plain.get());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "odj_menu_item_exit_move_mode\n");
}

// ---- binding and lookup --------------------------------------------------------------------------------
TEST_F(MenuItemTest, ALayoutIdBindsItsOperations) {
    for (int id = 0; id < ODJ_MENU_ITEM_LAYOUT_COUNT; ++id) {
        SCOPED_TRACE(id);
        const auto layout = odj_menu_item_view_layout_t(id);
        odj_view_ptr item(odj_new_menu_item("Row", layout));
        const odj_menu_item_view_state_t *s = state(item.get());
        const odj_menu_item_layout_ops_t *ops = odj_menu_item_layout_ops(layout);
        // The keyboard and custom layouts have no entry in the operations table. Their items start
        // with null operations and leave highlight handling off, so whoever makes them has to
        // build their content.
        const bool owner_built = layout == ODJ_MENU_ITEM_LAYOUT_KEYBOARD || layout == ODJ_MENU_ITEM_LAYOUT_CUSTOM;
        EXPECT_EQ(ops == nullptr, owner_built);
        EXPECT_EQ(s->init_layout, ops ? ops->init_layout : nullptr);
        EXPECT_EQ(s->update_layout, ops ? ops->update_layout : nullptr);
        EXPECT_EQ(s->handles_hmi, ops && ops->handles_hmi);
        // True from creation, even for layouts without operations, so a newly placed row is built
        // on its first frame.
        EXPECT_TRUE(s->needs_layout_init);
        EXPECT_EQ(s->layout, layout);
    }
    // One past the end and -1 are both refused with null, so the table is not read outside its
    // bounds.
    EXPECT_EQ(odj_menu_item_layout_ops(odj_menu_item_view_layout_t(ODJ_MENU_ITEM_LAYOUT_COUNT)), nullptr);
    EXPECT_EQ(odj_menu_item_layout_ops(odj_menu_item_view_layout_t(-1)), nullptr);
}

TEST_F(MenuItemTest, SettingALayoutRebindsOnlyTheOperations) {
    odj_view_ptr item(odj_new_menu_item("Row", ODJ_MENU_ITEM_LAYOUT_INERT));
    odj_menu_item_view_state_t *s = state(item.get());
    // Cleared by hand to show that setting a layout does not request a rebuild. A caller who wants
    // the new look on screen must set this flag as well.
    s->needs_layout_init = false;
    odj_menu_item_set_layout(item.get(), ODJ_MENU_ITEM_LAYOUT_TOGGLE);
    EXPECT_EQ(s->init_layout, odj_menu_item_toggle_init_layout);
    EXPECT_EQ(s->update_layout, odj_menu_item_toggle_update_layout);
    EXPECT_TRUE(s->handles_hmi);
    // The stored id still names the layout the item was created with, so it does not tell which
    // operations are bound now.
    EXPECT_EQ(s->layout, ODJ_MENU_ITEM_LAYOUT_INERT);
    EXPECT_FALSE(s->needs_layout_init);
    // The owner-built ids and ids outside the table change nothing.
    for (int id : {int(ODJ_MENU_ITEM_LAYOUT_KEYBOARD), int(ODJ_MENU_ITEM_LAYOUT_CUSTOM), 30, -1}) {
        odj_menu_item_set_layout(item.get(), odj_menu_item_view_layout_t(id));
        EXPECT_EQ(s->init_layout, odj_menu_item_toggle_init_layout) << id;
    }
}

TEST_F(MenuItemTest, TheConstructorsFillTheirRows) {
    // A missing title is replaced by a visible placeholder. The frame stays at zero width, because
    // placing and sizing the row is the caller's part.
    odj_view_ptr untitled(odj_new_menu_item(nullptr, ODJ_MENU_ITEM_LAYOUT_BASIC_L));
    EXPECT_STREQ(state(untitled.get())->title, "Undefined");
    EXPECT_EQ(untitled->type, ODJ_VIEW_MENU_ITEM);
    EXPECT_EQ(untitled->frame.w, 0);

    odj_view_ptr shown(odj_new_asset_menu_item(ODJ_UI_ASSET_PLUS, ODJ_UI_ASSET_PLUS_HI, false));
    // The last argument hides the icon in the normal look by storing 0 for it; the highlighted
    // icon is kept.
    odj_view_ptr hidden(odj_new_asset_menu_item(ODJ_UI_ASSET_PLUS, ODJ_UI_ASSET_PLUS_HI, true));
    EXPECT_STREQ(state(shown.get())->title, " ");
    EXPECT_EQ(state(shown.get())->icon, ODJ_UI_ASSET_PLUS);
    EXPECT_EQ(state(hidden.get())->icon, 0);
    EXPECT_EQ(state(hidden.get())->icon_hi, ODJ_UI_ASSET_PLUS_HI);

    // A null prefix is stored as an empty string, so the text can be put together without a null
    // check.
    odj_view_ptr data(
        odj_new_data_menu_item("Gain", ODJ_MENU_ITEM_LAYOUT_DATA_R, ODJ_MENU_ITEM_DATA_TYPE_INT, nullptr, "dB"));
    EXPECT_STREQ(state(data.get())->data_prefix, "");
    EXPECT_STREQ(state(data.get())->data_suffix, "dB");
    EXPECT_EQ(state(data.get())->data_type, ODJ_MENU_ITEM_DATA_TYPE_INT);

    // The 32-character id has to come back whole, so the value buffer must hold it together with
    // its terminator.
    odj_view_ptr cue(odj_new_cuepoint_menu_item("Drop", "0123456789abcdef0123456789abcdef"));
    EXPECT_EQ(state(cue.get())->layout, ODJ_MENU_ITEM_LAYOUT_CUEPOINT);
    EXPECT_STREQ(state(cue.get())->data.c_val, "0123456789abcdef0123456789abcdef");

    odj_view_ptr device(
        odj_new_browser_device_menu_item("Oxel", "/media/internal", ODJ_MENU_ITEM_BROWSER_DEVICE_TYPE_OXEL));
    EXPECT_STREQ(state(device.get())->link, "/media/internal");
    EXPECT_EQ(state(device.get())->data.i_val, ODJ_MENU_ITEM_BROWSER_DEVICE_TYPE_OXEL);

    // An empty user name falls back to "USB". The item refers to this struct without copying it;
    // it is declared before the item and is therefore destroyed after it.
    odj_usb_device usb{};
    odj_view_ptr usb_item(odj_new_usb_device_menu_item(&usb));
    EXPECT_STREQ(state(usb_item.get())->title, "USB");
    EXPECT_EQ(state(usb_item.get())->data.ptr, &usb);
}

TEST_F(MenuItemTest, ARowIsFoundByItsScrollIndexAmongItsSiblings) {
    odj_view_t *list = odj_new_view(nullptr);
    odj_add_subview(odj_root_view(), list);
    // A view that is not a menu item stands first in the list. The search has to step over it,
    // which works because asking such a view for its item state gives null, as the last check
    // shows.
    odj_add_subview(list, odj_test_probe_view());
    odj_view_t *rows[3];
    for (int i = 0; i < 3; ++i) {
        rows[i] = odj_new_menu_item("Row", ODJ_MENU_ITEM_LAYOUT_BASIC_L);
        // The rows get the indexes 0, 1 and 1, so a search for 1 must return the second row and
        // not the third.
        state(rows[i])->scroll_index = i == 2 ? 1 : i;  // a duplicate index: the first one counts
        odj_add_subview(list, rows[i]);
    }
    EXPECT_EQ(odj_menu_item_for_scroll_index(list, 0), rows[0]);
    EXPECT_EQ(odj_menu_item_for_scroll_index(list, 1), rows[1]);
    EXPECT_EQ(odj_menu_item_for_scroll_index(list, 5), nullptr);
    EXPECT_EQ(odj_menu_item_for_scroll_index(nullptr, 0), nullptr);
    EXPECT_EQ(odj_menu_item_state(list), nullptr);
}

// A layout that builds on the item itself drops the looks with the rest; a later two-look layout
// makes fresh ones instead of reusing freed views. So does a rebuild after the owner emptied the row.
TEST_F(MenuItemTest, ARowRebuiltAfterAnInertLayoutGetsFreshLooks) {
    odj_view_t *item = in_tree(odj_new_menu_item("Row", ODJ_MENU_ITEM_LAYOUT_BASIC_L));
    frames(1);
    odj_menu_item_view_state_t *s = state(item);
    ASSERT_NE(s->hilite_view, nullptr);
    for (odj_menu_item_view_layout_t layout : {ODJ_MENU_ITEM_LAYOUT_INERT, ODJ_MENU_ITEM_LAYOUT_INERT_STATUS,
                                               ODJ_MENU_ITEM_LAYOUT_SONG_IMPORT, ODJ_MENU_ITEM_LAYOUT_USB_DEVICE}) {
        SCOPED_TRACE(layout);
        // Setting the layout only binds the new operations; the flag on the next line is what
        // makes the frame rebuild the row with them.
        odj_menu_item_set_layout(item, layout);
        s->needs_layout_init = true;
        frames(1);
        odj_menu_item_set_layout(item, ODJ_MENU_ITEM_LAYOUT_BASIC_L);
        s->needs_layout_init = true;
        // Set before the rebuild so that the fresh highlighted look is the one expected on screen.
        s->is_hilite = true;
        frames(1);
        // A non-null pointer alone could still lead to a view from before the inert layout. The
        // look must also not be marked for deletion and must really be a child of this item.
        ASSERT_NE(s->hilite_view, nullptr);
        EXPECT_FALSE(s->hilite_view->is_deleting);
        EXPECT_TRUE(odj_subview_exists_in(item, s->hilite_view));
        EXPECT_EQ(look(item), 'H');
    }
    // The same when the owner empties the row itself.
    odj_remove_all_subviews_of(item);
    // This frame runs between emptying and rebuilding, so the old looks are out of the tree before
    // new ones are requested.
    frames(1);
    s->needs_layout_init = true;
    frames(1);
    EXPECT_TRUE(odj_subview_exists_in(item, s->hilite_view));
    EXPECT_TRUE(odj_subview_exists_in(item, s->normal_view));
    EXPECT_EQ(look(item), 'H');
}

}  // namespace
