#include "oxeldj/ui/panel/odj_soundcard_options.h"

odj_view_t *odj_new_soundcard_options(odj_soundcard_node_config_context_t *) { return nullptr; }
odj_soundcard_options_state_t *odj_soundcard_options_state(odj_view_t *) { return nullptr; }
void odj_soundcard_options_open(odj_soundcard_node_config_context_t *) {}
odj_soundcard_options_layout_fn odj_soundcard_options_get_update_layout_for_node(const odj_soundcard_node_t *) {
    return nullptr;
}
void odj_soundcard_options_update_usb_output_layout(odj_view_t *) {}
void odj_soundcard_options_update_usb_input_layout(odj_view_t *) {}
void odj_soundcard_options_update_record_bus_layout(odj_view_t *) {}
void odj_soundcard_options_update_port_output_layout(odj_view_t *) {}
void odj_soundcard_options_update_port_input_layout(odj_view_t *) {}
void odj_soundcard_options_update_dj_deck_layout(odj_view_t *) {}
void odj_soundcard_options_update_ext_deck_layout(odj_view_t *) {}
void odj_soundcard_options_update_audio_bus_layout(odj_view_t *) {}
void odj_soundcard_options_update_clock_layout(odj_view_t *) {}
void odj_soundcard_options_update_cv_layout(odj_view_t *) {}
