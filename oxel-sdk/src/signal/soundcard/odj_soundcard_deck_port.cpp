// The mixer's side of the decks' mixer port: the decks sit below the mixer and know nothing of its
// nodes, so the mixer registers here what they ask of it: their channel set-up when they link, their
// knobs on its chains, the mixer-wide control events and the post-fade gains. The mixer also runs
// the decks' per-block request step from its audio cycle.
#include <atomic>

#include "oxeldj/controls/hmi/odj_hmi_input.h"
#include "oxeldj/signal/deck/odj_deck_manager.h"
#include "oxeldj/signal/deck/odj_deck_mixer_port.h"
#include "oxeldj/signal/soundcard/odj_soundcard.h"
#include "oxeldj/signal/soundcard/odj_soundcard_dsp.h"
#include "oxeldj/signal/soundcard/odj_soundcard_lifecycle.h"
#include "oxeldj/signal/soundcard/odj_soundcard_test_hooks.h"

namespace {

// ---- A station's channel ---------------------------------------------------------------------------------

// The mixer nodes of a station's channel and the fader input (an HMI input id) that sets its
// post-fade gain. The external station's fader is a preset's; the transport deck has no channel.
struct station_channel {
    odj_soundcard_node_name_t cue;
    odj_soundcard_node_name_t prefade;
    odj_soundcard_node_name_t postfade;
    int fader;
};

station_channel channel_for(odj_deck_station_t station) {
    switch (station) {
    case ODJ_DECK_STATION_1:
        return {ODJ_SOUNDCARD_NODE_NAME_DECK_1_CUE, ODJ_SOUNDCARD_NODE_NAME_DECK_1_PREFADE,
                ODJ_SOUNDCARD_NODE_NAME_DECK_1_POSTFADE, ODJ_HMI_POT_0_CH_1};
    case ODJ_DECK_STATION_2:
        return {ODJ_SOUNDCARD_NODE_NAME_DECK_2_CUE, ODJ_SOUNDCARD_NODE_NAME_DECK_2_PREFADE,
                ODJ_SOUNDCARD_NODE_NAME_DECK_2_POSTFADE, ODJ_HMI_POT_1_CH_2};
    case ODJ_DECK_STATION_EXT:
        return {ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_CUE, ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_PREFADE,
                ODJ_SOUNDCARD_NODE_NAME_UNKNOWN, -1};
    default:
        return {ODJ_SOUNDCARD_NODE_NAME_UNKNOWN, ODJ_SOUNDCARD_NODE_NAME_UNKNOWN, ODJ_SOUNDCARD_NODE_NAME_UNKNOWN, -1};
    }
}

odj_soundcard_t *published() { return odj_soundcard().load(std::memory_order_acquire); }

// A channel's pre-listen send starts muted, at unity.
void mute_cue_at_unity(odj_soundcard_t *soundcard, odj_soundcard_node_name_t name) {
    if (odj_soundcard_node_t *cue = odj_soundcard_get_node_for_name(soundcard, name); cue && cue->dsp_dto) {
        cue->dsp_dto->mute = true;
        cue->dsp_dto->gain = 1.0f;
    }
}

// A DJ deck's channel: the pre-listen send muted at unity, the trim at unity, and the post-fade
// gain where the channel's fader stands.
void set_up_dj_channel(odj_soundcard_t *soundcard, odj_deck_station_t station) {
    const station_channel c = channel_for(station);
    if (c.fader < 0) return;
    mute_cue_at_unity(soundcard, c.cue);
    if (odj_soundcard_node_t *pre = odj_soundcard_get_node_for_name(soundcard, c.prefade); pre && pre->dsp_dto)
        pre->dsp_dto->gain = 1.0f;
    odj_soundcard_apply_channel_fader(soundcard, station == ODJ_DECK_STATION_1 ? 1 : 2,
                                      odj_hmi_input_get_fader_val(c.fader));
}

// The external deck's channel: the pre-listen send muted at unity, the trim and the input at unity.
void set_up_ext_channel(odj_soundcard_t *soundcard) {
    mute_cue_at_unity(soundcard, ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_CUE);
    for (odj_soundcard_node_name_t name :
         {ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_PREFADE, ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_INPUT})
        if (odj_soundcard_node_t *node = odj_soundcard_get_node_for_name(soundcard, name); node && node->dsp_dto)
            node->dsp_dto->gain = 1.0f;
}

// ---- The port ------------------------------------------------------------------------------------------------

bool running() {
    odj_soundcard_t *soundcard = published();
    return soundcard && soundcard->state.load() == ODJ_SOUNDCARD_STATE_RUNNING;
}

void knob(const odj_deck_knob_change_t *change) {
    odj_soundcard_t *soundcard = published();
    if (!soundcard || !change) return;
    const station_channel c = channel_for(change->station);
    odj_soundcard_node_t *node =
        odj_soundcard_get_node_for_name(soundcard, change->node == ODJ_DECK_CHANNEL_CUE ? c.cue : c.prefade);
    switch (change->action) {
    case ODJ_DECK_KNOB_GAIN: odj_soundcard_node_adjust_gain(node, change->steps); break;
    case ODJ_DECK_KNOB_TOGGLE_MUTE:
        if (node && node->dsp_dto && node->dsp_dto->toggle_mute) node->dsp_dto->toggle_mute(node);
        break;
    case ODJ_DECK_KNOB_EQ:
        odj_soundcard_dsp_stage_adjust_knob(odj_soundcard_node_stage_for_type(node, ODJ_SOUNDCARD_DSP_STAGE_TYPE_EQ),
                                            change->knob, change->steps);
        break;
    case ODJ_DECK_KNOB_FILTER:
        odj_soundcard_dsp_stage_adjust_knob(
            odj_soundcard_node_stage_for_type(node, ODJ_SOUNDCARD_DSP_STAGE_TYPE_FILTER), change->knob, change->steps);
        break;
    case ODJ_DECK_KNOB_FILTER_RESET:
        odj_soundcard_dsp_stage_set_knob(odj_soundcard_node_stage_for_type(node, ODJ_SOUNDCARD_DSP_STAGE_TYPE_FILTER),
                                         change->knob, 0.0f);
        break;
    }
}

void mixer_event(const odj_control_event_t *event) {
    odj_soundcard_t *soundcard = published();
    if (!soundcard) return;
    if (odj_soundcard_deck_event_sink_t sink = odj_soundcard_test_hooks().deck_event_sink.load())
        sink(soundcard, event);
}

bool link(odj_deck_t *deck) {
    odj_soundcard_t *soundcard = published();
    if (!soundcard || !deck) return false;
    const bool linked = odj_soundcard_link_deck(soundcard, deck) == ODJ_ERROR_OKAY;
    if (deck->type == ODJ_DECK_TYPE_DJ) set_up_dj_channel(soundcard, deck->station);
    if (deck->type == ODJ_DECK_TYPE_EXTERNAL) set_up_ext_channel(soundcard);
    return linked;
}

double postfade_gain(odj_deck_station_t station) {
    odj_soundcard_t *soundcard = published();
    if (!soundcard) return 1.0;
    const odj_soundcard_dsp_dto_t *dsp =
        odj_soundcard_dto_get_dsp_for_node_name(&soundcard->dto, channel_for(station).postfade);
    return dsp ? double(dsp->gain) : 1.0;
}

constexpr odj_deck_mixer_port_t kPort = {
    .running = running,
    .knob = knob,
    .mixer_event = mixer_event,
    .link = link,
    .forget = odj_soundcard_forget_deck,
    .postfade_gain = postfade_gain,
};

}  // namespace

void odj_soundcard_register_deck_port() {
    odj_deck_set_mixer_port(&kPort);
    odj_soundcard_set_block_step(odj_deck_manager_control_update_cycle);
}
