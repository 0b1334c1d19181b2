#include "oxeldj/gen1/ui/odj_soundcard_options.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "oxeldj/signal/soundcard/odj_soundcard_dsp.h"
#include "oxeldj/ui/deck/odj_scope_view.h"
#include "oxeldj/ui/menu/odj_menu_header_view.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_section_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/panel/odj_soundcard_select_node.h"
#include "oxeldj/ui/toolkit/odj_modal_view.h"
#include "oxeldj/ui/toolkit/odj_view_kind.h"
#include "oxeldj/ui/toolkit/odj_view_stack.h"

namespace odj_gen1 {
namespace {

using g1opt_state_t = odj_soundcard_options_state_t;

constexpr odj_rect_t kG1optMenuFrame{0, 0, 128, 64};

void g1opt_deinit(odj_view_t *page);

g1opt_state_t *g1opt_state_of(odj_view_t *page) {
    return page && page->deinit_state == g1opt_deinit ? odj_view_state_of<g1opt_state_t>(page) : nullptr;
}
odj_soundcard_node_config_context_t *g1opt_context(odj_view_t *page) {
    const g1opt_state_t *s = g1opt_state_of(page);
    return s ? s->config_context : nullptr;
}
odj_soundcard_node_t *g1opt_node(odj_view_t *page) {
    const odj_soundcard_node_config_context_t *c = g1opt_context(page);
    return c ? c->node : nullptr;
}
odj_soundcard_t *g1opt_mixer(odj_view_t *page) {
    const odj_soundcard_node_config_context_t *c = g1opt_context(page);
    return c ? c->soundcard : nullptr;
}
void g1opt_relayout(odj_view_t *page) {
    if (g1opt_state_t *s = g1opt_state_of(page)) s->needs_layout_update = true;
}

// A context outlives its page: a later edit must find no page there.
void g1opt_deinit(odj_view_t *page) {
    auto *s = odj_view_state_of<g1opt_state_t>(page);
    if (s && s->config_context) {
        if (s->config_context->options_view_state == s) s->config_context->options_view_state = nullptr;
        odj_soundcard_node_config_context_release(s->config_context);
        s->config_context = nullptr;
    }
    odj_view_free_state(page);
}

void g1opt_push(odj_view_t *view) {
    if (view && odj_root_view()) odj_push_subview(odj_root_view(), view, true);
}

// Off the root layer: popped when in front, else taken out where it stands.
void g1opt_close(odj_view_t *page) {
    odj_view_t *root = odj_root_view();
    if (!root || !odj_subview_exists_in(root, page) || odj_view_is_leaving(page)) return;
    if (root->top_subview == page && page->prev)
        odj_pop_subview_of(root, true);
    else
        odj_remove_subview_of(root, page);
}

// The back glyph is given the menu: the page is the root view's subview holding it.
void g1opt_back(odj_view_t *menu) {
    odj_view_t *root = odj_root_view();
    for (odj_view_t *v = root ? root->subviews : nullptr; v; v = v->next) {
        const g1opt_state_t *s = g1opt_state_of(v);
        if (s && s->menu == menu && !v->is_deleting) {
            g1opt_close(v);
            return;
        }
    }
}

// ---- rows -------------------------------------------------------------------------------------------

bool g1opt_is_select(const odj_control_event_t *event) { return event->id == ODJ_UI_CONTROL_JOG_RELEASE_0; }
bool g1opt_is_encoder(const odj_control_event_t *event) {
    return event->id == ODJ_UI_CONTROL_TONE_1_ADJUST_0 || event->id == ODJ_UI_CONTROL_TONE_2_ADJUST_0;
}

odj_view_t *g1opt_page_of_row(odj_view_t *row) {
    const odj_menu_item_view_state_t *is = odj_menu_item_state(row);
    return is ? static_cast<odj_view_t *>(is->data.ptr) : nullptr;
}

// The row's scroll index, or -1 when it could not be made.
int g1opt_add_row(odj_view_t *page, odj_view_t *row, odj_view_event_fn handler) {
    g1opt_state_t *s = g1opt_state_of(page);
    odj_menu_item_view_state_t *is = odj_menu_item_state(row);
    if (!s || !is) {
        if (row) odj_free_view(row);
        return -1;
    }
    is->data.ptr = page;
    row->handle_control_event = handler;
    odj_menu_view_add_item(s->menu, row);
    return is->scroll_index;
}

int g1opt_add_int_row(odj_view_t *page, const char *title, int value) {
    odj_view_t *row = odj_new_data_menu_item(title, ODJ_MENU_ITEM_LAYOUT_DATA_R, ODJ_MENU_ITEM_DATA_TYPE_INT, "", "");
    if (odj_menu_item_view_state_t *is = odj_menu_item_state(row)) is->data.i_val = value;
    return g1opt_add_row(page, row, nullptr);
}

int g1opt_add_toggle_row(odj_view_t *page, const char *title, bool on, odj_view_event_fn handler) {
    odj_view_t *row = odj_new_menu_item(title, ODJ_MENU_ITEM_LAYOUT_TOGGLE);
    if (odj_menu_item_view_state_t *is = odj_menu_item_state(row)) is->data.b_val = on;
    return g1opt_add_row(page, row, handler);
}

int g1opt_add_basic_row(odj_view_t *page, const char *title, odj_view_event_fn handler) {
    return g1opt_add_row(page, odj_new_menu_item(title, ODJ_MENU_ITEM_LAYOUT_BASIC_L), handler);
}

// Stereo changes which meters the mixer view shows: it rebuilds, and the page goes.
void g1opt_handle_stereo(odj_view_t *row, odj_control_event_t *event) {
    if (!g1opt_is_select(event)) return;
    odj_view_t *page = g1opt_page_of_row(row);
    odj_soundcard_node_t *node = g1opt_node(page);
    if (!node) return;
    odj_soundcard_set_stereo_for_node(g1opt_mixer(page), node, node->stereo > 0 ? 0 : 1);
    odj_soundcard_node_config_main_view_cb(g1opt_context(page));
    g1opt_close(page);
}

void g1opt_handle_mute(odj_view_t *row, odj_control_event_t *event) {
    if (!g1opt_is_select(event)) return;
    odj_view_t *page = g1opt_page_of_row(row);
    odj_soundcard_node_t *node = g1opt_node(page);
    if (!node) return;
    odj_soundcard_set_mute_for_node(g1opt_mixer(page), node, node->mute > 0 ? 0 : 1);
    g1opt_relayout(page);
}

void g1opt_handle_scope(odj_view_t *row, odj_control_event_t *event) {
    if (!g1opt_is_select(event)) return;
    odj_view_t *page = g1opt_page_of_row(row);
    if (const odj_soundcard_node_t *node = g1opt_node(page))
        g1opt_push(odj_new_scope_view(g1opt_mixer(page), node->name));
}

void g1opt_handle_pad(odj_view_t *row, odj_control_event_t *event) {
    if (!g1opt_is_select(event)) return;
    odj_view_t *page = g1opt_page_of_row(row);
    odj_soundcard_cycle_pad_for_io_node(g1opt_mixer(page), g1opt_node(page));
    g1opt_relayout(page);
}

// ---- links ------------------------------------------------------------------------------------------

// An output page lists its sources; every other page the nodes it feeds.
bool g1opt_is_output_page(const odj_soundcard_node_t *node) {
    return node && odj_soundcard_node_name_is_analog_output(node->name);
}

odj_soundcard_node_config_cb g1opt_link_cb_for(const odj_soundcard_node_t *node) {
    if (!node) return nullptr;
    if (g1opt_is_output_page(node)) return _odj_soundcard_options_port_output_cb;
    if (odj_soundcard_node_name_is_analog_input(node->name)) return _odj_soundcard_options_port_input_cb;
    if (odj_soundcard_node_name_is_cv(node->name)) return _odj_soundcard_options_cv_cb;
    return _odj_soundcard_options_audio_bus_cb;
}

// Every link row opens the link menu; an existing link's row replaces or removes that link.
void g1opt_handle_link(odj_view_t *row, odj_control_event_t *event) {
    if (!g1opt_is_select(event)) return;
    odj_soundcard_node_config_context_t *ctx = g1opt_context(g1opt_page_of_row(row));
    if (!ctx) return;
    const int linked = odj_menu_item_state(row)->data.i_val;
    ctx->options_view_cb = g1opt_link_cb_for(ctx->node);
    ctx->node_selection_is_edit = linked != ODJ_SOUNDCARD_NODE_NAME_NONE;
    if (ctx->node_selection_is_edit) ctx->edit_name = linked;
    g1opt_push(odj_new_soundcard_select_node(ctx, linked));
}

void g1opt_add_link_row(odj_view_t *page, const char *title, int linked) {
    odj_view_t *row = odj_new_menu_item(title, ODJ_MENU_ITEM_LAYOUT_BASIC_L);
    if (odj_menu_item_view_state_t *is = odj_menu_item_state(row)) is->data.i_val = linked;
    g1opt_add_row(page, row, g1opt_handle_link);
}

void g1opt_add_links(odj_view_t *page) {
    const g1opt_state_t *s = g1opt_state_of(page);
    const odj_soundcard_node_t *node = g1opt_node(page);
    if (!s || !node) return;
    const bool sources = g1opt_is_output_page(node);
    odj_menu_view_add_section(s->menu, odj_new_menu_section(sources ? "Inputs" : "Outputs"));
    const int count = sources ? node->input_link_count : node->output_link_count;
    for (int i = 0; i < count; ++i) {
        const int other = sources ? node->input_links[i].source_node : node->output_links[i].dest_node;
        g1opt_add_link_row(page, odj_soundcard_node_display_name(other), other);
    }
    g1opt_add_link_row(page, sources ? "+ Add Input" : "+ Add Output", ODJ_SOUNDCARD_NODE_NAME_NONE);
}

const char *g1opt_name(const odj_soundcard_node_t *node) {
    return node ? odj_soundcard_node_display_name(node->name) : "";
}

// The page lays itself out again with its kind's layout once the menu has gone.
void g1opt_after_link_change(odj_soundcard_node_config_context_t *context) {
    if (auto *s = static_cast<g1opt_state_t *>(context->options_view_state)) {
        s->update_layout = odj_gen1::odj_soundcard_options_get_update_layout_for_node(context->node);
        s->needs_layout_update = true;
    }
}

// The choice the link menu handed back, printed by the page's kind: the page node feeds the other
// end on every page but an output's.
void g1opt_source_page_link(odj_soundcard_node_config_context_t *context, const char *who) {
    if (!context || !context->node || !context->soundcard) return;
    if (const odj_soundcard_node_t *removed = context->remove_node_selection)
        std::printf("%s remove: %s -> %s\n", who, g1opt_name(context->node), g1opt_name(removed));
    else if (const odj_soundcard_node_t *chosen = context->new_node_selection)
        std::printf("%s add/edit: %s -> %s\n", who, g1opt_name(context->node), g1opt_name(chosen));
    (void)::odj_soundcard_options_apply_link_choice(context, false);
    g1opt_after_link_change(context);
}

// What an output carries, by its source's kind; -1 keeps the output's.
int g1opt_signal_for_source(int source) {
    if (odj_soundcard_node_name_is_audio(source)) return ODJ_SOUNDCARD_SIGNAL_CON_0_DBV;
    if (odj_soundcard_node_name_is_clock(source)) return ODJ_SOUNDCARD_SIGNAL_CLOCK_PPQN;
    if (odj_soundcard_node_name_is_cv(source)) return ODJ_SOUNDCARD_SIGNAL_CV_BIPOLAR;
    if (odj_soundcard_node_name_is_midi(source)) return ODJ_SOUNDCARD_SIGNAL_USB_MIDI;
    return -1;
}

// ---- the encoder ------------------------------------------------------------------------------------

int g1opt_row(odj_view_t *page) {
    const g1opt_state_t *s = g1opt_state_of(page);
    const odj_menu_view_state_t *m = s ? odj_menu_view_state(s->menu) : nullptr;
    return m ? m->scroll_index : -1;
}

void g1opt_step_row(odj_view_t *page, int row, odj_control_event_t *event) {
    g1opt_state_t *s = g1opt_state_of(page);
    if (!s) return;
    if (row == s->menu_index_gain)
        odj_soundcard_options_step_gain(g1opt_node(page), event->i_val);
    else if (row == s->menu_index_pan)
        odj_soundcard_options_step_pan(g1opt_node(page), event->i_val);
    else
        return;
    s->needs_layout_update = true;
    event->blocked = true;
}

void g1opt_audio_bus_hmi(odj_view_t *page, odj_control_event_t *event) {
    const int row = g1opt_row(page);
    std::printf("odj_soundcard_options_audio_bus_hmi: %d\n", row);
    g1opt_step_row(page, row, event);
}

void g1opt_port_input_hmi(odj_view_t *page, odj_control_event_t *event) {
    g1opt_step_row(page, g1opt_row(page), event);
}

void g1opt_cv_hmi(odj_view_t *page, odj_control_event_t *event) {
    event->blocked = true;
    std::printf("odj_soundcard_options_cv_hmi: %d\n", g1opt_row(page));
}

// ---- layouts ----------------------------------------------------------------------------------------

// Every layout starts from an empty menu; the row indices of the rows a kind leaves out stay -1.
g1opt_state_t *g1opt_begin(odj_view_t *page, void (*hmi)(odj_view_t *, odj_control_event_t *)) {
    g1opt_state_t *s = g1opt_state_of(page);
    if (!s || !g1opt_node(page)) return nullptr;
    s->needs_layout_update = false;
    s->handle_menu_hmi_input = hmi;
    odj_menu_view_remove_all_items(s->menu);
    s->menu_index_gain = s->menu_index_pad = s->menu_index_pan = -1;
    s->menu_index_stereo = s->menu_index_mute = s->menu_index_scope = -1;
    return s;
}

void g1opt_gain_pan_rows(odj_view_t *page, g1opt_state_t *s) {
    const odj_soundcard_node_t *node = g1opt_node(page);
    s->menu_index_gain = g1opt_add_int_row(page, "Gain", odj_soundcard_options_gain_for_node(node));
    s->menu_index_pan = g1opt_add_int_row(page, "Pan", odj_soundcard_options_pan_for_node(node));
}

void g1opt_stereo_row(odj_view_t *page, g1opt_state_t *s) {
    s->menu_index_stereo = g1opt_add_toggle_row(page, "Stereo", g1opt_node(page)->stereo > 0, g1opt_handle_stereo);
}
void g1opt_mute_row(odj_view_t *page, g1opt_state_t *s) {
    s->menu_index_mute = g1opt_add_toggle_row(page, "Mute", g1opt_node(page)->mute > 0, g1opt_handle_mute);
}
void g1opt_scope_row(odj_view_t *page, g1opt_state_t *s) {
    s->menu_index_scope = g1opt_add_basic_row(page, "Scope", g1opt_handle_scope);
}

// ---- the page ---------------------------------------------------------------------------------------

void g1opt_draw(odj_view_t *page, odj_view_clip_t *clip) {
    odj_view_fill_black(clip);
    g1opt_state_t *s = g1opt_state_of(page);
    if (s && s->needs_layout_update && s->update_layout) s->update_layout(page);
}

// The encoder goes to the page's handler first; the menu gets what it leaves.
void g1opt_handle_event(odj_view_t *page, odj_control_event_t *event) {
    if (event->blocked || odj_view_is_leaving(page)) return;
    g1opt_state_t *s = g1opt_state_of(page);
    if (!s) return;
    if (g1opt_is_encoder(event) && s->handle_menu_hmi_input) s->handle_menu_hmi_input(page, event);
    if (!event->blocked && s->menu && !s->menu->is_deleting) odj_view_handle_control_event(s->menu, event);
    event->blocked = true;
}

}  // namespace

int odj_soundcard_options_gain_for_node(const odj_soundcard_node_t *node) {
    if (!node || !node->dsp_dto) return 0;
    const float gain = node->dsp_dto->gain.load();
    return std::isfinite(gain) ? std::clamp(int(std::lround(gain * ODJ_SOUNDCARD_GAIN_MAX)), 0, ODJ_SOUNDCARD_GAIN_MAX)
                               : 0;
}

int odj_soundcard_options_pan_for_node(const odj_soundcard_node_t *node) {
    if (!node || !node->dsp_dto) return 0;
    const float pan = node->dsp_dto->pan.load();
    return std::isfinite(pan) ? std::clamp(int(std::lround(pan * ODJ_SOUNDCARD_PAN_MAX)), -ODJ_SOUNDCARD_PAN_MAX,
                                           ODJ_SOUNDCARD_PAN_MAX)
                              : 0;
}

void odj_soundcard_options_step_gain(odj_soundcard_node_t *node, int steps) {
    const int gain = odj_soundcard_options_gain_for_node(node) + ODJ_SOUNDCARD_GAIN_PER_STEP * steps;
    odj_soundcard_node_set_gain(node, std::clamp(gain, 0, ODJ_SOUNDCARD_GAIN_MAX));
}

void odj_soundcard_options_step_pan(odj_soundcard_node_t *node, int steps) {
    const int pan = std::clamp(odj_soundcard_options_pan_for_node(node) + ODJ_SOUNDCARD_PAN_PER_STEP * steps,
                               -ODJ_SOUNDCARD_PAN_MAX, ODJ_SOUNDCARD_PAN_MAX);
    odj_soundcard_dsp_pan_set(node, float(pan) / ODJ_SOUNDCARD_PAN_MAX);
}

odj_view_t *odj_new_soundcard_options(odj_soundcard_node_config_context_t *context) {
    if (!context || !context->node) return nullptr;
    odj_view_ptr page(odj_new_modal_view(odj_modal_rect()));
    if (!page || !odj_view_replace_state<g1opt_state_t>(page.get())) return nullptr;
    page->deinit_state = g1opt_deinit;
    page->draw = g1opt_draw;
    page->handle_control_event = g1opt_handle_event;
    page->map = ODJ_CONTROL_MAP_SOUNDCARD_OPTIONS_PANEL;
    g1opt_state_t *s = g1opt_state_of(page.get());
    s->needs_layout_update = true;
    s->update_layout = odj_gen1::odj_soundcard_options_get_update_layout_for_node(context->node);
    s->config_context = odj_soundcard_node_config_context_retain(context);
    s->menu = odj_new_menu_view(ODJ_VERTICAL, &kG1optMenuFrame);
    if (!s->menu) return nullptr;
    odj_add_subview(page.get(), s->menu);
    s->menu->frame.y = 0;  // it rides on the page, which brings it in
    odj_view_t *header = odj_new_menu_header(odj_soundcard_node_display_name(context->node->name), " ",
                                             ODJ_MENU_HEADER_STYLE_NORMAL, ODJ_MENU_HEADER_BACK_STYLE_BACK);
    if (!header) return nullptr;
    odj_menu_header_state(header)->handle_back = g1opt_back;
    odj_menu_view_add_header(s->menu, header);
    context->options_view_state = s;
    return page.release();
}

odj_soundcard_options_state_t *odj_soundcard_options_state(odj_view_t *page) { return g1opt_state_of(page); }

void odj_soundcard_options_open(odj_soundcard_node_config_context_t *context) {
    g1opt_push(odj_gen1::odj_new_soundcard_options(context));
}

void odj_soundcard_options_update_audio_bus_layout(odj_view_t *page) {
    g1opt_state_t *s = g1opt_begin(page, g1opt_audio_bus_hmi);
    if (!s) return;
    g1opt_gain_pan_rows(page, s);
    g1opt_stereo_row(page, s);
    g1opt_mute_row(page, s);
    g1opt_add_links(page);
}

void odj_soundcard_options_update_port_input_layout(odj_view_t *page) {
    g1opt_state_t *s = g1opt_begin(page, g1opt_port_input_hmi);
    if (!s) return;
    g1opt_gain_pan_rows(page, s);
    g1opt_stereo_row(page, s);
    g1opt_mute_row(page, s);
    g1opt_add_links(page);
}

void odj_soundcard_options_update_cv_layout(odj_view_t *page) {
    g1opt_state_t *s = g1opt_begin(page, g1opt_cv_hmi);
    if (!s) return;
    g1opt_mute_row(page, s);
    g1opt_scope_row(page, s);
    g1opt_add_links(page);
}

void odj_soundcard_options_update_port_output_layout(odj_view_t *page) {
    g1opt_state_t *s = g1opt_begin(page, nullptr);
    if (!s) return;
    s->menu_index_pad = g1opt_add_basic_row(page, "Pad", g1opt_handle_pad);
    g1opt_stereo_row(page, s);
    g1opt_scope_row(page, s);
    g1opt_add_links(page);
}

odj_soundcard_options_layout_fn odj_soundcard_options_get_update_layout_for_node(const odj_soundcard_node_t *node) {
    if (!node) return nullptr;
    if (odj_soundcard_node_name_is_analog_output(node->name)) return odj_soundcard_options_update_port_output_layout;
    if (odj_soundcard_node_name_is_analog_input(node->name)) return odj_soundcard_options_update_port_input_layout;
    if (odj_soundcard_node_name_is_cv(node->name)) return odj_soundcard_options_update_cv_layout;
    return odj_soundcard_options_update_audio_bus_layout;
}

void _odj_soundcard_options_audio_bus_cb(odj_soundcard_node_config_context_t *context) {
    g1opt_source_page_link(context, "_odj_soundcard_options_audio_bus_cb");
}

void _odj_soundcard_options_cv_cb(odj_soundcard_node_config_context_t *context) {
    g1opt_source_page_link(context, "_odj_soundcard_options_cv_cb");
}

void _odj_soundcard_options_port_input_cb(odj_soundcard_node_config_context_t *context) {
    if (!context || !context->node || !context->soundcard) return;
    auto *s = static_cast<g1opt_state_t *>(context->options_view_state);
    std::printf("state->layout 1: %p\n", static_cast<void *>(s));
    (void)::odj_soundcard_options_apply_link_choice(context, false);
    g1opt_after_link_change(context);
    std::printf("state->layout 2: %p\n", static_cast<void *>(s));
}

void _odj_soundcard_options_port_output_cb(odj_soundcard_node_config_context_t *context) {
    if (!context || !context->node || !context->soundcard) return;
    odj_soundcard_t *sc = context->soundcard;
    odj_soundcard_node_t *node = context->node;
    const odj_soundcard_node_t *old =
        context->node_selection_is_edit ? odj_soundcard_get_node_for_name(sc, context->edit_name) : nullptr;
    if (const odj_soundcard_node_t *removed = context->remove_node_selection) {
        std::printf("_odj_soundcard_options_port_output_cb remove select: %s -> %s\n", g1opt_name(removed),
                    g1opt_name(node));
        std::printf("Uninking %s -> %s\n", g1opt_name(removed), g1opt_name(node));
    } else if (const odj_soundcard_node_t *chosen = context->new_node_selection) {
        std::printf("_odj_soundcard_options_port_output_cb add/edit select: %s -> %s\n", g1opt_name(chosen),
                    g1opt_name(node));
        if (old) std::printf("Uninking %s -> %s\n", g1opt_name(old), g1opt_name(node));
        std::printf("Linking %s -> %s\n", g1opt_name(chosen), g1opt_name(node));
    }
    (void)::odj_soundcard_options_apply_link_choice(context, true);
    // The output carries what its first source sends.
    if (node->input_link_count > 0) {
        const int sig = g1opt_signal_for_source(node->input_links[0].source_node);
        if (sig >= 0) {
            node->signal_type = sig;
            odj_soundcard_dto_set_sigtype_for_node_name(&sc->dto, node->name, sig);
        }
    }
    g1opt_after_link_change(context);
}

}  // namespace odj_gen1
