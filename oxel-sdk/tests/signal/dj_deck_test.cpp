// The DJ deck's life cycle, its stations and threads, and the hand-over of its blocks to the mixer.
#include <gtest/gtest.h>
#include <semaphore.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "oxeldj/signal/deck/odj_deck_manager.h"
#include "oxeldj/signal/deck/odj_deck_test_hooks.h"
#include "oxeldj/signal/deck/odj_dj_deck.h"
#include "oxeldj/signal/deck/odj_dj_deck_platter.h"
#include "oxeldj/signal/deck/odj_dj_deck_readout.h"
#include "oxeldj/signal/pipeline/node/audio/tsm/odj_tsm_pitch_node.h"
#include "oxeldj/signal/soundcard/odj_soundcard_db.h"
#include "oxeldj/system/odj_settings.h"
#include "signal/dj_deck_rig.h"
#include "support/odj_alloc_hook.h"

namespace odj_dj_deck_test {
namespace {

int semaphore_count(odj_deck_t *deck) {
    int value = 0;
    sem_getvalue(&odj_dj_deck_state(deck)->start_cycle, &value);
    return value;
}

class DjDeckLifeCycle : public DjDeckTest {};

TEST_F(DjDeckLifeCycle, FourManagerStepsFromLoadToRunningWithTheStationsThreadAndTheMixer) {
    DjDeckRig rig;
    ASSERT_TRUE(rig.ok());
    odj_deck_t *deck = odj_deck_manager_add_deck(ODJ_DECK_TYPE_DJ, ODJ_DECK_STATION_1, make_song(), 10);
    ASSERT_NE(deck, nullptr);
    const odj_deck_status_t after_step[] = {ODJ_DECK_STATUS_MAKE_PIPELINE, ODJ_DECK_STATUS_WAIT_THREAD_AVAIL,
                                            ODJ_DECK_STATUS_WAIT_THREAD_READY, ODJ_DECK_STATUS_RUNNING};
    for (odj_deck_status_t expected : after_step) {
        rig.manager_step();
        EXPECT_EQ(deck->status.load(), expected);
    }
    EXPECT_TRUE(DjDeckRig::thread_runs(deck));
    EXPECT_EQ(odj_dj_deck_station_available(ODJ_DECK_STATION_1)->load(), 0) << "the thread holds its station";
    EXPECT_EQ(decode(deck)->win_back_sample_count, 5120u) << "ten 512-frame buffers each way";
    EXPECT_NE(deck->handle_control_event.load(), nullptr);

    odj_soundcard_node_t *edge = odj_soundcard_get_node_for_name(rig.soundcard(), ODJ_SOUNDCARD_NODE_NAME_DECK_1_EDGE);
    EXPECT_EQ(edge->edge_input_link.load(), deck) << "linked into the mixer";
    odj_soundcard_node_t *cue = odj_soundcard_get_node_for_name(rig.soundcard(), ODJ_SOUNDCARD_NODE_NAME_DECK_1_CUE);
    EXPECT_TRUE(bool(cue->dsp_dto->mute));
    EXPECT_FLOAT_EQ(cue->dsp_dto->gain, 1.0f);
}

// The manager thread may step a deck from the moment it is listed, before add_deck returns: here it
// runs the whole start-up there, the pipeline thread's first block included.
TEST_F(DjDeckLifeCycle, TheLoadReachesTheCallbacksWhenTheDeckRunsBeforeAddDeckReturns) {
    DjDeckRig rig;
    ASSERT_TRUE(rig.ok());
    static DjDeckRig *stepping;
    static int loads, unloads;
    stepping = &rig;
    loads = unloads = 0;
    odj_deck_test_hooks().manager_listed_hook = [](odj_deck_t *deck) {
        for (int step = 0; step < 8 && deck->status.load() != ODJ_DECK_STATUS_RUNNING; ++step) stepping->manager_step();
    };
    odj_deck_t *deck = odj_deck_manager_add_deck(ODJ_DECK_TYPE_DJ, ODJ_DECK_STATION_1, make_song(), 10,
                                                 {[](odj_deck_t *) { ++loads; }, [](odj_deck_t *) { ++unloads; }});
    odj_deck_test_hooks().manager_listed_hook = nullptr;
    ASSERT_NE(deck, nullptr);
    ASSERT_EQ(deck->status.load(), ODJ_DECK_STATUS_RUNNING);
    EXPECT_EQ(loads, 1);
    odj_deck_manager_remove_deck(deck);
    rig.manager_step();
    EXPECT_EQ(unloads, 1);
}

TEST_F(DjDeckLifeCycle, QuantizeAndLoopDefaultsFollowTheSongsGrid) {
    struct Case {
        float bpm;
        bool grid;
        bool quantize;
        double loop_samples;
    };
    const Case cases[] = {
        {120.0f, true, true, 88200.0},  // one grid unit (a bar of four beats) at 120 BPM
        {120.0f, false, false, 44100.0},
        {0.0f, false, false, 44100.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "bpm " << c.bpm << " grid " << c.grid);
        SongShape shape;
        shape.bpm = c.bpm;
        shape.beat_grid = c.grid;
        shape.cues = {1000, 2000};
        odj_library_song_t *song = make_song(shape);
        song->performance->current_cuepoint = 1;
        odj_deck_t *deck = make_running_deck(song);
        ASSERT_NE(deck, nullptr);
        EXPECT_EQ(bool(deck->controls.discon_quantize), c.quantize);
        EXPECT_DOUBLE_EQ(deck->controls.loop_state.pcm_len, c.loop_samples);
        EXPECT_DOUBLE_EQ(deck->controls.discon_quantize_val, 0.125);
        EXPECT_EQ(deck->controls.loop_state.fade_len, 300);
        EXPECT_FALSE(deck->controls.skip_state.locked);
        EXPECT_EQ(song->performance->current_cuepoint, 0);
        odj_dj_deck_reset_stations_for_test();
    }
}

TEST_F(DjDeckLifeCycle, SettingsChooseKeyLockAndAntiPopPerStation) {
    ASSERT_EQ(odj_settings_init(), ODJ_ERROR_OKAY);
    struct Case {
        bool stretch_override, dc_1, dc_2;
        odj_deck_station_t station;
        bool key_lock, antipop;
    };
    const Case cases[] = {
        {false, false, false, ODJ_DECK_STATION_1, true, true},
        {true, false, false, ODJ_DECK_STATION_1, false, true},
        {false, true, false, ODJ_DECK_STATION_1, true, false},
        {false, true, false, ODJ_DECK_STATION_2, true, true},  // station 1's coupling only
        {false, false, true, ODJ_DECK_STATION_2, true, false},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(odj_setting_set_bool(ODJ_SETTING_DECK_STRETCH_OVERRIDE, c.stretch_override), ODJ_ERROR_OKAY);
        ASSERT_EQ(odj_setting_set_bool(ODJ_SETTING_DECK_1_DC_COUPLE, c.dc_1), ODJ_ERROR_OKAY);
        ASSERT_EQ(odj_setting_set_bool(ODJ_SETTING_DECK_2_DC_COUPLE, c.dc_2), ODJ_ERROR_OKAY);
        odj_deck_t *deck = make_running_deck(make_song(), c.station);
        ASSERT_NE(deck, nullptr);
        EXPECT_EQ(state(deck)->tempo_tsm_enabled, c.key_lock);
        EXPECT_EQ(deck->controls.platter.antipop.enabled, c.antipop);
        odj_dj_deck_reset_stations_for_test();
    }
}

// ---- Replacing a deck -------------------------------------------------------------------------------
enum class Moment {
    kNew,
    kMakePipeline,
    kWaitThreadAvail,
    kWaitThreadReady,
    kRunning,
    kPlaying,
    kStopTransport,
    kWaitSpooldown
};

struct ReplaceCase {
    const char *name;
    Moment moment;
    odj_deck_status_t status;  // the old deck's status when the new one is added
};

void PrintTo(const ReplaceCase &c, std::ostream *os) { *os << c.name; }

class DjDeckReplaced : public DjDeckTest, public testing::WithParamInterface<ReplaceCase> {};

TEST_P(DjDeckReplaced, OldDeckReachesIdleItsThreadEndsAndTheNewOneRuns) {
    DjDeckRig rig;
    ASSERT_TRUE(rig.ok());
    const ReplaceCase &c = GetParam();
    odj_deck_t *old_deck = odj_deck_manager_add_deck(ODJ_DECK_TYPE_DJ, ODJ_DECK_STATION_1, make_song(), 10);
    ASSERT_NE(old_deck, nullptr);
    odj_deck_hold(old_deck);  // kept after it leaves the list, to be looked at

    const odj_deck_status_t before = c.moment >= Moment::kPlaying ? ODJ_DECK_STATUS_RUNNING : c.status;
    for (int i = 0; i < 8 && old_deck->status.load() != before; ++i) rig.manager_step();
    ASSERT_EQ(old_deck->status.load(), before);
    if (c.moment >= Moment::kPlaying) {
        ASSERT_TRUE(odj_dj_deck_post_platter_request(old_deck, ODJ_DECK_PLATTER_REQUEST_START_MOTOR, false, false, 0));
        rig.blocks(5);
        ASSERT_TRUE(odj_dj_deck_platter_is_playing(old_deck));
    }
    if (c.moment >= Moment::kStopTransport) odj_deck_manager_remove_deck(old_deck);
    if (c.moment == Moment::kWaitSpooldown) rig.manager_step();
    ASSERT_EQ(old_deck->status.load(), c.status);

    odj_deck_t *new_deck = odj_deck_manager_add_deck(ODJ_DECK_TYPE_DJ, ODJ_DECK_STATION_1, make_song(), 10);
    ASSERT_NE(new_deck, nullptr);
    EXPECT_TRUE(rig.blocks_until([&] {
        return old_deck->status.load() == ODJ_DECK_STATUS_IDLE && !DjDeckRig::thread_runs(old_deck) &&
               new_deck->status.load() == ODJ_DECK_STATUS_RUNNING;
    }));
    EXPECT_EQ(old_deck->status.load(), ODJ_DECK_STATUS_IDLE);
    EXPECT_TRUE(odj_deck_thread_has_ended(old_deck));
    EXPECT_EQ(new_deck->status.load(), ODJ_DECK_STATUS_RUNNING);
    EXPECT_TRUE(DjDeckRig::thread_runs(new_deck));
    EXPECT_EQ(DjDeckRig::running_threads(), 1);
    EXPECT_EQ(odj_deck_manager_get_deck_for_station(ODJ_DECK_STATION_1), new_deck);
    odj_deck_let_go(old_deck);
}

INSTANTIATE_TEST_SUITE_P(
    EveryStatus, DjDeckReplaced,
    testing::Values(ReplaceCase{"New", Moment::kNew, ODJ_DECK_STATUS_NEW},
                    ReplaceCase{"MakePipeline", Moment::kMakePipeline, ODJ_DECK_STATUS_MAKE_PIPELINE},
                    ReplaceCase{"WaitThreadAvail", Moment::kWaitThreadAvail, ODJ_DECK_STATUS_WAIT_THREAD_AVAIL},
                    ReplaceCase{"WaitThreadReady", Moment::kWaitThreadReady, ODJ_DECK_STATUS_WAIT_THREAD_READY},
                    ReplaceCase{"Running", Moment::kRunning, ODJ_DECK_STATUS_RUNNING},
                    ReplaceCase{"Playing", Moment::kPlaying, ODJ_DECK_STATUS_RUNNING},
                    ReplaceCase{"StopTransport", Moment::kStopTransport, ODJ_DECK_STATUS_STOP_TRANSPORT},
                    ReplaceCase{"WaitSpooldown", Moment::kWaitSpooldown, ODJ_DECK_STATUS_WAIT_SPOOLDOWN}),
    [](const testing::TestParamInfo<ReplaceCase> &info) { return std::string(info.param.name); });

TEST_F(DjDeckLifeCycle, TwoLoadsInQuickSuccessionLeaveNoThreadHoldingTheStation) {
    DjDeckRig rig;
    ASSERT_TRUE(rig.ok());
    odj_deck_t *first = odj_deck_manager_add_deck(ODJ_DECK_TYPE_DJ, ODJ_DECK_STATION_1, make_song(), 10);
    ASSERT_TRUE(rig.blocks_until([&] { return first->status.load() == ODJ_DECK_STATUS_RUNNING; }));
    odj_deck_t *second = odj_deck_manager_add_deck(ODJ_DECK_TYPE_DJ, ODJ_DECK_STATION_1, make_song(), 10);
    odj_deck_hold(second);
    // The second deck gets as far as its thread before the third replaces it.
    for (int i = 0; i < 3; ++i) rig.manager_step();
    odj_deck_t *third = odj_deck_manager_add_deck(ODJ_DECK_TYPE_DJ, ODJ_DECK_STATION_1, make_song(), 10);
    ASSERT_TRUE(rig.blocks_until([&] { return third->status.load() == ODJ_DECK_STATUS_RUNNING; }));
    EXPECT_EQ(second->status.load(), ODJ_DECK_STATUS_IDLE);
    EXPECT_FALSE(DjDeckRig::thread_runs(second));
    EXPECT_EQ(DjDeckRig::running_threads(), 1);
    EXPECT_TRUE(DjDeckRig::thread_runs(third));
    odj_deck_let_go(second);

    // And when the last one leaves, the station is free again.
    odj_deck_manager_remove_deck(third);
    ASSERT_TRUE(rig.blocks_until([] { return DjDeckRig::running_threads() == 0; }));
    EXPECT_EQ(odj_dj_deck_station_available(ODJ_DECK_STATION_1)->load(), 1);
}

// What a deck's song release was called with, in order.
std::vector<void *> g_released_songs;
void count_song_release(void *song) { g_released_songs.push_back(song); }

// A deck given its song to own releases it once, when the manager frees the deck: not while it
// plays, not during its teardown, not while its thread may still read it, not while the UI holds it.
TEST_F(DjDeckLifeCycle, AnOwnedSongIsReleasedOnceWhenNothingUsesTheDeckAnyMore) {
    DjDeckRig rig;
    ASSERT_TRUE(rig.ok());
    g_released_songs.clear();
    odj_library_song_t *song = make_song();
    odj_deck_t *deck =
        odj_deck_manager_add_deck(ODJ_DECK_TYPE_DJ, ODJ_DECK_STATION_1, song, 10, {}, count_song_release);
    ASSERT_NE(deck, nullptr);
    odj_deck_hold(deck);  // a station view's
    ASSERT_TRUE(rig.blocks_until([&] { return deck->status.load() == ODJ_DECK_STATUS_RUNNING; }));
    ASSERT_TRUE(odj_dj_deck_post_platter_request(deck, ODJ_DECK_PLATTER_REQUEST_START_MOTOR, false, false, 0));
    rig.blocks(3 * kBlocksPerManagerStep);
    EXPECT_TRUE(g_released_songs.empty()) << "released while playing";

    // The manager steps alone: its teardown tells the thread to end, which has yet to wake.
    odj_deck_manager_remove_deck(deck);
    for (int step = 0; step < 16 && deck->status.load() != ODJ_DECK_STATUS_IDLE; ++step) odj_deck_manager_step();
    ASSERT_EQ(deck->status.load(), ODJ_DECK_STATUS_IDLE);
    ASSERT_TRUE(DjDeckRig::thread_runs(deck));
    odj_deck_manager_step();
    EXPECT_TRUE(g_released_songs.empty()) << "released while the pipeline thread runs";

    rig.manager_step();  // the thread ends
    ASSERT_FALSE(DjDeckRig::thread_runs(deck));
    rig.manager_step();
    EXPECT_TRUE(g_released_songs.empty()) << "released while the UI holds the deck";

    odj_deck_let_go(deck);
    rig.manager_step();
    EXPECT_EQ(g_released_songs, std::vector<void *>{song});
    EXPECT_EQ(odj_deck_live_count(), 0);
    rig.blocks(3 * kBlocksPerManagerStep);
    EXPECT_EQ(g_released_songs.size(), 1u);
}

// Only a deck that was built takes the song: when it cannot be (out of memory at any allocation),
// the caller still has it and nothing releases it.
TEST_F(DjDeckLifeCycle, ADeckThatCannotBeBuiltLeavesItsSongToTheCaller) {
    if (!odj_test::kAllocHooked) GTEST_SKIP() << "allocations fail on purpose in the plain build";
    odj_library_song_t *song = make_song();
    int refused = 0;
    bool ran_through = false;
    for (int fail = 1; !ran_through && fail < 64; ++fail) {
        SCOPED_TRACE(fail);
        g_released_songs.clear();
        odj_deck_t *deck = nullptr;
        const odj_test::AllocCounts c = odj_test::count_calls(
            [&] { deck = odj_new_deck(ODJ_DECK_TYPE_DJ, ODJ_DECK_STATION_1, song, 10, count_song_release); }, fail);
        ran_through = !c.failed;
        const bool built = deck != nullptr;
        if (!built) ++refused;
        odj_free_deck(deck);
        EXPECT_EQ(g_released_songs.size(), built ? 1u : 0u);
    }
    EXPECT_TRUE(ran_through);
    EXPECT_GT(refused, 0);
}

TEST_F(DjDeckLifeCycle, TheStationIsTakenBeforeTheThreadStartsAndGivenBackOnAFailedLaunch) {
    static std::atomic<int> flag_at_launch{-1};
    static std::atomic<int> launches{0};
    odj_deck_test_hooks().dj_deck_thread_launcher = [](odj_deck_station_t, odj_thread_main, void *) {
        flag_at_launch = odj_dj_deck_station_available(ODJ_DECK_STATION_2)->load();
        return ++launches == 1 ? 11 /* EAGAIN */ : 0;
    };
    odj_deck_t *deck = odj_new_deck(ODJ_DECK_TYPE_DJ, ODJ_DECK_STATION_2, make_song(), 10);
    odj_deck_ptr owner(deck);
    for (int i = 0; i < 3; ++i) deck->update_state(deck);
    EXPECT_EQ(flag_at_launch.load(), 0);
    EXPECT_EQ(deck->status.load(), ODJ_DECK_STATUS_WAIT_THREAD_AVAIL) << "the failed launch is tried again";
    EXPECT_EQ(odj_dj_deck_station_available(ODJ_DECK_STATION_2)->load(), 1);
    deck->update_state(deck);
    EXPECT_EQ(deck->status.load(), ODJ_DECK_STATUS_WAIT_THREAD_READY);
    EXPECT_EQ(odj_dj_deck_station_available(ODJ_DECK_STATION_2)->load(), 0);
}

TEST_F(DjDeckLifeCycle, AnotherDecksThreadAtTheStationKeepsTheNewDeckWaiting) {
    odj_dj_deck_station_available(ODJ_DECK_STATION_1)->store(0);
    odj_deck_t *deck = odj_new_deck(ODJ_DECK_TYPE_DJ, ODJ_DECK_STATION_1, make_song(), 10);
    odj_deck_ptr owner(deck);
    for (int i = 0; i < 6; ++i) deck->update_state(deck);
    EXPECT_EQ(deck->status.load(), ODJ_DECK_STATUS_WAIT_THREAD_AVAIL);
    odj_dj_deck_station_available(ODJ_DECK_STATION_1)->store(1);
    deck->update_state(deck);
    EXPECT_EQ(deck->status.load(), ODJ_DECK_STATUS_WAIT_THREAD_READY);
}

// ---- The block hand-over ---------------------------------------------------------------------------------
TEST_F(DjDeckLifeCycle, TheMixerTakesOnlyFinishedBlocksOfTheMatchingWidthAndPostsEachOne) {
    odj_deck_t *deck = make_running_deck(make_song());
    ASSERT_NE(deck, nullptr);
    auto *pitch = odj_tsm_pitch_node_state(state(deck)->tsm_pitch_node);
    for (int i = 0; i < 2 * kBlock; ++i) pitch->out_buffer[i] = 0.25f;
    odj_pipeline_node_ptr stereo(odj_new_audio_buffer_node(kBlock, ODJ_AUDIO_BUFFER_STEREO));
    odj_pipeline_node_ptr mono(odj_new_audio_buffer_node(kBlock, ODJ_AUDIO_BUFFER_MONO));
    float *mono_data = odj_pipeline_node_get_data(mono.get());
    float *stereo_data = odj_pipeline_node_get_data(stereo.get());

    // A stereo source into a mono edge: nothing is copied, but the thread is posted all the same.
    deck->get_edge_data(deck, mono.get(), 0);
    EXPECT_EQ(mono_data[0], 0.0f);
    EXPECT_EQ(semaphore_count(deck), 1);
    // The next block is not finished: nothing is read, nothing posted.
    deck->get_edge_data(deck, stereo.get(), 1);
    EXPECT_EQ(stereo_data[0], 0.0f);
    EXPECT_EQ(semaphore_count(deck), 1);
    // Finished: all 512 stereo frames.
    odj_dj_deck_pipeline_thread_step(deck);
    for (int i = 0; i < 2 * kBlock; ++i) pitch->out_buffer[i] = 0.25f;
    deck->get_edge_data(deck, stereo.get(), 1);
    EXPECT_EQ(stereo_data[0], 0.25f);
    EXPECT_EQ(stereo_data[2 * kBlock - 1], 0.25f);
    EXPECT_EQ(semaphore_count(deck), 2);
}

// ---- Real time ------------------------------------------------------------------------------------------
TEST_F(DjDeckLifeCycle, APlayingDecksBlocksNeitherAllocateNorLock) {
    if (!odj_test::kAllocHooked) GTEST_SKIP() << "allocations are counted in the plain build";
    struct Case {
        const char *name;
        bool key_lock;
    };
    for (const Case c : {Case{"key-locked", true}, Case{"varispeed", false}}) {
        SCOPED_TRACE(c.name);
        odj_deck_t *deck = make_running_deck(make_song());
        ASSERT_NE(deck, nullptr);
        state(deck)->tempo_tsm_enabled = c.key_lock;
        deck->controls.platter.motor.pitch_setting = 1.04;
        ASSERT_TRUE(odj_dj_deck_post_platter_request(deck, ODJ_DECK_PLATTER_REQUEST_START_MOTOR, false, false, 0));
        play(deck, 200);  // the decoder's and the window's records are made and recycled from here on
        ASSERT_EQ(odj_dj_deck_is_in_tempo_tsm_mode(deck), c.key_lock);
        const odj_test::AllocCounts counts = odj_test::count_calls([&] {
            for (int b = 0; b < 100; ++b) {
                if (b % 10 == 0)
                    odj_dj_deck_post_platter_request(deck, ODJ_DECK_PLATTER_REQUEST_SCRUB, false, false, 1);
                step_block(deck);
            }
        });
        EXPECT_EQ(counts.allocs, 0);
        EXPECT_EQ(counts.locks, 0);
        odj_dj_deck_reset_stations_for_test();
    }
}

// One NaN and one infinite sample in a float song (a damaged file; the console's own takes are float
// WAV): the deck plays on and the main bus, through the channel's EQ and both stretchers, never holds
// anything but finite samples.
TEST_F(DjDeckLifeCycle, DamagedFloatSamplesPlayOnAndTheMainBusStaysFinite) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    for (const bool key_lock : {true, false}) {
        SCOPED_TRACE(key_lock ? "key-locked" : "varispeed");
        odj_soundcard_dto_ptr preset = odj_soundcard_make_factory_dto(ODJ_SOUNDCARD_FACTORY_HEADPHONE_DJ);
        ASSERT_NE(preset, nullptr);
        DjDeckRig rig(odj_test::make_soundcard_from(*preset));
        ASSERT_TRUE(rig.ok());
        SongShape shape;
        shape.frames = 44100 * 4;
        shape.damage = {{2 * 3000, std::numeric_limits<float>::quiet_NaN()}, {2 * 9000 + 1, kInf}};
        odj_deck_t *deck = odj_deck_manager_add_deck(ODJ_DECK_TYPE_DJ, ODJ_DECK_STATION_1, make_song(shape), 10);
        ASSERT_NE(deck, nullptr);
        ASSERT_TRUE(rig.blocks_until([&] { return deck->status.load() == ODJ_DECK_STATUS_RUNNING; }));
        state(deck)->tempo_tsm_enabled = key_lock;
        deck->controls.platter.motor.pitch_setting = 1.04;  // the stretchers at work, not passing through
        ASSERT_TRUE(odj_dj_deck_post_platter_request(deck, ODJ_DECK_PLATTER_REQUEST_START_MOTOR, false, false, 0));
        const float *main =
            odj_test::samples(odj_soundcard_get_node_for_name(rig.soundcard(), ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS));
        float loudest_late = 0.0f;
        for (int b = 0; b < 200; ++b) {
            rig.block();
            for (int i = 0; i < 2 * kBlock; ++i)
                ASSERT_TRUE(std::isfinite(main[i])) << "block " << b << " sample " << i;
            if (b >= 150) loudest_late = std::max(loudest_late, std::fabs(main[0]));
        }
        EXPECT_GT(odj_dj_deck_head_origin(deck), 9000.0 * 4) << "the deck played past the damage";
        EXPECT_GT(loudest_late, 0.01f) << "and is still heard";
        odj_deck_manager_reset_for_test();
        odj_dj_deck_reset_stations_for_test();
    }
}

// ---- Real threads ----------------------------------------------------------------------------------------
// The test plays the audio thread and the manager; the decks' pipeline threads are real. Each wait
// is for an event that must come (a thread finishing the block it was posted for), with a generous
// bound that only a hung thread reaches.
template <typename Done>
bool wait_for(Done &&done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::yield();
    }
    return true;
}

// A view reads the deck's read-out on its own thread while the deck publishes loop after loop: every
// copy it takes is one publication's whole (its loop ends its length after its start), and the
// publications it sees never go back.
TEST_F(DjDeckLifeCycle, AReaderOnAnotherThreadAlwaysTakesOnePublicationsWholeCopy) {
    odj_deck_t *deck = make_running_deck(make_song());
    ASSERT_NE(deck, nullptr);
    odj_deck_control_loop_state_t &loop = deck->controls.loop_state;
    loop.start_origin_d = loop.end_origin_d = 0.0;
    loop.pcm_len = 0.0;
    ASSERT_TRUE(odj_dj_deck_publish_readout(deck));
    std::atomic<bool> done{false};
    int torn = 0, backwards = 0;
    std::thread reader([&] {
        uint64_t last = 0;
        while (!done.load(std::memory_order_acquire)) {
            const odj_dj_deck_readout_t r = odj_dj_deck_readout(deck);
            if (r.loop_end - r.loop_start != r.loop_length) ++torn;
            if (r.publish_count < last) ++backwards;
            last = r.publish_count;
        }
    });
    const uint64_t before = odj_dj_deck_readout(deck).publish_count;
    for (int i = 1; i <= 2000; ++i) {
        loop.start_origin_d = 1000.0 * i;
        loop.pcm_len = double(i);
        loop.end_origin_d = 1000.0 * i + double(i);
        ASSERT_TRUE(odj_dj_deck_publish_readout(deck));
    }
    done.store(true, std::memory_order_release);
    reader.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(backwards, 0);
    EXPECT_EQ(odj_dj_deck_readout(deck).publish_count, before + 2000);
    odj_dj_deck_reset_stations_for_test();
}

TEST_F(DjDeckLifeCycle, RealPipelineThreadsEndWhenTheirDecksAreReplaced) {
    auto rig = std::make_unique<DjDeckRig>();  // for its running mixer
    odj_deck_test_hooks().dj_deck_thread_launcher = odj_dj_deck_launch_station_thread;
    std::vector<odj_deck_t *> decks;
    // One manager step and four blocks, each followed by the wait for what the threads must do
    // before the next: a started thread's first block, a posted thread's next block, an ended
    // deck's thread gone. So each step sees the same state however the threads were scheduled.
    auto step = [&] {
        odj_deck_manager_step();
        for (odj_deck_t *d : decks) {
            odj_dj_deck_state_t *s = odj_dj_deck_state(d);
            if (s->exit_thread.load()) {
                ASSERT_TRUE(wait_for([&] { return odj_deck_thread_has_ended(d); }));
            } else if (s->thread_started.load()) {
                ASSERT_TRUE(wait_for([&] { return s->thread_ready.load(); }));
            }
        }
        for (int b = 0; b < 4; ++b) {
            odj_soundcard_mix_block(rig->soundcard(), nullptr, nullptr);
            for (odj_deck_t *d : decks) {
                odj_dj_deck_state_t *s = odj_dj_deck_state(d);
                if (s->linked && !s->exit_thread.load()) {
                    ASSERT_TRUE(wait_for([&] { return s->block_ready.load(); }));
                }
            }
        }
    };
    for (int load = 0; load < 3; ++load) {
        decks.push_back(odj_deck_manager_add_deck(ODJ_DECK_TYPE_DJ, ODJ_DECK_STATION_1, make_song(), 10));
        odj_deck_hold(decks.back());
        for (int i = 0; i < (load == 0 ? 4 : 1); ++i) step();
    }
    for (int i = 0; i < 12 && decks.back()->status.load() != ODJ_DECK_STATUS_RUNNING; ++i) step();
    EXPECT_EQ(decks.back()->status.load(), ODJ_DECK_STATUS_RUNNING);
    for (size_t i = 0; i + 1 < decks.size(); ++i) {
        EXPECT_EQ(decks[i]->status.load(), ODJ_DECK_STATUS_IDLE);
        EXPECT_TRUE(wait_for([&] { return odj_deck_thread_has_ended(decks[i]); }));
    }
    odj_deck_manager_remove_deck(decks.back());
    for (int i = 0; i < 4; ++i) step();
    EXPECT_TRUE(wait_for([&] { return odj_deck_thread_has_ended(decks.back()); }));
    EXPECT_EQ(odj_dj_deck_station_available(ODJ_DECK_STATION_1)->load(), 1);
    for (odj_deck_t *d : decks) odj_deck_let_go(d);
}

}  // namespace
}  // namespace odj_dj_deck_test
