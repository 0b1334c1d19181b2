// The earliest preset record's accessors by node name: each reaches its own node's field and
// nothing else.
#include <gtest/gtest.h>

#include <cstring>

#include "oxeldj/gen1/signal/odj_soundcard_dto.h"

namespace {

namespace g1 = odj_gen1;

using dto_t = g1::odj_soundcard_dto_t;
using field_t = int dto_t::*;

// Pairs a getter with its setter, so one table of cases can run gain, pan and invert through the
// same steps.
struct accessor {
    const char *what;
    int (*get)(const dto_t *, int);
    int (*set)(dto_t *, int, int);
};
const accessor kGain{"gain", g1::odj_soundcard_dto_get_gain_for_node_name,
                     g1::odj_soundcard_dto_set_gain_for_node_name};
const accessor kPan{"pan", g1::odj_soundcard_dto_get_pan_for_node_name, g1::odj_soundcard_dto_set_pan_for_node_name};
const accessor kInvert{"invert", g1::odj_soundcard_dto_get_invert_for_node_name,
                       g1::odj_soundcard_dto_set_invert_for_node_name};

// A record whose every byte differs from the values set, so a stray write shows.
dto_t marked() {
    dto_t d{};
    // Each int becomes 0x11111111, which is not 0 either, so a getter that reads some field for a
    // node without one fails the check for 0.
    std::memset(&d, 0x11, sizeof d);
    return d;
}

TEST(Gen1SoundcardDto, EachAccessorReachesItsNodesFieldOnly) {
    const struct {
        const accessor &acc;
        int name;
        field_t field;  // null: the node has no such field
    } cases[] = {
        {kGain, g1::ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_0, &dto_t::ana_in_0_trim},
        {kGain, g1::ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_3, &dto_t::ana_in_3_trim},
        {kGain, g1::ODJ_SOUNDCARD_NODE_NAME_ANNOT_BUS, &dto_t::annot_bus_trim},
        {kGain, g1::ODJ_SOUNDCARD_NODE_NAME_RECORD_BUS, &dto_t::record_bus_trim},
        {kGain, g1::ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_2, &dto_t::aux_bus_2_trim},
        {kGain, g1::ODJ_SOUNDCARD_NODE_NAME_CV_1, &dto_t::cv_1_gain},
        {kGain, g1::ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS, nullptr},  // the main bus has no gain field
        {kGain, g1::ODJ_SOUNDCARD_NODE_NAME_CUE_BUS, nullptr},
        {kGain, g1::ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_0, nullptr},
        {kPan, g1::ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_1, &dto_t::ana_in_1_pan},
        {kPan, g1::ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS, &dto_t::main_bus_pan},
        {kPan, g1::ODJ_SOUNDCARD_NODE_NAME_CUE_BUS, &dto_t::cue_bus_pan},
        {kPan, g1::ODJ_SOUNDCARD_NODE_NAME_RECORD_BUS, &dto_t::record_bus_pan},
        {kPan, g1::ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_3, &dto_t::aux_bus_3_pan},
        {kPan, g1::ODJ_SOUNDCARD_NODE_NAME_CV_0, nullptr},
        {kInvert, g1::ODJ_SOUNDCARD_NODE_NAME_CV_0, &dto_t::cv_0_invert},
        {kInvert, g1::ODJ_SOUNDCARD_NODE_NAME_CV_3, &dto_t::cv_3_invert},
        {kInvert, g1::ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_0, nullptr},
        {kInvert, g1::ODJ_SOUNDCARD_NODE_NAME_COUNT, nullptr},
        {kInvert, -1, nullptr},
    };
    // Each row starts from a freshly marked record, so no row depends on another. The last two
    // rows use names outside the node range, the count itself and -1, and expect the same as a
    // node without the field.
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.acc.what << " of node " << c.name);
        dto_t d = marked();
        // The value goes in through the member pointer and not through the setter, so the getter
        // is checked on its own.
        if (c.field) d.*c.field = 42;
        EXPECT_EQ(c.acc.get(&d, c.name), c.field ? 42 : 0);
        // The expected record is copied while the field still holds 42 and then changed in that
        // one field. If the setter misses its field, 42 stays where -7 is wanted; if it writes
        // elsewhere, those bytes differ. For a row without a field the copy stays as it is, so the
        // setter must leave the record untouched.
        dto_t want = d;
        if (c.field) want.*c.field = -7;
        // The setter returns 0 whether or not the node has the field, so its result does not tell
        // a caller that a value was stored.
        EXPECT_EQ(c.acc.set(&d, c.name, -7), 0);
        EXPECT_EQ(std::memcmp(&d, &want, sizeof d), 0) << "the set changed another field, or none";
    }
}

TEST(Gen1SoundcardDto, ANullRecordGivesZeroAndTakesNothing) {
    // CV 0 has an invert field, so for that accessor the 0 comes from the null record and not from
    // the node.
    for (const accessor *acc : {&kGain, &kPan, &kInvert}) {
        EXPECT_EQ(acc->get(nullptr, g1::ODJ_SOUNDCARD_NODE_NAME_CV_0), 0) << acc->what;
        EXPECT_EQ(acc->set(nullptr, g1::ODJ_SOUNDCARD_NODE_NAME_CV_0, 5), 0) << acc->what;
    }
}

}  // namespace
