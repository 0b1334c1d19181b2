// Menus whose rows come from a source: made as they come near the screen, freed when they leave,
// and otherwise indistinguishable from a menu of added rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_section_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/toolkit/odj_scroll_view.h"
#include "ui_test_support.h"

namespace {

constexpr float kSectionGap = 4;

// A list of entries: 'S' a section (with a gap above it), 'i' an item titled by its scroll index.
struct list_t {
    std::string layout;
    int made = 0;
    int released = 0;
    int item_events = 0;
};

odj_view_t *new_row(list_t *list, int32_t index) {
    odj_view_t *item = odj_new_menu_item(("Row " + std::to_string(index)).c_str(), ODJ_MENU_ITEM_LAYOUT_CUSTOM);
    odj_menu_item_state(item)->edit_enabled = true;
    odj_menu_item_state(item)->edit_options_type = ODJ_MENU_ITEM_OPTIONS_DJ_PLAYLIST;
    odj_menu_item_state(item)->unowned_ptr = list;
    item->handle_control_event = [](odj_view_t *v, odj_control_event_t *) {
        static_cast<list_t *>(odj_menu_item_state(v)->unowned_ptr)->item_events++;
    };
    return item;
}

// The scroll index of each entry (-1 for sections).
std::vector<int32_t> indices_of(const std::string &layout) {
    std::vector<int32_t> out;
    int32_t next = 0;
    for (char c : layout) out.push_back(c == 'S' ? -1 : next++);
    return out;
}

const odj_menu_source_t kSource{
    nullptr,
    [](void *ctx) { return int32_t(static_cast<list_t *>(ctx)->layout.size()); },
    [](void *ctx, int32_t i) {
        const bool section = static_cast<list_t *>(ctx)->layout[size_t(i)] == 'S';
        return odj_menu_entry_t{section ? ODJ_MENU_ENTRY_SECTION : ODJ_MENU_ENTRY_ITEM, section ? kSectionGap : 0, 9};
    },
    [](void *ctx, int32_t i) {
        auto *list = static_cast<list_t *>(ctx);
        list->made++;
        if (list->layout[size_t(i)] == 'S') return odj_new_menu_section(("Section " + std::to_string(i)).c_str());
        return new_row(list, indices_of(list->layout)[size_t(i)]);
    },
    [](void *ctx) { static_cast<list_t *>(ctx)->released++; },
};

// One section of nine rows after another: 1,000 entries, 900 rows.
std::string long_layout() {
    std::string layout;
    for (int s = 0; s < 100; ++s) layout += "Siiiiiiiii";
    return layout;
}

// What a frame shows of the menu: the selection and its row, and where the list has scrolled to.
struct snapshot_t {
    int32_t index;
    float position;
    float set_y, cur_y;
    std::string title;
    float row_y;
    bool hilite;
    std::vector<std::string> drawn;  // the rows on the display, top down: title and screen y
    bool operator==(const snapshot_t &) const = default;
};

std::ostream &operator<<(std::ostream &os, const snapshot_t &s) {
    return os << "index " << s.index << " position " << s.position << " offset " << s.set_y << "/" << s.cur_y
              << " row '" << s.title << "' at " << s.row_y << (s.hilite ? " lit" : " unlit") << " showing "
              << testing::PrintToString(s.drawn);
}

class MenuViewSourceTest : public OdjUiTest {
protected:
    void SetUp() override {
        OdjUiTest::SetUp();
        start_ui();
    }
    // The menus go while their lists are still here.
    void TearDown() override {
        for (odj_view_t *menu : shown)
            if (odj_subview_exists_in(odj_root_view(), menu)) odj_remove_subview_of(odj_root_view(), menu);
        frames(1);
        OdjUiTest::TearDown();
    }

    list_t &new_list(const std::string &layout) { return lists.emplace_back(list_t{layout}); }
    std::deque<list_t> lists;
    std::vector<odj_view_t *> shown;

    // Section jump inputs are the menu's own (the jog turned while pressed).
    static void jump(odj_view_t *menu, int32_t dir) {
        odj_control_event_t e{};
        e.id = ODJ_UI_CONTROL_JOG_ADJUST_1;
        e.i_val = dir;
        odj_menu_handle_control(menu, &e);
    }
    static bool handle(odj_view_t *menu, odj_control_id_t id, int32_t i_val = 0) {
        odj_control_event_t e{};
        e.id = id;
        e.i_val = i_val;
        odj_menu_handle_control(menu, &e);
        return e.blocked;
    }

    static odj_view_t *new_menu() {
        const odj_rect_t frame{0, 0, 128, 64};
        return odj_new_menu_view(ODJ_VERTICAL, &frame);
    }
    odj_view_t *added_menu(const std::string &layout, list_t *list) {
        odj_view_t *menu = new_menu();
        for (char c : layout) {
            if (c == 'S') {
                odj_menu_view_add_padding(menu, int32_t(kSectionGap));
                odj_menu_view_add_section(menu, odj_new_menu_section("Section"));
            } else {
                odj_menu_view_add_item(menu, new_row(list, odj_menu_view_state(menu)->item_count));
            }
        }
        odj_push_subview(odj_root_view(), menu, false);
        return menu;
    }
    odj_view_t *sourced_menu(list_t *list) {
        odj_view_t *menu = new_menu();
        odj_menu_source_t source = kSource;
        source.ctx = list;
        odj_menu_view_set_source(menu, &source);
        odj_push_subview(odj_root_view(), menu, false);
        shown.push_back(menu);
        return menu;
    }

    static snapshot_t snapshot(odj_view_t *menu) {
        odj_menu_view_state_t *s = odj_menu_view_state(menu);
        const odj_scroll_offset_t &o = s->scroll_view->subview_clip.scroll_offset;
        snapshot_t snap{s->scroll_index, s->scroll_filter.position, o.set_y, o.cur_y, "", -1, false, {}};
        std::vector<std::pair<float, std::string>> drawn;
        for (odj_view_t *v = s->scroll_view->subviews; v; v = v->next) {
            if (!v->is_visible) continue;
            const odj_menu_item_view_state_t *is = odj_menu_item_state(v);
            drawn.emplace_back(v->subview_clip.screen.y, is ? is->title : "section");
        }
        std::sort(drawn.begin(), drawn.end());
        for (const auto &[y, title] : drawn) snap.drawn.push_back(title + " @" + std::to_string(int(y)));
        if (odj_view_t *row = odj_menu_view_item_at_current_scroll_index(menu)) {
            snap.title = odj_menu_item_state(row)->title;
            snap.row_y = row->frame.y;
            snap.hilite = odj_menu_item_state(row)->is_hilite;
        }
        return snap;
    }

    // Down to the end with the jog, back a few sections, a jump to the middle, then up to the top;
    // a snapshot after every frame. `most_views` gets the largest number of views a frame drew.
    std::vector<snapshot_t> scroll_through(odj_view_t *menu, int *most_views) {
        std::vector<snapshot_t> out;
        *most_views = 0;
        auto frame = [&] {
            frames(1);
            out.push_back(snapshot(menu));
            *most_views = std::max(*most_views, odj_ui_view_count());
        };
        auto turn = [&](int32_t steps, int n) {
            for (int i = 0; i < n; ++i) {
                odj_menu_view_add_scroll_filter_input(menu, steps);
                frame();
            }
            for (int i = 0; i < 60; ++i) frame();
        };
        frame();
        turn(10, 400);
        for (int i = 0; i < 5; ++i) {
            jump(menu, -1);
            frame();
        }
        odj_menu_view_set_scroll_index(menu, 450);
        for (int i = 0; i < 30; ++i) frame();
        turn(-10, 400);
        return out;
    }
};

TEST_F(MenuViewSourceTest, ScrollingASourcedMenuMatchesAMenuOfAddedRows) {
    const std::string layout = long_layout();
    list_t &added_list = new_list("");
    list_t &sourced_list = new_list(layout);
    int added_views = 0, sourced_views = 0;

    odj_view_t *added = added_menu(layout, &added_list);
    const std::vector<snapshot_t> want = scroll_through(added, &added_views);
    std::vector<float> added_y;
    for (int32_t i = 0; i < 900; ++i) added_y.push_back(odj_menu_view_item_at_scroll_index(added, i)->frame.y);
    odj_remove_subview_of(odj_root_view(), added);
    frames(1);

    odj_view_t *sourced = sourced_menu(&sourced_list);
    EXPECT_EQ(odj_menu_view_state(sourced)->item_count, 900);
    const std::vector<snapshot_t> got = scroll_through(sourced, &sourced_views);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(got[i], want[i]) << "frame " << i;
    // The run reached both ends.
    EXPECT_NE(std::find_if(want.begin(), want.end(), [](const snapshot_t &s) { return s.index == 899; }), want.end());
    EXPECT_EQ(want.back().index, 0);

    // Every row, looked up, is the one the added menu has at that index, placed alike.
    for (int32_t i = 0; i < 900; i += 7) {
        odj_view_t *row = odj_menu_view_item_at_scroll_index(sourced, i);
        ASSERT_NE(row, nullptr) << i;
        EXPECT_EQ(std::string(odj_menu_item_state(row)->title), "Row " + std::to_string(i));
        EXPECT_EQ(odj_menu_item_state(row)->scroll_index, i);
        EXPECT_EQ(row->frame.y, added_y[size_t(i)]);
    }
    odj_point_t size{};
    odj_scroll_view_get_size(odj_menu_view_state(sourced)->scroll_view, &size);
    EXPECT_EQ(size.y, 100 * (kSectionGap + 9) + 900 * 9.0f);
    EXPECT_EQ(odj_menu_view_item_at_scroll_index(sourced, 900), nullptr);
    EXPECT_EQ(odj_menu_view_item_at_scroll_index(sourced, -1), nullptr);

    // Only the rows near the screen were ever drawn.
    EXPECT_GT(added_views, 1000);
    EXPECT_LT(sourced_views, 80);
}

TEST_F(MenuViewSourceTest, RowsFarFromTheSelectionAreFreedAndTheSourceGoesWithTheMenu) {
    list_t &list = new_list(long_layout());
    odj_view_t *menu = sourced_menu(&list);
    frames(1);
    const int32_t near_top = odj_menu_view_made_rows(menu);
    EXPECT_GT(near_top, 7) << "a screen of rows at least";
    EXPECT_LT(near_top, 40);

    // A row looked up far away is made for the asker and goes with the next frame.
    odj_view_t *far = odj_menu_view_item_at_scroll_index(menu, 600);
    ASSERT_NE(far, nullptr);
    EXPECT_EQ(odj_menu_view_made_rows(menu), near_top + 1);
    frames(1);
    EXPECT_EQ(odj_menu_view_made_rows(menu), near_top);

    // Made and freed as the selection moves: the views alive stay a few screens' worth.
    for (int32_t index = 0; index < 900; index += 50) {
        odj_menu_view_set_scroll_index(menu, index);
        frames(20);
        EXPECT_LT(odj_menu_view_made_rows(menu), 60) << index;
        EXPECT_TRUE(odj_menu_item_state(odj_menu_view_item_at_current_scroll_index(menu))->is_hilite);
    }
    EXPECT_GT(list.made, 300);

    // Rebuilding the list lets the source go; so does freeing the menu.
    list_t &second = new_list("Sii");
    odj_menu_source_t source = kSource;
    source.ctx = &second;
    odj_menu_view_set_source(menu, &source);
    EXPECT_EQ(list.released, 1);
    EXPECT_EQ(odj_menu_view_state(menu)->item_count, 2);
    odj_remove_subview_of(odj_root_view(), menu);
    frames(1);
    EXPECT_EQ(second.released, 1);
    EXPECT_EQ(list.released, 1);
}

TEST_F(MenuViewSourceTest, SectionJumpsAndTheEditStripWorkOnMadeRows) {
    list_t &list = new_list("SiiSiiSi" + long_layout());
    odj_view_t *menu = sourced_menu(&list);
    // As for added rows: forward to the first row of the next section, backward to the last row
    // of the previous one, nothing past the ends.
    const struct {
        int from, dir, want;
    } jumps[] = {{0, 1, 2}, {1, 1, 2}, {3, 1, 4}, {3, -1, 1}, {4, -1, 3}, {0, -1, 0}, {904, 1, 904}, {900, -1, 895}};
    for (const auto &j : jumps) {
        odj_menu_view_set_scroll_index(menu, j.from);
        jump(menu, j.dir);
        EXPECT_EQ(odj_menu_view_state(menu)->scroll_index, j.want) << j.from << " " << j.dir;
    }

    // A row far down the list enters edit mode, its strip scrolls while the selection stays, and
    // a release chooses the option; the row outlives the frames in between.
    odj_menu_view_state(menu)->edit_enabled = true;
    odj_menu_view_set_scroll_index(menu, 700);
    frames(30);
    odj_view_t *row = odj_menu_view_item_at_current_scroll_index(menu);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(handle(menu, ODJ_UI_CONTROL_JOG_RELEASE_0));
    EXPECT_EQ(odj_menu_view_state(menu)->input_mode, ODJ_MENU_INPUT_MODE_EDIT_ITEM_OPTIONS);
    for (int i = 0; i < 10; ++i) {
        handle(menu, ODJ_UI_CONTROL_JOG_ADJUST_0, 2);
        frames(1);
    }
    EXPECT_EQ(odj_menu_view_item_at_current_scroll_index(menu), row);
    EXPECT_EQ(odj_menu_view_state(menu)->scroll_index, 700);
    EXPECT_DOUBLE_EQ(odj_menu_item_state(row)->edit_option_index, 4.0);
    EXPECT_TRUE(handle(menu, ODJ_UI_CONTROL_JOG_RELEASE_0));
    EXPECT_EQ(list.item_events, 1);
    EXPECT_EQ(odj_menu_view_state(menu)->input_mode, ODJ_MENU_INPUT_MODE_NORMAL);

    // Rows of a sourced menu keep their places.
    odj_menu_view_remove_item_at_scroll_index(menu, 700);
    EXPECT_EQ(odj_menu_view_state(menu)->item_count, 905);
    EXPECT_EQ(std::string(odj_menu_item_state(odj_menu_view_item_at_scroll_index(menu, 700))->title), "Row 700");
}

}  // namespace
