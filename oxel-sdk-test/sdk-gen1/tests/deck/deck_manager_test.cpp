// This generation's deck manager: events routed by its per-station tables (through the SDK's
// manager, with the generation registered), and its sync record reaching the decks that can sync.
// The manager's thread is never started here: the tests step it.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "oxeldj/gen1/deck/odj_deck.h"
#include "oxeldj/gen1/deck/odj_deck_manager.h"
#include "oxeldj/gen1/decode/odj_decode_node.h"
#include "oxeldj/gen1/odj_gen1.h"
#include "oxeldj/signal/deck/odj_deck_manager.h"
#include "oxeldj/signal/deck/odj_deck_test_hooks.h"
#include "oxeldj/signal/soundcard/odj_soundcard_lifecycle.h"
#include "oxeldj/signal/soundcard/odj_soundcard_test_hooks.h"
#include "oxeldj/system/odj_generation.h"
#include "support/odj_test_root.h"

namespace odj_gen1 {
namespace deck_manager_test {
namespace {

// What reaches a deck of the test kind.
struct Heard {
    // Counts run over a whole test, so a test that sends several events compares differences.
    int events = 0;
    int sync_calls = 0;
    double sync_bpm = 0.0;
};

// Valid only for decks made by add_running, which puts a Heard in the state pointer.
Heard *heard(::odj_deck_t *deck) { return static_cast<Heard *>(deck->state); }

// Global because the recording function is a free function whose arguments carry nothing of the
// fixture. SetUp clears it for each test.
std::vector<odj_control_id_t> g_mixer_events;
void record_mixer_event(odj_soundcard_t *, const odj_control_event_t *event) { g_mixer_events.push_back(event->id); }
// Stands in for the thread launcher and starts nothing, so events are handled only when a test
// calls for it.
int no_launch(odj_thread_main, void *) { return 0; }

// Gives each test a soundcard marked running, this generation installed, and a running deck on
// each of three stations. The hooks and registrations are global, so TearDown has to undo what
// would otherwise reach later tests.
class Gen1DeckManager : public OdjRootTest {
protected:
    void SetUp() override {
        OdjRootTest::SetUp();
        // Replaced before the decks are added, so that adding one can't start the manager's real
        // thread.
        odj_deck_test_hooks().manager_launcher = no_launch;
        odj_deck_manager_reset_for_test();
        odj_gen1_install();
        g_mixer_events.clear();
        odj_soundcard_test_hooks().deck_event_sink = record_mixer_event;
        soundcard_ = std::make_unique<odj_soundcard_t>();
        soundcard_->state = ODJ_SOUNDCARD_STATE_RUNNING;
        // Published before the deck port is registered and the decks are added, so both happen
        // with a soundcard in place.
        odj_soundcard().store(soundcard_.get());
        odj_soundcard_register_deck_port();
        // The array is indexed by station value; the tests read slots 1, 2 and 3 directly.
        for (odj_deck_station_t s : {ODJ_DECK_STATION_1, ODJ_DECK_STATION_2, ODJ_DECK_STATION_EXT})
            decks_[s] = add_running(s, true);
    }
    void TearDown() override {
        // The decks go first, while the soundcard still exists.
        odj_deck_manager_reset_for_test();
        // soundcard_ is destroyed with the fixture, after TearDown, so the global pointer must be
        // cleared here or it would be left dangling.
        odj_soundcard().store(nullptr);
        odj_soundcard_test_hooks().deck_event_sink = odj_soundcard_handle_deck_event;
        odj_deck_gen1_unregister();
        odj_decode_gen1_unregister();
        odj_deck_manager_reset_sync_for_test();
        odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
        OdjRootTest::TearDown();
    }

    // A listed deck of the test kind, RUNNING with a recording handler.
    static ::odj_deck_t *add_running(odj_deck_station_t station, bool can_sync) {
        ::odj_deck_t *deck = odj_deck_manager_add_deck(ODJ_DECK_TYPE_TEST, station, nullptr, 10);
        if (!deck) return nullptr;
        // The deck owns this record: release_state below deletes it, so the two must be set
        // together.
        deck->state = new Heard;
        deck->release_state = [](::odj_deck_t *d) { delete heard(d); };
        deck->can_sync = can_sync;
        deck->set_sync_bpm = [](::odj_deck_t *d, double bpm) {
            heard(d)->sync_calls++;
            heard(d)->sync_bpm = bpm;
        };
        deck->handle_control_event = [](::odj_deck_t *d, const odj_control_event_t *) { heard(d)->events++; };
        // Set last, once the handlers and the state they use are in place.
        deck->status = ODJ_DECK_STATUS_RUNNING;
        return deck;
    }
    // Puts one event in slot 6 and has the manager handle the range from 5 to 6. The first number
    // is the last position already handled, so exactly one event is delivered.
    void route(odj_control_id_t id) {
        *odj_deck_event(6) = odj_control_event_t{.id = id};
        odj_deck_manager_handle_events(5, 6);
    }

    std::unique_ptr<odj_soundcard_t> soundcard_;
    ::odj_deck_t *decks_[ODJ_DECK_STATION_EXT + 1] = {};
};

TEST_F(Gen1DeckManager, EachIdReachesTheDecksOfItsStationTableAndThreeReachTheMixer) {
    // Says which decks should hear the id. The mixer is listed separately, so kNone with mixer
    // true means the mixer alone, and kNone with false means the event is dropped.
    enum Reach { kNone, kStation1, kStation2, kEvery };
    struct Case {
        odj_control_id_t id;
        Reach reach;
        bool mixer;
    };
    const Case cases[] = {
        {ODJ_DECK_CONTROL_LR_VOL, kNone, true},
        {ODJ_DECK_CONTROL_CUE_VOL, kNone, true},
        {ODJ_DECK_CONTROL_TOGGLE_RECORD, kNone, true},
        {ODJ_DECK_CONTROL_START_RECORD, kNone, false},
        {ODJ_DECK_CONTROL_XFADE, kEvery, false},
        {ODJ_DECK_CONTROL_SYNC_TOGGLE, kEvery, false},
        {ODJ_DECK_CONTROL_SYNC_ENABLE, kEvery, false},
        {ODJ_DECK_CONTROL_SYNC_DISABLE, kEvery, false},
        {ODJ_DECK_1_CONTROL_FADE, kStation1, false},
        {ODJ_DECK_1_CONTROL_EQ_HI, kStation1, false},
        {ODJ_DECK_1_CONTROL_FILTER_0, kNone, false},
        {ODJ_DECK_1_CONTROL_FILTER_RESET, kNone, false},
        {ODJ_DECK_1_CONTROL_PFL_TRIM, kStation1, false},
        {ODJ_DECK_1_CONTROL_HOTCUE_END, kStation1, false},
        {ODJ_DECK_2_CONTROL_FADE, kStation2, false},
        {ODJ_DECK_2_CONTROL_EQ_HI, kStation2, false},
        {ODJ_DECK_2_CONTROL_FILTER_0, kNone, false},
        {ODJ_DECK_2_CONTROL_PFL_TRIM, kStation2, false},
        {ODJ_DECK_2_CONTROL_HOTCUE_END, kStation2, false},
        {ODJ_DECK_EXT_CONTROL_TRIM, kNone, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        // The decks' counts carry over from case to case, so each case compares against a
        // snapshot, while the mixer's list is simply cleared.
        const int before[] = {heard(decks_[1])->events, heard(decks_[2])->events, heard(decks_[3])->events};
        g_mixer_events.clear();
        route(c.id);
        EXPECT_EQ(heard(decks_[1])->events - before[0], c.reach == kStation1 || c.reach == kEvery ? 1 : 0);
        EXPECT_EQ(heard(decks_[2])->events - before[1], c.reach == kStation2 || c.reach == kEvery ? 1 : 0);
        EXPECT_EQ(heard(decks_[3])->events - before[2], c.reach == kEvery ? 1 : 0);
        // Comparing whole vectors checks the number of events as well as the id: a second delivery
        // to the mixer would fail.
        EXPECT_EQ(g_mixer_events, c.mixer ? std::vector<odj_control_id_t>{c.id} : std::vector<odj_control_id_t>{});
    }
}

// Both ids go the other way from the table test: the filter event now reaches deck 1, and the
// crossfade goes to the mixer instead of the decks.
TEST_F(Gen1DeckManager, WithoutTheGenerationTodaysRoutingHolds) {
    odj_deck_gen1_unregister();
    route(ODJ_DECK_1_CONTROL_FILTER_0);
    EXPECT_EQ(heard(decks_[1])->events, 1);
    route(ODJ_DECK_CONTROL_XFADE);
    EXPECT_EQ(heard(decks_[2])->events, 0);
    // The list has not been cleared since SetUp, so this also shows that the filter event did not
    // reach the mixer.
    EXPECT_EQ(g_mixer_events, std::vector<odj_control_id_t>{ODJ_DECK_CONTROL_XFADE});
}

TEST_F(Gen1DeckManager, SyncReachesOnlyTheDecksThatCanSyncAndDisablingKeepsTheBpm) {
    // Changed after the deck was listed, so the manager has to look at the flag when sync is
    // enabled.
    decks_[2]->can_sync = false;
    odj_deck_manager_enable_sync(128.0);
    // A reference to the live record, so the checks after disabling see its new values.
    const odj_deck_manager_sync_t &sync = *odj_deck_manager_sync();
    EXPECT_TRUE(sync.enabled);
    EXPECT_EQ(sync.set_bpm.load(), 128.0);
    EXPECT_EQ(heard(decks_[1])->sync_calls, 1);
    EXPECT_EQ(heard(decks_[1])->sync_bpm, 128.0);
    EXPECT_EQ(heard(decks_[2])->sync_calls, 0);
    EXPECT_EQ(heard(decks_[3])->sync_bpm, 128.0);
    odj_deck_manager_disable_sync();
    EXPECT_FALSE(sync.enabled);
    EXPECT_EQ(sync.set_bpm.load(), 128.0);
    // Still one call: disabling sync sends the decks no further bpm.
    EXPECT_EQ(heard(decks_[1])->sync_calls, 1);
}

}  // namespace
}  // namespace deck_manager_test
}  // namespace odj_gen1
