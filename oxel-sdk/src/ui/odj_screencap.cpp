// Placeholder until screen capture is built.
#include "oxeldj/ui/odj_screencap.h"

#include "oxeldj/ui/odj_ui.h"

void odj_capture_screen() { odj_ui_set_screencap_armed(true); }
void odj_request_screencap() { odj_ui_set_screencap_armed(true); }
void odj_end_screencap() { odj_ui_set_screencap_armed(false); }
void odj_update_screencap() { odj_ui_set_screencap_armed(false); }
void odj_reset_screencaps() {}
