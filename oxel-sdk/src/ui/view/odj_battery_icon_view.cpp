// Placeholder: filled in by its component.
#include "oxeldj/ui/view/odj_battery_icon_view.h"

odj_view_t * odj_new_battery_icon_view(odj_battery_icon_type_t type) { return {}; }
