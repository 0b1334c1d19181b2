#include "oxeldj/ui/menu/odj_dialog_view.h"

#include "oxeldj/system/odj_generation_profile.h"
#include "oxeldj/ui/menu/odj_menu_header_view.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/toolkit/odj_label_view.h"
#include "oxeldj/ui/toolkit/odj_progress_bar_view.h"
#include "oxeldj/ui/toolkit/odj_ticker_view.h"
#include "oxeldj/ui/toolkit/odj_ui_colours.h"
#include "oxeldj/ui/toolkit/odj_view_kind.h"

namespace {

odj_dialog_view_state_t *dialog_of(odj_view_t *view) { return odj_view_state_of<odj_dialog_view_state_t>(view); }

// The titles of a type's buttons; NULL where the type has no such button.
struct Buttons {
    const char *cancel;  // left, or alone
    const char *okay;    // right
};

// The earlier layout: Okay comes with Cancel; Cancel alone, and any other type, has none.
Buttons earlier_buttons_of(odj_dialog_view_type_t type) {
    switch (type) {
    case ODJ_DIALOG_VIEW_TYPE_OKAY_CANCEL:
    case ODJ_DIALOG_VIEW_TYPE_OKAY: return {"Cancel", "Okay"};
    case ODJ_DIALOG_VIEW_TYPE_SAVE_DISCARD: return {"Discard", "Save"};
    case ODJ_DIALOG_VIEW_TYPE_GULP: return {"Cancel", "GULP"};
    default: return {};
    }
}

Buttons current_buttons_of(odj_dialog_view_type_t type) {
    switch (type) {
    case ODJ_DIALOG_VIEW_TYPE_OKAY_CANCEL:
    case ODJ_DIALOG_VIEW_TYPE_OKAY_CANCEL_DEFAULT_YES: return {"Cancel", "Okay"};
    case ODJ_DIALOG_VIEW_TYPE_SAVE_DISCARD: return {"Discard", "Save"};
    case ODJ_DIALOG_VIEW_TYPE_OKAY: return {nullptr, "Okay"};
    case ODJ_DIALOG_VIEW_TYPE_GULP: return {"Cancel", "GULP"};
    case ODJ_DIALOG_VIEW_TYPE_CANCEL:
    case ODJ_DIALOG_VIEW_TYPE_PROCESSING: return {"Cancel", nullptr};
    default: return {};
    }
}

// The layouts, in the order of odj_generation_layout_t.
constexpr Buttons (*kButtonLayouts[])(odj_dialog_view_type_t) = {current_buttons_of, earlier_buttons_of};
static_assert(ODJ_GENERATION_LAYOUT_CURRENT == 0 && ODJ_GENERATION_LAYOUT_EARLIER == 1);

Buttons buttons_of(odj_dialog_view_type_t type) {
    return kButtonLayouts[odj_generation_profile().ui.dialog_layout](type);
}

// A dialog answers whenever its owner is listening, selection data or not: it takes every
// event, so an answer that went nowhere would leave the screen stuck under it.
void answer(odj_view_t *button, bool okay) {
    auto *dialog = static_cast<odj_view_t *>(odj_menu_item_state(button)->data.ptr);
    odj_dialog_view_state_t *s = dialog_of(dialog);
    if (s->handle_dialog_exit) s->handle_dialog_exit(dialog, s->selection_data, okay);
}

void handle_cancel_button(odj_view_t *button, odj_control_event_t *) { answer(button, false); }
void handle_okay_button(odj_view_t *button, odj_control_event_t *) { answer(button, true); }

odj_view_t *button(odj_view_t *dialog, const char *title, odj_rect_t frame, odj_view_event_fn handler) {
    odj_view_t *item = odj_new_menu_item(title, ODJ_MENU_ITEM_LAYOUT_BASIC_R);
    if (!item) return nullptr;
    item->frame = frame;
    item->handle_control_event = handler;
    odj_menu_item_state(item)->data.ptr = dialog;
    return item;
}

odj_view_t *ticker(const char *text, float y) {
    odj_view_t *t = odj_new_ticker_view(text, ODJ_FONT_6, ODJ_JUSTIFY_LEFT, kWhite);
    if (t) t->frame = {7, y, 92, 0};  // y 0: the menu puts it under what it holds
    return t;
}

odj_view_t *at(odj_view_t *view, float x, float y) {
    if (view) {
        view->frame.x = x;
        view->frame.y = y;
    }
    return view;
}

// Adds a part of the content; false when it could not be made.
bool add(odj_view_t *menu, odj_view_t *part) {
    if (!part) return false;
    odj_menu_view_add_item(menu, part);
    return true;
}

bool add_content(odj_view_t *dialog, odj_view_t *menu, odj_dialog_view_type_t type, const char *body_1,
                 const char *body_2) {
    if (type == ODJ_DIALOG_VIEW_TYPE_PROCESSING) {
        const odj_rect_t bar{10, 15, 100, 4};
        if (!add(menu, at(odj_new_label_view("Processing...", ODJ_FONT_6, ODJ_JUSTIFY_LEFT, kWhite), 3, 4)) ||
            !add(menu, odj_new_progress_bar_view(&bar, ODJ_PROGRESS_BAR_VIEW_WAIT)))
            return false;
    } else {
        if (body_1 && !add(menu, ticker(body_1, 4))) return false;
        if (body_2 && !add(menu, ticker(body_2, 0))) return false;
    }
    // The left button is wide enough for its longest title, "Discard", with the bar's cap after it.
    const Buttons b = buttons_of(type);
    if (b.cancel && !add(menu, button(dialog, b.cancel, {40, 28, 31, 10}, handle_cancel_button))) return false;
    if (b.okay && !add(menu, button(dialog, b.okay, {73, 28, 21, 10}, handle_okay_button))) return false;
    return true;
}

// In front, the dialog is the whole screen: its menu sees every event and nothing below does.
// Once popped it lets events through to the screen that is in front again.
void handle_dialog_event(odj_view_t *view, odj_control_event_t *event) {
    if (event->blocked || odj_view_is_leaving(view)) return;
    odj_view_t *menu = view->top_subview;
    if (menu && !menu->is_deleting) odj_view_handle_control_event(menu, event);
    event->blocked = true;
}

}  // namespace

odj_view_t *odj_new_dialog_view(odj_dialog_view_type_t type, const char *header, const char *body_1,
                                const char *body_2) {
    const odj_rect_t *size = odj_dialog_rect();
    const odj_rect_t frame{15, 0, size->w, size->h};
    odj_view_ptr dialog(odj_new_sliding_view_with_state<odj_dialog_view_state_t>(
        &frame, 66, ODJ_VIEW_DIALOG, ODJ_ANIM_DIALOG_SHOW, ODJ_ANIM_DIALOG_HIDE));
    if (!dialog) return nullptr;
    dialog->map = ODJ_CONTROL_MAP_MENU_BASE;
    dialog->handle_control_event = handle_dialog_event;

    const odj_rect_t menu_frame{0, 0, size->w, size->h};
    odj_view_t *menu = odj_new_menu_view(ODJ_VERTICAL, &menu_frame);
    if (!menu) return nullptr;
    odj_add_subview(dialog.get(), menu);
    menu->frame.y = 0;  // it rides on the dialog, which brings it in
    if (!add_content(dialog.get(), menu, type, body_1, body_2)) return nullptr;

    odj_view_t *head = odj_new_menu_header(header, "", ODJ_MENU_HEADER_STYLE_NORMAL, ODJ_MENU_HEADER_BACK_STYLE_NONE);
    if (!head) return nullptr;
    odj_menu_view_add_header(menu, head);
    if (type == ODJ_DIALOG_VIEW_TYPE_OKAY_CANCEL_DEFAULT_YES && odj_generation_profile().ui.dialog_default_yes_selected)
        odj_menu_view_set_scroll_index(menu, 1);
    return dialog.release();
}

odj_dialog_view_state_t *odj_dialog_view_state(odj_view_t *dialog) {
    return dialog && dialog->type == ODJ_VIEW_DIALOG ? dialog_of(dialog) : nullptr;
}
