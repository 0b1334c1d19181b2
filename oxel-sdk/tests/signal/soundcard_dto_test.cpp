// Preset records: which field answers for which node, and what a new record holds.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "oxeldj/signal/soundcard/odj_soundcard.h"
#include "oxeldj/signal/soundcard/odj_soundcard_dto.h"
#include "signal/soundcard_test_support.h"

namespace {

// Checks the preset record through its accessors by node name, with no mixer or database started.
// Each test makes a record, writes through setters or through the chain pointers the record hands
// out, then reads back by name or straight from the fields. The records sit in a unique_ptr that
// returns them to odj_soundcard_free_dto, so a failed ASSERT that leaves a test early still frees
// them. The SDK generation is state outside the record that decides which names hold a setting, so
// the test that varies it sets it before making its record.
struct dto_deleter {
    void operator()(odj_soundcard_dto_t *d) const { odj_soundcard_free_dto(d); }
};
using dto_ptr = std::unique_ptr<odj_soundcard_dto_t, dto_deleter>;

TEST(SoundcardDto, ANewRecordHasItsOwnIdsAndFlatChains) {
    dto_ptr a(odj_soundcard_create_dto()), b(odj_soundcard_create_dto());
    ASSERT_TRUE(a && b);
    EXPECT_EQ(std::strlen(a->entity_id), 32u);
    EXPECT_STRNE(a->entity_id, b->entity_id);
    // Equal ids collapse in the set, so its size matches the chain count only if no two chains
    // share an id.
    std::set<std::string> ids;
    for (int name : odj_soundcard_dsp_chain_names) {
        odj_soundcard_dsp_dto_t *dsp = odj_soundcard_dto_get_dsp_for_node_name(a.get(), name);
        ASSERT_NE(dsp, nullptr) << name;
        // A chain's id is reachable in two ways, by node name and inside the chain itself, and the
        // two must agree.
        EXPECT_STREQ(odj_soundcard_dto_get_dsp_eid_for_node_name(a.get(), name), dsp->entity_id);
        ids.insert(dsp->entity_id);
        EXPECT_EQ(float(dsp->gain), 1.0f);
        EXPECT_EQ(float(dsp->gain_n1), 1.0f);
        EXPECT_EQ(float(dsp->pan), 0.0f);
        EXPECT_FALSE(dsp->mute);
        EXPECT_FALSE(dsp->has_stages);
        EXPECT_EQ(dsp->set_gain, nullptr);  // bound only when fetched
    }
    EXPECT_EQ(ids.size(), size_t(ODJ_SOUNDCARD_DSP_CHAIN_COUNT));
    EXPECT_EQ(a->name[0], '\0');
}

// A copy stored as another preset: the same values in chains that no longer name the original's
// DSP rows.
TEST(SoundcardDto, FreshChainIdsLeaveTheValuesAndShareNoRowWithTheOriginal) {
    // The copy's target can start empty because odj_soundcard_copy_dto fills it; the original
    // needs the ids and chains that create gives.
    dto_ptr original(odj_soundcard_create_dto()), copy(odj_soundcard_new_empty_dto());
    ASSERT_TRUE(original && copy);
    // A gain other than the new record's 1.0 shows at the end that the value came from the
    // original and is not a default.
    odj_soundcard_dto_get_dsp_for_node_name(original.get(), ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS)->gain = 0.5f;
    odj_soundcard_copy_dto(original.get(), copy.get());
    odj_soundcard_dto_put_fresh_dsp_ids(copy.get());
    EXPECT_STREQ(copy->entity_id, original->entity_id);  // the preset's own id is the caller's business
    std::set<std::string> ids;
    for (int name : odj_soundcard_dsp_chain_names) {
        const char *eid = odj_soundcard_dto_get_dsp_eid_for_node_name(copy.get(), name);
        EXPECT_STREQ(eid, odj_soundcard_dto_get_dsp_for_node_name(copy.get(), name)->entity_id) << name;
        EXPECT_STRNE(eid, odj_soundcard_dto_get_dsp_eid_for_node_name(original.get(), name)) << name;
        ids.insert(eid);
    }
    EXPECT_EQ(ids.size(), size_t(ODJ_SOUNDCARD_DSP_CHAIN_COUNT));
    EXPECT_EQ(float(odj_soundcard_dto_get_dsp_for_node_name(copy.get(), ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS)->gain), 0.5f);
}

// Which names each setting covers; every other name reads the default and ignores a write. A
// generation whose presets have no USB columns holds nothing of the USB ports: its USB inputs have
// no link bitmap, mute or chain, and its USB ports are stereo whatever is written.
TEST(SoundcardDto, EachSettingCoversItsNamesOnly) {
    // Both ends of a span are included: {{2, 4}, {7, 7}} gives 2, 3, 4 and 7.
    auto range = [](std::initializer_list<std::pair<int, int>> spans) {
        std::set<int> names;
        for (auto [lo, hi] : spans)
            for (int n = lo; n <= hi; ++n) names.insert(n);
        return names;
    };
    // Node names by behaviour: `stereo` names keep what is written, `always_stereo` names read 1
    // even after a 0, and names in neither read 0. `chains_missing` lists chain names whose lookup
    // gives null.
    struct Case {
        odj_sdk_generation_t gen;
        std::set<int> link, stereo, always_stereo, mute, chains_missing;
    };
    // The two rows differ only at 26-29: in the earlier generation 28 and 29 lose link bitmap,
    // mute and chain, and 26-29 move from `stereo` to `always_stereo`.
    const Case cases[] = {
        {ODJ_SDK_GEN_CURRENT,
         range({{6, 12}, {14, 25}, {28, 46}}),
         range({{2, 17}, {26, 29}}),
         range({{30, 46}}),
         range({{6, 12}, {14, 17}, {22, 25}, {28, 29}}),
         {}},
        {ODJ_SDK_GEN_EARLIER, range({{6, 12}, {14, 25}, {30, 46}}), range({{2, 17}}), range({{26, 46}}),
         range({{6, 12}, {14, 17}, {22, 25}}), range({{28, 29}})},
    };
    // These three sets hold for both generations, so they stay out of the table.
    const std::set<int> sig = range({{2, 9}, {18, 25}});
    const std::set<int> source = range({{18, 25}});
    const std::set<int> clock = range({{18, 21}});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.gen);
        // Declared before the record, so the record is both made and freed while this generation
        // is in force.
        const odj_test::generation_scope scope(c.gen);
        dto_ptr d(odj_soundcard_create_dto());
        ASSERT_TRUE(d);
        for (int n = 0; n < ODJ_SOUNDCARD_NODE_NAME_COUNT; ++n) {
            SCOPED_TRACE(n);
            // The values written in this loop differ from the defaults, so an ignored write can be
            // told from a stored one.
            odj_soundcard_dto_set_linkmap_for_node_name(d.get(), n, 0x5);
            EXPECT_EQ(odj_soundcard_dto_get_linkmap_for_node_name(d.get(), n), c.link.count(n) ? 0x5u : 0u);
            odj_soundcard_dto_set_sigtype_for_node_name(d.get(), n, ODJ_SOUNDCARD_SIGNAL_HEADPHONE_HI);
            EXPECT_EQ(odj_soundcard_dto_get_sigtype_for_node_name(d.get(), n),
                      sig.count(n) ? ODJ_SOUNDCARD_SIGNAL_HEADPHONE_HI : ODJ_SOUNDCARD_SIGNAL_INTERNAL_CANONICAL);
            // Both writes are needed to tell the three kinds apart. In the current generation name
            // 30 reads 1 then 1, name 2 reads 0 then 1, and name 18 reads 0 then 0.
            odj_soundcard_dto_set_stereo_for_node_name(d.get(), n, 0);
            EXPECT_EQ(odj_soundcard_dto_get_stereo_for_node_name(d.get(), n), c.always_stereo.count(n) ? 1 : 0);
            odj_soundcard_dto_set_stereo_for_node_name(d.get(), n, 1);
            EXPECT_EQ(odj_soundcard_dto_get_stereo_for_node_name(d.get(), n),
                      c.stereo.count(n) || c.always_stereo.count(n) ? 1 : 0);
            odj_soundcard_dto_set_mute_for_node_name(d.get(), n, 1);
            EXPECT_EQ(odj_soundcard_dto_get_mute_for_node_name(d.get(), n), c.mute.count(n) ? 1 : 0);
            odj_soundcard_dto_set_source_for_node_name(d.get(), n, 1);
            EXPECT_EQ(odj_soundcard_dto_get_source_for_node_name(d.get(), n), source.count(n) ? 1 : 0);
            odj_soundcard_dto_set_sync_for_node_name(d.get(), n, 2);
            EXPECT_EQ(odj_soundcard_dto_get_sync_for_node_name(d.get(), n), clock.count(n) ? 2 : 0);
            // 120.0 is exact in single precision, so it can be compared for equality although the
            // record rounds clock values.
            odj_soundcard_dto_set_val_for_node_name(d.get(), n, 120.0);
            EXPECT_EQ(odj_soundcard_dto_get_val_for_node_name(d.get(), n), clock.count(n) ? 120.0 : 0.0);
        }
        for (int name : odj_soundcard_dsp_chain_names)
            EXPECT_EQ(odj_soundcard_dto_get_dsp_for_node_name(d.get(), name) == nullptr,
                      c.chains_missing.count(name) > 0)
                << name;
        EXPECT_EQ(odj_soundcard_dsp_chain_count(), ODJ_SOUNDCARD_DSP_CHAIN_COUNT - int(c.chains_missing.size()));
        // These are valid node names that carry no chain; 47 and -1 below lie outside the names,
        // and the lookup must answer null for them too.
        EXPECT_EQ(odj_soundcard_dto_get_dsp_for_node_name(d.get(), ODJ_SOUNDCARD_NODE_NAME_DECK_1_EDGE), nullptr);
        EXPECT_EQ(odj_soundcard_dto_get_dsp_for_node_name(d.get(), ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_0), nullptr);
        EXPECT_EQ(odj_soundcard_dto_get_dsp_for_node_name(d.get(), ODJ_SOUNDCARD_NODE_NAME_XPORT_0), nullptr);
        EXPECT_EQ(odj_soundcard_dto_get_dsp_for_node_name(d.get(), 47), nullptr);
        EXPECT_EQ(odj_soundcard_dto_get_dsp_for_node_name(d.get(), -1), nullptr);
        // The lookup returns the address of the record's own field, so a write through it changes
        // the record and the pointer lasts no longer than the record.
        EXPECT_EQ(odj_soundcard_dto_get_dsp_for_node_name(d.get(), ODJ_SOUNDCARD_NODE_NAME_XFADE_B), &d->xfade_b_dsp);
    }
}

TEST(SoundcardDto, AClockValueIsKeptInSinglePrecision) {
    dto_ptr d(odj_soundcard_create_dto());
    ASSERT_TRUE(d);
    // 0.1 has no exact binary form; rounded to float and widened back to double it becomes the
    // value expected below, so readers of a stored tempo need a tolerance.
    odj_soundcard_dto_set_val_for_node_name(d.get(), ODJ_SOUNDCARD_NODE_NAME_XPORT_0, 0.1);
    EXPECT_EQ(d->clock_0_val, 0.10000000149011612);
}

TEST(SoundcardDto, KnobsAreReachedByIndex) {
    odj_soundcard_dsp_stage_dto_t stage{};
    // Each knob gets its index plus one, so a lookup that reached the wrong field would show:
    // index 4 must leave 5.0 in knob_4.
    for (int k = 0; k < ODJ_SOUNDCARD_DSP_KNOB_COUNT; ++k) *odj_soundcard_dsp_knob(&stage, k).value = float(k + 1);
    EXPECT_EQ(float(stage.knob_0), 1.0f);
    EXPECT_EQ(float(stage.knob_4), 5.0f);
    EXPECT_EQ(float(stage.knob_7), 8.0f);
    EXPECT_EQ(odj_soundcard_dsp_knob(&stage, 3).model, &stage.knob_3_model);
    // Index 8 is one past the last knob; the lookup answers with a null value pointer, which a
    // caller must check before writing through it.
    EXPECT_EQ(odj_soundcard_dsp_knob(&stage, 8).value, nullptr);
}

}  // namespace
