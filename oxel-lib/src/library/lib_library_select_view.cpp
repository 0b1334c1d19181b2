// The library select view: every library of the database as a row, and "New", which adds one.
// Choosing a library makes it the one the library menus edit.
#include <cstdio>
#include <vector>

#include "app/lib_ui_state.h"
#include "library/lib_menu_support.h"
#include "library/lib_menus.h"
#include "library/lib_select_views.h"
#include "oxeldj/library/odj_library_library.h"
#include "oxeldj/ui/asset/odj_ui_assets.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/toolkit/odj_modal_view.h"

namespace {

constexpr odj_rect_t kLibrarySelectMenuFrame{0, 0, 128, 64};
// Placed before the first icon and after each library, so "New" always stands one gap behind the
// last one. Two libraries give 20 + 30 + 20 + 30 + 20 + 20 = 140, more than the frame's width of
// 128.
constexpr int kLibrarySelectGap = 20;
constexpr float kLibraryIconW = 30, kLibraryIconH = 28;
constexpr float kNewLibraryIconW = 20, kNewLibraryIconH = 25;

// The id is written to ui_state before the root menu is made, because that menu's rows are built
// from ui_state's library and not from the argument passed to it.
void library_select_chosen(odj_view_t *item, odj_control_event_t *event) {
    const odj_menu_item_view_state_t *s = odj_menu_item_state(item);
    if (!s || !lib_released(event) || !ui_state) return;
    // Both the precision and the buffer size hold the copy to the field's length less one, which
    // leaves room for the terminator.
    std::snprintf(ui_state->library_entity_id, sizeof ui_state->library_entity_id, "%.*s",
                  int(sizeof ui_state->library_entity_id - 1), s->data.c_val);
    // If the library no longer exists, the constructor gives null and the push does nothing,
    // though the chosen id stays set.
    lib_push_menu(new_library_root_menu(ui_state->library_entity_id));
}

void _handle_new_library_control_event(odj_view_t *, odj_control_event_t *event) {
    if (!lib_released(event)) return;
    std::printf("_handle_new_library_control_event\n");
    (void)odj_library_new();  // a failure has printed its line; the rows then show no new library
    // The rebuild removes the very row whose event is being handled, so nothing after this call
    // may touch that row.
    if (ui_state) reload_library_select_menu_items(ui_state->library_select_menu);
}

odj_view_t *library_select_add_icon(odj_view_t *menu, const char *title, odj_ui_asset_t icon, odj_ui_asset_t icon_hi,
                                    float w, float h, odj_view_event_fn action) {
    odj_view_t *item = odj_new_icon_menu_item(title, icon, icon_hi);
    if (!item) return nullptr;
    // The two kinds of icon differ in size, so each caller passes its own width and height.
    item->frame.w = w;
    item->frame.h = h;
    item->handle_control_event = action;
    odj_menu_view_add_item(menu, item);
    return item;
}

}  // namespace

void reload_library_select_menu_items(odj_view_t *menu) {
    if (!menu) return;
    odj_menu_view_remove_all_subviews(menu);
    odj_menu_view_add_padding(menu, kLibrarySelectGap);
    // The count sizes the array, while the loop below runs on the number fetched. A failed or
    // empty fetch therefore adds no library rows, and "New" is still offered.
    const int count = odj_library_count_libraries();
    std::vector<odj_library_t *> libraries(size_t(count > 0 ? count : 0), nullptr);
    const int fetched = count > 0 ? odj_library_get_all_libraries(libraries.data(), count) : 0;
    for (int i = 0; i < fetched; ++i) {
        odj_library_t *library = libraries[size_t(i)];
        if (!library) continue;
        odj_view_t *item = library_select_add_icon(menu, library->name, ODJ_UI_ASSET_LIBRARY, ODJ_UI_ASSET_LIBRARY_HI,
                                                   kLibraryIconW, kLibraryIconH, library_select_chosen);
        // The row keeps the entity id as text, since the library object is freed a few lines down.
        // library_select_chosen reads it from here.
        if (odj_menu_item_view_state_t *s = odj_menu_item_state(item))
            std::snprintf(s->data.c_val, sizeof s->data.c_val, "%s", library->entity_id);
        odj_menu_view_add_padding(menu, kLibrarySelectGap);
        odj_library_free_library_dto(library);
    }
    library_select_add_icon(menu, "New", ODJ_UI_ASSET_BIG_PLUS, ODJ_UI_ASSET_BIG_PLUS_HI, kNewLibraryIconW,
                            kNewLibraryIconH, _handle_new_library_control_event);
}

odj_view_t *new_library_select_view() {
    odj_view_ptr modal(odj_new_modal_view(odj_modal_rect()));
    if (!modal) return nullptr;
    modal->frame.x = 0;
    // Moves the modal down by 64, the height of the menu's frame, so that it starts out below
    // where it will be shown.
    modal->frame.y = 64;
    odj_view_t *menu = lib_new_menu(kLibrarySelectMenuFrame, "Library", "", ODJ_MENU_HEADER_BACK_STYLE_BACK,
                                    lib_pop_menu, ODJ_HORIZONTAL);
    // Returning here frees the modal through its smart pointer. Once the menu is added below, only
    // the modal needs to be handed over.
    if (!menu) return nullptr;
    odj_add_subview(modal.get(), menu);
    menu->frame.y = 0;  // it rides on the modal, which brings it in
    reload_library_select_menu_items(menu);
    // Borrowed pointers, not ownership: the "New" row uses the first one to find the menu it must
    // reload.
    if (ui_state) {
        ui_state->library_select_menu = menu;
        ui_state->library_select_modal = modal.get();
    }
    return modal.release();
}
