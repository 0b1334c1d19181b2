// Mixer preset records: one preset in memory is an odj_soundcard_dto_t, the fields of one row of
// the preset database's `Linkage` table (odj_soundcard_db.h) with the DSP chains embedded, each
// right after its id field. A generation whose presets have no USB columns leaves those fields and
// the USB inputs' two chains unused (odj_soundcard_dsp_chain_count). The soundcard keeps the loaded preset inside its
// own record and the mixer nodes point into it: a node's DSP chain is the preset's own memory, so turning a knob
// changes the preset directly.
//
// Values the control and UI threads change while the audio thread mixes (gains, pans, knobs, link
// bitmaps, flags) are odj_relaxed, so a record still copies as a whole.
#pragma once

#include <cstdint>
#include <memory>

#include "oxeldj/system/odj_error.h"
#include "oxeldj/system/odj_relaxed.h"

struct odj_soundcard_node;
typedef struct odj_soundcard_node odj_soundcard_node_t;
struct sqlite3_stmt;

// Node names are odj_soundcard_node_name_t (odj_soundcard.h); the records take them as int so that
// this header stands alone.
typedef int odj_soundcard_node_name_int_t;

typedef uint64_t odj_soundcard_link_bitmap_t;

typedef enum {
    ODJ_SOUNDCARD_DSP_KNOB_12DB_GAIN_FAST = 0,
    ODJ_SOUNDCARD_DSP_KNOB_12DB_GAIN_SLOW = 1,
    ODJ_SOUNDCARD_DSP_KNOB_PAN = 2,
    ODJ_SOUNDCARD_DSP_KNOB_INF_FAST = 3,
    ODJ_SOUNDCARD_DSP_KNOB_INF_SLOW = 4,
    ODJ_SOUNDCARD_DSP_KNOB_0_1_FAST = 5,
    ODJ_SOUNDCARD_DSP_KNOB_0_1_SLOW = 6,
    ODJ_SOUNDCARD_DSP_KNOB_NEG_POS_1_FAST = 7,
    ODJ_SOUNDCARD_DSP_KNOB_NEG_POS_1_SLOW = 8,
} odj_soundcard_dsp_knob_model_t;

// A stage's role (`type`) and algorithm (`id`).
typedef enum {
    ODJ_SOUNDCARD_DSP_STAGE_TYPE_EQ = 1,
    ODJ_SOUNDCARD_DSP_STAGE_TYPE_FILTER = 3,
    ODJ_SOUNDCARD_DSP_STAGE_TYPE_XFADE = 7,
} odj_soundcard_dsp_stage_type_t;

typedef enum {
    ODJ_SOUNDCARD_DSP_STAGE_ID_EQ_3_1P = 1,   // one-pole three-band EQ: passes the block
    ODJ_SOUNDCARD_DSP_STAGE_ID_EQ_3_2P = 2,   // two-pole three-band EQ: passes the block
    ODJ_SOUNDCARD_DSP_STAGE_ID_EQ_3_4P = 3,   // four-pole three-band EQ
    ODJ_SOUNDCARD_DSP_STAGE_ID_XFADE = 13,    // crossfader curve value (knob 0)
    ODJ_SOUNDCARD_DSP_STAGE_ID_FILT_BI = 14,  // bipolar DJ filter
} odj_soundcard_dsp_stage_id_t;

enum { ODJ_SOUNDCARD_DSP_STAGE_COUNT = 8, ODJ_SOUNDCARD_DSP_KNOB_COUNT = 8 };

typedef struct odj_soundcard_dsp_stage_dto odj_soundcard_dsp_stage_dto_t;
typedef struct odj_soundcard_dsp_dto odj_soundcard_dsp_dto_t;

// A stage's processing of one block: the stage, the node's buffer (interleaved when stereo) and
// the channel count (1 or 2). Runs on the audio thread.
typedef void (*odj_dsp_func_t)(odj_soundcard_dsp_stage_dto_t *stage, float *buffer, int channel_count);
typedef double (*odj_soundcard_dsp_display_fn)(odj_soundcard_dsp_knob_model_t model, double value);

struct odj_soundcard_dsp_stage_dto {
    int type;  // odj_soundcard_dsp_stage_type_t, 0 for an empty stage
    int id;    // odj_soundcard_dsp_stage_id_t
    odj_relaxed<float> knob_0;
    odj_relaxed<float> knob_0_n1;
    odj_soundcard_dsp_knob_model_t knob_0_model;
    odj_relaxed<float> knob_1;
    odj_relaxed<float> knob_1_n1;
    odj_soundcard_dsp_knob_model_t knob_1_model;
    odj_relaxed<float> knob_2;
    odj_relaxed<float> knob_2_n1;
    odj_soundcard_dsp_knob_model_t knob_2_model;
    odj_relaxed<float> knob_3;
    odj_relaxed<float> knob_3_n1;
    odj_soundcard_dsp_knob_model_t knob_3_model;
    odj_relaxed<float> knob_4;
    odj_relaxed<float> knob_4_n1;
    odj_soundcard_dsp_knob_model_t knob_4_model;
    odj_relaxed<float> knob_5;
    odj_relaxed<float> knob_5_n1;
    odj_soundcard_dsp_knob_model_t knob_5_model;
    odj_relaxed<float> knob_6;
    odj_relaxed<float> knob_6_n1;
    odj_soundcard_dsp_knob_model_t knob_6_model;
    odj_relaxed<float> knob_7;
    odj_relaxed<float> knob_7_n1;
    odj_soundcard_dsp_knob_model_t knob_7_model;
    void *data;  // the algorithm's state (EQ or filter), owned by the chain's binding
    void (*adjust_knob)(odj_soundcard_dsp_stage_dto_t *stage, int knob, int steps);
    void (*set_knob)(odj_soundcard_dsp_stage_dto_t *stage, int knob, float value);
    odj_soundcard_dsp_display_fn get_knob_display_val;
    odj_dsp_func_t fn;
    // Frees `data`; set by the binding that allocated it.
    void (*release_data)(odj_soundcard_dsp_stage_dto_t *stage);
};

// The knobs by index: odj_soundcard_dsp_knob(stage, 2) is stage->knob_2, and so on.
typedef struct {
    odj_relaxed<float> *value;
    odj_relaxed<float> *n1;
    odj_soundcard_dsp_knob_model_t *model;
} odj_soundcard_dsp_knob_ref_t;
odj_soundcard_dsp_knob_ref_t odj_soundcard_dsp_knob(odj_soundcard_dsp_stage_dto_t *stage, int knob);

// One node's DSP chain. The operations' first argument is the mixer node owning the chain.
struct odj_soundcard_dsp_dto {
    char entity_id[37];
    odj_relaxed<float> gain;
    odj_relaxed<float> gain_n1;  // the gain at the end of the last block (unused where chains keep none)
    odj_soundcard_dsp_knob_model_t gain_model;
    odj_soundcard_dsp_display_fn get_gain_display_val;
    odj_relaxed<float> pan;  // -1 left ... 1 right
    odj_relaxed<float> pan_n1;
    odj_soundcard_dsp_knob_model_t pan_model;
    odj_soundcard_dsp_display_fn get_pan_display_val;
    odj_relaxed<bool> mute;
    void (*set_gain)(odj_soundcard_node_t *node, int input);
    void (*adjust_gain)(odj_soundcard_node_t *node, int steps);
    void (*adjust_pan)(odj_soundcard_node_t *node, int steps);
    void (*toggle_mute)(odj_soundcard_node_t *node);
    bool has_stages;
    odj_soundcard_dsp_stage_dto_t stages[ODJ_SOUNDCARD_DSP_STAGE_COUNT];
    odj_soundcard_dsp_stage_dto_t *(*get_stage_for_type)(odj_soundcard_node_t *node, int type);
    odj_soundcard_dsp_stage_dto_t *(*get_stage_for_id)(odj_soundcard_node_t *node, int id);
};

typedef odj_relaxed<odj_soundcard_link_bitmap_t> odj_soundcard_link_map_t;

// One preset: the `Linkage` columns in table order, under their column names, each DSP id column
// followed by its chain.
typedef struct {
    sqlite3_stmt *store_stmt;  // not used by the mixer
    sqlite3_stmt *fetch_stmt;  // not used by the mixer
    char entity_id[64];
    char name[256];

    int ana_out_0_sig, ana_out_0_stereo;
    int ana_out_1_sig, ana_out_1_stereo;
    int ana_out_2_sig, ana_out_2_stereo;
    int ana_out_3_sig, ana_out_3_stereo;

    odj_soundcard_link_map_t ana_in_0_link_map;
    char ana_in_0_dsp_eid[37];
    odj_soundcard_dsp_dto_t ana_in_0_dsp;
    int ana_in_0_sig, ana_in_0_stereo, ana_in_0_mute;
    odj_soundcard_link_map_t ana_in_1_link_map;
    char ana_in_1_dsp_eid[37];
    odj_soundcard_dsp_dto_t ana_in_1_dsp;
    int ana_in_1_sig, ana_in_1_stereo, ana_in_1_mute;
    odj_soundcard_link_map_t ana_in_2_link_map;
    char ana_in_2_dsp_eid[37];
    odj_soundcard_dsp_dto_t ana_in_2_dsp;
    int ana_in_2_sig, ana_in_2_stereo, ana_in_2_mute;
    odj_soundcard_link_map_t ana_in_3_link_map;
    char ana_in_3_dsp_eid[37];
    odj_soundcard_dsp_dto_t ana_in_3_dsp;
    int ana_in_3_sig, ana_in_3_stereo, ana_in_3_mute;

    odj_soundcard_link_map_t main_bus_link_map;
    char main_bus_dsp_eid[37];
    odj_soundcard_dsp_dto_t main_bus_dsp;
    int main_bus_stereo, main_bus_mute;
    odj_soundcard_link_map_t cue_bus_link_map;
    char cue_bus_dsp_eid[37];
    odj_soundcard_dsp_dto_t cue_bus_dsp;
    int cue_bus_stereo, cue_bus_mute;
    odj_soundcard_link_map_t annot_bus_link_map;
    char annot_bus_dsp_eid[37];
    odj_soundcard_dsp_dto_t annot_bus_dsp;
    int annot_bus_stereo, annot_bus_mute;
    char record_bus_dsp_eid[37];
    odj_soundcard_dsp_dto_t record_bus_dsp;
    int record_bus_stereo;

    odj_soundcard_link_map_t deck_1_input_link_map;
    char deck_1_input_dsp_eid[37];
    odj_soundcard_dsp_dto_t deck_1_input_dsp;
    odj_soundcard_link_map_t deck_1_edge_link_map;
    odj_soundcard_link_map_t deck_1_prefade_link_map;
    char deck_1_prefade_dsp_eid[37];
    odj_soundcard_dsp_dto_t deck_1_prefade_dsp;
    odj_soundcard_link_map_t deck_1_postfade_link_map;
    char deck_1_postfade_dsp_eid[37];
    odj_soundcard_dsp_dto_t deck_1_postfade_dsp;
    odj_soundcard_link_map_t deck_1_cue_link_map;
    char deck_1_cue_dsp_eid[37];
    odj_soundcard_dsp_dto_t deck_1_cue_dsp;

    odj_soundcard_link_map_t deck_2_input_link_map;
    char deck_2_input_dsp_eid[37];
    odj_soundcard_dsp_dto_t deck_2_input_dsp;
    odj_soundcard_link_map_t deck_2_edge_link_map;
    odj_soundcard_link_map_t deck_2_prefade_link_map;
    char deck_2_prefade_dsp_eid[37];
    odj_soundcard_dsp_dto_t deck_2_prefade_dsp;
    odj_soundcard_link_map_t deck_2_postfade_link_map;
    char deck_2_postfade_dsp_eid[37];
    odj_soundcard_dsp_dto_t deck_2_postfade_dsp;
    odj_soundcard_link_map_t deck_2_cue_link_map;
    char deck_2_cue_dsp_eid[37];
    odj_soundcard_dsp_dto_t deck_2_cue_dsp;

    odj_soundcard_link_map_t deck_ext_input_link_map;
    char deck_ext_input_dsp_eid[37];
    odj_soundcard_dsp_dto_t deck_ext_input_dsp;
    odj_soundcard_link_map_t deck_ext_edge_link_map;
    odj_soundcard_link_map_t deck_ext_prefade_link_map;
    char deck_ext_prefade_dsp_eid[37];
    odj_soundcard_dsp_dto_t deck_ext_prefade_dsp;
    odj_soundcard_link_map_t deck_ext_postfade_link_map;
    char deck_ext_postfade_dsp_eid[37];
    odj_soundcard_dsp_dto_t deck_ext_postfade_dsp;
    odj_soundcard_link_map_t deck_ext_cue_link_map;
    char deck_ext_cue_dsp_eid[37];
    odj_soundcard_dsp_dto_t deck_ext_cue_dsp;

    odj_soundcard_link_map_t aux_bus_0_link_map;
    char aux_bus_0_dsp_eid[37];
    odj_soundcard_dsp_dto_t aux_bus_0_dsp;
    int aux_bus_0_stereo, aux_bus_0_mute;
    odj_soundcard_link_map_t aux_bus_1_link_map;
    char aux_bus_1_dsp_eid[37];
    odj_soundcard_dsp_dto_t aux_bus_1_dsp;
    int aux_bus_1_stereo, aux_bus_1_mute;
    odj_soundcard_link_map_t aux_bus_2_link_map;
    char aux_bus_2_dsp_eid[37];
    odj_soundcard_dsp_dto_t aux_bus_2_dsp;
    int aux_bus_2_stereo, aux_bus_2_mute;
    odj_soundcard_link_map_t aux_bus_3_link_map;
    char aux_bus_3_dsp_eid[37];
    odj_soundcard_dsp_dto_t aux_bus_3_dsp;
    int aux_bus_3_stereo, aux_bus_3_mute;

    int clock_0_sig;
    odj_soundcard_link_map_t clock_0_link_map;
    int clock_0_source;
    double clock_0_val;
    int clock_0_sync;
    int clock_1_sig;
    odj_soundcard_link_map_t clock_1_link_map;
    int clock_1_source;
    double clock_1_val;
    int clock_1_sync;
    int clock_2_sig;
    odj_soundcard_link_map_t clock_2_link_map;
    int clock_2_source;
    double clock_2_val;
    int clock_2_sync;
    int clock_3_sig;
    odj_soundcard_link_map_t clock_3_link_map;
    int clock_3_source;
    double clock_3_val;
    int clock_3_sync;

    int cv_0_sig;
    odj_soundcard_link_map_t cv_0_link_map;
    char cv_0_dsp_eid[37];
    odj_soundcard_dsp_dto_t cv_0_dsp;
    int cv_0_source, cv_0_mute;
    int cv_1_sig;
    odj_soundcard_link_map_t cv_1_link_map;
    char cv_1_dsp_eid[37];
    odj_soundcard_dsp_dto_t cv_1_dsp;
    int cv_1_source, cv_1_mute;
    int cv_2_sig;
    odj_soundcard_link_map_t cv_2_link_map;
    char cv_2_dsp_eid[37];
    odj_soundcard_dsp_dto_t cv_2_dsp;
    int cv_2_source, cv_2_mute;
    int cv_3_sig;
    odj_soundcard_link_map_t cv_3_link_map;
    char cv_3_dsp_eid[37];
    odj_soundcard_dsp_dto_t cv_3_dsp;
    int cv_3_source, cv_3_mute;

    odj_soundcard_link_map_t xfade_a_link_map;
    char xfade_a_dsp_eid[37];
    odj_soundcard_dsp_dto_t xfade_a_dsp;
    odj_soundcard_link_map_t xfade_b_link_map;
    char xfade_b_dsp_eid[37];
    odj_soundcard_dsp_dto_t xfade_b_dsp;

    int usb_out_0_stereo, usb_out_1_stereo;
    odj_soundcard_link_map_t usb_in_0_link_map;
    char usb_in_0_dsp_eid[37];
    odj_soundcard_dsp_dto_t usb_in_0_dsp;
    int usb_in_0_stereo, usb_in_0_mute;
    odj_soundcard_link_map_t usb_in_1_link_map;
    char usb_in_1_dsp_eid[37];
    odj_soundcard_dsp_dto_t usb_in_1_dsp;
    int usb_in_1_stereo, usb_in_1_mute;
} odj_soundcard_dto_t;

enum { ODJ_SOUNDCARD_DSP_CHAIN_COUNT = 32 };

// ---- Creating and copying -------------------------------------------------------------------------
// A new record: fresh entity ids for the preset and each of its chains (copied into the preset's
// DSP id fields), chains unmuted at gain 1 and pan 0 (their last-block values too, where the
// generation's chains keep them) without stages, no name, no links, no operations bound. nullptr
// when out of memory. Free it with odj_soundcard_free_dto.
odj_soundcard_dto_t *odj_soundcard_create_dto();
// Gives each of the record's chains a fresh entity id (copied into its DSP id field), so that
// storing it writes DSP rows of its own instead of another preset's. The values stay.
void odj_soundcard_dto_put_fresh_dsp_ids(odj_soundcard_dto_t *dto);
// A record cleared to 0 (no ids), as the mixer panel allocates them to list presets.
odj_soundcard_dto_t *odj_soundcard_new_empty_dto();
// Releases the stage states bound to its chains and the record.
void odj_soundcard_free_dto(odj_soundcard_dto_t *dto);
// Releases only the stage states bound to the chains (before a fetch overwrites the record).
void odj_soundcard_dto_release_dsp_states(odj_soundcard_dto_t *dto);
// Releases the states bound to one chain's stages (each stage's release_data), leaving `data` null.
void odj_soundcard_release_dsp_state_for_dto(odj_soundcard_dsp_dto_t *dsp);
// Owns a record (odj_soundcard_free_dto).
struct odj_soundcard_dto_deleter {
    void operator()(odj_soundcard_dto_t *dto) const { odj_soundcard_free_dto(dto); }
};
using odj_soundcard_dto_ptr = std::unique_ptr<odj_soundcard_dto_t, odj_soundcard_dto_deleter>;
// Copies the whole record; the destination's stage states are released first and the copy binds
// its chains anew with odj_soundcard_put_dsp_state_for_dto (two records never share a stage's
// state).
void odj_soundcard_copy_dto(const odj_soundcard_dto_t *source, odj_soundcard_dto_t *destination);

// ---- Per-node settings ------------------------------------------------------------------------------
// Names a setting does not cover read 0 (with the exceptions noted) and are ignored on set.
odj_soundcard_link_bitmap_t odj_soundcard_dto_get_linkmap_for_node_name(const odj_soundcard_dto_t *dto, int name);
// Whether the generation's record holds a link bitmap for the name: only such a node feeds others.
bool odj_soundcard_dto_holds_linkmap_for_node_name(int name);
void odj_soundcard_dto_set_linkmap_for_node_name(odj_soundcard_dto_t *dto, int name, odj_soundcard_link_bitmap_t map);
// Names without a stored type read ODJ_SOUNDCARD_SIGNAL_INTERNAL_CANONICAL.
int odj_soundcard_dto_get_sigtype_for_node_name(const odj_soundcard_dto_t *dto, int name);
void odj_soundcard_dto_set_sigtype_for_node_name(odj_soundcard_dto_t *dto, int name, int sig);
// The deck and crossfader nodes (30-46) always read 1, and so do the USB ports where presets have
// no USB columns.
int odj_soundcard_dto_get_stereo_for_node_name(const odj_soundcard_dto_t *dto, int name);
void odj_soundcard_dto_set_stereo_for_node_name(odj_soundcard_dto_t *dto, int name, int stereo);
int odj_soundcard_dto_get_mute_for_node_name(const odj_soundcard_dto_t *dto, int name);
void odj_soundcard_dto_set_mute_for_node_name(odj_soundcard_dto_t *dto, int name, int mute);
int odj_soundcard_dto_get_source_for_node_name(const odj_soundcard_dto_t *dto, int name);
void odj_soundcard_dto_set_source_for_node_name(odj_soundcard_dto_t *dto, int name, int source);
double odj_soundcard_dto_get_val_for_node_name(const odj_soundcard_dto_t *dto, int name);
// Stores the value rounded to single precision.
void odj_soundcard_dto_set_val_for_node_name(odj_soundcard_dto_t *dto, int name, double val);
int odj_soundcard_dto_get_sync_for_node_name(const odj_soundcard_dto_t *dto, int name);
void odj_soundcard_dto_set_sync_for_node_name(odj_soundcard_dto_t *dto, int name, int sync);
// The node's chain inside the record, or nullptr for a name without one.
odj_soundcard_dsp_dto_t *odj_soundcard_dto_get_dsp_for_node_name(odj_soundcard_dto_t *dto, int name);
// The chain's id field (the DSP row's entity id), or nullptr for a name without a chain.
char *odj_soundcard_dto_get_dsp_eid_for_node_name(odj_soundcard_dto_t *dto, int name);
// Does nothing: the chains are the record's own memory.
void odj_soundcard_dto_update_dsp_for_node_name(odj_soundcard_dto_t *dto, int name, odj_soundcard_dsp_dto_t *dsp);
// The names that own the 32 chains, in record order (the USB inputs' last).
extern const int odj_soundcard_dsp_chain_names[ODJ_SOUNDCARD_DSP_CHAIN_COUNT];
// The chains the generation's record holds: 32, or 30 where presets have no USB columns (the USB
// inputs have no chain there, and the getters above give them none).
int odj_soundcard_dsp_chain_count();

// ---- Binding a chain's operations (odj_soundcard_dsp.cpp) -------------------------------------------
// Binds the chain's operations and, for each stage by its id, its state, operations and knob
// models. Releases any state bound before.
void odj_soundcard_put_dsp_state_for_dto(odj_soundcard_dsp_dto_t *dsp);
// Installs the crossfader's set_gain on a crossfader chain.
void odj_soundcard_put_dsp_state_for_xfade_dto(odj_soundcard_dsp_dto_t *dsp);
// The first stage of the node's chain with that type (or id); nullptr when none matches, when the
// chain has no stages flagged, or the node has no chain.
odj_soundcard_dsp_stage_dto_t *odj_soundcard_dto_get_dsp_stage_for_type(odj_soundcard_node_t *node, int type);
odj_soundcard_dsp_stage_dto_t *odj_soundcard_dto_get_dsp_stage_for_id(odj_soundcard_node_t *node, int id);
