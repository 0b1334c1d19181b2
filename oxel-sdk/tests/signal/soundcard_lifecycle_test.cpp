// The mixer's life: start-up from the preset database, the audio cycle as the analog I/O node's
// thread runs it (stepped here, one raised cycle at a time), preset loads between two blocks with
// their fallbacks, the decks' edges through loads and restarts, saving, and the USB side of the
// cycle.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "oxeldj/platform/odj_m7_map.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/signal/deck/odj_deck_manager.h"
#include "oxeldj/signal/deck/odj_deck_test_hooks.h"
#include "oxeldj/signal/deck/odj_xport_deck.h"
#include "oxeldj/signal/pipeline/node/audio/io/odj_io_analog_node.h"
#include "oxeldj/signal/pipeline/node/audio/io/odj_io_usb_node.h"
#include "oxeldj/signal/pipeline/node/audio/odj_audio_record_node.h"
#include "oxeldj/signal/pipeline/odj_pipeline_test_hooks.h"
#include "oxeldj/signal/soundcard/odj_soundcard_db.h"
#include "oxeldj/signal/soundcard/odj_soundcard_lifecycle.h"
#include "oxeldj/signal/soundcard/odj_soundcard_test_hooks.h"
#include "oxeldj/system/odj_m7.h"
#include "oxeldj/system/odj_sql.h"
#include "oxeldj/system/odj_stores.h"
#include "oxeldj/system/usb/odj_usb.h"
#include "oxeldj/system/usb/odj_usb_device.h"
#include "signal/soundcard_test_support.h"
#include "support/odj_alloc_hook.h"
#include "support/odj_test_root.h"

namespace {

using odj_test::ConstantDeck;

constexpr float kLevel = 0.5f;

class SoundcardLifecycle : public OdjRootTest {
protected:
    void SetUp() override {
        OdjRootTest::SetUp();
        odj_soundcard_reset_for_test();
        odj_deck_manager_reset_for_test();
        odj_deck_test_hooks().manager_launcher = nullptr;
        odj_pipeline_test_hooks().analog_thread_launcher = nullptr;
        odj_soundcard_test_hooks().admin_launcher = nullptr;
        odj_pipeline_test_hooks().record_thread_launcher = nullptr;
    }
    void TearDown() override {
        odj_usb_state().store(nullptr);
        odj_soundcard_reset_for_test();
        odj_deck_manager_reset_for_test();
        odj_pipeline_test_hooks().analog_thread_launcher = odj_thread_launch_audio_buf_cycle;
        OdjRootTest::TearDown();
    }

    odj_soundcard_t *start(const char *entity_id = nullptr) {
        EXPECT_EQ(odj_soundcard_init(entity_id), ODJ_ERROR_OKAY);
        return odj_soundcard().load();
    }

    // One block as the M7 raises it and the cycle thread takes it.
    static bool cycle(odj_soundcard_t *sc) {
        auto *a = odj_io_analog_node_state(sc->analog_io_node);
        odj_shared_ref(a->shared_audio_state->cycle_ready).store(1, std::memory_order_release);
        return odj_io_analog_cycle_step(sc->analog_io_node);
    }
    // The DAC window's output 1 left (or another slot) after the cycle: what the M7 plays next.
    static double dac_peak(odj_soundcard_t *sc, int slot = ODJ_M7_DAC_SLOT_OUT_1_LEFT) {
        auto *a = odj_io_analog_node_state(sc->analog_io_node);
        double peak = 0;
        for (int i = 0; i < ODJ_M7_AUDIO_BLOCK_FRAMES; ++i)
            peak = std::max(peak, std::fabs(double(a->shared_dac_buffer[i].slot[slot])));
        return peak;
    }
    static std::vector<std::string> linkage_ids() {
        sqlite3 *db = nullptr;
        std::vector<std::string> ids;
        if (sqlite3_open(odj_path(odj_stores().soundcard_db).c_str(), &db) != SQLITE_OK) return ids;
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db, "SELECT entity_id FROM Linkage ORDER BY rowid", -1, &stmt, nullptr);
        while (stmt && sqlite3_step(stmt) == SQLITE_ROW)
            ids.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return ids;
    }
    static void sql(const std::string &statement) {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(odj_path(odj_stores().soundcard_db).c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, statement.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << statement;
        sqlite3_close(db);
    }
    // The entity id of the factory preset stored under that name.
    static std::string id_named(const char *name) {
        for (const std::string &id : linkage_ids()) {
            odj_soundcard_dto_ptr dto(odj_soundcard_new_empty_dto());
            if (odj_soundcard_fetch_dto(id.c_str(), dto.get()) == ODJ_ERROR_OKAY && std::strcmp(dto->name, name) == 0 &&
                id != ODJ_SOUNDCARD_TEMP_ENTITY_ID)
                return id;
        }
        return {};
    }
    static bool same_wiring(const odj_soundcard_dto_t &a, const odj_soundcard_dto_t &b) {
        for (int name = 0; name < ODJ_SOUNDCARD_NODE_NAME_COUNT; ++name)
            if (odj_soundcard_dto_get_linkmap_for_node_name(&a, name) !=
                odj_soundcard_dto_get_linkmap_for_node_name(&b, name))
                return false;
        return true;
    }
    static odj_soundcard_dto_ptr factory(odj_soundcard_factory_preset_t which) {
        return odj_soundcard_make_factory_dto(which);
    }
    // A deck the manager lists, at `status`, playing a constant block when linked.
    struct ListedDeck {
        odj_deck_t *deck;
        ConstantDeck *sound;
    };
};

// ---- Start-up ------------------------------------------------------------------------------------------

TEST_F(SoundcardLifecycle, AFreshStartMakesTheDatabaseAndLoadsTheWorkingPreset) {
    ASSERT_FALSE(std::filesystem::exists(odj_path(ODJ_SOUNDCARD_DB_PATH)));
    odj_soundcard_t *sc = start();
    ASSERT_NE(sc, nullptr);
    EXPECT_TRUE(std::filesystem::exists(odj_path(ODJ_SOUNDCARD_DB_PATH)));
    EXPECT_EQ(linkage_ids().size(), 4u);  // the three factory presets and the working one
    EXPECT_STREQ(sc->dto.entity_id, ODJ_SOUNDCARD_TEMP_ENTITY_ID);
    EXPECT_STREQ(sc->dto.name, ODJ_SOUNDCARD_TEMP_NAME);
    EXPECT_TRUE(same_wiring(sc->dto, *factory(ODJ_SOUNDCARD_FACTORY_HEADPHONE_DJ)));
    EXPECT_EQ(sc->state.load(), ODJ_SOUNDCARD_STATE_RUNNING);

    // Every node 1-46, the I/O buffers wired to the pairs' left nodes, USB In 2 reading USB In 1's.
    int nodes = 0;
    for (odj_soundcard_node_t *n = sc->nodes; n; n = n->next) ++nodes;
    EXPECT_EQ(nodes, ODJ_SOUNDCARD_NODE_NAME_COUNT - 1);
    auto pipe = [&](int name) { return odj_soundcard_get_node_for_name(sc, name)->data_pipe; };
    const odj_io_analog_node_state_t *a = odj_io_analog_node_state(sc->analog_io_node);
    EXPECT_EQ(a->out_1_buffer, pipe(ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_0));
    EXPECT_EQ(a->out_2_buffer, pipe(ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_2));
    EXPECT_EQ(a->in_1_buffer, pipe(ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_0));
    EXPECT_EQ(a->in_2_buffer, pipe(ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_2));
    const odj_io_usb_node_state_t *u = odj_io_usb_node_state(sc->usb_io_node);
    EXPECT_EQ(u->soundcard_out_buffer, pipe(ODJ_SOUNDCARD_NODE_NAME_USB_OUT_0));
    EXPECT_EQ(u->soundcard_in_buffer, pipe(ODJ_SOUNDCARD_NODE_NAME_USB_IN_0));
    EXPECT_EQ(pipe(ODJ_SOUNDCARD_NODE_NAME_USB_IN_1), pipe(ODJ_SOUNDCARD_NODE_NAME_USB_IN_0));

    ASSERT_NE(sc->recording_node, nullptr);
    ASSERT_NE(sc->clock_deck, nullptr);
    EXPECT_EQ(sc->clock_deck->type, ODJ_DECK_TYPE_XPORT);
    EXPECT_EQ(odj_deck_manager_get_deck_for_station(ODJ_DECK_STATION_XPORT), sc->clock_deck);
    EXPECT_EQ(std::atomic_ref(sc->analog_io_node->update_cb).load(), odj_soundcard_io_fast_cycle_cb);
}

// The earlier generation starts from its own file, made with "Default" and the working preset of
// its wiring, and lacks the second USB ports: a deck at station 1 is heard on Analog Out 3 (the main
// bus at its headphone level) and, its cue send open, on Analog Out 1 (the cue bus at line level).
TEST_F(SoundcardLifecycle, TheEarlierGenerationStartsOnTheWiringOfDefault) {
    const odj_test::generation_scope scope(ODJ_SDK_GEN_EARLIER);
    odj_soundcard_t *sc = start();
    ASSERT_NE(sc, nullptr);
    EXPECT_TRUE(std::filesystem::exists(odj_path("/etc/oxel_data/soundcard.db")));
    EXPECT_FALSE(std::filesystem::exists(odj_path("/media/internal/.system/soundcard.db")));
    EXPECT_EQ(linkage_ids().size(), 2u);
    EXPECT_FALSE(id_named("Default").empty());
    EXPECT_STREQ(sc->dto.name, ODJ_SOUNDCARD_TEMP_NAME);
    EXPECT_TRUE(same_wiring(sc->dto, *factory(ODJ_SOUNDCARD_FACTORY_DEFAULT)));
    int nodes = 0;
    for (odj_soundcard_node_t *n = sc->nodes; n; n = n->next) ++nodes;
    EXPECT_EQ(nodes, ODJ_SOUNDCARD_NODE_NAME_COUNT - 1 - 2);
    const odj_io_usb_node_state_t *u = odj_io_usb_node_state(sc->usb_io_node);
    EXPECT_EQ(u->soundcard_in_buffer, odj_soundcard_get_node_for_name(sc, ODJ_SOUNDCARD_NODE_NAME_USB_IN_0)->data_pipe);

    ConstantDeck deck(ODJ_DECK_STATION_1, kLevel);
    ASSERT_EQ(odj_soundcard_link_deck(sc, &deck.deck), ODJ_ERROR_OKAY);
    ASSERT_TRUE(cycle(sc));
    ASSERT_TRUE(cycle(sc));
    // Flat EQ and unity gains all the way: only the outputs' line levels scale the deck.
    constexpr double kFullScale = 2147483647.0;
    EXPECT_NEAR(dac_peak(sc, ODJ_M7_DAC_SLOT_OUT_2_LEFT) / kFullScale, kLevel * 0.60, 1e-3);
    EXPECT_NEAR(dac_peak(sc, ODJ_M7_DAC_SLOT_OUT_2_RIGHT) / kFullScale, kLevel * 0.60, 1e-3);
    EXPECT_NEAR(dac_peak(sc, ODJ_M7_DAC_SLOT_OUT_1_LEFT) / kFullScale, kLevel * 0.579, 1e-3);
}

// The USB audio admin thread is started by the current generation's mixer only: the earlier
// generation's USB port belongs to a service outside the system.
TEST_F(SoundcardLifecycle, OnlyTheCurrentGenerationStartsTheUsbAudioAdminThread) {
    static int launches;
    odj_soundcard_test_hooks().admin_launcher = [](void *(*)(void *), void *) {
        ++launches;
        return 0;
    };
    const std::pair<odj_sdk_generation_t, int> cases[] = {{ODJ_SDK_GEN_CURRENT, 1}, {ODJ_SDK_GEN_EARLIER, 0}};
    for (const auto &[gen, expected] : cases) {
        SCOPED_TRACE(gen);
        const odj_test::generation_scope scope(gen);
        launches = 0;
        ASSERT_NE(start(), nullptr);
        EXPECT_EQ(launches, expected);
        odj_soundcard_release_record_for_test();
        odj_deck_manager_reset_for_test();
    }
}

// A machine out of memory at start-up: whichever allocation fails, a start-up that returns either
// ran the whole mixer (a failed database read has its fallback) or says it is out of memory and
// leaves nothing published. Allocations that throw (a path's text) are not the start-up's to answer.
TEST_F(SoundcardLifecycle, AStartUpOutOfMemorySaysSoAndPublishesNothing) {
    if (!odj_test::kAllocHooked) GTEST_SKIP() << "allocations fail on demand in the plain build";
    ASSERT_NE(start(), nullptr);  // the preset database, kept for every start-up below
    bool out_of_memory = false;
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        odj_soundcard_release_record_for_test();
        odj_deck_manager_reset_for_test();
        odj_error_type_t result = ODJ_ERROR_UNKNOWN;
        bool threw = false;
        const odj_test::AllocCounts c = odj_test::count_calls(
            [&] {
                try {
                    result = odj_soundcard_init(nullptr);
                } catch (const std::bad_alloc &) {
                    threw = true;
                }
            },
            n);
        if (!c.failed) {
            EXPECT_EQ(result, ODJ_ERROR_OKAY);
            EXPECT_NE(odj_soundcard().load(), nullptr);
            break;
        }
        if (threw) continue;
        if (odj_soundcard_t *sc = odj_soundcard().load()) {
            EXPECT_EQ(result, ODJ_ERROR_OKAY);
            EXPECT_TRUE(sc->analog_io_node && sc->usb_io_node && sc->recording_node) << "a mixer missing a node";
        } else {
            EXPECT_EQ(result, ODJ_ERROR_OUT_OF_MEMORY);
            out_of_memory = true;
        }
    }
    EXPECT_TRUE(out_of_memory) << "no allocation of the node set was made to fail";
}

TEST_F(SoundcardLifecycle, ADeckAtStationOneIsHeardAtAnalogOutOne) {
    odj_soundcard_t *sc = start();
    ConstantDeck deck(ODJ_DECK_STATION_1, kLevel);
    ASSERT_EQ(odj_soundcard_link_deck(sc, &deck.deck), ODJ_ERROR_OKAY);
    ASSERT_TRUE(cycle(sc));
    ASSERT_TRUE(cycle(sc));  // the block mixed in a cycle is pushed at the start of the next
    EXPECT_GT(dac_peak(sc), 0.0);
    EXPECT_EQ(deck.pulls, 2);
}

// A working preset damaged on the disk (an infinite fader gain, an EQ knob of 1e30) still starts a
// mixer that plays the deck at a sane level.
TEST_F(SoundcardLifecycle, ADamagedWorkingPresetStillPlaysTheDeck) {
    ASSERT_EQ(odj_drop_soundcard(), ODJ_ERROR_OKAY);
    for (const char *column : {"deck_1_postfade_dsp_eid", "main_bus_dsp_eid"})
        sql(std::string("UPDATE DSP SET gain=9e999 WHERE entity_id=(SELECT ") + column +
            " FROM Linkage WHERE entity_id='__temp__')");
    sql("UPDATE DSP SET stg_0_knob_0=1e30, stg_0_knob_1=1e30, stg_0_knob_2=1e30 WHERE entity_id=(SELECT "
        "deck_1_prefade_dsp_eid FROM Linkage WHERE entity_id='__temp__')");
    odj_soundcard_t *sc = start();
    ConstantDeck deck(ODJ_DECK_STATION_1, kLevel);
    ASSERT_EQ(odj_soundcard_link_deck(sc, &deck.deck), ODJ_ERROR_OKAY);
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(cycle(sc));
    const odj_soundcard_node_t *main = odj_soundcard_get_node_for_name(sc, ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS);
    const float *mixed = odj_pipeline_node_get_data(main->data_pipe);
    float peak = 0.0f;
    for (int i = 0; i < 2 * ODJ_M7_AUDIO_BLOCK_FRAMES; ++i) {
        ASSERT_TRUE(std::isfinite(mixed[i])) << i;
        peak = std::max(peak, std::fabs(mixed[i]));
    }
    EXPECT_GT(peak, 0.0f);
    // The deck's level under at most the EQ's and the main gain's tops (4 each): never 3e29.
    EXPECT_LE(peak, 16.0f * kLevel);
    EXPECT_GT(dac_peak(sc), 0.0);
}

// A tempo damaged on the disk never reaches the transport deck: it starts at a tempo it can run.
TEST_F(SoundcardLifecycle, ADamagedClockTempoStartsTheTransportAtATempoItCanRun) {
    struct Case {
        const char *stored;  // Clock In's value, an SQL literal (9e999 is an infinity)
        double bpm;
    };
    const Case cases[] = {{"9e999", 120.0}, {"-9e999", 120.0}, {"1e30", 999.0}, {"-30", ODJ_XPORT_DECK_MIN_BPM}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        odj_soundcard_release_record_for_test();
        odj_deck_manager_reset_for_test();
        ASSERT_EQ(odj_drop_soundcard(), ODJ_ERROR_OKAY);
        sql(std::string("UPDATE Linkage SET clock_0_val=") + c.stored + " WHERE entity_id='__temp__'");
        odj_soundcard_t *sc = start();
        ASSERT_NE(sc, nullptr);
        const odj_xport_deck_state_t *transport = odj_xport_deck_state(sc->clock_deck);
        ASSERT_NE(transport, nullptr);
        EXPECT_EQ(transport->set_bpm.load(), c.bpm);
    }
}

// Which preset a start-up with a preset that cannot be read ends up with.
TEST_F(SoundcardLifecycle, AMissingPresetFallsBackToDefaultThenTheWorkingPresetThenTheFactory) {
    struct Case {
        const char *what;
        bool store_default, keep_temp, break_db;
        const char *expect_name;
    };
    const Case cases[] = {
        {"a preset named Default", true, true, false, "Default"},
        {"no Default: the working preset", false, true, false, ODJ_SOUNDCARD_TEMP_NAME},
        {"no rows at all: the factory presets written anew", false, false, false, ODJ_SOUNDCARD_TEMP_NAME},
        {"no database can be made: the factory wiring", false, false, true, ODJ_SOUNDCARD_TEMP_NAME},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        odj_soundcard_release_record_for_test();
        std::filesystem::remove_all(odj_path("/media/internal/.system"));
        ASSERT_EQ(odj_drop_soundcard(), ODJ_ERROR_OKAY);
        if (c.store_default) {
            odj_soundcard_dto_ptr booth = factory(ODJ_SOUNDCARD_FACTORY_BOOTH_DJ);
            std::snprintf(booth->name, sizeof booth->name, "Default");
            ASSERT_EQ(odj_soundcard_store_dto(booth.get()), ODJ_ERROR_OKAY);
        }
        if (!c.keep_temp) sql("DELETE FROM Linkage");
        if (c.break_db) {
            std::filesystem::remove_all(odj_path("/media/internal/.system"));
            std::ofstream(odj_path("/media/internal/.system")) << "a file where the folder belongs";
        }
        odj_soundcard_t *sc = start("no-such-preset");
        ASSERT_NE(sc, nullptr);
        EXPECT_STREQ(sc->dto.name, c.expect_name);
        // Never a zeroed preset: the chains have their operations.
        odj_soundcard_node_t *fader = odj_soundcard_get_node_for_name(sc, ODJ_SOUNDCARD_NODE_NAME_DECK_1_POSTFADE);
        ASSERT_NE(fader->dsp_dto, nullptr);
        EXPECT_NE(fader->dsp_dto->set_gain, nullptr);
        EXPECT_NE(odj_soundcard_dto_get_linkmap_for_node_name(&sc->dto, ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS), 0u);
        odj_soundcard_deinit(sc);
    }
}

// ---- Preset loads ------------------------------------------------------------------------------------------

TEST_F(SoundcardLifecycle, ALoadLeavesOneSilentBlockKeepsNodesAndFadersAndRewritesTheWorkingPreset) {
    odj_soundcard_t *sc = start();
    ConstantDeck deck(ODJ_DECK_STATION_1, kLevel);
    ASSERT_EQ(odj_soundcard_link_deck(sc, &deck.deck), ODJ_ERROR_OKAY);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(cycle(sc));
    ASSERT_GT(dac_peak(sc), 0.0);

    // The preset to load has Fader 1 nearly closed; the physical fader (at the top) wins.
    const std::string booth = id_named("Booth DJ");
    ASSERT_FALSE(booth.empty());
    {
        odj_soundcard_dto_ptr dto(odj_soundcard_new_empty_dto());
        ASSERT_EQ(odj_soundcard_fetch_dto(booth.c_str(), dto.get()), ODJ_ERROR_OKAY);
        odj_soundcard_dto_get_dsp_for_node_name(dto.get(), ODJ_SOUNDCARD_NODE_NAME_DECK_1_POSTFADE)->gain = 0.05f;
        ASSERT_EQ(odj_soundcard_store_dto(dto.get()), ODJ_ERROR_OKAY);
    }
    odj_soundcard_node_t *fader_before = odj_soundcard_get_node_for_name(sc, ODJ_SOUNDCARD_NODE_NAME_DECK_1_POSTFADE);
    const float full_gain = fader_before->dsp_dto->gain;

    ASSERT_EQ(odj_soundcard_load_mixer(sc, booth.c_str()), ODJ_ERROR_OKAY);
    EXPECT_EQ(sc->state.load(), ODJ_SOUNDCARD_STATE_TEARDOWN);
    ASSERT_TRUE(cycle(sc));
    EXPECT_EQ(dac_peak(sc), 0.0) << "the load's block is silent";
    EXPECT_EQ(sc->state.load(), ODJ_SOUNDCARD_STATE_RUNNING);
    EXPECT_EQ(deck.pulls, 3) << "no block is taken from the deck during the load";
    ASSERT_TRUE(cycle(sc));
    EXPECT_GT(dac_peak(sc), 0.0) << "one silent block only";
    ASSERT_TRUE(cycle(sc));
    EXPECT_GT(dac_peak(sc), 0.0);

    // The same node records, refreshed; the deck still linked; the fader where the hand left it.
    EXPECT_EQ(odj_soundcard_get_node_for_name(sc, ODJ_SOUNDCARD_NODE_NAME_DECK_1_POSTFADE), fader_before);
    EXPECT_EQ(odj_soundcard_deck_linked_at(sc, ODJ_DECK_STATION_1), &deck.deck);
    EXPECT_FLOAT_EQ(fader_before->dsp_dto->gain, full_gain);
    odj_soundcard_dto_ptr booth_dto(odj_soundcard_new_empty_dto());
    ASSERT_EQ(odj_soundcard_fetch_dto(booth.c_str(), booth_dto.get()), ODJ_ERROR_OKAY);
    EXPECT_TRUE(same_wiring(sc->dto, *booth_dto));

    // The working preset now holds the loaded one under the name "Current".
    odj_soundcard_dto_ptr temp(odj_soundcard_new_empty_dto());
    ASSERT_EQ(odj_soundcard_fetch_dto(ODJ_SOUNDCARD_TEMP_ENTITY_ID, temp.get()), ODJ_ERROR_OKAY);
    EXPECT_STREQ(temp->name, ODJ_SOUNDCARD_TEMP_NAME);
    EXPECT_TRUE(same_wiring(*temp, *booth_dto));
    EXPECT_STREQ(sc->dto.entity_id, ODJ_SOUNDCARD_TEMP_ENTITY_ID);
}

// A cue send shut by its channel's cue button stays shut through a load, and an open one open:
// no row stores a chain's mute, so the loaded preset's chains take the running ones'.
TEST_F(SoundcardLifecycle, ALoadKeepsTheCueSendsAsTheChannelsSetThem) {
    odj_soundcard_t *sc = start();
    auto chain = [&](int name) { return odj_soundcard_get_node_for_name(sc, name)->dsp_dto; };
    chain(ODJ_SOUNDCARD_NODE_NAME_DECK_1_CUE)->mute = true;
    chain(ODJ_SOUNDCARD_NODE_NAME_DECK_2_CUE)->mute = false;
    ASSERT_EQ(odj_soundcard_load_mixer(sc, id_named("Booth DJ").c_str()), ODJ_ERROR_OKAY);
    ASSERT_TRUE(cycle(sc));
    ASSERT_EQ(sc->state.load(), ODJ_SOUNDCARD_STATE_RUNNING);
    EXPECT_TRUE(chain(ODJ_SOUNDCARD_NODE_NAME_DECK_1_CUE)->mute);
    EXPECT_FALSE(chain(ODJ_SOUNDCARD_NODE_NAME_DECK_2_CUE)->mute);
}

// The working preset is the one NAV saves; the preset it came from (the factory reset's
// "Headphone DJ", or the one loaded) keeps its own chains through every such save.
TEST_F(SoundcardLifecycle, SavingTheWorkingPresetLeavesThePresetItCameFromAsItWas) {
    struct Case {
        const char *what;
        const char *origin;  // the preset the working one holds
        bool load;           // loaded from the list rather than the factory reset's start
    };
    const Case cases[] = {
        {"a fresh start", "Headphone DJ", false},
        {"a load", "Booth DJ", true},
    };
    constexpr int kChain = ODJ_SOUNDCARD_NODE_NAME_DECK_1_PREFADE;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        odj_soundcard_t *sc = start();
        const std::string origin = id_named(c.origin);
        ASSERT_FALSE(origin.empty());
        if (c.load) {
            ASSERT_EQ(odj_soundcard_load_mixer(sc, origin.c_str()), ODJ_ERROR_OKAY);
            ASSERT_TRUE(cycle(sc));
        }
        odj_soundcard_dto_ptr before(odj_soundcard_new_empty_dto());
        ASSERT_EQ(odj_soundcard_fetch_dto(origin.c_str(), before.get()), ODJ_ERROR_OKAY);
        const float stored_gain = odj_soundcard_dto_get_dsp_for_node_name(before.get(), kChain)->gain;

        odj_soundcard_get_node_for_name(sc, kChain)->dsp_dto->gain = stored_gain / 4;
        ASSERT_EQ(odj_soundcard_save_temp(sc), ODJ_ERROR_OKAY);

        odj_soundcard_dto_ptr after(odj_soundcard_new_empty_dto());
        ASSERT_EQ(odj_soundcard_fetch_dto(origin.c_str(), after.get()), ODJ_ERROR_OKAY);
        EXPECT_FLOAT_EQ(odj_soundcard_dto_get_dsp_for_node_name(after.get(), kChain)->gain, stored_gain);
        odj_soundcard_dto_ptr temp(odj_soundcard_new_empty_dto());
        ASSERT_EQ(odj_soundcard_fetch_dto(ODJ_SOUNDCARD_TEMP_ENTITY_ID, temp.get()), ODJ_ERROR_OKAY);
        EXPECT_FLOAT_EQ(odj_soundcard_dto_get_dsp_for_node_name(temp.get(), kChain)->gain, stored_gain / 4);
        for (int name : odj_soundcard_dsp_chain_names)
            EXPECT_STRNE(odj_soundcard_dto_get_dsp_eid_for_node_name(temp.get(), name),
                         odj_soundcard_dto_get_dsp_eid_for_node_name(after.get(), name))
                << "chain of node " << name;
        odj_soundcard_reset_for_test();
        odj_deck_manager_reset_for_test();
        std::filesystem::remove(odj_path(ODJ_SOUNDCARD_DB_PATH));
    }
}

// Every load gives the working preset chains of its own; the rows it held go with that store, so
// neither loads (of the working preset itself too) nor saves grow the database.
TEST_F(SoundcardLifecycle, LoadsAndSavesKeepOnlyTheChainsAPresetNames) {
    odj_soundcard_t *sc = start();
    const size_t fresh = odj_test::stored_chains().size();
    EXPECT_EQ(fresh, size_t(4 * ODJ_SOUNDCARD_DSP_CHAIN_COUNT));
    odj_test::expect_rows_for_the_named_chains_only();
    const std::string booth = id_named("Booth DJ"), dawless = id_named("DAWless 2x Stereo");
    for (const std::string &id : {booth, std::string(ODJ_SOUNDCARD_TEMP_ENTITY_ID), dawless,
                                  std::string(ODJ_SOUNDCARD_TEMP_ENTITY_ID), booth}) {
        SCOPED_TRACE(id);
        ASSERT_EQ(odj_soundcard_load_mixer(sc, id.c_str()), ODJ_ERROR_OKAY);
        ASSERT_TRUE(cycle(sc));
        ASSERT_EQ(odj_soundcard_save_temp(sc), ODJ_ERROR_OKAY);
        EXPECT_EQ(odj_test::stored_chains().size(), fresh);
        odj_test::expect_rows_for_the_named_chains_only();
    }
}

TEST_F(SoundcardLifecycle, LoadingAPresetThatIsNotStoredChangesNothing) {
    odj_soundcard_t *sc = start();
    testing::internal::CaptureStdout();
    EXPECT_EQ(odj_soundcard_load_mixer(sc, "gone"), ODJ_ERROR_SOUNDCARD_DB_NO_RECORD);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("entity not found: gone"), std::string::npos);
    EXPECT_EQ(sc->state.load(), ODJ_SOUNDCARD_STATE_RUNNING);
    EXPECT_EQ(std::atomic_ref(sc->analog_io_node->update_cb).load(), odj_soundcard_io_fast_cycle_cb);
}

TEST_F(SoundcardLifecycle, TwoLoadsBeforeTheNextBlockLoadTheSecond) {
    odj_soundcard_t *sc = start();
    ASSERT_EQ(odj_soundcard_load_mixer(sc, id_named("Booth DJ").c_str()), ODJ_ERROR_OKAY);
    ASSERT_EQ(odj_soundcard_load_mixer(sc, id_named("DAWless 2x Stereo").c_str()), ODJ_ERROR_OKAY);
    ASSERT_TRUE(cycle(sc));
    EXPECT_TRUE(same_wiring(sc->dto, *factory(ODJ_SOUNDCARD_FACTORY_DAWLESS_2X_STEREO)));
    // A later load frees what the audio thread handed back; the record stays whole.
    ASSERT_EQ(odj_soundcard_load_mixer(sc, id_named("Headphone DJ").c_str()), ODJ_ERROR_OKAY);
    ASSERT_TRUE(cycle(sc));
    EXPECT_TRUE(same_wiring(sc->dto, *factory(ODJ_SOUNDCARD_FACTORY_HEADPHONE_DJ)));
}

// The widgets' hook runs inside the swap; a load scheduled from there (or from any thread while the
// audio thread swaps) is played next, never left behind under the normal callback.
std::string g_load_from_hook;
void load_from_changed_hook() {
    if (g_load_from_hook.empty()) return;
    const std::string id = std::exchange(g_load_from_hook, {});
    EXPECT_EQ(odj_soundcard_load_mixer(odj_soundcard().load(), id.c_str()), ODJ_ERROR_OKAY);
}

TEST_F(SoundcardLifecycle, ALoadScheduledDuringTheSwapIsPlayedNext) {
    odj_soundcard_t *sc = start();
    odj_soundcard_set_changed_hook(load_from_changed_hook);
    g_load_from_hook = id_named("DAWless 2x Stereo");
    ASSERT_EQ(odj_soundcard_load_mixer(sc, id_named("Booth DJ").c_str()), ODJ_ERROR_OKAY);
    ASSERT_TRUE(cycle(sc));
    EXPECT_TRUE(same_wiring(sc->dto, *factory(ODJ_SOUNDCARD_FACTORY_BOOTH_DJ))) << "the first load swapped in";
    EXPECT_EQ(sc->state.load(), ODJ_SOUNDCARD_STATE_TEARDOWN) << "the second still pending";
    ASSERT_TRUE(cycle(sc));
    odj_soundcard_set_changed_hook(nullptr);
    EXPECT_TRUE(same_wiring(sc->dto, *factory(ODJ_SOUNDCARD_FACTORY_DAWLESS_2X_STEREO)));
    EXPECT_EQ(sc->state.load(), ODJ_SOUNDCARD_STATE_RUNNING);
    EXPECT_EQ(std::atomic_ref(sc->analog_io_node->update_cb).load(), odj_soundcard_io_fast_cycle_cb);
    // "__temp__" names what plays.
    odj_soundcard_dto_ptr temp(odj_soundcard_new_empty_dto());
    ASSERT_EQ(odj_soundcard_fetch_dto(ODJ_SOUNDCARD_TEMP_ENTITY_ID, temp.get()), ODJ_ERROR_OKAY);
    EXPECT_TRUE(same_wiring(*temp, sc->dto));
}

// A load keeps the decks linked exactly as they were: the deck spinning down keeps its edge, and
// the new deck at the station, still loading, is not linked in its place whatever its status.
TEST_F(SoundcardLifecycle, ALoadKeepsTheLinkedDeckWhileTheNextDeckLoads) {
    odj_soundcard_t *sc = start();
    odj_deck_t *leaving = odj_deck_manager_add_deck(ODJ_DECK_TYPE_TEST, ODJ_DECK_STATION_1, nullptr, 0);
    ASSERT_NE(leaving, nullptr);
    ConstantDeck sound(ODJ_DECK_STATION_1, kLevel);
    leaving->get_edge_data = sound.deck.get_edge_data;
    leaving->state = &sound;
    leaving->status = ODJ_DECK_STATUS_RUNNING;
    ASSERT_EQ(odj_soundcard_link_deck(sc, leaving), ODJ_ERROR_OKAY);
    odj_deck_t *loading = odj_deck_manager_add_deck(ODJ_DECK_TYPE_TEST, ODJ_DECK_STATION_1, nullptr, 0);
    ASSERT_NE(loading, nullptr);
    leaving->status = ODJ_DECK_STATUS_WAIT_SPOOLDOWN;
    for (odj_deck_status_t status : {ODJ_DECK_STATUS_NEW, ODJ_DECK_STATUS_MAKE_PIPELINE,
                                     ODJ_DECK_STATUS_WAIT_THREAD_AVAIL, ODJ_DECK_STATUS_WAIT_THREAD_READY}) {
        SCOPED_TRACE(status);
        loading->status = status;
        ASSERT_EQ(odj_soundcard_load_mixer(sc, id_named("Booth DJ").c_str()), ODJ_ERROR_OKAY);
        ASSERT_TRUE(cycle(sc));
        EXPECT_EQ(odj_soundcard_deck_linked_at(sc, ODJ_DECK_STATION_1), leaving);
        const int pulls = sound.pulls;
        ASSERT_TRUE(cycle(sc));
        EXPECT_EQ(sound.pulls, pulls + 1);
    }
    leaving->state = nullptr;
    odj_soundcard_forget_deck(leaving);
}

TEST_F(SoundcardLifecycle, AStartAfterAShutDownReusesTheNodesAndRelinksTheDecks) {
    odj_soundcard_t *sc = start();
    odj_soundcard_node_t *edge = odj_soundcard_get_node_for_name(sc, ODJ_SOUNDCARD_NODE_NAME_DECK_1_EDGE);
    ConstantDeck linked(ODJ_DECK_STATION_1, kLevel);
    ASSERT_EQ(odj_soundcard_link_deck(sc, &linked.deck), ODJ_ERROR_OKAY);
    odj_deck_t *clock = sc->clock_deck;

    odj_soundcard_deinit(sc);
    EXPECT_EQ(odj_soundcard().load(), nullptr);
    EXPECT_EQ(sc->state.load(), ODJ_SOUNDCARD_STATE_TEARDOWN);
    // Meanwhile a deck at station 2 reached RUNNING with no mixer to link into.
    odj_deck_t *late = odj_deck_manager_add_deck(ODJ_DECK_TYPE_TEST, ODJ_DECK_STATION_2, nullptr, 0);
    ASSERT_NE(late, nullptr);
    late->status = ODJ_DECK_STATUS_RUNNING;

    ASSERT_EQ(start(), sc) << "the same record";
    EXPECT_EQ(odj_soundcard_get_node_for_name(sc, ODJ_SOUNDCARD_NODE_NAME_DECK_1_EDGE), edge);
    EXPECT_EQ(odj_soundcard_deck_linked_at(sc, ODJ_DECK_STATION_1), &linked.deck);
    EXPECT_EQ(odj_soundcard_deck_linked_at(sc, ODJ_DECK_STATION_2), late);
    EXPECT_EQ(sc->clock_deck, clock) << "the transport deck is kept";
    odj_soundcard_forget_deck(late);
    odj_soundcard_forget_deck(&linked.deck);
}

TEST_F(SoundcardLifecycle, ADeckLeavingWhileTheMixerIsDownIsForgotten) {
    odj_soundcard_t *sc = start();
    ConstantDeck deck(ODJ_DECK_STATION_1, kLevel);
    ASSERT_EQ(odj_soundcard_link_deck(sc, &deck.deck), ODJ_ERROR_OKAY);
    odj_soundcard_deinit(sc);
    odj_soundcard_forget_deck(&deck.deck);  // what a deck's teardown calls
    start();
    EXPECT_EQ(odj_soundcard_deck_linked_at(sc, ODJ_DECK_STATION_1), nullptr);
}

// ---- Saving ----------------------------------------------------------------------------------------------------

TEST_F(SoundcardLifecycle, SavingStoresThePortSettingsOfTheNodes) {
    odj_soundcard_t *sc = start();
    odj_soundcard_node_t *out3 = odj_soundcard_get_node_for_name(sc, ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_2);
    odj_soundcard_node_t *in1 = odj_soundcard_get_node_for_name(sc, ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_0);
    odj_soundcard_node_t *clock = odj_soundcard_get_node_for_name(sc, ODJ_SOUNDCARD_NODE_NAME_XPORT_0);
    out3->signal_type = ODJ_SOUNDCARD_SIGNAL_PRO_PLUS_4_DBU;
    in1->mute = 1;
    clock->val = 133.3;
    ASSERT_EQ(odj_soundcard_save_temp(sc), ODJ_ERROR_OKAY);
    odj_soundcard_dto_ptr stored(odj_soundcard_new_empty_dto());
    ASSERT_EQ(odj_soundcard_fetch_dto(ODJ_SOUNDCARD_TEMP_ENTITY_ID, stored.get()), ODJ_ERROR_OKAY);
    EXPECT_EQ(odj_soundcard_dto_get_sigtype_for_node_name(stored.get(), ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_2),
              ODJ_SOUNDCARD_SIGNAL_PRO_PLUS_4_DBU);
    EXPECT_EQ(odj_soundcard_dto_get_mute_for_node_name(stored.get(), ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_0), 1);
    EXPECT_NEAR(odj_soundcard_dto_get_val_for_node_name(stored.get(), ODJ_SOUNDCARD_NODE_NAME_XPORT_0), 133.3, 1e-4);
}

// ---- USB ------------------------------------------------------------------------------------------------------

class SoundcardUsb : public SoundcardLifecycle {
protected:
    void SetUp() override {
        SoundcardLifecycle::SetUp();
        usb.host_status.attached.store(odj_usb_parse_devices_list(kOneDevice));
        odj_usb_state().store(&usb);
    }
    static constexpr const char *kOneDevice =
        "T:  Bus=01 Lev=01 Prnt=01 Port=00 Cnt=01 Dev#=  2 Spd=480  MxCh= 0\n"
        "P:  Vendor=1234 ProdID=5678 Rev=01.00\n";
    odj_usb_state_t usb{};
};

TEST_F(SoundcardUsb, TheUsbInputIsPulledOnlyInHostModeWithADevice) {
    struct Case {
        odj_usb_mode_t mode;
        float heard;
    };
    for (const Case c :
         {Case{ODJ_USB_MODE_GADGET, 0.0f}, Case{ODJ_USB_MODE_OFFLINE, 0.0f}, Case{ODJ_USB_MODE_HOST, 0.5f}}) {
        SCOPED_TRACE(odj_usb_mode_name(c.mode));
        odj_soundcard_t *sc = start();
        usb.mode_state.mode = c.mode;
        // A captured block waiting for the audio thread, as the period handler leaves it.
        std::vector<int16_t> front(2 * ODJ_M7_AUDIO_BLOCK_FRAMES), ready(2 * ODJ_M7_AUDIO_BLOCK_FRAMES, 16384);
        odj_io_usb_node_state_t *u = odj_io_usb_node_state(sc->usb_io_node);
        u->capture_available = 1;
        u->capture_chan_count = 2;
        u->capture_front = front.data();
        u->capture_ready = reinterpret_cast<uintptr_t>(ready.data()) | 1;
        ASSERT_TRUE(cycle(sc));
        const float *in = odj_pipeline_node_get_data(u->soundcard_in_buffer);
        EXPECT_NEAR(in[0], c.heard, 1e-3);
        EXPECT_NEAR(in[1], c.heard, 1e-3);
        u->capture_front = nullptr;
        u->capture_ready = 0;
        odj_soundcard_release_record_for_test();
    }
}

TEST_F(SoundcardUsb, TheAdminPassDiscoversOnlyInHostModeWithAPendingUpdate) {
    odj_soundcard_t *sc = start();
    odj_io_usb_node_state_t *u = odj_io_usb_node_state(sc->usb_io_node);
    usb.mode_state.mode = ODJ_USB_MODE_GADGET;
    usb.host_status.has_soundcard_update = true;
    odj_soundcard_usb_admin_step(sc);
    EXPECT_EQ(u->phase.load(), ODJ_IO_USB_NODE_PHASE_INIT);
    EXPECT_TRUE(usb.host_status.has_soundcard_update.load());

    usb.mode_state.mode = ODJ_USB_MODE_HOST;
    usb.host_status.has_soundcard_update = false;
    odj_soundcard_usb_admin_step(sc);
    EXPECT_EQ(u->phase.load(), ODJ_IO_USB_NODE_PHASE_INIT) << "no update pending";

    usb.host_status.has_soundcard_update = true;
    testing::internal::CaptureStdout();
    odj_soundcard_usb_admin_step(sc);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("atempting USB device hwparam discovery: 1"),
              std::string::npos);
    EXPECT_FALSE(usb.host_status.has_soundcard_update.load());
    EXPECT_NE(u->phase.load(), ODJ_IO_USB_NODE_PHASE_INIT);
}

// ---- Real time ---------------------------------------------------------------------------------------------------

TEST_F(SoundcardLifecycle, ThePresetSwapOnTheAudioThreadNeitherAllocatesNorLocks) {
    if (!odj_test::kAllocHooked) GTEST_SKIP() << "allocations are counted in the plain build";
    odj_soundcard_t *sc = start();
    ASSERT_EQ(odj_soundcard_load_mixer(sc, id_named("Booth DJ").c_str()), ODJ_ERROR_OKAY);
    const odj_test::AllocCounts c = odj_test::count_calls([&] { cycle(sc); });
    EXPECT_EQ(c.allocs, 0);
    EXPECT_EQ(c.frees, 0);
    EXPECT_EQ(c.locks, 0);
    EXPECT_EQ(sc->state.load(), ODJ_SOUNDCARD_STATE_RUNNING);
}

}  // namespace
