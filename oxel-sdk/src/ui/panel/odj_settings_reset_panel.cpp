#include "oxeldj/ui/panel/odj_settings_reset_panel.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>

#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/signal/soundcard/odj_soundcard.h"
#include "oxeldj/signal/soundcard/odj_soundcard_db.h"
#include "oxeldj/signal/soundcard/odj_soundcard_lifecycle.h"
#include "oxeldj/system/odj_settings.h"
#include "oxeldj/system/usb/odj_usb.h"
#include "oxeldj/system/usb/odj_usb_device.h"
#include "oxeldj/ui/asset/odj_ui_assets.h"
#include "oxeldj/ui/menu/odj_menu_item_layouts.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/panel/odj_settings_page.h"
#include "oxeldj/ui/panel/odj_settings_panel.h"
#include "oxeldj/ui/toolkit/odj_asset_view.h"
#include "oxeldj/ui/toolkit/odj_label_view.h"
#include "oxeldj/ui/toolkit/odj_ui_colours.h"
#include "oxeldj/ui/toolkit/odj_view_kind.h"

namespace settings_reset_panel {
namespace {

using state_t = _odj_reset_panel_state_t;

constexpr const char *kCaption = "SYSTEM RESET";
constexpr float kCaptionX = 3, kCaptionY = 2;
// The action button sits below the caption, as tall as the big action sprites.
constexpr float kButtonX = 2, kButtonGap = 3, kButtonH = 20;
constexpr float kButtonTextX = 2, kButtonTextY = 4, kSmallTextY = 8;
constexpr float kButtonRunX = 3, kButtonRunY = 0;
constexpr float kRowW = 128;       // the menu's width
constexpr float kButtonMinW = 35;  // the lit sprite never shrinks below its own shape
constexpr int kDividerGapAbove = 3, kDividerGapBelow = 4;

// The four groups the button and the question name, in order. The USB group stands for the stored
// mode and the device database alike.
struct reset_group_t {
    const char *word;      // on the button
    const char *question;  // in the confirmation
    bool (*chosen)(const state_t &);
};
constexpr reset_group_t kGroups[] = {
    {"Lib", " Library Database", [](const state_t &s) { return s.library; }},
    {"Prefs", " All User Settings", [](const state_t &s) { return s.settings; }},
    {"Mix", " Mixer Routing Setup", [](const state_t &s) { return s.mixer; }},
    {"USB", " USB Settings", [](const state_t &s) { return s.usb || s.usb_db; }},
};

// The switches, in the order the page lists them.
struct reset_switch_t {
    const char *title;
    bool state_t::*flag;
};
constexpr reset_switch_t kSwitches[] = {
    {"Library DB", &state_t::library}, {"User Settings", &state_t::settings}, {"Mixer Settings", &state_t::mixer},
    {"USB State", &state_t::usb},      {"USB Device DB", &state_t::usb_db},
};

bool everything_chosen(const state_t &s) {
    return std::all_of(std::begin(kSwitches), std::end(kSwitches), [&](const reset_switch_t &w) { return s.*w.flag; });
}

// "Lib+Mix+USB"; "Factory Reset" for all five; "" for none.
std::string button_text(const state_t &s) {
    if (everything_chosen(s)) return "Factory Reset";
    std::string text;
    for (const reset_group_t &g : kGroups) {
        if (!g.chosen(s)) continue;
        if (!text.empty()) text += "+";
        text += g.word;
    }
    return text;
}

// "Reset:  Library Database + USB Settings"; "Perform Full Factory Reset" for all five.
std::string question_text(const state_t &s) {
    if (everything_chosen(s)) return "Perform Full Factory Reset";
    std::string text = "Reset: ";
    bool first = true;
    for (const reset_group_t &g : kGroups) {
        if (!g.chosen(s)) continue;
        if (!first) text += " +";
        text += g.question;
        first = false;
    }
    return text;
}

state_t *state_of(odj_view_t *page) { return odj_view_state_of<state_t>(page); }

// A row keeps its page's state in data.ptr.
state_t *state_of_row(odj_view_t *item) {
    const odj_menu_item_view_state_t *is = odj_menu_item_state(item);
    return is ? static_cast<state_t *>(is->data.ptr) : nullptr;
}

// ---- the reset ----------------------------------------------------------------------------------------

// The stores go in this order, then the machine restarts; a reset that fails reports it itself and
// the others still run.
void reset_and_reboot(const state_t &s) {
    if (s.library) {
        std::puts("resetting lib");
        odj_library_reset_db();
    }
    if (s.settings) {
        std::puts("resetting user settings");
        odj_drop_settings();
    }
    if (s.mixer) {
        std::puts("resetting soundcard");
        // The running mixer would go on from the presets it read: it stops before they go.
        if (odj_soundcard_t *running = odj_soundcard().load(std::memory_order_acquire)) odj_soundcard_deinit(running);
        (void)odj_drop_soundcard();
    }
    if (s.usb) {
        std::puts("resetting usb state");
        odj_usb_reset_status();
    }
    if (s.usb_db) {
        std::puts("resetting usb device db");
        odj_usb_reset_devices_db();
    }
    std::fflush(stdout);
    odj_sys_sync();
    odj_sys_reboot();
}

void confirmed(odj_view_t *, void *data, bool okay) {
    std::printf("_reset_exit: %d\n", int(okay));
    auto *s = static_cast<state_t *>(data);
    if (!okay || !s) {
        odj_settings_panel_pop_page();
        return;
    }
    reset_and_reboot(*s);
}

void ask(odj_view_t *item, odj_control_event_t *) {
    if (state_t *s = state_of_row(item))
        (void)odj_settings_panel_push_confirm(ODJ_DIALOG_VIEW_TYPE_OKAY_CANCEL, question_text(*s).c_str(),
                                              "Are you sure?", confirmed, s);
}

void flip(odj_view_t *item, odj_control_event_t *) {
    state_t *s = state_of_row(item);
    const odj_menu_item_view_state_t *is = odj_menu_item_state(item);
    if (!s || is->data.i_val < 0 || is->data.i_val >= int(std::size(kSwitches))) return;
    bool &flag = s->*kSwitches[is->data.i_val].flag;
    flag = !flag;
    s->needs_layout_update = true;
}

// ---- the menu ---------------------------------------------------------------------------------------

odj_view_t *add_label(odj_view_t *parent, const char *text, odj_font_t font, uint32_t colour, float x, float y) {
    odj_view_t *label = parent ? odj_new_label_view(text, font, ODJ_JUSTIFY_LEFT, colour) : nullptr;
    if (!label) return nullptr;
    label->frame.x = x;
    label->frame.y = y;
    odj_add_subview(parent, label);
    return label;
}

void add_sprite(odj_view_t *parent, odj_ui_asset_t asset, const odj_rect_t &frame) {
    if (odj_view_t *sprite = parent ? odj_new_asset_view_in(asset, frame) : nullptr) odj_add_subview(parent, sprite);
}

// The width the summary takes in `font`.
float text_width(const char *text, odj_font_t font) {
    odj_view_t *measure = odj_new_label_view(text, font, ODJ_JUSTIFY_LEFT, kBlack);
    const float w = measure ? measure->frame.w : 0.0f;
    if (measure) odj_free_view(measure);
    return w;
}

// The summary's font: the big capitals while the lit button, its right end included, fits the row;
// a smaller font for the long summaries ("Factory Reset", "Lib+Prefs+Mix+USB").
odj_font_t summary_font(const char *text) {
    const float room = kRowW - kButtonX - float(odj_ui_assets[ODJ_UI_ASSET_BIG_ACTION_R].w);
    for (odj_font_t font : {ODJ_FONT_12_CAPS, ODJ_FONT_9_BOLD})
        if (kButtonTextX + text_width(text, font) <= room) return font;
    return ODJ_FONT_6_CAPS;
}

// The action button's looks: the summary in white; lit, the big action sprite as wide as the
// summary (never narrower than its shape) with the summary in black and "RUN" above it.
void init_button_layout(odj_view_t *item) {
    odj_menu_item_view_state_t *is = odj_menu_item_state(item);
    odj_menu_item_prepare_looks(item);
    const char *text = is->data.c_val;
    const odj_font_t font = summary_font(text);
    // A smaller summary sits lower, clear of "RUN".
    const float text_y = font == ODJ_FONT_12_CAPS ? kButtonTextY : kSmallTextY;
    add_label(is->normal_view, text, font, kWhite, kButtonTextX, text_y);
    const float body_w = std::max(kButtonTextX + text_width(text, font), kButtonMinW);
    add_sprite(is->hilite_view, ODJ_UI_ASSET_BIG_ACTION_L, {0, 0, body_w, kButtonH});
    add_sprite(is->hilite_view, ODJ_UI_ASSET_BIG_ACTION_R,
               {body_w, 0, float(odj_ui_assets[ODJ_UI_ASSET_BIG_ACTION_R].w), kButtonH});
    add_label(is->hilite_view, text, font, kBlack, kButtonTextX, text_y);
    add_label(is->hilite_view, "RUN", ODJ_FONT_6_CAPS, kBlack, kButtonRunX, kButtonRunY);
    is->needs_layout_init = false;
}

void add_button(odj_view_t *menu, state_t *s) {
    odj_view_t *item = odj_new_menu_item("System Reset", ODJ_MENU_ITEM_LAYOUT_CUSTOM);
    odj_menu_item_view_state_t *is = odj_menu_item_state(item);
    if (!is) return;
    std::snprintf(is->data.c_val, sizeof is->data.c_val, "%s", button_text(*s).c_str());
    is->data.ptr = s;
    is->init_layout = init_button_layout;
    // A custom row swaps nothing by itself: without this both looks would show at once.
    is->handles_hmi = true;
    item->handle_control_event = ask;
    item->frame.x = kButtonX;
    item->frame.h = kButtonH;
    odj_menu_view_add_padding(menu, int(kButtonGap));
    odj_menu_view_add_item(menu, item);
}

void add_divider(odj_view_t *menu) {
    odj_menu_view_add_padding(menu, kDividerGapAbove);
    odj_menu_view_add_item(menu, odj_new_asset_view_in(ODJ_UI_ASSET_MID_H_DIV, {0, 0, 128, 1}));
    odj_menu_view_add_padding(menu, kDividerGapBelow);
}

void add_switches(odj_view_t *menu, state_t *s) {
    for (int i = 0; i < int(std::size(kSwitches)); ++i) {
        odj_view_t *item = odj_new_menu_item(kSwitches[i].title, ODJ_MENU_ITEM_LAYOUT_TOGGLE);
        odj_menu_item_view_state_t *is = odj_menu_item_state(item);
        if (!is) continue;
        is->data.b_val = s->*kSwitches[i].flag;
        is->data.i_val = i;
        is->data.ptr = s;
        item->handle_control_event = flip;
        odj_menu_view_add_item(menu, item);
    }
}

void build_menu(state_t *s) {
    odj_view_t *menu = s->menu;
    odj_menu_view_remove_all_subviews(menu);
    if (odj_view_t *caption = odj_new_label_view(kCaption, ODJ_FONT_6_CAPS, ODJ_JUSTIFY_LEFT, kWhite)) {
        caption->frame.x = kCaptionX;
        caption->frame.y = kCaptionY;
        odj_menu_view_add_item(menu, caption);
    }
    add_button(menu, s);
    add_divider(menu);
    add_switches(menu, s);
}

// ---- the page ---------------------------------------------------------------------------------------

void draw_page(odj_view_t *page, odj_view_clip_t *clip) {
    odj_view_fill_black(clip);
    state_t *s = state_of(page);
    if (!s->needs_layout_update) return;
    build_menu(s);
    s->needs_layout_update = false;
}

// The navigation button, and the jog pressed on the back row, close the System page with this one.
void handle_page(odj_view_t *page, odj_control_event_t *event) {
    odj_settings_page_back_or_menu(state_of(page)->menu, event);
}

odj_view_t *new_page() {
    odj_view_t *menu = nullptr;
    odj_view_t *page = odj_settings_new_page<state_t>(draw_page, handle_page, &menu);
    if (!page) return nullptr;
    state_t *s = state_of(page);
    s->menu = menu;
    s->library = true;
    s->needs_layout_update = true;
    return page;
}

}  // namespace
}  // namespace settings_reset_panel

odj_view_t *odj_new_settings_reset_panel() { return settings_reset_panel::new_page(); }

_odj_reset_panel_state_t *odj_settings_reset_panel_state(odj_view_t *page) {
    return page && page->draw == settings_reset_panel::draw_page ? settings_reset_panel::state_of(page) : nullptr;
}
