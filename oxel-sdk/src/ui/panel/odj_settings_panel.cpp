#include "oxeldj/ui/panel/odj_settings_panel.h"

#include <cstdio>
#include <span>

#include "oxeldj/ui/menu/odj_menu_header_view.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/panel/odj_settings_developer_panel.h"
#include "oxeldj/ui/panel/odj_settings_system_panel.h"
#include "oxeldj/ui/toolkit/odj_modal_view.h"
#include "oxeldj/ui/toolkit/odj_view_kind.h"
#include "ui/panel/odj_panel_state.h"

namespace settings_panel {
namespace {

constexpr const char *kTitle = "Settings";

// The root's rows and the pages they open. A row whose page cannot be made does nothing.
constexpr odj_settings_panel_row_t kPageRows[] = {
    {"UI", "ui_btn", odj_new_settings_ui_panel},
    {"System", nullptr, odj_new_settings_system_panel},
    {"Developer", nullptr, odj_new_settings_developer_panel},
};

// The rows a generation registered in place of these, else these.
std::span<const odj_settings_panel_row_t> page_rows() {
    const odj_panel_area_state_t &s = odj_panel_area_state();
    if (s.settings_rows && s.settings_row_count > 0) return {s.settings_rows, size_t(s.settings_row_count)};
    return kPageRows;
}

// The root lives as long as the application; the pages reach it here to push and pop.
odj_view_t *&root_view() { return odj_panel_area_state().settings_root; }

odj_settings_panel_state_t *state_of(odj_view_t *root) { return odj_view_state_of<odj_settings_panel_state_t>(root); }

void draw_root(odj_view_t *root, odj_view_clip_t *) { odj_ui_panel_draw_page(root, &state_of(root)->page); }

// The root's own subviews are its menu and, above it, the title overlay: whatever lies above them
// is a page pushed on the root, and it takes every event.
void handle_root(odj_view_t *root, odj_control_event_t *event) {
    if (event->blocked) return;
    odj_view_t *target = root->top_subview;
    if (target && target->type == ODJ_VIEW_OVERLAY) target = target->prev;
    if (target) odj_view_handle_control_event(target, event);
    event->blocked = true;
}

// The exit callback the root gives its pages.
void page_closed(odj_view_t *) {
    if (odj_view_t *root = root_view()) state_of(root)->page.event_target = nullptr;
}

void open_page(odj_view_t *item, odj_control_event_t *) {
    const odj_menu_item_view_state_t *is = odj_menu_item_state(item);
    odj_view_t *root = root_view();
    const std::span<const odj_settings_panel_row_t> rows = page_rows();
    if (!is || !root || is->data.i_val < 0 || is->data.i_val >= int(rows.size())) return;
    const odj_settings_panel_row_t &row = rows[size_t(is->data.i_val)];
    if (row.selected_print) std::puts(row.selected_print);
    odj_view_t *page = row.build ? row.build(page_closed) : nullptr;
    if (!page) return;
    state_of(root)->page.event_target = page;
    odj_push_subview(root, page, true);
}

// The deck's back action: the panel goes in with the deck.
void retract_deck(odj_view_t *) { odj_ui_panel_toggle(); }

void deinit_root(odj_view_t *root) {
    if (root_view() == root) root_view() = nullptr;
    odj_view_free_state(root);
}

odj_view_t *new_menu() {
    odj_view_t *menu = odj_ui_panel_new_page_menu(kTitle, ODJ_MENU_HEADER_BACK_STYLE_NONE, retract_deck);
    if (!menu) return nullptr;
    const std::span<const odj_settings_panel_row_t> rows = page_rows();
    for (int i = 0; i < int(rows.size()); ++i) {
        odj_view_t *item = odj_new_menu_item(rows[size_t(i)].title, ODJ_MENU_ITEM_LAYOUT_BASIC_L);
        if (!item) {
            odj_free_view(menu);
            return nullptr;
        }
        odj_menu_item_state(item)->data.i_val = i;
        item->handle_control_event = open_page;
        odj_menu_view_add_item(menu, item);
    }
    return menu;
}

odj_view_t *new_root() {
    odj_view_t *root = odj_new_modal_view(odj_modal_rect());
    if (!root) return nullptr;
    if (!odj_view_replace_state<odj_settings_panel_state_t>(root)) {
        odj_free_view(root);
        return nullptr;
    }
    root->deinit_state = deinit_root;
    root->map = ODJ_CONTROL_MAP_SETTINGS_PANEL;
    root->draw = draw_root;
    root->handle_control_event = handle_root;

    odj_view_t *menu = new_menu();
    odj_view_t *overlay = odj_ui_panel_new_overlay(kTitle);
    if (!odj_view_adopt_parts(root, {menu, overlay})) return nullptr;
    odj_settings_panel_state_t *s = state_of(root);
    s->page.menu = menu;
    s->page.overlay = overlay;
    root_view() = root;
    return root;
}

}  // namespace
}  // namespace settings_panel

odj_view_t *odj_new_settings_panel() { return settings_panel::new_root(); }

odj_settings_panel_state_t *odj_settings_panel_state(odj_view_t *panel) {
    return panel && panel->draw == settings_panel::draw_root ? settings_panel::state_of(panel) : nullptr;
}

odj_view_t *odj_settings_panel() { return settings_panel::root_view(); }

void odj_settings_panel_set_rows(const odj_settings_panel_row_t *rows, int count) {
    odj_panel_area_state_t &s = odj_panel_area_state();
    s.settings_rows = rows;
    s.settings_row_count = rows ? count : 0;
}

void odj_settings_panel_pop_page() {
    odj_view_t *root = settings_panel::root_view();
    if (!root) return;
    odj_settings_panel_state_t *s = settings_panel::state_of(root);
    odj_view_t *top = root->top_subview;
    if (!top || top == s->page.overlay || top == s->page.menu) return;
    odj_pop_subview_of(root, true);
    // Only the pages the root pushed are settings pages; what the pages push (dialogs, browsers)
    // closes through its own callbacks.
    if (top != s->page.event_target) return;
    const auto *page = static_cast<const odj_panel_page_state_t *>(top->state);
    if (page && page->exit_cb) page->exit_cb(top);
}

odj_view_t *odj_settings_panel_push_confirm(odj_dialog_view_type_t type, const char *body_1, const char *body_2,
                                            odj_dialog_exit_fn on_exit, void *data) {
    odj_view_t *root = settings_panel::root_view();
    odj_view_t *dialog = root ? odj_new_dialog_view(type, "Confirm", body_1, body_2) : nullptr;
    if (!dialog) return nullptr;
    odj_dialog_view_state_t *ds = odj_dialog_view_state(dialog);
    ds->handle_dialog_exit = on_exit;
    ds->selection_data = data;
    odj_push_subview(root, dialog, true);
    return dialog;
}

namespace settings_panel {
namespace {
void close_alert(odj_view_t *, void *, bool) { odj_settings_panel_pop_page(); }
}  // namespace
}  // namespace settings_panel

odj_view_t *odj_settings_panel_push_file_browser(const char *path, odj_file_browser_type_t type, const char *title,
                                                 odj_file_browser_exit_fn on_exit, void *data) {
    odj_view_t *root = settings_panel::root_view();
    if (!root) return nullptr;
    odj_view_t *browser = odj_new_file_browser_view(odj_modal_rect(), path, true, true, type, title, false);
    if (!browser) {
        // A missing folder is the storage's state, not the application's fault: say so and go on.
        std::puts("Unable to open browser");
        odj_settings_panel_push_confirm(ODJ_DIALOG_VIEW_TYPE_OKAY, "Unable to open browser", path,
                                        settings_panel::close_alert, nullptr);
        return nullptr;
    }
    odj_file_browser_view_state_t *bs = odj_file_browser_view_state(browser);
    bs->handle_file_browser_exit = on_exit;
    bs->data.ptr = data;
    odj_push_subview(root, browser, true);
    return browser;
}
