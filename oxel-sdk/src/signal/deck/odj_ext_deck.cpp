// The external deck: the line-input station's life cycle and control handler. It moves no samples
// (the line input reaches its channel through the preset's links); it makes the external channel's
// trim, EQ, filter and cue controls work.
#include "oxeldj/signal/deck/odj_ext_deck.h"

#include <iterator>

#include "oxeldj/signal/deck/odj_deck_mixer_port.h"

namespace {

odj_ext_deck_state_t *state_of(odj_deck_t *deck) { return static_cast<odj_ext_deck_state_t *>(deck->state); }

// The channel's audio comes through links: the edges only give the mixer a deck to call.
void no_samples(void *, odj_pipeline_node_t *, int) {}

// ---- Controls (control thread) ----------------------------------------------------------------------
struct ext_control_row {
    odj_control_id_t id;
    odj_deck_channel_node_t node;
    odj_deck_knob_action_t action;
    int knob;
    bool blocks;  // the event is marked consumed
};

constexpr odj_deck_channel_node_t kPrefade = ODJ_DECK_CHANNEL_PREFADE;
constexpr odj_deck_channel_node_t kCue = ODJ_DECK_CHANNEL_CUE;

// The filter's knob 1 has no effect on the filter stage, so FILTER_1 is left out; every other id
// of the station missing here does nothing.
constexpr ext_control_row kControls[] = {
    {ODJ_DECK_EXT_CONTROL_TRIM, kPrefade, ODJ_DECK_KNOB_GAIN, 0, true},
    {ODJ_DECK_EXT_CONTROL_EQ_LO, kPrefade, ODJ_DECK_KNOB_EQ, 0, false},
    {ODJ_DECK_EXT_CONTROL_EQ_MID, kPrefade, ODJ_DECK_KNOB_EQ, 1, false},
    {ODJ_DECK_EXT_CONTROL_EQ_HI, kPrefade, ODJ_DECK_KNOB_EQ, 2, false},
    {ODJ_DECK_EXT_CONTROL_FILTER_0, kPrefade, ODJ_DECK_KNOB_FILTER, 0, false},
    {ODJ_DECK_EXT_CONTROL_FILTER_2, kPrefade, ODJ_DECK_KNOB_FILTER, 2, false},
    {ODJ_DECK_EXT_CONTROL_FILTER_RESET, kPrefade, ODJ_DECK_KNOB_FILTER_RESET, 0, false},
    {ODJ_DECK_EXT_CONTROL_PFL_TRIM, kCue, ODJ_DECK_KNOB_GAIN, 0, true},
    {ODJ_DECK_EXT_CONTROL_PFL_TOGGLE_MUTE, kCue, ODJ_DECK_KNOB_TOGGLE_MUTE, 0, true},
};
static_assert([] {
    for (size_t i = 0; i < std::size(kControls); ++i) {
        const ext_control_row &r = kControls[i];
        if (r.id < ODJ_DECK_EXT_CONTROL_TRIM || r.id > ODJ_DECK_EXT_CONTROL_CUE_NEXT) return false;
        if (i > 0 && kControls[i - 1].id >= r.id) return false;
        if (r.id == ODJ_DECK_EXT_CONTROL_FILTER_1) return false;
        // Gain and mute act on the node's chain, and only they are consumed.
        if (r.blocks != (r.action == ODJ_DECK_KNOB_GAIN || r.action == ODJ_DECK_KNOB_TOGGLE_MUTE)) return false;
    }
    return true;
}());

void handle_controls(odj_deck_t *deck, const odj_control_event_t *event) {
    const odj_deck_mixer_port_t *mixer = odj_deck_mixer_port();
    // While the mixer reloads a preset its nodes are being rebuilt.
    if (!mixer || !mixer->running()) return;
    if (deck->status.load() != ODJ_DECK_STATUS_RUNNING) return;
    for (const ext_control_row &row : kControls) {
        if (row.id != event->id) continue;
        const odj_deck_knob_change_t change = {.station = ODJ_DECK_STATION_EXT,
                                               .node = row.node,
                                               .action = row.action,
                                               .knob = row.knob,
                                               .steps = event->i_val};
        mixer->knob(&change);
        // The event is the control thread's own slot in its deck ring, handed over read-only.
        if (row.blocks) const_cast<odj_control_event_t *>(event)->blocked = true;
        return;
    }
}

// ---- Life cycle (manager thread) ------------------------------------------------------------------------
// The mixer set the channel up when it linked the deck (the pre-listen send muted at unity, the
// trim and the input at unity).
void start(odj_deck_t *deck) { deck->handle_control_event.store(handle_controls, std::memory_order_release); }

using threadless_state = odj_deck_threadless_state<odj_ext_deck_state_t>;

constexpr odj_deck_threadless_kind_t kKind = {start, threadless_state::stop, true};

void update_state(odj_deck_t *deck) { odj_deck_threadless_step(deck, &kKind); }

}  // namespace

odj_error_type_t odj_new_extern_deck(odj_deck_t *deck, void *, int) {
    if (!deck) return ODJ_ERROR_MISSING;
    if (const odj_error_type_t made = threadless_state::attach(deck); made != ODJ_ERROR_OKAY) return made;
    deck->update_state = update_state;
    deck->get_edge_data = no_samples;
    deck->push_edge_data = no_samples;
    deck->can_sync = false;
    return ODJ_ERROR_OKAY;
}

odj_ext_deck_state_t *odj_ext_deck_state(odj_deck_t *deck) {
    return deck && deck->type == ODJ_DECK_TYPE_EXTERNAL ? state_of(deck) : nullptr;
}
