#include "config_ui_state.h"

ui_state_t *ui_state = nullptr;

ui_state_t *config_new_ui_state() {
    // Never freed: the views' callbacks reach it for the life of the process.
    ui_state = new ui_state_t{};
    return ui_state;
}
