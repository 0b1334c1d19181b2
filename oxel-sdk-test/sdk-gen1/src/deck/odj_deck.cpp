// This generation's record of a deck and its registration with the SDK's decks: the record is made
// with the deck (its references bound to the deck's own fields) and freed with it; the SDK's
// pipeline cycle calls in through the functions registered here.
#include "oxeldj/gen1/deck/odj_deck.h"

#include <new>

#include "oxeldj/gen1/deck/odj_deck_loop_skip.h"
#include "oxeldj/gen1/deck/odj_deck_manager.h"
#include "oxeldj/gen1/deck/odj_deck_platter.h"
#include "oxeldj/signal/deck/odj_deck_generation.h"
#include "oxeldj/signal/deck/odj_deck_mixer_port.h"
#include "oxeldj/signal/deck/odj_dj_deck.h"
#include "oxeldj/signal/deck/odj_dj_deck_controls.h"
#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_node.h"

namespace odj_gen1 {
namespace deck_record {
namespace {

// This generation keeps no resource address on its decks.
void *get_resource_addr(::odj_deck_t *) { return nullptr; }
void set_resource_addr(::odj_deck_t *, void *) {}

// Builds the record that odj_deck_gen1 later hands to the other functions. The status, callback
// and link members are bound from the deck's own fields, so the record must not outlive the deck.
// The loop and skip operations start null and are filled in below for a DJ deck alone.
bool attach(::odj_deck_t *deck) {
    auto *g = new (std::nothrow) odj_deck_t{
        .type = deck->type,
        .station = deck->station,
        .status = deck->status,
        .safe_to_deinit = deck->safe_to_deinit,
        .update_state = deck->update_state,
        .begin_teardown = deck->begin_teardown,
        .deinit = deck->deinit,
        .ui_load_cb = deck->ui_load_cb,
        .ui_unload_cb = deck->ui_unload_cb,
        .get_edge_data = deck->get_edge_data,
        .push_edge_data = deck->push_edge_data,
        .handle_control_event = deck->handle_control_event,
        .update_transport = odj_deck_update_transport,
        .controls = {},
        .can_sync = deck->can_sync,
        .set_sync_bpm = deck->set_sync_bpm,
        .offset_sync_bpm = deck->offset_sync_bpm,
        .new_loop = nullptr,
        .disable_loop = nullptr,
        .move_loop = nullptr,
        .resize_loop = nullptr,
        .new_skip = nullptr,
        .get_resource_addr = get_resource_addr,
        .set_resource_addr = set_resource_addr,
        .state = deck->state,
        .next = deck->next,
        .prev = deck->prev,
        .handlers = {},
        .readout = {},
    };
    // The nothrow new gives null when memory runs out; the deck is then left without a record, and
    // every lookup through odj_deck_gen1 returns null.
    if (!g) return false;
    // Stored before the loop and skip set-up, which looks the record up through this pointer and
    // would return without filling in its handlers if it were still null.
    deck->generation_ext = g;
    odj_deck_platter_set_defaults(g->controls.platter);
    if (deck->type == ODJ_DECK_TYPE_DJ) odj_deck_dj_init_loop_skip(deck);
    return true;
}

// Deleting null does nothing, so a deck whose attach failed can come through here too. The pointer
// is cleared afterwards so that a later lookup gives null and not freed memory.
void release_extension(::odj_deck_t *deck) {
    delete odj_deck_gen1(deck);
    deck->generation_ext = nullptr;
}

// The gestures this generation works itself; every other row is today's shared handler's, and a
// tempo change carries over to this generation's motor.
void handle_controls(::odj_deck_t *deck, const odj_control_event_t *event) {
    odj_deck_t *g = odj_deck_gen1(deck);
    if (!g || !event) return;
    // Station 2's ids sit a fixed distance above station 1's, so subtracting that distance lets
    // one switch serve both: deck 2's FADE id less the stride is deck 1's FADE id. Only the local
    // id is shifted; the shared handler below gets the event as it came.
    const int stride = deck->station == ODJ_DECK_STATION_2 ? ODJ_DECK_2_CONTROL_FADE - ODJ_DECK_1_CONTROL_FADE : 0;
    const int id = event->id - stride;
    const odj_deck_mixer_port_t *mixer = odj_deck_mixer_port();
    const bool running = mixer && mixer->running();
    odj_deck_platter_motor_t &motor = g->controls.platter.motor;
    switch (id) {
    case ODJ_DECK_1_CONTROL_PLAY_PAUSE:
        // Play and scrub are dropped while the mixer is absent or not running, and they return
        // here without reaching the shared handler.
        if (!running) return;
        // A stop clears enabled at once while the spin-down ramp still runs, so a second press
        // during the ramp asks for a start again.
        if (motor.enabled)
            odj_deck_platter_stop_motor(&motor, true);
        else
            odj_deck_platter_start_motor(&motor);
        return;
    case ODJ_DECK_1_CONTROL_SCRUB:
        if (running) odj_deck_platter_scrub(deck, event->i_val);
        return;
    default: break;
    }
    // A reference to the deck's live setting, whereas before is a copy of its value. The
    // comparison after the shared handler therefore sees a change the handler made, and this
    // generation's motor is written only when the value really moved.
    const odj_relaxed<double> &pitch = deck->controls.platter.motor.pitch_setting;
    const double before = pitch;
    if (odj_deck_dj_handle_shared_controls(deck, event) && pitch != before) motor.pitch_setting = pitch;
}

void init_controls(::odj_deck_t *deck) {
    odj_deck_t *g = odj_deck_gen1(deck);
    if (!g) return;
    // Copied before the handler is installed, so the motor starts from the deck's pitch;
    // handle_controls passes on later changes only.
    g->controls.platter.motor.pitch_setting = deck->controls.platter.motor.pitch_setting;
    deck->handle_control_event.store(handle_controls, std::memory_order_release);
}

// This generation's platter has no step on the control update cycle: today's request steps must
// not run either.
void control_update(::odj_deck_t *) {}

// Moves the loop and the skip on by at most one phase each per call.
bool run_requests(::odj_deck_t *deck) {
    odj_deck_run_loop_skip_phases(deck);
    return false;
}

// Runs the platter step first and reads the needle after it, so the head returned belongs to this
// cycle. If the step returns early, for instance without a decode node, the head is the one left
// by the last step.
odj_deck_generation_motion_t platter_output(::odj_deck_t *deck) {
    odj_deck_t *g = odj_deck_gen1(deck);
    // Without a record there is no needle to read, so the deck's own head is given with the pitch
    // source.
    if (!g) return {odj_dj_deck_head_transport(deck), ODJ_DECK_TSM_SOURCE_PITCH};
    if (g->update_transport) g->update_transport(deck);
    const odj_deck_platter_t &p = g->controls.platter;
    return {p.needle.head, odj_deck_platter_source(p.slip.state)};
}

// The address of this table is what marks a deck as this generation's: odj_deck_gen1 and the
// unregister call both compare pointers, so there must be just one instance.
constexpr odj_deck_generation_t kGeneration = {
    .block_frames = ODJ_DECK_BLOCK_FRAMES,
    .stretch_process_limit = ODJ_DECK_STRETCH_PROCESS_LIMIT,
    .attach = attach,
    .release_extension = release_extension,
    .init_controls = init_controls,
    .control_update = control_update,
    .run_requests = run_requests,
    .platter_output = platter_output,
    .cycle_done = nullptr,
    .xport_output = nullptr,
    .route_event = odj_deck_manager_route_event,
};

}  // namespace
}  // namespace deck_record

odj_deck_t *odj_deck_gen1(::odj_deck_t *deck) {
    // The generation is checked before the cast because generation_ext is an untyped pointer,
    // which is an odj_gen1 record only under this table.
    if (!deck || deck->generation != &deck_record::kGeneration) return nullptr;
    return static_cast<odj_deck_t *>(deck->generation_ext);
}

const odj_deck_t *odj_deck_gen1(const ::odj_deck_t *deck) {
    if (!deck || deck->generation != &deck_record::kGeneration) return nullptr;
    return static_cast<const odj_deck_t *>(deck->generation_ext);
}

void odj_deck_gen1_register() { odj_deck_register_generation(&deck_record::kGeneration); }

void odj_deck_gen1_unregister() {
    // Clears the registration only while it is still this table, so another generation registered
    // since then stays in place.
    if (odj_deck_registered_generation() == &deck_record::kGeneration) odj_deck_register_generation(nullptr);
}

}  // namespace odj_gen1
