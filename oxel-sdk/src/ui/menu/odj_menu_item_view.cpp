/*
 * Creates menu rows and runs them from frame to frame. The constructors fill a state with title,
 * layout hooks and data; the looks are not built until a draw, where draw_item runs the layout's
 * init, then a pending update, then shows one of the two looks. Highlighting, blinking and
 * scrolling options just change fields of that state, which the next draw reads.
 * odj_menu_item_state doubles as the type check: it gives null for a null view or another kind of
 * view, and the functions here build on that.
 */
#include "oxeldj/ui/menu/odj_menu_item_view.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "oxeldj/library/odj_library_menu_query.h"
#include "oxeldj/system/odj_generation_profile.h"
#include "oxeldj/system/usb/odj_usb_device.h"
#include "oxeldj/ui/menu/odj_menu_item_layouts.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/toolkit/odj_view_kind.h"

namespace {

// A look out of sight: the row clips it away.
constexpr float kItemHiddenY = -100;

// Shows one look and hides the other, as the draw does.
void show_looks(odj_menu_item_view_state_t *s, bool hilite) {
    // Both looks stay built and merely trade places, y 0 for the one shown and -100 for the other,
    // so a blink costs no rebuild.
    if (!s->normal_view || !s->hilite_view) {
        std::puts("state hilite views bad");
        return;
    }
    s->hilite_view->frame.y = hilite ? 0 : kItemHiddenY;
    s->normal_view->frame.y = hilite ? kItemHiddenY : 0;
}

// One frame of the select blink; it ends highlighted.
void step_blink(odj_menu_item_view_state_t *s) {
    const int32_t t = s->blink_timer;
    s->blink_timer = t + 1;
    if (odj_generation_profile().ui.blink_counts_frames) {
        // The earlier programs count the blink in frames, whatever the refresh rate.
        if (t > 10) {
            s->blink_timer = 0;
            s->is_hilite = true;
            s->is_blinking = false;
            return;
        }
        // For t from 0 to 10, t + 1 runs from 1 to 11: three frames normal, three highlighted,
        // four normal, then one highlighted. The twelfth call ends the blink.
        show_looks(s, (t + 1) % 7 >= 4);
        return;
    }
    if (t > s->blink_length) {
        s->blink_timer = 0;
        s->is_hilite = true;
        s->is_blinking = false;
        return;
    }
    // A period of 0 frames would divide by zero. With period 4 and duty 2 the phases run 1, 2, 3,
    // 0, so the look goes highlighted, normal, normal, highlighted.
    const int32_t phase = s->blink_period ? (t + 1) % s->blink_period : t + 1;
    show_looks(s, phase < s->blink_duty);
}

void draw_item(odj_view_t *view, odj_view_clip_t *) {
    odj_menu_item_view_state_t *s = odj_menu_item_state(view);
    // Init comes first because show_looks needs the looks it builds.
    if (s->needs_layout_init && s->init_layout) s->init_layout(view);
    if (s->needs_layout_update && s->update_layout) s->update_layout(view);
    // A running blink overrides is_hilite. A row that is not blinking and has handles_hmi false
    // keeps its looks where they are.
    if (s->is_blinking)
        step_blink(s);
    else if (s->handles_hmi)
        show_looks(s, s->is_hilite);
}

// The owned pointer goes with the item, once: the record is cleared before the state is freed.
void deinit_item(odj_view_t *view) {
    odj_menu_item_view_state_t *s = odj_menu_item_state(view);
    // The memory has to come from malloc, since std::free releases it.
    std::free(s->owned_ptr);
    s->owned_ptr = nullptr;
    odj_view_free_state(view);
}

void bind_layout(odj_menu_item_view_state_t *s, odj_menu_item_view_layout_t layout) {
    const odj_menu_item_layout_ops_t *ops = odj_menu_item_layout_ops(layout);
    // A layout without ops gets no hooks and no handles_hmi, so draw_item has nothing to build for
    // it.
    s->init_layout = ops ? ops->init_layout : nullptr;
    s->update_layout = ops ? ops->update_layout : nullptr;
    s->handles_hmi = ops && ops->handles_hmi;
}

template <size_t N>
void copy_text(char (&to)[N], const char *from) {
    // Cuts the text to N - 1 characters and ends it with a zero; a null source gives an empty
    // string.
    std::snprintf(to, N, "%s", from ? from : "");
}

}  // namespace

odj_menu_item_view_state_t *odj_menu_item_state(odj_view_t *view) {
    return view && view->type == ODJ_VIEW_MENU_ITEM ? odj_view_state_of<odj_menu_item_view_state_t>(view) : nullptr;
}

odj_view_t *odj_new_menu_item(const char *title, odj_menu_item_view_layout_t layout) {
    odj_view_t *view = odj_new_view_with_state<odj_menu_item_view_state_t>(nullptr);
    if (!view) return nullptr;
    // The type must be set before odj_menu_item_state is called, which returns null for other
    // types.
    view->type = ODJ_VIEW_MENU_ITEM;
    view->draw = draw_item;
    view->deinit_state = deinit_item;
    odj_menu_item_view_state_t *s = odj_menu_item_state(view);
    copy_text(s->title, title ? title : "Undefined");
    s->layout = layout;
    s->needs_layout_init = true;
    // In frames at the rate of the moment: an item made before the settings are read blinks at 10 Hz.
    s->blink_length = odj_ui_msec_to_frames(100);
    s->blink_period = odj_ui_msec_to_frames(50);
    s->blink_duty = s->blink_period / 2;
    bind_layout(s, layout);
    return view;
}

void odj_menu_item_set_layout(odj_view_t *item, odj_menu_item_view_layout_t layout) {
    odj_menu_item_view_state_t *s = odj_menu_item_state(item);
    // A value out of range leaves the old hooks in place. A valid one swaps the hooks alone:
    // needs_layout_init is not touched, so the new init runs at a draw that finds that flag set.
    if (!s || layout < 0 || layout > ODJ_MENU_ITEM_LAYOUT_BROWSER_DEVICE) return;
    bind_layout(s, layout);
}

odj_view_t *odj_new_icon_menu_item(const char *title, odj_ui_asset_t icon, odj_ui_asset_t icon_hi) {
    odj_view_t *view = odj_new_menu_item(title, ODJ_MENU_ITEM_LAYOUT_ICON);
    if (odj_menu_item_view_state_t *s = odj_menu_item_state(view)) {
        s->icon = icon;
        s->icon_hi = icon_hi;
    }
    return view;
}

odj_view_t *odj_new_asset_menu_item(odj_ui_asset_t icon, odj_ui_asset_t icon_hi, bool hide_normal) {
    // A blank rather than null, which would be titled Undefined.
    odj_view_t *view = odj_new_menu_item(" ", ODJ_MENU_ITEM_LAYOUT_ASSET);
    if (odj_menu_item_view_state_t *s = odj_menu_item_state(view)) {
        if (!hide_normal) s->icon = icon;
        s->icon_hi = icon_hi;
    }
    return view;
}

odj_view_t *odj_new_data_menu_item(const char *title, odj_menu_item_view_layout_t layout,
                                   odj_menu_item_data_display_type_t data_type, const char *prefix,
                                   const char *suffix) {
    odj_view_t *view = odj_new_menu_item(title, layout);
    if (odj_menu_item_view_state_t *s = odj_menu_item_state(view)) {
        s->data_type = data_type;
        copy_text(s->data_prefix, prefix);
        copy_text(s->data_suffix, suffix);
    }
    return view;
}

odj_view_t *odj_new_cuepoint_menu_item(const char *name, const char *cuepoint_entity_id) {
    odj_view_t *view = odj_new_menu_item(name, ODJ_MENU_ITEM_LAYOUT_CUEPOINT);
    if (odj_menu_item_view_state_t *s = odj_menu_item_state(view)) copy_text(s->data.c_val, cuepoint_entity_id);
    return view;
}

odj_view_t *odj_new_usb_device_menu_item(struct odj_usb_device *device) {
    odj_view_t *view = odj_new_menu_item("USB", ODJ_MENU_ITEM_LAYOUT_USB_DEVICE);
    if (odj_menu_item_view_state_t *s = odj_menu_item_state(view)) {
        // The row borrows the device: owned_ptr is not set, so deinit_item does not free it.
        s->data.ptr = device;
        // Set here because odj_menu_view_add_item gives the default row height to a frame whose h
        // is 0.
        view->frame.h = odj_menu_item_usb_device_height(device);
    }
    return view;
}

odj_view_t *odj_new_browser_device_menu_item(const char *title, const char *path,
                                             odj_menu_item_view_browser_device_type_t type) {
    odj_view_t *view = odj_new_menu_item(title, ODJ_MENU_ITEM_LAYOUT_BROWSER_DEVICE);
    if (odj_menu_item_view_state_t *s = odj_menu_item_state(view)) {
        copy_text(s->link, path);
        s->data.i_val = type;
    }
    return view;
}

odj_view_t *odj_new_song_menu_item(struct odj_library_menu_row_t *row, bool show_title_and_artist, bool show_key,
                                   bool show_camelot, bool show_bpm, odj_menu_item_view_layout_t layout) {
    if (!row) return nullptr;
    // The item keeps what fits its title.
    char title[sizeof(odj_menu_item_view_state_t::title)];
    if (show_title_and_artist)
        std::snprintf(title, sizeof title, "%s - %s", row->artist, row->title);
    else
        copy_text(title, row->title);
    odj_view_t *view = odj_new_menu_item(title, layout);
    odj_menu_item_view_state_t *s = odj_menu_item_state(view);
    if (!s) {
        // The row was handed over: it goes even when the item cannot be made.
        odj_library_free_menu_row(row);
        return nullptr;
    }
    s->owned_ptr = row;
    // The mask keeps a negative key inside its eight bits: -1 becomes 255 and cannot set the other
    // flags.
    const int32_t key_bits = (row->key & 0xFF) << ODJ_SONG_FLAG_KEY_SHIFT;
    int32_t flags = 0;
    if (show_camelot) flags |= ODJ_SONG_FLAG_SHOW_CAMELOT | key_bits;
    if (show_key) flags |= ODJ_SONG_FLAG_SHOW_KEY | key_bits;
    // The BPM is stored modulo 256; an unknown (zero) BPM is not shown at all.
    if (show_bpm && row->bpm > 1e-5f && std::isfinite(row->bpm)) {
        // 128.4 is stored as 128 and 300 as 44. The finite check above matters, as converting the
        // fmod of infinity to an integer is undefined.
        const int32_t bpm = int32_t(std::fmod(std::round(double(row->bpm)), 256.0));
        flags |= ODJ_SONG_FLAG_SHOW_BPM | (bpm << ODJ_SONG_FLAG_BPM_SHIFT);
    }
    if (row->has_error) flags |= ODJ_SONG_FLAG_ERROR;
    s->data.i_val = flags;
    return view;
}

odj_view_t *odj_menu_item_for_scroll_index(odj_view_t *view, int32_t index) {
    if (!view) return nullptr;
    for (odj_view_t *sub = view->subviews; sub; sub = sub->next) {
        const odj_menu_item_view_state_t *s = odj_menu_item_state(sub);
        if (s && s->scroll_index == index) return sub;
    }
    return nullptr;
}

int32_t odj_menu_item_last_option(odj_menu_item_options_type_t type) {
    switch (type) {
    // These bound the cursor in odj_menu_item_scroll_options; 11 is the last slot of kFileStrip,
    // and the types not listed stay at 0.
    case ODJ_MENU_ITEM_OPTIONS_LIB_PLAYLIST: return 10;
    case ODJ_MENU_ITEM_OPTIONS_DJ_PLAYLIST:
    case ODJ_MENU_ITEM_OPTIONS_FILE: return 11;
    default: return 0;
    }
}

void odj_menu_item_scroll_options(odj_view_t *item, int32_t steps) {
    odj_menu_item_view_state_t *s = odj_menu_item_state(item);
    if (!s) return;
    // Five jog steps move the cursor one option.
    const double index = std::fma(double(steps), 0.2, s->edit_option_index);
    s->edit_option_index = std::fmin(std::fmax(index, 0.0), double(odj_menu_item_last_option(s->edit_options_type)));
    s->needs_layout_update = true;
}

void odj_menu_item_enter_move_mode(odj_view_t *item) {
    odj_menu_item_view_state_t *s = odj_menu_item_state(item);
    if (!s) return;
    s->edit_active = true;
    s->needs_layout_update = true;
    // Makes the playlist's update layout draw the moving row. The enter_edit_mode hook is not
    // called here.
    s->edit_action = ODJ_MENU_ITEM_ACTION_END_MOVE;
}

void odj_menu_item_exit_move_mode(odj_view_t *item) {
    std::puts("odj_menu_item_exit_move_mode");
    odj_menu_item_exit_edit_mode(item);
}

void odj_menu_item_enter_edit_mode(odj_view_t *item) {
    odj_menu_item_view_state_t *s = odj_menu_item_state(item);
    if (s && s->enter_edit_mode) s->enter_edit_mode(item);
}

void odj_menu_item_exit_edit_mode(odj_view_t *item) {
    odj_menu_item_view_state_t *s = odj_menu_item_state(item);
    if (s && s->exit_edit_mode) s->exit_edit_mode(item);
}

void odj_menu_item_start_blink(odj_view_t *item) {
    odj_menu_item_view_state_t *s = odj_menu_item_state(item);
    if (!s) return;
    s->is_blinking = true;
    // Starting again during a blink restarts it from its first frame.
    s->blink_timer = 0;
}
