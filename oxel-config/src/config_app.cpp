#include "config_app.h"

#include "oxeldj/ui/odj_ui.h"

void config_app_start() {}

uint64_t config_app_frame() {
    odj_ui_update();
    return 16'000'000;
}
