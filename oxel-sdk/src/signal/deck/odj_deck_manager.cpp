// Placeholder so that the mixer links while the deck manager is being written.
#include "oxeldj/signal/deck/odj_deck_manager.h"

odj_deck_manager_t *odj_deck_manager() {
    static odj_deck_manager_t manager{};
    return &manager;
}
void odj_deck_manager_update_xfade(float value) { odj_deck_manager()->xfade_val = value; }
void odj_deck_manager_set_prefer_sync(bool prefer) { odj_deck_manager()->sync.preferred = prefer; }
