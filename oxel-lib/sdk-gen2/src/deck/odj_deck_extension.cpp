// This generation's record of a deck and its registration with the SDK's decks: the record is made
// with the deck and freed with it; the SDK's pipeline cycle, control update cycle and transport
// block call in through the functions registered here.
#include "oxeldj/gen2/deck/odj_deck_extension.h"

#include <new>

#include "oxeldj/gen2/deck/odj_dj_deck_controls.h"
#include "oxeldj/gen2/deck/odj_dj_deck_discon.h"
#include "oxeldj/gen2/deck/odj_dj_deck_platter.h"
#include "oxeldj/signal/deck/odj_deck_control_state.h"
#include "oxeldj/signal/deck/odj_deck_generation.h"
#include "oxeldj/signal/deck/odj_dj_deck.h"
#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_node.h"

namespace odj_gen2 {
namespace deck_extension {
namespace {

// Read by the deck constructor; the decode node's own operations unless a test gives others.
constinit std::atomic<odj_deck_discon_ops_source_t> g_discon_ops_source{odj_decode_discon_ops};

// This generation keeps no resource address on its decks.
void *get_resource_addr(odj_deck_t *) { return nullptr; }
void set_resource_addr(odj_deck_t *, void *) {}

// Returns false, with the deck untouched, when memory runs out. The record is hung on the deck
// first because the set-up calls at the end are given only the deck and can reach the record only
// through it.
bool attach(odj_deck_t *deck) {
    auto *ext = new (std::nothrow) odj_deck_extension_t{};
    if (!ext) return false;
    deck->generation_ext = ext;
    odj_deck_platter_set_defaults(ext->controls.platter);
    // Each deck keeps the source that was set when it was attached, so a later
    // odj_deck_set_discon_ops_source affects only decks attached after it.
    ext->discon_ops_source = g_discon_ops_source.load(std::memory_order_acquire);
    ext->requests.get_resource_addr = get_resource_addr;
    ext->requests.set_resource_addr = set_resource_addr;
    // Only DJ decks get the discon set-up; the transport set-up below runs for every deck type.
    if (deck->type == ODJ_DECK_TYPE_DJ) odj_deck_dj_init_discon(deck);
    odj_deck_dj_init_transport(deck);
    return true;
}

// The record is found through odj_deck_extension, so the deck's generation must still be this one
// here. Clearing the pointer makes later lookups return null, which turns the hooks that test for
// a record into no-ops.
void release_extension(odj_deck_t *deck) {
    delete odj_deck_extension(deck);
    deck->generation_ext = nullptr;
}

void control_update(odj_deck_t *deck) {
    odj_deck_extension_t *ext = odj_deck_extension(deck);
    if (ext && ext->update_transport_inputs) ext->update_transport_inputs(deck);
}

bool run_requests(odj_deck_t *deck) { return odj_dj_deck_run_discon_phases(deck); }

// The outputs are updated before the needle is read, so the returned head is the one just
// computed. Without a record the deck's own head transport is returned, with pitch as the source.
odj_deck_generation_motion_t platter_output(odj_deck_t *deck) {
    odj_deck_extension_t *ext = odj_deck_extension(deck);
    if (!ext) return {odj_dj_deck_head_transport(deck), ODJ_DECK_TSM_SOURCE_PITCH};
    if (ext->update_transport_outputs) ext->update_transport_outputs(deck);
    const odj_deck_platter_t &p = ext->controls.platter;
    return {p.needle.head, odj_dj_deck_platter_source(p.slip.state)};
}

// The snapshot is published at the end of the cycle and costs only a flag check when nobody has
// asked for one.
void cycle_done(odj_deck_t *deck) {
    odj_dj_deck_publish_layer_count(deck);
    odj_deck_publish_decode_snapshot(deck);
}

void xport_output(odj_deck_t *deck) {
    odj_deck_extension_t *ext = odj_deck_extension(deck);
    if (ext && ext->update_transport_outputs) ext->update_transport_outputs(deck);
}

// The address of this table also identifies the generation: odj_deck_extension and
// odj_deck_gen2_unregister compare against it, so there must be just one instance, living as long
// as any deck that points to it.
constexpr odj_deck_generation_t kGeneration = {
    .block_frames = ODJ_DECK_BLOCK_FRAMES,
    .stretch_process_limit = ODJ_DECK_STRETCH_PROCESS_LIMIT,
    .attach = attach,
    .release_extension = release_extension,
    .init_controls = odj_deck_dj_init_controls,
    .control_update = control_update,
    .run_requests = run_requests,
    .platter_output = platter_output,
    .cycle_done = cycle_done,
    .xport_output = xport_output,
};

}  // namespace
}  // namespace deck_extension

// generation_ext is untyped, so the generation is compared before the cast; a deck of another
// generation yields null instead of a misread record. Null also comes back for a matching deck
// whose record is not attached or already released, so callers must check.
odj_deck_extension_t *odj_deck_extension(odj_deck_t *deck) {
    if (!deck || deck->generation != &deck_extension::kGeneration) return nullptr;
    return static_cast<odj_deck_extension_t *>(deck->generation_ext);
}

void odj_deck_gen2_register() { odj_deck_register_generation(&deck_extension::kGeneration); }

// Clears the registration only while it is still this table, so another generation registered
// since then stays in place.
void odj_deck_gen2_unregister() {
    if (odj_deck_registered_generation() == &deck_extension::kGeneration) odj_deck_register_generation(nullptr);
}

void odj_deck_set_discon_ops_source(odj_deck_discon_ops_source_t source) {
    deck_extension::g_discon_ops_source.store(source, std::memory_order_release);
}

void odj_deck_gen2_reset_for_test() {
    odj_deck_gen2_unregister();
    odj_deck_set_discon_ops_source(odj_decode_discon_ops);
}

}  // namespace odj_gen2
