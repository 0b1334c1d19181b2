// The DJ deck's beat sync: what a deck takes from the deck manager when it starts (decks loaded
// through the manager and stepped in lockstep with a mixer), and the four operations on a running
// deck, each keeping the pitch in its working range.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "oxeldj/signal/deck/odj_deck_manager.h"
#include "oxeldj/signal/deck/odj_deck_test_hooks.h"
#include "oxeldj/signal/deck/odj_dj_deck.h"
#include "oxeldj/signal/deck/odj_dj_deck_sync.h"
#include "oxeldj/system/odj_generation.h"
#include "signal/dj_deck_rig.h"

namespace odj_dj_deck_test {
namespace {

// The grid is a separate choice from the BPM because a song can have a known BPM and no grid, and
// a deck that does not prefer sync then starts without a set BPM. The length is 5 s at 44.1 kHz.
SongShape song(float bpm, bool grid = true) {
    SongShape shape;
    shape.frames = 44100 * 5;
    shape.bpm = bpm;
    shape.beat_grid = grid;
    return shape;
}

class DjDeckSync : public DjDeckTest {
protected:
    void TearDown() override {
        // The rig goes first: its destructor withdraws the mixer from the global pointer and
        // removes the thread launcher. Left to the member's own destruction, that would happen
        // only after the base class has torn down.
        rig_.reset();
        DjDeckTest::TearDown();
    }

    // A deck loaded at `station` through the manager, as the application loads a song, and run
    // with the mixer until it is RUNNING.
    odj_deck_t *load(odj_deck_station_t station, const SongShape &shape) {
        // Made at the first load and shared by the next, so both decks run under one mixer and one
        // manager clock. A second rig would clear the list of threads and lose the first deck's.
        // Tests that never load a deck through the manager have no rig.
        if (!rig_) rig_ = std::make_unique<DjDeckRig>();
        odj_deck_t *deck = odj_deck_manager_add_deck(ODJ_DECK_TYPE_DJ, station, make_song(shape), 10);
        // The manager steps once in 22 blocks and a deck at a free station needs four steps, so
        // about 88 blocks are enough; the wait gives up after 2200. A deck that was refused and
        // one that never ran both come back as null.
        if (!deck || !rig_->blocks_until([&] { return deck->status.load() == ODJ_DECK_STATUS_RUNNING; }))
            return nullptr;
        return deck;
    }

    static double pitch(odj_deck_t *deck) { return deck->controls.platter.motor.pitch_setting; }
    // The set BPM is kept in the DJ deck's own state, while the pitch and the sync factor are
    // fields of the general deck.
    double set_bpm(odj_deck_t *deck) { return state(deck)->set_bpm; }

    std::unique_ptr<DjDeckRig> rig_;
};

// ---- The set-up when a deck starts -----------------------------------------------------------------

struct SetUpCase {
    // A row names only what differs from these defaults: sync preferred, no common BPM held,
    // nothing playing, a 128 BPM song and factor 1, ending unsynced at pitch 1. Designated
    // initializers must follow the order of declaration, so a new field's place matters to the
    // rows.
    const char *what;
    bool preferred = true;
    double held_bpm = 0.0;                // > 0: the manager holds this common BPM before any load
    std::optional<SongShape> first = {};  // a song already playing at station 1
    SongShape second = song(128.0f);      // the song loaded at station 2
    float factor = 1.0f;                  // then the station-2 deck's sync factor
    // The station-2 deck, the manager, and the station-1 deck afterwards.
    bool can_sync = true;
    double set_bpm = 0.0;
    double pitch = 1.0;
    bool active = false;
    double manager_bpm = 0.0;  // checked while active
    double first_pitch = 1.0;
};

// A synced deck's pitch is factor x common BPM / song BPM. A 128 BPM song under a common 124 plays
// at 124/128 = 0.96875, and with factor 2 at 1.9375; a 124 BPM song under a held 120 plays at
// about 0.968. In the row that turns sync off, the first deck got that last pitch before the
// second was loaded, and keeps it.
const SetUpCase kSetUpCases[] = {
    {.what = "preferred, nothing playing: the song's BPM becomes the common one",
     .second = song(124.0f),
     .set_bpm = 124.0,
     .pitch = 1.0,
     .active = true,
     .manager_bpm = 124.0},
    {.what = "preferred, a 124 BPM song playing: a 128 BPM song plays at 124/128",
     .first = song(124.0f),
     .set_bpm = 124.0,
     .pitch = 124.0 / 128.0,
     .active = true,
     .manager_bpm = 124.0},
    {.what = "the same with the second deck's factor 2: twice that pitch",
     .first = song(124.0f),
     .factor = 2.0f,
     .set_bpm = 124.0,
     .pitch = 2.0 * 124.0 / 128.0,
     .active = true,
     .manager_bpm = 124.0},
    {.what = "a held common BPM is adopted",
     .held_bpm = 120.0,
     .second = song(124.0f),
     .set_bpm = 120.0,
     .pitch = 120.0 / 124.0,
     .active = true,
     .manager_bpm = 120.0},
    {.what = "a song without BPM turns global sync off; the other deck keeps its pitch",
     .held_bpm = 120.0,
     .first = song(124.0f),
     .second = song(0.0f, false),
     .can_sync = false,
     .set_bpm = 0.0,
     .pitch = 1.0,
     .active = false,
     .first_pitch = 120.0 / 124.0},
    {.what = "preferred while a deck without BPM plays: no common BPM and no set BPM",
     .first = song(0.0f, false),
     .second = song(124.0f),
     .set_bpm = 0.0,
     .pitch = 1.0,
     .active = false},
    {.what = "not preferred, with a beat grid: its own BPM at pitch 1",
     .preferred = false,
     .second = song(124.0f),
     .set_bpm = 124.0,
     .pitch = 1.0,
     .active = false},
    {.what = "not preferred, without a beat grid: no set BPM",
     .preferred = false,
     .second = song(124.0f, false),
     .set_bpm = 0.0,
     .pitch = 1.0,
     .active = false},
};

TEST_F(DjDeckSync, SetUpFollowsTheManagerAndTheSong) {
    for (const SetUpCase &c : kSetUpCases) {
        SCOPED_TRACE(c.what);
        // A fresh system: no decks (and no threads standing for them), stations free.
        rig_.reset();
        odj_deck_manager_reset_for_test();
        odj_deck_test_hooks().manager_launcher = nullptr;
        odj_dj_deck_reset_stations_for_test();
        odj_deck_manager_set_prefer_sync(c.preferred);
        // The common BPM has to be held before any load, since a deck takes it over while it
        // starts.
        if (c.held_bpm > 0.0) odj_deck_manager_set_sync(c.held_bpm);
        // The first deck is RUNNING before the second is added, so the second one's set-up finds
        // it playing. The check after it fails both when a wanted deck did not load and when one
        // appears in a row without a first song.
        odj_deck_t *first = c.first ? load(ODJ_DECK_STATION_1, *c.first) : nullptr;
        ASSERT_EQ(first != nullptr, c.first.has_value());
        odj_deck_t *second = load(ODJ_DECK_STATION_2, c.second);
        ASSERT_NE(second, nullptr);
        // Requested on the running deck, after its set-up has chosen a pitch, so the row with
        // factor 2 sees 0.96875 become 1.9375.
        if (c.factor != 1.0f) odj_dj_deck_request_sync_mult(second, c.factor);

        EXPECT_EQ(bool(second->can_sync), c.can_sync);
        EXPECT_NEAR(set_bpm(second), c.set_bpm, kTempoTol);
        EXPECT_NEAR(pitch(second), c.pitch, kTempoTol);
        const odj_deck_manager_sync_t &sync = odj_deck_manager()->sync;
        EXPECT_EQ(bool(sync.active), c.active);
        // With sync off the rows say nothing about the BPM or the lock left in the manager, so
        // these are compared only while it is active.
        if (c.active) {
            EXPECT_TRUE(sync.locked);
            EXPECT_NEAR(sync.set_bpm, c.manager_bpm, kTempoTol);
        }
        // Read after the second deck has started, to show what that start did to a deck already
        // playing.
        if (first) {
            EXPECT_NEAR(pitch(first), c.first_pitch, kTempoTol);
        }
    }
}

TEST_F(DjDeckSync, TheManagersBpmReachesEveryStartedDeck) {
    odj_deck_t *first = load(ODJ_DECK_STATION_1, song(124.0f));
    odj_deck_t *second = load(ODJ_DECK_STATION_2, song(128.0f));
    ASSERT_TRUE(first && second);
    // The factor scales only this deck's pitch. After the common BPM goes from 124 to 126 both
    // decks hold a set BPM of 126, but the first plays at 126/124, about 1.016, and this one at
    // half of 126/128, about 0.492.
    odj_dj_deck_request_sync_mult(second, 0.5f);
    // Through the operations the set-up installed on each deck.
    odj_deck_manager_update_sync_bpm(2.0);
    EXPECT_NEAR(set_bpm(first), 126.0, kTempoTol);
    EXPECT_NEAR(pitch(first), 126.0 / 124.0, kTempoTol);
    EXPECT_NEAR(set_bpm(second), 126.0, kTempoTol);
    EXPECT_NEAR(pitch(second), 0.5 * 126.0 / 128.0, kTempoTol);
}

// ---- The operations --------------------------------------------------------------------------------

enum class Op { set_sync_bpm, offset_sync_bpm, offset_pitch, sync_mult };

struct OpCase {
    const char *what;
    // 0 stands for a song without BPM, which the test also builds without a grid. Such a song has
    // nothing to divide the set BPM by, so the sync operations leave its pitch alone.
    float song_bpm;
    // The deck before.
    double set_bpm;
    double factor;
    double pitch;
    Op op;
    // Its unit depends on the operation: a BPM for set_sync_bpm, a change in BPM for
    // offset_sync_bpm, a change in pitch for offset_pitch, the new factor for sync_mult.
    double value;
    // The deck after.
    double want_set_bpm;
    double want_factor;
    double want_pitch;
};

constexpr double P_MIN = ODJ_DJ_DECK_PITCH_MIN, P_MAX = ODJ_DJ_DECK_PITCH_MAX;

// Two limits are at work. The pitch is cut to its range while the set BPM is kept whole: 1000 on a
// 100 BPM song asks for pitch 10 and gets P_MAX, yet 1000 stays set. A downward BPM offset that
// would end below 10 is refused outright: 10.5 - 1 = 9.5 leaves 10.5, while 11 - 1 = 10 is
// allowed. An upward offset may start below 10, as 9 + 1 does.
const OpCase kOpCases[] = {
    {"set 124 on a 128 song", 128, 0, 1, 1, Op::set_sync_bpm, 124, 124, 1, 124.0 / 128},
    {"set 124 with factor 0.5", 128, 0, 0.5, 1, Op::set_sync_bpm, 124, 124, 0.5, 62.0 / 128},
    {"set on a song without BPM keeps the pitch", 0, 0, 1, 1.1, Op::set_sync_bpm, 124, 124, 1, 1.1},
    {"set far above the song stops at the top of the range", 100, 0, 1, 1, Op::set_sync_bpm, 1000, 1000, 1, P_MAX},
    {"offset +1 from 124", 124, 124, 1, 1, Op::offset_sync_bpm, 1, 125, 1, 125.0 / 124},
    {"offset -0.01 with factor 2", 124, 124, 2, 2, Op::offset_sync_bpm, -0.01, 123.99, 2, 2 * 123.99 / 124},
    {"offset down from 9 does nothing", 20, 9, 1, 0.45, Op::offset_sync_bpm, -1, 9, 1, 0.45},
    {"offset up from 9 moves", 20, 9, 1, 0.45, Op::offset_sync_bpm, 1, 10, 1, 0.5},
    {"offset from 10 cannot go below 10", 20, 10, 1, 0.5, Op::offset_sync_bpm, -0.01, 10, 1, 0.5},
    {"offset from 10.5 by -1 is refused, not cut", 20, 10.5, 1, 0.525, Op::offset_sync_bpm, -1, 10.5, 1, 0.525},
    {"offset from 11 by -1 reaches 10", 20, 11, 1, 0.55, Op::offset_sync_bpm, -1, 10, 1, 0.5},
    {"offset without a set BPM does nothing", 124, 0, 1, 1, Op::offset_sync_bpm, 1, 0, 1, 1},
    {"offset on a song without BPM keeps the pitch", 0, 124, 1, 1.2, Op::offset_sync_bpm, 1, 125, 1, 1.2},
    {"offset far down stops at the bottom of the range", 200, 40, 1, 0.2, Op::offset_sync_bpm, -20, 20, 1, P_MIN},
    {"pitch +0.01", 0, 0, 1, 1, Op::offset_pitch, 0.01, 0, 1, 1.01},
    {"pitch through 0 stops at the bottom of the range", 0, 0, 1, 0.5, Op::offset_pitch, -1, 0, 1, P_MIN},
    {"pitch past the top stops there", 0, 0, 1, 1, Op::offset_pitch, 10, 0, 1, P_MAX},
    {"factor 2 at 124 on a 128 song", 128, 124, 1, 124.0 / 128, Op::sync_mult, 2, 124, 2, 248.0 / 128},
    {"factor 0.5 without a set BPM keeps the pitch", 128, 0, 1, 1, Op::sync_mult, 0.5, 0, 0.5, 1},
    {"factor 0.5 on a slow deck stops at the bottom", 128, 40, 1, 40.0 / 128, Op::sync_mult, 0.5, 40, 0.5, P_MIN},
};

TEST_F(DjDeckSync, OperationsMoveTheSetBpmAndKeepThePitchInRange) {
    for (const OpCase &c : kOpCases) {
        SCOPED_TRACE(c.what);
        odj_dj_deck_reset_stations_for_test();  // the earlier rows' decks keep no thread
        odj_deck_t *deck = make_running_deck(make_song(song(c.song_bpm, c.song_bpm > 0)));
        ASSERT_NE(deck, nullptr);
        // Written straight over what the start-up chose, so each operation begins from exactly the
        // row's state, including ones a start would not give, such as a set BPM of 9.
        state(deck)->set_bpm = c.set_bpm;
        deck->sync_factor = c.factor;
        deck->controls.platter.motor.pitch_setting = c.pitch;
        // Called through the deck's own function pointers, as the manager calls them, which also
        // checks that the start-up installed each one.
        switch (c.op) {
        case Op::set_sync_bpm: deck->set_sync_bpm(deck, c.value); break;
        case Op::offset_sync_bpm: deck->offset_sync_bpm(deck, c.value); break;
        case Op::offset_pitch: deck->offset_pitch_setting(deck, c.value); break;
        // The factors in the table, 2 and 0.5, are exact as floats, so the cast loses nothing.
        case Op::sync_mult: deck->request_sync_mult(deck, float(c.value)); break;
        }
        EXPECT_NEAR(set_bpm(deck), c.want_set_bpm, kTempoTol);
        EXPECT_NEAR(deck->sync_factor, c.want_factor, kTempoTol);
        EXPECT_NEAR(pitch(deck), c.want_pitch, kTempoTol);
    }
}

// The earlier generation's decks have no sync multiplier, and its BPM offset plays the new set BPM
// itself (the factor left out), moves down to 0.01 rather than 10, and says what it did. The same
// offsets today, for comparison.
struct EarlierOffsetCase {
    const char *what;
    odj_sdk_generation_t gen;
    float song_bpm;
    double set_bpm, factor, pitch;  // before
    double offset;
    // There is no wanted factor: an offset must leave it as it was in both generations, even where
    // the earlier one ignores it for the pitch.
    double want_set_bpm, want_pitch;
    const char *printed;
};

// From 124 with factor 2, an offset of -0.01 gives 2 x 123.99/124 today but 123.99/124 in the
// earlier generation, so the pitch falls from 2 to just under 1 and prints as 1.00. From 0.02 down
// to 0.01 on a 20 BPM song the quotient is 0.0005, and the printed pitch is the one after the cut
// to the range. On a song without BPM no pitch is set, so only the offset line is printed.
const EarlierOffsetCase kEarlierOffsetCases[] = {
    {"today the factor stays in", ODJ_SDK_GEN_CURRENT, 124, 124, 2, 2, -0.01, 123.99, 2 * 123.99 / 124, ""},
    {"earlier it is left out", ODJ_SDK_GEN_EARLIER, 124, 124, 2, 2, -0.01, 123.99, 123.99 / 124,
     "dj deck offset bpm: -0.0100\npitch set: 1.00\n"},
    {"today down from 9 is refused", ODJ_SDK_GEN_CURRENT, 20, 9, 1, 0.45, -1, 9, 0.45, ""},
    {"earlier down from 9 moves", ODJ_SDK_GEN_EARLIER, 20, 9, 1, 0.45, -1, 8, 0.4,
     "dj deck offset bpm: -1.0000\npitch set: 0.40\n"},
    {"earlier down to 0.01 moves, the pitch held in range", ODJ_SDK_GEN_EARLIER, 20, 0.02, 1, 0.25, -0.01, 0.01,
     ODJ_DJ_DECK_PITCH_MIN, "dj deck offset bpm: -0.0100\npitch set: 0.25\n"},
    {"earlier below 0.01 is refused", ODJ_SDK_GEN_EARLIER, 20, 0.02, 1, 0.25, -0.02, 0.02, 0.25, ""},
    {"earlier without a set BPM nothing moves", ODJ_SDK_GEN_EARLIER, 124, 0, 1, 1, 1, 0, 1, ""},
    {"earlier on a song without BPM the pitch stays", ODJ_SDK_GEN_EARLIER, 0, 124, 1, 1.2, 1, 125, 1.2,
     "dj deck offset bpm: 1.0000\n"},
};

TEST_F(DjDeckSync, TheEarlierGenerationsOffsetPlaysTheSetBpmItselfAndSaysSo) {
    odj_deck_manager();  // up before the generation changes: its start-up lines are not this test's
    for (const EarlierOffsetCase &c : kEarlierOffsetCases) {
        SCOPED_TRACE(c.what);
        odj_dj_deck_reset_stations_for_test();
        // The generation must be set before the deck is made, because the start-up decides by it
        // which operations the deck gets.
        odj_set_sdk_generation(c.gen);
        odj_deck_t *deck = make_running_deck(make_song(song(c.song_bpm, c.song_bpm > 0)));
        // A plain if, not an assertion: a failed ASSERT returns from the test at once and would
        // leave the changed generation to every later test. The null check proper waits until the
        // generation is restored.
        if (deck) {
            state(deck)->set_bpm = c.set_bpm;
            deck->sync_factor = c.factor;
            deck->controls.platter.motor.pitch_setting = c.pitch;
            // Capturing starts after the deck is up, so the text compared is the offset's alone.
            testing::internal::CaptureStdout();
            deck->offset_sync_bpm(deck, c.offset);
            EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
        }
        odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
        ASSERT_NE(deck, nullptr);
        // Checked in both directions: the pointer is null for the earlier generation and set for
        // the current one, so code that runs with either must test it before calling.
        EXPECT_EQ(deck->request_sync_mult == nullptr, c.gen == ODJ_SDK_GEN_EARLIER) << "the multiplier operation";
        EXPECT_NEAR(set_bpm(deck), c.want_set_bpm, kTempoTol);
        EXPECT_NEAR(deck->sync_factor, c.factor, kTempoTol);
        EXPECT_NEAR(pitch(deck), c.want_pitch, kTempoTol);
    }
}

}  // namespace
}  // namespace odj_dj_deck_test
