// Placeholder until the driver steps land.
#include "oxeldj/system/usb/odj_usb.h"

const char *odj_usb_mode_switch_err_name(odj_usb_mode_switch_error_t) { return "Unknown"; }
bool odj_usb_update_gadget_driver_health(odj_usb_state_t *) { return false; }
bool odj_usb_update_host_driver_health(odj_usb_state_t *) { return false; }
void odj_usb_gather_driver_health(odj_usb_state_t *) {}
void odj_usb_update_offline_driver_health(odj_usb_state_t *) {}
bool odj_usb_teardown_gadget(odj_usb_state_t *) { return false; }
bool odj_usb_teardown_driver_mods(odj_usb_state_t *) { return false; }
bool odj_usb_standup_gadget_mode(odj_usb_state_t *) { return false; }
bool odj_usb_standup_gadget_functions(odj_usb_state_t *) { return false; }
bool odj_usb_standup_host_mode(odj_usb_state_t *) { return false; }
bool odj_usb_modprobe_remove(const char *) { return false; }
bool odj_usb_modprobe_install(const char *) { return false; }
bool odj_usb_modprobe_check() { return false; }
void odj_usb_shell_launch() {}
bool odj_usb_shell_is_running() { return false; }
void *_odj_usb_shell_thread_main(void *) { return nullptr; }
std::vector<std::string> odj_usb_getty_argv(const char *) { return {}; }
