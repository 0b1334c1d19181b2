// Placeholder until the manager lands.
#include "oxeldj/system/usb/odj_usb.h"

std::atomic<odj_usb_state_t *> odj_usb_state{nullptr};

const char *odj_usb_mode_name(odj_usb_mode_t) { return "Unknown"; }
odj_error_type_t odj_usb_init() { return ODJ_ERROR_OKAY; }
void odj_usb_launch_state_thread() {}
void odj_usb_reset_status() {}
void odj_usb_disable() {}
int odj_usb_update_mode_from_sysfs(odj_usb_mode_state_t *) { return 1; }
void odj_usb_update_gadget_config_from_functionfs(odj_usb_mode_state_t *) {}
bool odj_usb_detect_gadgetfs() { return false; }
void odj_usb_put_offline_mode(odj_usb_mode_state_t *) {}
void odj_usb_put_host_mode(odj_usb_mode_state_t *) {}
void odj_usb_put_empty_gadget_mode(odj_usb_mode_state_t *) {}
void odj_usb_put_current_gadget_mode(odj_usb_mode_state_t *) {}
void odj_usb_put_error_mode(odj_usb_mode_state_t *, odj_usb_mode_t) {}
bool odj_usb_request_mode(odj_usb_state_t *, const odj_usb_mode_state_t *) { return false; }
void odj_usb_state_thread_step(odj_usb_state_t *) {}
void *_odj_usb_thread_main(void *) { return nullptr; }
void odj_usb_set_thread_launcher(odj_usb_thread_launcher_t) {}
void odj_usb_reset_for_test() {}
