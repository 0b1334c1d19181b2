// The DJ deck's requests and their phases: the request operations on the requesting thread, the
// ten handlers on the pipeline thread. The handlers call the decode node's discontinuity
// operations; where the play head jumps they put the platter and both stretchers at its new play
// time, so the next block starts there.
#include "oxeldj/gen2/deck/odj_dj_deck_discon.h"

#include <cmath>

#include "oxeldj/gen2/deck/odj_dj_deck_platter.h"
#include "oxeldj/signal/deck/odj_dj_deck.h"
#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_node.h"
#include "oxeldj/signal/pipeline/node/audio/tsm/odj_tsm_pitch_node.h"
#include "oxeldj/signal/pipeline/node/audio/tsm/odj_tsm_tempo_node.h"
#include "oxeldj/system/odj_rt_print.h"

namespace odj_gen2 {
namespace dj_deck_discon {
namespace {

// A staged skip or hyperscrub stays STAGED for this many updates, while its layers settle.
constexpr int kStagedUpdates = 4;
// Where a move or resize puts a stopped head: just inside the loop's start, or this far before
// its end.
constexpr double kAfterLoopStart = 1.0;
constexpr double kBeforeLoopEnd = 1000.0;

// Null when the deck has no extension: the requests built on this then do nothing or report false,
// and the phase handlers return without touching any state.
odj_deck_control_state_t *controls_of(odj_deck_t *deck) {
    odj_deck_extension_t *ext = odj_deck_extension(deck);
    return ext ? &ext->controls : nullptr;
}

// The deck's decode node and its discontinuity operations, each call skipped when unset.
struct decode_discon {
    // Any of these pointers can be null, so the handlers test `state` before they read the head,
    // the layers or call the node directly.
    odj_pipeline_node_t *node = nullptr;
    odj_decode_node_state_t *state = nullptr;
    odj_decode_discon_ops_t *ops = nullptr;
    odj_deck_control_state_t *controls = nullptr;

    // Built afresh in each handler call and used only inside it, so the pointers are looked up
    // once and not kept from one pipeline cycle to the next.
    explicit decode_discon(odj_deck_t *deck) {
        odj_dj_deck_state_t *s = odj_dj_deck_state(deck);
        odj_deck_extension_t *ext = odj_deck_extension(deck);
        node = s ? s->decode_node : nullptr;
        state = odj_decode_node_state(node);
        controls = ext ? &ext->controls : nullptr;
        ops = node && ext->discon_ops_source ? ext->discon_ops_source(node) : nullptr;
    }
    // The caller names the operation as a member pointer, so one null check serves them all. An
    // operation the table leaves unset is passed over silently, and the handler still moves its
    // phase on.
    void run(odj_decode_discon_fn odj_decode_discon_ops_t::*op) const {
        if (ops && ops->*op) (ops->*op)(node, controls);
    }
    // Without the operation the answer is false, so a move or resize then leaves the head where it
    // is.
    bool will_move_head() const {
        return ops && ops->move_loop_discon_will_move_head && ops->move_loop_discon_will_move_head(node, controls);
    }
};

// With no handler installed nothing moves the phase on, so the request stays pending and is looked
// at again in the next run.
void call(odj_deck_t *deck, odj_deck_phase_handler_fn handler) {
    if (handler) handler(deck);
}

// Moves the loop phase on from the one its handler read; a request that came meanwhile stays.
void advance_loop(odj_deck_loop_state_t &loop, odj_deck_loop_phase_t from, odj_deck_loop_phase_t to) {
    // `from` is a copy: when the exchange fails, the phase actually found is written into that
    // copy and dropped. If a RESIZE arrives while MOVE is being handled, the exchange MOVE to RUN
    // fails, RESIZE stays in place and the next run handles it. A plain store of RUN would wipe it
    // out.
    loop.phase.compare_exchange_strong(from, to, std::memory_order_acq_rel);
}

// Takes a skip-like request from INACTIVE for this requester alone.
bool claim(std::atomic<odj_deck_skip_phase_t> &phase) {
    odj_deck_skip_phase_t expected = ODJ_DECK_SKIP_PHASE_INACTIVE;
    // CLAIMED matches no case in odj_dj_deck_run_discon_phases, so the pipeline thread leaves the
    // request alone while its fields are being filled in. The acquire pairs with the release store
    // of INACTIVE that ended the previous request. A second requester finds something other than
    // INACTIVE and gets false.
    return phase.compare_exchange_strong(expected, ODJ_DECK_SKIP_PHASE_CLAIMED, std::memory_order_acquire,
                                         std::memory_order_relaxed);
}

// ---- Requests ---------------------------------------------------------------------------------------
void new_loop(odj_deck_t *deck, double length, bool) {
    odj_deck_control_state_t *c = controls_of(deck);
    if (!c) return;
    odj_deck_loop_state_t &loop = c->loop_state;
    loop.pcm_len = length;
    // The length is written before this release store, which pairs with the acquire load in
    // odj_dj_deck_run_discon_phases; a handler that sees ACTIVATE therefore sees the length too.
    // Swapping the two lines would let it read an old length.
    loop.phase.store(ODJ_DECK_LOOP_PHASE_ACTIVATE, std::memory_order_release);
}

// Carries no data, only the phase. The store is unconditional, so it also replaces a loop request
// the pipeline thread has not picked up yet.
void disable_loop(odj_deck_t *deck) {
    if (odj_deck_control_state_t *c = controls_of(deck))
        c->loop_state.phase.store(ODJ_DECK_LOOP_PHASE_DEACTIVATE, std::memory_order_release);
}

void move_loop(odj_deck_t *deck, double offset) {
    odj_deck_control_state_t *c = controls_of(deck);
    if (!c) return;
    odj_deck_loop_state_t &loop = c->loop_state;
    // The offset is assigned, not added: of two moves requested before the pipeline thread runs,
    // only the later offset is applied.
    loop.move_req_len = offset;
    loop.phase.store(ODJ_DECK_LOOP_PHASE_MOVE, std::memory_order_release);
}

void resize_loop(odj_deck_t *deck, double offset) {
    odj_deck_control_state_t *c = controls_of(deck);
    if (!c) return;
    odj_deck_loop_state_t &loop = c->loop_state;
    // Signed change in length, kept in a field of its own so that it does not disturb the offset
    // of a move.
    loop.length_change_req_len = offset;
    loop.phase.store(ODJ_DECK_LOOP_PHASE_RESIZE, std::memory_order_release);
}

// Refused, with false, while the decode node has more than one layer or an earlier skip is still
// in progress. Both tests come before the first write, so a refused call leaves the running skip's
// type, length and scrub offset untouched. True means only that the request was handed over, not
// that the head has moved.
bool new_skip(odj_deck_t *deck, double offset, odj_deck_skip_type_t type) {
    odj_deck_extension_t *ext = odj_deck_extension(deck);
    if (!ext) return false;
    odj_deck_control_state_t &c = ext->controls;
    // The layer list is the pipeline thread's; it publishes the count this needs.
    if (!ext->decode_has_one_layer.load(std::memory_order_acquire)) return false;
    if (!claim(c.skip_state.phase)) return false;
    c.platter.slip.scrub_skip_offset = 0.0;
    c.skip_state.skip_req_type = type;
    c.skip_state.skip_req_len = offset;
    c.skip_state.phase.store(ODJ_DECK_SKIP_PHASE_ACTIVATE, std::memory_order_release);
    return true;
}

void new_hyperscrub(odj_deck_t *, double) {}

bool new_needledrop(odj_deck_t *deck, double position) {
    odj_deck_control_state_t *c = controls_of(deck);
    if (!c) return false;
    odj_deck_needledrop_state_t &drop = c->needledrop_state;
    // A drop still in progress keeps its target: the new position is refused, not queued, and the
    // caller learns it from the false result.
    if (!claim(drop.phase)) return false;
    drop.origin_coord = position;
    drop.phase.store(ODJ_DECK_SKIP_PHASE_ACTIVATE, std::memory_order_release);
    return true;
}

// ---- The pipeline thread ------------------------------------------------------------------------------
// The play head now stands at `transport` (play time): the platter and both stretchers start there.
void restart_play_at(odj_deck_t *deck, double transport) {
    odj_dj_deck_state_t *s = odj_dj_deck_state(deck);
    // The platter and stretchers count in play time, not in song position, so callers pass the
    // head's `transport_d` and never an `origin_d` coordinate.
    if (odj_deck_control_state_t *c = controls_of(deck)) odj_dj_deck_reset_platter(&c->platter, transport);
    const odj_tsm_tempo_node_state_t *tempo = odj_tsm_tempo_node_state(s->tsm_tempo_node);
    // Passing back the rate the stretcher already has keeps the tempo unchanged across the jump;
    // only its position is new.
    if (tempo) odj_restart_tsm_tempo_node(s->tsm_tempo_node, tempo->rate, transport);
    odj_reset_tsm_pitch_node(s->tsm_pitch_node, transport);
}

// The motor neither runs nor turns: a loop that leaves the head behind takes it along.
bool motor_is_off(const odj_deck_platter_motor_t &motor) {
    // Both tests are needed. odj_dj_deck_stop_motor clears `enabled` at once, but with a spin-down
    // `instant_rate` falls over several cycles, and during those the platter still carries the
    // head itself. The absolute value makes a backward turn count as turning.
    return !motor.enabled && std::fabs(motor.instant_rate) < odj_eps;
}

// Puts the head at `origin` within `layer` and restarts play there.
void put_head(odj_deck_t *deck, const decode_discon &dd, odj_decode_layer_t *layer, double origin) {
    odj_decode_node_state_t *d = dd.state;
    if (!d || !layer || !d->addr_for_origin_d_coord_in_layer) return;
    odj_decode_addr_t addr{};
    odj_decode_init_addr(&addr);
    d->addr_for_origin_d_coord_in_layer(dd.node, layer, &addr, origin);
    // The window moves by a difference, not to an absolute place: with the head at play time 5000
    // and the target address at 4200, it moves by -800. The head is read again afterwards, so play
    // restarts from where the window really ended up.
    dd.node->move_window(dd.node, addr.transport_d - d->head.transport_d);
    restart_play_at(deck, d->head.transport_d);
}

void handle_new_loop_req(odj_deck_t *deck) {
    odj_deck_control_state_t *c = controls_of(deck);
    if (!c) return;
    odj_deck_loop_state_t &loop = c->loop_state;
    const decode_discon dd(deck);
    // Set before the decode operation runs, because that operation reports failure by clearing it;
    // setting it afterwards would hide the failure.
    loop.is_enabled = true;
    advance_loop(loop, ODJ_DECK_LOOP_PHASE_ACTIVATE, ODJ_DECK_LOOP_PHASE_RUN);
    dd.run(&odj_decode_discon_ops_t::enable_loop_discon);
    // The decode node found no place for the loop (no layer under the head, no grid point): the
    // request ends as a released loop would.
    if (!loop.is_enabled) {
        // Starts from RUN because the phase was already moved there above. If another loop request
        // came in during the operation, the exchange fails and that request is handled next.
        advance_loop(loop, ODJ_DECK_LOOP_PHASE_RUN, ODJ_DECK_LOOP_PHASE_EXIT);
        return;
    }
    dd.run(&odj_decode_discon_ops_t::refresh_loop_discon_layers);
}

void handle_disable_loop_req(odj_deck_t *deck) {
    odj_deck_control_state_t *c = controls_of(deck);
    if (!c) return;
    odj_deck_loop_state_t &loop = c->loop_state;
    // Clearing this also frees a skip that was waiting in ACTIVATE. The loop phases run before the
    // skip phases, so that skip can be staged in the same run.
    loop.is_enabled = false;
    advance_loop(loop, ODJ_DECK_LOOP_PHASE_DEACTIVATE, ODJ_DECK_LOOP_PHASE_EXIT);
    decode_discon(deck).run(&odj_decode_discon_ops_t::release_loop_discon);
}

void print_move(const char *when, const decode_discon &dd, const odj_deck_loop_state_t &loop) {
    odj_rt_printf("%s _move_loop offset: hd:%1.1f loop:[%1.1f > %1.1f] >>> %1.1f \n", when,
                  dd.state ? dd.state->head.origin_d : 0.0, loop.start_origin_d.load(), loop.end_origin_d.load(),
                  loop.move_req_len.load());
}

void handle_move_loop_req(odj_deck_t *deck) {
    odj_deck_control_state_t *c = controls_of(deck);
    if (!c) return;
    odj_deck_loop_state_t &loop = c->loop_state;
    const decode_discon dd(deck);
    const double offset = loop.move_req_len;  // the decode node clears it
    print_move("pre", dd, loop);
    dd.run(&odj_decode_discon_ops_t::move_loop_discon);
    print_move("post", dd, loop);
    if (dd.state && dd.will_move_head() && motor_is_off(c->platter.motor)) {
        // The sign of the offset picks the edge. With the moved loop at 48000 to 96000, a forward
        // move puts the head at 48001 in the first layer, and a backward move puts it at 95000 in
        // the last layer. A motor that is on or still turning is left to carry the head itself.
        if (offset > 0.0)
            put_head(deck, dd, dd.state->first_layer, loop.start_origin_d + kAfterLoopStart);
        else
            put_head(deck, dd, dd.state->last_layer, loop.end_origin_d - kBeforeLoopEnd);
    }
    dd.run(&odj_decode_discon_ops_t::refresh_loop_discon_layers);
    advance_loop(loop, ODJ_DECK_LOOP_PHASE_MOVE, ODJ_DECK_LOOP_PHASE_RUN);
}

void handle_resize_loop_req(odj_deck_t *deck) {
    odj_deck_control_state_t *c = controls_of(deck);
    if (!c) return;
    odj_deck_loop_state_t &loop = c->loop_state;
    const decode_discon dd(deck);
    dd.run(&odj_decode_discon_ops_t::resize_loop_discon);
    // Unlike a move, a resize has one landing place whatever its direction: 1000 before the end as
    // it stands after the resize, so an end at 96000 gives 95000.
    if (dd.state && motor_is_off(c->platter.motor) && dd.will_move_head())
        put_head(deck, dd, dd.state->last_layer, loop.end_origin_d - kBeforeLoopEnd);
    dd.run(&odj_decode_discon_ops_t::refresh_loop_discon_layers);
    advance_loop(loop, ODJ_DECK_LOOP_PHASE_RESIZE, ODJ_DECK_LOOP_PHASE_RUN);
}

void stage_skip_req(odj_deck_t *deck) {
    odj_deck_control_state_t *c = controls_of(deck);
    if (!c) return;
    c->skip_state.counter = 0;
    // A loop holds the layers: the skip waits in ACTIVATE until it is released.
    if (c->loop_state.is_enabled) return;
    decode_discon(deck).run(&odj_decode_discon_ops_t::add_skip_discon);
    // A plain store is enough here, unlike for the loop: while the phase is not INACTIVE no
    // requester can claim it, so the pipeline thread is its only writer.
    c->skip_state.phase.store(ODJ_DECK_SKIP_PHASE_STAGED, std::memory_order_release);
}

void update_skip_req(odj_deck_t *deck) {
    odj_deck_control_state_t *c = controls_of(deck);
    if (!c) return;
    odj_deck_skip_state_t &skip = c->skip_state;
    // Staging left the counter at 0, so the updates count 1, 2, 3 and the fourth reaches
    // kStagedUpdates and frees the request. Until then new_skip returns false.
    if (++skip.counter >= kStagedUpdates) skip.phase.store(ODJ_DECK_SKIP_PHASE_INACTIVE, std::memory_order_release);
}

void stage_hyperscrub_req(odj_deck_t *deck) {
    odj_deck_control_state_t *c = controls_of(deck);
    if (!c) return;
    odj_deck_hyperscrub_state_t &scrub = c->hyperscrub_state;
    scrub.counter = 0;
    // Staged even while a loop is enabled; the wait for the loop's release applies to skips alone.
    decode_discon(deck).run(&odj_decode_discon_ops_t::add_hyperscrub_discon);
    scrub.phase.store(ODJ_DECK_SKIP_PHASE_STAGED, std::memory_order_release);
}

void update_hyperscrub_req(odj_deck_t *deck) {
    odj_deck_control_state_t *c = controls_of(deck);
    if (!c) return;
    odj_deck_hyperscrub_state_t &scrub = c->hyperscrub_state;
    if (++scrub.counter >= kStagedUpdates) scrub.phase.store(ODJ_DECK_SKIP_PHASE_INACTIVE, std::memory_order_release);
}

void stage_needledrop_req(odj_deck_t *deck) {
    odj_deck_control_state_t *c = controls_of(deck);
    if (!c) return;
    odj_deck_needledrop_state_t &drop = c->needledrop_state;
    const decode_discon dd(deck);
    drop.counter = 0;
    const double target = drop.origin_coord;
    if (dd.state) {
        odj_rt_printf("stage_needledrop: %1.3f -> %1.3f\n", dd.state->head.origin_d, target);
        // The target is a position in the song, whereas the platter and stretchers need play time,
        // so the head is read only after the window has been reset.
        dd.node->reset_window(dd.node, target);
        restart_play_at(deck, dd.state->head.transport_d);
    }
    // Reached without decode state as well, so a drop that could not be carried out still ends and
    // the next one can be claimed.
    drop.phase.store(ODJ_DECK_SKIP_PHASE_STAGED, std::memory_order_release);
}

void update_needledrop_req(odj_deck_t *deck) {
    odj_rt_puts("update_needledrop");
    // No settling count here: the first update after staging frees the request, where a skip takes
    // four.
    if (odj_deck_control_state_t *c = controls_of(deck))
        c->needledrop_state.phase.store(ODJ_DECK_SKIP_PHASE_INACTIVE, std::memory_order_release);
}

}  // namespace
}  // namespace dj_deck_discon

void odj_deck_dj_init_discon(odj_deck_t *deck) {
    using namespace dj_deck_discon;
    odj_deck_extension_t *ext = odj_deck_extension(deck);
    if (!ext) return;
    odj_deck_request_ops_t &r = ext->requests;
    r.new_loop = new_loop;
    r.disable_loop = disable_loop;
    r.move_loop = move_loop;
    r.resize_loop = resize_loop;
    r.new_skip = new_skip;
    r.new_hyperscrub = new_hyperscrub;
    r.new_needledrop = new_needledrop;
    // Filled by position, so this order must match the field order of odj_deck_phase_handlers_t.
    // The handlers share one signature, so two swapped entries would still compile and would
    // answer the wrong phase.
    ext->handlers = odj_deck_phase_handlers_t{
        handle_new_loop_req,  handle_disable_loop_req, handle_move_loop_req, handle_resize_loop_req,
        stage_skip_req,       update_skip_req,         stage_hyperscrub_req, update_hyperscrub_req,
        stage_needledrop_req, update_needledrop_req,
    };
}

// ---- Requests ---------------------------------------------------------------------------------------------
namespace {
// Null without an extension; the public request functions below then do nothing or return false.
const odj_deck_request_ops_t *requests_of(odj_deck_t *deck) {
    odj_deck_extension_t *ext = odj_deck_extension(deck);
    return ext ? &ext->requests : nullptr;
}
}  // namespace

void odj_deck_new_loop(odj_deck_t *deck, double length, bool quantize) {
    // Goes through the deck's own table, so a deck that has not been given this operation ignores
    // the request.
    if (const odj_deck_request_ops_t *r = requests_of(deck); r && r->new_loop) r->new_loop(deck, length, quantize);
}
void odj_deck_disable_loop(odj_deck_t *deck) {
    if (const odj_deck_request_ops_t *r = requests_of(deck); r && r->disable_loop) r->disable_loop(deck);
}
void odj_deck_move_loop(odj_deck_t *deck, double offset) {
    if (const odj_deck_request_ops_t *r = requests_of(deck); r && r->move_loop) r->move_loop(deck, offset);
}
void odj_deck_resize_loop(odj_deck_t *deck, double offset) {
    if (const odj_deck_request_ops_t *r = requests_of(deck); r && r->resize_loop) r->resize_loop(deck, offset);
}
bool odj_deck_new_skip(odj_deck_t *deck, double offset, odj_deck_skip_type_t type) {
    const odj_deck_request_ops_t *r = requests_of(deck);
    // False covers a missing extension, a missing operation and a refused request alike; the
    // caller cannot tell them apart.
    return r && r->new_skip && r->new_skip(deck, offset, type);
}
void odj_deck_new_hyperscrub(odj_deck_t *deck, double offset) {
    if (const odj_deck_request_ops_t *r = requests_of(deck); r && r->new_hyperscrub) r->new_hyperscrub(deck, offset);
}
bool odj_deck_new_needledrop(odj_deck_t *deck, double position) {
    const odj_deck_request_ops_t *r = requests_of(deck);
    return r && r->new_needledrop && r->new_needledrop(deck, position);
}

// ---- The pipeline thread ----------------------------------------------------------------------------------
bool odj_dj_deck_run_discon_phases(odj_deck_t *deck) {
    odj_deck_extension_t *ext = odj_deck_extension(deck);
    if (!ext) return false;
    const odj_deck_phase_handlers_t &h = ext->handlers;
    odj_deck_control_state_t &c = ext->controls;
    using dj_deck_discon::call;
    // Each phase is loaded once per call, so a request is staged in one run and gets its first
    // update in a later one. Phases with nothing to do, such as RUN and EXIT, fall to the default.
    switch (c.loop_state.phase.load(std::memory_order_acquire)) {
    case ODJ_DECK_LOOP_PHASE_ACTIVATE: call(deck, h.handle_new_loop_req); break;
    case ODJ_DECK_LOOP_PHASE_MOVE: call(deck, h.handle_move_loop_req); break;
    case ODJ_DECK_LOOP_PHASE_RESIZE: call(deck, h.handle_resize_loop_req); break;
    case ODJ_DECK_LOOP_PHASE_DEACTIVATE: call(deck, h.handle_disable_loop_req); break;
    default: break;
    }
    // Comes after the loop switch, so stage_skip_req sees whether the loop is enabled as this run
    // has just left it.
    switch (c.skip_state.phase.load(std::memory_order_acquire)) {
    case ODJ_DECK_SKIP_PHASE_ACTIVATE: call(deck, h.stage_skip_req); break;
    case ODJ_DECK_SKIP_PHASE_STAGED: call(deck, h.update_skip_req); break;
    default: break;
    }
    switch (c.hyperscrub_state.phase.load(std::memory_order_acquire)) {
    case ODJ_DECK_SKIP_PHASE_ACTIVATE: call(deck, h.stage_hyperscrub_req); break;
    case ODJ_DECK_SKIP_PHASE_STAGED: call(deck, h.update_hyperscrub_req); break;
    default: break;
    }
    // The result speaks for the needle drop alone: true in the run that stages it and in the run
    // that ends it, false otherwise, whatever the loop, skip or hyperscrub did.
    switch (c.needledrop_state.phase.load(std::memory_order_acquire)) {
    case ODJ_DECK_SKIP_PHASE_ACTIVATE: call(deck, h.stage_needledrop_req); return true;
    case ODJ_DECK_SKIP_PHASE_STAGED: call(deck, h.update_needledrop_req); return true;
    default: return false;
    }
}

void odj_dj_deck_publish_layer_count(odj_deck_t *deck) {
    odj_deck_extension_t *ext = odj_deck_extension(deck);
    odj_dj_deck_state_t *s = odj_dj_deck_state(deck);
    const odj_decode_node_state_t *d = s ? odj_decode_node_state(s->decode_node) : nullptr;
    if (!ext) return;
    // The first test matters for an empty list, where both ends are null and would compare equal.
    // A missing decode node counts as not having one layer, so new_skip refuses until a node with
    // a single layer is published.
    const bool one = d && d->first_layer && d->first_layer == d->last_layer;
    // Pairs with the acquire load in new_skip, which reads this flag instead of walking a layer
    // list that belongs to the pipeline thread.
    ext->decode_has_one_layer.store(one, std::memory_order_release);
}

}  // namespace odj_gen2
