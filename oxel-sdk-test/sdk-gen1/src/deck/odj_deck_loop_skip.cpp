// The DJ deck's loop and skip requests and their phases: the request operations on the requesting
// thread, the six handlers on the pipeline thread.
#include "oxeldj/gen1/deck/odj_deck_loop_skip.h"

#include "oxeldj/gen1/decode/odj_decode_discon.h"
#include "oxeldj/signal/deck/odj_dj_deck.h"

namespace odj_gen1 {
namespace deck_loop_skip {
namespace {

// Overwrites whatever phase is there, so the latest loop request wins: a DEACTIVATE posted while a
// MOVE still waits replaces it, and the move is not run.
void set_loop_phase(odj_deck_loop_t &loop, odj_deck_loop_phase_t phase) {
    loop.phase.store(phase, std::memory_order_release);
}

// Moves the loop phase on from the one its handler read; a request that came meanwhile stays.
void advance_loop(odj_deck_loop_t &loop, odj_deck_loop_phase_t from, odj_deck_loop_phase_t to) {
    // If the handler read ACTIVATE and a DEACTIVATE arrived since, the exchange fails and
    // DEACTIVATE waits for the next run. A failed exchange writes the phase it found into from,
    // which is a by-value copy, so the caller is not affected.
    loop.phase.compare_exchange_strong(from, to, std::memory_order_acq_rel);
}

// ---- Requests ---------------------------------------------------------------------------------------
void new_loop(::odj_deck_t *deck, int64_t length, bool quantize) {
    odj_deck_t *g = odj_deck_gen1(deck);
    if (!g) return;
    odj_deck_loop_t &loop = g->controls.loop;
    // Length and quantize are written before the phase. The release store of ACTIVATE, paired with
    // the acquire load in odj_deck_run_loop_skip_phases, makes both visible to the pipeline thread
    // when it sees the request.
    loop.pcm_len = length;
    loop.quantize = quantize;
    set_loop_phase(loop, ODJ_DECK_LOOP_PHASE_ACTIVATE);
}

void disable_loop(::odj_deck_t *deck) {
    if (odj_deck_t *g = odj_deck_gen1(deck)) set_loop_phase(g->controls.loop, ODJ_DECK_LOOP_PHASE_DEACTIVATE);
}

void move_loop(::odj_deck_t *deck, int64_t) {
    if (odj_deck_t *g = odj_deck_gen1(deck)) set_loop_phase(g->controls.loop, ODJ_DECK_LOOP_PHASE_MOVE);
}

void resize_loop(::odj_deck_t *deck, int64_t) {
    if (odj_deck_t *g = odj_deck_gen1(deck)) set_loop_phase(g->controls.loop, ODJ_DECK_LOOP_PHASE_RESIZE);
}

void new_skip(::odj_deck_t *deck, double units) {
    odj_deck_t *g = odj_deck_gen1(deck);
    if (!g) return;
    odj_deck_skip_t &skip = g->controls.skip;
    skip.skip_req_len = units;
    // A skip starts only from INACTIVE; while one is at ACTIVATE or STAGED the exchange fails and
    // its phase runs on undisturbed. On success the release order publishes the length written
    // above.
    odj_deck_skip_phase_t expected = ODJ_DECK_SKIP_PHASE_INACTIVE;
    skip.phase.compare_exchange_strong(expected, ODJ_DECK_SKIP_PHASE_ACTIVATE, std::memory_order_release,
                                       std::memory_order_relaxed);
}

// ---- The pipeline thread ------------------------------------------------------------------------------
// The deck's decode node and this generation's operations on it.
struct decode_discon {
    odj_pipeline_node_t *node = nullptr;
    const odj_decode_discon_ops_t *ops = nullptr;

    // Looks both up anew for each handler. A deck without DJ state or without a decode node leaves
    // ops null, so callers need to test only ops and the one operation they use.
    explicit decode_discon(::odj_deck_t *deck) {
        const odj_dj_deck_state_t *s = odj_dj_deck_state(deck);
        node = s ? s->decode_node : nullptr;
        ops = node ? odj_decode_discon_ops(node) : nullptr;
    }
};

void handle_new_loop_req(::odj_deck_t *deck) {
    odj_deck_t *g = odj_deck_gen1(deck);
    if (!g) return;
    odj_deck_loop_t &loop = g->controls.loop;
    loop.is_enabled = true;
    // The phase moves on before the decode node is called, so an ACTIVATE posted during that call
    // is not taken for the one in hand and gets its own run.
    advance_loop(loop, ODJ_DECK_LOOP_PHASE_ACTIVATE, ODJ_DECK_LOOP_PHASE_RUN);
    // The operation is optional: without it the loop is still enabled and in RUN.
    if (const decode_discon dd(deck); dd.ops && dd.ops->add_loop_discon) dd.ops->add_loop_discon(dd.node, &g->controls);
}

void handle_disable_loop_req(::odj_deck_t *deck) {
    odj_deck_t *g = odj_deck_gen1(deck);
    if (!g) return;
    odj_deck_loop_t &loop = g->controls.loop;
    loop.is_enabled = false;
    // EXIT has no case in odj_deck_run_loop_skip_phases, so the loop rests there until another
    // request stores a new phase.
    advance_loop(loop, ODJ_DECK_LOOP_PHASE_DEACTIVATE, ODJ_DECK_LOOP_PHASE_EXIT);
    if (const decode_discon dd(deck); dd.ops && dd.ops->release_loop_discon)
        dd.ops->release_loop_discon(dd.node, &g->controls);
}

// A move or resize is handed to the decode node once; the loop then runs on.
void handle_move_loop_req(::odj_deck_t *deck) {
    odj_deck_t *g = odj_deck_gen1(deck);
    if (!g) return;
    if (const decode_discon dd(deck); dd.ops && dd.ops->move_loop_discon)
        dd.ops->move_loop_discon(dd.node, &g->controls.loop);
    // Goes back to RUN even when the node has no move operation, as otherwise the same request
    // would be dispatched again on every run.
    advance_loop(g->controls.loop, ODJ_DECK_LOOP_PHASE_MOVE, ODJ_DECK_LOOP_PHASE_RUN);
}

void handle_resize_loop_req(::odj_deck_t *deck) {
    odj_deck_t *g = odj_deck_gen1(deck);
    if (!g) return;
    if (const decode_discon dd(deck); dd.ops && dd.ops->resize_loop_discon)
        dd.ops->resize_loop_discon(dd.node, &g->controls.loop);
    // Moves on only from RESIZE, so a disable posted while the node was being called is kept for
    // the next run.
    advance_loop(g->controls.loop, ODJ_DECK_LOOP_PHASE_RESIZE, ODJ_DECK_LOOP_PHASE_RUN);
}

// First half of a skip: hands the request to the decode node and marks it STAGED, which the next
// run turns into INACTIVE.
void stage_skip_req(::odj_deck_t *deck) {
    odj_deck_t *g = odj_deck_gen1(deck);
    if (!g) return;
    odj_deck_skip_t &skip = g->controls.skip;
    if (const decode_discon dd(deck); dd.ops && dd.ops->add_skip_discon) dd.ops->add_skip_discon(dd.node, &skip);
    // A plain store is enough here, unlike in the loop handlers, because new_skip changes the
    // phase only from INACTIVE and so cannot have posted anything in between.
    skip.phase.store(ODJ_DECK_SKIP_PHASE_STAGED, std::memory_order_release);
}

// Second half of a skip: INACTIVE opens the slot, and from here new_skip can start another.
void update_skip_req(::odj_deck_t *deck) {
    if (odj_deck_t *g = odj_deck_gen1(deck))
        g->controls.skip.phase.store(ODJ_DECK_SKIP_PHASE_INACTIVE, std::memory_order_release);
}

// The handlers are null on a record that odj_deck_dj_init_loop_skip has not filled in, such as
// that of a deck of another type.
void call(::odj_deck_t *deck, odj_deck_fn handler) {
    if (handler) handler(deck);
}

}  // namespace
}  // namespace deck_loop_skip

// Called from attach once the record is stored on the deck; before that the lookup fails and
// nothing is set.
void odj_deck_dj_init_loop_skip(::odj_deck_t *deck) {
    using namespace deck_loop_skip;
    odj_deck_t *g = odj_deck_gen1(deck);
    if (!g) return;
    g->new_loop = new_loop;
    g->disable_loop = disable_loop;
    g->move_loop = move_loop;
    g->resize_loop = resize_loop;
    g->new_skip = new_skip;
    // The initialiser is positional, so the order here must match the member order of
    // odj_dj_deck_handlers_t. A swapped pair would still compile, as the handlers share one
    // signature.
    g->handlers = odj_dj_deck_handlers_t{
        handle_new_loop_req,    handle_disable_loop_req, handle_move_loop_req,
        handle_resize_loop_req, stage_skip_req,          update_skip_req,
    };
}

// This and the four calls below go through the record's own pointers, so a deck of another
// generation, or one without loop and skip operations, ignores the request.
void odj_deck_new_loop(::odj_deck_t *deck, int64_t length, bool quantize) {
    if (odj_deck_t *g = odj_deck_gen1(deck); g && g->new_loop) g->new_loop(deck, length, quantize);
}
void odj_deck_disable_loop(::odj_deck_t *deck) {
    if (odj_deck_t *g = odj_deck_gen1(deck); g && g->disable_loop) g->disable_loop(deck);
}
void odj_deck_move_loop(::odj_deck_t *deck, int64_t length) {
    if (odj_deck_t *g = odj_deck_gen1(deck); g && g->move_loop) g->move_loop(deck, length);
}
void odj_deck_resize_loop(::odj_deck_t *deck, int64_t length) {
    if (odj_deck_t *g = odj_deck_gen1(deck); g && g->resize_loop) g->resize_loop(deck, length);
}
void odj_deck_new_skip(::odj_deck_t *deck, double units) {
    if (odj_deck_t *g = odj_deck_gen1(deck); g && g->new_skip) g->new_skip(deck, units);
}

// Pipeline side of the requests. Each phase is loaded once, so a phase set by a handler is acted
// on in the next call. A skip thus takes two: the first finds ACTIVATE and leaves STAGED, the
// second finds STAGED and leaves INACTIVE.
void odj_deck_run_loop_skip_phases(::odj_deck_t *deck) {
    using deck_loop_skip::call;
    odj_deck_t *g = odj_deck_gen1(deck);
    if (!g) return;
    const odj_dj_deck_handlers_t &h = g->handlers;
    switch (g->controls.loop.phase.load(std::memory_order_acquire)) {
    case ODJ_DECK_LOOP_PHASE_ACTIVATE: call(deck, h.handle_new_loop_req); break;
    case ODJ_DECK_LOOP_PHASE_MOVE: call(deck, h.handle_move_loop_req); break;
    case ODJ_DECK_LOOP_PHASE_RESIZE: call(deck, h.handle_resize_loop_req); break;
    case ODJ_DECK_LOOP_PHASE_DEACTIVATE: call(deck, h.handle_disable_loop_req); break;
    // RUN and EXIT end up here: they are resting phases with nothing to hand over.
    default: break;
    }
    // The skip has its own phase and is looked at whatever the loop did, so both can advance in
    // one call.
    switch (g->controls.skip.phase.load(std::memory_order_acquire)) {
    case ODJ_DECK_SKIP_PHASE_ACTIVATE: call(deck, h.stage_skip_req); break;
    case ODJ_DECK_SKIP_PHASE_STAGED: call(deck, h.update_skip_req); break;
    default: break;
    }
}

}  // namespace odj_gen1
