#include "signal/soundcard/odj_soundcard_area_state.h"

#include <memory>
#include <utility>

#include "oxeldj/signal/deck/odj_deck.h"
#include "oxeldj/signal/soundcard/odj_soundcard_lifecycle.h"
#include "oxeldj/signal/soundcard/odj_soundcard_test_hooks.h"
#include "system/odj_never_destroyed.h"

namespace {

// Made before main and never destroyed: threads may outlive main.
odj_never_destroyed<odj_soundcard_area_state_t> g_holder;

constinit odj_soundcard_test_hooks_t g_test_hooks{};

}  // namespace

odj_soundcard_area_state_t &odj_soundcard_area_state() { return g_holder.value; }

std::atomic<odj_soundcard_t *> &odj_soundcard() { return g_holder.value.published; }

odj_soundcard_test_hooks_t &odj_soundcard_test_hooks() { return g_test_hooks; }

void odj_soundcard_release_record_for_test() {
    odj_soundcard_area_state_t &s = g_holder.value;
    s.published.store(nullptr, std::memory_order_release);
    for (std::atomic<odj_soundcard_dto_t *> &slot : s.retired)
        odj_soundcard_free_dto(slot.exchange(nullptr, std::memory_order_acq_rel));
    odj_soundcard_free_dto(s.pending.exchange(nullptr));
    if (odj_soundcard_t *soundcard = std::exchange(s.record, nullptr)) {
        odj_soundcard_remove_all_nodes(soundcard);
        odj_soundcard_dto_release_dsp_states(&soundcard->dto);
        for (odj_pipeline_node_t *node : {soundcard->analog_io_node, soundcard->usb_io_node, soundcard->recording_node})
            if (node) node->deinit(node);
        if (soundcard->clock_deck) odj_deck_let_go(soundcard->clock_deck);
        delete soundcard;
    }
}

void odj_soundcard_reset_for_test() {
    odj_soundcard_release_record_for_test();
    odj_soundcard_area_state_t &s = g_holder.value;
    std::destroy_at(&s);
    std::construct_at(&s);
    std::destroy_at(&g_test_hooks);
    std::construct_at(&g_test_hooks);
}
