/*
 * Builds and runs the options page of one mixer node: a modal view with a menu of rows and, where
 * the profile asks for it, a level meter at the side. The node's name picks a page kind, the kind
 * picks a layout function, and that function adds the parts which the generation profile lists for
 * the kind. Row handlers that change a value set a flag, and the next draw rebuilds the rows from
 * the current values. Page, meter and link menu work on one reference-counted context, which
 * carries the node, the mixer and the chosen link. The page takes its reference when made and
 * withdraws its own state from the context before giving that reference back.
 */
#include "oxeldj/ui/panel/odj_soundcard_options.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "oxeldj/signal/deck/odj_deck_manager.h"
#include "oxeldj/signal/deck/odj_xport_deck.h"
#include "oxeldj/signal/math/odj_signal_math.h"
#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_addr.h"
#include "oxeldj/signal/soundcard/odj_soundcard_dsp.h"
#include "oxeldj/signal/soundcard/odj_soundcard_presets.h"
#include "oxeldj/system/odj_generation_profile.h"
#include "oxeldj/system/odj_settings.h"
#include "oxeldj/ui/asset/odj_ui_assets.h"
#include "oxeldj/ui/deck/odj_scope_view.h"
#include "oxeldj/ui/menu/odj_dialog_view.h"
#include "oxeldj/ui/menu/odj_menu_header_view.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_section_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/panel/odj_soundcard_select_node.h"
#include "oxeldj/ui/toolkit/odj_asset_view.h"
#include "oxeldj/ui/toolkit/odj_modal_view.h"
#include "oxeldj/ui/toolkit/odj_view_kind.h"
#include "oxeldj/ui/toolkit/odj_view_stack.h"

namespace {

using options_state_t = odj_soundcard_options_state_t;

// The pages as this process's generation shows them.
const odj_mixer_page_profile_t &pages_profile() { return odj_generation_profile().mixer_pages; }

// A generation's own link callbacks, when it registered them.
std::atomic<odj_soundcard_options_link_cb_for_fn> g_link_cb_for{nullptr};

// ---- texts ---------------------------------------------------------------------------------------------

// The names of the signal types, in type order.
constexpr std::array<const char *, ODJ_SOUNDCARD_SIGNAL_USB_AUDIO + 1> kSignalNames = {
    "Line -10 dBV",
    "Line 0 dBV",
    "Line Pro +4 dBu",
    "Headphone Low",
    "Headphone Hi",
    "Euro. Audio",
    "1",
    "2",
    "4",
    "8",
    "24",
    "96",
    "QNPP Clock",
    "Trigger Clock",
    "Clock Start Hi",
    "Clock Start Lo",
    "Clock Start Pulse",
    "CV Unipolar",
    "CV Bipolar",
    "CV 1V/Oct.",
    "CV Trigger",
    "USB MIDI",
    "USB Audio",
};
// Spot checks that the names still line up with the enum: "96" must sit at PPQN 96 and "CV
// Unipolar" at its own type. A name inserted or dropped before either of them shifts the table and
// stops the build.
static_assert(kSignalNames[ODJ_SOUNDCARD_SIGNAL_XPORT_ANALOG_PPQN_96][0] == '9' &&
              kSignalNames[ODJ_SOUNDCARD_SIGNAL_CV_UNIPOLAR][3] == 'U');

// The transport's sync modes by value.
constexpr std::array<const char *, ODJ_XPORT_DECK_SYNC_MODE_OFF + 1> kSyncNames = {"Normal", "Half", "Double",
                                                                                   "Decoupled"};

// The PPQN row's steps; a stored type outside them (PPQN 8, another clock) stays where it is.
constexpr odj_soundcard_signal_type_t kPpqnSteps[] = {
    ODJ_SOUNDCARD_SIGNAL_XPORT_ANALOG_PPQN_1,  ODJ_SOUNDCARD_SIGNAL_XPORT_ANALOG_PPQN_2,
    ODJ_SOUNDCARD_SIGNAL_XPORT_ANALOG_PPQN_4,  ODJ_SOUNDCARD_SIGNAL_XPORT_ANALOG_PPQN_24,
    ODJ_SOUNDCARD_SIGNAL_XPORT_ANALOG_PPQN_96,
};

// The subtitle of the first port of a stereo pair; the other ports show their display names.
struct pair_subtitle_t {
    // The first port of the pair. header_texts compares it with the page's node once that node is
    // known to be stereo.
    odj_soundcard_node_name_t name;
    const char *subtitle;
};
constexpr pair_subtitle_t kPairSubtitles[] = {
    {ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_0, "Analog Out 1+2"}, {ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_2, "Analog Out 3+4"},
    {ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_0, "Analog In 1+2"},   {ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_2, "Analog In 3+4"},
    {ODJ_SOUNDCARD_NODE_NAME_USB_OUT_0, "USB Out 1+2"},       {ODJ_SOUNDCARD_NODE_NAME_USB_IN_0, "USB In 1+2"},
};

// The clock rows read and write their stored settings under this name, whichever node the page was
// opened for.
constexpr odj_soundcard_node_name_t kClockIn = ODJ_SOUNDCARD_NODE_NAME_XPORT_0;
// The menu covers the full page and paints its whole rectangle, so the divider and the meter have
// to be added to the page after it.
constexpr odj_rect_t kOptionsMenuFrame{0, 0, 128, 64};
// The rows scroll to the right of the side meter.
constexpr odj_rect_t kScrollFrame{22, 0, 106, 64};
// In the gap between the meter at the left and the rows, which start at x 22.
constexpr odj_point_t kDividerAt{18, 9};
constexpr odj_rect_t kMeterFrame{3, 10, 0, 47};  // the width is the meter's own
constexpr odj_rect_t kDeckMeterFrame{5, 10, 12, 47};

// Encoder turns a captured row takes as steps; the jog's own turns move the selection.
constexpr odj_control_id_t kAdjustIds[] = {ODJ_UI_CONTROL_TONE_1_ADJUST_0, ODJ_UI_CONTROL_TONE_2_ADJUST_0};

// ---- the page and its context ---------------------------------------------------------------------------

void deinit_page(odj_view_t *page);

// Recognises an options page by its deinit function, so any view may be passed in: another kind of
// view, or null, gives null. options_back depends on this when it walks a layer that holds mixed
// views.
options_state_t *options_state_of(odj_view_t *page) {
    return page && page->deinit_state == deinit_page ? odj_view_state_of<options_state_t>(page) : nullptr;
}

// The three lookups below chain null through: no page state means no context, and no context means
// neither node nor mixer. Handlers can therefore test the final result alone.
odj_soundcard_node_config_context_t *context_of(odj_view_t *page) {
    const options_state_t *s = options_state_of(page);
    return s ? s->config_context : nullptr;
}
odj_soundcard_node_t *node_of(odj_view_t *page) {
    const odj_soundcard_node_config_context_t *ctx = context_of(page);
    return ctx ? ctx->node : nullptr;
}
odj_soundcard_t *mixer_of(odj_view_t *page) {
    const odj_soundcard_node_config_context_t *ctx = context_of(page);
    return ctx ? ctx->soundcard : nullptr;
}

// Sets a flag and nothing more. A rebuild removes the menu's rows, among them the one whose
// handler is running, so the work waits for draw_page; several changes before a draw also cost a
// single rebuild.
void mark_for_rebuild(odj_view_t *page) {
    if (options_state_t *s = options_state_of(page)) s->needs_layout_update = true;
}

// The page a row belongs to (rows carry it as their data pointer).
odj_view_t *page_of_row(odj_view_t *row) {
    // The pointer is set by add_row. A view without menu item state yields null, which the page
    // lookups accept.
    const odj_menu_item_view_state_t *is = odj_menu_item_state(row);
    return is ? static_cast<odj_view_t *>(is->data.ptr) : nullptr;
}

// A meter's step on the page's node (the strip's, or the page's own side meter) shows on the page.
void mark_page_dirty(odj_soundcard_node_config_context_t *context) {
    // The context holds the state as an untyped pointer. The page's constructor puts it there and
    // deinit_page takes it out, so null here means that no page is open to be marked.
    if (auto *s = static_cast<options_state_t *>(context->options_view_state)) s->needs_layout_update = true;
}

// A context outlives the page that it names: a later edit on the strip must find no page there.
void deinit_page(odj_view_t *page) {
    auto *s = odj_view_state_of<options_state_t>(page);
    if (s && s->config_context) {
        // Another page may have been opened on the same context since and have put its own state
        // there. That registration must stay, so the fields are cleared just when they still name
        // this page.
        if (s->config_context->options_view_state == s) {
            s->config_context->options_view_state = nullptr;
            s->config_context->options_view_dirty_cb = nullptr;
        }
        // Gives back the reference taken in odj_new_soundcard_options. It comes after the fields
        // are cleared, because the context may not outlast the release.
        odj_soundcard_node_config_context_release(s->config_context);
        s->config_context = nullptr;
    }
    odj_view_free_state(page);
}

// The layer the pages, and what they open, are pushed on.
odj_view_t *pages_layer() {
    // The profile chooses between the root view and the panel view. Pushing, closing and the
    // search in options_back must agree on the layer, so they all ask here.
    return pages_profile().layer == ODJ_MIXER_PAGES_ON_ROOT_LAYER ? odj_root_view() : odj_panel_view();
}

// Pushes a view on the pages' layer, animated; a view that could not be made is passed over.
void push_on_layer(odj_view_t *view) {
    if (view && pages_layer()) odj_push_subview(pages_layer(), view, true);
}

// Off the pages' layer: popped when in front with a page to reveal, else taken out directly.
void close_on_layer(odj_view_t *view) {
    odj_view_t *layer = pages_layer();
    // A view that is not on the layer, for instance one already taken off, is left alone.
    if (!layer || !odj_subview_exists_in(layer, view)) return;
    // Popping animates and reveals the view beneath, so it needs both: this view on top and one
    // before it. A view further down, or the sole one, is removed without the animation.
    if (layer->top_subview == view && view->prev)
        odj_pop_subview_of(layer, true);
    else
        odj_remove_subview_of(layer, view);
}

// The back glyph is given the menu: the page is the layer's view holding it.
void options_back(odj_view_t *menu) {
    odj_view_t *layer = pages_layer();
    for (odj_view_t *v = layer ? layer->subviews : nullptr; v; v = v->next) {
        const options_state_t *s = options_state_of(v);
        // A page that is already on its way out still stands in the list for a while; passing over
        // it keeps a second press of the back glyph from closing it again.
        if (s && s->menu == menu && !v->is_deleting) {
            close_on_layer(v);
            return;
        }
    }
}

// ---- node kinds ----------------------------------------------------------------------------------------

bool is_record_bus(int name) { return name == ODJ_SOUNDCARD_NODE_NAME_RECORD_BUS; }
// Ignores the name, so the last row of the kind table takes whatever the rows above did not.
bool is_any_node(int) { return true; }

// One row of the ordered kind table: a test on the node's name and the page kind it leads to. The
// order matters, since a name that passes several tests gets the earliest kind the profile owns.
struct kind_row_t {
    bool (*matches)(int name);
    odj_options_page_kind_t kind;
};
// The first match among the kinds the generation has a page for wins.
constexpr kind_row_t kKinds[] = {
    {odj_soundcard_node_name_is_clock, ODJ_OPTIONS_PAGE_CLOCK},
    {odj_soundcard_node_name_is_cv, ODJ_OPTIONS_PAGE_CV},
    {odj_soundcard_node_name_is_usb_output, ODJ_OPTIONS_PAGE_USB_OUTPUT},
    {odj_soundcard_node_name_is_usb_input, ODJ_OPTIONS_PAGE_USB_INPUT},
    {is_record_bus, ODJ_OPTIONS_PAGE_RECORD_BUS},
    {odj_soundcard_node_name_is_analog_output, ODJ_OPTIONS_PAGE_PORT_OUTPUT},
    {odj_soundcard_node_name_is_analog_input, ODJ_OPTIONS_PAGE_PORT_INPUT},
    {odj_soundcard_node_name_is_dj_deck, ODJ_OPTIONS_PAGE_DJ_DECK},
    {odj_soundcard_node_name_is_ext_deck, ODJ_OPTIONS_PAGE_EXT_DECK},
    {is_any_node, ODJ_OPTIONS_PAGE_AUDIO_BUS},
};

// Each kind's layout operation, by kind.
constexpr odj_soundcard_options_layout_fn kLayouts[] = {
    odj_soundcard_options_update_clock_layout,      odj_soundcard_options_update_cv_layout,
    odj_soundcard_options_update_usb_output_layout, odj_soundcard_options_update_usb_input_layout,
    odj_soundcard_options_update_record_bus_layout, odj_soundcard_options_update_port_output_layout,
    odj_soundcard_options_update_port_input_layout, odj_soundcard_options_update_dj_deck_layout,
    odj_soundcard_options_update_ext_deck_layout,   odj_soundcard_options_update_audio_bus_layout,
};
// Checks the count alone. The entries must also follow the order of the kind enum, because the
// table is indexed with the result of page_kind_of.
static_assert(std::size(kLayouts) == ODJ_OPTIONS_PAGE_KIND_COUNT);

// Needs a node; callers test for null beforehand.
odj_options_page_kind_t page_kind_of(const odj_soundcard_node_t *node) {
    // A bit mask of the kinds this generation has pages for. A kind without its bit is skipped and
    // the search goes on, so a record bus in a generation with no record bus page can still end up
    // on the audio bus page.
    const unsigned own = pages_profile().page_kinds;
    for (const kind_row_t &row : kKinds)
        if ((own & odj_options_page_bit(row.kind)) && row.matches(node->name)) return row.kind;
    // Reached when no owned kind matches, which includes a profile whose mask leaves out the audio
    // bus kind itself. The result is always a valid index for kLayouts.
    return ODJ_OPTIONS_PAGE_AUDIO_BUS;
}

// The profile's pages are indexed directly by kind, so they must stand in enum order.
const odj_options_page_t &page_of_kind(odj_options_page_kind_t kind) { return pages_profile().pages[kind]; }

// True when the page lists at least one of the given parts; it does not ask for all of them. A
// page without parts gives false.
bool page_has(const odj_options_page_t &page, std::initializer_list<odj_options_part_t> parts) {
    return std::find_first_of(page.parts.begin(), page.parts.end(), parts.begin(), parts.end()) != page.parts.end();
}

// A page that lists the node's sources (an output's, the recording bus's): there the node is the
// link's end.
bool lists_sources(const odj_soundcard_node_t *node) {
    // This answer sets the direction of a new link: true makes the chosen node the source and the
    // page's node the destination, false the reverse.
    return page_has(page_of_kind(page_kind_of(node)), {ODJ_OPTIONS_PART_SOURCES});
}

// The busses every preset has and that stay stereo.
bool is_fixed_bus(int name) {
    // Read by the bus stereo part, which leaves the Stereo row off for these names.
    return name == ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS || name == ODJ_SOUNDCARD_NODE_NAME_CUE_BUS ||
           name == ODJ_SOUNDCARD_NODE_NAME_ANNOT_BUS || is_record_bus(name);
}

// Counts links in both directions, as either kind would be lost to a change of the bus's channels.
bool has_links(const odj_soundcard_node_t *node) { return node->input_link_count > 0 || node->output_link_count > 0; }

// False where the page is titled by its node and has none.
bool header_texts(const odj_soundcard_node_t *node, const char **title, const char **subtitle) {
    // Two styles of header. Either the node's own name is the title and the subtitle is a blank,
    // or the title tells the kind of setup and the subtitle names the node. Both texts are written
    // before true is returned; on false neither is set, and the constructor gives up.
    if (!pages_profile().title_by_kind) {
        if (!node) return false;
        *title = odj_soundcard_node_display_name(node->name);
        *subtitle = " ";
        return true;
    }
    // In this style a missing node is allowed and goes by the UNKNOWN name, so the header can
    // still be made.
    const int name = node ? int(node->name) : ODJ_SOUNDCARD_NODE_NAME_UNKNOWN;
    *subtitle = odj_soundcard_node_display_name(name);
    const bool output = odj_soundcard_node_name_is_analog_output(name) || odj_soundcard_node_name_is_usb_output(name);
    const bool input = odj_soundcard_node_name_is_analog_input(name) || odj_soundcard_node_name_is_usb_input(name);
    *title = is_record_bus(name) ? "Record Bus Setup" : output ? "Output Setup" : input ? "Input Setup" : "Bus Setup";
    // A mono node keeps its own display name as the subtitle.
    if (!node || node->stereo <= 0) return true;
    // A stereo Analog Out 2 node, for example, finds its entry and shows "Analog Out 3+4". A
    // stereo node that is not in the table, such as a bus, keeps its display name.
    for (const pair_subtitle_t &p : kPairSubtitles)
        if (p.name == name) *subtitle = p.subtitle;
    return true;
}

// ---- the transport ---------------------------------------------------------------------------------------

odj_deck_t *clock_deck_of(odj_soundcard_t *sc) { return sc ? sc->clock_deck : nullptr; }
// Null means that no transport is running; callers then work with the stored settings alone.
odj_xport_deck_state_t *transport_of(odj_soundcard_t *sc) { return odj_xport_deck_state(clock_deck_of(sc)); }

// Decided by the stored direction of the Clock In port, not by the transport: an output direction
// means that the mixer sends the clock.
bool clock_is_lead(odj_soundcard_t *sc) {
    return sc && odj_soundcard_dto_get_source_for_node_name(&sc->dto, kClockIn) == ODJ_SOUNDCARD_CLOCK_DIRECTION_OUTPUT;
}

// A live transport has the say over the stored setting, and without a mixer the mode is Normal.
// The result may lie outside kSyncNames, so the caller checks it before looking up a name.
int current_sync_mode(odj_soundcard_t *sc) {
    if (const odj_xport_deck_state_t *t = transport_of(sc)) return int(t->sync_mode.load());
    return sc ? odj_soundcard_dto_get_sync_for_node_name(&sc->dto, kClockIn) : ODJ_XPORT_DECK_SYNC_MODE_NORMAL;
}

// The stored Clock In settings survive a save only when the node holds them too.
void store_clock_in_sigtype(odj_soundcard_t *sc, int sig) {
    // The DTO and the live node are written together here; setting one alone would let them drift
    // apart.
    odj_soundcard_dto_set_sigtype_for_node_name(&sc->dto, kClockIn, sig);
    if (odj_soundcard_node_t *n = odj_soundcard_get_node_for_name(sc, kClockIn)) n->signal_type = sig;
}
void store_clock_in_source(odj_soundcard_t *sc, int source) {
    odj_soundcard_dto_set_source_for_node_name(&sc->dto, kClockIn, source);
    // Mirrors the stored source in the node's direction field, for the same reason as with the
    // signal type.
    if (odj_soundcard_node_t *n = odj_soundcard_get_node_for_name(sc, kClockIn)) n->direction = source;
}

// ---- rows ----------------------------------------------------------------------------------------------

bool is_adjust(const odj_control_event_t *event) {
    for (odj_control_id_t id : kAdjustIds)
        if (event->id == id) return true;
    return false;
}
// Rows act when the jog is let go, not when it is pushed down.
bool is_select(const odj_control_event_t *event) { return event->id == ODJ_UI_CONTROL_JOG_RELEASE_0; }

// Takes over the row in either case: it goes into the page's menu, or it is freed when the page or
// the row has no state. Callers may write to the row's data only after a non-null result.
odj_view_t *add_row(odj_view_t *page, odj_view_t *row, odj_view_event_fn handler) {
    options_state_t *s = options_state_of(page);
    odj_menu_item_view_state_t *is = odj_menu_item_state(row);
    if (!s || !is) {
        if (row) odj_free_view(row);
        return nullptr;
    }
    // The add functions fill in the shown value afterwards, in c_val, i_val, f_val or b_val of the
    // same data, and page_of_row still reads ptr later. The pointer therefore has to keep its own
    // storage beside those values.
    is->data.ptr = page;
    // May be null, which makes the row a plain readout or leaves its turns to the page.
    row->handle_control_event = handler;
    odj_menu_view_add_item(s->menu, row);
    return row;
}

// Makes a row with a value at its right. The type tells which data field the caller must fill:
// c_val for CHAR, i_val for INT and f_val for the DOUBLE types.
odj_view_t *add_data_row(odj_view_t *page, const char *title, odj_menu_item_data_display_type_t type,
                         odj_view_event_fn handler, const char *prefix = "", const char *suffix = "") {
    return add_row(page, odj_new_data_menu_item(title, ODJ_MENU_ITEM_LAYOUT_DATA_R, type, prefix, suffix), handler);
}

// The value is copied into the row's fixed buffer and cut off if it is too long, so it need not
// outlive the call. It must not be null; callers pass an empty string for "unknown".
void add_text_row(odj_view_t *page, const char *title, const char *value, odj_view_event_fn handler) {
    if (odj_view_t *row = add_data_row(page, title, ODJ_MENU_ITEM_DATA_TYPE_CHAR, handler))
        std::snprintf(odj_menu_item_state(row)->data.c_val, sizeof(odj_ui_data_t::c_val), "%s", value);
}

odj_view_t *add_toggle_row(odj_view_t *page, const char *title, bool on, odj_view_event_fn handler) {
    odj_view_t *row = add_row(page, odj_new_menu_item(title, ODJ_MENU_ITEM_LAYOUT_TOGGLE), handler);
    if (row) odj_menu_item_state(row)->data.b_val = on;
    return row;
}

odj_view_t *add_basic_row(odj_view_t *page, const char *title, odj_view_event_fn handler) {
    return add_row(page, odj_new_menu_item(title, ODJ_MENU_ITEM_LAYOUT_BASIC_L), handler);
}

// A row's place in the menu (what the selection is compared with), or -1 without the row.
int index_of(odj_view_t *row) { return row ? odj_menu_item_state(row)->scroll_index : -1; }

void add_section(odj_view_t *page, const char *title) {
    if (const options_state_t *s = options_state_of(page))
        odj_menu_view_add_section(s->menu, odj_new_menu_section(title));
}

// A row that turns a value with the tone encoders while it is selected.
void capture_events(odj_view_t *row) {
    // Without this the row's handler would not be sure to see the turns meant for its value.
    if (odj_menu_item_view_state_t *is = odj_menu_item_state(row)) is->captures_all_events = true;
}

// The amount is signed and comes straight from the event. Nothing is shown from here: the rebuilt
// row reads the gain back, so it displays what the mixer kept.
void handle_gain(odj_view_t *row, odj_control_event_t *event) {
    if (!is_adjust(event)) return;
    odj_view_t *page = page_of_row(row);
    odj_soundcard_node_adjust_gain(node_of(page), event->i_val);
    mark_for_rebuild(page);
    // Marks the turn as used, so that the menu does not act on it as well.
    event->blocked = true;
}

// With adjustable off the row has no handler and captures nothing, so it shows the gain and the
// encoders pass it by.
void add_gain_row(odj_view_t *page, bool adjustable = true) {
    const odj_soundcard_node_t *node = node_of(page);
    // A node without DSP values counts as unity gain, which reads as 0 dB.
    const double gain = node && node->dsp_dto ? double(node->dsp_dto->gain.load()) : 1.0;
    odj_view_t *row =
        add_data_row(page, "Gain", ODJ_MENU_ITEM_DATA_TYPE_DOUBLE_1, adjustable ? handle_gain : nullptr, "", " dB");
    if (!row) return;
    // The node stores a linear factor and the row shows decibels: a gain of 1.0 becomes 0.0 dB.
    odj_menu_item_state(row)->data.f_val = float(odj_signal_db_for_gain(gain));
    if (adjustable) capture_events(row);
}

// A row that shows a whole number of steps; the page turns it (turn_step_rows).
int add_step_row(odj_view_t *page, const char *title, int value) {
    odj_view_t *row = add_data_row(page, title, ODJ_MENU_ITEM_DATA_TYPE_INT, nullptr);
    if (row) odj_menu_item_state(row)->data.i_val = value;
    return index_of(row);
}

void handle_pan(odj_view_t *row, odj_control_event_t *event) {
    if (!is_adjust(event)) return;
    odj_view_t *page = page_of_row(row);
    odj_soundcard_node_t *node = node_of(page);
    // The pan goes through a function that the DSP values carry, and it may be absent. The turn is
    // then still marked as used, so it does not fall through to the menu.
    if (node && node->dsp_dto && node->dsp_dto->adjust_pan) node->dsp_dto->adjust_pan(node, event->i_val);
    mark_for_rebuild(page);
    event->blocked = true;
}

void add_pan_row(odj_view_t *page) {
    const odj_soundcard_node_t *node = node_of(page);
    // Without DSP values the pan reads as centred.
    const double pan = node && node->dsp_dto ? double(node->dsp_dto->pan.load()) : 0.0;
    // Which side the pan leans to; a centred pan names neither.
    const char *left = pan < -odj_eps ? "<" : "";
    // A pan of -0.25 gets "<" in front and nothing behind, +0.25 gets ">" behind and nothing in
    // front. The small margin keeps rounding remains near zero from showing a side.
    const char *right = pan > odj_eps ? ">" : "";
    odj_view_t *row = add_data_row(page, "Pan", ODJ_MENU_ITEM_DATA_TYPE_DOUBLE_2, handle_pan, left, right);
    if (!row) return;
    odj_menu_item_state(row)->data.f_val = float(pan);
    capture_events(row);
}

// The mixer view shows other meters: it rebuilds, and so does the page, unless it goes.
void flip_stereo(odj_view_t *page, bool then_close = false) {
    odj_soundcard_node_t *node = node_of(page);
    if (!node) return;
    // Any value above zero counts as stereo, so the switch goes to 0 from there and to 1 from zero
    // or below.
    odj_soundcard_set_stereo_for_node(mixer_of(page), node, node->stereo > 0 ? 0 : 1);
    odj_soundcard_node_config_main_view_cb(context_of(page));
    // A page that is leaving needs no rebuild, so it is either closed or marked, never both.
    if (then_close)
        close_on_layer(page);
    else
        mark_for_rebuild(page);
}

// Flips on the jog's release and keeps the page open; the row then shows the new state after the
// rebuild.
void handle_stereo(odj_view_t *row, odj_control_event_t *event) {
    if (is_select(event)) flip_stereo(page_of_row(row));
}

// For pages that list the closing form of the Stereo part: the page goes away together with the
// change.
void handle_stereo_closing(odj_view_t *row, odj_control_event_t *event) {
    if (is_select(event)) flip_stereo(page_of_row(row), true);
}

// The page arrives as the dialog's selection data. It lies beneath the dialog meanwhile, so it can
// be changed first; the dialog is then closed for either answer.
void answer_stereo_dialog(odj_view_t *dialog, void *page, bool okay) {
    if (okay) flip_stereo(static_cast<odj_view_t *>(page));
    close_on_layer(dialog);
}

// A linked bus asks first: its signals are the performer's wiring.
void handle_bus_stereo(odj_view_t *row, odj_control_event_t *event) {
    if (!is_select(event)) return;
    odj_view_t *page = page_of_row(row);
    const odj_soundcard_node_t *node = node_of(page);
    if (!node) return;
    // With no links there is nothing to lose, so the bus flips at once and no question is put.
    if (!has_links(node)) {
        flip_stereo(page);
        return;
    }
    odj_view_t *dialog = odj_new_dialog_view(ODJ_DIALOG_VIEW_TYPE_OKAY_CANCEL, "Confirm",
                                             "This will unlink all signals", "from this channel");
    // If the dialog cannot be made, nothing changes, since the flip happens only in the answer.
    if (!dialog) return;
    odj_dialog_view_state(dialog)->handle_dialog_exit = answer_stereo_dialog;
    // The dialog hands this pointer back to answer_stereo_dialog. Both fields have to be set
    // before the push, as an answer can come once the dialog is on the layer.
    odj_dialog_view_state(dialog)->selection_data = page;
    push_on_layer(dialog);
}

void add_stereo_row(odj_view_t *page, odj_view_event_fn handler = handle_stereo) {
    const odj_soundcard_node_t *node = node_of(page);
    // The page state is used unchecked here and in the other add functions that store an index.
    // lay_out has already made sure that the state and the node exist, so call these only from a
    // layout.
    options_state_of(page)->menu_index_stereo =
        index_of(add_toggle_row(page, "Stereo", node && node->stereo > 0, handler));
}

void handle_mute(odj_view_t *row, odj_control_event_t *event) {
    if (!is_select(event)) return;
    odj_view_t *page = page_of_row(row);
    odj_soundcard_node_t *node = node_of(page);
    if (!node) return;
    // The mixer's setter is used rather than a write to the node's field, with the same above-zero
    // test as the Mute row's toggle.
    odj_soundcard_set_mute_for_node(mixer_of(page), node, node->mute > 0 ? 0 : 1);
    mark_for_rebuild(page);
}

void add_mute_row(odj_view_t *page) {
    const odj_soundcard_node_t *node = node_of(page);
    options_state_of(page)->menu_index_mute =
        index_of(add_toggle_row(page, "Mute", node && node->mute > 0, handle_mute));
}

void handle_scope(odj_view_t *row, odj_control_event_t *event) {
    if (!is_select(event)) return;
    odj_view_t *page = page_of_row(row);
    // The scope is told the node by name together with the mixer, not by pointer.
    if (const odj_soundcard_node_t *node = node_of(page)) push_on_layer(odj_new_scope_view(mixer_of(page), node->name));
}

void add_scope_row(odj_view_t *page) {
    options_state_of(page)->menu_index_scope = index_of(add_basic_row(page, "Scope", handle_scope));
}

// Serves both the Signal row and the Pad row; the two differ in what they show, not in what a
// press does. The mixer picks the next step, and the rebuild reads the resulting type back.
void handle_signal(odj_view_t *row, odj_control_event_t *event) {
    if (!is_select(event)) return;
    odj_view_t *page = page_of_row(row);
    odj_soundcard_cycle_pad_for_io_node(mixer_of(page), node_of(page));
    mark_for_rebuild(page);
}

void add_signal_row(odj_view_t *page) {
    const odj_soundcard_t *sc = mixer_of(page);
    const odj_soundcard_node_t *node = node_of(page);
    // Read from the stored settings, with -1 for "unknown" when the mixer or the node is missing.
    const int sig = sc && node ? odj_soundcard_dto_get_sigtype_for_node_name(&sc->dto, node->name) : -1;
    // The range check comes before the lookup because a stored type can lie outside the table; the
    // row then stays but shows an empty value.
    add_text_row(page, "Signal", sig >= 0 && size_t(sig) < kSignalNames.size() ? kSignalNames[size_t(sig)] : "",
                 handle_signal);
}

// The same step of the output's level, on a bare row.
void add_pad_row(odj_view_t *page) {
    options_state_of(page)->menu_index_pad = index_of(add_basic_row(page, "Pad", handle_signal));
}

// ---- the EQ's crossovers ----------------------------------------------------------------------------------

constexpr int kHiXoverKnob = 3;
// Knob numbers on the EQ stage. The row that shows a crossover and the handler that turns it must
// use the same number, or the display would follow the wrong value.
constexpr int kLoXoverKnob = 4;

// Null when the node has no EQ stage; both users below check for that.
odj_soundcard_dsp_stage_dto_t *eq_of(odj_view_t *page) {
    return odj_soundcard_node_stage_for_type(node_of(page), ODJ_SOUNDCARD_DSP_STAGE_TYPE_EQ);
}

// Shared by the two crossover handlers. With no EQ stage nothing is changed, but the turn is still
// used up.
void turn_xover(odj_view_t *row, odj_control_event_t *event, int knob) {
    if (!is_adjust(event)) return;
    odj_view_t *page = page_of_row(row);
    if (odj_soundcard_dsp_stage_dto_t *eq = eq_of(page)) {
        // A reference to the live knob value, so the assignment below changes the EQ itself and
        // not a copy.
        odj_relaxed<float> &value = *odj_soundcard_dsp_knob(eq, knob).value;
        // The knob holds a position on a unit scale, not a frequency. The turn moves that
        // position, and add_xover_row converts it to Hz when the row is rebuilt.
        value = odj_soundcard_dsp_process_knob_input(value, ODJ_SOUNDCARD_DSP_KNOB_0_1_FAST, event->i_val);
    }
    mark_for_rebuild(page);
    event->blocked = true;
}
// An event handler has no parameter for a knob number, so each crossover gets a small handler of
// its own.
void handle_hi_xover(odj_view_t *row, odj_control_event_t *event) { turn_xover(row, event, kHiXoverKnob); }
void handle_lo_xover(odj_view_t *row, odj_control_event_t *event) { turn_xover(row, event, kLoXoverKnob); }

// The converter passed in must suit the knob, since the high and low crossovers map the unit scale
// to Hz in different ways. Without an EQ stage the row is still listed, but no frequency is
// written to it.
void add_xover_row(odj_view_t *page, const char *title, int knob, double (*hz_for)(double), odj_view_event_fn handler) {
    odj_soundcard_dsp_stage_dto_t *eq = eq_of(page);
    odj_view_t *row = add_data_row(page, title, ODJ_MENU_ITEM_DATA_TYPE_DOUBLE_1, handler, "", " Hz");
    if (!row) return;
    if (eq)
        odj_menu_item_state(row)->data.f_val = float(hz_for(double(odj_soundcard_dsp_knob(eq, knob).value->load())));
    capture_events(row);
}

void add_eq_section(odj_view_t *page) {
    add_section(page, "EQ Settings");
    add_xover_row(page, "Hi X-Over", kHiXoverKnob, odj_signal_hi_xover_hz_for_unit_val, handle_hi_xover);
    add_xover_row(page, "Lo X-Over", kLoXoverKnob, odj_signal_lo_xover_hz_for_unit_val, handle_lo_xover);
    // A fixed text with no handler: the model can be read here but not changed.
    add_text_row(page, "EQ Model", "Isolator", nullptr);
}

// ---- the external deck's waveform source ----------------------------------------------------------------

// The node stored as the external station's waveform source, or -1 while none is stored (the
// station then draws the Main L/R bus).
int stored_waveform_source() {
    const odj_setting_ptr setting(odj_setting_get(ODJ_SETTING_EXT_WAVEFORM_SOURCE));
    // A setting that exists but is not valid counts as not stored.
    return setting && setting->valid ? setting->i_val : -1;
}

// The first choice stores the Main L/R bus it showed; from then on the two alternate.
void handle_waveform_source(odj_view_t *row, odj_control_event_t *event) {
    if (!is_select(event)) return;
    // From nothing stored (-1) the first press gives the Main bus, the second the external deck's
    // prefade node, the third the Main bus again. Any other stored node also goes to the Main bus.
    const int next = stored_waveform_source() == ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS
                         ? ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_PREFADE
                         : ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS;
    // A failed store is reported on the console and the handler goes on; the rebuilt row reads the
    // setting again and so shows what is really stored.
    if (odj_setting_set_int(ODJ_SETTING_EXT_WAVEFORM_SOURCE, next) != ODJ_ERROR_OKAY)
        std::puts("waveform source not stored");
    mark_for_rebuild(page_of_row(row));
    // The station's waveform view follows the new source when it rebuilds.
    const odj_deck_walk walk;
    // The deck is looked up and flagged while the walk object above is alive, and the pointer is
    // not kept beyond it. With no deck on the external station the setting alone has changed.
    if (odj_deck_t *deck = odj_deck_manager_get_deck_for_station(ODJ_DECK_STATION_EXT)) deck->needs_ui_reset = true;
}

void add_waveform_source_section(odj_view_t *page) {
    add_section(page, "Waveform Source");
    const int source = stored_waveform_source();
    // The name table is asked only for names in range. Any other value shows the Main L/R text, in
    // line with what the station draws when nothing is stored.
    const char *title = source >= 0 && source < ODJ_SOUNDCARD_NODE_NAME_COUNT ? odj_soundcard_node_display_name(source)
                                                                              : "Main L/R Bus";
    add_basic_row(page, title, handle_waveform_source);
}

// ---- the clock ---------------------------------------------------------------------------------------------

void handle_clock_mode(odj_view_t *row, odj_control_event_t *event) {
    if (!is_select(event)) return;
    odj_view_t *page = page_of_row(row);
    odj_soundcard_t *sc = mixer_of(page);
    if (!sc) return;
    const int source = odj_soundcard_dto_get_source_for_node_name(&sc->dto, kClockIn);
    // A stored source that is neither direction is left as it is, so a press cannot turn an
    // unknown value into one of the two.
    if (source != ODJ_SOUNDCARD_CLOCK_DIRECTION_INPUT && source != ODJ_SOUNDCARD_CLOCK_DIRECTION_OUTPUT) return;
    const bool to_lead = source == ODJ_SOUNDCARD_CLOCK_DIRECTION_INPUT;
    // The transport and the stored setting have separate enums for the direction, and both must
    // change together. From a stored input ("Follow") the two become output, and the next layout
    // shows "Lead" and adds the Status row.
    if (odj_xport_deck_state_t *t = transport_of(sc))
        t->direction = to_lead ? ODJ_XPORT_DECK_DIRECTION_OUTPUT : ODJ_XPORT_DECK_DIRECTION_INPUT;
    store_clock_in_source(sc, to_lead ? ODJ_SOUNDCARD_CLOCK_DIRECTION_OUTPUT : ODJ_SOUNDCARD_CLOCK_DIRECTION_INPUT);
    mark_for_rebuild(page);
}

void handle_clock_status(odj_view_t *row, odj_control_event_t *event) {
    if (!is_select(event)) return;
    odj_view_t *page = page_of_row(row);
    // Acts on the deck's motor and stores nothing; the Status text is read back from the motor
    // when the rows are rebuilt.
    odj_xport_deck_toggle_motor(clock_deck_of(mixer_of(page)));
    mark_for_rebuild(page);
}

void handle_clock_sync(odj_view_t *row, odj_control_event_t *event) {
    if (!is_select(event)) return;
    odj_view_t *page = page_of_row(row);
    odj_soundcard_t *sc = mixer_of(page);
    if (!sc) return;
    const int sync = odj_soundcard_dto_get_sync_for_node_name(&sc->dto, kClockIn);
    // A stored mode outside the known range is not stepped, so the table size used below fits
    // every value that gets past this line.
    if (sync < ODJ_XPORT_DECK_SYNC_MODE_NORMAL || sync > ODJ_XPORT_DECK_SYNC_MODE_OFF) return;
    // Wraps after the last name: with four names, mode 3 (Decoupled) goes to (3 + 1) % 4 = 0,
    // which is Normal.
    const int next = (sync + 1) % int(kSyncNames.size());
    // The running transport takes the mode at once if there is one; the stored value is written in
    // any case, so the choice also holds without a transport.
    if (odj_xport_deck_state_t *t = transport_of(sc)) t->sync_mode = odj_xport_deck_sync_mode_t(next);
    odj_soundcard_dto_set_sync_for_node_name(&sc->dto, kClockIn, next);
    mark_for_rebuild(page);
}

void handle_clock_ppqn(odj_view_t *row, odj_control_event_t *event) {
    if (!is_select(event)) return;
    odj_view_t *page = page_of_row(row);
    odj_soundcard_t *sc = mixer_of(page);
    if (!sc) return;
    const int sig = odj_soundcard_dto_get_sigtype_for_node_name(&sc->dto, kClockIn);
    for (size_t i = 0; i < std::size(kPpqnSteps); ++i) {
        if (kPpqnSteps[i] != sig) continue;
        // A stored PPQN 4 goes to 24, 24 to 96, and 96 wraps round to 1. When the stored type is
        // not among the steps, the loop ends without a change.
        const int next = kPpqnSteps[(i + 1) % std::size(kPpqnSteps)];
        // The transport wants the plain number of pulses and the settings want the signal type, so
        // the step is converted for the one and stored unchanged for the other.
        if (odj_xport_deck_state_t *t = transport_of(sc)) t->ppqn = odj_soundcard_ppqn_for_signal_type(next);
        store_clock_in_sigtype(sc, next);
        break;
    }
    mark_for_rebuild(page);
}

void handle_clock_bpm(odj_view_t *row, odj_control_event_t *event) {
    if (!is_adjust(event)) return;
    mark_for_rebuild(page_of_row(row));
    event->blocked = true;
}

// Rows come and go with the clock's state, which is why the clock handlers mark the page for a
// rebuild instead of altering their own row. Live transport values are preferred, with the stored
// ones as the fallback.
void add_clock_rows(odj_view_t *page) {
    odj_soundcard_t *sc = mixer_of(page);
    const odj_deck_t *deck = clock_deck_of(sc);
    const odj_xport_deck_state_t *t = transport_of(sc);
    const bool lead = clock_is_lead(sc);
    add_text_row(page, "Mode", lead ? "Lead" : "Follow", handle_clock_mode);
    // A following clock gets no Status row, so the motor can be switched from this page only while
    // the mixer leads.
    if (lead)
        add_text_row(page, "Status", deck && deck->controls.platter.motor.enabled ? "Running" : "Stopped",
                     handle_clock_status);
    const int sync = current_sync_mode(sc);
    // The mode can come from the transport or from storage, so it is checked against the table
    // before its name is taken.
    add_text_row(page, "Sync", sync >= 0 && size_t(sync) < kSyncNames.size() ? kSyncNames[size_t(sync)] : "",
                 handle_clock_sync);
    if (odj_view_t *row = add_data_row(page, "PPQN", ODJ_MENU_ITEM_DATA_TYPE_INT, handle_clock_ppqn)) {
        // Used when there is no transport: the stored signal type is turned into its number of
        // pulses, or 0 without a mixer.
        const int stored =
            sc ? odj_soundcard_ppqn_for_signal_type(odj_soundcard_dto_get_sigtype_for_node_name(&sc->dto, kClockIn))
               : 0;
        odj_menu_item_state(row)->data.i_val = t ? t->ppqn.load() : stored;
    }
    // A tempo of its own is listed just for a leading clock in Decoupled mode; in every other
    // state the list ends here.
    if (!lead || sync != ODJ_XPORT_DECK_SYNC_MODE_OFF) return;
    if (odj_view_t *row = add_data_row(page, "BPM", ODJ_MENU_ITEM_DATA_TYPE_DOUBLE_2, handle_clock_bpm)) {
        // Falls back from the transport's set tempo to the stored value, and to 0 without a mixer.
        const double bpm = t ? t->set_bpm.load() : sc ? odj_soundcard_dto_get_val_for_node_name(&sc->dto, kClockIn) : 0;
        odj_menu_item_state(row)->data.f_val = float(bpm);
        capture_events(row);
    }
}

// ---- links ---------------------------------------------------------------------------------------------------

void link_callback(odj_soundcard_node_config_context_t *context);

// Every link row opens the link menu; an existing link's row replaces or removes that link.
void handle_link_row(odj_view_t *row, odj_control_event_t *event) {
    if (!is_select(event)) return;
    odj_view_t *page = page_of_row(row);
    odj_soundcard_node_config_context_t *ctx = context_of(page);
    if (!ctx) return;
    // The name of the linked node, put there by add_link_row, or NONE on the row that adds a link.
    const int linked = odj_menu_item_state(row)->data.i_val;
    // The acquire pairs with the release in odj_soundcard_options_set_link_cb_for, so whatever was
    // written before the callback was registered is visible here.
    const odj_soundcard_options_link_cb_for_fn own = g_link_cb_for.load(std::memory_order_acquire);
    // The registered function is asked per node and may answer null; that node then uses
    // link_callback like the rest.
    const odj_soundcard_node_config_cb generation_cb = own ? own(ctx->node) : nullptr;
    ctx->options_view_cb = generation_cb ? generation_cb : link_callback;
    ctx->node_selection_is_edit = linked != ODJ_SOUNDCARD_NODE_NAME_NONE;
    // edit_name is written for an edit alone. When adding, it can still hold an older name, so
    // readers must look at node_selection_is_edit first.
    if (ctx->node_selection_is_edit) ctx->edit_name = linked;
    // The context is filled in before the menu opens, because the menu works from it and calls
    // options_view_cb after a choice.
    push_on_layer(odj_new_soundcard_select_node(ctx, linked));
}

// The node name travels in the row's integer value, which handle_link_row reads back to tell an
// existing link from the adding row.
void add_link_row(odj_view_t *page, const char *title, int linked) {
    if (odj_view_t *row = add_basic_row(page, title, handle_link_row)) odj_menu_item_state(row)->data.i_val = linked;
}

// A port is titled by its stereo pairing where the generation does so, any other node by its name.
void add_linked_node_row(odj_view_t *page, int linked) {
    char title[64];
    std::snprintf(title, sizeof title, "%s", odj_soundcard_node_display_name(linked));
    // The display name is already in the buffer, so a node that is no physical port, or a
    // generation without pair titles, simply keeps it.
    if (pages_profile().links_titled_by_pair && odj_soundcard_node_name_is_physical_port(linked))
        odj_soundcard_get_port_title_with_stereo(mixer_of(page), linked, title, sizeof title);
    add_link_row(page, title, linked);
}

// The section of the node's sources or destinations, in link order, with the row that adds one.
void add_links_section(odj_view_t *page, bool sources) {
    const odj_mixer_page_profile_t &profile = pages_profile();
    const odj_soundcard_t *sc = mixer_of(page);
    const odj_soundcard_node_t *node = node_of(page);
    // Stored link counts come from the mixer's settings, so a profile that lists links as stored
    // gets no section without a mixer.
    if (!node || (profile.links_as_stored && !sc)) return;
    add_section(page, sources ? profile.sources_title : "Outputs");
    const int listed = sources ? node->input_link_count : node->output_link_count;
    // Either the stored number of links or, when the profile does not ask for that, the live
    // number again, in which case the limit below has no effect.
    const int stored = !profile.links_as_stored ? listed
                       : sources                ? odj_soundcard_count_input_nodes_to_node_name(&sc->dto, node->name)
                                                : odj_soundcard_count_output_nodes_from_node(&sc->dto, node);
    // Stops at the smaller count, so the live arrays are never read past their end: with 3 stored
    // links and 2 live ones, 2 rows are shown.
    for (int i = 0; i < stored && i < listed; ++i)
        add_linked_node_row(page, sources ? node->input_links[i].source_node : node->output_links[i].dest_node);
    // NONE marks the row as the one that adds. It comes last and is there even when the node has
    // no links yet.
    add_link_row(page, sources ? "+ Add Input" : "+ Add Output", ODJ_SOUNDCARD_NODE_NAME_NONE);
}

// Link order decides: the source at index 0 gives an output its meter and its signal type. A node
// without inputs has none.
odj_soundcard_node_t *first_source_of(odj_soundcard_t *sc, const odj_soundcard_node_t *node) {
    return node && node->input_link_count > 0 ? odj_soundcard_get_node_for_name(sc, node->input_links[0].source_node)
                                              : nullptr;
}

// The signal an output carries for a source: audio at line level, CV as bipolar CV; a clock and
// MIDI as themselves where the generation follows them, else the output keeps its type (-1).
int signal_for_source(int source) {
    const bool every_kind = pages_profile().output_follows_clock_and_midi;
    if (odj_soundcard_node_name_is_audio(source)) return ODJ_SOUNDCARD_SIGNAL_CON_0_DBV;
    if (every_kind && odj_soundcard_node_name_is_clock(source)) return ODJ_SOUNDCARD_SIGNAL_CLOCK_QNPP;
    if (odj_soundcard_node_name_is_cv(source)) return ODJ_SOUNDCARD_SIGNAL_CV_BIPOLAR;
    if (every_kind && odj_soundcard_node_name_is_midi(source)) return ODJ_SOUNDCARD_SIGNAL_USB_MIDI;
    return -1;
}

// An output carries what its first source sends.
void follow_first_source(odj_soundcard_t *sc, odj_soundcard_node_t *node) {
    const odj_soundcard_node_t *source = first_source_of(sc, node);
    if (!source) return;
    const int sig = signal_for_source(source->name);
    // The source does not call for a type, so the output keeps the one it has.
    if (sig < 0) return;
    // Live node and stored settings get the same type, so the output and a later save agree.
    node->signal_type = sig;
    odj_soundcard_dto_set_sigtype_for_node_name(&sc->dto, node->name, sig);
}

// Run by the link menu after a choice. A replacement the mixer refuses (it would close a loop) puts
// the old link back, so the choice never leaves the node with neither.
void link_callback(odj_soundcard_node_config_context_t *context) {
    if (!context || !context->node || !context->soundcard) return;
    const odj_soundcard_node_t *node = context->node;
    // A removal is looked at before a new selection, in the same order as
    // odj_soundcard_options_apply_link_choice, so the log names the action that is really taken.
    if (odj_soundcard_node_t *removed = context->remove_node_selection) {
        std::printf("options link: remove %s / %s\n", odj_soundcard_node_display_name(node->name),
                    odj_soundcard_node_display_name(removed->name));
    } else if (odj_soundcard_node_t *chosen = context->new_node_selection) {
        std::printf("options link: %s / %s\n", odj_soundcard_node_display_name(node->name),
                    odj_soundcard_node_display_name(chosen->name));
    }
    if (odj_soundcard_options_take_link_choice(context) != ODJ_ERROR_OKAY && context->new_node_selection)
        std::printf("options link refused: %s / %s\n", odj_soundcard_node_display_name(node->name),
                    odj_soundcard_node_display_name(context->new_node_selection->name));
}

// ---- the encoder on step rows ------------------------------------------------------------------------------

// A page with step rows turns the selected one itself; a turn on another row goes on to the menu
// unless the page keeps every turn.
void turn_step_rows(odj_view_t *page, odj_control_event_t *event) {
    options_state_t *s = options_state_of(page);
    odj_soundcard_node_t *node = node_of(page);
    if (!s || !node) return;
    // The kind is worked out again for each turn from the node, so the page flags used here match
    // the layout that the node would get now.
    const odj_options_page_t &kind = page_of_kind(page_kind_of(node));
    const odj_menu_view_state_t *m = odj_menu_view_state(s->menu);
    const int row = m ? m->scroll_index : -1;
    if (kind.encoder_trace) std::printf("%s: %d\n", kind.encoder_trace, row);
    // Blocks before the row is looked at: on such a page a turn never reaches the menu, even when
    // the selected row has no value to step.
    if (kind.keeps_encoder) event->blocked = true;
    // An absent row has the index -1 as well. Without this return, a menu with no selection would
    // match a missing Gain row and change the gain unseen.
    if (row < 0) return;
    if (row == s->menu_index_gain)
        odj_soundcard_options_step_gain(node, event->i_val);
    else if (row == s->menu_index_pan)
        odj_soundcard_options_step_pan(node, event->i_val);
    else
        return;
    // Reached after a step was taken; a turn on any other row has returned above and leaves the
    // page as it was.
    s->needs_layout_update = true;
    event->blocked = true;
}

// Tracing and keeping the encoder are both done inside turn_step_rows, so a page with either flag
// needs that hook even if it has no step rows.
bool turns_rows_itself(const odj_options_page_t &kind) {
    return kind.encoder_trace || kind.keeps_encoder ||
           page_has(kind, {ODJ_OPTIONS_PART_GAIN_STEPS, ODJ_OPTIONS_PART_PAN_STEPS});
}

// ---- building a layout -------------------------------------------------------------------------------------

// Every layout starts from an empty list, its previous meter gone and no row known yet.
void begin_layout(odj_view_t *page, const odj_options_page_t &kind) {
    options_state_t *s = options_state_of(page);
    // Cleared before the building starts, so that a change flagged while the rows are being made
    // leads to another layout and is not lost.
    s->needs_layout_update = false;
    // Set anew each time, as the layout function of a page can be exchanged. Null sends the
    // encoder straight to the menu.
    s->handle_menu_hmi_input = turns_rows_itself(kind) ? turn_step_rows : nullptr;
    odj_menu_view_remove_all_subviews(s->menu);
    // The meter is a child of the page, not of the menu, so emptying the menu does not remove it.
    if (s->meter) odj_remove_subview_of(page, s->meter);
    s->meter = nullptr;
    // The old indexes refer to rows that are gone. Parts that are not added this time keep -1,
    // which matches no selected row.
    s->menu_index_gain = s->menu_index_pad = s->menu_index_pan = -1;
    s->menu_index_stereo = s->menu_index_mute = s->menu_index_scope = -1;
    if (const int gap = pages_profile().rows_lead_gap; gap > 0) odj_menu_view_add_padding(s->menu, gap);
}

// The side meter: `shown` is the node whose level it draws (an output shows its source), `labelled`
// the node it is labelled for. It holds a reference of the page's context of its own. A kind with no
// meter yet leaves the side empty.
void add_side_meter(odj_view_t *page, odj_soundcard_node_t *shown, const odj_soundcard_node_t *labelled,
                    const odj_rect_t &frame) {
    options_state_t *s = options_state_of(page);
    odj_view_t *meter = odj_soundcard_view_new_meter_for_node(shown, odj_meter_label_for_node(labelled), false, false);
    if (!meter) return;
    meter->frame.x = frame.x;
    meter->frame.y = frame.y;
    meter->frame.h = frame.h;
    // A width of 0 keeps the meter's own width, as with kMeterFrame; kDeckMeterFrame sets it to
    // 12.
    if (frame.w > 0) meter->frame.w = frame.w;
    // The meter gets its own reference, separate from the page's, so the context stays valid for
    // as long as either holds it.
    odj_meter_view_set_config_context(meter, odj_soundcard_node_config_context_retain(s->config_context));
    // Above the menu, whose draw fills its whole rectangle.
    odj_add_subview(page, meter);
    s->meter = meter;
}

void add_own_meter(odj_view_t *page, const odj_rect_t &frame = kMeterFrame) {
    odj_soundcard_node_t *node = node_of(page);
    add_side_meter(page, node, node, frame);
}

// For outputs: the level comes from the first linked source while the label stays that of the
// output. With no source linked the node passed as shown is null.
void add_source_meter(odj_view_t *page) {
    odj_soundcard_node_t *node = node_of(page);
    add_side_meter(page, first_source_of(mixer_of(page), node), node, kMeterFrame);
}

// Needs a page whose state and node exist, which lay_out has checked; several cases use both
// directly.
void add_part(odj_view_t *page, odj_options_part_t part) {
    options_state_t *s = options_state_of(page);
    const odj_soundcard_node_t *node = node_of(page);
    // There is no default case, so a compiler that warns about unhandled enum values points out a
    // part that has been added to the enum but not here.
    switch (part) {
    case ODJ_OPTIONS_PART_NONE: return;
    case ODJ_OPTIONS_PART_SETTINGS_SECTION: add_section(page, "Settings"); return;
    case ODJ_OPTIONS_PART_GAIN: add_gain_row(page); return;
    case ODJ_OPTIONS_PART_GAIN_READOUT: add_gain_row(page, false); return;
    case ODJ_OPTIONS_PART_GAIN_STEPS:
        // The kept index is what lets turn_step_rows connect the selected row with the gain; the
        // pan steps work the same way.
        s->menu_index_gain = add_step_row(page, "Gain", odj_soundcard_options_gain_for_node(node));
        return;
    case ODJ_OPTIONS_PART_PAN_WHEN_MONO:
        // A stereo node gets no Pan row. Flipping the Stereo row rebuilds the page, so the row
        // appears or goes with that change.
        if (node->stereo <= 0) add_pan_row(page);
        return;
    case ODJ_OPTIONS_PART_PAN_STEPS:
        s->menu_index_pan = add_step_row(page, "Pan", odj_soundcard_options_pan_for_node(node));
        return;
    case ODJ_OPTIONS_PART_STEREO: add_stereo_row(page); return;
    case ODJ_OPTIONS_PART_BUS_STEREO:
        // On a fixed bus the row is left out and menu_index_stereo stays -1.
        if (!is_fixed_bus(node->name)) add_stereo_row(page, handle_bus_stereo);
        return;
    case ODJ_OPTIONS_PART_STEREO_CLOSING: add_stereo_row(page, handle_stereo_closing); return;
    case ODJ_OPTIONS_PART_MUTE: add_mute_row(page); return;
    case ODJ_OPTIONS_PART_SCOPE: add_scope_row(page); return;
    case ODJ_OPTIONS_PART_SIGNAL: add_signal_row(page); return;
    case ODJ_OPTIONS_PART_PAD: add_pad_row(page); return;
    case ODJ_OPTIONS_PART_EQ: add_eq_section(page); return;
    case ODJ_OPTIONS_PART_WAVEFORM_SOURCE: add_waveform_source_section(page); return;
    case ODJ_OPTIONS_PART_CLOCK: add_clock_rows(page); return;
    case ODJ_OPTIONS_PART_SOURCES: add_links_section(page, true); return;
    case ODJ_OPTIONS_PART_DESTINATIONS: add_links_section(page, false); return;
    case ODJ_OPTIONS_PART_OWN_METER: add_own_meter(page); return;
    case ODJ_OPTIONS_PART_DECK_METER: add_own_meter(page, kDeckMeterFrame); return;
    case ODJ_OPTIONS_PART_SOURCE_METER: add_source_meter(page); return;
    }
}

// The page laid out as the generation shows the kind's page.
void lay_out(odj_view_t *page, odj_options_page_kind_t kind) {
    // The one check on behalf of everything below it: begin_layout and the parts use the state and
    // the node without testing them again.
    if (!options_state_of(page) || !node_of(page)) return;
    const odj_options_page_t &parts = page_of_kind(kind);
    begin_layout(page, parts);
    // Rows appear in the order of the profile's list, so a section title must stand there before
    // the rows it heads. Meters are placed by their frame, wherever they stand in the list.
    for (odj_options_part_t part : parts.parts) add_part(page, part);
}

// ---- the page's operations ---------------------------------------------------------------------------------

void draw_page(odj_view_t *page, odj_view_clip_t *clip) {
    odj_view_fill_black(clip);
    options_state_t *s = options_state_of(page);
    // Layouts run here and not in the handlers, when no row handler is at work on a row that would
    // be removed. Clearing the flag is left to begin_layout, so without a layout function it stays
    // set.
    if (s && s->needs_layout_update && s->update_layout) s->update_layout(page);
}

// Once popped, the page below is in front again: this one answers nothing more. A page that turns
// its rows itself sees the encoder first; the menu gets what it leaves.
void handle_page_event(odj_view_t *page, odj_control_event_t *event) {
    // An event that something else has used is not handled twice.
    if (event->blocked || odj_view_is_leaving(page)) return;
    options_state_t *s = options_state_of(page);
    // The hook sees tone encoder turns and nothing else; selection and presses go directly to the
    // menu.
    if (s && s->handle_menu_hmi_input && is_adjust(event)) s->handle_menu_hmi_input(page, event);
    if (s && !event->blocked && s->menu && !s->menu->is_deleting) odj_view_handle_control_event(s->menu, event);
    // The page is modal: even an event that no row wanted ends here and does not reach the views
    // below.
    event->blocked = true;
}

}  // namespace

// Returns a finished page that the caller must put on a layer, or null. On failure the context's
// page fields are left as they were.
odj_view_t *odj_new_soundcard_options(odj_soundcard_node_config_context_t *context) {
    if (!context) return nullptr;
    // Owns the page until the release at the end, so an early return also disposes of the parts
    // made so far.
    odj_view_ptr page(odj_new_modal_view(odj_modal_rect()));
    if (!page || !odj_view_replace_state<options_state_t>(page.get())) return nullptr;
    // options_state_of knows a page by this function, so it must be set before the first lookup
    // below. From here on it also gives back the context when the page is freed.
    page->deinit_state = deinit_page;
    page->draw = draw_page;
    page->handle_control_event = handle_page_event;
    page->map = ODJ_CONTROL_MAP_SOUNDCARD_OPTIONS_PANEL;
    options_state_t *s = options_state_of(page.get());
    // Makes the first draw build the rows; the constructor itself adds the header but no rows.
    s->needs_layout_update = true;
    // Null for a context without a node, in which case draw_page never lays out any rows.
    s->update_layout = odj_soundcard_options_get_update_layout_for_node(context->node);
    // Taken before the steps that can fail, so that deinit_page finds a reference to release
    // whichever way the page ends.
    s->config_context = odj_soundcard_node_config_context_retain(context);

    s->menu = odj_new_menu_view(ODJ_VERTICAL, &kOptionsMenuFrame);
    if (!s->menu) return nullptr;
    // The page owns the menu from here, so the returns below need not free it.
    odj_add_subview(page.get(), s->menu);
    s->menu->frame.y = 0;  // it rides on the page, which brings it in
    const bool side_meter = pages_profile().side_meter;
    if (side_meter) odj_menu_view_set_scrollview_frame(s->menu, &kScrollFrame);
    const char *title = nullptr, *subtitle = nullptr;
    // Fails where the page is titled by its node and the context has none; the page is then not
    // made at all.
    if (!header_texts(context->node, &title, &subtitle)) return nullptr;
    odj_view_t *header =
        odj_new_menu_header(title, subtitle, ODJ_MENU_HEADER_STYLE_NORMAL, ODJ_MENU_HEADER_BACK_STYLE_BACK);
    if (!header) return nullptr;
    // Given the menu and not the page when pressed, so options_back looks for the page that holds
    // this menu.
    odj_menu_header_state(header)->handle_back = options_back;
    odj_menu_view_add_header(s->menu, header);
    // The divider between the side meter and the rows; above the menu, which fills its rectangle.
    if (side_meter && !odj_view_adopt_parts(page.get(), {odj_new_asset_view_at(odj_ui_assets[ODJ_UI_ASSET_MIXER_DIV],
                                                                               nullptr, kDividerAt)})) {
        (void)page.release();  // adopt freed it
        return nullptr;
    }
    // Done last, once nothing can fail any more: the context never names a page that was given up
    // halfway. A page opened earlier on the same context is replaced here and stops being told of
    // changes.
    context->options_view_state = s;
    context->options_view_dirty_cb = mark_page_dirty;
    return page.release();
}

// Null for a view that is not an options page.
odj_soundcard_options_state_t *odj_soundcard_options_state(odj_view_t *page) { return options_state_of(page); }

void odj_soundcard_options_open(odj_soundcard_node_config_context_t *context) {
    // A page that could not be made comes back as null, which push_on_layer passes over.
    push_on_layer(odj_new_soundcard_options(context));
}

// The function is kept in the page state and run by draw_page. The kind always lies within the
// table, so the sole null result is for a missing node.
odj_soundcard_options_layout_fn odj_soundcard_options_get_update_layout_for_node(const odj_soundcard_node_t *node) {
    return node ? kLayouts[page_kind_of(node)] : nullptr;
}

// A layout function takes a page and nothing else, so each kind has a wrapper that fixes the kind.
// kLayouts lists them in enum order.
void odj_soundcard_options_update_clock_layout(odj_view_t *page) { lay_out(page, ODJ_OPTIONS_PAGE_CLOCK); }
void odj_soundcard_options_update_cv_layout(odj_view_t *page) { lay_out(page, ODJ_OPTIONS_PAGE_CV); }
void odj_soundcard_options_update_usb_output_layout(odj_view_t *page) { lay_out(page, ODJ_OPTIONS_PAGE_USB_OUTPUT); }
void odj_soundcard_options_update_usb_input_layout(odj_view_t *page) { lay_out(page, ODJ_OPTIONS_PAGE_USB_INPUT); }
void odj_soundcard_options_update_record_bus_layout(odj_view_t *page) { lay_out(page, ODJ_OPTIONS_PAGE_RECORD_BUS); }
void odj_soundcard_options_update_port_output_layout(odj_view_t *page) { lay_out(page, ODJ_OPTIONS_PAGE_PORT_OUTPUT); }
void odj_soundcard_options_update_port_input_layout(odj_view_t *page) { lay_out(page, ODJ_OPTIONS_PAGE_PORT_INPUT); }
void odj_soundcard_options_update_dj_deck_layout(odj_view_t *page) { lay_out(page, ODJ_OPTIONS_PAGE_DJ_DECK); }
void odj_soundcard_options_update_ext_deck_layout(odj_view_t *page) { lay_out(page, ODJ_OPTIONS_PAGE_EXT_DECK); }
void odj_soundcard_options_update_audio_bus_layout(odj_view_t *page) { lay_out(page, ODJ_OPTIONS_PAGE_AUDIO_BUS); }

int odj_soundcard_options_gain_for_node(const odj_soundcard_node_t *node) {
    // Also the upper limit of the clamp below, so it must not be negative.
    const int top = pages_profile().gain_steps;
    // A registered preset that has its own form of the value answers alone, and the DSP gain is
    // then not looked at.
    if (const odj_soundcard_presets_t *own = odj_soundcard_registered_presets(); own && own->gain_steps)
        return node ? own->gain_steps(node) : 0;
    if (!node || !node->dsp_dto) return 0;
    const float gain = node->dsp_dto->gain.load();
    // With 10 steps a gain of 0.47 gives 4.7 and rounds to 5, while 1.3 gives 13 and is held at
    // 10. A value that is not finite reads as 0, since it cannot be rounded to a whole number.
    return std::isfinite(gain) ? std::clamp(int(std::lround(gain * float(top))), 0, top) : 0;
}

int odj_soundcard_options_pan_for_node(const odj_soundcard_node_t *node) {
    // The number of steps on each side of the centre, so the result runs from minus this value to
    // plus this value.
    const int side = pages_profile().pan_steps;
    if (const odj_soundcard_presets_t *own = odj_soundcard_registered_presets(); own && own->pan_steps)
        return node ? own->pan_steps(node) : 0;
    if (!node || !node->dsp_dto) return 0;
    const float pan = node->dsp_dto->pan.load();
    // Halves round away from zero, which keeps the two sides alike: with 10 steps, 0.25 gives 2.5
    // and becomes 3, and -0.25 becomes -3.
    return std::isfinite(pan) ? std::clamp(int(std::lround(pan * float(side))), -side, side) : 0;
}

void odj_soundcard_options_step_gain(odj_soundcard_node_t *node, int turns) {
    const odj_mixer_page_profile_t &profile = pages_profile();
    // Starts from the shown whole step, not from the exact stored gain, so a turn always lands on
    // a step. With 10 steps, 1 per turn, a gain at 9 and 3 turns make 12, which is held at 10.
    const int gain = std::clamp(odj_soundcard_options_gain_for_node(node) + profile.gain_steps_per_turn * turns, 0,
                                profile.gain_steps);
    // The generation's preset holds the value where it has its own form for it.
    if (const odj_soundcard_presets_t *own = odj_soundcard_registered_presets(); own && own->set_gain_steps)
        own->set_gain_steps(node, gain);
    else
        odj_soundcard_node_set_gain(node, gain);
}

void odj_soundcard_options_step_pan(odj_soundcard_node_t *node, int turns) {
    const odj_mixer_page_profile_t &profile = pages_profile();
    // A profile without pan steps has nothing to turn, and the division at the end needs a number
    // above zero.
    if (profile.pan_steps <= 0) return;
    const int pan = std::clamp(odj_soundcard_options_pan_for_node(node) + profile.pan_steps_per_turn * turns,
                               -profile.pan_steps, profile.pan_steps);
    // A preset takes the whole step. The DSP setter below takes a fraction of the full side
    // instead: -3 of 10 steps becomes -0.3.
    if (const odj_soundcard_presets_t *own = odj_soundcard_registered_presets(); own && own->set_pan_steps)
        own->set_pan_steps(node, pan);
    else
        odj_soundcard_dsp_pan_set(node, float(pan) / float(profile.pan_steps));
}

void odj_soundcard_options_set_link_cb_for(odj_soundcard_options_link_cb_for_fn fn) {
    // Replaces the earlier function; null brings back link_callback for every node. Link rows read
    // it when pressed, so a menu already open keeps the callback it was given.
    g_link_cb_for.store(fn, std::memory_order_release);
}

odj_error_type_t odj_soundcard_options_take_link_choice(odj_soundcard_node_config_context_t *context) {
    if (!context || !context->node || !context->soundcard) return ODJ_ERROR_MISSING;
    odj_soundcard_node_t *node = context->node;
    // The page node feeds the other end on pages that list its destinations, and is fed by it on
    // those that list its sources.
    const bool sources = lists_sources(node);
    // The result is kept and returned at the end, because the page has to be brought up to date
    // after a refusal too.
    const odj_error_type_t result = odj_soundcard_options_apply_link_choice(context, sources);
    // Runs for outputs whatever the result was and reads the links as they now stand. If a removal
    // took the last source, the output keeps its signal type.
    if (sources &&
        (odj_soundcard_node_name_is_usb_output(node->name) || odj_soundcard_node_name_is_analog_output(node->name)))
        follow_first_source(context->soundcard, node);
    // The page may have been closed while the link menu was open; deinit_page has then set this to
    // null and the link change stands on its own.
    if (auto *s = static_cast<options_state_t *>(context->options_view_state)) {
        s->update_layout = odj_soundcard_options_get_update_layout_for_node(node);
        s->needs_layout_update = true;
    }
    return result;
}

odj_error_type_t odj_soundcard_options_apply_link_choice(odj_soundcard_node_config_context_t *context,
                                                         bool node_is_dest) {
    // Tested here as well, since this function can be called without going through
    // odj_soundcard_options_take_link_choice.
    if (!context || !context->node || !context->soundcard) return ODJ_ERROR_MISSING;
    odj_soundcard_t *sc = context->soundcard;
    odj_soundcard_node_t *node = context->node;
    // These two put the page's node and the other node in the right order. A missing other node
    // makes both ends null, which stands for "no link" in the calls below.
    auto source = [&](odj_soundcard_node_t *other) { return !other ? nullptr : node_is_dest ? other : node; };
    auto dest = [&](odj_soundcard_node_t *other) { return !other ? nullptr : node_is_dest ? node : other; };
    if (odj_soundcard_node_t *removed = context->remove_node_selection)
        return odj_soundcard_replace_link(sc, source(removed), dest(removed), nullptr, nullptr);
    odj_soundcard_node_t *chosen = context->new_node_selection;
    // Leaving the menu without a choice is no error and changes nothing.
    if (!chosen) return ODJ_ERROR_OKAY;
    // Null when a link is being added, so that no old link is given up; an edit looks up the node
    // named when the row was pressed.
    odj_soundcard_node_t *old =
        context->node_selection_is_edit ? odj_soundcard_get_node_for_name(sc, context->edit_name) : nullptr;
    // Old and new link go in with one call and not as a removal followed by an addition. On a page
    // that lists sources, changing source A to B passes A to node as the old link and B to node as
    // the new one.
    return odj_soundcard_replace_link(sc, source(old), dest(old), source(chosen), dest(chosen));
}
