// The DJ deck's loop: made at the head from the grid-length ladder (or in samples without a grid),
// moved, resized, left and jumped to, and how each change reaches the decode node: an edit round a
// head inside the loop, a reset just inside it for a stopped head outside, a skip into it for a
// playing one.
#include <gtest/gtest.h>

#include <vector>

#include "oxeldj/controls/odj_control_map.h"
#include "oxeldj/signal/deck/odj_dj_deck.h"
#include "oxeldj/signal/deck/odj_dj_deck_commands.h"
#include "signal/dj_deck_test_support.h"

namespace odj_dj_deck_test {
namespace {

// The expected numbers below follow from this: a quarter unit is 22050 samples, half a unit 44100,
// and a half beat, the step on which loops start, is an eighth of a unit or 11025.
constexpr double kUnit = 88200.0;  // one grid unit (four beats) at 120 BPM and 44100 Hz
// That is 1323000 samples. Tests that call deck_on without a frame count rely on its default song
// having this length, since they work out clamped loop ends from it.
constexpr double kSongLength = 44100.0 * 30;

// Gives the tests two ways to a loop: through the toggle command, which enables it and tells the
// decode node, or by writing the bounds straight into the control state, which leaves the loop
// disabled. Tests of pure arithmetic use the second way, so that bounds no toggle would produce
// can be tried.
class DjDeckLoops : public DjDeckCommandTest {
protected:
    // A deck whose loop was made with the head at `at` (a current grid length of `units`).
    odj_deck_t *deck_with_loop(double at, double units = 1) {
        odj_deck_t *deck = deck_on();
        // ASSERT macros need a function returning void, so a failed set-up is passed on as null
        // and the calling test asserts on it.
        if (!deck) return nullptr;
        // This has to be set before the toggle, which takes it as the length to try first. With
        // the head at 200000 and one unit, the loop runs from 198450 to 286650.
        deck->controls.loop_state.beatgrid_len = units;
        put_head(deck, at);
        command(deck, ODJ_DECK_COMMAND_REQUEST_TOGGLE_LOOP);
        return deck;
    }
    // A disabled loop's bounds set directly, on a deck with or without a grid.
    odj_deck_t *deck_with_stored_loop(bool grid, double start, double length) {
        odj_deck_t *deck = deck_on({}, grid);
        if (!deck) return nullptr;
        odj_deck_control_loop_state_t &loop = deck->controls.loop_state;
        // Start, end and length are stored separately and must agree: a move or resize works from
        // these fields, so all three are set together.
        loop.start_origin_d = start;
        loop.end_origin_d = start + length;
        loop.pcm_len = length;
        return deck;
    }
    static double start_of(odj_deck_t *deck) { return deck->controls.loop_state.start_origin_d; }
    static double end_of(odj_deck_t *deck) { return deck->controls.loop_state.end_origin_d; }
};

// ---- Making and leaving a loop ------------------------------------------------------------------------

TEST_F(DjDeckLoops, ANewLoopOnTheGridTakesTheLongestLadderLengthThatFits) {
    // One toggle on a gridded deck: the song's length, the head and the current grid length go in;
    // the loop's start, grid length and length in samples come out.
    struct Case {
        const char *name;
        int64_t song_frames;
        double head;
        double current_units;
        double start;
        double units;
        double length;
    };
    const Case cases[] = {
        {"the current length fits", 44100 * 30, 200000, 1, 198450, 1, kUnit},
        {"4 does not fit 100000 before the end", 300000, 200000, 4, 198450, 1, kUnit},
        {"a shorter current length wins over a longer fit", 44100 * 30, 200000, 0.5, 198450, 0.5, kUnit / 2},
        {"off the ladder: the longest fit", 44100 * 30, 200000, 2, 198450, 8, 8 * kUnit},
        {"at the song's start", 44100 * 30, 3000, 1, 0, 1, kUnit},
        // Nothing fits: the lengths stay, and the loop ends one sample before the song's end.
        {"nothing fits", 300000, 297000, 1, 286650, 1, 299999 - 286650},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        odj_deck_t *deck = deck_on({}, true, c.song_frames);
        ASSERT_NE(deck, nullptr);
        deck->controls.loop_state.beatgrid_len = c.current_units;
        put_head(deck, c.head);
        command(deck, ODJ_DECK_COMMAND_REQUEST_TOGGLE_LOOP);
        const odj_deck_control_loop_state_t &loop = deck->controls.loop_state;
        ASSERT_TRUE(bool(loop.is_enabled));
        EXPECT_DOUBLE_EQ(loop.start_origin_d, c.start);
        EXPECT_DOUBLE_EQ(loop.end_origin_d - loop.start_origin_d, c.length);
        // When nothing fits, the two lengths part: pcm_len holds the clamped 13349 samples while
        // beatgrid_len keeps its 1 unit. Code that reads one must not derive it from the other.
        EXPECT_DOUBLE_EQ(loop.pcm_len, c.length);
        EXPECT_DOUBLE_EQ(loop.beatgrid_len, c.units);
        EXPECT_EQ(decode(deck)->refresh_mode, ODJ_DECODE_REFRESH_DISCON_LOOP);
    }
}

TEST_F(DjDeckLoops, ANewLoopWithoutAGridStartsAtTheHeadAndEndsInsideTheSong) {
    struct Case {
        double head;
        bool made;
        double start;
        double end;
    };
    // Without a grid the head is not rounded. From 1000 samples before the end the loop is cut to
    // 999 samples, ending on the last sample; a head on that last sample would leave a length of
    // zero, so no loop is made.
    const Case cases[] = {
        {200000, true, 200000, 244100},  // the current 44100 samples
        {kSongLength - 1000, true, kSongLength - 1000, kSongLength - 1},
        {kSongLength - 1, false, 0, 0},     // no room left before the end
        {kSongLength + 5000, false, 0, 0},  // past the song
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "head " << c.head);
        odj_deck_t *deck = deck_on({}, false);
        ASSERT_NE(deck, nullptr);
        put_head(deck, c.head);
        odj_dj_deck_new_loop(deck);
        ASSERT_EQ(odj_dj_deck_loop_is_enabled(deck), c.made);
        // The zeros in the refused cases are placeholders; the bounds are not checked there.
        if (!c.made) continue;
        EXPECT_DOUBLE_EQ(start_of(deck), c.start);
        EXPECT_DOUBLE_EQ(end_of(deck), c.end);
        EXPECT_DOUBLE_EQ(deck->controls.loop_state.beatgrid_len, 0) << "no grid length without a grid";
    }
}

TEST_F(DjDeckLoops, TheLoopToggleSwitchesTheStationsPageMapThroughTheUiThread) {
    // The map expected after switching the loop on and after switching it off, per station.
    struct Case {
        odj_deck_station_t station;
        odj_control_map_id_t on;
        odj_control_map_id_t off;
    };
    const Case cases[] = {
        {ODJ_DECK_STATION_1, ODJ_CONTROL_MAP_STATION_1_LOOP_ON, ODJ_CONTROL_MAP_STATION_1_LOOP_OFF},
        {ODJ_DECK_STATION_2, ODJ_CONTROL_MAP_STATION_2_LOOP_ON, ODJ_CONTROL_MAP_STATION_2_LOOP_OFF},
        {ODJ_DECK_STATION_EXT, ODJ_CONTROL_MAP_NONE, ODJ_CONTROL_MAP_NONE},  // no page map to switch
    };
    // Static because the listener below is a lambda without captures, which can reach a static
    // local but not an automatic one.
    static odj_control_map_id_t activated;
    odj_deck_manager();  // made first, so that its own map listener does not replace the test's
    odj_control_set_map_listener([](odj_control_map_id_t map) { activated = map; });
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "station " << c.station);
        odj_dj_deck_reset_stations_for_test();
        odj_deck_t *deck = make_running_deck(make_song(), c.station);
        ASSERT_NE(deck, nullptr);
        put_head(deck, 200000);
        for (bool on : {true, false}) {
            (void)odj_apply_requested_control_map();
            // Cleared after the pending request has been applied, not before: a request left from
            // the set-up or the previous pass would otherwise write its map here and be taken for
            // this toggle's.
            activated = ODJ_CONTROL_MAP_NONE;
            command(deck, ODJ_DECK_COMMAND_REQUEST_TOGGLE_LOOP);
            EXPECT_EQ(odj_dj_deck_loop_is_enabled(deck), on);
            EXPECT_EQ(decode(deck)->refresh_mode, on ? ODJ_DECODE_REFRESH_DISCON_LOOP : ODJ_DECODE_REFRESH_CONTIGUOUS);
            EXPECT_EQ(activated, ODJ_CONTROL_MAP_NONE) << "the pipeline thread only asks";
            (void)odj_apply_requested_control_map();
            // The switch takes two steps: the command leaves a request, and applying it calls the
            // listener. For the external station the value stays at none in both directions.
            EXPECT_EQ(activated, on ? c.on : c.off);
        }
        // A loop that cannot be made (the head past the song) leaves the page at loop off.
        put_head(deck, kSongLength + 1000);
        // The toggle-off just before left the off map here, so without this reset the check below
        // would pass even if the refused loop asked for nothing.
        activated = ODJ_CONTROL_MAP_NONE;
        command(deck, ODJ_DECK_COMMAND_REQUEST_TOGGLE_LOOP);
        EXPECT_FALSE(odj_dj_deck_loop_is_enabled(deck));
        (void)odj_apply_requested_control_map();
        // A refused loop still requests the off map, so the page cannot be left showing a loop
        // that does not exist.
        EXPECT_EQ(activated, c.off);
    }
    odj_control_set_map_listener(nullptr);
}

TEST_F(DjDeckLoops, APlayingLoopGoesRoundUntilItIsLeft) {
    odj_deck_t *deck = deck_with_loop(200000, 0.25);
    ASSERT_NE(deck, nullptr);
    // The head at 200000 gives a loop from 198450 to 220500, short enough to go round several
    // times in the test.
    const double start = start_of(deck), end = end_of(deck);
    ASSERT_DOUBLE_EQ(end - start, kUnit / 4);
    play_from(deck, 200000);
    // At 512 frames a block this is 102400 samples, or about 4.6 passes of 22050.
    for (int b = 0; b < 200; ++b) {  // more than four times round
        step_block(deck);
        ASSERT_GE(head(deck), start);
        ASSERT_LE(head(deck), end);
        // Near either bound the output mixes the end of one pass with the start of the next, so a
        // sample there no longer tells its place in the song; 400 samples on both sides are left
        // out of the comparison.
        const bool at_a_join = head(deck) < start + 400 || head(deck) > end - 400;  // two passes crossfade
        if (!at_a_join) {
            ASSERT_NEAR(double(sample_at_head(deck)), head(deck), 1.0);
        }
    }
    command(deck, ODJ_DECK_COMMAND_REQUEST_TOGGLE_LOOP);
    // 100 blocks are 51200 samples, more than the whole loop, so the head gets past the end
    // wherever in the loop it was when the toggle came.
    for (int b = 0; b < 100; ++b) step_block(deck);
    EXPECT_GT(head(deck), end) << "played on out of the loop";
}

// ---- Moving and resizing --------------------------------------------------------------------------------

TEST_F(DjDeckLoops, AMoveShiftsTheLoopByItsStepsWithinTheSong) {
    struct Case {
        const char *name;
        bool grid;
        double start;
        double length;
        int steps;
        double moved_start;
    };
    // A move keeps the length and clamps the start. From 500, a step of a tenth of 10000 back
    // would give -500, which is held at 1. At the other end the loop may finish exactly at the
    // song's length, one sample further than a new or resized loop may.
    const Case cases[] = {
        {"a half beat per step", true, 198450, kUnit, 1, 198450 + kHalfBeat},
        {"two back", true, 198450, kUnit, -2, 198450 - 2 * kHalfBeat},
        {"a tenth of the length per step", false, 200000, 10000, 3, 203000},
        {"held at sample 1", false, 500, 10000, -1, 1},
        {"held at the song's end", false, kSongLength - 10500, 10000, 1, kSongLength - 10000},
        {"held at the end on the grid", true, kSongLength - kUnit - 5000, kUnit, 1, kSongLength - kUnit},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        odj_deck_t *deck = deck_with_stored_loop(c.grid, c.start, c.length);
        ASSERT_NE(deck, nullptr);
        // Recording starts after the set-up, so the count below covers the move alone.
        record_requests(deck);
        odj_dj_deck_move_loop(deck, c.steps);
        EXPECT_DOUBLE_EQ(start_of(deck), c.moved_start);
        EXPECT_DOUBLE_EQ(end_of(deck), c.moved_start + c.length);
        EXPECT_DOUBLE_EQ(deck->controls.loop_state.pcm_len, c.length);
        EXPECT_EQ(recorded_count(), 0) << "a disabled loop is not the decode node's business";
    }
}

TEST_F(DjDeckLoops, AResizeOnTheGridClimbsTheLadderOneRungPerCommand) {
    struct Case {
        const char *name;
        int64_t song_frames;
        double units;
        std::vector<int> steps;
        double resized_units;
    };
    // The rung above 1 is 4, not 2. A length of 2 is on no rung, so a resize leaves it alone,
    // whereas making a new loop from it picks the longest fit. In the 300000-frame song the step
    // from 1 to 4 is refused, because 198450 + 352800 lies past the end.
    const Case cases[] = {
        {"up from 1 gives 4", 44100 * 30, 1, {1}, 4},
        {"down from 4 gives 1", 44100 * 30, 4, {-1}, 1},
        {"1, 4 and back to 1", 44100 * 30, 1, {1, -1}, 1},
        {"one rung, whatever the steps", 44100 * 30, 0.5, {3}, 1},
        {"nothing below the ladder", 44100 * 30, 0.25, {-1}, 0.25},
        {"no longer loop past the song's end", 300000, 1, {1}, 1},
        {"off the ladder stays", 44100 * 30, 2, {1}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        odj_deck_t *deck = deck_on({}, true, c.song_frames);
        ASSERT_NE(deck, nullptr);
        deck->controls.loop_state.beatgrid_len = c.units;
        // The end is not set here, so the end checked below has to come from the resize, which
        // works it out from the start and grid length even where the length does not change.
        deck->controls.loop_state.start_origin_d = 198450;
        // The sign of the steps gives the direction and their number is ignored: 3 from a half
        // unit gives 1, not 8. Going up two rungs takes two calls.
        for (int s : c.steps) odj_dj_deck_resize_loop(deck, s);
        EXPECT_DOUBLE_EQ(deck->controls.loop_state.beatgrid_len, c.resized_units);
        EXPECT_DOUBLE_EQ(start_of(deck), 198450) << "the start stays";
        EXPECT_DOUBLE_EQ(end_of(deck), 198450 + c.resized_units * kUnit);
        EXPECT_DOUBLE_EQ(deck->controls.loop_state.pcm_len, c.resized_units * kUnit);
    }
}

TEST_F(DjDeckLoops, AResizeWithoutAGridGoes500SamplesAStepWithinItsBounds) {
    struct Case {
        double start;
        double length;
        int steps;
        double resized;
    };
    // Here the number of steps does count: 2000 + 3 * 500 = 3500. Shrinking stops at 1000, so 5000
    // - 20 * 500 ends there and not below zero. In the last case 1500 + 2 * 500 = 2500 would pass
    // the song's end, and 1999 is what remains from that start.
    const Case cases[] = {
        {200000, 2000, 1, 2500},
        {200000, 2000, 3, 3500},
        {200000, 1200, -1, 1000},  // not 700: the shortest loop
        {200000, 5000, -20, 1000},
        {200000, 800, -1, 800},               // a loop already shorter is not made longer
        {kSongLength - 2000, 1500, 2, 1999},  // ends one sample before the song's end
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " by " << c.steps);
        odj_deck_t *deck = deck_with_stored_loop(false, c.start, c.length);
        ASSERT_NE(deck, nullptr);
        odj_dj_deck_resize_loop(deck, c.steps);
        EXPECT_DOUBLE_EQ(start_of(deck), c.start);
        EXPECT_DOUBLE_EQ(end_of(deck) - start_of(deck), c.resized);
        EXPECT_DOUBLE_EQ(deck->controls.loop_state.pcm_len, c.resized);
    }
}

TEST_F(DjDeckLoops, ResizeCommandsCollectFourEncoderSteps) {
    odj_deck_t *deck = deck_with_loop(200000);
    ASSERT_NE(deck, nullptr);
    // The command adds up encoder steps across calls and resizes when four are reached, unlike a
    // direct call to odj_dj_deck_resize_loop, which acts at once. Three steps therefore leave 1
    // unit, and the fourth climbs one rung to 4.
    for (int i = 0; i < 3; ++i) command(deck, ODJ_DECK_COMMAND_REQUEST_RESIZE_LOOP, 1);
    EXPECT_DOUBLE_EQ(deck->controls.loop_state.beatgrid_len, 1);
    command(deck, ODJ_DECK_COMMAND_REQUEST_RESIZE_LOOP, 1);
    EXPECT_DOUBLE_EQ(deck->controls.loop_state.beatgrid_len, 4);
    EXPECT_DOUBLE_EQ(end_of(deck), 198450 + 4 * kUnit);
}

// ---- What reaches the decode node ---------------------------------------------------------------------

TEST_F(DjDeckLoops, AStoppedHeadLeftOutsideAMovedLoopIsResetJustInsideIt) {
    struct Case {
        const char *name;
        double head;
        int steps;
        bool edited;      // the head stays and the loop is edited round it
        double new_head;  // otherwise: where the head was reset to
    };
    // The loop starts at 198450 and is one grid unit long; each step moves it a half beat.
    const Case cases[] = {
        {"inside", 250000, 1, true, 250000},
        {"before", 100000, 1, false, 198450 + kHalfBeat + 10},
        {"after", 400000, -1, false, 198450 - kHalfBeat + kUnit - 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        odj_deck_t *deck = deck_with_loop(200000);
        ASSERT_NE(deck, nullptr);
        put_head(deck, c.head);
        // Recording starts after the loop is made and the head placed, so that the single request
        // expected below is the move's own.
        record_requests(deck);
        command(deck, ODJ_DECK_COMMAND_REQUEST_MOVE_LOOP, 2 * c.steps);  // two encoder steps a move
        EXPECT_DOUBLE_EQ(start_of(deck), 198450 + c.steps * kHalfBeat);
        if (c.edited) {
            ASSERT_EQ(recorded_count(), 1);
            EXPECT_EQ(last_request().type, ODJ_DECODE_DISCON_REQUEST_EDIT_LOOP);
            EXPECT_DOUBLE_EQ(last_request().loop_start_origin_d, start_of(deck));
            EXPECT_DOUBLE_EQ(last_request().loop_end_origin_d, end_of(deck));
        }
        EXPECT_DOUBLE_EQ(head(deck), c.new_head);
        EXPECT_EQ(decode(deck)->refresh_mode, ODJ_DECODE_REFRESH_DISCON_LOOP) << "looping round the head";
        // Clear of the crossfade at the loop's bound, the window holds the song round the new head.
        const int clear = c.new_head > end_of(deck) - 400 ? -400 : 400;
        EXPECT_EQ(double(sample_at_head(deck, clear)), c.new_head + clear);
    }
}

TEST_F(DjDeckLoops, APlayingHeadOutsideAChangedLoopSkipsIntoIt) {
    struct Case {
        const char *name;
        bool grid;
        bool resize;
        odj_decode_discon_request_type_t request;
        double lead;  // the departure: the head plus this, on the grid when quantizing
    };
    // The lead differs with the operation and the grid. Without a grid a resize sends no skip at
    // all: the loop is edited and the head stays where it is.
    const Case cases[] = {
        {"move on the grid", true, false, ODJ_DECODE_DISCON_REQUEST_SKIP_PLAY_TO_PLAY, 300},
        {"move without a grid", false, false, ODJ_DECODE_DISCON_REQUEST_SKIP_PLAY_TO_PLAY, 500},
        {"resize on the grid", true, true, ODJ_DECODE_DISCON_REQUEST_SKIP_PLAY_TO_PLAY, 0},
        {"resize without a grid: edited in place", false, true, ODJ_DECODE_DISCON_REQUEST_EDIT_LOOP, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        odj_deck_t *deck = deck_on({}, c.grid);
        ASSERT_NE(deck, nullptr);
        put_head(deck, 500000);
        // Made at 500000, the loop starts at 496125 on the grid and at 500000 without one, far
        // enough ahead that the head playing from 100000 is still outside when the change comes.
        odj_dj_deck_new_loop(deck);
        play_from(deck, 100000);  // before the loop
        record_requests(deck);
        // Read before the call, because the departure is worked out from where the head is when
        // the change is made.
        const double at_command = head(deck);
        if (c.resize) {
            odj_dj_deck_resize_loop(deck, -1);
        } else {
            odj_dj_deck_move_loop(deck, 1);
        }
        ASSERT_EQ(recorded_count(), 1);
        const odj_decode_discon_request_t &req = last_request();
        EXPECT_EQ(req.type, c.request);
        EXPECT_EQ(req.enable_loop, 1);
        EXPECT_DOUBLE_EQ(req.loop_start_origin_d, start_of(deck));
        // An edit has no departure or landing to check.
        if (c.request != ODJ_DECODE_DISCON_REQUEST_SKIP_PLAY_TO_PLAY) continue;
        // On the grid the departure is rounded up to a half beat, after the lead is added: for a
        // head at 100000, 100300 / 11025 is 9.1, which gives 10 * 11025 = 110250. Rounding down
        // could put it behind the head.
        const double departure =
            c.grid ? std::ceil((at_command + c.lead) / kHalfBeat) * kHalfBeat : at_command + c.lead;
        EXPECT_DOUBLE_EQ(req.skip_depart_origin_d, departure);
        EXPECT_DOUBLE_EQ(req.skip_dest_origin_d, start_of(deck));
        // The control side keeps its own copy of the skip's destination, which has to match the
        // request, and the skip is locked while it is under way.
        EXPECT_DOUBLE_EQ(deck->controls.skip_state.dest_origin_d, start_of(deck));
        EXPECT_TRUE(deck->controls.skip_state.locked);
        ASSERT_TRUE(play_until_landed(deck));
        // The head is seen only at block ends, so it may already have run on from the start by the
        // time the landing shows; two blocks allow for that.
        EXPECT_LT(place_in_loop(deck), 2 * kBlock) << "landed on the loop's start and loops on";
        EXPECT_EQ(decode(deck)->refresh_mode, ODJ_DECODE_REFRESH_DISCON_LOOP);
    }
}

TEST_F(DjDeckLoops, AJumpToTheLoopStartLandsThereAndLoopsOn) {
    // Both heads start inside the loop from 198450 to 286650. A playing deck gets there by a skip
    // and needs blocks to land, while a stopped one is at the start as soon as the command is
    // done.
    for (bool playing : {false, true}) {
        SCOPED_TRACE(playing ? "playing" : "stopped");
        odj_deck_t *deck = deck_with_loop(200000);
        ASSERT_NE(deck, nullptr);
        if (playing) {
            play_from(deck, 220000);
        } else {
            put_head(deck, 260000);
        }
        // A nonzero offset is planted so that the playing case can show that the jump clears it;
        // otherwise a later zero would prove nothing.
        deck->controls.skip_state.current_offset = 5000;
        command(deck, ODJ_DECK_COMMAND_REQUEST_JUMP_TO_LOOP_START);
        if (playing) {
            EXPECT_DOUBLE_EQ(deck->controls.skip_state.dest_origin_d, 198450);
            EXPECT_DOUBLE_EQ(deck->controls.skip_state.current_offset, 0);
            ASSERT_TRUE(play_until_landed(deck));
            EXPECT_LT(place_in_loop(deck), 2 * kBlock);
        } else {
            EXPECT_DOUBLE_EQ(place_in_loop(deck), 0);
        }
        EXPECT_EQ(decode(deck)->refresh_mode, ODJ_DECODE_REFRESH_DISCON_LOOP);
    }
}

}  // namespace
}  // namespace odj_dj_deck_test
