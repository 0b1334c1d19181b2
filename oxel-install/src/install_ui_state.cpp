/*
 * Keeps the process's one UI state alive; making another destroys the last, whose destructor waits
 * for its worker.
 */
#include "install_ui_state.h"

#include <memory>

namespace install_ui_state {
namespace {

std::unique_ptr<ui_state_t> owner;

}  // namespace
}  // namespace install_ui_state

ui_state_t *ui_state = nullptr;

ui_state_t::~ui_state_t() {
    if (worker.joinable()) worker.join();
}

ui_state_t *install_new_ui_state() {
    install_ui_state::owner = std::make_unique<ui_state_t>();
    ui_state = install_ui_state::owner.get();
    return ui_state;
}
