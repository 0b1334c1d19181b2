#include "oxeldj/ui/panel/odj_settings_os_panel.h"

odj_view_t *odj_new_settings_os_panel(odj_settings_page_exit_fn) { return nullptr; }
