#include "install_app.h"

#include "oxeldj/ui/odj_ui.h"

void install_app_start() {}

uint64_t install_app_frame() {
    odj_ui_update();
    return 8'000'000;
}
