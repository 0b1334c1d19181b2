// The DJ deck's control handler: what each control of a station does to the station's mixer
// channel, the platter ring and the command slot, at both stations; tempo and the sync multiplier;
// a busy command slot; a mixer that is not running. Decks are loaded through the manager and run
// in lockstep with a mixer until RUNNING; the handler's effects are then read before any block
// takes them.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <vector>

#include "oxeldj/signal/deck/odj_deck_manager.h"
#include "oxeldj/signal/deck/odj_deck_test_hooks.h"
#include "oxeldj/signal/deck/odj_dj_deck.h"
#include "oxeldj/signal/deck/odj_dj_deck_sync.h"
#include "oxeldj/signal/soundcard/odj_soundcard_dsp.h"
#include "oxeldj/system/odj_generation.h"
#include "signal/dj_deck_rig.h"
#include "support/odj_alloc_hook.h"

namespace odj_dj_deck_test {
namespace {

// Turns a station's controls through the deck's handler and checks what each one leaves behind:
// changed values in the mixer channel, a request in the platter ring, a command in the slot, a new
// tempo. The fixture keeps a mixer rig, and load() adds a deck through the manager and runs blocks
// until it is RUNNING. After that send() calls the handler with no block in between, so requests
// and commands are still waiting when they are read. Since no block clears them, retire() has to
// empty the slot before the next control is tried. The mixer, the deck manager and the stations
// are shared state, so fresh_system() resets them before each test.
constexpr int kStationStride = ODJ_DECK_2_CONTROL_FADE - ODJ_DECK_1_CONTROL_FADE;
constexpr float kKnobTol = 1e-5f;

// The same control at the deck's station (tables name station 1's).
odj_control_id_t at(odj_deck_station_t station, odj_control_id_t station_1_id) {
    // Both stations list their controls in the same order, so a fixed distance, taken between the
    // two fade controls, leads from a control of station 1 to the same one of station 2.
    return station == ODJ_DECK_STATION_2 ? odj_control_id_t(station_1_id + kStationStride) : station_1_id;
}

// A BPM of 0 without a beat grid makes a deck that cannot sync; a BPM without a grid makes one
// that can sync but has no set BPM. The tempo cases depend on this difference.
SongShape cued_song(float bpm, bool grid = true) {
    SongShape shape;
    shape.frames = 44100 * 5;
    shape.bpm = bpm;
    shape.beat_grid = grid;
    // Two cues only, while the table sends the hot cues 0 to 7: the handler posts a hot cue
    // without looking whether the song has it.
    shape.cues = {44100, 88200};
    return shape;
}

// The values of a station's channel the controls turn.
struct Mixer {
    // All are floats, the mute included (0 or 1), so that one type of member pointer can name
    // whichever value a control changes.
    float gain, cue_gain, cue_mute, eq_lo, eq_mid, eq_hi, cutoff, resonance;
};

void expect_same(const Mixer &want, const Mixer &got) {
    // A new member of Mixer has to be added to this list as well, or changes to it go unnoticed.
    for (float Mixer::*v : {&Mixer::gain, &Mixer::cue_gain, &Mixer::cue_mute, &Mixer::eq_lo, &Mixer::eq_mid,
                            &Mixer::eq_hi, &Mixer::cutoff, &Mixer::resonance})
        EXPECT_NEAR(got.*v, want.*v, kKnobTol);
}

struct PlatterWant {
    // False by default, so a case that names no platter request demands that none is posted.
    bool posted = false;
    odj_deck_control_platter_request_type_t type = ODJ_DECK_PLATTER_REQUEST_START_MOTOR;
    bool spin_up = false;
    bool spin_down = false;
};
constexpr PlatterWant request(odj_deck_control_platter_request_type_t type, bool spin_up = false,
                              bool spin_down = false) {
    return {true, type, spin_up, spin_down};
}

struct CommandWant {
    // NONE by default: a case without a command demands that the slot stays empty.
    odj_deck_control_command_request_state_t kind = ODJ_DECK_COMMAND_REQUEST_NONE;
    int i_val = 0;
    int hotcue = 0;
};
constexpr CommandWant command(odj_deck_control_command_request_state_t kind, int i_val, int hotcue = 0) {
    return {kind, i_val, hotcue};
}

class DjDeckControls : public DjDeckTest {
protected:
    void SetUp() override {
        DjDeckTest::SetUp();
        fresh_system();
    }
    void TearDown() override {
        // The rig is released before the base class takes down what lies beneath it.
        rig_.reset();
        DjDeckTest::TearDown();
    }

    // A running mixer whose station channels are as the factory presets make them (an EQ and a
    // filter on each prefade), no decks, sync preferred.
    void fresh_system() {
        // The old rig goes first, so the manager and the stations are reset without a mixer still
        // running on them. The tempo cases call this once more for each row, which is why it does
        // not rely on SetUp having just run.
        rig_.reset();
        odj_deck_manager_reset_for_test();
        // Clears a launcher hook that an earlier test may have set, so the manager starts in its
        // ordinary way.
        odj_deck_test_hooks().manager_launcher = nullptr;
        odj_dj_deck_reset_stations_for_test();
        rig_ = std::make_unique<DjDeckRig>();
        ASSERT_TRUE(rig_->ok());
        odj_soundcard_dto_t *dto = &rig_->soundcard()->dto;
        // The stage types and ids have to be written before the DSP states are made from them in
        // the loop below; otherwise stage() would look for an EQ and a filter the channel was not
        // built with.
        for (int name : {ODJ_SOUNDCARD_NODE_NAME_DECK_1_PREFADE, ODJ_SOUNDCARD_NODE_NAME_DECK_2_PREFADE}) {
            odj_soundcard_dsp_dto_t *dsp = odj_soundcard_dto_get_dsp_for_node_name(dto, name);
            dsp->stages[0].type = ODJ_SOUNDCARD_DSP_STAGE_TYPE_EQ;
            dsp->stages[0].id = ODJ_SOUNDCARD_DSP_STAGE_ID_EQ_3_4P;
            dsp->stages[1].type = ODJ_SOUNDCARD_DSP_STAGE_TYPE_FILTER;
            dsp->stages[1].id = ODJ_SOUNDCARD_DSP_STAGE_ID_FILT_BI;
        }
        for (int name : {ODJ_SOUNDCARD_NODE_NAME_DECK_1_PREFADE, ODJ_SOUNDCARD_NODE_NAME_DECK_1_CUE,
                         ODJ_SOUNDCARD_NODE_NAME_DECK_2_PREFADE, ODJ_SOUNDCARD_NODE_NAME_DECK_2_CUE})
            odj_soundcard_put_dsp_state_for_dto(odj_soundcard_dto_get_dsp_for_node_name(dto, name));
    }

    // A deck loaded at `station` through the manager and run with the mixer until it is RUNNING.
    odj_deck_t *load(odj_deck_station_t station, const SongShape &shape) {
        // Null means that the deck was refused or did not reach RUNNING within the rig's blocks;
        // callers assert on it before using the deck.
        odj_deck_t *deck = odj_deck_manager_add_deck(ODJ_DECK_TYPE_DJ, station, make_song(shape), 10);
        if (!deck || !rig_->blocks_until([&] { return deck->status.load() == ODJ_DECK_STATUS_RUNNING; }))
            return nullptr;
        return deck;
    }

    // The event as the control thread hands it over; returned with what the handler marked.
    static odj_control_event_t send(odj_deck_t *deck, odj_control_id_t id, int steps) {
        odj_control_event_t event = odj_test::event(id, steps);
        // The handler works on this local event and may mark it as blocked; the copy returned
        // carries the mark to the test.
        deck->handle_control_event.load()(deck, &event);
        return event;
    }

    odj_soundcard_node_t *node(odj_deck_station_t station, bool cue) {
        const bool first = station == ODJ_DECK_STATION_1;
        const int name =
            cue ? (first ? ODJ_SOUNDCARD_NODE_NAME_DECK_1_CUE : ODJ_SOUNDCARD_NODE_NAME_DECK_2_CUE)
                : (first ? ODJ_SOUNDCARD_NODE_NAME_DECK_1_PREFADE : ODJ_SOUNDCARD_NODE_NAME_DECK_2_PREFADE);
        return odj_soundcard_get_node_for_name(rig_->soundcard(), name);
    }
    odj_soundcard_dsp_stage_dto_t *stage(odj_deck_station_t station, int type) {
        // The EQ and the filter sit on the prefade node only, so stages are looked up there and
        // not on the cue node.
        return odj_soundcard_node_stage_for_type(node(station, false), type);
    }

    Mixer mixer(odj_deck_station_t station) {
        odj_soundcard_dsp_dto_t *pre = node(station, false)->dsp_dto;
        odj_soundcard_dsp_dto_t *cue = node(station, true)->dsp_dto;
        odj_soundcard_dsp_stage_dto_t *eq = stage(station, ODJ_SOUNDCARD_DSP_STAGE_TYPE_EQ);
        odj_soundcard_dsp_stage_dto_t *filter = stage(station, ODJ_SOUNDCARD_DSP_STAGE_TYPE_FILTER);
        // The order must follow the members of Mixer: the EQ's knobs 0 to 2 are low, mid and high,
        // and the filter's knobs 0 and 2 are cutoff and resonance.
        return {pre->gain,  cue->gain,  cue->mute ? 1.0f : 0.0f, eq->knob_0,
                eq->knob_1, eq->knob_2, filter->knob_0,          filter->knob_2};
    }
    // Gains 1, cue muted (as the deck starts), a flat EQ, the filter half open towards high-pass.
    void reset_mixer(odj_deck_station_t station) {
        // The starting values that the results in the control table are counted from; changing one
        // here means working out the table's values again.
        node(station, false)->dsp_dto->gain = 1.0f;
        node(station, true)->dsp_dto->gain = 1.0f;
        node(station, true)->dsp_dto->mute = true;
        odj_soundcard_dsp_stage_dto_t *eq = stage(station, ODJ_SOUNDCARD_DSP_STAGE_TYPE_EQ);
        eq->knob_0 = eq->knob_1 = eq->knob_2 = 1.0f;
        odj_soundcard_dsp_stage_dto_t *filter = stage(station, ODJ_SOUNDCARD_DSP_STAGE_TYPE_FILTER);
        filter->knob_0 = 0.5f;
        filter->knob_2 = 0.0f;
    }

    // The platter requests posted since the ring's write index was `from`.
    static std::vector<odj_deck_control_platter_request_t *> posted_since(odj_deck_t *deck, int from) {
        std::vector<odj_deck_control_platter_request_t *> out;
        // Walks the ring from the remembered index up to the write index and wraps at the end:
        // from the last slot with one request posted, it takes that slot and stops at 0. Equal
        // indexes mean that nothing was posted, so a test must not post a whole ring's worth
        // between the two readings.
        for (int i = from; i != deck->platter_req_write_index; i = (i + 1) % ODJ_DECK_PLATTER_REQUEST_SLOTS)
            out.push_back(&deck->platter_reqs[i]);
        return out;
    }
    // What the pipeline thread does with requests and commands, without performing them.
    static void retire(odj_deck_t *deck) {
        // Only new requests are marked as received; slots in another phase keep it. The write
        // index stays where it is, so callers read it again before the next control.
        for (odj_deck_control_platter_request_t &slot : deck->platter_reqs)
            if (slot.phase.load() == ODJ_DECK_PLATTER_REQUEST_PHASE_NEW)
                slot.phase = ODJ_DECK_PLATTER_REQUEST_PHASE_RECEIVED;
        deck->command_req.state = ODJ_DECK_COMMAND_REQUEST_NONE;
    }

    std::unique_ptr<DjDeckRig> rig_;
};

// ---- Each control ----------------------------------------------------------------------------------

struct ControlCase {
    odj_control_id_t id;  // station 1's; the same control of station 2 is checked as well
    int steps;
    // Left null when a control must not move any mixer value; both channels are then expected to
    // stay as reset.
    float Mixer::*changes = nullptr;  // the one value of the station's channel that changes
    float to = 0.0f;
    PlatterWant platter = {};
    CommandWant command = {};
    // Whether the handler marks the event as blocked, which in this table it does for the two
    // trims and the cue mute.
    bool blocked = false;
    bool flips_quantize = false;
};

// The results count from the values of reset_mixer. An EQ step is 0.09729: ten up from 1 give
// 1.9729, ten down 0.0271. Ten steps move a trim by 0.28, the cutoff by 0.11 and the resonance by
// 0.19. The ALT forms of loop start, loop length and skip multiply the steps by ten, so -2 becomes
// -20, while the platter requests carry the steps unchanged. A control that starts or stops the
// motor and also moves the head has both a platter request and a command.
const ControlCase kControlCases[] = {
    {.id = ODJ_DECK_1_CONTROL_TRIM, .steps = 10, .changes = &Mixer::gain, .to = 1.28f, .blocked = true},
    {.id = ODJ_DECK_1_CONTROL_EQ_LO, .steps = 10, .changes = &Mixer::eq_lo, .to = 1.9729f},
    {.id = ODJ_DECK_1_CONTROL_EQ_MID, .steps = -10, .changes = &Mixer::eq_mid, .to = 0.0271f},
    {.id = ODJ_DECK_1_CONTROL_EQ_HI, .steps = 1, .changes = &Mixer::eq_hi, .to = 1.09729f},
    {.id = ODJ_DECK_1_CONTROL_FILTER_0, .steps = 10, .changes = &Mixer::cutoff, .to = 0.61f},
    {.id = ODJ_DECK_1_CONTROL_FILTER_1, .steps = 10},  // the filter has no knob 1 to move
    {.id = ODJ_DECK_1_CONTROL_FILTER_2, .steps = 10, .changes = &Mixer::resonance, .to = 0.19f},
    {.id = ODJ_DECK_1_CONTROL_FILTER_RESET, .steps = 1, .changes = &Mixer::cutoff, .to = 0.0f},
    {.id = ODJ_DECK_1_CONTROL_PFL_TRIM, .steps = 10, .changes = &Mixer::cue_gain, .to = 1.28f, .blocked = true},
    {.id = ODJ_DECK_1_CONTROL_PFL_TOGGLE_MUTE, .steps = 1, .changes = &Mixer::cue_mute, .to = 0.0f, .blocked = true},
    {.id = ODJ_DECK_1_CONTROL_LOOP_TOGGLE, .steps = 1, .command = command(ODJ_DECK_COMMAND_REQUEST_TOGGLE_LOOP, 1)},
    {.id = ODJ_DECK_1_CONTROL_LOOP_START, .steps = 3, .command = command(ODJ_DECK_COMMAND_REQUEST_MOVE_LOOP, 3)},
    {.id = ODJ_DECK_1_CONTROL_LOOP_START_ALT, .steps = -2, .command = command(ODJ_DECK_COMMAND_REQUEST_MOVE_LOOP, -20)},
    {.id = ODJ_DECK_1_CONTROL_LOOP_LENGTH, .steps = 1, .command = command(ODJ_DECK_COMMAND_REQUEST_RESIZE_LOOP, 1)},
    {.id = ODJ_DECK_1_CONTROL_LOOP_LENGTH_ALT,
     .steps = 2,
     .command = command(ODJ_DECK_COMMAND_REQUEST_RESIZE_LOOP, 20)},
    {.id = ODJ_DECK_1_CONTROL_LOOP_RESET_TO_START,
     .steps = 1,
     .command = command(ODJ_DECK_COMMAND_REQUEST_JUMP_TO_LOOP_START, 1)},
    {.id = ODJ_DECK_1_CONTROL_QUANT_TOGGLE, .steps = 1, .flips_quantize = true},
    {.id = ODJ_DECK_1_CONTROL_SKIP, .steps = -3, .command = command(ODJ_DECK_COMMAND_REQUEST_SKIP, -3)},
    {.id = ODJ_DECK_1_CONTROL_SKIP_ALT, .steps = 1, .command = command(ODJ_DECK_COMMAND_REQUEST_SKIP, 10)},
    {.id = ODJ_DECK_1_CONTROL_SKIP_LENGTH,
     .steps = -1,
     .command = command(ODJ_DECK_COMMAND_REQUEST_CHANGE_SKIP_LENGTH, -1)},
    {.id = ODJ_DECK_1_CONTROL_SKIP_SET_ORIGIN,
     .steps = 1,
     .command = command(ODJ_DECK_COMMAND_REQUEST_SET_SKIP_ORIGIN, 1)},
    {.id = ODJ_DECK_1_CONTROL_SKIP_RESET_TO_ORIGIN,
     .steps = 1,
     .command = command(ODJ_DECK_COMMAND_REQUEST_JUMP_TO_SKIP_ORIGIN, 1)},
    {.id = ODJ_DECK_1_CONTROL_SCRUB, .steps = -4, .platter = request(ODJ_DECK_PLATTER_REQUEST_SCRUB)},
    {.id = ODJ_DECK_1_CONTROL_SCRUB_ALT_0, .steps = 2, .platter = request(ODJ_DECK_PLATTER_REQUEST_SCRUB_ALT_0)},
    {.id = ODJ_DECK_1_CONTROL_SCRUB_ALT_1, .steps = 1, .platter = request(ODJ_DECK_PLATTER_REQUEST_SCRUB_ALT_1)},
    {.id = ODJ_DECK_1_CONTROL_PLAY_PAUSE,
     .steps = 1,
     .platter = request(ODJ_DECK_PLATTER_REQUEST_TOGGLE_MOTOR, false, true)},
    {.id = ODJ_DECK_1_CONTROL_CUE_START,
     .steps = 1,
     .platter = request(ODJ_DECK_PLATTER_REQUEST_START_MOTOR),
     .command = command(ODJ_DECK_COMMAND_REQUEST_CUE_START, 1)},
    {.id = ODJ_DECK_1_CONTROL_CUE_END, .steps = 1, .command = command(ODJ_DECK_COMMAND_REQUEST_CUE_END, 1)},
    {.id = ODJ_DECK_1_CONTROL_CUE_NEXT,
     .steps = 1,
     .platter = request(ODJ_DECK_PLATTER_REQUEST_STOP_MOTOR),
     .command = command(ODJ_DECK_COMMAND_REQUEST_NEXT_CUEPOINT, 1)},
    {.id = ODJ_DECK_1_CONTROL_CUE_SET, .steps = 1, .command = command(ODJ_DECK_COMMAND_REQUEST_SET_CUEPOINT, 1)},
    {.id = ODJ_DECK_1_CONTROL_HOTCUE_0,
     .steps = 1,
     .platter = request(ODJ_DECK_PLATTER_REQUEST_START_MOTOR),
     .command = command(ODJ_DECK_COMMAND_REQUEST_HOTCUE, 1, 0)},
    {.id = ODJ_DECK_1_CONTROL_HOTCUE_1,
     .steps = 1,
     .platter = request(ODJ_DECK_PLATTER_REQUEST_START_MOTOR),
     .command = command(ODJ_DECK_COMMAND_REQUEST_HOTCUE, 1, 1)},
    {.id = ODJ_DECK_1_CONTROL_HOTCUE_2,
     .steps = 1,
     .platter = request(ODJ_DECK_PLATTER_REQUEST_START_MOTOR),
     .command = command(ODJ_DECK_COMMAND_REQUEST_HOTCUE, 1, 2)},
    {.id = ODJ_DECK_1_CONTROL_HOTCUE_3,
     .steps = 1,
     .platter = request(ODJ_DECK_PLATTER_REQUEST_START_MOTOR),
     .command = command(ODJ_DECK_COMMAND_REQUEST_HOTCUE, 1, 3)},
    {.id = ODJ_DECK_1_CONTROL_HOTCUE_4,
     .steps = 1,
     .platter = request(ODJ_DECK_PLATTER_REQUEST_START_MOTOR),
     .command = command(ODJ_DECK_COMMAND_REQUEST_HOTCUE, 1, 4)},
    {.id = ODJ_DECK_1_CONTROL_HOTCUE_5,
     .steps = 1,
     .platter = request(ODJ_DECK_PLATTER_REQUEST_START_MOTOR),
     .command = command(ODJ_DECK_COMMAND_REQUEST_HOTCUE, 1, 5)},
    {.id = ODJ_DECK_1_CONTROL_HOTCUE_6,
     .steps = 1,
     .platter = request(ODJ_DECK_PLATTER_REQUEST_START_MOTOR),
     .command = command(ODJ_DECK_COMMAND_REQUEST_HOTCUE, 1, 6)},
    {.id = ODJ_DECK_1_CONTROL_HOTCUE_7,
     .steps = 1,
     .platter = request(ODJ_DECK_PLATTER_REQUEST_START_MOTOR),
     .command = command(ODJ_DECK_COMMAND_REQUEST_HOTCUE, 1, 7)},
    // Controls of the station a DJ deck leaves alone.
    {.id = ODJ_DECK_1_CONTROL_LOOP_ON, .steps = 1},
    {.id = ODJ_DECK_1_CONTROL_LOOP_OFF, .steps = 1},
    {.id = ODJ_DECK_1_CONTROL_LOOP_END, .steps = 1},
    {.id = ODJ_DECK_1_CONTROL_QUANT_VAL, .steps = 1},
    {.id = ODJ_DECK_1_CONTROL_FX_SELECT, .steps = 1},
    {.id = ODJ_DECK_1_CONTROL_FX_0, .steps = 1},
    {.id = ODJ_DECK_1_CONTROL_FX_5, .steps = 1},
    {.id = ODJ_DECK_1_CONTROL_PAUSE, .steps = 1},
    {.id = ODJ_DECK_1_CONTROL_HOTCUE_8, .steps = 1},
    {.id = ODJ_DECK_1_CONTROL_HOTCUE_15, .steps = 1},
};

TEST_F(DjDeckControls, EachControlChangesItsStationAlone) {
    // Both stations are loaded, so that a control which reaches the wrong channel or deck has
    // something to change and is caught.
    odj_deck_t *decks[] = {load(ODJ_DECK_STATION_1, cued_song(124.0f)), load(ODJ_DECK_STATION_2, cued_song(128.0f))};
    ASSERT_TRUE(decks[0] && decks[1]);
    const odj_deck_station_t stations[] = {ODJ_DECK_STATION_1, ODJ_DECK_STATION_2};
    for (const ControlCase &c : kControlCases)
        for (int d = 0; d < 2; ++d) {
            odj_deck_t *deck = decks[d];
            const odj_control_id_t id = at(stations[d], c.id);
            SCOPED_TRACE(testing::Message() << "control " << id);
            // Both channels go back to the starting values for each control, so no result builds
            // on the previous one.
            for (odj_deck_station_t s : stations) reset_mixer(s);
            Mixer want[] = {mixer(ODJ_DECK_STATION_1), mixer(ODJ_DECK_STATION_2)};
            // Only the value named by the case, and only in this deck's channel, is expected to
            // differ; the rest of both channels must equal the reset state.
            if (c.changes) want[d].*c.changes = c.to;
            const bool quantize = deck->controls.discon_quantize;
            const int ring_from = deck->platter_req_write_index;

            const odj_control_event_t event = send(deck, id, c.steps);

            expect_same(want[0], mixer(ODJ_DECK_STATION_1));
            expect_same(want[1], mixer(ODJ_DECK_STATION_2));
            EXPECT_EQ(event.blocked, c.blocked);
            // The inequality works as an exclusive or: with quantization on, a control that flips
            // it must leave it off, and any other must leave it on.
            EXPECT_EQ(bool(deck->controls.discon_quantize), quantize != c.flips_quantize);
            const std::vector<odj_deck_control_platter_request_t *> posted = posted_since(deck, ring_from);
            // An assertion rather than an expectation, because the checks below read the first
            // request.
            ASSERT_EQ(posted.size(), c.platter.posted ? 1u : 0u);
            if (c.platter.posted) {
                EXPECT_EQ(posted[0]->phase.load(), ODJ_DECK_PLATTER_REQUEST_PHASE_NEW);
                EXPECT_EQ(posted[0]->type, c.platter.type);
                EXPECT_EQ(posted[0]->spin_up, c.platter.spin_up);
                EXPECT_EQ(posted[0]->spin_down, c.platter.spin_down);
                EXPECT_EQ(posted[0]->event_i_val, c.steps);
            }
            EXPECT_EQ(deck->command_req.state.load(), c.command.kind);
            if (c.command.kind != ODJ_DECK_COMMAND_REQUEST_NONE) {
                // For the ALT controls this is the multiplied value, not the steps that were sent.
                EXPECT_EQ(deck->command_req.event_i_val, c.command.i_val);
                EXPECT_EQ(deck->command_req.hotcue_num, c.command.hotcue);
            }
            // The other deck was left alone.
            odj_deck_t *other = decks[1 - d];
            EXPECT_EQ(other->command_req.state.load(), ODJ_DECK_COMMAND_REQUEST_NONE);
            // The other deck's slots are searched for new requests rather than its write index
            // compared; its own earlier requests count as received, since retire() ran after them.
            for (const odj_deck_control_platter_request_t &slot : other->platter_reqs)
                EXPECT_NE(slot.phase.load(), ODJ_DECK_PLATTER_REQUEST_PHASE_NEW);
            // Without this the next command for the deck would meet a busy slot and be refused.
            retire(deck);
        }
}

TEST_F(DjDeckControls, ABusyCommandSlotRefusesTheCommandButThePlatterRequestQueues) {
    odj_deck_t *deck = load(ODJ_DECK_STATION_1, cued_song(124.0f));
    ASSERT_NE(deck, nullptr);
    // No block runs after this, so the command stays in the slot and keeps it busy.
    send(deck, ODJ_DECK_1_CONTROL_LOOP_START, 2);  // a loop move, not yet performed
    const int ring_from = deck->platter_req_write_index;

    send(deck, ODJ_DECK_1_CONTROL_HOTCUE_3, 1);

    // The two halves of a hot cue press are independent: the motor is started through the ring
    // even though the jump itself is refused.
    const std::vector<odj_deck_control_platter_request_t *> posted = posted_since(deck, ring_from);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0]->type, ODJ_DECK_PLATTER_REQUEST_START_MOTOR);
    EXPECT_EQ(posted[0]->phase.load(), ODJ_DECK_PLATTER_REQUEST_PHASE_NEW);
    // The pending move keeps the slot, with its own steps.
    EXPECT_EQ(deck->command_req.state.load(), ODJ_DECK_COMMAND_REQUEST_MOVE_LOOP);
    EXPECT_EQ(deck->command_req.event_i_val, 2);
    // Still 0: the refused hot cue left its number 3 nowhere in the slot.
    EXPECT_EQ(deck->command_req.hotcue_num, 0);
}

TEST_F(DjDeckControls, NothingHappensWhileTheMixerIsNotRunning) {
    odj_deck_t *deck = load(ODJ_DECK_STATION_1, cued_song(124.0f));
    ASSERT_NE(deck, nullptr);
    odj_soundcard_t *soundcard = rig_->soundcard();
    struct {
        const char *what;
        odj_soundcard_t *soundcard;
        odj_soundcard_state_t state;
    } const cases[] = {
        {"reloading a preset", soundcard, ODJ_SOUNDCARD_STATE_INIT},
        {"idle", soundcard, ODJ_SOUNDCARD_STATE_IDLE},
        {"tearing down", soundcard, ODJ_SOUNDCARD_STATE_TEARDOWN},
        {"no mixer", nullptr, ODJ_SOUNDCARD_STATE_RUNNING},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        reset_mixer(ODJ_DECK_STATION_1);
        const Mixer before = mixer(ODJ_DECK_STATION_1);
        const int ring_from = deck->platter_req_write_index;
        // The state is written through the local pointer, since the case's own pointer is null in
        // the last row. That row keeps the state RUNNING, so the missing mixer alone has to stop
        // the handler.
        soundcard->state = c.state;
        odj_soundcard().store(c.soundcard);

        const odj_control_event_t trim = send(deck, ODJ_DECK_1_CONTROL_TRIM, 10);
        send(deck, ODJ_DECK_1_CONTROL_HOTCUE_0, 1);

        // The mixer is put back before the checks, so the next case and the teardown find it
        // running whatever the checks say.
        odj_soundcard().store(soundcard);
        soundcard->state = ODJ_SOUNDCARD_STATE_RUNNING;
        expect_same(before, mixer(ODJ_DECK_STATION_1));
        EXPECT_FALSE(trim.blocked);
        EXPECT_TRUE(posted_since(deck, ring_from).empty());
        EXPECT_EQ(deck->command_req.state.load(), ODJ_DECK_COMMAND_REQUEST_NONE);
    }
}

TEST_F(DjDeckControls, ADeckAtTheExternalStationIgnoresEveryControl) {
    odj_deck_t *deck = load(ODJ_DECK_STATION_EXT, cued_song(124.0f));
    ASSERT_NE(deck, nullptr);
    const Mixer before[] = {mixer(ODJ_DECK_STATION_1), mixer(ODJ_DECK_STATION_2)};
    const int ring_from = deck->platter_req_write_index;
    // Runs from the first control of station 1 through both stations and on into the external
    // station's own. Nothing is retired on the way, so a command taken anywhere in the sweep would
    // still be in the slot at the end.
    for (int id = ODJ_DECK_1_CONTROL_FADE; id <= ODJ_DECK_EXT_CONTROL_TRIM + 32; ++id)
        EXPECT_FALSE(send(deck, odj_control_id_t(id), 1).blocked);
    expect_same(before[0], mixer(ODJ_DECK_STATION_1));
    expect_same(before[1], mixer(ODJ_DECK_STATION_2));
    EXPECT_TRUE(posted_since(deck, ring_from).empty());
    EXPECT_EQ(deck->command_req.state.load(), ODJ_DECK_COMMAND_REQUEST_NONE);
}

// ---- Tempo ---------------------------------------------------------------------------------------------

struct TempoCase {
    const char *what;
    SongShape song;
    bool prefer_sync;
    odj_control_id_t id;
    int steps;
    double pitch;
    // 0 stands for a deck without a set BPM.
    double set_bpm;
    double manager_bpm;  // > 0: sync is active and holds this BPM
};

// The pitch is the set BPM over the song's BPM: two steps on 124 give 126 / 124, about 1.016, and
// three steps down from a common 128 give 125 / 128, about 0.977. Without a BPM the steps go to
// the pitch itself, so three steps make 1.03. The row with a BPM but no grid falls between the
// two: it has no set BPM to move, and its pitch is left alone as well.
const TempoCase kTempoCases[] = {
    {"sync off, a song without BPM: the pitch by 0.01 per step", cued_song(0.0f, false), true, ODJ_DECK_1_CONTROL_TEMPO,
     3, 1.03, 0, 0},
    {"the same, fine: 0.001 per step", cued_song(0.0f, false), true, ODJ_DECK_1_CONTROL_TEMPO_FINE, -4, 0.996, 0, 0},
    {"sync off, a deck that can sync: its own BPM by 1 per step", cued_song(124.0f), false, ODJ_DECK_1_CONTROL_TEMPO, 2,
     126.0 / 124, 126, 0},
    {"the same, fine: 0.01 BPM per step", cued_song(124.0f), false, ODJ_DECK_1_CONTROL_TEMPO_FINE, -5, 123.95 / 124,
     123.95, 0},
    {"sync off, a deck that can sync but has no set BPM: nothing", cued_song(124.0f, false), false,
     ODJ_DECK_1_CONTROL_TEMPO, 2, 1, 0, 0},
    {"sync on: the common BPM by 1 per step, and the deck with it", cued_song(128.0f), true, ODJ_DECK_1_CONTROL_TEMPO,
     -3, 125.0 / 128, 125, 125},
    {"the same, fine: 0.01 BPM per step", cued_song(128.0f), true, ODJ_DECK_1_CONTROL_TEMPO_FINE, 7, 128.07 / 128,
     128.07, 128.07},
};

TEST_F(DjDeckControls, TempoMovesTheCommonBpmTheDecksOwnOrItsPitch) {
    for (const TempoCase &c : kTempoCases) {
        SCOPED_TRACE(c.what);
        fresh_system();
        // Comes after fresh_system(), which resets the manager, and before the load, so the deck
        // already joins under this preference.
        odj_deck_manager_set_prefer_sync(c.prefer_sync);
        odj_deck_t *deck = load(ODJ_DECK_STATION_1, c.song);
        ASSERT_NE(deck, nullptr);

        send(deck, c.id, c.steps);

        EXPECT_NEAR(deck->controls.platter.motor.pitch_setting, c.pitch, kTempoTol);
        EXPECT_NEAR(state(deck)->set_bpm, c.set_bpm, kTempoTol);
        const odj_deck_manager_sync_t &sync = odj_deck_manager()->sync;
        // With sync active the deck's set BPM and the manager's must both have moved; without it
        // the manager's value is not looked at.
        EXPECT_EQ(bool(sync.active), c.manager_bpm > 0);
        if (c.manager_bpm > 0) {
            EXPECT_NEAR(sync.set_bpm, c.manager_bpm, kTempoTol);
        }
    }
}

// ---- The sync multiplier -----------------------------------------------------------------------------------

struct MultCase {
    const char *what;
    std::vector<int> turns;  // one event each, in order
    float factor;
};

// Steps add up to a count of five, which gives one rung on the ladder 0.5, 1, 2 and starts the
// count again; one event gives one rung at most. The event 3 then -8 leaves the sum at -5, so the
// factor goes down. In 4, -2, 3 the sum runs 4, 2, 5 and the factor goes up at the last event. The
// INT_MIN and INT_MAX rows show that the sum does not overflow and change its direction.
const MultCase kMultCases[] = {
    {"four steps up from 1: not yet", {1, 1, 1, 1}, 1.0f},
    {"five steps up from 1 give 2", {1, 1, 1, 1, 1}, 2.0f},
    {"five more give nothing", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 2.0f},
    {"five down from 1 give 0.5", {-1, -1, -1, -1, -1}, 0.5f},
    {"up, then down again", {5, -5}, 1.0f},
    {"down past 0.5 stays", {-5, -5, -5}, 0.5f},
    {"the event that reaches five sets the direction", {3, -8}, 0.5f},
    {"steps turned back are taken off", {4, -2, 3}, 2.0f},
    {"any integer an event carries", {-1, INT_MIN}, 0.5f},
    {"and the other way", {INT_MAX, INT_MAX}, 2.0f},
};

TEST_F(DjDeckControls, TheSyncMultiplierClimbsOneRungPerFiveSteps) {
    // Without sync the deck keeps its own set BPM, so its pitch depends on the factor alone.
    odj_deck_manager_set_prefer_sync(false);
    odj_deck_t *deck = load(ODJ_DECK_STATION_1, cued_song(124.0f));  // set BPM 124: the pitch is the factor
    ASSERT_NE(deck, nullptr);
    for (const MultCase &c : kMultCases) {
        SCOPED_TRACE(c.what);
        odj_dj_deck_request_sync_mult(deck, 1.0f);
        // The first case ends with four steps counted; left in place, they would make the next
        // case climb after a single step.
        state(deck)->sync_mult_ui_counter = 0;
        for (int steps : c.turns) send(deck, ODJ_DECK_1_CONTROL_SYNC_MULT, steps);
        EXPECT_NEAR(deck->sync_factor, c.factor, kTempoTol);
        EXPECT_NEAR(deck->controls.platter.motor.pitch_setting, c.factor, kTempoTol);
    }
}

TEST_F(DjDeckControls, ADeckThatCannotSyncIgnoresTheSyncMultiplier) {
    odj_deck_t *deck = load(ODJ_DECK_STATION_1, cued_song(0.0f, false));
    ASSERT_NE(deck, nullptr);
    for (int i = 0; i < 5; ++i) send(deck, ODJ_DECK_1_CONTROL_SYNC_MULT, 1);
    // The steps are not even counted, so they cannot take effect later if the deck becomes able to
    // sync.
    EXPECT_EQ(state(deck)->sync_mult_ui_counter, 0);
    EXPECT_NEAR(deck->sync_factor, 1.0, kTempoTol);
    EXPECT_NEAR(deck->controls.platter.motor.pitch_setting, 1.0, kTempoTol);
}

// The earlier generation's decks have no sync multiplier operation: the control turns, and the
// factor and the pitch stay.
TEST_F(DjDeckControls, TheSyncMultiplierOfADeckWithoutTheOperationChangesNothing) {
    odj_deck_manager_set_prefer_sync(false);
    // The deck is made (its operations installed) in the earlier generation, and then run as today's.
    odj_set_sdk_generation(ODJ_SDK_GEN_EARLIER);
    odj_deck_t *deck =
        odj_deck_manager_add_deck(ODJ_DECK_TYPE_DJ, ODJ_DECK_STATION_1, make_song(cued_song(124.0f)), 10);
    odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
    ASSERT_NE(deck, nullptr);
    ASSERT_TRUE(rig_->blocks_until([&] { return deck->status.load() == ODJ_DECK_STATUS_RUNNING; }));
    // The operation is a null pointer on this deck, so the handler has to test it before calling;
    // the ten steps below reach the threshold of five twice.
    EXPECT_EQ(deck->request_sync_mult, nullptr);
    for (int i = 0; i < 10; ++i) send(deck, ODJ_DECK_1_CONTROL_SYNC_MULT, 1);
    EXPECT_NEAR(deck->sync_factor, 1.0, kTempoTol);
    EXPECT_NEAR(deck->controls.platter.motor.pitch_setting, 1.0, kTempoTol);
}

// ---- The control thread's budget -------------------------------------------------------------------------

TEST_F(DjDeckControls, TheHandlerNeitherAllocatesNorLocks) {
    if (!odj_test::kAllocHooked) GTEST_SKIP() << "allocations are counted in the plain build";
    odj_deck_t *decks[] = {load(ODJ_DECK_STATION_1, cued_song(124.0f)), load(ODJ_DECK_STATION_2, cued_song(128.0f))};
    ASSERT_TRUE(decks[0] && decks[1]);
    // A precondition of the measurement: with sync inactive, the tempo controls would take the
    // shorter path through the deck alone and the walk over the manager's decks would go
    // uncounted.
    ASSERT_TRUE(odj_deck_manager()->sync.active);  // tempo walks the manager's decks
    const odj_test::AllocCounts counts = odj_test::count_calls([&] {
        // Each deck gets the controls of both stations, so ignoring a foreign control is measured
        // too. Steps of 5 and -5 reach the sync multiplier's threshold in one event, which takes
        // in the change of the factor and the pitch.
        for (odj_deck_t *deck : decks)
            for (int steps : {1, -1, 5, -5})
                for (int id = ODJ_DECK_1_CONTROL_FADE; id <= ODJ_DECK_2_CONTROL_HOTCUE_15; ++id) {
                    odj_control_event_t event = odj_test::event(odj_control_id_t(id), steps);
                    deck->handle_control_event.load()(deck, &event);
                    // Frees the command slot after each control, so the next command takes the
                    // full path instead of being refused early. It runs inside the counted
                    // section, so it must not allocate or lock either.
                    retire(deck);
                }
    });
    EXPECT_EQ(counts.allocs, 0);
    EXPECT_EQ(counts.locks, 0);
}

}  // namespace
}  // namespace odj_dj_deck_test
