// Decks reach the mixer through edge callbacks on fixed nodes: the mix pulls a deck's block into
// its station's EDGE node and pushes a node's block out to the external or transport deck. Also
// the transport deck's set-up from the Clock In node, and the mixer-wide controls.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <span>

#include "oxeldj/signal/deck/odj_deck.h"
#include "oxeldj/signal/deck/odj_deck_manager.h"
#include "oxeldj/signal/deck/odj_xport_deck.h"
#include "oxeldj/signal/pipeline/node/audio/odj_audio_record_node.h"
#include "oxeldj/signal/soundcard/odj_soundcard.h"
#include "oxeldj/signal/soundcard/odj_soundcard_dsp.h"
#include "oxeldj/system/odj_generation_profile.h"

namespace {

// ---- Deck links ------------------------------------------------------------------------------------------

struct deck_link_row {
    odj_deck_station_t station;
    odj_soundcard_node_name_t pull_into;  // takes the deck's get_edge_data before it is mixed
    odj_soundcard_node_name_t push_from;  // hands its mixed block to the deck's push_edge_data
};

constexpr deck_link_row kDeckLinks[] = {
    {ODJ_DECK_STATION_NONE, ODJ_SOUNDCARD_NODE_NAME_UNKNOWN, ODJ_SOUNDCARD_NODE_NAME_UNKNOWN},
    {ODJ_DECK_STATION_1, ODJ_SOUNDCARD_NODE_NAME_DECK_1_EDGE, ODJ_SOUNDCARD_NODE_NAME_UNKNOWN},
    {ODJ_DECK_STATION_2, ODJ_SOUNDCARD_NODE_NAME_DECK_2_EDGE, ODJ_SOUNDCARD_NODE_NAME_UNKNOWN},
    {ODJ_DECK_STATION_EXT, ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_EDGE, ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_INPUT},
    // The transport deck writes its pulses into Clock Out and reads Clock In.
    {ODJ_DECK_STATION_XPORT, ODJ_SOUNDCARD_NODE_NAME_XPORT_1, ODJ_SOUNDCARD_NODE_NAME_XPORT_0},
};
static_assert([] {
    for (size_t i = 0; i < std::size(kDeckLinks); ++i)
        if (kDeckLinks[i].station != static_cast<int>(i)) return false;
    return std::size(kDeckLinks) == ODJ_DECK_STATION_XPORT + 1;
}());

const deck_link_row *deck_link_for(odj_deck_station_t station) {
    const auto i = static_cast<size_t>(station);
    return i < std::size(kDeckLinks) ? &kDeckLinks[i] : nullptr;
}

// The mix calls a callback only while both halves are set: the callback goes in first and comes
// out first.
void set_edge(std::atomic<odj_soundcard_edge_fn> &callback, std::atomic<void *> &link, odj_soundcard_edge_fn fn,
              void *context) {
    callback.store(fn, std::memory_order_release);
    link.store(context, std::memory_order_release);
}

// Clears the edge only while it still belongs to `deck`: a deck leaving never cuts off the deck
// that has taken its station since.
void clear_edge_of(std::atomic<odj_soundcard_edge_fn> &callback, std::atomic<void *> &link, const void *deck) {
    if (link.load(std::memory_order_acquire) != deck) return;
    callback.store(nullptr, std::memory_order_release);
    void *expected = const_cast<void *>(deck);
    link.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
}

// ---- The transport deck ------------------------------------------------------------------------------------

struct ppqn_row {
    odj_soundcard_signal_type_t signal_type;
    int ppqn;
};

constexpr int kDefaultPpqn = 4;

constexpr ppqn_row kPpqn[] = {
    {ODJ_SOUNDCARD_SIGNAL_XPORT_ANALOG_PPQN_1, 1},
    {ODJ_SOUNDCARD_SIGNAL_XPORT_ANALOG_PPQN_2, 2},
    {ODJ_SOUNDCARD_SIGNAL_XPORT_ANALOG_PPQN_4, 4},
    {ODJ_SOUNDCARD_SIGNAL_XPORT_ANALOG_PPQN_8, 4},  // the 8-pulse setting sends 4
    {ODJ_SOUNDCARD_SIGNAL_XPORT_ANALOG_PPQN_24, 24},
    {ODJ_SOUNDCARD_SIGNAL_XPORT_ANALOG_PPQN_96, 96},
};
static_assert([] {
    for (size_t i = 0; i < std::size(kPpqn); ++i)
        if (kPpqn[i].signal_type != ODJ_SOUNDCARD_SIGNAL_XPORT_ANALOG_PPQN_1 + static_cast<int>(i)) return false;
    return true;
}());

struct direction_row {
    odj_soundcard_clock_direction_t stored;
    odj_xport_deck_direction_t deck;
};

constexpr direction_row kDirections[] = {
    {ODJ_SOUNDCARD_CLOCK_DIRECTION_INPUT, ODJ_XPORT_DECK_DIRECTION_INPUT},
    {ODJ_SOUNDCARD_CLOCK_DIRECTION_OUTPUT, ODJ_XPORT_DECK_DIRECTION_OUTPUT},
};

// ---- The crossfader ------------------------------------------------------------------------------------------

constexpr int kFaderTop = 255;
constexpr double kCurveExponent = 5.5;

// The curve value of a crossfader side: the first knob of its chain's first stage.
float curve_knob(const odj_soundcard_node_t *side) {
    return side && side->dsp_dto ? float(side->dsp_dto->stages[0].knob_0) : 0.0f;
}

// A side's gain input when the crossfader has gone `away` (0 ... 1) towards the other side.
int side_gain_input(double away, float knob) {
    return static_cast<int>(std::lround(kFaderTop * (1.0 - std::pow(away, kCurveExponent * knob))));
}

// ---- The mixer-wide controls -------------------------------------------------------------------------------

odj_soundcard_node_t *node_named(odj_soundcard_t *soundcard, odj_soundcard_node_name_t name) {
    return odj_soundcard_get_node_for_name(soundcard, name);
}

void bass_swap(odj_soundcard_t *soundcard, int steps) {
    constexpr int kLowKnob = 0;
    odj_soundcard_dsp_stage_adjust_knob(
        odj_soundcard_node_stage_for_type(node_named(soundcard, ODJ_SOUNDCARD_NODE_NAME_DECK_1_PREFADE),
                                          ODJ_SOUNDCARD_DSP_STAGE_TYPE_EQ),
        kLowKnob, -steps);
    odj_soundcard_dsp_stage_adjust_knob(
        odj_soundcard_node_stage_for_type(node_named(soundcard, ODJ_SOUNDCARD_NODE_NAME_DECK_2_PREFADE),
                                          ODJ_SOUNDCARD_DSP_STAGE_TYPE_EQ),
        kLowKnob, steps);
}

using control_action = void (*)(odj_soundcard_t *soundcard, int value);

struct control_row {
    odj_control_id_t id;
    control_action action;  // null: routed here and left alone
};

void main_volume(odj_soundcard_t *soundcard, int steps) {
    odj_soundcard_node_adjust_gain(node_named(soundcard, ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS), steps);
}

void recording_volume(odj_soundcard_t *soundcard, int steps) {
    odj_soundcard_node_adjust_gain(node_named(soundcard, ODJ_SOUNDCARD_NODE_NAME_RECORD_BUS), steps);
}

void toggle_record(odj_soundcard_t *soundcard, int) { odj_soundcard_toggle_record(soundcard); }

constexpr control_row kControls[] = {
    {ODJ_DECK_CONTROL_LR_VOL, main_volume},
    {ODJ_DECK_CONTROL_CUE_VOL, nullptr},
    {ODJ_DECK_CONTROL_RECORD_VOL, recording_volume},
    {ODJ_DECK_CONTROL_XFADE, odj_soundcard_apply_xfade},
    {ODJ_DECK_CONTROL_TOGGLE_RECORD, toggle_record},
    {ODJ_DECK_CONTROL_SYNC_TOGGLE,
     [](odj_soundcard_t *, int) { odj_deck_manager_set_prefer_sync(!odj_deck_manager()->sync.preferred); }},
    {ODJ_DECK_CONTROL_SYNC_ENABLE, nullptr},
    {ODJ_DECK_CONTROL_SYNC_DISABLE, nullptr},
    {ODJ_DECK_1_2_BASS_SWAP, bass_swap},
    {ODJ_DECK_1_CONTROL_FADE,
     [](odj_soundcard_t *sc, int position) { odj_soundcard_apply_channel_fader(sc, 1, position); }},
    {ODJ_DECK_2_CONTROL_FADE,
     [](odj_soundcard_t *sc, int position) { odj_soundcard_apply_channel_fader(sc, 2, position); }},
};

// The earlier generation's mixer works only its volumes, the crossfader, the record toggle and the
// bass swap; the sync preference and the channel faders are not its own.
constexpr control_row kEarlierControls[] = {
    {ODJ_DECK_CONTROL_LR_VOL, main_volume},
    {ODJ_DECK_CONTROL_RECORD_VOL, recording_volume},
    {ODJ_DECK_CONTROL_XFADE, odj_soundcard_apply_xfade},
    {ODJ_DECK_CONTROL_TOGGLE_RECORD, toggle_record},
    {ODJ_DECK_1_2_BASS_SWAP, bass_swap},
};

constexpr bool ascending(const control_row *rows, size_t count) {
    for (size_t i = 1; i < count; ++i)
        if (rows[i - 1].id >= rows[i].id) return false;
    return true;
}
static_assert(ascending(kControls, std::size(kControls)) && ascending(kEarlierControls, std::size(kEarlierControls)));

// The rows of the process's generation.
std::span<const control_row> generation_controls() {
    if (odj_generation_profile().mixer.level_controls == ODJ_GENERATION_LAYOUT_EARLIER) return kEarlierControls;
    return kControls;
}

}  // namespace

odj_error_type_t odj_soundcard_link_deck(odj_soundcard_t *soundcard, odj_deck_t *deck) {
    if (!soundcard || !deck) return ODJ_ERROR_SYS_ERROR;
    const deck_link_row *row = deck_link_for(deck->station);
    if (!row) return ODJ_ERROR_OKAY;
    if (odj_soundcard_node_t *node = odj_soundcard_get_node_for_name(soundcard, row->pull_into))
        set_edge(node->get_edge_input_data, node->edge_input_link, deck->get_edge_data, deck);
    if (odj_soundcard_node_t *node = odj_soundcard_get_node_for_name(soundcard, row->push_from))
        set_edge(node->push_edge_output_data, node->edge_output_link, deck->push_edge_data, deck);
    return ODJ_ERROR_OKAY;
}

odj_error_type_t odj_soundcard_unlink_deck(odj_soundcard_t *soundcard, odj_deck_t *deck) {
    if (!soundcard || !deck) return ODJ_ERROR_SYS_ERROR;
    // Every edge the deck holds, at whichever station: a freed deck must never be called.
    for (odj_soundcard_node_t *node = soundcard->nodes; node; node = node->next) {
        clear_edge_of(node->get_edge_input_data, node->edge_input_link, deck);
        clear_edge_of(node->push_edge_output_data, node->edge_output_link, deck);
    }
    return ODJ_ERROR_OKAY;
}

odj_deck_t *odj_soundcard_deck_linked_at(odj_soundcard_t *soundcard, int station) {
    const deck_link_row *row = deck_link_for(static_cast<odj_deck_station_t>(station));
    odj_soundcard_node_t *node = row ? odj_soundcard_get_node_for_name(soundcard, row->pull_into) : nullptr;
    return node ? static_cast<odj_deck_t *>(node->edge_input_link.load(std::memory_order_acquire)) : nullptr;
}

int odj_soundcard_ppqn_for_signal_type(int signal_type) {
    for (const ppqn_row &row : kPpqn)
        if (row.signal_type == signal_type) return row.ppqn;
    return kDefaultPpqn;
}

odj_error_type_t odj_soundcard_init_clock_deck(odj_soundcard_t *soundcard) {
    odj_deck_t *deck = soundcard ? soundcard->clock_deck : nullptr;
    auto *state = deck ? static_cast<odj_xport_deck_state_t *>(deck->state) : nullptr;
    if (!state) return ODJ_ERROR_SYS_ERROR;
    const odj_soundcard_dto_t *dto = &soundcard->dto;
    constexpr int kClockIn = ODJ_SOUNDCARD_NODE_NAME_XPORT_0;

    state->ppqn = odj_soundcard_ppqn_for_signal_type(odj_soundcard_dto_get_sigtype_for_node_name(dto, kClockIn));
    // Through the deck's own operation the pitch follows the BPM.
    const double bpm = odj_soundcard_dto_get_val_for_node_name(dto, kClockIn);
    if (deck->set_sync_bpm)
        deck->set_sync_bpm(deck, bpm);
    else
        state->set_bpm = bpm;

    const int sync = odj_soundcard_dto_get_sync_for_node_name(dto, kClockIn);
    if (sync >= ODJ_XPORT_DECK_SYNC_MODE_NORMAL && sync <= ODJ_XPORT_DECK_SYNC_MODE_OFF)
        state->sync_mode = static_cast<odj_xport_deck_sync_mode_t>(sync);

    const int stored = odj_soundcard_dto_get_source_for_node_name(dto, kClockIn);
    for (const direction_row &row : kDirections)
        if (row.stored == stored) state->direction = row.deck;
    return ODJ_ERROR_OKAY;
}

void odj_soundcard_apply_xfade(odj_soundcard_t *soundcard, int position) {
    if (!soundcard) return;
    const int v = std::clamp(position, 0, kFaderTop);
    odj_soundcard_node_t *a = odj_soundcard_get_node_for_name(soundcard, ODJ_SOUNDCARD_NODE_NAME_XFADE_A);
    odj_soundcard_node_t *b = odj_soundcard_get_node_for_name(soundcard, ODJ_SOUNDCARD_NODE_NAME_XFADE_B);
    // Each side closes by the curve of the other side's knob.
    odj_soundcard_node_set_gain(a, side_gain_input(double(v) / kFaderTop, curve_knob(b)));
    odj_soundcard_node_set_gain(b, side_gain_input(double(kFaderTop - v) / kFaderTop, curve_knob(a)));
    if (odj_generation_profile().mixer.xfade_tells_deck_manager)
        odj_deck_manager_update_xfade(static_cast<float>(v) / kFaderTop);
}

// A channel fader's position 0 is the top of its travel: full gain.
void odj_soundcard_apply_channel_fader(odj_soundcard_t *soundcard, int fader, int position) {
    const odj_soundcard_node_name_t name = fader == 1   ? ODJ_SOUNDCARD_NODE_NAME_DECK_1_POSTFADE
                                           : fader == 2 ? ODJ_SOUNDCARD_NODE_NAME_DECK_2_POSTFADE
                                                        : ODJ_SOUNDCARD_NODE_NAME_UNKNOWN;
    odj_soundcard_node_set_gain(node_named(soundcard, name), kFaderTop - std::clamp(position, 0, kFaderTop));
}

void odj_soundcard_toggle_record(odj_soundcard_t *soundcard) {
    if (soundcard) odj_audio_record_toggle(soundcard->recording_node);
}

void odj_soundcard_handle_deck_event(odj_soundcard_t *soundcard, const odj_control_event_t *event) {
    if (!soundcard || !event) return;
    for (const control_row &row : generation_controls())
        if (row.id == event->id) {
            if (row.action) row.action(soundcard, event->i_val);
            return;
        }
}
