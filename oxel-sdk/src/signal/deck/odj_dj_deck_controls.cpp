// The DJ deck's control handler: one table of what each control of a station does, the same rows
// for station 1 and station 2. Runs on the control thread every cycle: no allocation, no lock.
#include "oxeldj/signal/deck/odj_dj_deck_controls.h"

#include <iterator>

#include "oxeldj/signal/deck/odj_deck_manager.h"
#include "oxeldj/signal/deck/odj_deck_mixer_port.h"
#include "oxeldj/signal/deck/odj_dj_deck.h"
#include "oxeldj/signal/deck/odj_dj_deck_commands.h"
#include "oxeldj/signal/deck/odj_dj_deck_platter.h"
#include "oxeldj/signal/deck/odj_dj_deck_sync.h"

namespace {

// ---- The station's mixer nodes ---------------------------------------------------------------------------

enum class channel_node { none, prefade, cue };

// A change to a node's chain, handed to the mixer (a missing node, chain or stage changes nothing).
struct mixer_action {
    // Tells a row with a mixer change from one without. The action cannot do that, as its default,
    // gain, is a real action too.
    bool set = false;
    odj_deck_knob_action_t action = ODJ_DECK_KNOB_GAIN;
};
// Turns `set` on together with the action, so a row that names one of the constants below always
// carries a live change.
constexpr mixer_action knob_action(odj_deck_knob_action_t action) { return {true, action}; }
// The action says nothing of where it applies; the row's node does. The same constant serves the
// trim on the prefade node and the PFL trim on the cue node.
constexpr mixer_action adjust_gain = knob_action(ODJ_DECK_KNOB_GAIN);
constexpr mixer_action toggle_mute = knob_action(ODJ_DECK_KNOB_TOGGLE_MUTE);
constexpr mixer_action adjust_eq = knob_action(ODJ_DECK_KNOB_EQ);
constexpr mixer_action adjust_filter = knob_action(ODJ_DECK_KNOB_FILTER);
constexpr mixer_action reset_filter = knob_action(ODJ_DECK_KNOB_FILTER_RESET);

// ---- Tempo and sync ------------------------------------------------------------------------------------------

// With global sync on, the common BPM moves; a deck that can sync moves its own BPM; any other
// deck moves its pitch.
void move_tempo(odj_deck_t *deck, int steps, double bpm_per_step, double pitch_per_step) {
    // The global case is tested first, so while it is on, a turn on either station moves the one
    // shared BPM and the deck's own `can_sync` is not looked at.
    if (odj_deck_manager()->sync.active)
        odj_deck_manager_update_sync_bpm(bpm_per_step * steps);
    else if (deck->can_sync)
        odj_dj_deck_offset_sync_bpm(deck, bpm_per_step * steps);
    else
        odj_dj_deck_offset_pitch_setting(deck, pitch_per_step * steps);
}

// Three steps make 3.0 BPM on the synced paths, or 0.03 on the pitch setting. Negative steps go
// the other way through the same product.
void tempo(odj_deck_t *deck, int steps) { move_tempo(deck, steps, 1.0, 0.01); }
// Finer by a factor of 100 in BPM but only 10 in pitch: three steps make 0.03 BPM or 0.003 of
// pitch setting.
void tempo_fine(odj_deck_t *deck, int steps) { move_tempo(deck, steps, 0.01, 0.001); }

// Through the deck's operation: a deck without one (the earlier generation's) keeps its factor.
void sync_mult(odj_deck_t *deck, int steps) {
    odj_dj_deck_state_t *s = odj_dj_deck_state(deck);
    // Both tests come before the turn is counted, so a deck that cannot sync leaves its counter as
    // it was.
    if (!s || !deck->can_sync) return;
    // The counter lives in the deck state, passed by address, so a turn can build up over several
    // events. Only a factor above zero is a new setting to request. The operation's pointer is
    // tested last, after the counter has had the steps.
    if (const float factor = odj_deck_sync_mult_turn(&s->sync_mult_ui_counter, deck->sync_factor, steps);
        factor > 0.0f && deck->request_sync_mult)
        deck->request_sync_mult(deck, factor);
}

// The step count is ignored: each event flips the switch once, whatever value it brings. The
// switch is one of the deck's control settings, not a command, so it changes here at once without
// taking the command slot.
void toggle_quantize(odj_deck_t *deck, int) { deck->controls.discon_quantize = !deck->controls.discon_quantize; }

using deck_action = void (*)(odj_deck_t *deck, int steps);

// ---- The table --------------------------------------------------------------------------------------------

struct platter_move {
    // Marks a row that posts a platter request. The default type, START_MOTOR, is a request in its
    // own right, so the type alone cannot mean "nothing to post".
    bool post = false;
    odj_deck_control_platter_request_type_t type = ODJ_DECK_PLATTER_REQUEST_START_MOTOR;
    bool spin_up = false;
    bool spin_down = false;
};
// Sets `post` along with the type. The two spin flags are handed on unchanged when the request is
// posted; in the table only play/pause sets one, `spin_down`.
constexpr platter_move platter(odj_deck_control_platter_request_type_t type, bool spin_up = false,
                               bool spin_down = false) {
    return {true, type, spin_up, spin_down};
}

// Needs no flag of its own, unlike the mixer and platter parts: the kind NONE already stands for
// no command, and odj_dj_deck_command_request refuses it.
struct command_move {
    odj_deck_control_command_request_state_t kind = ODJ_DECK_COMMAND_REQUEST_NONE;
    // Multiplies the event's steps before they enter the slot, so one step of an ALT control with
    // scale 10 arrives as 10. The kind's step threshold is applied later, on the pipeline thread,
    // to the scaled number.
    int step_scale = 1;
    int hotcue = 0;
};
constexpr command_move command(odj_deck_control_command_request_state_t kind, int step_scale = 1) {
    return {kind, step_scale, 0};
}
// The number travels in its own field beside the steps, since performing a hot cue reads the
// number and ignores the step count.
constexpr command_move hotcue(int number) { return {ODJ_DECK_COMMAND_REQUEST_HOTCUE, 1, number}; }

// What one control does, in order: the mixer change, the platter request, the command (placed
// only when the slot is free, whatever became of the platter request), the deck's own action.
struct control_row {
    // The two ids are alternatives: a deck matches on the one for its own station. All that
    // follows in the row is shared by both stations, so a change to a row changes both.
    odj_control_id_t station_1;
    odj_control_id_t station_2;
    channel_node node = channel_node::none;
    mixer_action mixer;
    // Index of the knob on the node's chain, passed with every mixer change. Rows for gain and
    // mute leave it at 0.
    int knob = 0;
    platter_move platter;
    command_move command;
    // Called with the event's raw steps; the command's `step_scale` has no part in it. Null means
    // the row has no such action.
    deck_action deck = nullptr;
    bool blocks = false;  // the event is marked consumed
};

constexpr int kEqLo = 0, kEqMid = 1, kEqHi = 2;
// The same index as the FILTER_0 row's knob, so the reset is addressed to the knob that control
// turns.
constexpr int kCutoff = 0;

// Ids of the station missing here (loop on/off/end, quantize value, effects, pause, hot cues 8-15)
// do nothing.
constexpr control_row kControls[] = {
    {.station_1 = ODJ_DECK_1_CONTROL_TRIM,
     .station_2 = ODJ_DECK_2_CONTROL_TRIM,
     .node = channel_node::prefade,
     .mixer = adjust_gain,
     .blocks = true},
    {.station_1 = ODJ_DECK_1_CONTROL_EQ_LO,
     .station_2 = ODJ_DECK_2_CONTROL_EQ_LO,
     .node = channel_node::prefade,
     .mixer = adjust_eq,
     .knob = kEqLo},
    {.station_1 = ODJ_DECK_1_CONTROL_EQ_MID,
     .station_2 = ODJ_DECK_2_CONTROL_EQ_MID,
     .node = channel_node::prefade,
     .mixer = adjust_eq,
     .knob = kEqMid},
    {.station_1 = ODJ_DECK_1_CONTROL_EQ_HI,
     .station_2 = ODJ_DECK_2_CONTROL_EQ_HI,
     .node = channel_node::prefade,
     .mixer = adjust_eq,
     .knob = kEqHi},
    {.station_1 = ODJ_DECK_1_CONTROL_FILTER_0,
     .station_2 = ODJ_DECK_2_CONTROL_FILTER_0,
     .node = channel_node::prefade,
     .mixer = adjust_filter,
     .knob = 0},
    {.station_1 = ODJ_DECK_1_CONTROL_FILTER_1,
     .station_2 = ODJ_DECK_2_CONTROL_FILTER_1,
     .node = channel_node::prefade,
     .mixer = adjust_filter,
     .knob = 1},
    {.station_1 = ODJ_DECK_1_CONTROL_FILTER_2,
     .station_2 = ODJ_DECK_2_CONTROL_FILTER_2,
     .node = channel_node::prefade,
     .mixer = adjust_filter,
     .knob = 2},
    {.station_1 = ODJ_DECK_1_CONTROL_FILTER_RESET,
     .station_2 = ODJ_DECK_2_CONTROL_FILTER_RESET,
     .node = channel_node::prefade,
     .mixer = reset_filter,
     .knob = kCutoff},
    {.station_1 = ODJ_DECK_1_CONTROL_PFL_TRIM,
     .station_2 = ODJ_DECK_2_CONTROL_PFL_TRIM,
     .node = channel_node::cue,
     .mixer = adjust_gain,
     .blocks = true},
    {.station_1 = ODJ_DECK_1_CONTROL_PFL_TOGGLE_MUTE,
     .station_2 = ODJ_DECK_2_CONTROL_PFL_TOGGLE_MUTE,
     .node = channel_node::cue,
     .mixer = toggle_mute,
     .blocks = true},
    {.station_1 = ODJ_DECK_1_CONTROL_LOOP_TOGGLE,
     .station_2 = ODJ_DECK_2_CONTROL_LOOP_TOGGLE,
     .command = command(ODJ_DECK_COMMAND_REQUEST_TOGGLE_LOOP)},
    {.station_1 = ODJ_DECK_1_CONTROL_LOOP_START,
     .station_2 = ODJ_DECK_2_CONTROL_LOOP_START,
     .command = command(ODJ_DECK_COMMAND_REQUEST_MOVE_LOOP)},
    {.station_1 = ODJ_DECK_1_CONTROL_LOOP_START_ALT,
     .station_2 = ODJ_DECK_2_CONTROL_LOOP_START_ALT,
     .command = command(ODJ_DECK_COMMAND_REQUEST_MOVE_LOOP, 10)},
    {.station_1 = ODJ_DECK_1_CONTROL_LOOP_LENGTH,
     .station_2 = ODJ_DECK_2_CONTROL_LOOP_LENGTH,
     .command = command(ODJ_DECK_COMMAND_REQUEST_RESIZE_LOOP)},
    {.station_1 = ODJ_DECK_1_CONTROL_LOOP_LENGTH_ALT,
     .station_2 = ODJ_DECK_2_CONTROL_LOOP_LENGTH_ALT,
     .command = command(ODJ_DECK_COMMAND_REQUEST_RESIZE_LOOP, 10)},
    {.station_1 = ODJ_DECK_1_CONTROL_LOOP_RESET_TO_START,
     .station_2 = ODJ_DECK_2_CONTROL_LOOP_RESET_TO_START,
     .command = command(ODJ_DECK_COMMAND_REQUEST_JUMP_TO_LOOP_START)},
    {.station_1 = ODJ_DECK_1_CONTROL_QUANT_TOGGLE,
     .station_2 = ODJ_DECK_2_CONTROL_QUANT_TOGGLE,
     .deck = toggle_quantize},
    {.station_1 = ODJ_DECK_1_CONTROL_SKIP,
     .station_2 = ODJ_DECK_2_CONTROL_SKIP,
     .command = command(ODJ_DECK_COMMAND_REQUEST_SKIP)},
    {.station_1 = ODJ_DECK_1_CONTROL_SKIP_ALT,
     .station_2 = ODJ_DECK_2_CONTROL_SKIP_ALT,
     .command = command(ODJ_DECK_COMMAND_REQUEST_SKIP, 10)},
    {.station_1 = ODJ_DECK_1_CONTROL_SKIP_LENGTH,
     .station_2 = ODJ_DECK_2_CONTROL_SKIP_LENGTH,
     .command = command(ODJ_DECK_COMMAND_REQUEST_CHANGE_SKIP_LENGTH)},
    {.station_1 = ODJ_DECK_1_CONTROL_SKIP_SET_ORIGIN,
     .station_2 = ODJ_DECK_2_CONTROL_SKIP_SET_ORIGIN,
     .command = command(ODJ_DECK_COMMAND_REQUEST_SET_SKIP_ORIGIN)},
    {.station_1 = ODJ_DECK_1_CONTROL_SKIP_RESET_TO_ORIGIN,
     .station_2 = ODJ_DECK_2_CONTROL_SKIP_RESET_TO_ORIGIN,
     .command = command(ODJ_DECK_COMMAND_REQUEST_JUMP_TO_SKIP_ORIGIN)},
    {.station_1 = ODJ_DECK_1_CONTROL_SYNC_MULT, .station_2 = ODJ_DECK_2_CONTROL_SYNC_MULT, .deck = sync_mult},
    {.station_1 = ODJ_DECK_1_CONTROL_SCRUB,
     .station_2 = ODJ_DECK_2_CONTROL_SCRUB,
     .platter = platter(ODJ_DECK_PLATTER_REQUEST_SCRUB)},
    {.station_1 = ODJ_DECK_1_CONTROL_SCRUB_ALT_0,
     .station_2 = ODJ_DECK_2_CONTROL_SCRUB_ALT_0,
     .platter = platter(ODJ_DECK_PLATTER_REQUEST_SCRUB_ALT_0)},
    {.station_1 = ODJ_DECK_1_CONTROL_SCRUB_ALT_1,
     .station_2 = ODJ_DECK_2_CONTROL_SCRUB_ALT_1,
     .platter = platter(ODJ_DECK_PLATTER_REQUEST_SCRUB_ALT_1)},
    {.station_1 = ODJ_DECK_1_CONTROL_TEMPO, .station_2 = ODJ_DECK_2_CONTROL_TEMPO, .deck = tempo},
    {.station_1 = ODJ_DECK_1_CONTROL_TEMPO_FINE, .station_2 = ODJ_DECK_2_CONTROL_TEMPO_FINE, .deck = tempo_fine},
    {.station_1 = ODJ_DECK_1_CONTROL_PLAY_PAUSE,
     .station_2 = ODJ_DECK_2_CONTROL_PLAY_PAUSE,
     .platter = platter(ODJ_DECK_PLATTER_REQUEST_TOGGLE_MOTOR, false, true)},
    {.station_1 = ODJ_DECK_1_CONTROL_CUE_START,
     .station_2 = ODJ_DECK_2_CONTROL_CUE_START,
     .platter = platter(ODJ_DECK_PLATTER_REQUEST_START_MOTOR),
     .command = command(ODJ_DECK_COMMAND_REQUEST_CUE_START)},
    {.station_1 = ODJ_DECK_1_CONTROL_CUE_END,
     .station_2 = ODJ_DECK_2_CONTROL_CUE_END,
     .command = command(ODJ_DECK_COMMAND_REQUEST_CUE_END)},
    {.station_1 = ODJ_DECK_1_CONTROL_CUE_NEXT,
     .station_2 = ODJ_DECK_2_CONTROL_CUE_NEXT,
     .platter = platter(ODJ_DECK_PLATTER_REQUEST_STOP_MOTOR),
     .command = command(ODJ_DECK_COMMAND_REQUEST_NEXT_CUEPOINT)},
    {.station_1 = ODJ_DECK_1_CONTROL_CUE_SET,
     .station_2 = ODJ_DECK_2_CONTROL_CUE_SET,
     .command = command(ODJ_DECK_COMMAND_REQUEST_SET_CUEPOINT)},
    {.station_1 = ODJ_DECK_1_CONTROL_HOTCUE_0,
     .station_2 = ODJ_DECK_2_CONTROL_HOTCUE_0,
     .platter = platter(ODJ_DECK_PLATTER_REQUEST_START_MOTOR),
     .command = hotcue(0)},
    {.station_1 = ODJ_DECK_1_CONTROL_HOTCUE_1,
     .station_2 = ODJ_DECK_2_CONTROL_HOTCUE_1,
     .platter = platter(ODJ_DECK_PLATTER_REQUEST_START_MOTOR),
     .command = hotcue(1)},
    {.station_1 = ODJ_DECK_1_CONTROL_HOTCUE_2,
     .station_2 = ODJ_DECK_2_CONTROL_HOTCUE_2,
     .platter = platter(ODJ_DECK_PLATTER_REQUEST_START_MOTOR),
     .command = hotcue(2)},
    {.station_1 = ODJ_DECK_1_CONTROL_HOTCUE_3,
     .station_2 = ODJ_DECK_2_CONTROL_HOTCUE_3,
     .platter = platter(ODJ_DECK_PLATTER_REQUEST_START_MOTOR),
     .command = hotcue(3)},
    {.station_1 = ODJ_DECK_1_CONTROL_HOTCUE_4,
     .station_2 = ODJ_DECK_2_CONTROL_HOTCUE_4,
     .platter = platter(ODJ_DECK_PLATTER_REQUEST_START_MOTOR),
     .command = hotcue(4)},
    {.station_1 = ODJ_DECK_1_CONTROL_HOTCUE_5,
     .station_2 = ODJ_DECK_2_CONTROL_HOTCUE_5,
     .platter = platter(ODJ_DECK_PLATTER_REQUEST_START_MOTOR),
     .command = hotcue(5)},
    {.station_1 = ODJ_DECK_1_CONTROL_HOTCUE_6,
     .station_2 = ODJ_DECK_2_CONTROL_HOTCUE_6,
     .platter = platter(ODJ_DECK_PLATTER_REQUEST_START_MOTOR),
     .command = hotcue(6)},
    {.station_1 = ODJ_DECK_1_CONTROL_HOTCUE_7,
     .station_2 = ODJ_DECK_2_CONTROL_HOTCUE_7,
     .platter = platter(ODJ_DECK_PLATTER_REQUEST_START_MOTOR),
     .command = hotcue(7)},
};

// The distance between a control's two ids, measured on the fade control, which has no row here.
// The check below holds each row to it, so it depends on both stations' ids being laid out in the
// same order.
constexpr int kStationStride = ODJ_DECK_2_CONTROL_FADE - ODJ_DECK_1_CONTROL_FADE;
// The lambda runs at compile time, so a misplaced or mismatched row stops the build instead of
// acting on the wrong control. A new row must be put in by its station 1 id, not appended at the
// end.
static_assert([] {
    for (size_t i = 0; i < std::size(kControls); ++i) {
        const control_row &r = kControls[i];
        // Each row names the same control at both stations, in id order, once.
        if (r.station_2 - r.station_1 != kStationStride) return false;
        // A control with an id beyond hot cue 7 needs this upper bound raised before its row will
        // compile.
        if (r.station_1 < ODJ_DECK_1_CONTROL_TRIM || r.station_1 > ODJ_DECK_1_CONTROL_HOTCUE_7) return false;
        // The comparison is strict, so a repeated id fails as well as one out of order. With the
        // fixed stride this makes the station 2 ids unique too, and the first match in row_for is
        // the only one.
        if (i > 0 && kControls[i - 1].station_1 >= r.station_1) return false;
        // A mixer change names its node, and only a mixer change does.
        if (r.mixer.set != (r.node != channel_node::none)) return false;
        // Hot cue n sits on the control of hot cue n.
        if (r.command.kind == ODJ_DECK_COMMAND_REQUEST_HOTCUE &&
            r.command.hotcue != r.station_1 - ODJ_DECK_1_CONTROL_HOTCUE_0)
            return false;
    }
    return true;
}());

// Matches on station and id together: a station 1 deck given a station 2 id finds nothing, and
// neither does a deck at any other station. The pointer refers to the static table, so it stays
// valid.
const control_row *row_for(odj_deck_station_t station, int id) {
    for (const control_row &row : kControls)
        if ((station == ODJ_DECK_STATION_1 && row.station_1 == id) ||
            (station == ODJ_DECK_STATION_2 && row.station_2 == id))
            return &row;
    return nullptr;
}

// Carries out the event's row; without `requests`, a row that places a platter request or a
// command is left alone (false). True when the row was carried out.
bool handle_row(odj_deck_t *deck, const odj_control_event_t *event, bool requests) {
    const odj_deck_mixer_port_t *mixer = odj_deck_mixer_port();
    // While the mixer reloads a preset its nodes are being rebuilt.
    if (!mixer || !mixer->running()) return false;
    const control_row *row = row_for(deck->station, event->id);
    if (!row) return false;
    // Decided before anything is carried out, so a refused row has no partial effect. The trims,
    // EQ, filter, mute, tempo, sync factor and quantize rows pass; cue start, which has both a
    // platter request and a command, does not.
    if (!requests && (row->platter.post || row->command.kind != ODJ_DECK_COMMAND_REQUEST_NONE)) return false;
    const int steps = event->i_val;
    if (row->mixer.set) {
        const odj_deck_knob_change_t change = {
            .station = deck->station,
            .node = row->node == channel_node::cue ? ODJ_DECK_CHANNEL_CUE : ODJ_DECK_CHANNEL_PREFADE,
            .action = row->mixer.action,
            .knob = row->knob,
            .steps = steps,
        };
        // The change is a local of this block, so its address is good only for the length of the
        // call.
        mixer->knob(&change);
    }
    // Posted ahead of the command: cue start asks for the motor to start and then for the cue, cue
    // next asks for it to stop and then for the next cue point.
    if (row->platter.post)
        odj_dj_deck_post_platter_request(deck, row->platter.type, row->platter.spin_up, row->platter.spin_down, steps);
    // The result is dropped. If the slot is still taken, the command and its steps are gone, and
    // the event still counts as carried out. With a free slot, -2 steps on the ALT skip are placed
    // as -20.
    if (row->command.kind != ODJ_DECK_COMMAND_REQUEST_NONE)
        odj_dj_deck_command_request(deck, row->command.kind, row->command.step_scale * steps, row->command.hotcue);
    if (row->deck) row->deck(deck, steps);
    // The event is the control thread's own slot in its deck ring, handed over read-only.
    if (row->blocks) const_cast<odj_control_event_t *>(event)->blocked = true;
    // Means that a row was found and allowed, not that the mixer, platter or command slot took
    // what it was given.
    return true;
}

// The handler installed on the deck. It allows requests, so all rows are open to it, and it drops
// the result because the handler returns nothing.
void _handle_controls(odj_deck_t *deck, const odj_control_event_t *event) { (void)handle_row(deck, event, true); }

}  // namespace

// For rows that touch only the mixer or the deck's own settings. False covers three cases alike:
// the mixer is not running, the id has no row for this station, or the row needs a platter request
// or a command.
bool odj_deck_dj_handle_shared_controls(odj_deck_t *deck, const odj_control_event_t *event) {
    return handle_row(deck, event, false);
}

// A deck without DJ state skips the counter but still gets the handler; sync_mult checks for the
// missing state itself.
void odj_deck_dj_init_controls(odj_deck_t *deck) {
    if (odj_dj_deck_state_t *s = odj_dj_deck_state(deck)) s->sync_mult_ui_counter = 0;
    // Stored last and with release order, so a thread that loads the pointer with acquire also
    // sees the counter already at zero.
    deck->handle_control_event.store(_handle_controls, std::memory_order_release);
}
