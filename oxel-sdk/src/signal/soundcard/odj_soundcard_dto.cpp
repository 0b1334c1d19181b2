// Preset records: creation, copy, release and the per-node view of a record's fields. Which field
// holds a node's setting is one table by node name, so every getter and setter reads the same map.
#include "oxeldj/signal/soundcard/odj_soundcard_dto.h"

#include <cstring>
#include <new>

#include "oxeldj/signal/soundcard/odj_soundcard.h"
#include "oxeldj/system/odj_generation_profile.h"
#include "oxeldj/system/odj_util.h"

namespace {

using dto_t = odj_soundcard_dto_t;

// Where one node's settings live in a record; a null member means the record does not hold it.
struct node_fields {
    // The helpers below fill this struct by position, so the member order here and the order in
    // each helper's return braces must change together. Several members share the type `int
    // dto_t::*`, so swapping two of them still compiles and would send a setting to the wrong
    // field.
    odj_soundcard_link_map_t dto_t::*link_map;
    int dto_t::*sig;
    int dto_t::*stereo;
    int dto_t::*mute;
    int dto_t::*source;
    double dto_t::*val;
    int dto_t::*sync;
    // Points at a whole 37-char array inside the record, so applying it to a record yields the
    // array itself, which the eid getter returns as a plain char pointer.
    char (dto_t::*dsp_eid)[37];
    odj_soundcard_dsp_dto_t dto_t::*dsp;
};

// Covers nodes that hold a signal type and a stereo flag only. With link_map null, such a node
// reads as bitmap 0 and writes to its bitmap are dropped.
constexpr node_fields output(int dto_t::*sig, int dto_t::*stereo) {
    return {nullptr, sig, stereo, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
}
// The parameters are grouped by use and do not follow the struct order; the return line puts them
// in place. sig, stereo and mute have one type, so the compiler cannot catch a mixed-up call.
constexpr node_fields analog_input(odj_soundcard_link_map_t dto_t::*link, char (dto_t::*eid)[37],
                                   odj_soundcard_dsp_dto_t dto_t::*dsp, int dto_t::*sig, int dto_t::*stereo,
                                   int dto_t::*mute) {
    return {link, sig, stereo, mute, nullptr, nullptr, nullptr, eid, dsp};
}
// Same as an analog input but without a signal type, so the getter answers
// ODJ_SOUNDCARD_SIGNAL_INTERNAL_CANONICAL for these nodes.
constexpr node_fields bus(odj_soundcard_link_map_t dto_t::*link, char (dto_t::*eid)[37],
                          odj_soundcard_dsp_dto_t dto_t::*dsp, int dto_t::*stereo, int dto_t::*mute) {
    return {link, nullptr, stereo, mute, nullptr, nullptr, nullptr, eid, dsp};
}
// The only shape that fills val and sync. It has no chain, so these nodes must stay out of
// odj_soundcard_dsp_chain_names.
constexpr node_fields clock(int dto_t::*sig, odj_soundcard_link_map_t dto_t::*link, int dto_t::*source,
                            double dto_t::*val, int dto_t::*sync) {
    return {link, sig, nullptr, nullptr, source, val, sync, nullptr, nullptr};
}
// Holds a source like a clock, and a chain with its id and a mute like a bus, but no stereo flag,
// so the stereo getter returns 0.
constexpr node_fields cv(int dto_t::*sig, odj_soundcard_link_map_t dto_t::*link, char (dto_t::*eid)[37],
                         odj_soundcard_dsp_dto_t dto_t::*dsp, int dto_t::*source, int dto_t::*mute) {
    return {link, sig, nullptr, mute, source, nullptr, nullptr, eid, dsp};
}
// The defaults serve the edge nodes, which have a link bitmap but no chain. The id and the chain
// should be given or left out together, because fresh ids are written only where both exist.
constexpr node_fields channel(odj_soundcard_link_map_t dto_t::*link, char (dto_t::*eid)[37] = nullptr,
                              odj_soundcard_dsp_dto_t dto_t::*dsp = nullptr) {
    return {link, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, eid, dsp};
}
constexpr node_fields stereo_only(int dto_t::*stereo) {
    return {nullptr, nullptr, stereo, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
}
// Empty braces set each member pointer to null, which the getters and setters take as "not held".
constexpr node_fields nothing() { return {}; }

#define ODJ_ANALOG_IN(k)                                                                                \
    analog_input(&dto_t::ana_in_##k##_link_map, &dto_t::ana_in_##k##_dsp_eid, &dto_t::ana_in_##k##_dsp, \
                 &dto_t::ana_in_##k##_sig, &dto_t::ana_in_##k##_stereo, &dto_t::ana_in_##k##_mute)
// Token pasting builds the field names: ODJ_BUS(cue_bus) refers to cue_bus_link_map,
// cue_bus_dsp_eid, cue_bus_dsp, cue_bus_stereo and cue_bus_mute. A record field renamed in the
// header therefore breaks the build here instead of silently reading another field.
#define ODJ_BUS(b) bus(&dto_t::b##_link_map, &dto_t::b##_dsp_eid, &dto_t::b##_dsp, &dto_t::b##_stereo, &dto_t::b##_mute)
#define ODJ_CLOCK(k)                                                                                                  \
    clock(&dto_t::clock_##k##_sig, &dto_t::clock_##k##_link_map, &dto_t::clock_##k##_source, &dto_t::clock_##k##_val, \
          &dto_t::clock_##k##_sync)
#define ODJ_CV(k)                                                                                       \
    cv(&dto_t::cv_##k##_sig, &dto_t::cv_##k##_link_map, &dto_t::cv_##k##_dsp_eid, &dto_t::cv_##k##_dsp, \
       &dto_t::cv_##k##_source, &dto_t::cv_##k##_mute)
#define ODJ_CHANNEL(n) channel(&dto_t::n##_link_map, &dto_t::n##_dsp_eid, &dto_t::n##_dsp)
// USB inputs reuse the bus shape, since they too hold a bitmap, chain, stereo flag and mute but no
// signal type.
#define ODJ_USB_IN(k)                                                                          \
    bus(&dto_t::usb_in_##k##_link_map, &dto_t::usb_in_##k##_dsp_eid, &dto_t::usb_in_##k##_dsp, \
        &dto_t::usb_in_##k##_stereo, &dto_t::usb_in_##k##_mute)

// Indexed directly by node name, so the rows must stay in the order of the node name values: row
// 13 is RECORD_BUS, row 30 is DECK_1_INPUT and row 46 is XFADE_B. A row left out at the end would
// be filled with nulls without an error; the two count assertions below catch that when the lost
// row has a chain or a bitmap.
constexpr node_fields kFields[ODJ_SOUNDCARD_NODE_NAME_COUNT] = {
    /* UNKNOWN          */ nothing(),
    /* NONE             */ nothing(),
    /* ANALOG_OUT_0     */ output(&dto_t::ana_out_0_sig, &dto_t::ana_out_0_stereo),
    /* ANALOG_OUT_1     */ output(&dto_t::ana_out_1_sig, &dto_t::ana_out_1_stereo),
    /* ANALOG_OUT_2     */ output(&dto_t::ana_out_2_sig, &dto_t::ana_out_2_stereo),
    /* ANALOG_OUT_3     */ output(&dto_t::ana_out_3_sig, &dto_t::ana_out_3_stereo),
    /* ANALOG_IN_0      */ ODJ_ANALOG_IN(0),
    /* ANALOG_IN_1      */ ODJ_ANALOG_IN(1),
    /* ANALOG_IN_2      */ ODJ_ANALOG_IN(2),
    /* ANALOG_IN_3      */ ODJ_ANALOG_IN(3),
    /* MAIN_BUS         */ ODJ_BUS(main_bus),
    /* CUE_BUS          */ ODJ_BUS(cue_bus),
    /* ANNOT_BUS        */ ODJ_BUS(annot_bus),
    /* RECORD_BUS       */
    {nullptr, nullptr, &dto_t::record_bus_stereo, nullptr, nullptr, nullptr, nullptr, &dto_t::record_bus_dsp_eid,
     &dto_t::record_bus_dsp},
    /* AUX_BUS_0        */ ODJ_BUS(aux_bus_0),
    /* AUX_BUS_1        */ ODJ_BUS(aux_bus_1),
    /* AUX_BUS_2        */ ODJ_BUS(aux_bus_2),
    /* AUX_BUS_3        */ ODJ_BUS(aux_bus_3),
    /* XPORT_0          */ ODJ_CLOCK(0),
    /* XPORT_1          */ ODJ_CLOCK(1),
    /* XPORT_2          */ ODJ_CLOCK(2),
    /* XPORT_3          */ ODJ_CLOCK(3),
    /* CV_0             */ ODJ_CV(0),
    /* CV_1             */ ODJ_CV(1),
    /* CV_2             */ ODJ_CV(2),
    /* CV_3             */ ODJ_CV(3),
    /* USB_OUT_0        */ stereo_only(&dto_t::usb_out_0_stereo),
    /* USB_OUT_1        */ stereo_only(&dto_t::usb_out_1_stereo),
    /* USB_IN_0         */ ODJ_USB_IN(0),
    /* USB_IN_1         */ ODJ_USB_IN(1),
    /* DECK_1_INPUT     */ ODJ_CHANNEL(deck_1_input),
    /* DECK_1_EDGE      */ channel(&dto_t::deck_1_edge_link_map),
    /* DECK_1_PREFADE   */ ODJ_CHANNEL(deck_1_prefade),
    /* DECK_1_POSTFADE  */ ODJ_CHANNEL(deck_1_postfade),
    /* DECK_1_CUE       */ ODJ_CHANNEL(deck_1_cue),
    /* DECK_2_INPUT     */ ODJ_CHANNEL(deck_2_input),
    /* DECK_2_EDGE      */ channel(&dto_t::deck_2_edge_link_map),
    /* DECK_2_PREFADE   */ ODJ_CHANNEL(deck_2_prefade),
    /* DECK_2_POSTFADE  */ ODJ_CHANNEL(deck_2_postfade),
    /* DECK_2_CUE       */ ODJ_CHANNEL(deck_2_cue),
    /* DECK_EXT_INPUT   */ ODJ_CHANNEL(deck_ext_input),
    /* DECK_EXT_EDGE    */ channel(&dto_t::deck_ext_edge_link_map),
    /* DECK_EXT_PREFADE */ ODJ_CHANNEL(deck_ext_prefade),
    /* DECK_EXT_POSTFADE*/ ODJ_CHANNEL(deck_ext_postfade),
    /* DECK_EXT_CUE     */ ODJ_CHANNEL(deck_ext_cue),
    /* XFADE_A          */ ODJ_CHANNEL(xfade_a),
    /* XFADE_B          */ ODJ_CHANNEL(xfade_b),
};

#undef ODJ_ANALOG_IN
#undef ODJ_BUS
#undef ODJ_CLOCK
#undef ODJ_CV
#undef ODJ_CHANNEL
#undef ODJ_USB_IN

// Each comparison adds 0 or 1. The rows give 4 analog inputs, 3 buses, the record bus, 4 aux
// buses, 4 CVs, 2 USB inputs, 12 deck nodes (the edges have none) and 2 crossfader sides, 32 in
// all.
constexpr int count_chains() {
    int n = 0;
    for (const node_fields &f : kFields) n += f.dsp != nullptr;
    return n;
}
static_assert(count_chains() == ODJ_SOUNDCARD_DSP_CHAIN_COUNT);

constexpr int count_with_link_map() {
    int n = 0;
    for (const node_fields &f : kFields) n += f.link_map != nullptr;
    return n;
}
// Every node that can feed another: 6-12, 14-25 and 28-46.
static_assert(count_with_link_map() == 7 + 12 + 19);

constexpr node_fields kNoFields = nothing();

// A generation whose presets have no USB columns holds nothing of the USB ports: no stereo flag, no
// link bitmap or mute of an input, and no chain.
bool holds_usb_columns() { return odj_generation_profile().mixer.usb_preset_columns; }

// Gives null only for a name outside the table, and checks the range before the name is used as an
// index. A USB node on a generation without USB columns gets the all-null kNoFields row instead,
// so each accessor treats it like a node that holds nothing, with no special case of its own.
const node_fields *fields_for(int name) {
    if (name < 0 || name >= ODJ_SOUNDCARD_NODE_NAME_COUNT) return nullptr;
    return !holds_usb_columns() && odj_soundcard_node_name_is_usb(name) ? &kNoFields : &kFields[name];
}

// Relies on the deck and crossfader names being one unbroken run, 30 to 46. A name of another kind
// inserted into that run would become always stereo.
constexpr bool is_channel_node(int name) {
    return name >= ODJ_SOUNDCARD_NODE_NAME_DECK_1_INPUT && name <= ODJ_SOUNDCARD_NODE_NAME_XFADE_B;
}

// Nodes that are stereo in every preset: the deck channels and crossfader sides, and the USB ports
// of a generation that stores no flag for them (the USB audio they carry is stereo).
bool is_always_stereo(int name) {
    return is_channel_node(name) || (!holds_usb_columns() && odj_soundcard_node_name_is_usb(name));
}

// The lookup gives null for USB chains on a generation without USB columns, and the release
// function accepts null, so no check is needed here.
void release_all_chains(dto_t *dto) {
    for (int name : odj_soundcard_dsp_chain_names)
        odj_soundcard_release_dsp_state_for_dto(odj_soundcard_dto_get_dsp_for_node_name(dto, name));
}

}  // namespace

// Declared extern in the header, so this constant keeps external linkage.
constexpr int odj_soundcard_dsp_chain_names[ODJ_SOUNDCARD_DSP_CHAIN_COUNT] = {
    ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_0,
    ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_1,
    ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_2,
    ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_3,
    ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS,
    ODJ_SOUNDCARD_NODE_NAME_CUE_BUS,
    ODJ_SOUNDCARD_NODE_NAME_ANNOT_BUS,
    ODJ_SOUNDCARD_NODE_NAME_RECORD_BUS,
    ODJ_SOUNDCARD_NODE_NAME_DECK_1_INPUT,
    ODJ_SOUNDCARD_NODE_NAME_DECK_1_PREFADE,
    ODJ_SOUNDCARD_NODE_NAME_DECK_1_POSTFADE,
    ODJ_SOUNDCARD_NODE_NAME_DECK_1_CUE,
    ODJ_SOUNDCARD_NODE_NAME_DECK_2_INPUT,
    ODJ_SOUNDCARD_NODE_NAME_DECK_2_PREFADE,
    ODJ_SOUNDCARD_NODE_NAME_DECK_2_POSTFADE,
    ODJ_SOUNDCARD_NODE_NAME_DECK_2_CUE,
    ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_INPUT,
    ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_PREFADE,
    ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_POSTFADE,
    ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_CUE,
    ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_0,
    ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_1,
    ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_2,
    ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_3,
    ODJ_SOUNDCARD_NODE_NAME_CV_0,
    ODJ_SOUNDCARD_NODE_NAME_CV_1,
    ODJ_SOUNDCARD_NODE_NAME_CV_2,
    ODJ_SOUNDCARD_NODE_NAME_CV_3,
    ODJ_SOUNDCARD_NODE_NAME_XFADE_A,
    ODJ_SOUNDCARD_NODE_NAME_XFADE_B,
    ODJ_SOUNDCARD_NODE_NAME_USB_IN_0,
    ODJ_SOUNDCARD_NODE_NAME_USB_IN_1,
};

namespace {
// Runs at compile time, so a listed name outside the table is a build error as well. A list with
// too few names would be padded with 0, which is the UNKNOWN row without a chain, and would fail
// here too.
constexpr bool chain_names_match_the_table() {
    for (int name : odj_soundcard_dsp_chain_names)
        if (!kFields[name].dsp) return false;
    return true;
}
static_assert(chain_names_match_the_table());
}  // namespace

// Turns a knob number into pointers to that knob's value, n1 and model fields, so callers can loop
// over knobs that are separate members of the stage. The pointers lead into the stage itself:
// writes change it, and they are valid only as long as it lives. A null stage or a knob number out
// of range gives three nulls.
odj_soundcard_dsp_knob_ref_t odj_soundcard_dsp_knob(odj_soundcard_dsp_stage_dto_t *stage, int knob) {
    using S = odj_soundcard_dsp_stage_dto_t;
    struct knob_members {
        odj_relaxed<float> S::*value;
        odj_relaxed<float> S::*n1;
        odj_soundcard_dsp_knob_model_t S::*model;
    };
    static constexpr knob_members kKnobs[ODJ_SOUNDCARD_DSP_KNOB_COUNT] = {
        {&S::knob_0, &S::knob_0_n1, &S::knob_0_model}, {&S::knob_1, &S::knob_1_n1, &S::knob_1_model},
        {&S::knob_2, &S::knob_2_n1, &S::knob_2_model}, {&S::knob_3, &S::knob_3_n1, &S::knob_3_model},
        {&S::knob_4, &S::knob_4_n1, &S::knob_4_model}, {&S::knob_5, &S::knob_5_n1, &S::knob_5_model},
        {&S::knob_6, &S::knob_6_n1, &S::knob_6_model}, {&S::knob_7, &S::knob_7_n1, &S::knob_7_model},
    };
    if (!stage || knob < 0 || knob >= ODJ_SOUNDCARD_DSP_KNOB_COUNT) return {nullptr, nullptr, nullptr};
    const knob_members &k = kKnobs[knob];
    return {&(stage->*k.value), &(stage->*k.n1), &(stage->*k.model)};
}

// ---- Creating and releasing -------------------------------------------------------------------------

odj_soundcard_dto_t *odj_soundcard_new_empty_dto() { return new (std::nothrow) odj_soundcard_dto_t{}; }

// The caller owns the result and gives it back through odj_soundcard_free_dto. It returns null
// when the allocation fails. The record and its chains get new ids, and each reachable chain
// starts unmuted, without stages, at gain 1 and pan 0.
odj_soundcard_dto_t *odj_soundcard_create_dto() {
    odj_soundcard_dto_t *dto = odj_soundcard_new_empty_dto();
    if (!dto) return nullptr;
    odj_put_uuid_no_dash(dto->entity_id);
    odj_soundcard_dto_put_fresh_dsp_ids(dto);
    for (int name : odj_soundcard_dsp_chain_names) {
        odj_soundcard_dsp_dto_t *dsp = odj_soundcard_dto_get_dsp_for_node_name(dto, name);
        // Taken for the USB input chains when the generation has no USB columns; those keep the
        // values the empty record was made with.
        if (!dsp) continue;
        dsp->mute = false;
        dsp->has_stages = false;
        dsp->gain = 1.0f;
        dsp->pan = 0.0f;
        // The n1 values are set to match gain and pan, and only on generations whose profile says
        // the chains keep previous values.
        if (odj_generation_profile().mixer.chain_previous_values) {
            dsp->gain_n1 = 1.0f;
            dsp->pan_n1 = 0.0f;
        }
    }
    return dto;
}

// Replaces the id of each reachable chain and leaves the record's own entity_id alone. After
// odj_soundcard_copy_dto, whose assignment brings over the source's ids, this gives the copy chain
// ids of its own.
void odj_soundcard_dto_put_fresh_dsp_ids(odj_soundcard_dto_t *dto) {
    if (!dto) return;
    for (int name : odj_soundcard_dsp_chain_names) {
        odj_soundcard_dsp_dto_t *dsp = odj_soundcard_dto_get_dsp_for_node_name(dto, name);
        char *eid = odj_soundcard_dto_get_dsp_eid_for_node_name(dto, name);
        // The skip does happen: both lookups return null for USB inputs on a generation without
        // USB columns.
        if (!dsp || !eid) continue;  // every chain name has both (checked above)
        odj_put_uuid_no_dash(dsp->entity_id);
        // The id is stored twice, in the chain and in the record's field for it, and the two must
        // stay equal. The size is that of the chain's array, which must not exceed the 37 chars of
        // the destination.
        std::memcpy(eid, dsp->entity_id, sizeof dsp->entity_id);
    }
}

void odj_soundcard_release_dsp_state_for_dto(odj_soundcard_dsp_dto_t *dsp) {
    if (!dsp) return;
    for (odj_soundcard_dsp_stage_dto_t &stage : dsp->stages) {
        // The stage's own callback frees its data, so it must run before the pointers are cleared.
        // Clearing them makes a second release of the same chain do nothing.
        if (stage.data && stage.release_data) stage.release_data(&stage);
        stage.data = nullptr;
        stage.release_data = nullptr;
    }
}

void odj_soundcard_dto_release_dsp_states(odj_soundcard_dto_t *dto) {
    if (dto) release_all_chains(dto);
}

void odj_soundcard_free_dto(odj_soundcard_dto_t *dto) {
    if (!dto) return;
    // Has to come before the delete, because the stage pointers needed for the release live inside
    // the record.
    release_all_chains(dto);
    delete dto;
}

// Each copy owns the states of its own stages: the copy is bound anew instead of sharing the
// source's EQ and filter states.
void odj_soundcard_copy_dto(const odj_soundcard_dto_t *source, odj_soundcard_dto_t *destination) {
    // Copying a record onto itself must stop here; going on would release the very states that are
    // to be copied.
    if (!source || !destination || source == destination) return;
    // The assignment below overwrites the destination's stage pointers, so its old states must be
    // released first or they would leak.
    odj_soundcard_dto_release_dsp_states(destination);
    *destination = *source;
    for (int name : odj_soundcard_dsp_chain_names) {
        odj_soundcard_dsp_dto_t *dsp = odj_soundcard_dto_get_dsp_for_node_name(destination, name);
        if (!dsp) continue;
        bool bound = false;
        for (odj_soundcard_dsp_stage_dto_t &stage : dsp->stages) {
            // Remembers whether the source had a state on any stage, so it must read the pointer
            // before the next line clears it. The pointers are dropped without calling
            // release_data, since the source still uses that data.
            bound = bound || stage.data;
            stage.data = nullptr;  // the source's, not ours
            stage.release_data = nullptr;
        }
        // Builds new states only for a chain that was bound in the source or has set_gain set.
        // Other chains stay unbound, as they were.
        if (bound || dsp->set_gain) odj_soundcard_put_dsp_state_for_dto(dsp);
    }
}

// ---- Per-node settings ----------------------------------------------------------------------------------

odj_soundcard_link_bitmap_t odj_soundcard_dto_get_linkmap_for_node_name(const odj_soundcard_dto_t *dto, int name) {
    const node_fields *f = fields_for(name);
    return dto && f && f->link_map ? (dto->*f->link_map).load() : 0;
}
// The getter returns 0 both for an empty bitmap and for a node that has none; this tells the two
// apart. ANALOG_OUT_0 gives false, MAIN_BUS gives true.
bool odj_soundcard_dto_holds_linkmap_for_node_name(int name) {
    const node_fields *f = fields_for(name);
    return f && f->link_map;
}
void odj_soundcard_dto_set_linkmap_for_node_name(odj_soundcard_dto_t *dto, int name, odj_soundcard_link_bitmap_t map) {
    const node_fields *f = fields_for(name);
    if (dto && f && f->link_map) (dto->*f->link_map).store(map);
}

// Nodes without a stored signal type, a null record and an unknown name all read as the internal
// canonical type, so callers get no error to check for.
int odj_soundcard_dto_get_sigtype_for_node_name(const odj_soundcard_dto_t *dto, int name) {
    const node_fields *f = fields_for(name);
    return dto && f && f->sig ? dto->*f->sig : int(ODJ_SOUNDCARD_SIGNAL_INTERNAL_CANONICAL);
}
void odj_soundcard_dto_set_sigtype_for_node_name(odj_soundcard_dto_t *dto, int name, int sig) {
    const node_fields *f = fields_for(name);
    if (dto && f && f->sig) dto->*f->sig = sig;
}

int odj_soundcard_dto_get_stereo_for_node_name(const odj_soundcard_dto_t *dto, int name) {
    // Tested before the record is looked at, so a deck channel reads 1 even when dto is null.
    if (is_always_stereo(name)) return 1;
    const node_fields *f = fields_for(name);
    return dto && f && f->stereo ? dto->*f->stereo : 0;
}
// Has no effect on always-stereo nodes, as their rows hold no stereo field; the getter goes on
// returning 1 for them.
void odj_soundcard_dto_set_stereo_for_node_name(odj_soundcard_dto_t *dto, int name, int stereo) {
    const node_fields *f = fields_for(name);
    if (dto && f && f->stereo) dto->*f->stereo = stereo;
}

// A node without a mute field, such as RECORD_BUS or an analog output, reads as 0, and setting it
// is silently ignored.
int odj_soundcard_dto_get_mute_for_node_name(const odj_soundcard_dto_t *dto, int name) {
    const node_fields *f = fields_for(name);
    return dto && f && f->mute ? dto->*f->mute : 0;
}
void odj_soundcard_dto_set_mute_for_node_name(odj_soundcard_dto_t *dto, int name, int mute) {
    const node_fields *f = fields_for(name);
    if (dto && f && f->mute) dto->*f->mute = mute;
}

// Only the clock and CV rows hold a source; other nodes read 0.
int odj_soundcard_dto_get_source_for_node_name(const odj_soundcard_dto_t *dto, int name) {
    const node_fields *f = fields_for(name);
    return dto && f && f->source ? dto->*f->source : 0;
}
void odj_soundcard_dto_set_source_for_node_name(odj_soundcard_dto_t *dto, int name, int source) {
    const node_fields *f = fields_for(name);
    if (dto && f && f->source) dto->*f->source = source;
}

double odj_soundcard_dto_get_val_for_node_name(const odj_soundcard_dto_t *dto, int name) {
    const node_fields *f = fields_for(name);
    return dto && f && f->val ? dto->*f->val : 0.0;
}
void odj_soundcard_dto_set_val_for_node_name(odj_soundcard_dto_t *dto, int name, double val) {
    const node_fields *f = fields_for(name);
    // Rounds to float precision before storing, so a value read back can differ slightly from the
    // one passed in: 120.1 comes back as about 120.0999985, while 120.0 stays exact. Compare
    // against the value read back, not the one written.
    if (dto && f && f->val) dto->*f->val = double(float(val));
}

int odj_soundcard_dto_get_sync_for_node_name(const odj_soundcard_dto_t *dto, int name) {
    const node_fields *f = fields_for(name);
    return dto && f && f->sync ? dto->*f->sync : 0;
}
void odj_soundcard_dto_set_sync_for_node_name(odj_soundcard_dto_t *dto, int name, int sync) {
    const node_fields *f = fields_for(name);
    if (dto && f && f->sync) dto->*f->sync = sync;
}

// Returns a pointer into the record, not a copy, so it must not be used after the record is freed.
// Null means the node has no chain in this generation, and callers here test for it.
odj_soundcard_dsp_dto_t *odj_soundcard_dto_get_dsp_for_node_name(odj_soundcard_dto_t *dto, int name) {
    const node_fields *f = fields_for(name);
    return dto && f && f->dsp ? &(dto->*f->dsp) : nullptr;
}

char *odj_soundcard_dto_get_dsp_eid_for_node_name(odj_soundcard_dto_t *dto, int name) {
    const node_fields *f = fields_for(name);
    return dto && f && f->dsp_eid ? dto->*f->dsp_eid : nullptr;
}

void odj_soundcard_dto_update_dsp_for_node_name(odj_soundcard_dto_t *, int, odj_soundcard_dsp_dto_t *) {}

// Counts the chains the current generation really holds: all 32 with USB columns, 30 when the two
// USB inputs are hidden. Loops over the name list still meet all 32 names.
int odj_soundcard_dsp_chain_count() {
    int count = 0;
    // Needs no null check, because the listed names were proven at compile time to lie inside the
    // table, and fields_for returns null only for names outside it.
    for (int name : odj_soundcard_dsp_chain_names) count += fields_for(name)->dsp != nullptr;
    return count;
}
