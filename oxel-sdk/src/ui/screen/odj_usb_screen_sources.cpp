/*
 * Keeps the registered drive source and USB drive port as bare pointers in the shared UI state, so
 * what they point at must outlive its use.
 */
#include "oxeldj/ui/screen/odj_usb_screen_sources.h"

#include "ui/odj_ui_state.h"

void odj_browser_set_drive_source(const odj_browser_drive_source_t *source) {
    odj_ui_state().browser_drive_source = source;
}

const odj_browser_drive_source_t *odj_browser_drive_source() { return odj_ui_state().browser_drive_source; }

void odj_usb_drive_view_set_port(const odj_usb_drive_port_t *port) { odj_ui_state().usb_drive_port = port; }

const odj_usb_drive_port_t *odj_usb_drive_view_port() { return odj_ui_state().usb_drive_port; }
