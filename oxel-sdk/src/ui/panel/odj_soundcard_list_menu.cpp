#include "oxeldj/ui/panel/odj_soundcard_view.h"

odj_view_t *odj_new_soundcard_list_menu(odj_soundcard_panel_state_t *, bool) { return nullptr; }
