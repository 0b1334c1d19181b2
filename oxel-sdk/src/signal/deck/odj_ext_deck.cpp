// The external deck: the line-input station's life cycle and control handler. It moves no samples
// (the line input reaches its channel through the preset's links); it makes the external channel's
// trim, EQ, filter and cue controls work.
#include "oxeldj/signal/deck/odj_ext_deck.h"

#include <span>

#include "oxeldj/signal/deck/odj_deck_mixer_port.h"
#include "oxeldj/system/odj_generation_profile.h"
#include "oxeldj/system/odj_rt_print.h"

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
    bool blocks;                 // the event is marked consumed
    const char *says = nullptr;  // set: the control only prints this, with no newline of its own
};

constexpr odj_deck_channel_node_t kPrefade = ODJ_DECK_CHANNEL_PREFADE;
constexpr odj_deck_channel_node_t kCue = ODJ_DECK_CHANNEL_CUE;

constexpr ext_control_row says(odj_control_id_t id, const char *text) {
    return {id, kPrefade, ODJ_DECK_KNOB_GAIN, 0, false, text};
}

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

// The earlier generation works only the three EQ bands; its crossfader (the mixer-wide one, which
// reaches this deck too), trim, pre-listen and play/pause controls only say what they are.
constexpr ext_control_row kEarlierControls[] = {
    says(ODJ_DECK_CONTROL_XFADE, "ext deck xfad"),
    says(ODJ_DECK_EXT_CONTROL_TRIM, "ext deck trim"),
    {ODJ_DECK_EXT_CONTROL_EQ_LO, kPrefade, ODJ_DECK_KNOB_EQ, 0, false},
    {ODJ_DECK_EXT_CONTROL_EQ_MID, kPrefade, ODJ_DECK_KNOB_EQ, 1, false},
    {ODJ_DECK_EXT_CONTROL_EQ_HI, kPrefade, ODJ_DECK_KNOB_EQ, 2, false},
    says(ODJ_DECK_EXT_CONTROL_PFL_TRIM, "ext deck pfl trim"),
    says(ODJ_DECK_EXT_CONTROL_PFL_TOGGLE_MUTE, "ext deck pfl mute"),
    says(ODJ_DECK_EXT_CONTROL_PLAY_PAUSE, "ext deck toggle play/pause"),
};

constexpr bool rows_are_sound(std::span<const ext_control_row> rows) {
    for (size_t i = 0; i < rows.size(); ++i) {
        const ext_control_row &r = rows[i];
        const bool station_id = r.id >= ODJ_DECK_EXT_CONTROL_TRIM && r.id <= ODJ_DECK_EXT_CONTROL_CUE_NEXT;
        if (!station_id && !(r.says && r.id == ODJ_DECK_CONTROL_XFADE)) return false;
        if (i > 0 && rows[i - 1].id >= r.id) return false;
        if (r.id == ODJ_DECK_EXT_CONTROL_FILTER_1 && !r.says) return false;
        // Gain and mute act on the node's chain, and only they are consumed; a saying row acts on none.
        const bool on_chain = !r.says && (r.action == ODJ_DECK_KNOB_GAIN || r.action == ODJ_DECK_KNOB_TOGGLE_MUTE);
        if (r.blocks != on_chain) return false;
    }
    return true;
}
static_assert(rows_are_sound(kControls) && rows_are_sound(kEarlierControls));

// This generation's table.
std::span<const ext_control_row> controls() {
    if (odj_generation_profile().signal.ext_deck_eq_only) return kEarlierControls;
    return kControls;
}

void handle_controls(odj_deck_t *deck, const odj_control_event_t *event) {
    const odj_deck_mixer_port_t *mixer = odj_deck_mixer_port();
    // While the mixer reloads a preset its nodes are being rebuilt.
    if (!mixer || !mixer->running()) return;
    if (deck->status.load() != ODJ_DECK_STATUS_RUNNING) return;
    for (const ext_control_row &row : controls()) {
        if (row.id != event->id) continue;
        if (row.says) {
            odj_rt_printf("%s", row.says);
            return;
        }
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

bool odj_ext_deck_takes_control(int id) {
    for (const ext_control_row &row : controls())
        if (row.id == id) return true;
    return false;
}
