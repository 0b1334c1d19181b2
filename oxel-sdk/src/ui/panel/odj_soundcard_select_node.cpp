#include "oxeldj/ui/panel/odj_soundcard_select_node.h"

#include <cstdio>
#include <span>

#include "oxeldj/system/odj_generation_profile.h"
#include "oxeldj/ui/menu/odj_menu_header_view.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_section_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/panel/odj_ui_panel.h"
#include "oxeldj/ui/toolkit/odj_modal_view.h"
#include "oxeldj/ui/toolkit/odj_view_kind.h"
#include "oxeldj/ui/toolkit/odj_view_stack.h"

namespace {

// The page's record: the common page fields and the context it keeps a reference to.
struct select_node_state_t {
    odj_panel_page_state_t page;
    odj_soundcard_node_config_context_t *context;
};

select_node_state_t *select_state_of(odj_view_t *view) { return odj_view_state_of<select_node_state_t>(view); }

// ---- the lists ------------------------------------------------------------------------------------

// One entry of a list: a section caption, or a node offered at the other end of the link.
struct select_row_t {
    const char *section;  // the caption, or nullptr for a node
    int name;             // odj_soundcard_node_name_t
    bool paired;          // the right port of a pair: offered only while the pair is split
};

constexpr select_row_t section(const char *title) { return {title, ODJ_SOUNDCARD_NODE_NAME_UNKNOWN, false}; }
constexpr select_row_t offer(int name) { return {nullptr, name, false}; }
constexpr select_row_t offer_right(int name) { return {nullptr, name, true}; }

// A stereo pair is linked through its left port, so its right port is offered only on its own.
constexpr select_row_t kOutputPorts[] = {
    section("Output Ports"),
    offer(ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_0),
    offer_right(ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_1),
    offer(ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_2),
    offer_right(ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_3),
    offer(ODJ_SOUNDCARD_NODE_NAME_USB_OUT_0),
    offer_right(ODJ_SOUNDCARD_NODE_NAME_USB_OUT_1),
};

constexpr select_row_t kInputPorts[] = {
    section("Input Ports"),
    offer(ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_0),
    offer_right(ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_1),
    offer(ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_2),
    offer_right(ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_3),
    offer(ODJ_SOUNDCARD_NODE_NAME_USB_IN_0),
    offer_right(ODJ_SOUNDCARD_NODE_NAME_USB_IN_1),
};

constexpr select_row_t kAllBusses[] = {
    section("Busses"),
    offer(ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS),
    offer(ODJ_SOUNDCARD_NODE_NAME_CUE_BUS),
    offer(ODJ_SOUNDCARD_NODE_NAME_ANNOT_BUS),
    offer(ODJ_SOUNDCARD_NODE_NAME_RECORD_BUS),
    offer(ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_0),
    offer(ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_1),
    offer(ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_2),
    offer(ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_3),
};

// A source for an output: the Recording bus is an output itself.
constexpr select_row_t kSourceBusses[] = {
    section("Busses"),
    offer(ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS),
    offer(ODJ_SOUNDCARD_NODE_NAME_CUE_BUS),
    offer(ODJ_SOUNDCARD_NODE_NAME_ANNOT_BUS),
    offer(ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_0),
    offer(ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_1),
    offer(ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_2),
    offer(ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_3),
};

// What an internal bus may feed besides the ports: the busses that are not fed by the decks.
constexpr select_row_t kInternalBusBusses[] = {
    section("Busses"),
    offer(ODJ_SOUNDCARD_NODE_NAME_RECORD_BUS),
    offer(ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_0),
    offer(ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_1),
    offer(ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_2),
    offer(ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_3),
};

constexpr select_row_t kDeckInputs[] = {
    section("Decks"),
    offer(ODJ_SOUNDCARD_NODE_NAME_DECK_1_INPUT),
    offer(ODJ_SOUNDCARD_NODE_NAME_DECK_1_PREFADE),
    offer(ODJ_SOUNDCARD_NODE_NAME_DECK_1_POSTFADE),
    offer(ODJ_SOUNDCARD_NODE_NAME_DECK_2_INPUT),
    offer(ODJ_SOUNDCARD_NODE_NAME_DECK_2_PREFADE),
    offer(ODJ_SOUNDCARD_NODE_NAME_DECK_2_POSTFADE),
    offer(ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_INPUT),
    offer(ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_PREFADE),
    offer(ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_POSTFADE),
};

// An aux bus is a send: it takes a deck's cue tap where the others take its prefade.
constexpr select_row_t kDeckInputsForAux[] = {
    section("Decks"),
    offer(ODJ_SOUNDCARD_NODE_NAME_DECK_1_INPUT),
    offer(ODJ_SOUNDCARD_NODE_NAME_DECK_1_CUE),
    offer(ODJ_SOUNDCARD_NODE_NAME_DECK_1_POSTFADE),
    offer(ODJ_SOUNDCARD_NODE_NAME_DECK_2_INPUT),
    offer(ODJ_SOUNDCARD_NODE_NAME_DECK_2_CUE),
    offer(ODJ_SOUNDCARD_NODE_NAME_DECK_2_POSTFADE),
    offer(ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_INPUT),
    offer(ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_CUE),
    offer(ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_POSTFADE),
};

constexpr select_row_t kDeckSources[] = {
    section("Decks"),
    offer(ODJ_SOUNDCARD_NODE_NAME_DECK_1_PREFADE),
    offer(ODJ_SOUNDCARD_NODE_NAME_DECK_1_POSTFADE),
    offer(ODJ_SOUNDCARD_NODE_NAME_DECK_1_CUE),
    offer(ODJ_SOUNDCARD_NODE_NAME_DECK_2_PREFADE),
    offer(ODJ_SOUNDCARD_NODE_NAME_DECK_2_POSTFADE),
    offer(ODJ_SOUNDCARD_NODE_NAME_DECK_2_CUE),
    offer(ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_PREFADE),
    offer(ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_POSTFADE),
    offer(ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_CUE),
};

// Crossfader sides, clocks and CV close every list that offers the whole mixer.
constexpr const char *kCrossfaderSection = "Crossfader";
constexpr select_row_t kTail[] = {
    section(kCrossfaderSection),
    offer(ODJ_SOUNDCARD_NODE_NAME_XFADE_A),
    offer(ODJ_SOUNDCARD_NODE_NAME_XFADE_B),
    section("Clocks"),
    offer(ODJ_SOUNDCARD_NODE_NAME_XPORT_0),
    offer(ODJ_SOUNDCARD_NODE_NAME_XPORT_1),
    section("CV"),
    offer(ODJ_SOUNDCARD_NODE_NAME_CV_0),
    offer(ODJ_SOUNDCARD_NODE_NAME_CV_1),
    offer(ODJ_SOUNDCARD_NODE_NAME_CV_2),
    offer(ODJ_SOUNDCARD_NODE_NAME_CV_3),
};

// A clock pulse goes to each jack of a pair on its own, so every port is offered.
constexpr select_row_t kClockList[] = {
    section("Output Ports"),
    offer(ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_0),
    offer(ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_1),
    offer(ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_2),
    offer(ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_3),
    offer(ODJ_SOUNDCARD_NODE_NAME_USB_OUT_0),
    offer(ODJ_SOUNDCARD_NODE_NAME_USB_OUT_1),
    offer(ODJ_SOUNDCARD_NODE_NAME_RECORD_BUS),
};

constexpr select_row_t kCvList[] = {
    section("Output Ports"),
    offer(ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_0),
    offer_right(ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_1),
    offer(ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_2),
    offer_right(ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_3),
    offer(ODJ_SOUNDCARD_NODE_NAME_USB_OUT_0),
    offer_right(ODJ_SOUNDCARD_NODE_NAME_USB_OUT_1),
    section("Recording"),
    offer(ODJ_SOUNDCARD_NODE_NAME_RECORD_BUS),
    section("Decks"),
    offer(ODJ_SOUNDCARD_NODE_NAME_DECK_1_INPUT),
    offer(ODJ_SOUNDCARD_NODE_NAME_DECK_2_INPUT),
    offer(ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_INPUT),
};

constexpr select_row_t kMidiList[] = {
    section("Output Ports"),
    offer(ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_0),
    offer_right(ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_1),
    offer(ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_2),
    offer_right(ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_3),
};

using select_part_t = std::span<const select_row_t>;

// The lists that offer the whole mixer, part by part.
constexpr select_part_t kInputList[] = {kOutputPorts, kAllBusses, kDeckInputs, kTail};
constexpr select_part_t kAuxBusList[] = {kOutputPorts, kAllBusses, kDeckInputsForAux, kTail};
constexpr select_part_t kOutputList[] = {kInputPorts, kSourceBusses, kDeckSources, kTail};
constexpr select_part_t kInternalBusList[] = {kOutputPorts, kInternalBusBusses};

// Every part opens with a section and offers only nodes a link can reach.
constexpr bool parts_are_valid(std::span<const select_part_t> parts) {
    for (select_part_t rows : parts) {
        if (rows.empty() || !rows.front().section) return false;
        for (const select_row_t &r : rows)
            if (!r.section && (r.name <= ODJ_SOUNDCARD_NODE_NAME_NONE || r.name >= ODJ_SOUNDCARD_NODE_NAME_COUNT))
                return false;
    }
    return true;
}
static_assert(parts_are_valid(kInputList) && parts_are_valid(kAuxBusList) && parts_are_valid(kOutputList) &&
              parts_are_valid(kInternalBusList));
// The lists written out whole.
constexpr select_part_t kWholeLists[] = {kClockList, kCvList, kMidiList};
static_assert(parts_are_valid(kWholeLists));

// ---- the mixer ------------------------------------------------------------------------------------

// The context's mixer while it is the one running: a page left over a torn-down mixer reads no
// freed nodes.
odj_soundcard_t *mixer_of(const odj_soundcard_node_config_context_t *context) {
    odj_soundcard_t *running = odj_soundcard().load(std::memory_order_acquire);
    return context && context->soundcard == running ? running : nullptr;
}

odj_soundcard_node_t *node_for_name(const odj_soundcard_node_config_context_t *context, int name) {
    odj_soundcard_t *mixer = mixer_of(context);
    return mixer ? odj_soundcard_get_node_for_name(mixer, name) : nullptr;
}

// A port is titled for its pair while the pair is stereo ("Analog Out 1/2"), else by its own name.
void port_title(const odj_soundcard_node_config_context_t *context, int name, bool use_pair, char *text, size_t size) {
    std::snprintf(text, size, "%s", odj_soundcard_node_display_name(name));
    odj_soundcard_t *mixer = mixer_of(context);
    if (use_pair && mixer) odj_soundcard_get_port_title_with_stereo(mixer, name, text, size);
}

// Whether the rows of a list are the page node's sources (they feed it) or its destinations.
enum rows_role_t : bool { ROWS_ARE_DESTINATIONS = false, ROWS_ARE_SOURCES = true };

// Only nodes the mixer has, and as a source only a node that can feed another (the earlier
// generation's USB input cannot).
bool is_offered(const odj_soundcard_node_config_context_t *context, const select_row_t &row, rows_role_t role) {
    if (!node_for_name(context, row.name)) return false;
    if (role == ROWS_ARE_SOURCES && !odj_soundcard_dto_holds_linkmap_for_node_name(row.name)) return false;
    if (!row.paired) return true;
    const odj_soundcard_node_t *left = node_for_name(context, odj_soundcard_node_name_stereo_partner(row.name));
    return !left || left->stereo == 0;
}

// ---- choosing -------------------------------------------------------------------------------------

void handle_select_page(odj_view_t *page, odj_control_event_t *event);

// The select page in front of its layer, unless it is already leaving: the panel layer's, or the
// root layer's where the earliest generation's mixer view pushes its pages.
odj_view_t *front_select_page(odj_view_t **layer_out = nullptr) {
    for (odj_view_t *layer : {odj_panel_view(), odj_root_view()}) {
        odj_view_t *top = layer ? layer->top_subview : nullptr;
        if (!top || top->handle_control_event != handle_select_page || odj_view_is_leaving(top)) continue;
        if (layer_out) *layer_out = layer;
        return top;
    }
    return nullptr;
}

// The option page makes the change, the strip rebuilds, and the menu goes back to the option page.
void hand_back(odj_soundcard_node_config_context_t *context, odj_soundcard_node_t *chosen,
               odj_soundcard_node_t *removed) {
    if (!context) return;
    context->new_node_selection = chosen;
    context->remove_node_selection = removed;
    odj_soundcard_node_config_options_view_cb(context);
    odj_soundcard_node_config_main_view_cb(context);
    odj_view_t *layer = nullptr;
    odj_view_t *page = front_select_page(&layer);
    if (page && select_state_of(page)->context == context) odj_pop_subview_of(layer, true);
}

// The menu hands a row only its selecting release (and, in the earliest generation, the rest of
// the jog's group too).
bool is_choice(const odj_control_event_t *event) { return event->id == ODJ_UI_CONTROL_JOG_RELEASE_0; }

void choose_node(odj_view_t *item, odj_control_event_t *event) {
    const odj_menu_item_view_state_t *s = odj_menu_item_state(item);
    if (!s || !is_choice(event)) return;
    auto *context = static_cast<odj_soundcard_node_config_context_t *>(s->data.ptr);
    hand_back(context, node_for_name(context, s->data.i_val), nullptr);
}

void choose_remove(odj_view_t *item, odj_control_event_t *event) {
    const odj_menu_item_view_state_t *s = odj_menu_item_state(item);
    if (!s || !is_choice(event)) return;
    auto *context = static_cast<odj_soundcard_node_config_context_t *>(s->data.ptr);
    hand_back(context, nullptr, node_for_name(context, s->data.i_val));
}

odj_view_t *new_row(const char *title, odj_soundcard_node_config_context_t *context, int name,
                    odj_view_event_fn choose) {
    odj_view_t *item = odj_new_menu_item(title, ODJ_MENU_ITEM_LAYOUT_BASIC_L);
    odj_menu_item_view_state_t *s = odj_menu_item_state(item);
    if (!s) return item;
    s->data.ptr = context;
    s->data.i_val = name;
    item->handle_control_event = choose;
    return item;
}

// A mixer with no crossfader to link leaves its rows out.
bool is_crossfader_row(const select_row_t &row) {
    return row.section == kCrossfaderSection || row.name == ODJ_SOUNDCARD_NODE_NAME_XFADE_A ||
           row.name == ODJ_SOUNDCARD_NODE_NAME_XFADE_B;
}

void add_rows(odj_view_t *menu, odj_soundcard_node_config_context_t *context, select_part_t rows,
              rows_role_t role = ROWS_ARE_DESTINATIONS) {
    const bool crossfader = odj_generation_profile().mixer_pages.link_menu_offers_crossfader;
    for (const select_row_t &row : rows) {
        if (!crossfader && is_crossfader_row(row)) continue;
        if (row.section) {
            if (odj_view_t *sec = odj_new_menu_section(row.section)) odj_menu_view_add_section(menu, sec);
        } else if (is_offered(context, row, role)) {
            _odj_soundcard_add_select_menu_item(menu, context, row.name);
        }
    }
}

void add_parts(odj_view_t *menu, odj_soundcard_node_config_context_t *context, std::span<const select_part_t> parts,
               rows_role_t role = ROWS_ARE_DESTINATIONS) {
    for (select_part_t rows : parts) add_rows(menu, context, rows, role);
}

// ---- the page -------------------------------------------------------------------------------------

using list_builder_fn = void (*)(odj_view_t *menu, odj_soundcard_node_config_context_t *context);

// The other end a page node's link may have, by the node's kind; the Recording bus is fed like an
// output, so its "+ Add Input" offers the output's sources.
list_builder_fn list_builder_for(int name) {
    if (odj_soundcard_node_name_is_midi(name)) return odj_soundcard_build_select_node_midi_menu;
    switch (name) {
    case ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_0:
    case ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_1:
    case ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_2:
    case ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_3:
    case ODJ_SOUNDCARD_NODE_NAME_USB_IN_0:
    case ODJ_SOUNDCARD_NODE_NAME_USB_IN_1: return odj_soundcard_build_select_node_input_menu;
    case ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_0:
    case ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_1:
    case ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_2:
    case ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_3:
    case ODJ_SOUNDCARD_NODE_NAME_USB_OUT_0:
    case ODJ_SOUNDCARD_NODE_NAME_USB_OUT_1:
    case ODJ_SOUNDCARD_NODE_NAME_RECORD_BUS: return odj_soundcard_build_select_node_output_menu;
    case ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS:
    case ODJ_SOUNDCARD_NODE_NAME_CUE_BUS:
    case ODJ_SOUNDCARD_NODE_NAME_ANNOT_BUS: return odj_soundcard_build_select_node_internal_bus_menu;
    case ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_0:
    case ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_1:
    case ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_2:
    case ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_3: return odj_soundcard_build_select_node_aux_bus_menu;
    case ODJ_SOUNDCARD_NODE_NAME_DECK_1_PREFADE:
    case ODJ_SOUNDCARD_NODE_NAME_DECK_2_PREFADE:
    case ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_PREFADE: return odj_soundcard_build_select_node_deck_menu;
    case ODJ_SOUNDCARD_NODE_NAME_XPORT_0:
    case ODJ_SOUNDCARD_NODE_NAME_XPORT_1:
    case ODJ_SOUNDCARD_NODE_NAME_XPORT_2:
    case ODJ_SOUNDCARD_NODE_NAME_XPORT_3: return odj_soundcard_build_select_node_clock_menu;
    case ODJ_SOUNDCARD_NODE_NAME_CV_0:
    case ODJ_SOUNDCARD_NODE_NAME_CV_1:
    case ODJ_SOUNDCARD_NODE_NAME_CV_2:
    case ODJ_SOUNDCARD_NODE_NAME_CV_3: return odj_soundcard_build_select_node_cv_menu;
    default: return nullptr;
    }
}

// Once a choice has started the page's leaving, a second release must not choose again.
void handle_select_page(odj_view_t *page, odj_control_event_t *event) {
    if (event->blocked || odj_view_is_leaving(page)) return;
    odj_view_t *menu = select_state_of(page)->page.menu;
    if (menu && !menu->is_deleting) odj_view_handle_control_event(menu, event);
    event->blocked = true;
}

void deinit_select_page(odj_view_t *page) {
    if (page->state) odj_soundcard_node_config_context_release(select_state_of(page)->context);
    odj_view_free_state(page);
}

// The back glyph leaves the page only while it is the front one.
void select_back(odj_view_t *menu) {
    odj_view_t *layer = nullptr;
    odj_view_t *page = front_select_page(&layer);
    if (page && select_state_of(page)->page.menu == menu) odj_pop_subview_of(layer, true);
}

void add_remove_row(odj_view_t *menu, odj_soundcard_node_config_context_t *context, int edited_name) {
    char title[64];
    port_title(context, edited_name, odj_soundcard_node_name_is_physical_port(edited_name), title, sizeof title);
    char text[96];
    std::snprintf(text, sizeof text, "Remove %s", title);
    odj_menu_view_add_padding(menu, 3);
    if (odj_view_t *item = new_row(text, context, edited_name, choose_remove)) odj_menu_view_add_item(menu, item);
    odj_menu_view_add_padding(menu, 2);
}

}  // namespace

odj_view_t *odj_new_soundcard_select_node(odj_soundcard_node_config_context_t *context, int edited_name) {
    if (!context) return nullptr;
    odj_view_ptr view(odj_new_modal_view(odj_modal_rect()));
    if (!view || !odj_view_replace_state<select_node_state_t>(view.get())) return nullptr;
    view->deinit_state = deinit_select_page;
    view->handle_control_event = handle_select_page;
    // Part of editing a node: the option pages' controls stay.
    view->map = ODJ_CONTROL_MAP_SOUNDCARD_OPTIONS_PANEL;
    select_node_state_t *s = select_state_of(view.get());
    s->context = odj_soundcard_node_config_context_retain(context);

    // A node of a mixer that is no longer running is gone: the page then offers nothing.
    const odj_soundcard_node_t *page_node = mixer_of(context) ? context->node : nullptr;
    const odj_rect_t menu_frame{0, 0, 128, 64};
    odj_view_t *menu = odj_new_menu_view(ODJ_VERTICAL, &menu_frame);
    if (!menu) return nullptr;
    odj_add_subview(view.get(), menu);
    menu->frame.y = 0;  // it rides on the modal, which brings it in
    s->page.menu = menu;
    odj_view_t *header =
        odj_new_menu_header("Select Linkage", page_node ? odj_soundcard_node_display_name(page_node->name) : "",
                            ODJ_MENU_HEADER_STYLE_NORMAL, ODJ_MENU_HEADER_BACK_STYLE_BACK);
    if (!header) return nullptr;
    odj_menu_header_state(header)->handle_back = select_back;
    odj_menu_view_add_header(menu, header);

    if (context->node_selection_is_edit) add_remove_row(menu, context, edited_name);
    if (list_builder_fn build = page_node ? list_builder_for(page_node->name) : nullptr) build(menu, context);
    return view.release();
}

void odj_soundcard_build_select_node_input_menu(odj_view_t *menu, odj_soundcard_node_config_context_t *context) {
    std::puts(__func__);
    add_parts(menu, context, kInputList);
}

void odj_soundcard_build_select_node_output_menu(odj_view_t *menu, odj_soundcard_node_config_context_t *context) {
    std::puts(__func__);
    add_parts(menu, context, kOutputList, ROWS_ARE_SOURCES);
}

void odj_soundcard_build_select_node_internal_bus_menu(odj_view_t *menu, odj_soundcard_node_config_context_t *context) {
    std::puts(__func__);
    add_parts(menu, context, kInternalBusList);
}

void odj_soundcard_build_select_node_aux_bus_menu(odj_view_t *menu, odj_soundcard_node_config_context_t *context) {
    std::puts(__func__);
    add_parts(menu, context, kAuxBusList);
}

// A deck's prefade node links like an input port.
void odj_soundcard_build_select_node_deck_menu(odj_view_t *menu, odj_soundcard_node_config_context_t *context) {
    std::puts(__func__);
    add_parts(menu, context, kInputList);
}

void odj_soundcard_build_select_node_clock_menu(odj_view_t *menu, odj_soundcard_node_config_context_t *context) {
    std::puts(__func__);
    add_rows(menu, context, kClockList);
}

void odj_soundcard_build_select_node_cv_menu(odj_view_t *menu, odj_soundcard_node_config_context_t *context) {
    std::puts(__func__);
    add_rows(menu, context, kCvList);
}

void odj_soundcard_build_select_node_midi_menu(odj_view_t *menu, odj_soundcard_node_config_context_t *context) {
    std::puts(__func__);
    add_rows(menu, context, kMidiList);
}

// Only an analog port shows its pair here; a USB pair keeps its single-port titles in the lists.
void _odj_soundcard_add_select_menu_item(odj_view_t *menu, odj_soundcard_node_config_context_t *context,
                                         int node_name) {
    char title[64];
    const bool analog =
        odj_soundcard_node_name_is_analog_input(node_name) || odj_soundcard_node_name_is_analog_output(node_name);
    port_title(context, node_name, analog, title, sizeof title);
    if (odj_view_t *item = new_row(title, context, node_name, choose_node)) odj_menu_view_add_item(menu, item);
}
