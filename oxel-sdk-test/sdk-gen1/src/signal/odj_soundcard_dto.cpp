/*
 * Reads and writes the gain, pan and invert values of a preset record by node name instead of by
 * member. Three constant tables pair a node name with a pointer to the int member that holds its
 * value. Each public get or set picks one table and goes through dto_get or dto_set, which search
 * it row by row. A node without a row has no such value: reading it gives 0 and writing it does
 * nothing. The two holds functions report whether a row exists for gain or pan.
 */
#include "oxeldj/gen1/signal/odj_soundcard_dto.h"

#include <span>

namespace odj_gen1 {

namespace {

using dto_field = int odj_soundcard_dto_t::*;

// Ties a node to the record member holding one of its values, so supporting another node takes a
// new row and no new branch.
struct dto_field_for_name {
    odj_soundcard_node_name_t name;
    dto_field field;
};

// One table per accessor pair: get and set read the same rows.
constexpr dto_field_for_name kGainFields[] = {
    {ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_0, &odj_soundcard_dto_t::ana_in_0_trim},
    {ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_1, &odj_soundcard_dto_t::ana_in_1_trim},
    {ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_2, &odj_soundcard_dto_t::ana_in_2_trim},
    {ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_3, &odj_soundcard_dto_t::ana_in_3_trim},
    {ODJ_SOUNDCARD_NODE_NAME_ANNOT_BUS, &odj_soundcard_dto_t::annot_bus_trim},
    {ODJ_SOUNDCARD_NODE_NAME_RECORD_BUS, &odj_soundcard_dto_t::record_bus_trim},
    {ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_0, &odj_soundcard_dto_t::aux_bus_0_trim},
    {ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_1, &odj_soundcard_dto_t::aux_bus_1_trim},
    {ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_2, &odj_soundcard_dto_t::aux_bus_2_trim},
    {ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_3, &odj_soundcard_dto_t::aux_bus_3_trim},
    {ODJ_SOUNDCARD_NODE_NAME_CV_0, &odj_soundcard_dto_t::cv_0_gain},
    {ODJ_SOUNDCARD_NODE_NAME_CV_1, &odj_soundcard_dto_t::cv_1_gain},
    {ODJ_SOUNDCARD_NODE_NAME_CV_2, &odj_soundcard_dto_t::cv_2_gain},
    {ODJ_SOUNDCARD_NODE_NAME_CV_3, &odj_soundcard_dto_t::cv_3_gain},
};

// The main and cue buses have a pan here but no row in kGainFields, while the CV nodes have a gain
// but no pan.
constexpr dto_field_for_name kPanFields[] = {
    {ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_0, &odj_soundcard_dto_t::ana_in_0_pan},
    {ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_1, &odj_soundcard_dto_t::ana_in_1_pan},
    {ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_2, &odj_soundcard_dto_t::ana_in_2_pan},
    {ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_3, &odj_soundcard_dto_t::ana_in_3_pan},
    {ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS, &odj_soundcard_dto_t::main_bus_pan},
    {ODJ_SOUNDCARD_NODE_NAME_CUE_BUS, &odj_soundcard_dto_t::cue_bus_pan},
    {ODJ_SOUNDCARD_NODE_NAME_ANNOT_BUS, &odj_soundcard_dto_t::annot_bus_pan},
    {ODJ_SOUNDCARD_NODE_NAME_RECORD_BUS, &odj_soundcard_dto_t::record_bus_pan},
    {ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_0, &odj_soundcard_dto_t::aux_bus_0_pan},
    {ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_1, &odj_soundcard_dto_t::aux_bus_1_pan},
    {ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_2, &odj_soundcard_dto_t::aux_bus_2_pan},
    {ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_3, &odj_soundcard_dto_t::aux_bus_3_pan},
};

constexpr dto_field_for_name kInvertFields[] = {
    {ODJ_SOUNDCARD_NODE_NAME_CV_0, &odj_soundcard_dto_t::cv_0_invert},
    {ODJ_SOUNDCARD_NODE_NAME_CV_1, &odj_soundcard_dto_t::cv_1_invert},
    {ODJ_SOUNDCARD_NODE_NAME_CV_2, &odj_soundcard_dto_t::cv_2_invert},
    {ODJ_SOUNDCARD_NODE_NAME_CV_3, &odj_soundcard_dto_t::cv_3_invert},
};

// A name stands once in a table and no two names share a field, so a set never reaches another
// node's value.
template <size_t N>
constexpr bool dto_fields_are_distinct(const dto_field_for_name (&table)[N]) {
    // Compares each row with the later ones only, which covers every pair once.
    for (size_t i = 0; i < N; ++i)
        for (size_t j = i + 1; j < N; ++j)
            if (table[i].name == table[j].name || table[i].field == table[j].field) return false;
    return true;
}
// A duplicate row stops the build here instead of letting a set reach the wrong node at run time.
static_assert(dto_fields_are_distinct(kGainFields));
static_assert(dto_fields_are_distinct(kPanFields));
static_assert(dto_fields_are_distinct(kInvertFields));

// A null member pointer differs from a pointer to the record's first member, so null can stand for
// a name without a row.
dto_field dto_field_of(std::span<const dto_field_for_name> table, int name) {
    for (const dto_field_for_name &row : table)
        if (row.name == name) return row.field;
    return nullptr;
}

int dto_get(std::span<const dto_field_for_name> table, const odj_soundcard_dto_t *dto, int name) {
    const dto_field field = dto_field_of(table, name);
    // A null record reads as 0 too, the same as a missing row.
    return dto && field ? dto->*field : 0;
}

int dto_set(std::span<const dto_field_for_name> table, odj_soundcard_dto_t *dto, int name, int value) {
    const dto_field field = dto_field_of(table, name);
    // The value goes in as given, without a range check, and the function returns 0 whether or not
    // anything was written.
    if (dto && field) dto->*field = value;
    return 0;
}

}  // namespace

int odj_soundcard_dto_get_gain_for_node_name(const odj_soundcard_dto_t *dto, int name) {
    return dto_get(kGainFields, dto, name);
}
int odj_soundcard_dto_set_gain_for_node_name(odj_soundcard_dto_t *dto, int name, int value) {
    return dto_set(kGainFields, dto, name, value);
}
int odj_soundcard_dto_get_pan_for_node_name(const odj_soundcard_dto_t *dto, int name) {
    return dto_get(kPanFields, dto, name);
}
int odj_soundcard_dto_set_pan_for_node_name(odj_soundcard_dto_t *dto, int name, int value) {
    return dto_set(kPanFields, dto, name, value);
}
int odj_soundcard_dto_get_invert_for_node_name(const odj_soundcard_dto_t *dto, int name) {
    return dto_get(kInvertFields, dto, name);
}
int odj_soundcard_dto_set_invert_for_node_name(odj_soundcard_dto_t *dto, int name, int value) {
    return dto_set(kInvertFields, dto, name, value);
}
// Lets a caller tell a stored 0 from a node that has no gain, which the getter's result alone
// cannot show.
bool odj_soundcard_dto_holds_gain_for_node_name(int name) { return dto_field_of(kGainFields, name) != nullptr; }
bool odj_soundcard_dto_holds_pan_for_node_name(int name) { return dto_field_of(kPanFields, name) != nullptr; }

}  // namespace odj_gen1
