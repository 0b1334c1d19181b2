// Placeholder: filled in by its component.
#include "oxeldj/system/odj_battery.h"

odj_battery_state_t * odj_battery_state() { return {}; }
odj_battery_state_t * odj_battery_state_if_started() { return {}; }
void odj_battery_update_step(odj_battery_state_t *state) {}
odj_battery_launcher_fn odj_battery_set_thread_launcher(odj_battery_launcher_fn fn) { return {}; }
void odj_battery_reset_for_test() {}
