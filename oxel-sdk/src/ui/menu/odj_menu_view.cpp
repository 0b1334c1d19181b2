/*
 * Runs a menu: a scroll view of rows, an optional header with a back row, and the selection. Jog
 * steps add force to a filter; the draw advances it, and when its rounded position differs from
 * scroll_index, _update_scroll moves the highlight and scrolls. Presses go to the selected item or
 * through the edit modes, by input_mode. Rows are added one by one, or come from a source whose
 * entries are placed once while their views are made as needed. Index -1 stands for the back row.
 * Code that sets the selection must set the filter too, as select_index does.
 */
#include "oxeldj/ui/menu/odj_menu_view.h"

#include <SDL2/SDL2_gfxPrimitives.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "oxeldj/system/odj_generation_profile.h"
#include "oxeldj/ui/asset/odj_ui_asset.h"
#include "oxeldj/ui/menu/odj_menu_header_view.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/toolkit/odj_scroll_view.h"
#include "oxeldj/ui/toolkit/odj_view_kind.h"

// A sourced menu's entries, placed once, and the views made of them.
struct odj_menu_rows_t {
    // A copy of the caller's struct. Its ctx is handed back through release when the rows go.
    odj_menu_source_t source;
    std::vector<odj_menu_entry_kind_t> kind;  // per entry
    std::vector<float> top;                   // per entry: y in the scroll view
    std::vector<float> height;                // per entry
    std::vector<int32_t> index_of_entry;      // per entry: its scroll index, -1 for a section
    std::vector<int32_t> entry_of_index;      // per scroll index: its entry
    std::vector<odj_view_t *> view;           // per entry: its view, null while not made
    // In the order of making, not of the list. It must agree with the non-null slots of view,
    // since update_rows_window walks it to find what to free.
    std::vector<int32_t> made;                // the entries that have a view
};

namespace {

using menu_state_t = odj_menu_view_state_t;
using menu_rows_t = odj_menu_rows_t;

constexpr float kMenuHiddenY = 65;  // below the 64-row display until the show animation
constexpr float kHeaderHeight = 5;
constexpr float kBelowHeaderY = 6;
constexpr float kRowHeight = 9;
constexpr float kFilterDrag = 0.4f;
constexpr double kMoveStep = 0.21;  // about five jog steps per row in move mode

odj_scroll_view_state_t *scroll_state_of(odj_view_t *scroll_view) {
    return scroll_view ? odj_view_state_of<odj_scroll_view_state_t>(scroll_view) : nullptr;
}

odj_point_t content_size(const menu_state_t *s) {
    odj_point_t size{0, 0};
    if (s->scroll_view) odj_scroll_view_get_size(s->scroll_view, &size);
    return size;
}

odj_menu_header_view_state_t *header_of(const menu_state_t *s) {
    return s->header_view ? odj_menu_header_state(s->header_view) : nullptr;
}

// A menu without a header has no back glyph to show or hide.
void request_back(const menu_state_t *s, bool show) {
    if (odj_menu_header_view_state_t *h = header_of(s)) (show ? h->show_back : h->hide_back) = true;
}

bool is_menu_item(const odj_view_t *view) { return view && view->type == ODJ_VIEW_MENU_ITEM; }

// ---- sourced menus --------------------------------------------------------------------------------

// The menu's own views go with the scroll view; only the entries and the source's data go here.
void release_rows(menu_state_t *s) {
    menu_rows_t *rows = s->rows;
    if (!rows) return;
    // Cleared before the callback runs, so that a release that reaches back into the menu finds no
    // rows.
    s->rows = nullptr;
    if (rows->source.release) rows->source.release(rows->source.ctx);
    delete rows;
}

// The entry's view, made and placed as an added item or section would be when it has none.
odj_view_t *make_entry(odj_view_t *menu, menu_state_t *s, int32_t entry) {
    menu_rows_t &rows = *s->rows;
    // Makes repeated calls cheap: update_rows_window asks for entries that may already have a
    // view.
    if (rows.view[size_t(entry)]) return rows.view[size_t(entry)];
    odj_view_t *view = rows.source.make ? rows.source.make(rows.source.ctx, entry) : nullptr;
    if (!view || !s->scroll_view) {
        odj_free_view(view);
        return nullptr;
    }
    odj_rect_t &f = view->frame;
    // Place and height come from the table, whatever the source put in the frame, so the rows stay
    // in step with the scroll size and entries_within.
    f.y = rows.top[size_t(entry)];
    f.h = rows.height[size_t(entry)];
    if (rows.kind[size_t(entry)] == ODJ_MENU_ENTRY_SECTION) {
        f.x = 0;
        f.w = menu->frame.w;
    } else if (f.w == 0) {
        f.w = s->scroll_view_frame.w;
    }
    // odj_menu_view_set_source has set the scroll size for the whole list, so this is a plain add,
    // unlike that of added rows, which go through odj_scroll_view_add_subview.
    odj_add_subview(s->scroll_view, view);
    if (odj_menu_item_view_state_t *is = odj_menu_item_state(view)) {
        is->scroll_index = rows.index_of_entry[size_t(entry)];
        // The highlight lives in the view, so a row made again has to take it from the selection.
        is->is_hilite = is->scroll_index == s->scroll_index;
    }
    rows.view[size_t(entry)] = view;
    rows.made.push_back(entry);
    return view;
}

// The entries [first, last] whose rows reach into [lo, hi) of the column.
std::pair<int32_t, int32_t> entries_within(const menu_rows_t &rows, float lo, float hi) {
    // With tops 0, 9, 18, 27 and the range 10 to 20, first is 2 and last is 3, which gives entries
    // 1 to 2. This relies on tops that do not decrease. A range that ends at 0 or less gives 0 to
    // -1, which is empty.
    const auto first = std::upper_bound(rows.top.begin(), rows.top.end(), lo) - rows.top.begin();
    const auto last = std::lower_bound(rows.top.begin(), rows.top.end(), hi) - rows.top.begin();
    // The entry above `first` may still reach down into the range.
    return {int32_t(std::max<ptrdiff_t>(first - 1, 0)), int32_t(last - 1)};
}

// Keeps views for the entries within a screen of the selection and of the part of the list the
// scroll view shows this frame (the offset eases towards the selection over a few frames, so after
// a long jump the two are far apart); frees the others.
void update_rows_window(odj_view_t *menu, menu_state_t *s) {
    menu_rows_t *rows = s->rows;
    if (!rows || !s->scroll_view || rows->top.empty()) return;
    const float screen = std::max(s->scroll_view->frame.h, kRowHeight);
    const odj_scroll_offset_t &o = s->scroll_view->subview_clip.scroll_offset;
    // Offsets are negative going down the list, while shown is positive. From cur_y 0 to set_y -90
    // with an ease factor of 0.5, shown is 45, where the scroll view is about to be.
    const float shown = -(o.cur_y + (o.set_y - o.cur_y) * odj_scroll_view_ease_factor());
    // On the back row there is no selected row, and the second window falls onto the first.
    float selected = shown;
    if (s->scroll_index >= 0 && size_t(s->scroll_index) < rows->entry_of_index.size())
        selected = rows->top[size_t(rows->entry_of_index[size_t(s->scroll_index)])] - screen / 2;
    const std::pair<int32_t, int32_t> windows[] = {
        entries_within(*rows, shown - screen, shown + 2 * screen),
        entries_within(*rows, selected - screen, selected + 2 * screen),
    };
    auto wanted = [&windows](int32_t entry) {
        for (const auto &[first, last] : windows)
            if (entry >= first && entry <= last) return true;
        return false;
    };
    size_t kept = 0;
    for (const int32_t entry : rows->made) {
        if (wanted(entry)) {
            rows->made[kept++] = entry;
            continue;
        }
        odj_view_t *&view = rows->view[size_t(entry)];
        // edit_item must not outlive its view, which is removed next.
        if (s->edit_item == view) s->edit_item = nullptr;
        odj_remove_subview_of(s->scroll_view, view);
        view = nullptr;
    }
    rows->made.resize(kept);
    // Done after the freeing, because make_entry appends to made, which the loop above was
    // walking. Entries in both windows are made once.
    for (const auto &[first, last] : windows)
        for (int32_t entry = first; entry <= last; ++entry) (void)make_entry(menu, s, entry);
}

// A sourced menu's item with that scroll index, made when `make` says so; null for other indices.
odj_view_t *row_item(odj_view_t *menu, menu_state_t *s, int32_t index, bool make) {
    const menu_rows_t *rows = s->rows;
    if (!rows || index < 0 || size_t(index) >= rows->entry_of_index.size()) return nullptr;
    const int32_t entry = rows->entry_of_index[size_t(index)];
    // With make false this just looks: a row without a view gives null.
    return make ? make_entry(menu, s, entry) : rows->view[size_t(entry)];
}

// Section jumps of a sourced menu, over its entries; as section_jump below.
int32_t row_section_jump_target(const menu_rows_t &rows, int32_t index, int32_t dir) {
    if (index < 0 || size_t(index) >= rows.entry_of_index.size()) return -1;
    const auto n = int32_t(rows.kind.size());
    auto is_item = [&rows, n](int32_t e) { return e >= 0 && e < n && rows.kind[size_t(e)] == ODJ_MENU_ENTRY_ITEM; };
    // For the entries section, item, item, section, item, item, a jump forward from index 0 finds
    // the heading at entry 3 and selects entry 4, index 2. A jump back from index 2 finds the same
    // heading, its own, and selects entry 2, index 1.
    int32_t section = rows.entry_of_index[size_t(index)];
    do section += dir > 0 ? 1 : -1;
    while (section >= 0 && section < n && rows.kind[size_t(section)] != ODJ_MENU_ENTRY_SECTION);
    if (section < 0 || section >= n) return -1;
    int32_t target = section + (dir > 0 ? 1 : -1);
    // Backwards the search passes over empty sections; forwards a heading with no item right below
    // it gives -1 and the selection stays.
    if (dir < 0)
        while (target >= 0 && !is_item(target)) --target;
    return is_item(target) ? rows.index_of_entry[size_t(target)] : -1;
}

// The item with scroll index `index`: in the scroll view, else (a chrome item) among the menu's
// own subviews. `in_scroll_view` tells which.
odj_view_t *find_item(odj_view_t *menu, menu_state_t *s, int32_t index, bool *in_scroll_view = nullptr) {
    if (index < 0 || index >= s->item_count) return nullptr;
    // Chrome items count in item_count but have no entry, so an index past the table goes on to
    // the searches below.
    if (s->rows && size_t(index) < s->rows->entry_of_index.size()) {
        if (in_scroll_view) *in_scroll_view = true;
        // Lookups of a row not made yet make it; it goes again when the window next moves on.
        return row_item(menu, s, index, true);
    }
    odj_view_t *item = s->scroll_view ? odj_menu_item_for_scroll_index(s->scroll_view, index) : nullptr;
    if (in_scroll_view) *in_scroll_view = item != nullptr;
    return item ? item : odj_menu_item_for_scroll_index(menu, index);
}

void set_hilite(odj_view_t *item, bool on) {
    if (odj_menu_item_view_state_t *is = odj_menu_item_state(item)) is->is_hilite = on;
}

// Moves the selection: old highlight off, index stored, new highlight on, then the scroll. It does
// not touch the filter, so callers other than the draw go through select_index.
void _update_scroll(odj_view_t *menu, menu_state_t *s, int32_t new_index) {
    if (s->item_count == 0 && s->has_back) {
        s->scroll_index = -1;
        request_back(s, true);
        return;
    }
    if (new_index == s->scroll_index) return;

    const int32_t old_index = s->scroll_index;
    if (old_index == -1)
        request_back(s, false);
    else if (s->rows)
        set_hilite(row_item(menu, s, old_index, false), false);  // a row not made has nothing to clear
    else
        set_hilite(find_item(menu, s, old_index), false);
    // Stored before find_item, since a row made there compares its index with scroll_index to set
    // its highlight.
    s->scroll_index = new_index;

    if (new_index == -1) {
        request_back(s, true);
        return;
    }
    bool in_scroll_view = false;
    odj_view_t *item = find_item(menu, s, new_index, &in_scroll_view);
    // An index without a row still becomes the selection, but nothing is lit or scrolled.
    if (!item) return;
    set_hilite(item, true);
    if (in_scroll_view && s->scroll_enabled) {
        // The first and the last index are flagged for the scroll. A chrome item is not in the
        // scroll view and scrolls nothing.
        const bool is_end = new_index == 0 || new_index == s->item_count - 1;
        odj_scroll_view_to_view(s->scroll_view, item, old_index < new_index, is_end, s->scroll_animated);
    }
    update_rows_window(menu, s);
}

void select_index(odj_view_t *menu, menu_state_t *s, int32_t index) {
    // Without this the next draw would find the filter at the old row and move the selection back.
    s->scroll_filter.position = float(index);
    _update_scroll(menu, s, index);
}

odj_view_t *new_scroll_view(odj_ui_orient_t dir, odj_rect_t frame) {
    odj_view_t *sv = odj_new_scroll_view(&frame);
    if (!sv) return nullptr;
    sv->frame.x = frame.x;
    sv->frame.y = frame.y;
    if (odj_scroll_view_state_t *ss = scroll_state_of(sv)) ss->scroll_dir = dir;
    return sv;
}

// A fresh empty scroll view at the bottom of the menu, below the header when there is one; the
// filter is kept so the next frame selects the old row again.
void rebuild_scroll_view(odj_view_t *menu, menu_state_t *s) {
    // Done first because the rows hold pointers to views that go with the scroll view.
    release_rows(s);
    odj_remove_subview_of(menu, s->scroll_view);
    const bool below_header = s->header_view != nullptr;
    const odj_rect_t frame{s->scroll_view_frame.x, below_header ? kBelowHeaderY : 0, s->scroll_view_frame.w,
                           below_header ? menu->frame.h - kHeaderHeight : menu->frame.h};
    s->scroll_view = new_scroll_view(s->scroll_dir, frame);
    if (s->scroll_view) odj_add_bottom_subview_to(menu, s->scroll_view);
    // With the filter at 5, the next draw sees 5 against 0 and selects row 5, or the last row if
    // the refilled list is shorter.
    s->scroll_index = 0;
    s->item_count = 0;
}

// The two messages of the removal operations; the menu's state, or nullptr after printing.
menu_state_t *menu_for_removal(odj_view_t *menu) {
    if (!menu) return nullptr;
    if (menu->type != ODJ_VIEW_MENU) {
        std::puts("Remove Subviews called on non-menu");
        return nullptr;
    }
    if (!menu->state) {
        std::puts("Remove Subviews called with menu->state = NULL");
        return nullptr;
    }
    return odj_view_state_of<menu_state_t>(menu);
}

// ---- control handling ----------------------------------------------------------------------------

void enter_options_mode(menu_state_t *s, odj_view_t *item) {
    if (odj_generation_profile().trace.menu_entering_edit_mode) std::puts("menu entering edit mode");
    s->edit_item = item;
    s->input_mode = ODJ_MENU_INPUT_MODE_EDIT_ITEM_OPTIONS;
    odj_menu_item_enter_edit_mode(item);
}

void leave_edit_mode(menu_state_t *s, odj_view_t *item) {
    odj_menu_item_exit_edit_mode(item);
    s->input_mode = ODJ_MENU_INPUT_MODE_NORMAL;
}

// The option at which scrolling the strip leaves edit mode (besides option 0), or -1 for strips
// that do not.
int32_t exit_option_of(odj_menu_item_options_type_t type) {
    // A value of 0 or more in the profile holds whatever the type, even for those that get -1
    // below.
    if (const int32_t fixed = odj_generation_profile().ui.menu_edit_exit_option; fixed >= 0) return fixed;
    switch (type) {
    case ODJ_MENU_ITEM_OPTIONS_LIB_PLAYLIST:
    // Slot 10 of kFileStrip is the done slot before the final keep.
    case ODJ_MENU_ITEM_OPTIONS_FILE: return 10;
    case ODJ_MENU_ITEM_OPTIONS_DJ_PLAYLIST: return 11;
    default: return -1;
    }
}

void scroll_item_options(menu_state_t *s, odj_view_t *item, int32_t steps) {
    odj_menu_item_view_state_t *is = odj_menu_item_state(item);
    if (!is) return;
    odj_menu_item_scroll_options(item, steps);
    if (!is->scroll_to_exit_edit_mode) return;
    const int32_t last = exit_option_of(is->edit_options_type);
    // Rounded like strip_option_at, so edit mode closes on the slot that would be drawn. From slot
    // 2, eight steps back reach 0.4, which rounds to 0.
    const auto option = int32_t(std::lround(is->edit_option_index));
    if (last >= 0 && (option == 0 || option == last)) leave_edit_mode(s, item);
}

void jog_turn(odj_view_t *menu, menu_state_t *s, int32_t steps) {
    switch (s->input_mode) {
    case ODJ_MENU_INPUT_MODE_EDIT_ITEM_OPTIONS:
        scroll_item_options(s, find_item(menu, s, s->scroll_index), steps);
        break;
    case ODJ_MENU_INPUT_MODE_EDIT_ITEM_POSITION:
        odj_menu_view_move_item(menu, find_item(menu, s, s->scroll_index), steps);
        break;
    default: odj_menu_view_add_scroll_filter_input(menu, steps); break;
    }
}

void back_row_selected(odj_view_t *menu, const menu_state_t *s) {
    if (!s->header_view) return;
    odj_menu_header_blink(s->header_view);
    odj_menu_header_view_state_t *h = header_of(s);
    // A menu made root by odj_menu_stack_set_root_menu has ignore_back here: the header blinks and
    // nothing else happens.
    if (h && h->handle_back) {
        if (odj_generation_profile().trace.menu_handle_back) std::puts("handle_back");
        h->handle_back(menu);
    }
}

void select_in_edit_mode(menu_state_t *s, odj_view_t *item, odj_menu_item_view_state_t *is,
                         odj_control_event_t *event) {
    const bool release = event->id == ODJ_UI_CONTROL_JOG_RELEASE_0;
    switch (s->input_mode) {
    case ODJ_MENU_INPUT_MODE_NORMAL: {
        // Edit mode opens on a release, or on the long press alone when the menu asks for that.
        const bool long_press = event->id == ODJ_UI_CONTROL_JOG_PRESS_2;
        if (s->long_press_to_edit ? long_press : release) enter_options_mode(s, item);
        break;
    }
    case ODJ_MENU_INPUT_MODE_EDIT_ITEM_POSITION:
        // The release ends the move where the row stands; the item's own handler is not called.
        if (release) leave_edit_mode(s, item);
        break;
    case ODJ_MENU_INPUT_MODE_EDIT_ITEM_OPTIONS: {
        if (!release) break;
        // The item reads the chosen option; START_MOVE makes its handler switch to move mode, which
        // marks the row as moving (END_MOVE): the option is the one chosen, not what it became.
        const bool starts_move = is->edit_action == ODJ_MENU_ITEM_ACTION_START_MOVE;
        odj_view_handle_control_event(item, event);
        // A started move keeps edit mode open; leaving here would end it at once.
        if (!starts_move) leave_edit_mode(s, item);
        break;
    }
    }
}

void select_group(odj_view_t *menu, menu_state_t *s, odj_control_event_t *event) {
    const odj_generation_profile_t &gen = odj_generation_profile();
    if (s->scroll_index == -1) {
        if (gen.trace.menu_back_jog_release) std::puts("handling back jog release");
        back_row_selected(menu, s);
        return;
    }
    odj_view_t *item = find_item(menu, s, s->scroll_index);
    odj_menu_item_view_state_t *is = odj_menu_item_state(item);
    if (!is) return;
    const bool release = event->id == ODJ_UI_CONTROL_JOG_RELEASE_0;
    if (!gen.ui.menu_edit_modes) {
        // No edit modes: the item gets every id of the group.
        if (release) odj_menu_item_start_blink(item);
        odj_view_handle_control_event(item, event);
        return;
    }
    // Both the row and the menu have to allow editing; otherwise a release selects the row and the
    // other ids of the group are dropped.
    if (is->edit_enabled && s->edit_enabled) {
        select_in_edit_mode(s, item, is, event);
    } else if (release) {
        odj_menu_item_start_blink(item);
        odj_view_handle_control_event(item, event);
    }
}

// List order is the scroll view's subview order. Forward selects the first item of the next
// section, backward the last item of the previous one.
void section_jump(odj_view_t *menu, menu_state_t *s, int32_t dir) {
    if (dir == 0 || s->scroll_index >= s->item_count || !s->scroll_view) return;
    // A sourced menu may have views for just part of its entries, in the order they were made, so
    // the subview walk below would not do.
    if (s->rows) {
        if (const int32_t target = row_section_jump_target(*s->rows, s->scroll_index, dir); target >= 0)
            select_index(menu, s, target);
        return;
    }
    odj_view_t *from = odj_menu_item_for_scroll_index(s->scroll_view, s->scroll_index);
    if (!from) return;
    odj_view_t *section = from;
    do section = dir > 0 ? section->next : section->prev;
    while (section && section->type != ODJ_VIEW_MENU_SECTION);
    if (!section) return;

    odj_view_t *target = nullptr;
    if (dir > 0) {
        // Looks at the one view right after the heading; an empty section there means no jump.
        if (is_menu_item(section->next)) target = section->next;
    } else {
        // The first heading found upwards is that of the current section, so the walk ends at the
        // last item of the section before.
        for (target = section->prev; target && !is_menu_item(target); target = target->prev) {
        }
    }
    if (odj_menu_item_view_state_t *ts = odj_menu_item_state(target)) select_index(menu, s, ts->scroll_index);
}

void nav_release(odj_view_t *menu, menu_state_t *s) {
    const odj_generation_profile_t::trace_t &trace = odj_generation_profile().trace;
    if (trace.menu_nav_release) std::puts("handling nav release");
    if (trace.menu_nav_input_mode) std::printf("nav menu input mode: %d\n", int(s->input_mode));
    if (s->input_mode != ODJ_MENU_INPUT_MODE_NORMAL) std::puts("exit edit mode on close");
    // The navigation button does what choosing the back row does, from wherever the selection is.
    back_row_selected(menu, s);
}

}  // namespace

namespace {

void deinit_menu(odj_view_t *menu) {
    if (menu->state) release_rows(odj_view_state_of<menu_state_t>(menu));
    odj_view_free_state(menu);
}

}  // namespace

odj_menu_view_state_t *odj_menu_view_state(odj_view_t *menu) {
    return menu && menu->type == ODJ_VIEW_MENU ? odj_view_state_of<menu_state_t>(menu) : nullptr;
}

// ---- construction and building ---------------------------------------------------------------------

odj_view_t *odj_new_menu_view(odj_ui_orient_t scroll_dir, const odj_rect_t *frame) {
    odj_view_t *menu = odj_new_sliding_view_with_state<menu_state_t>(frame, kMenuHiddenY, ODJ_VIEW_MENU,
                                                                     ODJ_ANIM_MENU_SHOW, ODJ_ANIM_MENU_HIDE);
    if (!menu) return nullptr;
    menu->map = ODJ_CONTROL_MAP_MENU_BASE;
    menu->deinit_state = deinit_menu;
    menu->draw = odj_menu_draw;
    menu->handle_control_event = odj_menu_handle_control;
    const odj_rect_t given = frame ? *frame : odj_rect_t{};

    menu_state_t *s = odj_view_state_of<menu_state_t>(menu);
    s->scroll_view_frame.w = given.w;
    s->scroll_enabled = true;
    s->scroll_animated = true;
    s->scroll_dir = scroll_dir;
    s->scroll_filter.drag = kFilterDrag;
    s->scroll_view = new_scroll_view(scroll_dir, {0, 0, given.w, given.h});
    if (!s->scroll_view) {
        odj_free_view(menu);
        return nullptr;
    }
    odj_add_subview(menu, s->scroll_view);
    return menu;
}

odj_view_t *odj_new_lib_menu_view(odj_ui_orient_t scroll_dir, const char *table_name, const odj_rect_t *frame) {
    odj_view_t *menu = odj_new_menu_view(scroll_dir, frame);
    if (!menu) return nullptr;
    menu_state_t *s = odj_menu_view_state(menu);
    std::snprintf(s->lib_db_table, sizeof s->lib_db_table, "%s", table_name ? table_name : "");
    return menu;
}

void odj_menu_view_set_scrollview_frame(odj_view_t *menu, const odj_rect_t *frame) {
    menu_state_t *s = odj_menu_view_state(menu);
    if (!s || !frame) return;
    // Stored for later: the scroll view takes x and w when a header is added or it is rebuilt, and
    // added items take w as their default width.
    s->scroll_view_frame.x = frame->x;
    s->scroll_view_frame.w = frame->w;
}

void odj_menu_view_add_header(odj_view_t *menu, odj_view_t *header) {
    menu_state_t *s = odj_menu_view_state(menu);
    if (!s || !header) return;
    header->frame.h = kHeaderHeight;
    header->frame.w = menu->frame.w;
    odj_add_subview(menu, header);
    s->header_view = header;
    const odj_menu_header_view_state_t *h = header_of(s);
    // Lets the filter go down to -1, the back row.
    s->has_back = h && h->has_back;
    if (odj_view_t *sv = s->scroll_view)
        sv->frame = {s->scroll_view_frame.x, kBelowHeaderY, s->scroll_view_frame.w, menu->frame.h - kHeaderHeight};
}

void odj_menu_view_add_section(odj_view_t *menu, odj_view_t *section) {
    menu_state_t *s = odj_menu_view_state(menu);
    if (!s || !section || !s->scroll_view) return;
    const odj_point_t content = content_size(s);
    // A y of 0 means the end of the content, so sections are stacked in the order they are added.
    // They take no scroll index.
    if (section->frame.y == 0) section->frame.y = content.y;
    section->frame.x = content.x;
    section->frame.h = kRowHeight;
    section->frame.w = menu->frame.w;
    odj_scroll_view_add_subview(s->scroll_view, section);
}

void odj_menu_view_add_item_at(odj_view_t *menu, odj_view_t *item, float x, float y) {
    if (!item) return;
    // odj_menu_view_add_item reads 0 as not set, so an x or y of 0 is replaced from the content
    // size.
    item->frame.x = x;
    item->frame.y = y;
    odj_menu_view_add_item(menu, item);
}

void odj_menu_view_add_item(odj_view_t *menu, odj_view_t *item) {
    menu_state_t *s = odj_menu_view_state(menu);
    if (!s || !item || !s->scroll_view) return;
    const odj_point_t content = content_size(s);
    odj_rect_t &f = item->frame;
    if (f.y == 0) f.y = content.y;
    if (f.x == 0) f.x = content.x;
    if (f.w == 0) f.w = s->scroll_view_frame.w;
    if (f.h == 0) f.h = kRowHeight;
    odj_scroll_view_add_subview(s->scroll_view, item);
    if (odj_menu_item_view_state_t *is = odj_menu_item_state(item)) {
        is->scroll_index = s->item_count;
        // scroll_index already stands at 0 after a rebuild, and _update_scroll returns early when
        // the index is unchanged, so it would not light this row.
        if (s->item_count == 0) is->is_hilite = true;
        s->item_count++;
    }
}

void odj_menu_view_add_chrome_item(odj_view_t *menu, odj_view_t *item) {
    menu_state_t *s = odj_menu_view_state(menu);
    if (!s || !item) return;
    // Added to the menu itself, so it does not scroll. It takes the next free index; add it after
    // the scrolling rows, or after odj_menu_view_set_source, which restarts the count.
    odj_add_subview(menu, item);
    if (odj_menu_item_view_state_t *is = odj_menu_item_state(item)) is->scroll_index = s->item_count++;
}

void odj_menu_view_insert_item(odj_view_t *, odj_view_t *) {}

void odj_menu_view_add_padding(odj_view_t *menu, int32_t size) {
    menu_state_t *s = odj_menu_view_state(menu);
    odj_scroll_view_state_t *ss = s ? scroll_state_of(s->scroll_view) : nullptr;
    if (!ss) return;
    (s->scroll_dir == ODJ_HORIZONTAL ? ss->scroll_size.x : ss->scroll_size.y) += float(size);
}

void odj_menu_view_set_source(odj_view_t *menu, const odj_menu_source_t *source) {
    if (!source) return;
    menu_state_t *s = odj_menu_view_state(menu);
    auto *rows = s ? new (std::nothrow) menu_rows_t{} : nullptr;
    if (!rows) {
        // The source belongs to the menu once passed in, so its data is released even when the
        // menu cannot take it.
        if (source->release) source->release(source->ctx);
        return;
    }
    // Must come before s->rows is set, since it releases whatever rows the menu holds. The old
    // source goes here, so old and new must not share a ctx that release destroys.
    rebuild_scroll_view(menu, s);
    rows->source = *source;
    s->rows = rows;
    // A missing or negative count gives an empty list; with a positive count the entry callback
    // has to be there.
    const int32_t count = source->count ? std::max(source->count(source->ctx), 0) : 0;
    rows->kind.reserve(size_t(count));
    rows->top.reserve(size_t(count));
    rows->height.reserve(size_t(count));
    rows->index_of_entry.reserve(size_t(count));
    rows->entry_of_index.reserve(size_t(count));
    float y = 0;
    for (int32_t entry = 0; entry < count; ++entry) {
        const odj_menu_entry_t e = source->entry(source->ctx, entry);
        // The gap lies above the entry. Heights 9, 9, 9 with a gap of 2 before the second give
        // tops 0, 11 and 20 and a length of 29.
        y += e.gap;
        rows->kind.push_back(e.kind);
        rows->top.push_back(y);
        rows->height.push_back(e.height);
        y += e.height;
        if (e.kind == ODJ_MENU_ENTRY_ITEM) {
            rows->index_of_entry.push_back(int32_t(rows->entry_of_index.size()));
            rows->entry_of_index.push_back(entry);
        } else {
            rows->index_of_entry.push_back(-1);
        }
    }
    rows->view.assign(size_t(count), nullptr);
    s->item_count = int32_t(rows->entry_of_index.size());
    if (s->scroll_view) odj_scroll_view_set_size(s->scroll_view, {0, y});
    update_rows_window(menu, s);
}

int32_t odj_menu_view_made_rows(odj_view_t *menu) {
    const menu_state_t *s = odj_menu_view_state(menu);
    return s && s->rows ? int32_t(s->rows->made.size()) : 0;
}

int32_t odj_menu_view_entry_count(odj_view_t *menu) {
    const menu_state_t *s = odj_menu_view_state(menu);
    return s && s->rows ? int32_t(s->rows->kind.size()) : 0;
}

odj_view_t *odj_menu_view_entry_at(odj_view_t *menu, int32_t entry) {
    menu_state_t *s = odj_menu_view_state(menu);
    if (!s || !s->rows || entry < 0 || size_t(entry) >= s->rows->kind.size()) return nullptr;
    // May make the view. The window can free it at a later draw, so the pointer is not for
    // keeping.
    return make_entry(menu, s, entry);
}

const odj_menu_source_t *odj_menu_view_source(odj_view_t *menu) {
    const menu_state_t *s = odj_menu_view_state(menu);
    return s && s->rows ? &s->rows->source : nullptr;
}

void odj_menu_view_remove_all_items(odj_view_t *menu) {
    menu_state_t *s = odj_menu_view_state(menu);
    // A source with sections alone has an item_count of 0 but still has rows to release.
    if (!s || (s->item_count == 0 && !s->rows)) return;
    rebuild_scroll_view(menu, s);
}

void odj_menu_view_remove_all_subviews(odj_view_t *menu) {
    if (menu_state_t *s = menu_for_removal(menu)) rebuild_scroll_view(menu, s);
}

void odj_menu_view_remove_subview(odj_view_t *menu, odj_view_t *subview) {
    menu_state_t *s = menu_for_removal(menu);
    // Takes out the view and nothing more: item_count, the other indices and the places below
    // stay. odj_menu_view_remove_item_at_scroll_index closes the gap.
    if (s && s->scroll_view) odj_remove_subview_of(s->scroll_view, subview);
}

void odj_menu_view_remove_item_at_scroll_index(odj_view_t *menu, int32_t index) {
    menu_state_t *s = odj_menu_view_state(menu);
    if (!s || s->rows || index < 0 || index >= s->item_count || !s->scroll_view) return;
    odj_view_t *item = odj_menu_item_for_scroll_index(s->scroll_view, index);
    if (!item) return;
    // Whole pixels, so a height of 9.6 closes up by 9.
    const float gap = std::trunc(item->frame.h);
    // Sections below move up as well, but carry no index. The walk needs item->next, so the item
    // is removed after it.
    for (odj_view_t *after = item->next; after; after = after->next) {
        after->frame.y -= gap;
        if (odj_menu_item_view_state_t *as = odj_menu_item_state(after)) as->scroll_index--;
    }
    odj_remove_subview_of(s->scroll_view, item);
    s->item_count--;
    if (odj_scroll_view_state_t *ss = scroll_state_of(s->scroll_view)) ss->scroll_size.y -= gap;
}

// ---- lookup ---------------------------------------------------------------------------------------------

odj_view_t *odj_menu_view_item_at_scroll_index(odj_view_t *menu, int32_t index) {
    menu_state_t *s = odj_menu_view_state(menu);
    return s ? find_item(menu, s, index) : nullptr;
}

odj_view_t *odj_menu_view_item_at_current_scroll_index(odj_view_t *menu) {
    menu_state_t *s = odj_menu_view_state(menu);
    // On the back row the result is null.
    return s ? find_item(menu, s, s->scroll_index) : nullptr;
}

namespace {

template <typename Match>
odj_view_t *first_item_where(odj_view_t *menu, Match match) {
    const menu_state_t *s = odj_menu_view_state(menu);
    if (!s || !s->scroll_view) return nullptr;
    // Searches the views that exist: chrome items are outside the scroll view, and rows of a
    // source that are not made are not found.
    for (odj_view_t *v = s->scroll_view->subviews; v; v = v->next)
        if (const odj_menu_item_view_state_t *is = odj_menu_item_state(v); is && match(*is)) return v;
    return nullptr;
}

}  // namespace

odj_view_t *odj_menu_view_get_item_for_data_ptr(odj_view_t *menu, const void *p) {
    // A null p would match rows whose data pointer is null.
    if (!p) return nullptr;
    return first_item_where(menu, [p](const odj_menu_item_view_state_t &is) { return is.data.ptr == p; });
}

odj_view_t *odj_menu_view_get_item_for_data_c_val(odj_view_t *menu, const char *text) {
    if (!text) return nullptr;
    return first_item_where(
        menu, [text](const odj_menu_item_view_state_t &is) { return std::strcmp(is.data.c_val, text) == 0; });
}

// ---- selection --------------------------------------------------------------------------------------------

void odj_menu_view_set_scroll_index(odj_view_t *menu, int32_t index) {
    // The index is not checked. One past the end lights no row, and the next draw's filter brings
    // it back to the last row.
    if (menu_state_t *s = odj_menu_view_state(menu)) select_index(menu, s, index);
}

void odj_menu_view_move_item(odj_view_t *menu, odj_view_t *item, int32_t dir) {
    menu_state_t *s = odj_menu_view_state(menu);
    odj_menu_item_view_state_t *is = odj_menu_item_state(item);
    // A turn of no steps moves nothing (it would otherwise count as a step up). A sourced menu's
    // rows keep their places.
    if (!s || !is || dir == 0 || s->rows) return;
    const int32_t index = is->scroll_index;
    const int32_t top = s->edit_item_move_top_index, bottom = s->edit_item_move_bottom_index;
    // Both limits are inclusive: a row standing on one does not move further that way.
    if ((dir > 0 && index >= bottom) || (dir < 0 && index <= top)) return;

    // A call counts as one step whatever the size of dir. From row 3, three calls reach 3.63,
    // which rounds to 4 and swaps.
    s->move_item_index += dir > 0 ? kMoveStep : -kMoveStep;
    if (s->move_item_index < top) s->move_item_index = top;
    if (s->move_item_index > bottom) s->move_item_index = bottom;

    const auto target = int32_t(std::lround(s->move_item_index));
    if (target == index || target >= s->item_count) return;
    odj_view_t *other = find_item(menu, s, target);
    odj_menu_item_view_state_t *os = odj_menu_item_state(other);
    if (!os) return;
    // The two rows trade index and y but not height, so the swap fits rows of equal height.
    std::swap(is->scroll_index, os->scroll_index);
    std::swap(item->frame.y, other->frame.y);
    // After the swap target belongs to the moved item, so when that item is the selected one, the
    // highlight comes off the other row and stays with it.
    select_index(menu, s, target);
}

void odj_menu_view_add_scroll_filter_input(odj_view_t *menu, int32_t steps) {
    // Steps add up until the next draw, so a burst between two frames acts as one push.
    if (menu_state_t *s = odj_menu_view_state(menu)) s->scroll_filter.jog_force += float(steps);
}

// The push decays by the drag each frame and a weak spring pulls the position to the nearest whole
// row, so a single detent nudges the row and springs back while a quick burst moves on one row.
// Small forces are dropped so the filter comes to rest.
void odj_menu_view_update_scroll_filter(odj_view_t *menu) {
    menu_state_t *s = odj_menu_view_state(menu);
    if (!s) return;
    odj_menu_view_scroll_filter_t &f = s->scroll_filter;

    // One step from rest gives a force of 0.4 and then 0.16, moving the position to 0.16 and
    // 0.216; that rounds to the old row and springs back. Three steps in one frame give 0.48 and
    // then 0.648, which selects the next row.
    f.jog_force = float(double(f.jog_force) * 0.4);
    if (std::fabs(double(f.jog_force)) < 0.1) f.jog_force = 0;

    const double pos = f.position;
    const double frac = pos - std::floor(pos);
    // At 0.3 into a row the spring is -0.015, at 0.7 it is +0.015. From 0.5 on it pulls forward.
    auto spring = float((frac < 0.5 ? -frac : std::floor(pos + 1) - pos) * 0.05);
    if (std::fabs(double(spring)) < 0.001) spring = 0;

    float delta = std::fma(f.jog_force, f.drag, spring);
    if (std::fabs(double(delta)) < 0.001) delta = 0;
    f.position += delta;
    f.velocity = delta;
    f.out_index = int32_t(std::lround(f.position));

    if (f.out_index >= s->item_count) {
        f.out_index = s->item_count - 1;
        // The position is reset with the index, so turning on against the end stores nothing that
        // has to be turned back.
        f.position = float(f.out_index);
    } else if (f.out_index < 0) {
        // -1 can be reached just when the menu has a back row.
        const int32_t lowest = s->has_back ? -1 : 0;
        if (f.out_index < lowest) {
            f.out_index = lowest;
            f.position = float(lowest);
        }
    }
}

// ---- the view's operations ---------------------------------------------------------------------------

void odj_menu_draw(odj_view_t *menu, odj_view_clip_t *clip) {
    const auto &bg = odj_ui_assets[ODJ_UI_ASSET_MENU_BG];
    odj_ui_asset_draw(ODJ_UI_ASSET_MENU_BG, {0, 0, float(bg.w), float(bg.h)});
    const odj_rect_t &d = clip->dst;
    boxColor(odj_renderer(), Sint16(int(d.x) - 1), Sint16(int(d.y)), Sint16(int(d.x + d.w)), Sint16(int(d.y + d.h)),
             0xFF000000);

    menu_state_t *s = odj_menu_view_state(menu);
    if (!s) return;
    odj_menu_view_update_scroll_filter(menu);
    // Jog input takes effect here, not in the handler. The filter runs first so that this frame
    // shows the new row.
    if (s->scroll_filter.out_index != s->scroll_index) _update_scroll(menu, s, s->scroll_filter.out_index);

    if (menu->needs_layout_init && menu->init_layout) menu->init_layout(menu);
    update_rows_window(menu, s);  // the rows the scroll view is about to show
    if (menu->needs_subview_update) odj_view_update_subviews(menu);
}

void odj_menu_handle_control(odj_view_t *menu, odj_control_event_t *event) {
    menu_state_t *s = odj_menu_view_state(menu);
    if (!s || event->blocked) return;
    switch (event->id) {
    case ODJ_UI_CONTROL_JOG_ADJUST_0:
        jog_turn(menu, s, event->i_val);
        event->blocked = true;
        return;
    case ODJ_UI_CONTROL_JOG_ADJUST_1:
        // Turning while pressed; the earlier generations have no section jumps.
        if (odj_generation_profile().ui.menu_section_jumps) section_jump(menu, s, event->i_val);
        return;
    case ODJ_UI_CONTROL_JOG_ADJUST_2:
    case ODJ_UI_CONTROL_JOG_PRESS_2:
    case ODJ_UI_CONTROL_JOG_RELEASE_0:
    case ODJ_UI_CONTROL_JOG_RELEASE_1:
    case ODJ_UI_CONTROL_JOG_RELEASE_2:
        select_group(menu, s, event);
        event->blocked = true;
        return;
    case ODJ_UI_CONTROL_NAV_RELEASE_0:
        // Without a header the release goes on to the selected item below. A menu stack with a
        // retract callback keeps this event for itself, so it does not arrive here.
        if (s->header_view) {
            nav_release(menu, s);
            event->blocked = true;
            return;
        }
        break;
    default: break;
    }
    if (s->scroll_index < 0) return;
    odj_view_t *item = find_item(menu, s, s->scroll_index);
    const odj_menu_item_view_state_t *is = odj_menu_item_state(item);
    // The remaining ids go to a row that asks for them; whether the event is then blocked is left
    // to that row.
    if (is && is->captures_all_events) odj_view_handle_control_event(item, event);
}
