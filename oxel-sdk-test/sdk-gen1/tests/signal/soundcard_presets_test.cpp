// The earliest generation's mixer presets: the integer record in a table of its own beside the
// earlier generation's tables (each generation keeps the other's rows whole), the fader law between
// a level's steps and the mix, the record loaded into the mixer and stored back from it, and the
// option pages' steps, which move only the levels the record holds.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "oxeldj/gen1/signal/odj_signal_helpers.h"
#include "oxeldj/gen1/signal/odj_soundcard_presets.h"
#include "oxeldj/signal/soundcard/odj_soundcard_db.h"
#include "oxeldj/signal/soundcard/odj_soundcard_lifecycle.h"
#include "oxeldj/signal/soundcard/odj_soundcard_numbering.h"
#include "oxeldj/signal/soundcard/odj_soundcard_presets.h"
#include "oxeldj/system/odj_generation.h"
#include "oxeldj/system/odj_sql.h"
#include "oxeldj/system/odj_stores.h"
#include "oxeldj/ui/panel/odj_soundcard_options.h"
#include "signal/soundcard_test_support.h"
#include "support/odj_test_root.h"

namespace gen1_soundcard_presets_test {
namespace {

namespace g1 = odj_gen1;
using odj_test::node;
using bitmap_t = odj_soundcard_link_bitmap_t;
constexpr bitmap_t bit(int n) { return bitmap_t{1} << n; }
constexpr const char *kFile = "/etc/oxel_data/soundcard.db";

// The earliest generation with its presets registered; the current one, with none, put back after.
class Gen1Presets : public OdjRootTest {
protected:
    void SetUp() override {
        OdjRootTest::SetUp();
        become_earliest();
    }
    void TearDown() override {
        odj_soundcard_set_presets(nullptr);
        odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
        OdjRootTest::TearDown();
    }
    static void become_earliest() {
        odj_set_sdk_generation(ODJ_SDK_GEN_EARLIEST);
        g1::odj_soundcard_presets_register();
    }
    // The earlier generation, as oxel-lib runs it on the same file.
    static void become_earlier() {
        odj_soundcard_set_presets(nullptr);
        odj_set_sdk_generation(ODJ_SDK_GEN_EARLIER);
    }

    // Every row of a table of the file, as text.
    std::vector<std::string> rows_of(const char *table) const {
        std::vector<std::string> out;
        sqlite3 *db = odj_sql_open(rooted(kFile).c_str());
        const std::string sql = std::string("SELECT * FROM ") + table + " ORDER BY rowid";
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK)
            while (sqlite3_step(s) == SQLITE_ROW) {
                std::string row;
                for (int c = 0; c < sqlite3_column_count(s); ++c) row += odj_sql_column_text(s, c) + "|";
                out.push_back(row);
            }
        sqlite3_finalize(s);
        EXPECT_EQ(odj_sql_close(db), ODJ_SQL_OKAY);
        return out;
    }
    std::string one(const std::string &sql) const {
        sqlite3 *db = odj_sql_open(rooted(kFile).c_str());
        odj_sql_stmt_ptr s(odj_sql_prep_row_stepper(sql.c_str(), db));
        const std::string v = s && sqlite3_step(s.get()) == SQLITE_ROW ? odj_sql_column_text(s.get(), 0) : "";
        s.reset();
        EXPECT_EQ(odj_sql_close(db), ODJ_SQL_OKAY);
        return v;
    }
    void expect_nothing_set_aside() const {
        for (const auto &e : std::filesystem::directory_iterator(rooted("/etc/oxel_data")))
            EXPECT_EQ(e.path().filename().string().find(".damaged"), std::string::npos) << e.path();
    }
};

// ---- the fader law ---------------------------------------------------------------------------------

TEST_F(Gen1Presets, EveryLevelStepIsAFaderTravelAndComesBackWhole) {
    struct Case {
        int steps;
        float gain;
    };
    const Case cases[] = {
        {0, 0.0f},
        {255, 3.162f},
        {128, g1::odj_calc_fader_gain(128.0f / 255.0f)},
        {g1::ODJ_SOUNDCARD_PRESET_UNITY_GAIN, g1::odj_calc_fader_gain(203.0f / 255.0f)},
        {-4, 0.0f},     // below the bottom: the bottom
        {300, 3.162f},  // above the top: the top
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.steps);
        EXPECT_FLOAT_EQ(g1::odj_soundcard_preset_gain_for_steps(c.steps), c.gain);
    }
    EXPECT_NEAR(g1::odj_soundcard_preset_gain_for_steps(g1::ODJ_SOUNDCARD_PRESET_UNITY_GAIN), 1.0f, 0.02f)
        << "the unity step is within a fifth of a dB of unity";
    for (int v = 0; v <= 255; ++v)
        EXPECT_EQ(g1::odj_soundcard_preset_steps_for_gain(g1::odj_soundcard_preset_gain_for_steps(v)), v);
    EXPECT_EQ(g1::odj_soundcard_preset_steps_for_gain(NAN), 0);
    EXPECT_EQ(g1::odj_soundcard_preset_steps_for_gain(100.0f), 255);
}

// ---- the stored rows -------------------------------------------------------------------------------

// Whichever program comes first to the shared file, the other's rows stay as they were: the
// earliest generation adds its table and rows beside oxel-lib's, and oxel-lib its tables beside
// the earliest generation's.
TEST_F(Gen1Presets, EachGenerationAddsItsPresetsBesideTheOthersInTheSharedFile) {
    for (const bool earliest_first : {true, false}) {
        SCOPED_TRACE(earliest_first ? "the earliest first" : "the earlier first");
        std::filesystem::remove_all(rooted("/etc/oxel_data"));
        if (!earliest_first) become_earlier();
        EXPECT_EQ(odj_soundcard_count_stored_records(), 2);
        const std::vector<std::string> first_linkage = rows_of("Linkage"), first_preset = rows_of("Preset");

        if (earliest_first)
            become_earlier();
        else
            become_earliest();
        EXPECT_EQ(odj_soundcard_count_stored_records(), 2);
        if (earliest_first) {
            EXPECT_EQ(rows_of("Preset"), first_preset) << "oxel-lib left the earliest presets alone";
        } else {
            EXPECT_EQ(rows_of("Linkage"), first_linkage) << "the earliest presets left oxel-lib's alone";
        }
        become_earliest();
        EXPECT_EQ(one("SELECT group_concat(name, ',') FROM (SELECT name FROM Preset ORDER BY rowid)"),
                  "Default,Current");
        EXPECT_EQ(one("SELECT count(*) FROM pragma_table_info('Preset')"), "192");
        EXPECT_EQ(one("SELECT count(*) FROM pragma_table_info('Linkage')"), "131");
        expect_nothing_set_aside();
    }
}

TEST_F(Gen1Presets, ARecordIsStoredWholeAndOnceUnderItsEntityId) {
    g1::odj_soundcard_dto_t record{};
    // Every field a value of its own: a column read into another field shows.
    int *field = reinterpret_cast<int *>(&record.signal_type[0]);
    const int ints = int((sizeof record - sizeof record.link_map) / sizeof(int));
    for (int i = 0; i < ints; ++i) field[i] = 1000 + i;
    for (int n = 0; n < g1::ODJ_SOUNDCARD_NODE_NAME_COUNT; ++n) record.link_map[n] = (uint64_t{1} << 63) | uint64_t(n);
    for (const char *name : {"First", "Second"}) {
        ASSERT_EQ(g1::odj_soundcard_preset_store("mine", name, record), ODJ_ERROR_OKAY);
        record.cv_3_invert += 1;
    }
    record.cv_3_invert -= 1;
    g1::odj_soundcard_dto_t back{};
    char name[256] = {};
    ASSERT_EQ(g1::odj_soundcard_preset_fetch("mine", back, &name), ODJ_ERROR_OKAY);
    EXPECT_EQ(std::memcmp(&back, &record, sizeof record), 0);
    EXPECT_STREQ(name, "Second");
    EXPECT_EQ(one("SELECT count(*) FROM Preset WHERE entity_id='mine'"), "1");
    EXPECT_EQ(g1::odj_soundcard_preset_fetch("nobody", back), ODJ_ERROR_SOUNDCARD_DB_NO_RECORD);
}

// A table of another layout (fewer columns) is kept aside under the first name free, never dropped,
// and made anew with the factory rows; the rest of the file stays.
TEST_F(Gen1Presets, ATableOfAnotherLayoutIsKeptAsideAndMadeAnew) {
    std::filesystem::create_directories(rooted("/etc/oxel_data"));
    for (const char *aside : {"Preset_aside_1", "Preset_aside_2"}) {
        SCOPED_TRACE(aside);
        sqlite3 *db = odj_sql_open(rooted(kFile).c_str());
        ASSERT_EQ(odj_sql_exec("DROP TABLE IF EXISTS Preset; DROP TABLE IF EXISTS Other;"
                               "CREATE TABLE Preset (entity_id TEXT, name TEXT); CREATE TABLE Other (x INT);"
                               "INSERT INTO Preset VALUES ('mine', 'Saturday Club'); INSERT INTO Other VALUES (5)",
                               db),
                  ODJ_SQL_OKAY);
        ASSERT_EQ(odj_sql_close(db), ODJ_SQL_OKAY);
        testing::internal::CaptureStdout();
        EXPECT_TRUE(odj_soundcard_check_dto_exists_in_db("__temp__"));
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_NE(printed.find(aside), std::string::npos) << printed;
        EXPECT_EQ(one("SELECT count(*) FROM pragma_table_info('Preset')"), "192");
        EXPECT_EQ(one(std::string("SELECT name FROM ") + aside + " WHERE entity_id='mine'"), "Saturday Club");
        EXPECT_EQ(one("SELECT x FROM Other"), "5");
    }
    EXPECT_EQ(one("SELECT count(*) FROM Preset_aside_1"), "1") << "the first kept aside stays as it was";
    expect_nothing_set_aside();
}

// ---- the record in the mixer -----------------------------------------------------------------------

// The factory preset as the mixer loads it: line in 1/2 and the decks' busses into the main bus,
// which feeds Analog Out 1/2 and the recording bus; the levels through the fader law.
TEST_F(Gen1Presets, TheMixerLoadsTheRecordThroughItsNumberingAndTheFaderLaw) {
    odj_soundcard_dto_ptr dto(odj_soundcard_new_empty_dto());
    ASSERT_EQ(odj_soundcard_fetch_dto("__temp__", dto.get()), ODJ_ERROR_OKAY);
    EXPECT_STREQ(dto->name, "Current");
    struct Links {
        int name;
        bitmap_t feeds;
    };
    const Links links[] = {
        {ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_0, bit(ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS)},
        {ODJ_SOUNDCARD_NODE_NAME_DECK_1_EDGE, bit(ODJ_SOUNDCARD_NODE_NAME_DECK_1_PREFADE)},
        {ODJ_SOUNDCARD_NODE_NAME_DECK_1_PREFADE, bit(ODJ_SOUNDCARD_NODE_NAME_DECK_1_POSTFADE)},
        {ODJ_SOUNDCARD_NODE_NAME_DECK_2_POSTFADE, bit(ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS)},
        {ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS, bit(ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_0) |
                                               bit(ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_1) |
                                               bit(ODJ_SOUNDCARD_NODE_NAME_RECORD_BUS)},
        {ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_POSTFADE, 0},
    };
    for (const Links &l : links)
        EXPECT_EQ(odj_soundcard_dto_get_linkmap_for_node_name(dto.get(), l.name), l.feeds)
            << odj_soundcard_node_display_name(l.name);
    EXPECT_EQ(odj_soundcard_dto_get_stereo_for_node_name(dto.get(), ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_0), 1);
    EXPECT_EQ(odj_soundcard_dto_get_sigtype_for_node_name(dto.get(), ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_0),
              ODJ_SOUNDCARD_SIGNAL_CON_0_DBV);
    struct Level {
        int name;
        float gain;
    };
    const Level levels[] = {
        {ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_0, g1::odj_soundcard_preset_gain_for_steps(203)},
        {ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_2, g1::odj_soundcard_preset_gain_for_steps(203)},
        {ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS, 1.0f},         // no level in the record
        {ODJ_SOUNDCARD_NODE_NAME_DECK_1_POSTFADE, 1.0f},  // a channel's bus
    };
    for (const Level &l : levels) {
        const odj_soundcard_dsp_dto_t *chain = odj_soundcard_dto_get_dsp_for_node_name(dto.get(), l.name);
        ASSERT_NE(chain, nullptr);
        EXPECT_FLOAT_EQ(chain->gain.load(), l.gain) << odj_soundcard_node_display_name(l.name);
        EXPECT_FLOAT_EQ(chain->gain_n1.load(), l.gain) << "nothing ramps from an older value";
        EXPECT_NE(chain->set_gain, nullptr) << "the chain is bound";
    }
}

// Stored from the mixer, the record holds the mixer's links, flags and levels; what the mixer has no
// place for (a CV node's invert) stays as the stored row had it.
TEST_F(Gen1Presets, TheMixerStoresTheRecordBackKeepingWhatItDoesNotHold) {
    g1::odj_soundcard_dto_t stored = g1::odj_soundcard_preset_factory();
    stored.cv_2_invert = 1;
    ASSERT_EQ(g1::odj_soundcard_preset_store("__temp__", "Current", stored), ODJ_ERROR_OKAY);

    odj_soundcard_dto_ptr dto(odj_soundcard_new_empty_dto());
    ASSERT_EQ(odj_soundcard_fetch_dto("__temp__", dto.get()), ODJ_ERROR_OKAY);
    odj_test::wire(*dto, ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_0, ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_2);
    odj_soundcard_dto_set_mute_for_node_name(dto.get(), ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_2, 1);
    odj_soundcard_dto_get_dsp_for_node_name(dto.get(), ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_0)->gain =
        g1::odj_soundcard_preset_gain_for_steps(150);
    odj_soundcard_dto_get_dsp_for_node_name(dto.get(), ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS)->pan = -20.0f / 127;
    ASSERT_EQ(odj_soundcard_store_dto(dto.get()), ODJ_ERROR_OKAY);

    g1::odj_soundcard_dto_t back{};
    ASSERT_EQ(g1::odj_soundcard_preset_fetch("__temp__", back), ODJ_ERROR_OKAY);
    EXPECT_EQ(back.link_map[g1::ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_0], bit(g1::ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_2));
    EXPECT_EQ(back.link_map[g1::ODJ_SOUNDCARD_NODE_NAME_DECK_1_PREFADE], bit(g1::ODJ_SOUNDCARD_NODE_NAME_DECK_1_BUS))
        << "stored in this generation's numbers";
    EXPECT_EQ(back.mute[g1::ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_2], 1);
    EXPECT_EQ(back.ana_in_0_trim, 150);
    EXPECT_EQ(back.main_bus_pan, -20);
    EXPECT_EQ(back.cv_2_invert, 1);
    // Everything else as it was.
    back.link_map[g1::ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_0] = 0;
    back.mute[g1::ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_2] = 0;
    back.ana_in_0_trim = stored.ana_in_0_trim;
    back.main_bus_pan = 0;
    EXPECT_EQ(std::memcmp(&back, &stored, sizeof back), 0);
}

// ---- the levels on the option pages and in the mix --------------------------------------------------

// The pages step only the levels the record holds: a node without one reads 0 and keeps its gain.
TEST_F(Gen1Presets, ThePagesStepOnlyTheLevelsTheRecordHolds) {
    odj_soundcard_dto_ptr dto(odj_soundcard_new_empty_dto());
    ASSERT_EQ(odj_soundcard_fetch_dto("__temp__", dto.get()), ODJ_ERROR_OKAY);
    odj_test::soundcard_ptr sc = odj_test::make_soundcard_from(*dto);
    ASSERT_TRUE(sc);
    struct Case {
        int name;
        bool pan;
        int start, turns, expected;
    };
    const Case cases[] = {
        {ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_0, false, 203, 3, 197},
        {ODJ_SOUNDCARD_NODE_NAME_CV_1, false, 203, -40, 255},
        {ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS, false, 0, -3, 0},
        {ODJ_SOUNDCARD_NODE_NAME_DECK_1_POSTFADE, false, 0, -3, 0},
        {ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS, true, 0, 4, -4},
        {ODJ_SOUNDCARD_NODE_NAME_DECK_1_PREFADE, true, 0, 4, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(odj_soundcard_node_display_name(c.name)) + (c.pan ? " pan" : " gain"));
        odj_soundcard_node_t *n = node(sc, c.name);
        const float gain = n->dsp_dto->gain, pan = n->dsp_dto->pan;
        if (c.pan) {
            EXPECT_EQ(odj_soundcard_options_pan_for_node(n), c.start);
            odj_soundcard_options_step_pan(n, c.turns);
            EXPECT_EQ(odj_soundcard_options_pan_for_node(n), c.expected);
            EXPECT_FLOAT_EQ(n->dsp_dto->pan.load(), c.expected == 0 ? pan : float(c.expected) / 127);
        } else {
            EXPECT_EQ(odj_soundcard_options_gain_for_node(n), c.start);
            odj_soundcard_options_step_gain(n, c.turns);
            EXPECT_EQ(odj_soundcard_options_gain_for_node(n), c.expected);
            EXPECT_FLOAT_EQ(n->dsp_dto->gain.load(),
                            c.expected == 0 ? gain : g1::odj_soundcard_preset_gain_for_steps(c.expected));
        }
    }
}

// Line in 1 at 0.5 reaches Analog Out 1 through its trim's fader gain (and the output's line
// level); a trim stepped down on its page lowers the output by the law, once the ramp is over.
TEST_F(Gen1Presets, ATrimSteppedOnItsPageChangesTheOutputByTheFaderLaw) {
    odj_soundcard_dto_ptr dto(odj_soundcard_new_empty_dto());
    ASSERT_EQ(odj_soundcard_fetch_dto("__temp__", dto.get()), ODJ_ERROR_OKAY);
    odj_test::soundcard_ptr sc = odj_test::make_soundcard_from(*dto);
    ASSERT_TRUE(sc);
    odj_soundcard_node_t *in = node(sc, ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_0);
    odj_soundcard_node_t *out = node(sc, ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_0);
    auto block = [&] {
        odj_soundcard_mix_block(
            sc.get(),
            [](odj_soundcard_t *, void *in_node) {
                odj_test::fill(static_cast<odj_soundcard_node_t *>(in_node), 0.5f);
            },
            in);
        return odj_test::samples(out)[2 * 200];  // left, late in the 256-frame block
    };
    const float line = odj_soundcard_line_level_for_signal_type(ODJ_SOUNDCARD_SIGNAL_CON_0_DBV);
    EXPECT_NEAR(block(), 0.5f * g1::odj_soundcard_preset_gain_for_steps(203) * line, 1e-5);
    odj_soundcard_options_step_gain(in, 20);  // -2 a step: 163
    block();
    EXPECT_NEAR(block(), 0.5f * g1::odj_soundcard_preset_gain_for_steps(163) * line, 1e-5);
}

}  // namespace
}  // namespace gen1_soundcard_presets_test
