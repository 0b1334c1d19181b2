// The DJ deck's commands: the request slot and its step accumulation, cue points, hot cues and
// skips, checked where the head lands and in the decoded song samples under it.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "oxeldj/signal/deck/odj_dj_deck.h"
#include "oxeldj/signal/deck/odj_dj_deck_commands.h"
#include "oxeldj/signal/deck/odj_dj_deck_platter.h"
#include "signal/dj_deck_test_support.h"
#include "support/odj_alloc_hook.h"

namespace odj_dj_deck_test {
namespace {

// Sends commands to a deck and checks where the head lands, what the control state holds and which
// decoded song sample lies under the head. The cases about the slot and its step counts call the
// request and update functions directly, since they look at the state between the two. The
// expected positions share one calculation: a jump departs 300 samples after the head, rounded up
// to the quantize grid when the song has one, and a half beat of the test song is 11025 samples. A
// stopped deck shows the destination right after the command, while a playing deck has to run
// blocks until the head crosses the departure.
class DjDeckCommands : public DjDeckCommandTest {};

// ---- The request slot ----------------------------------------------------------------------------

TEST_F(DjDeckCommands, EncoderStepsCollectUpToEachCommandsThreshold) {
    struct Case {
        odj_deck_control_command_request_state_t kind;
        std::vector<int> events;
        std::vector<int> passed_on;
    };
    // Steps add up per command kind until their sum reaches the threshold in either direction; the
    // sum is then divided by the threshold, rounded towards plus infinity, and the count starts
    // again from 0. With threshold 2, a step of 3 passes on 2 (1.5 rounded up) and -3 passes on
    // -1. With threshold 6, 5 gives 0, then 5 + 2 = 7 gives 2. The remainder is dropped: after
    // INT_MAX a single step of 1 gives 0 with threshold 4, and 3 more make 4, which gives 1.
    const Case cases[] = {
        {ODJ_DECK_COMMAND_REQUEST_SKIP, {3, -1, 1}, {3, -1, 1}},                            // threshold 1
        {ODJ_DECK_COMMAND_REQUEST_MOVE_LOOP, {1, 1, -1, -1, 3, -3}, {0, 1, 0, -1, 2, -1}},  // 2
        {ODJ_DECK_COMMAND_REQUEST_MOVE_LOOP, {-1, 1, 2}, {0, 0, 1}},                        // opposite steps cancel
        {ODJ_DECK_COMMAND_REQUEST_RESIZE_LOOP, {3, 1, -5}, {0, 1, -1}},                     // 4
        {ODJ_DECK_COMMAND_REQUEST_CHANGE_SKIP_LENGTH, {5, 2, -6}, {0, 2, -1}},              // 6
        {ODJ_DECK_COMMAND_REQUEST_HOTCUE, {2, -3}, {2, -3}},  // no threshold: passed on as they come
        // Any integer an event may carry: the sum never overflows and turns round.
        {ODJ_DECK_COMMAND_REQUEST_MOVE_LOOP, {-1, INT_MIN}, {0, -1073741823}},
        {ODJ_DECK_COMMAND_REQUEST_RESIZE_LOOP, {INT_MAX, 1, 3}, {536870912, 0, 1}},
        {ODJ_DECK_COMMAND_REQUEST_SKIP, {INT_MIN, INT_MAX}, {-INT_MAX, INT_MAX}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind);
        // A new deck for each case starts with empty step counts, so a remainder of one row cannot
        // reach the next.
        odj_deck_ptr deck(odj_new_deck(ODJ_DECK_TYPE_DJ, ODJ_DECK_STATION_1, make_song(), 10));
        ASSERT_NE(deck, nullptr);
        std::vector<int> passed;
        for (int steps : c.events) passed.push_back(odj_dj_deck_accumulate_command_steps(deck.get(), c.kind, steps));
        EXPECT_EQ(passed, c.passed_on);
    }
}

TEST_F(DjDeckCommands, TheSlotHoldsOneCommandUntilTheBlockPerformsIt) {
    odj_deck_ptr owned(odj_new_deck(ODJ_DECK_TYPE_DJ, ODJ_DECK_STATION_1, make_song(), 10));
    odj_deck_t *deck = owned.get();
    odj_deck_control_command_request_t &req = deck->command_req;
    // The return value tells whether the call found something in the slot, which is why an empty
    // slot gives false.
    EXPECT_FALSE(odj_dj_deck_update_command_models(deck)) << "nothing pending";

    // The last two arguments are the step value and the hot cue number. The refused call below
    // uses different values for both (5 and 6), so a partial write would show.
    ASSERT_TRUE(odj_dj_deck_command_request(deck, ODJ_DECK_COMMAND_REQUEST_HOTCUE, 0, 3));
    EXPECT_FALSE(odj_dj_deck_command_request(deck, ODJ_DECK_COMMAND_REQUEST_SKIP, 5, 6)) << "busy: refused";
    EXPECT_EQ(req.state.load(), ODJ_DECK_COMMAND_REQUEST_HOTCUE);
    EXPECT_EQ(req.hotcue_num, 3) << "a refused command writes nothing";
    EXPECT_EQ(req.event_i_val, 0);
    // NONE and COUNT bound the range of kinds and are no commands themselves. The slot is still
    // busy here, so these two calls are refused on either ground.
    EXPECT_FALSE(odj_dj_deck_command_request(deck, ODJ_DECK_COMMAND_REQUEST_NONE, 0, 0));
    EXPECT_FALSE(odj_dj_deck_command_request(deck, ODJ_DECK_COMMAND_REQUEST_COUNT, 0, 0));

    // The audio thread's update must leave a pending command in place: freeing it here would lose
    // the hot cue before the block performs it.
    odj_dj_deck_update_command_req(deck);
    EXPECT_EQ(req.state.load(), ODJ_DECK_COMMAND_REQUEST_HOTCUE) << "the audio thread frees only a dropped one";
    EXPECT_TRUE(odj_dj_deck_update_command_models(deck));
    EXPECT_EQ(req.state.load(), ODJ_DECK_COMMAND_REQUEST_NONE);

    // A dropped command is freed by whichever thread comes first.
    for (bool audio_first : {true, false}) {
        // RECEIVED marks a command that was dropped without being performed; it is written
        // straight into the slot to stage that state.
        req.state = ODJ_DECK_COMMAND_REQUEST_RECEIVED;
        if (audio_first) {
            odj_dj_deck_update_command_req(deck);
            // The audio thread has already emptied the slot, so the second update finds nothing
            // and returns false.
            EXPECT_FALSE(odj_dj_deck_update_command_models(deck));
        } else {
            // A dropped command still counts as found, so this returns true although nothing is
            // performed.
            EXPECT_TRUE(odj_dj_deck_update_command_models(deck));
        }
        EXPECT_EQ(req.state.load(), ODJ_DECK_COMMAND_REQUEST_NONE);
    }
    // After both ways of freeing it, the slot accepts a new command again.
    EXPECT_TRUE(odj_dj_deck_command_request(deck, ODJ_DECK_COMMAND_REQUEST_SKIP, 1, 0));
}

TEST_F(DjDeckCommands, TheCommandStepNeitherAllocatesNorLocks) {
    if (!odj_test::kAllocHooked) GTEST_SKIP() << "allocations are counted in the plain build";
    // The order matters, because each command runs on the state the earlier ones left. CUE_START
    // comes once before the loop is switched on and once after, which takes it through both of its
    // branches, and the second TOGGLE_LOOP comes after the commands that need a loop.
    const odj_deck_control_command_request_state_t kinds[] = {
        ODJ_DECK_COMMAND_REQUEST_SET_SKIP_ORIGIN,    ODJ_DECK_COMMAND_REQUEST_SKIP,
        ODJ_DECK_COMMAND_REQUEST_CHANGE_SKIP_LENGTH, ODJ_DECK_COMMAND_REQUEST_SET_CUEPOINT,
        ODJ_DECK_COMMAND_REQUEST_NEXT_CUEPOINT,      ODJ_DECK_COMMAND_REQUEST_HOTCUE,
        ODJ_DECK_COMMAND_REQUEST_CUE_START,          ODJ_DECK_COMMAND_REQUEST_CUE_END,
        ODJ_DECK_COMMAND_REQUEST_TOGGLE_LOOP,        ODJ_DECK_COMMAND_REQUEST_MOVE_LOOP,
        ODJ_DECK_COMMAND_REQUEST_RESIZE_LOOP,        ODJ_DECK_COMMAND_REQUEST_JUMP_TO_LOOP_START,
        ODJ_DECK_COMMAND_REQUEST_CUE_START,          ODJ_DECK_COMMAND_REQUEST_TOGGLE_LOOP,
        ODJ_DECK_COMMAND_REQUEST_JUMP_TO_SKIP_ORIGIN};
    for (bool playing : {false, true}) {
        SCOPED_TRACE(playing ? "playing" : "stopped");
        odj_deck_t *deck = deck_on({60000, 90000});
        ASSERT_NE(deck, nullptr);
        if (playing) {
            play_from(deck, 50000);
        } else {
            put_head(deck, 50000);
        }
        for (odj_deck_control_command_request_state_t kind : kinds) {
            SCOPED_TRACE(testing::Message() << "kind " << kind);
            // Eight steps reach each of the thresholds (1, 2, 4 and 6), so the counted kinds are
            // performed and not merely added up. Hot cue 1 is the cue at 90000. The assertion also
            // proves that the previous block freed the slot.
            ASSERT_TRUE(odj_dj_deck_command_request(deck, kind, 8, 1));
            // The whole block: the command, the window's refill and any cue reset it asks for.
            // FFmpeg's own allocations and locks (its frames, when the window refills) count apart.
            const odj_test::AllocCounts c = odj_test::count_calls([&] { step_block(deck); });
            EXPECT_EQ(c.allocs, 0);
            EXPECT_EQ(c.locks, 0);
        }
    }
}

// ---- Departures ------------------------------------------------------------------------------------

TEST_F(DjDeckCommands, APlayingJumpDeparts300SamplesAheadRoundedUpToTheQuantizeGrid) {
    struct Case {
        bool grid;
        bool quantize;
        double quantize_val;
        double head;
        bool departs;
        double departure;
    };
    // The grid step is the quantize value times a bar of 88200 samples. From 100300, a value of
    // 0.125 (11025 samples) gives 10 x 11025 = 110250, 0.25 (22050) gives 5 x 22050 = 110250, and
    // 0.0625 (5512.5) gives 19 x 5512.5 = 104737.5. The song ends at 1323000, so the last row's
    // 1322701 + 300 = 1323001 misses it by one sample.
    const Case cases[] = {
        {true, true, 0.125, 100000, true, 110250},  // the first half-beat at or after 100300
        {true, true, 0.25, 100000, true, 110250},         {true, true, 0.0625, 100000, true, 104737.5},
        {true, true, 0.125, 110250 - 300, true, 110250},  // exactly on the grid stays
        {true, false, 0.125, 100000, true, 100300},       // quantization off
        {false, true, 0.125, 100000, true, 100300},       // no grid
        {true, true, 0.125, 44100 * 30 - 100, false, 0},  // past the song's end: cancelled
        {false, true, 0.125, 44100 * 30 - 299, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "head " << c.head << " grid " << c.grid << " quantize " << c.quantize
                                        << " q " << c.quantize_val);
        odj_deck_t *deck = deck_on({}, c.grid);
        ASSERT_NE(deck, nullptr);
        deck->controls.discon_quantize = c.quantize;
        deck->controls.discon_quantize_val = c.quantize_val;
        put_head(deck, c.head);
        double departure = -1;
        ASSERT_EQ(odj_dj_deck_quantized_departure(deck, &departure), c.departs);
        // For a cancelled jump only the return value counts; the table's departure of 0 is not
        // compared.
        if (c.departs) {
            EXPECT_DOUBLE_EQ(departure, c.departure);
        }
    }
}

TEST_F(DjDeckCommands, AHotCueWhilePlayingDepartsOnTheBeatAndPlaysOnFromTheCue) {
    odj_deck_t *deck = deck_on({300000, 700000});
    ASSERT_NE(deck, nullptr);
    // Playing starts early by the settling blocks, so that the head is near 100000 when the
    // command comes. The two assertions below guard this: a press between 99250 and 100750, plus
    // 300, lies between the grid points 99225 and 110250 and so departs at 110250.
    play_from(deck, 100000 - kSettleBlocks * kBlock);
    const double at_press = head(deck);
    ASSERT_GT(at_press, 99250.0);
    ASSERT_LT(at_press, 100750.0);

    command(deck, ODJ_DECK_COMMAND_REQUEST_HOTCUE, 0, 1);
    // While playing, the jump is only scheduled: the skip state is locked with its destination,
    // and the decode node is told to lay the cut into its window.
    EXPECT_TRUE(deck->controls.skip_state.locked);
    EXPECT_DOUBLE_EQ(deck->controls.skip_state.dest_origin_d, 700000);
    EXPECT_EQ(decode(deck)->refresh_mode, ODJ_DECODE_REFRESH_DISCON_SKIP);

    // The head plays on to the departure at 110250 (the first half beat at or after the press +
    // 300), then from the cue.
    double before = head(deck);
    // Keeps the head of the last block before the jump, which the landing is worked out from. The
    // bound of 100 blocks (51200 samples) is far more than the 11000 or so to the departure, so a
    // jump that does not happen ends the loop and fails below.
    for (int b = 0; b < 100 && head(deck) < 700000; ++b) {
        before = head(deck);
        block(deck);
    }
    EXPECT_LT(before, 110250.0);
    // The block that crosses the departure spends its remainder after the cue. With a head of
    // 110000 before it, 110000 + 512 - 110250 = 262 samples are left, and the head lands at
    // 700262.
    const double landing = 700000 + (before + kBlock - 110250);
    EXPECT_NEAR(head(deck), landing, 1.0);
    // The head position and the decoded audio are checked apart: the position could be right while
    // the window still holds samples from before the cut.
    EXPECT_NEAR(double(sample_at_head(deck)), landing, 1.0);
    block(deck);
    EXPECT_NEAR(double(sample_at_head(deck)), landing + kBlock, 1.0) << "and plays on in the song";
    EXPECT_FALSE(deck->controls.skip_state.locked) << "landed once the block lies past the cut";
}

// ---- Cue points and hot cues ---------------------------------------------------------------------

TEST_F(DjDeckCommands, AStoppedHotCueResetsTheHeadToTheCueAndOneThatIsNotThereIsIgnored) {
    odj_deck_t *deck = deck_on({300000, 700000});
    ASSERT_NE(deck, nullptr);
    put_head(deck, 50000);
    command(deck, ODJ_DECK_COMMAND_REQUEST_HOTCUE, 0, 1);
    EXPECT_DOUBLE_EQ(head(deck), 700000);
    // The deck is stopped, so the block refills the window around the new head without moving it.
    block(deck);
    EXPECT_EQ(sample_at_head(deck), 700000);

    // The song has the cues 0 and 1, so 2 is the first index past them and -1 lies below the
    // range.
    for (int past : {2, 7, -1}) {
        SCOPED_TRACE(testing::Message() << "hot cue " << past);
        command(deck, ODJ_DECK_COMMAND_REQUEST_HOTCUE, 0, past);
        EXPECT_DOUBLE_EQ(head(deck), 700000);
        // A reset left pending would move the head at a later block, even though it has not moved
        // yet.
        EXPECT_FALSE(deck->controls.cue_state.reset_pending);
    }

    odj_deck_t *bare = deck_on({});
    ASSERT_NE(bare, nullptr);
    put_head(bare, 50000);
    command(bare, ODJ_DECK_COMMAND_REQUEST_HOTCUE, 0, 0);
    EXPECT_DOUBLE_EQ(head(bare), 50000) << "a song without cue points";
}

// A cue point past the song's end (the file replaced by a shorter one, a damaged row): a stopped
// deck stays where it is and still plays, whichever command goes to the cue.
TEST_F(DjDeckCommands, ACuePointPastTheEndLeavesAStoppedDeckWhereItIsAndPlayable) {
    const int64_t frames = 44100 * 30;
    const odj_deck_control_command_request_state_t kinds[] = {
        ODJ_DECK_COMMAND_REQUEST_HOTCUE, ODJ_DECK_COMMAND_REQUEST_NEXT_CUEPOINT, ODJ_DECK_COMMAND_REQUEST_CUE_START};
    for (const odj_deck_control_command_request_state_t kind : kinds) {
        SCOPED_TRACE(testing::Message() << "command " << kind);
        // Cue 0 lies a second past the end and cue 1 exactly at the frame count, one past the last
        // frame. With cue 1 current, the hot cue and the next cue point go to cue 0, while cue
        // start takes cue 1, so both distances are tried.
        odj_deck_t *deck = deck_on({frames + 44100, frames}, true, frames);
        ASSERT_NE(deck, nullptr);
        odj_dj_deck_state(deck)->song->performance->current_cuepoint = 1;  // the next wraps to cue 0
        put_head(deck, 50000);
        command(deck, kind, 0, 0);
        // Cue start is a held control; letting it go sends the deck to the cue again, so the
        // release has to refuse the bad position too.
        if (kind == ODJ_DECK_COMMAND_REQUEST_CUE_START) command(deck, ODJ_DECK_COMMAND_REQUEST_CUE_END);
        EXPECT_FALSE(deck->controls.cue_state.reset_pending);
        block(deck);
        EXPECT_DOUBLE_EQ(head(deck), 50000);
        // Standing still is not enough: the motor is started and the head must leave 50000, which
        // shows that the refused cue left the deck able to play.
        ASSERT_TRUE(odj_dj_deck_post_platter_request(deck, ODJ_DECK_PLATTER_REQUEST_START_MOTOR, false, false, 0));
        for (int b = 0; b < kSettleBlocks; ++b) block(deck);
        EXPECT_TRUE(odj_dj_deck_platter_is_playing(deck));
        EXPECT_GT(head(deck), 50000.0);
    }
}

TEST_F(DjDeckCommands, CuePointsAreSetSteppedThroughAndPlayedFrom) {
    odj_deck_t *deck = deck_on({300000, 500000, 700000});
    ASSERT_NE(deck, nullptr);
    odj_library_performance_t *perf = odj_dj_deck_state(deck)->song->performance;

    // Next cue point: each becomes current in turn, wrapping after the last; the deck goes there.
    const int expected_current[] = {1, 2, 0, 1};
    for (int current : expected_current) {
        command(deck, ODJ_DECK_COMMAND_REQUEST_NEXT_CUEPOINT);
        EXPECT_EQ(perf->current_cuepoint, current);
        EXPECT_DOUBLE_EQ(head(deck), double(perf->cuepoints[current]->sample));
    }

    // Cue start while stopped goes to the current cue point; cue end returns there once.
    put_head(deck, 123456);
    command(deck, ODJ_DECK_COMMAND_REQUEST_CUE_START);
    EXPECT_TRUE(deck->controls.cue_state.is_cueing);
    EXPECT_DOUBLE_EQ(head(deck), 500000);
    // The head is moved off the cue while cueing, so that the return on cue end is visible.
    put_head(deck, 600000);
    command(deck, ODJ_DECK_COMMAND_REQUEST_CUE_END);
    EXPECT_FALSE(deck->controls.cue_state.is_cueing);
    EXPECT_DOUBLE_EQ(head(deck), 500000);
    put_head(deck, 600000);
    command(deck, ODJ_DECK_COMMAND_REQUEST_CUE_END);
    EXPECT_DOUBLE_EQ(head(deck), 600000) << "without a held cue start, cue end does nothing";

    // Set: the cue state takes the head; the song's cue points stay.
    command(deck, ODJ_DECK_COMMAND_REQUEST_SET_CUEPOINT);
    EXPECT_DOUBLE_EQ(deck->controls.cue_state.dest_origin_d, 600000);
    // Setting a cue point writes only the deck's cue state; the song's own cue 1 keeps its 500000.
    EXPECT_EQ(perf->cuepoints[1]->sample, 500000);

    // A current cue point the song no longer has: the song's start.
    perf->current_cuepoint = 9;
    command(deck, ODJ_DECK_COMMAND_REQUEST_CUE_START);
    EXPECT_DOUBLE_EQ(head(deck), 0);
}

TEST_F(DjDeckCommands, CueStartWithALoopJumpsToTheLoopStartAndKeepsLooping) {
    odj_deck_t *deck = deck_on({300000});
    ASSERT_NE(deck, nullptr);
    put_head(deck, 200000);
    command(deck, ODJ_DECK_COMMAND_REQUEST_TOGGLE_LOOP);
    // The head at 200000 gives a loop start on the half-beat grid: 18 x 11025 = 198450. With its
    // 88200 samples the loop ends at 286650, so the head at 250000 set below is inside it.
    const double loop_start = deck->controls.loop_state.start_origin_d;
    EXPECT_DOUBLE_EQ(loop_start, 198450);
    put_head(deck, 250000);

    command(deck, ODJ_DECK_COMMAND_REQUEST_CUE_START);
    // The place is measured from the loop start, so 0 means the start itself.
    EXPECT_DOUBLE_EQ(place_in_loop(deck), 0) << "the loop start, not the cue point";
    EXPECT_FALSE(deck->controls.cue_state.is_cueing);
    EXPECT_TRUE(odj_dj_deck_loop_is_enabled(deck));
    EXPECT_EQ(decode(deck)->refresh_mode, ODJ_DECODE_REFRESH_DISCON_LOOP) << "the loop is laid in again";

    // Playing: the jump lands on the loop start and the loop goes on round.
    play_from(deck, 250000);
    // 150 blocks are 76800 samples, which takes the head from 250000 past the loop's end at
    // 286650, so the jump is asked for in a later round.
    play(deck, 150);  // round the loop (88200 samples) once
    command(deck, ODJ_DECK_COMMAND_REQUEST_CUE_START);
    EXPECT_DOUBLE_EQ(deck->controls.skip_state.dest_origin_d, loop_start);
    ASSERT_TRUE(play_until_landed(deck));
    EXPECT_EQ(decode(deck)->refresh_mode, ODJ_DECODE_REFRESH_DISCON_LOOP);
    // 400 blocks are 204800 samples, more than two rounds of the loop, so a loop lost at the jump
    // would let the head run out of the upper bound. The bounds leave one sample for rounding.
    for (int b = 0; b < 400; ++b) {
        block(deck);
        ASSERT_GE(head(deck), loop_start - 1);
        ASSERT_LE(head(deck), loop_start + 88200 + 1);
    }
}

// ---- Skips -------------------------------------------------------------------------------------------

TEST_F(DjDeckCommands, ASkipGoesItsStepsOfTheQuantizeValueOr7000Samples) {
    struct Case {
        bool grid;
        int steps;
        double expected;  // from the departure: the head 50000 + 300, on the grid when there is one
    };
    // With a grid, 50300 rounds up to 5 x 11025 = 55125, so one step lands at 66150 and two steps
    // back at 33075. Without one the departure is 50300 itself, and the steps land at 57300 and
    // 29300. The 300 samples of lead count on a stopped deck as well.
    const Case cases[] = {
        {true, 1, 55125 + kHalfBeat}, {true, 3, 55125 + 3 * kHalfBeat}, {true, -2, 55125 - 2 * kHalfBeat},
        {false, 1, 50300 + 7000},     {false, -3, 50300 - 21000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "grid " << c.grid << " steps " << c.steps);
        odj_deck_t *deck = deck_on({}, c.grid);
        ASSERT_NE(deck, nullptr);
        put_head(deck, 50000);
        command(deck, ODJ_DECK_COMMAND_REQUEST_SKIP, c.steps);
        EXPECT_DOUBLE_EQ(head(deck), c.expected);
        block(deck);
        EXPECT_EQ(double(sample_at_head(deck)), c.expected);
    }
}

TEST_F(DjDeckCommands, ASkipInsideALoopWrapsRoundItHoweverLongTheSkip) {
    odj_deck_t *deck = deck_on();
    ASSERT_NE(deck, nullptr);
    deck->controls.loop_state.beatgrid_len = 0.25;  // a loop of 22050 samples
    put_head(deck, 100000);
    command(deck, ODJ_DECK_COMMAND_REQUEST_TOGGLE_LOOP);
    const double start = deck->controls.loop_state.start_origin_d;
    ASSERT_DOUBLE_EQ(start, 99225);
    ASSERT_DOUBLE_EQ(deck->controls.loop_state.end_origin_d, 99225 + 22050);
    struct Case {
        int steps;
        double expected;
    };
    // Departure 110250 (the head + 300 on the grid); each step 11025 samples.
    const Case cases[] = {
        {1, 99225},    // 121275 is the loop's end, which is its start
        {2, 110250},   // once round
        {5, 99225},    // 2.5 loop lengths ahead
        {-4, 110250},  // twice round backwards
        {-21, 99225},  // 10.5 loop lengths back
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "steps " << c.steps);
        // Each case starts from the same head, since the skip before it has moved the head and
        // with it the departure.
        put_head(deck, 100000);
        command(deck, ODJ_DECK_COMMAND_REQUEST_SKIP, c.steps);
        EXPECT_DOUBLE_EQ(place_in_loop(deck), c.expected - start);
        EXPECT_EQ(decode(deck)->refresh_mode, ODJ_DECODE_REFRESH_DISCON_LOOP) << "still looping";
    }
}

TEST_F(DjDeckCommands, SkipStepsArriveWhileAJumpLandsAreDropped) {
    odj_deck_t *deck = deck_on();
    ASSERT_NE(deck, nullptr);
    put_head(deck, 50000);
    // Locked by hand, which stands for a jump that has been scheduled and has not landed yet.
    deck->controls.skip_state.locked = true;
    command(deck, ODJ_DECK_COMMAND_REQUEST_SKIP, 2);
    EXPECT_DOUBLE_EQ(head(deck), 50000);
    // Steps left in the count would be added to the first skip after the landing.
    EXPECT_EQ(deck->command_req.req_sens_count[ODJ_DECK_COMMAND_REQUEST_SKIP], 0) << "not kept for later";
}

TEST_F(DjDeckCommands, ThePlayingSkipLandsOnItsDestinationInTheSong) {
    odj_deck_t *deck = deck_on();
    ASSERT_NE(deck, nullptr);
    play_from(deck, 200000);
    const double at_press = head(deck);
    command(deck, ODJ_DECK_COMMAND_REQUEST_SKIP, 4);
    const double dest = deck->controls.skip_state.dest_origin_d;
    EXPECT_EQ(std::fmod(dest, kHalfBeat), 0.0) << "lands on the grid: " << dest;
    EXPECT_DOUBLE_EQ(deck->controls.skip_state.current_offset, 4 * kHalfBeat);
    // Works back from the destination to where the jump leaves: the first grid point at or after
    // the press plus 300, hence less than a half beat beyond it.
    const double departure = dest - 4 * kHalfBeat;
    EXPECT_GE(departure, at_press + 300);
    EXPECT_LT(departure, at_press + 300 + kHalfBeat);
    ASSERT_TRUE(play_until_landed(deck));
    EXPECT_GE(head(deck), dest);
    // The head moves in whole blocks, so it is seen up to a block past the landing, with a further
    // block allowed for the lock to clear.
    EXPECT_LT(head(deck), dest + 2 * kBlock);
    EXPECT_NEAR(double(sample_at_head(deck)), head(deck), 1.0);
}

TEST_F(DjDeckCommands, ASkipPastTheSongsEndIsRefusedAndTheNextSkipStillWorks) {
    odj_deck_t *deck = deck_on({}, false, 400000);
    ASSERT_NE(deck, nullptr);
    play_from(deck, 300000);
    const double at_press = head(deck);
    // Below 350000 the departure, 300 samples on, is still inside the song of 400000 frames, so it
    // is the destination that gets refused.
    ASSERT_LT(at_press, 350000);
    command(deck, ODJ_DECK_COMMAND_REQUEST_SKIP, 11);  // 77000 samples on: past the end
    // A lock left on by the refused skip would drop the skips after it, as the steps that arrive
    // during a landing are dropped.
    EXPECT_FALSE(deck->controls.skip_state.locked) << "no jump waits to land";
    EXPECT_DOUBLE_EQ(deck->controls.skip_state.current_offset, 0.0);
    EXPECT_EQ(decode(deck)->refresh_mode, ODJ_DECODE_REFRESH_CONTIGUOUS);
    command(deck, ODJ_DECK_COMMAND_REQUEST_SKIP, -1);
    // Exactly one step back: the 77000 samples of the refused skip were not added to the offset.
    EXPECT_DOUBLE_EQ(deck->controls.skip_state.current_offset, -7000.0);
    ASSERT_TRUE(play_until_landed(deck));
    EXPECT_LT(head(deck), at_press);
}

TEST_F(DjDeckCommands, TheSkipLengthClimbsItsLadderOneRungPerCommand) {
    struct Case {
        double from;
        int steps;
        double to;
    };
    // The rungs are 0.0625, 0.125 and 0.25. Only the sign of the steps counts, so 9 climbs a
    // single rung; the end rungs hold, and a value off the ladder such as 0.5 stays as it is.
    const Case cases[] = {
        {0.0625, 1, 0.125},  {0.125, 9, 0.25},     {0.25, 1, 0.25}, {0.25, -1, 0.125},
        {0.125, -3, 0.0625}, {0.0625, -1, 0.0625}, {0.5, 1, 0.5},   {0.5, -1, 0.5},
    };
    odj_deck_ptr owned(odj_new_deck(ODJ_DECK_TYPE_DJ, ODJ_DECK_STATION_1, make_song(), 10));
    odj_deck_t *deck = owned.get();
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " by " << c.steps);
        deck->controls.discon_quantize_val = c.from;
        // The quantize value and the requested skip length are set alike and must move together.
        deck->controls.skip_state.skip_req_len = c.from;
        odj_dj_deck_change_skip_length(deck, c.steps);
        EXPECT_DOUBLE_EQ(deck->controls.discon_quantize_val, c.to);
        EXPECT_DOUBLE_EQ(deck->controls.skip_state.skip_req_len, c.to);
    }
    // Through the slot, six encoder steps make one command.
    deck->controls.discon_quantize_val = 0.125;
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(odj_dj_deck_command_request(deck, ODJ_DECK_COMMAND_REQUEST_CHANGE_SKIP_LENGTH, 1, 0));
        // The update adds the step to the count and frees the slot; without it the next request
        // would be refused.
        odj_dj_deck_update_command_models(deck);
    }
    EXPECT_DOUBLE_EQ(deck->controls.discon_quantize_val, 0.125);
    ASSERT_TRUE(odj_dj_deck_command_request(deck, ODJ_DECK_COMMAND_REQUEST_CHANGE_SKIP_LENGTH, 1, 0));
    odj_dj_deck_update_command_models(deck);
    EXPECT_DOUBLE_EQ(deck->controls.discon_quantize_val, 0.25);
}

TEST_F(DjDeckCommands, TheSkipOriginCollectsTheSkipsAndTheWayBackUndoesThemOnce) {
    odj_deck_t *deck = deck_on();
    ASSERT_NE(deck, nullptr);
    put_head(deck, 50000);
    // Any offset other than 0 will do: it shows that setting the origin clears what earlier skips
    // had summed up.
    deck->controls.skip_state.current_offset = 12345;
    command(deck, ODJ_DECK_COMMAND_REQUEST_SET_SKIP_ORIGIN);
    EXPECT_DOUBLE_EQ(deck->controls.skip_state.current_offset, 0);

    // The head goes from 50000 (departure 55125) to 77175, then from there (departure 88200) to
    // 121275. The offset sums the steps alone, 2 + 3 half beats, and leaves out the distance to
    // each departure.
    command(deck, ODJ_DECK_COMMAND_REQUEST_SKIP, 2);
    command(deck, ODJ_DECK_COMMAND_REQUEST_SKIP, 3);
    EXPECT_DOUBLE_EQ(deck->controls.skip_state.current_offset, 5 * kHalfBeat);
    const double before = head(deck);  // on the grid
    command(deck, ODJ_DECK_COMMAND_REQUEST_JUMP_TO_SKIP_ORIGIN);
    // The way back departs like any jump (the head + 300 on the grid) and goes back the skips' sum.
    EXPECT_DOUBLE_EQ(head(deck), before + kHalfBeat - 5 * kHalfBeat);
    EXPECT_DOUBLE_EQ(deck->controls.skip_state.current_offset, 0);
    const double back = head(deck);
    command(deck, ODJ_DECK_COMMAND_REQUEST_JUMP_TO_SKIP_ORIGIN);
    // The offset is now 0, so the command is a jump onto its own departure: from 77175 to 88200.
    EXPECT_DOUBLE_EQ(head(deck), back + kHalfBeat) << "a second press goes back no further";
}

}  // namespace
}  // namespace odj_dj_deck_test
