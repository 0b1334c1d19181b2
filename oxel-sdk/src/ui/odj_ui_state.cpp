#include "ui/odj_ui_state.h"

#include "oxeldj/ui/odj_ui_test_hooks.h"

// Made on first use, so a thread that posts before any other code of the UI ran finds it whole.
odj_ui_state_t &odj_ui_state() {
    static odj_ui_state_t state;
    return state;
}

odj_ui_test_hooks_t &odj_ui_test_hooks() {
    static odj_ui_test_hooks_t hooks{};
    return hooks;
}
