// menu-demo: the toolkit's menus at work on one screen. A crate of 40 rows in sections, under a
// header with a back glyph: the jog scrolls it, a press on "Name" opens the on-screen keyboard to
// rename the crate, and a press on "Clear crate" asks for confirmation in a dialog. What the
// performer decided is printed on standard output ("name: ...", "dialog: okay" or "dialog: cancel").
// Runs until it is ended (SIGTERM or SIGINT), or for as many frames as its first argument says.
#include <cstdio>

#include "demo_frame_loop.h"
#include "oxeldj/controls/odj_controls.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_refresh.h"
#include "oxeldj/ui/menu/odj_dialog_view.h"
#include "oxeldj/ui/menu/odj_menu_header_view.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_section_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/menu/odj_text_input_view.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/toolkit/odj_view_stack.h"

namespace {

struct demo_state {
    odj_view_t *menu = nullptr;
    odj_view_t *name_item = nullptr;
    odj_view_t *text_input = nullptr;
} demo;

struct song {
    const char *title;
    int bpm;
};

struct section {
    const char *title;
    song songs[9];
};

// Four sections of nine: with the two crate rows above them, forty rows.
constexpr section kSections[] = {
    {"Warm-up",
     {{"Morning Haze", 98},
      {"Slow Tide", 100},
      {"Paper Lanterns", 102},
      {"Low Sun", 104},
      {"Copper Roof", 106},
      {"Quiet Engine", 108},
      {"Amber Street", 110},
      {"Drift", 112},
      {"Open Window", 114}}},
    {"Peak time",
     {{"Voltage", 124},
      {"Stairwell", 125},
      {"Night Bus", 126},
      {"Glass Floor", 126},
      {"Pressure Drop", 127},
      {"Signal Fire", 128},
      {"Concrete Bloom", 128},
      {"Overdrive", 129},
      {"Last Train Home", 130}}},
    {"Closing",
     {{"Afterglow", 122},
      {"Sodium Lights", 120},
      {"Long Way Round", 118},
      {"Echo Chamber", 116},
      {"Blue Hour", 114},
      {"Soft Landing", 112},
      {"Static", 110},
      {"Harbour", 108},
      {"Goodnight", 100}}},
    {"Encore",
     {{"One More", 126},
      {"Curtain Call", 127},
      {"Encore Loop", 128},
      {"House Lights", 128},
      {"Again", 129},
      {"Doors Open", 130},
      {"Street Level", 124},
      {"Dawn", 120},
      {"Home", 96}}},
};

void on_text_input(odj_text_input_view_action_t action, const char *text) {
    if (action == ODJ_TEXT_INPUT_ACTION_OKAY && text) {
        odj_menu_item_view_state_t *item = odj_menu_item_state(demo.name_item);
        std::snprintf(item->data.c_val, sizeof item->data.c_val, "%s", text);
        item->needs_layout_init = true;  // the value row shows the new name once rebuilt
        std::printf("name: %s\n", text);
    } else {
        std::printf("name: unchanged\n");
    }
    std::fflush(stdout);
    odj_pop_subview_of(odj_root_view(), true);
    demo.text_input = nullptr;
}

void on_name(odj_view_t *item, odj_control_event_t *event) {
    if (event->id != ODJ_UI_CONTROL_JOG_RELEASE_0) return;
    event->blocked = true;
    demo.text_input = odj_new_text_input_view(on_text_input, odj_menu_item_state(item)->data.c_val);
    if (demo.text_input) odj_push_subview(odj_root_view(), demo.text_input, true);
}

void on_dialog_exit(odj_view_t *, void *, bool okay) {
    std::printf("dialog: %s\n", okay ? "okay" : "cancel");
    std::fflush(stdout);
    odj_pop_subview_of(odj_root_view(), true);
}

void on_clear(odj_view_t *, odj_control_event_t *event) {
    if (event->id != ODJ_UI_CONTROL_JOG_RELEASE_0) return;
    event->blocked = true;
    odj_view_t *dialog =
        odj_new_dialog_view(ODJ_DIALOG_VIEW_TYPE_OKAY_CANCEL, "Clear crate", "Remove every song", "from this crate?");
    if (!dialog) return;
    auto *state = static_cast<odj_dialog_view_state_t *>(dialog->state);
    state->handle_dialog_exit = on_dialog_exit;
    state->selection_data = &demo;
    odj_push_subview(odj_root_view(), dialog, true);
}

void on_back(odj_view_t *) {
    std::printf("back\n");
    std::fflush(stdout);
}

odj_view_t *build_menu() {
    odj_view_t *menu = odj_new_menu_view(ODJ_VERTICAL, odj_screen_rect());
    odj_view_t *header =
        odj_new_menu_header("crate", "Crate", ODJ_MENU_HEADER_STYLE_NORMAL, ODJ_MENU_HEADER_BACK_STYLE_BACK);
    odj_menu_header_state(header)->handle_back = on_back;
    odj_menu_view_add_header(menu, header);

    demo.name_item = odj_new_data_menu_item("Name", ODJ_MENU_ITEM_LAYOUT_DATA_R, ODJ_MENU_ITEM_DATA_TYPE_CHAR, "", "");
    std::snprintf(odj_menu_item_state(demo.name_item)->data.c_val, sizeof(odj_ui_data_t::c_val), "Friday");
    demo.name_item->handle_control_event = on_name;
    odj_menu_view_add_item(menu, demo.name_item);
    odj_view_t *clear = odj_new_menu_item("Clear crate", ODJ_MENU_ITEM_LAYOUT_BASIC_L);
    clear->handle_control_event = on_clear;
    odj_menu_view_add_item(menu, clear);

    for (const section &sec : kSections) {
        odj_menu_view_add_section(menu, odj_new_menu_section(sec.title));
        for (const song &s : sec.songs) {
            odj_view_t *row =
                odj_new_data_menu_item(s.title, ODJ_MENU_ITEM_LAYOUT_DATA_R, ODJ_MENU_ITEM_DATA_TYPE_INT, "", "");
            odj_menu_item_state(row)->data.i_val = s.bpm;
            odj_menu_view_add_item(menu, row);
        }
    }
    return menu;
}

}  // namespace

int main(int argc, char **argv) {
    demo_frame_loop loop(argc, argv);

    odj_ui_set_refresh_hz(62);
    odj_ui_init();
    odj_controls_init();

    demo.menu = build_menu();
    odj_push_subview(odj_root_view(), demo.menu, true);

    loop.run();
    return 0;
}
