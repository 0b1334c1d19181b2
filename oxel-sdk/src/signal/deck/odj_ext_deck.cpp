// The external deck: the line-input station's life cycle and control handler. It moves no samples
// (the line input reaches its channel through the preset's links); it makes the external channel's
// trim, EQ, filter and cue controls work.
#include "oxeldj/signal/deck/odj_ext_deck.h"

#include <iterator>

#include "oxeldj/signal/soundcard/odj_soundcard.h"
#include "oxeldj/signal/soundcard/odj_soundcard_dsp.h"

namespace {

odj_ext_deck_state_t *state_of(odj_deck_t *deck) { return static_cast<odj_ext_deck_state_t *>(deck->state); }

// The channel's audio comes through links: the edges only give the mixer a deck to call.
void no_samples(void *, odj_pipeline_node_t *, int) {}

// ---- Controls (control thread) ----------------------------------------------------------------------
enum class ext_action { gain, mute, eq, filter, filter_reset };

struct ext_control_row {
    odj_control_id_t id;
    odj_soundcard_node_name_t node;
    ext_action action;
    int knob;
    bool blocks;  // the event is marked consumed
};

constexpr odj_soundcard_node_name_t kPrefade = ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_PREFADE;
constexpr odj_soundcard_node_name_t kCue = ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_CUE;

// The filter's knob 1 has no effect on the filter stage, so FILTER_1 is left out; every other id
// of the station missing here does nothing.
constexpr ext_control_row kControls[] = {
    {ODJ_DECK_EXT_CONTROL_TRIM, kPrefade, ext_action::gain, 0, true},
    {ODJ_DECK_EXT_CONTROL_EQ_LO, kPrefade, ext_action::eq, 0, false},
    {ODJ_DECK_EXT_CONTROL_EQ_MID, kPrefade, ext_action::eq, 1, false},
    {ODJ_DECK_EXT_CONTROL_EQ_HI, kPrefade, ext_action::eq, 2, false},
    {ODJ_DECK_EXT_CONTROL_FILTER_0, kPrefade, ext_action::filter, 0, false},
    {ODJ_DECK_EXT_CONTROL_FILTER_2, kPrefade, ext_action::filter, 2, false},
    {ODJ_DECK_EXT_CONTROL_FILTER_RESET, kPrefade, ext_action::filter_reset, 0, false},
    {ODJ_DECK_EXT_CONTROL_PFL_TRIM, kCue, ext_action::gain, 0, true},
    {ODJ_DECK_EXT_CONTROL_PFL_TOGGLE_MUTE, kCue, ext_action::mute, 0, true},
};
static_assert([] {
    for (size_t i = 0; i < std::size(kControls); ++i) {
        const ext_control_row &r = kControls[i];
        if (r.id < ODJ_DECK_EXT_CONTROL_TRIM || r.id > ODJ_DECK_EXT_CONTROL_CUE_NEXT) return false;
        if (i > 0 && kControls[i - 1].id >= r.id) return false;
        if (r.id == ODJ_DECK_EXT_CONTROL_FILTER_1) return false;
        // Gain and mute act on the node's chain, and only they are consumed.
        if (r.blocks != (r.action == ext_action::gain || r.action == ext_action::mute)) return false;
    }
    return true;
}());

void perform(const ext_control_row &row, odj_soundcard_node_t *node, int steps) {
    switch (row.action) {
    case ext_action::gain: odj_soundcard_node_adjust_gain(node, steps); break;
    case ext_action::mute:
        if (node && node->dsp_dto && node->dsp_dto->toggle_mute) node->dsp_dto->toggle_mute(node);
        break;
    case ext_action::eq:
        odj_soundcard_dsp_stage_adjust_knob(odj_soundcard_node_stage_for_type(node, ODJ_SOUNDCARD_DSP_STAGE_TYPE_EQ),
                                            row.knob, steps);
        break;
    case ext_action::filter:
    case ext_action::filter_reset: {
        odj_soundcard_dsp_stage_dto_t *filter =
            odj_soundcard_node_stage_for_type(node, ODJ_SOUNDCARD_DSP_STAGE_TYPE_FILTER);
        if (row.action == ext_action::filter)
            odj_soundcard_dsp_stage_adjust_knob(filter, row.knob, steps);
        else
            odj_soundcard_dsp_stage_set_knob(filter, row.knob, 0.0f);
        break;
    }
    }
}

void handle_controls(odj_deck_t *deck, const odj_control_event_t *event) {
    odj_soundcard_t *soundcard = odj_soundcard.load(std::memory_order_acquire);
    // While the mixer reloads a preset its nodes are being rebuilt.
    if (!soundcard || soundcard->state.load() != ODJ_SOUNDCARD_STATE_RUNNING) return;
    if (deck->status.load() != ODJ_DECK_STATUS_RUNNING) return;
    for (const ext_control_row &row : kControls) {
        if (row.id != event->id) continue;
        perform(row, odj_soundcard_get_node_for_name(soundcard, row.node), event->i_val);
        // The event is the control thread's own slot in its deck ring, handed over read-only.
        if (row.blocks) const_cast<odj_control_event_t *>(event)->blocked = true;
        return;
    }
}

// ---- Life cycle (manager thread) ------------------------------------------------------------------------
// The pre-listen send starts muted at unity, the trim and the input at unity.
void start(odj_deck_t *deck) {
    if (odj_soundcard_t *soundcard = odj_soundcard.load(std::memory_order_acquire)) {
        if (odj_soundcard_node_t *cue = odj_soundcard_get_node_for_name(soundcard, kCue); cue && cue->dsp_dto) {
            cue->dsp_dto->mute = true;
            cue->dsp_dto->gain = 1.0f;
        }
        for (odj_soundcard_node_name_t name : {kPrefade, ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_INPUT})
            if (odj_soundcard_node_t *node = odj_soundcard_get_node_for_name(soundcard, name); node && node->dsp_dto)
                node->dsp_dto->gain = 1.0f;
    }
    deck->handle_control_event.store(handle_controls, std::memory_order_release);
}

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
