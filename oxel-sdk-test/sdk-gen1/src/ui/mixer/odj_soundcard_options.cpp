/*
 * Picks, by the kind of a soundcard node, the callback that runs when its options page yields a
 * link choice, and registers that picker with the SDK's page. Each callback prints the choice and
 * then hands the context to the SDK's odj_soundcard_options_take_link_choice, so the printing has
 * no part in how the choice is applied. Registration must come before a page can ask for these
 * callbacks.
 */
#include "oxeldj/gen1/ui/odj_soundcard_options.h"

#include <cstdio>

#include "oxeldj/ui/panel/odj_soundcard_options.h"

namespace odj_gen1 {
namespace {

// A missing node prints as an empty name, since printf's %s must not be given a null pointer.
const char *name_of(const odj_soundcard_node_t *node) {
    return node ? odj_soundcard_node_display_name(node->name) : "";
}

// True says only that the context can be worked on, not that a node was selected: both selections
// may still be null.
bool has_choice(const odj_soundcard_node_config_context_t *context) {
    return context && context->node && context->soundcard;
}

// A page that feeds the other end prints the choice as "<who> add/edit: node -> other".
void report_and_take(odj_soundcard_node_config_context_t *context, const char *who) {
    if (!has_choice(context)) return;
    // A removal wins if both selections are set. With neither, nothing is printed, but the context
    // is still handed on.
    if (const odj_soundcard_node_t *removed = context->remove_node_selection)
        std::printf("%s remove: %s -> %s\n", who, name_of(context->node), name_of(removed));
    else if (const odj_soundcard_node_t *chosen = context->new_node_selection)
        std::printf("%s add/edit: %s -> %s\n", who, name_of(context->node), name_of(chosen));
    (void)::odj_soundcard_options_take_link_choice(context);
}

}  // namespace

void _odj_soundcard_options_audio_bus_cb(odj_soundcard_node_config_context_t *context) {
    report_and_take(context, "_odj_soundcard_options_audio_bus_cb");
}

void _odj_soundcard_options_cv_cb(odj_soundcard_node_config_context_t *context) {
    report_and_take(context, "_odj_soundcard_options_cv_cb");
}

void _odj_soundcard_options_port_input_cb(odj_soundcard_node_config_context_t *context) {
    if (!has_choice(context)) return;
    // Copied before the choice is taken, so both lines print the same address whatever the call
    // does to the context.
    const void *page = context->options_view_state;
    std::printf("state->layout 1: %p\n", page);
    (void)::odj_soundcard_options_take_link_choice(context);
    std::printf("state->layout 2: %p\n", page);
}

// An output's page is fed by the other end: the links are printed source first.
void _odj_soundcard_options_port_output_cb(odj_soundcard_node_config_context_t *context) {
    if (!has_choice(context)) return;
    odj_soundcard_node_t *node = context->node;
    // The former source is known only by name, so it is looked up while the context still holds
    // the choice. It stays null when a link is being added.
    const odj_soundcard_node_t *old = context->node_selection_is_edit
                                          ? odj_soundcard_get_node_for_name(context->soundcard, context->edit_name)
                                          : nullptr;
    if (const odj_soundcard_node_t *removed = context->remove_node_selection) {
        std::printf("_odj_soundcard_options_port_output_cb remove select: %s -> %s\n", name_of(removed), name_of(node));
        std::printf("Uninking %s -> %s\n", name_of(removed), name_of(node));
    } else if (const odj_soundcard_node_t *chosen = context->new_node_selection) {
        std::printf("_odj_soundcard_options_port_output_cb add/edit select: %s -> %s\n", name_of(chosen),
                    name_of(node));
        // Changing the source from A to B prints the unlink of A, then the link of B. Adding B
        // prints only the link.
        if (old) std::printf("Uninking %s -> %s\n", name_of(old), name_of(node));
        std::printf("Linking %s -> %s\n", name_of(chosen), name_of(node));
    }
    (void)::odj_soundcard_options_take_link_choice(context);
}

// The tests run in order and the audio bus callback is the fallback, so a node of a kind not
// tested here gets that one.
odj_soundcard_node_config_cb odj_soundcard_options_link_cb_for(const odj_soundcard_node_t *node) {
    if (!node) return nullptr;
    if (odj_soundcard_node_name_is_analog_output(node->name)) return _odj_soundcard_options_port_output_cb;
    if (odj_soundcard_node_name_is_analog_input(node->name)) return _odj_soundcard_options_port_input_cb;
    if (odj_soundcard_node_name_is_cv(node->name)) return _odj_soundcard_options_cv_cb;
    return _odj_soundcard_options_audio_bus_cb;
}

void odj_soundcard_options_register() {
    odj_soundcard_options_set_link_cb_for(odj_soundcard_options_link_cb_for);
    // A meter's JOG release opens the SDK's page, which this generation's profile puts over the
    // mixer view.
    odj_soundcard_meter_set_open_options(::odj_soundcard_options_open);
}

}  // namespace odj_gen1
