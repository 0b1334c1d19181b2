#include <cstdio>

#include "oxeldj/system/odj_generation_profile.h"
#include "oxeldj/system/odj_refresh.h"
#include "oxeldj/system/odj_settings.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_section_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/panel/odj_settings_page.h"
#include "oxeldj/ui/panel/odj_settings_panel.h"
#include "oxeldj/ui/toolkit/odj_view_kind.h"

namespace settings_ui_panel {
namespace {

constexpr const char *kMissingValue = "---";

// The library menus' switches, in the order the page lists them.
struct library_toggle_t {
    const char *title;
    odj_setting_reserved_id_t setting;
};
constexpr library_toggle_t kLibraryToggles[] = {
    {"Hide Unplayable Songs", ODJ_SETTING_LIB_MENU_HIDE_ERROR_SONGS},
    {"Show BPM", ODJ_SETTING_LIB_MENU_SHOW_BPM},
    {"Show Key", ODJ_SETTING_LIB_MENU_SHOW_KEY},
    {"Show Camelot", ODJ_SETTING_LIB_MENU_SHOW_CAMELOT},
};

// Rows that only tell: a title and a fixed value.
struct legend_row_t {
    const char *title;
    const char *value;
};
constexpr legend_row_t kHotkeys[] = {
    {"Toggle Recording", "Shift + Play"},
    {"Screencap", "Shift + Vol"},
    {"Force Quit", "Shift + Vol(Long)"},
};
constexpr legend_row_t kWidgets[] = {
    {"Performance", "Shift + Ext. Deck"},
    {"Debug", "Shift + Deck 2"},
};

odj_settings_ui_panel_state_t *state_of(odj_view_t *page) {
    return odj_view_state_of<odj_settings_ui_panel_state_t>(page);
}

odj_setting_ptr read(int id) { return odj_setting_ptr(odj_setting_get(id)); }

// The page a row belongs to, kept in the row's data.
odj_settings_ui_panel_state_t *page_of_row(odj_view_t *item) {
    odj_menu_item_view_state_t *is = odj_menu_item_state(item);
    return is ? static_cast<odj_settings_ui_panel_state_t *>(is->data.ptr) : nullptr;
}

void rebuild(odj_view_t *item) {
    if (odj_settings_ui_panel_state_t *s = page_of_row(item)) s->page.needs_layout_update = true;
}

// ---- actions ----------------------------------------------------------------------------------------

// The next rate of the cycle runs at once and is kept for the next start; the rate shown, the rate
// running and the stored value all come from the one table the start-up reads. A value outside the
// four is put back to 0 but keeps the rate it runs at (30 Hz) until the next start.
void cycle_refresh_rate(odj_view_t *item, odj_control_event_t *) {
    if (const odj_setting_ptr stored = read(ODJ_SETTING_REFRESH_RATE); stored && stored->valid) {
        const odj_setting_refresh_rate_t next = odj_setting_refresh_rate_next(stored->i_val);
        const int hz = odj_setting_refresh_rate_known(stored->i_val) ? odj_setting_refresh_rate(next).applied_hz
                                                                     : ODJ_SETTING_REFRESH_RATE_UNKNOWN.applied_hz;
        // Run at the new rate only once it is stored: the row is read back from the setting.
        if (odj_setting_set_int(ODJ_SETTING_REFRESH_RATE, next) == ODJ_ERROR_OKAY) {
            odj_ui_set_refresh_hz(hz);
            std::printf("setting rate: %d\n", int(next));
        }
    }
    rebuild(item);
}

void flip_library_toggle(odj_view_t *item, odj_control_event_t *) {
    // A failed write is printed by the settings; the row shows what is stored either way.
    (void)odj_setting_flip_bool(odj_menu_item_state(item)->data.i_val, nullptr);
    rebuild(item);
}

// ---- the menu ---------------------------------------------------------------------------------------

odj_view_t *add_data_row(odj_view_t *menu, const char *title, const char *value) {
    odj_view_t *item =
        odj_new_data_menu_item(title, ODJ_MENU_ITEM_LAYOUT_DATA_R, ODJ_MENU_ITEM_DATA_TYPE_CHAR, nullptr, nullptr);
    if (!item) return nullptr;
    odj_menu_item_view_state_t *is = odj_menu_item_state(item);
    std::snprintf(is->data.c_val, sizeof is->data.c_val, "%s", value);
    odj_menu_view_add_item(menu, item);
    return item;
}

void add_display_section(odj_view_t *menu, odj_settings_ui_panel_state_t *s) {
    odj_menu_view_add_section(menu, odj_new_menu_section("Display"));

    char value[16];
    if (const odj_setting_ptr brightness = read(ODJ_SETTING_DISPLAY_BRIGHTNESS); brightness && brightness->valid)
        std::snprintf(value, sizeof value, "%d", brightness->i_val);
    else
        std::snprintf(value, sizeof value, "%s", kMissingValue);
    add_data_row(menu, "Bright/Contrast", value);

    const odj_setting_ptr rate = read(ODJ_SETTING_REFRESH_RATE);
    const bool stored = rate && rate->valid;
    if (stored) std::printf("display rate: %d\n", rate->i_val);
    std::snprintf(value, sizeof value, "%d Hz", odj_setting_refresh_rate(stored ? rate->i_val : 0).label_hz);
    if (odj_view_t *item = add_data_row(menu, "Refresh Rate", value)) {
        odj_menu_item_state(item)->data.ptr = s;
        item->handle_control_event = cycle_refresh_rate;
    }
}

void add_library_section(odj_view_t *menu, odj_settings_ui_panel_state_t *s) {
    odj_menu_view_add_section(menu, odj_new_menu_section("Library Menu"));
    for (const library_toggle_t &t : kLibraryToggles) {
        odj_view_t *item = odj_new_menu_item(t.title, ODJ_MENU_ITEM_LAYOUT_TOGGLE);
        if (!item) continue;
        const odj_setting_ptr setting = read(t.setting);
        odj_menu_item_view_state_t *is = odj_menu_item_state(item);
        is->data.b_val = setting && setting->valid && setting->b_val;
        is->data.i_val = t.setting;
        is->data.ptr = s;
        item->handle_control_event = flip_library_toggle;
        odj_menu_view_add_item(menu, item);
    }
}

template <size_t N>
void add_legend_section(odj_view_t *menu, const char *title, const legend_row_t (&rows)[N]) {
    odj_menu_view_add_section(menu, odj_new_menu_section(title));
    for (const legend_row_t &r : rows) add_data_row(menu, r.title, r.value);
}

// The earlier generation's page only names what it would set.
constexpr const char *kEarlierRows[] = {"Screenshots", "Tooltips"};

void build_menu(odj_settings_ui_panel_state_t *s) {
    odj_view_t *menu = s->page.menu;
    odj_menu_view_remove_all_subviews(menu);
    if (odj_generation_profile().ui.settings_ui_rows_only) {
        for (const char *title : kEarlierRows)
            if (odj_view_t *item = odj_new_menu_item(title, ODJ_MENU_ITEM_LAYOUT_BASIC_L))
                odj_menu_view_add_item(menu, item);
        return;
    }
    add_display_section(menu, s);
    add_library_section(menu, s);
    add_legend_section(menu, "Hotkeys", kHotkeys);
    add_legend_section(menu, "Widgets", kWidgets);
}

// ---- the page ---------------------------------------------------------------------------------------

void draw_page(odj_view_t *page, odj_view_clip_t *) {
    odj_settings_ui_panel_state_t *s = state_of(page);
    odj_settings_page_draw(page, &s->page, [&] {
        std::puts("refresh menu");
        build_menu(s);
    });
}

// The navigation button, and the jog pressed on the back row, close the page; the rest is the menu's.
void handle_page(odj_view_t *page, odj_control_event_t *event) {
    odj_settings_page_back_or_menu(state_of(page)->page.menu, event);
}

odj_view_t *new_page(odj_settings_page_exit_fn exit_cb) {
    odj_view_t *page = odj_settings_new_common_page<odj_settings_ui_panel_state_t>(draw_page, handle_page, exit_cb);
    return page;
}

}  // namespace
}  // namespace settings_ui_panel

odj_view_t *odj_new_settings_ui_panel(odj_settings_page_exit_fn exit_cb) {
    return settings_ui_panel::new_page(exit_cb);
}

odj_settings_ui_panel_state_t *odj_settings_ui_panel_state(odj_view_t *page) {
    return page && page->draw == settings_ui_panel::draw_page ? settings_ui_panel::state_of(page) : nullptr;
}
