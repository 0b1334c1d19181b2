#include "config_ui_state.h"

ui_state_t *ui_state = nullptr;

ui_state_t *config_new_ui_state() {
    // Kept for the life of the process: the views' callbacks reach it. The program makes it once; a
    // test makes one per test, after the UI's reset has freed the views of the one before.
    delete ui_state;
    ui_state = new ui_state_t{};
    return ui_state;
}
