#include "lib_app.h"

#include "oxeldj/ui/odj_ui.h"

void lib_app_start() {}

uint64_t lib_app_frame() {
    odj_ui_update();
    return LIB_APP_FRAME_NS;
}
