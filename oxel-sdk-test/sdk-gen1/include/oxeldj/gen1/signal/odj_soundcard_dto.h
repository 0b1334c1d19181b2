// The earliest generation's mixer preset record: plain integers per node, named after the node,
// and its own node names (fewer nodes than the current mixer: one USB pair, four deck nodes per
// station). Accessors reach a node's gain, pan or invert field by the node's name.
#pragma once

#include <cstdint>

namespace odj_gen1 {

typedef enum {
    ODJ_SOUNDCARD_NODE_NAME_UNKNOWN = 0,
    ODJ_SOUNDCARD_NODE_NAME_NONE = 1,
    ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_0 = 2,
    ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_1 = 3,
    ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_2 = 4,
    ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_3 = 5,
    ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_0 = 6,
    ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_1 = 7,
    ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_2 = 8,
    ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_3 = 9,
    ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS = 10,
    ODJ_SOUNDCARD_NODE_NAME_CUE_BUS = 11,
    ODJ_SOUNDCARD_NODE_NAME_ANNOT_BUS = 12,
    ODJ_SOUNDCARD_NODE_NAME_RECORD_BUS = 13,
    ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_0 = 14,
    ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_1 = 15,
    ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_2 = 16,
    ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_3 = 17,
    ODJ_SOUNDCARD_NODE_NAME_CLOCK_0 = 18,
    ODJ_SOUNDCARD_NODE_NAME_CLOCK_1 = 19,
    ODJ_SOUNDCARD_NODE_NAME_CLOCK_2 = 20,
    ODJ_SOUNDCARD_NODE_NAME_CLOCK_3 = 21,
    ODJ_SOUNDCARD_NODE_NAME_CV_0 = 22,
    ODJ_SOUNDCARD_NODE_NAME_CV_1 = 23,
    ODJ_SOUNDCARD_NODE_NAME_CV_2 = 24,
    ODJ_SOUNDCARD_NODE_NAME_CV_3 = 25,
    ODJ_SOUNDCARD_NODE_NAME_USB_OUT = 26,
    ODJ_SOUNDCARD_NODE_NAME_USB_IN = 27,
    ODJ_SOUNDCARD_NODE_NAME_DECK_1_INPUT = 28,
    ODJ_SOUNDCARD_NODE_NAME_DECK_1_EDGE = 29,
    ODJ_SOUNDCARD_NODE_NAME_DECK_1_BUS = 30,
    ODJ_SOUNDCARD_NODE_NAME_DECK_1_PREFADE = 31,
    ODJ_SOUNDCARD_NODE_NAME_DECK_2_INPUT = 32,
    ODJ_SOUNDCARD_NODE_NAME_DECK_2_EDGE = 33,
    ODJ_SOUNDCARD_NODE_NAME_DECK_2_BUS = 34,
    ODJ_SOUNDCARD_NODE_NAME_DECK_2_PREFADE = 35,
    ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_INPUT = 36,
    ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_EDGE = 37,
    ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_BUS = 38,
    ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_PREFADE = 39,
    ODJ_SOUNDCARD_NODE_NAME_COUNT = 40,
} odj_soundcard_node_name_t;

typedef struct {
    // Per node name: what it feeds (bit n set: it feeds node n), its signal kind, its stereo and
    // mute flags (0/1).
    uint64_t link_map[ODJ_SOUNDCARD_NODE_NAME_COUNT];
    int signal_type[ODJ_SOUNDCARD_NODE_NAME_COUNT];
    int stereo[ODJ_SOUNDCARD_NODE_NAME_COUNT];
    int mute[ODJ_SOUNDCARD_NODE_NAME_COUNT];
    int ana_in_0_trim, ana_in_0_pan;
    int ana_in_1_trim, ana_in_1_pan;
    int ana_in_2_trim, ana_in_2_pan;
    int ana_in_3_trim, ana_in_3_pan;
    int main_bus_pan;  // the main and cue busses have no trim of their own
    int cue_bus_pan;
    int annot_bus_trim, annot_bus_pan;
    int record_bus_trim, record_bus_pan;
    int aux_bus_0_trim, aux_bus_0_pan;
    int aux_bus_1_trim, aux_bus_1_pan;
    int aux_bus_2_trim, aux_bus_2_pan;
    int aux_bus_3_trim, aux_bus_3_pan;
    int cv_0_gain, cv_1_gain, cv_2_gain, cv_3_gain;
    int cv_0_invert, cv_1_invert, cv_2_invert, cv_3_invert;
} odj_soundcard_dto_t;

// A node's field, or 0 for a null record or a name without that field. The set functions change
// nothing for a null record or such a name, and return 0.
int odj_soundcard_dto_get_gain_for_node_name(const odj_soundcard_dto_t *dto, int name);
int odj_soundcard_dto_set_gain_for_node_name(odj_soundcard_dto_t *dto, int name, int value);
int odj_soundcard_dto_get_pan_for_node_name(const odj_soundcard_dto_t *dto, int name);
int odj_soundcard_dto_set_pan_for_node_name(odj_soundcard_dto_t *dto, int name, int value);
int odj_soundcard_dto_get_invert_for_node_name(const odj_soundcard_dto_t *dto, int name);
int odj_soundcard_dto_set_invert_for_node_name(odj_soundcard_dto_t *dto, int name, int value);
// Whether the record has a gain (trim) or a pan field for the node name.
bool odj_soundcard_dto_holds_gain_for_node_name(int name);
bool odj_soundcard_dto_holds_pan_for_node_name(int name);

}  // namespace odj_gen1
