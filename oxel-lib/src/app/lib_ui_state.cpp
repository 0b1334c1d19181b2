#include "app/lib_ui_state.h"

#include <memory>

ui_state_t *ui_state = nullptr;

ui_state_t *lib_new_ui_state() {
    // One record for the process; a test's next case replaces it (views are reset with it).
    static std::unique_ptr<ui_state_t> owner;
    owner = std::make_unique<ui_state_t>();
    ui_state = owner.get();
    return ui_state;
}
