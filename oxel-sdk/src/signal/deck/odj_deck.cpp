// The generic deck record: its constructor with the control-state defaults, the table of kind
// constructors by type, its release, the UI's holds, and what the kinds share.
#include "oxeldj/signal/deck/odj_deck.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <new>

#include "oxeldj/signal/deck/odj_deck_generation.h"
#include "oxeldj/signal/deck/odj_deck_mixer_port.h"
#include "oxeldj/signal/deck/odj_dj_deck.h"
#include "oxeldj/signal/deck/odj_ext_deck.h"
#include "oxeldj/signal/deck/odj_xport_deck.h"
#include "oxeldj/system/odj_settings.h"
#include "signal/deck/odj_deck_state.h"

namespace {

// A kind plugs in by filling its entry; a type left null keeps the generic record.
struct odj_deck_kind_t {
    odj_deck_type_t type;
    // Anything but ODJ_ERROR_OKAY from here makes odj_new_deck free the deck and return null.
    odj_deck_kind_constructor_t make;
};

// Looked up by using the type's value as the index, so a row's position matters as much as its
// contents; the two assertions below stop a misplaced or missing row at compile time.
constexpr std::array<odj_deck_kind_t, 8> deck_kinds = {{
    {ODJ_DECK_TYPE_DJ, odj_new_dj_deck},
    {ODJ_DECK_TYPE_LIB, nullptr},
    {ODJ_DECK_TYPE_EXTERNAL, odj_new_extern_deck},
    {ODJ_DECK_TYPE_XPORT, odj_new_xport_deck},
    {ODJ_DECK_TYPE_CV, nullptr},
    {ODJ_DECK_TYPE_LOOP, nullptr},
    {ODJ_DECK_TYPE_PLUGIN, nullptr},
    {ODJ_DECK_TYPE_TEST, nullptr},
}};

constexpr bool kinds_in_type_order() {
    for (size_t i = 0; i < deck_kinds.size(); ++i)
        if (deck_kinds[i].type != odj_deck_type_t(i)) return false;
    return true;
}
static_assert(kinds_in_type_order());
static_assert(deck_kinds.size() == ODJ_DECK_TYPE_TEST + 1);

void set_marker(odj_error_marker_t marker) { odj_error_state()->marker.store(marker, std::memory_order_relaxed); }

void set_control_defaults(odj_deck_control_state_t *controls) {
    odj_deck_platter_t &p = controls->platter;
    odj_deck_platter_set_defaults(p);
    p.slip.set_val = 0.0;
    p.slip.instant_val = 0.0;
    p.hyperscrub_coeff = 100000.0f;
    // The platter default stays when the setting is absent or not valid.
    const odj_setting_ptr s(odj_setting_get(ODJ_SETTING_DECK_SCRATCH_OVERRIDE));
    if (s && s->valid) p.scratch_override = s->b_val;
}

}  // namespace

// Null means the allocation, the kind's constructor or the generation's attach failed, and the
// caller still owns `resource`. Otherwise, when `release_resource` is given, odj_free_deck hands
// the resource to it.
odj_deck_t *odj_new_deck(odj_deck_type_t type, odj_deck_station_t station, void *resource, int window_buffer_count,
                         odj_deck_resource_release_t release_resource) {
    set_marker(ODJ_ERROR_MARKER_DECK_INIT);
    odj_deck_ptr deck(new (std::nothrow) odj_deck_t{});
    if (deck) {
        odj_deck_state().live_decks.fetch_add(1, std::memory_order_relaxed);
        deck->type = type;
        deck->station = station;
        set_control_defaults(&deck->controls);
        // Only the kinds an earlier generation runs differently take its record.
        if (type == ODJ_DECK_TYPE_DJ || type == ODJ_DECK_TYPE_XPORT)
            deck->generation = odj_deck_state().generation.load(std::memory_order_acquire);
        // A type outside the table, such as -1 or 8, is treated like a null entry: it keeps the
        // generic record and is not an error. The negative test comes first because the cast to
        // size_t would hide the sign.
        const bool known = int(type) >= 0 && size_t(type) < deck_kinds.size();
        if (odj_deck_kind_constructor_t make = known ? deck_kinds[size_t(type)].make : nullptr)
            if (make(deck.get(), resource, window_buffer_count) != ODJ_ERROR_OKAY) deck.reset();
        // Attach runs after the kind's constructor, so it gets a deck that is already of its kind;
        // returning false discards the deck.
        if (deck && deck->generation && deck->generation->attach && !deck->generation->attach(deck.get())) deck.reset();
        // Only a deck that was built takes the resource: one freed above left it to the caller.
        if (deck && release_resource) {
            deck->owned_resource = resource;
            deck->release_resource = release_resource;
        }
    }
    set_marker(ODJ_ERROR_MARKER_UNCLAIMED);
    return deck.release();
}

void odj_free_deck(odj_deck_t *deck) {
    if (!deck) return;
    odj_deck_release_state(deck);
    if (deck->generation && deck->generation->release_extension) deck->generation->release_extension(deck);
    // Copied out first, because both callbacks run after the delete and can no longer read the
    // deck. The live count has also fallen by then.
    const odj_deck_resource_release_t release_resource = deck->release_resource;
    void *resource = deck->owned_resource;
    void (*release)(void *) = deck->ui_release_cb;
    void *released = deck->ui_released;
    delete deck;
    odj_deck_state().live_decks.fetch_sub(1, std::memory_order_relaxed);
    if (release_resource) release_resource(resource);
    if (release) release(released);
}

// The release store pairs with the acquire loads, so a reader that sees the pointer sees what was
// written to the record before it. Decks keep the pointer they took when built and use it until
// they are freed, so the record must outlive them; registering another changes new decks only.
void odj_deck_register_generation(const odj_deck_generation_t *generation) {
    odj_deck_state().generation.store(generation, std::memory_order_release);
}

const odj_deck_generation_t *odj_deck_registered_generation() {
    return odj_deck_state().generation.load(std::memory_order_acquire);
}

int odj_deck_live_count() { return odj_deck_state().live_decks.load(std::memory_order_relaxed); }

// The caller must already be keeping the deck alive, for example by being inside a walk, as
// odj_deck_manager_hold_deck_for_station is. The manager frees a retired deck only once this count
// is 0.
void odj_deck_hold(odj_deck_t *deck) { deck->hold_count.fetch_add(1, std::memory_order_relaxed); }

// Release: the holder's last reads of the deck come before the manager sees the count fall.
void odj_deck_let_go(odj_deck_t *deck) { deck->hold_count.fetch_sub(1, std::memory_order_release); }

void odj_deck_begin_teardown(odj_deck_t *deck) {
    // Relies on the teardown statuses being numbered from STOP_TRANSPORT upwards: a second call
    // must not send a deck that is spooling down back to the start.
    if (deck->status.load() >= ODJ_DECK_STATUS_STOP_TRANSPORT) return;
    if (deck->begin_teardown)
        deck->begin_teardown(deck);
    else
        deck->status.store(ODJ_DECK_STATUS_STOP_TRANSPORT);
}

// ---- Shared by the deck kinds ----------------------------------------------------------------------
namespace {

// The sync factor's rungs; the multiplier encoder climbs one rung per five steps collected.
constexpr float kSyncFactors[] = {0.5f, 1.0f, 2.0f};
constexpr int kSyncMultSteps = 5;

}  // namespace

// Adds in 64 bits and clamps, so a long turn sticks at the limit instead of overflowing. The lower
// limit is -2147483647, not the smallest int, whose absolute value would not fit in an int.
int odj_deck_gather_steps(int sum, int steps) {
    constexpr int64_t kLimit = std::numeric_limits<int>::max();
    return static_cast<int>(std::clamp<int64_t>(int64_t(sum) + steps, -kLimit, kLimit));
}

// Returns the new factor, or 0 for no change. With the counter at 3 and factor 1.0, one step gives
// 4 and returns 0; two steps give 5, clear the counter and return 2.0. Steps beyond five are
// dropped, so 12 at once still climb one rung, and turning past either end also clears the
// counter.
float odj_deck_sync_mult_turn(int *counter, double factor, int steps) {
    *counter = odj_deck_gather_steps(*counter, steps);
    if (std::abs(*counter) < kSyncMultSteps) return 0.0f;
    *counter = 0;
    const int n = int(std::size(kSyncFactors));
    for (int i = 0; i < n; ++i)
        if (double(kSyncFactors[i]) == factor) {
            // Between calls the counter stays within 4 of zero, so the call that reaches five has
            // the same sign as the total.
            const int next = steps > 0 ? i + 1 : i - 1;
            return next >= 0 && next < n ? kSyncFactors[next] : 0.0f;
        }
    // A factor that is on no rung has no neighbour to move to.
    return 0.0f;
}

// Moves at most one status per call, so a new deck needs four calls to reach RUNNING.
void odj_deck_threadless_step(odj_deck_t *deck, const odj_deck_threadless_kind_t *kind) {
    const odj_deck_status_t status = deck->status.load();
    switch (status) {
    case ODJ_DECK_STATUS_NEW: odj_deck_advance(deck, status, ODJ_DECK_STATUS_MAKE_PIPELINE); break;
    case ODJ_DECK_STATUS_MAKE_PIPELINE: odj_deck_advance(deck, status, ODJ_DECK_STATUS_WAIT_THREAD_AVAIL); break;
    case ODJ_DECK_STATUS_WAIT_THREAD_AVAIL: odj_deck_advance(deck, status, ODJ_DECK_STATUS_WAIT_THREAD_READY); break;
    case ODJ_DECK_STATUS_WAIT_THREAD_READY:
        if (const odj_deck_mixer_port_t *mixer = odj_deck_mixer_port()) (void)mixer->link(deck);
        // Comes before the advance because the manager passes control events to RUNNING decks
        // alone, so none arrives before start has returned.
        if (kind->start) kind->start(deck);
        if (odj_deck_advance(deck, status, ODJ_DECK_STATUS_RUNNING) && kind->ui_callbacks && deck->ui_load_cb)
            deck->ui_load_cb(deck);
        break;
    case ODJ_DECK_STATUS_RUNNING: break;
    case ODJ_DECK_STATUS_STOP_TRANSPORT:
        // The manager's event walk skips a deck whose handler is null.
        deck->handle_control_event.store(nullptr, std::memory_order_release);
        odj_deck_advance(deck, status, ODJ_DECK_STATUS_WAIT_SPOOLDOWN);
        if (kind->ui_callbacks && deck->ui_unload_cb) deck->ui_unload_cb(deck);
        break;
    case ODJ_DECK_STATUS_WAIT_SPOOLDOWN:
        if (const odj_deck_mixer_port_t *mixer = odj_deck_mixer_port()) mixer->forget(deck);
        if (kind->stop) kind->stop(deck);
        // The manager unlinks and retires the deck in the same pass that finds it IDLE, so forget
        // and stop must come before this.
        odj_deck_advance(deck, status, ODJ_DECK_STATUS_IDLE);
        break;
    case ODJ_DECK_STATUS_IDLE: break;
    }
}
