#include "oxeldj/ui/panel/odj_soundcard_select_node.h"

odj_view_t *odj_new_soundcard_select_node(odj_soundcard_node_config_context_t *, int) { return nullptr; }
void odj_soundcard_build_select_node_input_menu(odj_view_t *, odj_soundcard_node_config_context_t *) {}
void odj_soundcard_build_select_node_output_menu(odj_view_t *, odj_soundcard_node_config_context_t *) {}
void odj_soundcard_build_select_node_internal_bus_menu(odj_view_t *, odj_soundcard_node_config_context_t *) {}
void odj_soundcard_build_select_node_aux_bus_menu(odj_view_t *, odj_soundcard_node_config_context_t *) {}
void odj_soundcard_build_select_node_deck_menu(odj_view_t *, odj_soundcard_node_config_context_t *) {}
void odj_soundcard_build_select_node_clock_menu(odj_view_t *, odj_soundcard_node_config_context_t *) {}
void odj_soundcard_build_select_node_cv_menu(odj_view_t *, odj_soundcard_node_config_context_t *) {}
void odj_soundcard_build_select_node_midi_menu(odj_view_t *, odj_soundcard_node_config_context_t *) {}
void _odj_soundcard_add_select_menu_item(odj_view_t *, odj_soundcard_node_config_context_t *, int) {}
