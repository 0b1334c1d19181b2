// The deck record and the deck manager: the life-cycle list, the routing of deck events, global
// sync, the audible key, and freeing decks only once nothing can use them. The tests step the
// manager; only the tests of the reset and of the thread's scheduling start its real thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "oxeldj/controls/odj_control_map.h"
#include "oxeldj/platform/odj_platform_pc.h"
#include "oxeldj/signal/deck/odj_deck_manager.h"
#include "oxeldj/signal/deck/odj_deck_test_hooks.h"
#include "oxeldj/signal/soundcard/odj_soundcard_lifecycle.h"
#include "oxeldj/signal/soundcard/odj_soundcard_test_hooks.h"
#include "oxeldj/system/odj_generation.h"
#include "oxeldj/system/odj_settings.h"
#include "oxeldj/system/odj_thread.h"
#include "support/odj_alloc_hook.h"
#include "support/odj_test_root.h"

namespace {

// A deck kind written for the tests. Its life cycle: NEW becomes RUNNING (with its handler) in one
// step; a teardown goes STOP_TRANSPORT, WAIT_SPOOLDOWN, IDLE a step at a time. It records what
// reaches it without allocating.
std::atomic<int> g_live_kinds{0};

// The constructor and destructor keep g_live_kinds in step with the states that exist, so the
// fixture's TearDown can tell that each deck's state was released with its deck.
struct FakeKind {
    FakeKind() { g_live_kinds.fetch_add(1); }
    ~FakeKind() { g_live_kinds.fetch_sub(1); }
    int events = 0;
    odj_control_id_t last_event = ODJ_UI_CONTROL_NONE;
    int teardowns = 0;
    int request_steps = 0;
    int sync_calls = 0;
    double sync_bpm = 0.0;
    // The key and set_bpm are what the deck's get_song_key and get_set_bpm hooks answer; a test
    // writes them here before it asks the manager.
    odj_library_key_t key = ODJ_LIBRARY_KEY_NONE;
    double set_bpm = 0.0;
    // True by default, so that a fake deck's thread does not hold up its freeing. A test sets it
    // to false to keep an unlinked record alive.
    bool thread_ended = true;
    // Called by the life-cycle step before anything else (a push landing mid-step).
    void (*on_step)(odj_deck_t *deck) = nullptr;
};

// Holds only for a deck that add_fake has dressed. A deck taken straight from
// odj_deck_manager_add_deck carries no FakeKind, so this cast must not be used on it.
FakeKind *kind(odj_deck_t *deck) { return static_cast<FakeKind *>(deck->state); }

void fake_handle(odj_deck_t *deck, const odj_control_event_t *event) {
    kind(deck)->events++;
    kind(deck)->last_event = event->id;
}

// Moves the status by one stage at most per call. RUNNING and IDLE fall through to the default and
// stay as they are: a running deck waits for its teardown, and an idle one is the manager's to
// unlink.
void fake_update_state(odj_deck_t *deck) {
    if (kind(deck)->on_step) kind(deck)->on_step(deck);
    switch (deck->status.load()) {
    case ODJ_DECK_STATUS_NEW:
        // The handler goes in before the status changes, so whoever sees RUNNING finds a handler
        // already there.
        deck->handle_control_event = fake_handle;
        deck->status = ODJ_DECK_STATUS_RUNNING;
        break;
    case ODJ_DECK_STATUS_STOP_TRANSPORT:
        // The handler is taken away as the spool-down starts, so no event can reach the deck
        // through it for the rest of its teardown.
        deck->handle_control_event = nullptr;
        deck->status = ODJ_DECK_STATUS_WAIT_SPOOLDOWN;
        break;
    case ODJ_DECK_STATUS_WAIT_SPOOLDOWN: deck->status = ODJ_DECK_STATUS_IDLE; break;
    default: break;
    }
}

// Adds a deck through the manager and then fills in its operations. The deck is in the list before
// they are set, which is fine while the test itself makes the steps; with the manager thread
// running, a step could meet a half-dressed deck. It returns null if the manager gives no deck.
odj_deck_t *add_fake(odj_deck_station_t station, odj_deck_type_t type = ODJ_DECK_TYPE_TEST) {
    odj_deck_t *deck = odj_deck_manager_add_deck(ODJ_DECK_TYPE_TEST, station, nullptr, 10);
    if (!deck) return nullptr;
    // The type only says which decks sync looks at; the test kind stands in for every kind.
    deck->type = type;
    // The deck owns this state from here on: the release_state hook below deletes it when the
    // record is freed.
    deck->state = new FakeKind;
    deck->update_state = fake_update_state;
    // Beginning a teardown only counts the call and sets the first stage. The later manager steps
    // carry the deck on through fake_update_state.
    deck->begin_teardown = [](odj_deck_t *d) {
        kind(d)->teardowns++;
        d->status = ODJ_DECK_STATUS_STOP_TRANSPORT;
    };
    deck->release_state = [](odj_deck_t *d) { delete kind(d); };
    deck->thread_has_ended = [](odj_deck_t *d) { return kind(d)->thread_ended; };
    // The platter and the command request share one counter, so a control update cycle that runs
    // both adds two to it.
    deck->update_platter_req = [](odj_deck_t *d) { kind(d)->request_steps++; };
    deck->update_command_req = [](odj_deck_t *d) { kind(d)->request_steps++; };
    deck->set_sync_bpm = [](odj_deck_t *d, double bpm) {
        kind(d)->sync_calls++;
        kind(d)->sync_bpm = bpm;
    };
    deck->get_song_key = [](odj_deck_t *d) { return kind(d)->key; };
    deck->get_set_bpm = [](odj_deck_t *d) { return kind(d)->set_bpm; };
    return deck;
}

// A deck made RUNNING by one step of the manager.
odj_deck_t *add_running(odj_deck_station_t station, odj_deck_type_t type = ODJ_DECK_TYPE_TEST) {
    // The step moves the whole list and not just the new deck: decks added earlier advance by a
    // stage too, including one in the middle of its teardown.
    odj_deck_t *deck = add_fake(station, type);
    odj_deck_manager_step();
    return deck;
}

// Copies the list from the head, so the newest deck comes first. It takes no odj_deck_walk, so it
// belongs where no other thread is stepping the manager, since a step may free a deck under it.
std::vector<odj_deck_t *> listed() {
    std::vector<odj_deck_t *> decks;
    for (odj_deck_t *d = odj_deck_manager()->decks.load(); d; d = d->next.load()) decks.push_back(d);
    return decks;
}

bool is_listed(odj_deck_t *deck) {
    for (odj_deck_t *d : listed())
        if (d == deck) return true;
    return false;
}

int g_launches = 0;
// Takes the place of the real launcher: it counts the request, reports success with 0 and starts
// no thread. Decks then move only when a test calls odj_deck_manager_step.
int count_launch(odj_thread_main, void *) { return ++g_launches, 0; }

class DeckManager : public OdjRootTest {
protected:
    void SetUp() override {
        OdjRootTest::SetUp();
        // The launcher is replaced before anything can use the manager, because the manager's
        // first use is what launches the thread.
        odj_deck_test_hooks().manager_launcher = count_launch;
        odj_deck_manager_reset_for_test();
        odj_soundcard().store(nullptr);
        odj_soundcard_register_deck_port();
    }
    void TearDown() override {
        odj_deck_manager_reset_for_test();
        odj_soundcard().store(nullptr);
        // The reset above has freed whatever decks the test left, so both counts must be back at
        // zero. A kind state or a record that leaked in any test of this fixture fails here.
        EXPECT_EQ(g_live_kinds.load(), 0);
        EXPECT_EQ(odj_deck_live_count(), 0);
        OdjRootTest::TearDown();
    }
};

// ---- The record --------------------------------------------------------------------------------------
TEST_F(DeckManager, ANewDeckHasTheControlDefaultsAndNoOperations) {
    // Made directly and not through the manager, so the record is in no list; the owning pointer
    // frees it at the end of the test.
    odj_deck_ptr deck(odj_new_deck(ODJ_DECK_TYPE_LIB, ODJ_DECK_STATION_2, nullptr, 10));
    ASSERT_TRUE(deck);
    EXPECT_EQ(odj_error_state()->marker.load(), ODJ_ERROR_MARKER_UNCLAIMED);
    EXPECT_EQ(deck->type, ODJ_DECK_TYPE_LIB);
    EXPECT_EQ(deck->station, ODJ_DECK_STATION_2);
    EXPECT_EQ(deck->status.load(), ODJ_DECK_STATUS_NEW);
    const odj_deck_platter_t &p = deck->controls.platter;
    EXPECT_EQ(p.motor.pitch_setting, 1.0);
    EXPECT_EQ(p.motor.spin_down_cycle_count, 60);
    EXPECT_EQ(p.slip.mass, 8.0);
    EXPECT_EQ(p.slip.spring_k, 40.0);
    EXPECT_EQ(p.slip.damp_c, 15.0);
    EXPECT_EQ(p.slip.sim_duration, 5.0);
    EXPECT_EQ(p.slip.slip_dwell, 20);
    EXPECT_EQ(p.nudge_coeff, 4.0);
    EXPECT_EQ(p.scratch_coeff.load(), 800.0);
    EXPECT_EQ(p.hyperscrub_coeff, 100000.0f);
    EXPECT_FALSE(p.scratch_override);  // no settings database
    // The operations come from a deck's kind, and a bare record has none. Code that goes through
    // the list must therefore check each of these pointers before it calls it.
    EXPECT_EQ(deck->update_state, nullptr);
    EXPECT_EQ(deck->begin_teardown, nullptr);
    EXPECT_EQ(deck->handle_control_event.load(), nullptr);
    EXPECT_EQ(deck->state, nullptr);
    // The live count covers records, listed or not: this deck was not given to the manager and
    // still counts as one.
    EXPECT_EQ(odj_deck_live_count(), 1);
}

TEST_F(DeckManager, TheScratchOverrideComesFromItsSetting) {
    ASSERT_EQ(odj_settings_init(), ODJ_ERROR_OKAY);
    // Turning the setting on and then off shows that each new record reads it afresh, and that
    // true is not merely the default.
    for (bool on : {true, false}) {
        ASSERT_EQ(odj_setting_set_bool(ODJ_SETTING_DECK_SCRATCH_OVERRIDE, on), ODJ_ERROR_OKAY);
        odj_deck_ptr deck(odj_new_deck(ODJ_DECK_TYPE_TEST, ODJ_DECK_STATION_1, nullptr, 10));
        ASSERT_TRUE(deck);
        EXPECT_EQ(deck->controls.platter.scratch_override, on);
    }
}

// ---- The list ----------------------------------------------------------------------------------------
TEST_F(DeckManager, TheFirstUseStartsTheManagerOnce) {
    // Three different ways into the manager, of which only the first may launch it; the count of
    // one below covers them together.
    odj_deck_manager();
    odj_deck_manager_init();
    odj_deck_manager_update_xfade(0.3f);
    EXPECT_EQ(g_launches, 1);
    const odj_deck_manager_t *m = odj_deck_manager();
    EXPECT_TRUE(m->sync.preferred);
    EXPECT_EQ(double(m->sync.set_bpm), 120.0);
    EXPECT_EQ(odj_deck_manager_get_recent_playback_station(), ODJ_DECK_STATION_1);
    // Registered as the map listener.
    ASSERT_EQ(odj_activate_control_map(ODJ_CONTROL_MAP_STATION_2_LOOP), ODJ_ERROR_OKAY);
    // Nothing here told the manager about the map directly. The recent station moved from 1 to 2
    // because activating a station 2 map called the manager's listener.
    EXPECT_EQ(odj_deck_manager_get_recent_playback_station(), ODJ_DECK_STATION_2);
}

// The earlier generation prints around the first use's start-up, and only then.
TEST_F(DeckManager, TheEarlierGenerationSaysWhenTheFirstUseStartsTheManager) {
    odj_set_sdk_generation(ODJ_SDK_GEN_EARLIER);
    // The launch count is not set back between tests, so the check below is against its value
    // before this first use.
    const int launched_before = g_launches;
    testing::internal::CaptureStdout();
    const odj_deck_manager_t *m = odj_deck_manager();
    // A second use, inside the capture: if it printed as well, the output would hold more than the
    // one pair of lines.
    odj_deck_manager();
    const std::string out = testing::internal::GetCapturedStdout();
    // The generation is put back before the checks, so that the tests that follow run with the
    // current one.
    odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
    char post[64];
    // The second line carries the manager's address, which differs from run to run, so the
    // expected text is built from the pointer just returned. The first line's (nil) is how glibc
    // prints a null pointer.
    std::snprintf(post, sizeof post, "odj_deck_manager( ) post: %p\n", static_cast<const void *>(m));
    EXPECT_EQ(out, std::string("odj_deck_manager( ) pre: (nil)\n") + post);
    EXPECT_EQ(g_launches, launched_before + 1);
}

// The scheduling the manager's thread asks for at its start: ordinary on CPU 0, the earlier
// generation's the highest real-time priority on CPU 0. The PC records what was asked and grants
// nothing.
TEST_F(DeckManager, TheManagerThreadAsksForTheSchedulingOfItsGeneration) {
    // One row per generation. The earliest asks for the same as the current one, so the real-time
    // request belongs to the middle generation alone and not to every older one.
    struct Case {
        odj_sdk_generation_t gen;
        odj_sched_policy_t policy;
        int priority;
    };
    const Case cases[] = {{ODJ_SDK_GEN_CURRENT, ODJ_SCHED_OTHER, 0},
                          {ODJ_SDK_GEN_EARLIER, ODJ_SCHED_FIFO, -1},
                          {ODJ_SDK_GEN_EARLIEST, ODJ_SCHED_OTHER, 0}};
    // The request is made on the manager's own thread, so this test needs the real launcher in
    // place of the counting one.
    odj_deck_test_hooks().manager_launcher = odj_thread_launch_deck_manager_cycle;
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.gen));
        odj_deck_manager_reset_for_test();
        // The recorded requests pile up across the rows, so each row notes the count first and
        // expects exactly one more.
        const size_t before = odj_platform_sched_requests().size();
        // The generation has to be set after the reset and before the first use: the first use
        // starts the thread, and the thread asks according to the generation it finds.
        odj_set_sdk_generation(c.gen);
        testing::internal::CaptureStdout();  // the start-up lines, the PC's notice
        odj_deck_manager();
        // The thread asks first thing: once it has been ended and joined, it has asked.
        odj_deck_manager_stop_for_test();
        // The capture ends only after the thread has been joined, so whatever it printed is inside
        // the capture and not in the test's own output.
        testing::internal::GetCapturedStdout();
        odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
        const std::vector<odj_pc_sched_request_t> requests = odj_platform_sched_requests();
        // An assertion that stops the test, since back() below needs at least one request, and a
        // surplus one would make the last request ambiguous.
        ASSERT_EQ(requests.size(), before + 1);
        const odj_pc_sched_request_t &asked = requests.back();
        EXPECT_EQ(asked.thread, "deck manager");
        EXPECT_EQ(asked.policy, c.policy);
        EXPECT_EQ(asked.priority, c.priority);
        EXPECT_EQ(asked.cpu, 0);
    }
}

TEST_F(DeckManager, TypesWithoutAConstructorNeverLeaveNew) {
    const odj_deck_type_t types[] = {ODJ_DECK_TYPE_LIB, ODJ_DECK_TYPE_CV, ODJ_DECK_TYPE_LOOP, ODJ_DECK_TYPE_PLUGIN,
                                     ODJ_DECK_TYPE_TEST};
    std::vector<odj_deck_t *> decks;
    for (int i = 0; i < 5; ++i)  // a station each, so that none replaces another
        decks.push_back(odj_deck_manager_add_deck(types[i], odj_deck_station_t(i), nullptr, 10));
    // Far more steps than a fake deck needs to start or to tear down, so a deck still NEW after
    // them is not merely slow.
    for (int step = 0; step < 8; ++step) odj_deck_manager_step();
    for (odj_deck_t *deck : decks) {
        ASSERT_TRUE(is_listed(deck));
        EXPECT_EQ(deck->status.load(), ODJ_DECK_STATUS_NEW);
        EXPECT_EQ(deck->handle_control_event.load(), nullptr);
    }
    // Nothing of such a deck runs, so its teardown ends at the next step and it is freed.
    odj_deck_manager_remove_deck(decks[2]);
    // One step is enough here, where a fake deck takes two: with no update_state there is no
    // spool-down to wait for. Nothing holds the record either, so it is freed in the same step and
    // four of the five remain.
    odj_deck_manager_step();
    EXPECT_FALSE(is_listed(decks[2]));
    EXPECT_EQ(odj_deck_live_count(), 4);
}

// Adding a deck to an occupied station begins the teardown of the deck there and leaves other
// stations alone. Both decks of the station stay listed until the old one is idle, so lookups must
// prefer the newer.
TEST_F(DeckManager, AReplacementIsTheStationsDeckAtOnceAndTheOldOneTearsDown) {
    odj_deck_t *old = add_running(ODJ_DECK_STATION_1);
    odj_deck_t *other = add_running(ODJ_DECK_STATION_2);
    odj_deck_t *fresh = add_fake(ODJ_DECK_STATION_1);
    EXPECT_EQ(kind(old)->teardowns, 1);
    EXPECT_EQ(old->status.load(), ODJ_DECK_STATUS_STOP_TRANSPORT);
    EXPECT_EQ(kind(other)->teardowns, 0);
    // New decks go in at the head: old was pushed first and other after it, so the new deck stands
    // before both. That is also why the station lookup below meets it before the old one.
    EXPECT_EQ(listed(), (std::vector<odj_deck_t *>{fresh, other, old}));
    EXPECT_EQ(odj_deck_manager_get_deck_for_station(ODJ_DECK_STATION_1), fresh);

    // The old deck spools down over its own steps, and then leaves the list and is freed.
    odj_deck_manager_step();
    EXPECT_TRUE(is_listed(old));
    // The first step took the old deck from STOP_TRANSPORT to WAIT_SPOOLDOWN. This one makes it
    // IDLE, and the manager unlinks and frees it within the same step.
    odj_deck_manager_step();
    EXPECT_EQ(listed(), (std::vector<odj_deck_t *>{fresh, other}));
    EXPECT_EQ(g_live_kinds.load(), 2);
    EXPECT_EQ(fresh->status.load(), ODJ_DECK_STATUS_RUNNING);
}

TEST_F(DeckManager, ATeardownBegunIsNotBegunAgain) {
    odj_deck_t *deck = add_running(ODJ_DECK_STATION_1);
    odj_deck_manager_remove_deck(deck);
    odj_deck_manager_step();  // WAIT_SPOOLDOWN
    odj_deck_manager_remove_deck(deck);
    add_fake(ODJ_DECK_STATION_1);  // the old deck is still the first at the station
    EXPECT_EQ(kind(deck)->teardowns, 1);
    // A second teardown would have put the status back to STOP_TRANSPORT and made the deck spool
    // down from the start. It stays where its first teardown had brought it.
    EXPECT_EQ(deck->status.load(), ODJ_DECK_STATUS_WAIT_SPOOLDOWN);
}

TEST_F(DeckManager, AKindWithoutATeardownStopsItsTransport) {
    odj_deck_t *deck = add_running(ODJ_DECK_STATION_EXT);
    deck->begin_teardown = nullptr;
    odj_deck_manager_add_deck(ODJ_DECK_TYPE_TEST, ODJ_DECK_STATION_EXT, nullptr, 10);
    // With no begin_teardown to call, the manager sets the status itself, to the same first stage
    // that the fake's own hook sets.
    EXPECT_EQ(deck->status.load(), ODJ_DECK_STATUS_STOP_TRANSPORT);
}

TEST_F(DeckManager, RemovingTearsDownOnlyAListedDeck) {
    // The stranger has the station of the listed deck on purpose: a removal that matched by
    // station and not by record would tear down the wrong deck.
    odj_deck_ptr stranger(odj_new_deck(ODJ_DECK_TYPE_TEST, ODJ_DECK_STATION_1, nullptr, 10));
    odj_deck_t *deck = add_running(ODJ_DECK_STATION_1);
    odj_deck_manager_remove_deck(stranger.get());
    EXPECT_EQ(stranger->status.load(), ODJ_DECK_STATUS_NEW);
    EXPECT_EQ(kind(deck)->teardowns, 0);
    odj_deck_manager_remove_deck(deck);
    EXPECT_EQ(kind(deck)->teardowns, 1);
    EXPECT_EQ(odj_deck_manager_get_deck_for_station(ODJ_DECK_STATION_2), nullptr);
}

// The manager unlinks a deck at the head, in the middle or at the tail, while the UI pushes or not.
TEST_F(DeckManager, UnlinkingWhereverTheDeckIsLosesNoDeckWhenAPushLandsMeanwhile) {
    // Six passes: each of the three positions, with and without a push. A push changes the head,
    // so unlinking the first deck can't simply store its successor there without dropping the new
    // one.
    for (int idle_at = 0; idle_at < 3; ++idle_at)
        for (bool push_meanwhile : {false, true}) {
            SCOPED_TRACE(testing::Message() << "position " << idle_at << " push " << push_meanwhile);
            odj_deck_manager_reset_for_test();
            odj_deck_t *c = add_running(ODJ_DECK_STATION_XPORT);
            odj_deck_t *b = add_running(ODJ_DECK_STATION_2);
            // Added last and so first in the list: the order is a, b, c, and idle_at 0, 1 and 2
            // stand for the head, the middle and the tail.
            odj_deck_t *a = add_running(ODJ_DECK_STATION_1);
            std::vector<odj_deck_t *> decks = {a, b, c};
            odj_deck_t *idle = decks[idle_at];
            // Set directly to skip the spool-down, so the very next step has this one deck to
            // unlink and the others stay RUNNING.
            idle->status = ODJ_DECK_STATUS_IDLE;
            // The push lands after the step read the head and before it unlinks.
            static odj_deck_t *pushed;
            // Static because on_step is a plain function pointer and its lambda can capture
            // nothing; for the same reason it has to be cleared on each pass.
            pushed = nullptr;
            if (push_meanwhile)
                kind(a)->on_step = [](odj_deck_t *) {
                    // Pushes once only. The hook runs again at the second step, and another push
                    // at the same station would start replacing the first. The station is
                    // otherwise empty, so the push tears nothing down.
                    if (!pushed) pushed = add_fake(ODJ_DECK_STATION_EXT);
                };
            odj_deck_manager_step();
            std::vector<odj_deck_t *> expected;
            if (pushed) expected.push_back(pushed);
            for (odj_deck_t *d : decks)
                if (d != idle) expected.push_back(d);
            EXPECT_EQ(listed(), expected);
            odj_deck_manager_step();  // the back links are the manager's: right after its step
            // Walks forward and checks each back link against the deck just passed; the head's
            // must be null.
            odj_deck_t *before = nullptr;
            for (odj_deck_t *d : listed()) {
                EXPECT_EQ(d->prev.load(), before);
                before = d;
            }
        }
}

// ---- Freeing -----------------------------------------------------------------------------------------
TEST_F(DeckManager, AnUnlinkedDeckOutlivesEveryWalkThatCouldSeeIt) {
    odj_deck_t *rest = add_running(ODJ_DECK_STATION_2);
    odj_deck_t *deck = add_running(ODJ_DECK_STATION_1);
    odj_deck_manager_remove_deck(deck);
    odj_deck_manager_step();
    {
        // While this walk is in scope the manager may unlink decks but not free them. Leaving the
        // block ends the walk, and the next step frees what was waiting.
        odj_deck_walk walk;
        odj_deck_t *standing_on = odj_deck_manager()->decks.load();
        // The deck in teardown was added last and so is still the head, which puts the walker on
        // exactly the record that the next step unlinks.
        ASSERT_EQ(standing_on, deck);
        odj_deck_manager_step();  // IDLE: unlinked
        // One more step than the unlinking needs: it would free the record if the open walk did
        // not hold it back. Both states are therefore still alive below.
        odj_deck_manager_step();
        EXPECT_FALSE(is_listed(deck));
        EXPECT_EQ(g_live_kinds.load(), 2);
        // A walker standing on it still reaches the rest of the list.
        EXPECT_EQ(standing_on->next.load(), rest);
    }
    odj_deck_manager_step();
    EXPECT_EQ(g_live_kinds.load(), 1);
}

// Two separate conditions keep the unlinked record: the hold and the kind's thread. The test lifts
// them one at a time to show that either is enough.
TEST_F(DeckManager, AnUnlinkedDeckOutlivesTheUisHoldAndItsKindsThread) {
    odj_deck_t *deck = add_running(ODJ_DECK_STATION_1);
    ASSERT_EQ(odj_deck_manager_hold_deck_for_station(ODJ_DECK_STATION_1), deck);
    kind(deck)->thread_ended = false;
    odj_deck_manager_remove_deck(deck);
    // Two steps bring the deck to IDLE and unlink it; the other two give the manager the chance to
    // free it too early.
    for (int step = 0; step < 4; ++step) odj_deck_manager_step();
    EXPECT_FALSE(is_listed(deck));
    EXPECT_EQ(g_live_kinds.load(), 1);
    odj_deck_let_go(deck);
    odj_deck_manager_step();
    EXPECT_EQ(g_live_kinds.load(), 1);  // its thread still runs
    kind(deck)->thread_ended = true;
    // This step frees the record, since neither the hold nor the thread is left. The deck pointer
    // must not be used after it.
    odj_deck_manager_step();
    EXPECT_EQ(g_live_kinds.load(), 0);
    EXPECT_EQ(odj_deck_manager_hold_deck_for_station(ODJ_DECK_STATION_1), nullptr);
}

// The owner of a deck's resource hears once, when the record is freed: not at the teardown, not
// while the UI still holds the deck.
TEST_F(DeckManager, TheReleaseCallbackRunsOnceWhenTheRecordIsFreed) {
    // Static because the release callback is a plain function pointer whose lambda can't capture;
    // it is set to zero below so that a repeated run starts afresh.
    static int releases;
    releases = 0;
    int resource = 0;
    odj_deck_ui_callbacks_t callbacks{};
    callbacks.release = [](void *released) {
        EXPECT_NE(released, nullptr);
        ++releases;
    };
    callbacks.released = &resource;
    odj_deck_t *deck = odj_deck_manager_add_deck(ODJ_DECK_TYPE_TEST, ODJ_DECK_STATION_1, nullptr, 10, callbacks);
    ASSERT_NE(deck, nullptr);
    // Unlinking alone does not release the resource: the hold keeps the record through the four
    // steps below, so the callback has to wait for odj_deck_let_go and one more step.
    odj_deck_hold(deck);
    odj_deck_manager_remove_deck(deck);
    for (int step = 0; step < 4; ++step) odj_deck_manager_step();
    EXPECT_EQ(releases, 0);
    odj_deck_let_go(deck);
    odj_deck_manager_step();
    EXPECT_EQ(releases, 1);
    // Further steps after the release show that the record has left the manager's waiting decks
    // too, and is not released twice.
    for (int step = 0; step < 4; ++step) odj_deck_manager_step();
    EXPECT_EQ(releases, 1);
}

TEST_F(DeckManager, LoadingSongsOneAfterAnotherLeaksNothing) {
    // The manager is made before the counting starts, because it outlives the counted work and its
    // own allocations would show up as never freed.
    odj_deck_manager();
    odj_error_state();  // its first use sets up the crash handler's stack for good
    auto load_songs = [] {
        for (int song = 0; song < 200; ++song) {
            // Even songs load at station 2 and odd ones at station 1, so from the third song on
            // each load replaces an earlier deck.
            add_fake(song % 2 ? ODJ_DECK_STATION_1 : ODJ_DECK_STATION_2);
            // From zero to three steps follow each load, in turn, so replacements meet the older
            // decks at different stages: some not yet started, some running, and some whose
            // teardown is over.
            for (int step = 0; step < song % 4; ++step) odj_deck_manager_step();
        }
        odj_deck_manager_remove_deck(odj_deck_manager_get_deck_for_station(ODJ_DECK_STATION_1));
        odj_deck_manager_remove_deck(odj_deck_manager_get_deck_for_station(ODJ_DECK_STATION_2));
        for (int step = 0; step < 4; ++step) odj_deck_manager_step();
    };
    const odj_test::AllocCounts c = odj_test::count_calls(load_songs);
    EXPECT_TRUE(listed().empty());
    EXPECT_EQ(g_live_kinds.load(), 0);
    EXPECT_EQ(odj_deck_live_count(), 0);
    if (odj_test::kAllocHooked) {
        // 200 songs with two allocations each make the 400. This lower bound shows that the
        // counting worked, as zero allocations and zero frees would be equal too.
        EXPECT_GE(c.allocs, 400);  // a record and a kind state per song at least
        EXPECT_EQ(c.allocs, c.frees);
    }
}

// The UI thread loads decks while the manager thread unlinks and frees them and the control thread
// walks the list. The verdict waits for the work to be done, never for a time to pass.
TEST_F(DeckManager, PushingUnlinkingAndWalkingAtOnceLoseAndLeakNothing) {
    // The manager is started here, while there is one thread, so that the three threads below do
    // not race over its first use.
    odj_deck_manager();
    constexpr int kLoads = 2000;
    std::atomic<bool> loaded{false};
    std::thread ui([&] {
        // Station 1 gets two loads out of three, so it is often replaced while its last deck is
        // still tearing down. The decks are left plain, because add_fake sets the operations after
        // listing the deck, which would race with the stepping thread.
        for (int i = 0; i < kLoads; ++i)
            odj_deck_manager_add_deck(ODJ_DECK_TYPE_TEST, i % 3 ? ODJ_DECK_STATION_1 : ODJ_DECK_STATION_2, nullptr, 10);
        odj_deck_manager_remove_deck(odj_deck_manager_get_deck_for_station(ODJ_DECK_STATION_1));
        odj_deck_manager_remove_deck(odj_deck_manager_get_deck_for_station(ODJ_DECK_STATION_2));
        // Set after both removals: the other two threads keep working until the last teardown has
        // begun.
        loaded = true;
    });
    std::thread control([&] {
        for (int i = 0; i < ODJ_CONTROL_RING_SLOTS; ++i) odj_deck_event(i)->id = ODJ_DECK_1_CONTROL_PLAY_PAUSE;
        while (!loaded) {
            // The start slot is not handled itself, so each round routes slot 1 up to the last
            // one, all with the same play/pause id.
            odj_deck_manager_handle_events(0, ODJ_CONTROL_RING_SLOTS - 1);
            odj_deck_manager_control_update_cycle();
            (void)odj_deck_manager_get_current_key();  // a walk from the UI side as well
        }
    });
    std::thread manager([&] {
        while (!loaded) odj_deck_manager_step();
    });
    ui.join();
    control.join();
    manager.join();
    // Alone now, the last two decks need a step to reach IDLE and one more to be freed.
    for (int step = 0; step < 3; ++step) odj_deck_manager_step();
    EXPECT_TRUE(listed().empty());
    EXPECT_EQ(odj_deck_live_count(), 0);
}

// ---- The manager thread and the reset -----------------------------------------------------------------
// The real thread, started by the test itself once its deck is whole; what the thread's entry
// leaves on its way out says when it has ended.
odj_thread_main g_manager_main = nullptr;
// Set by the destructor in watched_manager_main, and read by the deck's release hook to learn
// whether the thread was already over.
std::atomic<bool> g_manager_ended{false};
std::atomic<bool> g_freed_under_the_manager{false};

// Keeps the thread's entry and reports success without starting it, so the manager counts as
// launched while the test still has the deck to finish.
int keep_launch(odj_thread_main fn, void *) {
    g_manager_main = fn;
    return 0;
}

// Wraps the manager's real entry. The flag is raised by a destructor, so it is set once the entry
// is over, whether it returned or was unwound.
void *watched_manager_main(void *arg) {
    struct EndWatch {
        ~EndWatch() { g_manager_ended = true; }
    } watch;
    return g_manager_main(arg);
}

// A test's reset frees the decks: the thread that steps them must have ended first, or it steps
// freed decks (and, the manager no longer started, starts another manager) through the next test.
TEST_F(DeckManager, TheResetEndsTheManagerThreadBeforeItFreesTheDecks) {
    g_manager_main = nullptr;
    g_manager_ended = false;
    g_freed_under_the_manager = false;
    odj_deck_test_hooks().manager_launcher = keep_launch;
    // The first use of the manager, so it is this call that goes through keep_launch and fills in
    // g_manager_main.
    odj_deck_t *deck = add_fake(ODJ_DECK_STATION_1);
    ASSERT_NE(g_manager_main, nullptr);
    // Replaces the fake's release hook with one that also notes a release before the thread's end.
    // It still deletes the state, as the live count is checked at the end.
    deck->release_state = [](odj_deck_t *d) {
        if (!g_manager_ended) g_freed_under_the_manager = true;
        delete kind(d);
    };
    // The deck is complete by now, so the real thread can be let loose on it. It goes through the
    // real launcher, which gives the reset a thread it can end and join.
    ASSERT_EQ(odj_thread_launch_deck_manager_cycle(watched_manager_main, nullptr), 0);
    // Waits for the thread's first step, however long a loaded machine takes to get to it.
    while (deck->status.load() != ODJ_DECK_STATUS_RUNNING) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    odj_deck_manager_reset_for_test();
    EXPECT_TRUE(g_manager_ended) << "the manager thread runs on after the reset";
    EXPECT_FALSE(g_freed_under_the_manager) << "a deck was freed while the manager thread could step it";
    EXPECT_EQ(g_live_kinds.load(), 0);
}

// ---- Stations and events ---------------------------------------------------------------------------
TEST_F(DeckManager, EachControlMapBelongsToItsStation) {
    // The maps from first to last, both included, share one row. The recent station follows only
    // maps of stations 1 and 2: map 40, for example, belongs to the external station and leaves
    // station 2 as the recent one.
    struct Case {
        int first, last;
        odj_deck_station_t station;
        odj_deck_station_t recent;  // after the map was in front, from station 2
    };
    const Case cases[] = {
        {-1, 19, ODJ_DECK_STATION_NONE, ODJ_DECK_STATION_2}, {20, 29, ODJ_DECK_STATION_1, ODJ_DECK_STATION_1},
        {30, 39, ODJ_DECK_STATION_2, ODJ_DECK_STATION_2},    {40, 42, ODJ_DECK_STATION_EXT, ODJ_DECK_STATION_2},
        {43, 45, ODJ_DECK_STATION_NONE, ODJ_DECK_STATION_2}, {46, 48, ODJ_DECK_STATION_EXT, ODJ_DECK_STATION_2},
        {49, 60, ODJ_DECK_STATION_NONE, ODJ_DECK_STATION_2},
    };
    for (const Case &c : cases)
        for (int map = c.first; map <= c.last; ++map) {
            SCOPED_TRACE(map);
            EXPECT_EQ(odj_deck_manager_get_station_for_map(map), c.station);
            // Each map starts from station 2, so maps that set the recent station to 1 can be told
            // from maps that leave it alone.
            odj_deck_manager_set_recent_playback_station_for_map(ODJ_CONTROL_MAP_STATION_2_EQ);
            odj_deck_manager_set_recent_playback_station_for_map(map);
            EXPECT_EQ(odj_deck_manager_get_recent_playback_station(), c.recent);
        }
}

std::vector<odj_control_id_t> g_mixer_events;
// Stands in for the mixer's event handling and keeps the ids in order of arrival. Within the
// capacity reserved in SetUp, push_back does not allocate.
void record_mixer_event(odj_soundcard_t *, const odj_control_event_t *event) { g_mixer_events.push_back(event->id); }

// Adds to the manager fixture a running mixer and one running fake deck at each of the four
// stations, so a routed event has a live receiver wherever it should go.
class DeckRouting : public DeckManager {
protected:
    void SetUp() override {
        DeckManager::SetUp();
        g_mixer_events.clear();
        g_mixer_events.reserve(256);  // the allocation-free routing test records into it
        odj_soundcard_test_hooks().deck_event_sink = record_mixer_event;
        soundcard_ = std::make_unique<odj_soundcard_t>();
        // The manager passes events to the mixer only in this state, so without it the routing
        // tests would see no mixer events.
        soundcard_->state = ODJ_SOUNDCARD_STATE_RUNNING;
        odj_soundcard().store(soundcard_.get());
        for (odj_deck_station_t s :
             {ODJ_DECK_STATION_1, ODJ_DECK_STATION_2, ODJ_DECK_STATION_EXT, ODJ_DECK_STATION_XPORT})
            decks_[s] = add_running(s);
    }
    // Puts the event into the slot after `slot` and hands that one slot over.
    void route(odj_control_id_t id, int slot = 5) {
        *odj_deck_event(slot + 1) = odj_control_event_t{.id = id};
        odj_deck_manager_handle_events(slot, slot + 1);
    }
    int events_at(odj_deck_station_t s) { return kind(decks_[s])->events; }

    std::unique_ptr<odj_soundcard_t> soundcard_;
    // Indexed by station. The entry for no station stays null, so it must not be passed to
    // events_at.
    odj_deck_t *decks_[ODJ_DECK_STATION_XPORT + 1] = {};
};

// Each row names the one station whose deck should hear the id, or none, and whether the mixer
// hears it. The two channel fades go to the mixer although the trims beside them go to the decks,
// and some ids reach nobody.
TEST_F(DeckRouting, EachIdReachesItsStationsDeckAndTheMixerControlsReachTheMixer) {
    struct Case {
        odj_control_id_t id;
        odj_deck_station_t station;
        bool mixer;
    };
    const Case cases[] = {
        {ODJ_DECK_CONTROL_LR_VOL, ODJ_DECK_STATION_NONE, true},
        {ODJ_DECK_CONTROL_XFADE, ODJ_DECK_STATION_NONE, true},
        {ODJ_DECK_CONTROL_TOGGLE_RECORD, ODJ_DECK_STATION_NONE, true},
        {ODJ_DECK_CONTROL_START_RECORD, ODJ_DECK_STATION_NONE, false},
        {ODJ_DECK_CONTROL_PAUSE_RECORD, ODJ_DECK_STATION_NONE, false},
        {ODJ_DECK_CONTROL_SYNC_TOGGLE, ODJ_DECK_STATION_NONE, true},
        {ODJ_DECK_1_2_BASS_SWAP, ODJ_DECK_STATION_NONE, true},
        {ODJ_DECK_1_CONTROL_FADE, ODJ_DECK_STATION_NONE, true},
        {ODJ_DECK_1_CONTROL_TRIM, ODJ_DECK_STATION_1, false},
        {ODJ_DECK_1_CONTROL_HOTCUE_15, ODJ_DECK_STATION_1, false},
        {ODJ_DECK_2_CONTROL_FADE, ODJ_DECK_STATION_NONE, true},
        {ODJ_DECK_2_CONTROL_TRIM, ODJ_DECK_STATION_2, false},
        {ODJ_DECK_2_CONTROL_HOTCUE_15, ODJ_DECK_STATION_2, false},
        {ODJ_DECK_EXT_CONTROL_TRIM, ODJ_DECK_STATION_EXT, false},
        {ODJ_DECK_EXT_CONTROL_SYNC_MULT, ODJ_DECK_STATION_EXT, false},
        {ODJ_DECK_EXT_CONTROL_TEMPO, ODJ_DECK_STATION_NONE, false},
        {ODJ_DECK_EXT_CONTROL_CUE_NEXT, ODJ_DECK_STATION_NONE, false},
        {ODJ_DECK_XPORT_CONTROL_SCRUB, ODJ_DECK_STATION_XPORT, false},
        {ODJ_DECK_XPORT_CONTROL_CUE_END, ODJ_DECK_STATION_XPORT, false},
        {ODJ_DECK_XPORT_CONTROL_QUANT_TOGGLE, ODJ_DECK_STATION_NONE, false},
        {ODJ_UI_CONTROL_SCREENCAP_SAVED, ODJ_DECK_STATION_NONE, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        // The counts of the decks run on through the rows, so each row compares with the counts
        // before it: one more at the expected station, no change at the others.
        int before[ODJ_DECK_STATION_XPORT + 1];
        for (int s = ODJ_DECK_STATION_1; s <= ODJ_DECK_STATION_XPORT; ++s) before[s] = events_at(odj_deck_station_t(s));
        g_mixer_events.clear();
        // Flags stay raised until they are cleared, so this makes sure that the flag checked below
        // comes from this row's event.
        odj_deck_manager_clear_control_flags();
        route(c.id);
        for (int s = ODJ_DECK_STATION_1; s <= ODJ_DECK_STATION_XPORT; ++s)
            EXPECT_EQ(events_at(odj_deck_station_t(s)) - before[s], s == c.station ? 1 : 0) << "station " << s;
        if (c.station != ODJ_DECK_STATION_NONE) {
            EXPECT_EQ(kind(decks_[c.station])->last_event, c.id);
        }
        EXPECT_EQ(g_mixer_events, c.mixer ? std::vector<odj_control_id_t>{c.id} : std::vector<odj_control_id_t>{});
        // Every event raises its change flag, whether anything handled it or not.
        EXPECT_EQ(odj_deck_manager()->control_change_flags[c.id], 1);
    }
}

TEST_F(DeckRouting, TheMixerHearsItsControlsOnlyWhileRunning) {
    for (odj_soundcard_state_t state :
         {ODJ_SOUNDCARD_STATE_IDLE, ODJ_SOUNDCARD_STATE_INIT, ODJ_SOUNDCARD_STATE_TEARDOWN}) {
        soundcard_->state = state;
        route(ODJ_DECK_CONTROL_XFADE);
    }
    // Having no soundcard at all must be survived as well: the event is dropped for the mixer, yet
    // its change flag is still raised.
    odj_soundcard().store(nullptr);
    route(ODJ_DECK_CONTROL_XFADE);
    EXPECT_TRUE(g_mixer_events.empty());
    EXPECT_EQ(odj_deck_manager()->control_change_flags[ODJ_DECK_CONTROL_XFADE], 1);
}

TEST_F(DeckRouting, DecksNotRunningOrWithoutAHandlerHearNothing) {
    odj_deck_t *starting = add_fake(ODJ_DECK_STATION_1);  // NEW, with a handler already set
    // With a handler in place, it is the status NEW alone that keeps the event from this deck. The
    // deck at station 2 is the opposite case: running, but with no handler.
    starting->handle_control_event = fake_handle;
    decks_[ODJ_DECK_STATION_2]->handle_control_event = nullptr;
    route(ODJ_DECK_1_CONTROL_PLAY_PAUSE);
    route(ODJ_DECK_2_CONTROL_PLAY_PAUSE);
    EXPECT_EQ(kind(starting)->events, 0);
    // No step has run since the replacement, so the old deck at station 1 still has its handler.
    // Its silence, checked next, is due to its place in the teardown and not to a missing handler.
    EXPECT_EQ(events_at(ODJ_DECK_STATION_2), 0);
    // The old deck at station 1 is tearing down: it stopped listening as well.
    EXPECT_EQ(events_at(ODJ_DECK_STATION_1), 0);
}

TEST_F(DeckRouting, TheSlotsAfterTheStartUpToTheEndAreHandledAcrossTheRingsEnd) {
    // Each slot gets an id of its own, so the change flags show afterwards exactly which slots
    // were handled.
    for (int i = 0; i < ODJ_CONTROL_RING_SLOTS; ++i)
        *odj_deck_event(i) = odj_control_event_t{.id = odj_control_id_t(ODJ_DECK_1_CONTROL_TRIM + i)};
    odj_deck_manager_handle_events(21, 1);  // slots 22, 23, 0, 1
    EXPECT_EQ(events_at(ODJ_DECK_STATION_1), 4);
    const odj_deck_manager_t *m = odj_deck_manager();
    for (int i = 0; i < ODJ_CONTROL_RING_SLOTS; ++i)
        EXPECT_EQ(m->control_change_flags[ODJ_DECK_1_CONTROL_TRIM + i], (i >= 22 || i <= 1) ? 1 : 0) << i;
}

TEST_F(DeckRouting, RoutingAndTheRequestStepsNeitherAllocateNorLock) {
    if (!odj_test::kAllocHooked) GTEST_SKIP() << "allocations are counted in the plain build";
    // Odd slots go to the deck at station 2 and even ones to the mixer, so both routes are covered
    // by the counting.
    for (int i = 0; i < ODJ_CONTROL_RING_SLOTS; ++i)
        *odj_deck_event(i) = odj_control_event_t{.id = i % 2 ? ODJ_DECK_2_CONTROL_TRIM : ODJ_DECK_CONTROL_XFADE};
    g_mixer_events.clear();
    const odj_test::AllocCounts c = odj_test::count_calls([] {
        for (int cycle = 0; cycle < 10; ++cycle) {
            // Twelve slots a cycle, from cycle + 1 to cycle + 12, of which six are odd: ten cycles
            // give the 60 deck events expected below. The highest slot is 21, so this test does
            // not cross the ring's end.
            odj_deck_manager_handle_events(cycle, cycle + 12);
            odj_deck_manager_control_update_cycle();
        }
    });
    EXPECT_EQ(c.allocs, 0);
    EXPECT_EQ(c.locks, 0);
    EXPECT_EQ(kind(decks_[ODJ_DECK_STATION_2])->events, 60);
    // Ten cycles with a platter and a command request each make 20, which shows that the counted
    // cycles really did their work.
    EXPECT_EQ(kind(decks_[ODJ_DECK_STATION_XPORT])->request_steps, 20);
}

// ---- Sync -------------------------------------------------------------------------------------------
TEST_F(DeckManager, SyncActivatesOnlyWhenEveryRunningDjDeckCanSync) {
    // With no decks there is nobody to object, so sync may be activated.
    EXPECT_TRUE(odj_deck_manager_can_activate_sync());
    odj_deck_t *dj = add_running(ODJ_DECK_STATION_1, ODJ_DECK_TYPE_DJ);
    odj_deck_t *starting = add_fake(ODJ_DECK_STATION_2, ODJ_DECK_TYPE_DJ);  // not running: not asked
    odj_deck_t *xport = add_fake(ODJ_DECK_STATION_XPORT);
    (void)starting;
    // Set by hand, because a manager step would make the starting DJ deck run too, and that deck
    // is meant to stay out of the question.
    xport->status = ODJ_DECK_STATUS_RUNNING;  // not a DJ deck: not asked
    EXPECT_FALSE(odj_deck_manager_can_activate_sync());
    // A refused activation must leave no trace: sync stays off and the tempo keeps its initial
    // 120.
    odj_deck_manager_set_sync(128.0);
    EXPECT_FALSE(odj_deck_manager()->sync.active);
    EXPECT_EQ(double(odj_deck_manager()->sync.set_bpm), 120.0);

    dj->can_sync = true;
    // Not needed for the activation, since only running DJ decks are asked, but it makes this deck
    // follow: the new tempo reaches it below as it does the DJ deck.
    xport->can_sync = true;
    EXPECT_TRUE(odj_deck_manager_can_activate_sync());
    odj_deck_manager_set_sync(128.0);
    const odj_deck_manager_t *m = odj_deck_manager();
    EXPECT_TRUE(m->sync.active);
    EXPECT_TRUE(m->sync.locked);
    EXPECT_EQ(double(m->sync.set_bpm), 128.0);
    EXPECT_EQ(kind(dj)->sync_bpm, 128.0);
    EXPECT_EQ(kind(xport)->sync_bpm, 128.0);
    EXPECT_EQ(kind(starting)->sync_calls, 0);  // does not follow sync

    odj_deck_manager_deactivate_sync();
    EXPECT_FALSE(m->sync.active);
}

TEST_F(DeckManager, TheSyncBpmMovesByOffsetsAndStopsAboveTwo) {
    struct Case {
        bool active;
        double set_bpm, offset, expected;
    };
    const Case cases[] = {
        {true, 3.0, -1.0, 3.0},                                                        // 2 is not above 2
        {true, 3.5, -1.0, 2.5},    {true, 2.0, 0.0, 2.0},      {true, 1.0, 0.5, 1.5},  // speeding up is always allowed
        {true, 120.0, 0.1, 120.1}, {false, 120.0, 1.0, 120.0},
    };
    odj_deck_t *deck = add_running(ODJ_DECK_STATION_1);
    deck->can_sync = true;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.set_bpm << " + " << c.offset);
        odj_deck_manager_t *m = odj_deck_manager();
        m->sync.active = c.active;
        // Cleared for each row, so that finding it set afterwards proves that this update moved
        // the tempo.
        m->sync.locked = false;
        m->sync.set_bpm = c.set_bpm;
        kind(deck)->sync_calls = 0;
        odj_deck_manager_update_sync_bpm(c.offset);
        EXPECT_DOUBLE_EQ(m->sync.set_bpm, c.expected);
        // A refused or empty move keeps the very same number, so the exact comparison is sound
        // here. Without a move the lock stays open and the deck is not told anything.
        const bool moved = c.active && c.expected != c.set_bpm;
        EXPECT_EQ(bool(m->sync.locked), moved);
        EXPECT_EQ(kind(deck)->sync_calls, moved ? 1 : 0);
        if (moved) {
            EXPECT_DOUBLE_EQ(kind(deck)->sync_bpm, c.expected);
        }
    }
}

// The tempo is taken from the deck at the station whose map was last in front, and sync is
// switched on with it. With no deck to ask there, sync is preferred but stays off at the old
// tempo.
TEST_F(DeckManager, PreferringSyncAdoptsTheBpmOfTheStationInFront) {
    struct Case {
        odj_control_map_id_t map;
        double expected_bpm;  // 0: sync stays off
    };
    const Case cases[] = {
        {ODJ_CONTROL_MAP_STATION_1_SYNC, 126.0},  {ODJ_CONTROL_MAP_STATION_2_EQ, 0.0},  // station 2 is empty
        {ODJ_CONTROL_MAP_STATION_EXT_SYNC, 98.0},                                       // the transport deck's
        {ODJ_CONTROL_MAP_STATION_EXT_LOOP, 0.0},  {ODJ_CONTROL_MAP_MENU_BASE, 0.0},
    };
    kind(add_running(ODJ_DECK_STATION_1))->set_bpm = 126.0;
    kind(add_running(ODJ_DECK_STATION_XPORT))->set_bpm = 98.0;
    odj_deck_manager_t *m = odj_deck_manager();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.map);
        // Sync is put back to off at 120 for each row, or a tempo adopted by an earlier row would
        // pass for this one's.
        m->sync.active = false;
        m->sync.set_bpm = 120.0;
        odj_deck_manager_set_recent_playback_station_for_map(c.map);
        odj_deck_manager_set_prefer_sync(true);
        EXPECT_TRUE(m->sync.preferred);
        EXPECT_EQ(bool(m->sync.active), c.expected_bpm != 0.0);
        EXPECT_EQ(double(m->sync.set_bpm), c.expected_bpm != 0.0 ? c.expected_bpm : 120.0);
    }
    odj_deck_manager_set_prefer_sync(false);
    EXPECT_FALSE(m->sync.preferred);
    EXPECT_FALSE(m->sync.active);
}

// ---- Mixer-wide values ---------------------------------------------------------------------------------
TEST_F(DeckManager, TheFadersAndTheCrossfaderAreKept) {
    odj_deck_manager_update_fade(1, 0.25f);
    odj_deck_manager_update_fade(2, 0.75f);
    // There are faders 1 and 2 only: a value for any other number leaves both as they were.
    odj_deck_manager_update_fade(3, 0.5f);
    const odj_deck_manager_t *m = odj_deck_manager();
    EXPECT_EQ(float(m->fade_1_val), 0.25f);
    EXPECT_EQ(float(m->fade_2_val), 0.75f);
    // The crossfader's middle counts as deck 2's side: 0.49 still gives deck 1, while 0.5 gives
    // deck 2.
    for (auto [xfade, deck] : {std::pair{0.0f, 1}, {0.49f, 1}, {0.5f, 2}, {1.0f, 2}}) {
        odj_deck_manager_update_xfade(xfade);
        EXPECT_EQ(odj_deck_manager_get_xfade_deck(), deck) << xfade;
    }
}

// A deck alone gives its key wherever the crossfader stands. With two decks the louder one
// decides, even if it has no key, and equal loudness gives none.
TEST_F(DeckManager, TheAudibleKeyIsTheLouderDecksKey) {
    constexpr odj_library_key_t A = ODJ_LIBRARY_KEY_AM, B = ODJ_LIBRARY_KEY_FS, none = ODJ_LIBRARY_KEY_NONE;
    struct Case {
        bool deck_1, deck_2;
        odj_library_key_t key_2;
        float xfade;
        bool soundcard;
        float gain_1, gain_2;
        odj_library_key_t expected;
    };
    const Case cases[] = {
        {false, false, B, 0.5f, false, 1, 1, none},
        {true, false, B, 1.0f, false, 1, 1, A},  // alone, whatever the crossfader says
        {false, true, B, 0.0f, false, 1, 1, B},
        {false, true, none, 0.0f, false, 1, 1, none},
        {true, true, B, 0.5f, false, 1, 1, none},  // equal weights
        {true, true, B, 0.3f, false, 1, 1, A},
        {true, true, B, 0.7f, false, 1, 1, B},
        {true, true, none, 0.7f, false, 1, 1, none},  // the louder song has no key
        {true, true, B, 0.5f, true, 0.8f, 0.8f, none},
        {true, true, B, 0.5f, true, 0.2f, 0.9f, B},
        {true, true, B, 0.3f, true, 0.1f, 1.0f, B},  // the channel fader outweighs the crossfader
        {true, true, B, 0.7f, true, 1.0f, 0.1f, A},
    };
    std::unique_ptr<odj_soundcard_t> soundcard = std::make_unique<odj_soundcard_t>();
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.deck_1 << c.deck_2 << " xfade " << c.xfade << " gains " << c.gain_1 << "/"
                                        << c.gain_2);
        odj_deck_manager_reset_for_test();
        // The decks are not stepped, so they are still NEW when the key is asked for: the key does
        // not depend on a deck running.
        if (c.deck_1) kind(add_fake(ODJ_DECK_STATION_1))->key = A;
        if (c.deck_2) kind(add_fake(ODJ_DECK_STATION_2))->key = c.key_2;
        // Has to follow the reset, which starts the next use with a new manager and its initial
        // crossfader value.
        odj_deck_manager_update_xfade(c.xfade);
        odj_soundcard_dsp_dto_t *dsp_1 =
            odj_soundcard_dto_get_dsp_for_node_name(&soundcard->dto, ODJ_SOUNDCARD_NODE_NAME_DECK_1_POSTFADE);
        odj_soundcard_dsp_dto_t *dsp_2 =
            odj_soundcard_dto_get_dsp_for_node_name(&soundcard->dto, ODJ_SOUNDCARD_NODE_NAME_DECK_2_POSTFADE);
        ASSERT_TRUE(dsp_1 && dsp_2);
        dsp_1->gain = c.gain_1;
        dsp_2->gain = c.gain_2;
        // Without a soundcard the crossfader alone weighs the two decks: 0.3 favours deck 1 and
        // 0.7 deck 2. With one, the gains after the channel faders count as well and can turn the
        // result round.
        odj_soundcard().store(c.soundcard ? soundcard.get() : nullptr);
        EXPECT_EQ(odj_deck_manager_get_current_key(), c.expected);
    }
}

}  // namespace
