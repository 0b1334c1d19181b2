// The mixer ("soundcard"): one process-wide record holding a fixed set of named signal nodes, the
// physical ports, the busses, the clock and CV nodes, five nodes per deck station and the two
// crossfader sides. Which node feeds which is a 64-bit link bitmap per node in the loaded preset
// (odj_soundcard_dto.h), unfolded into each node's lists of input and output links. Once per
// 512-frame block the audio cycle thread mixes every node by pulling the nodes that feed it.
//
// Threads: the link functions run on the UI thread (the mixer editor) while the audio thread mixes
// with the same lists; every list entry and flag they share is odj_relaxed, and a list rewritten
// in place may show the audio thread a mixture of the old and the new list for one block.
#pragma once

#include <atomic>
#include <cstdint>

#include "oxeldj/controls/odj_controls.h"
#include "oxeldj/signal/pipeline/odj_pipeline_node.h"
#include "oxeldj/signal/soundcard/odj_soundcard_dto.h"
#include "oxeldj/system/odj_error.h"
#include "oxeldj/system/odj_relaxed.h"

struct odj_deck;

typedef enum {
    ODJ_SOUNDCARD_STATE_IDLE = 0,
    ODJ_SOUNDCARD_STATE_INIT = 1,
    ODJ_SOUNDCARD_STATE_RUNNING = 2,
    ODJ_SOUNDCARD_STATE_TEARDOWN = 3,
} odj_soundcard_state_t;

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
    ODJ_SOUNDCARD_NODE_NAME_XPORT_0 = 18,  // "Clock In"
    ODJ_SOUNDCARD_NODE_NAME_XPORT_1 = 19,  // "Clock Out"
    ODJ_SOUNDCARD_NODE_NAME_XPORT_2 = 20,
    ODJ_SOUNDCARD_NODE_NAME_XPORT_3 = 21,
    ODJ_SOUNDCARD_NODE_NAME_CV_0 = 22,
    ODJ_SOUNDCARD_NODE_NAME_CV_1 = 23,
    ODJ_SOUNDCARD_NODE_NAME_CV_2 = 24,
    ODJ_SOUNDCARD_NODE_NAME_CV_3 = 25,
    ODJ_SOUNDCARD_NODE_NAME_USB_OUT_0 = 26,
    ODJ_SOUNDCARD_NODE_NAME_USB_OUT_1 = 27,
    ODJ_SOUNDCARD_NODE_NAME_USB_IN_0 = 28,
    ODJ_SOUNDCARD_NODE_NAME_USB_IN_1 = 29,
    ODJ_SOUNDCARD_NODE_NAME_DECK_1_INPUT = 30,
    ODJ_SOUNDCARD_NODE_NAME_DECK_1_EDGE = 31,
    ODJ_SOUNDCARD_NODE_NAME_DECK_1_PREFADE = 32,
    ODJ_SOUNDCARD_NODE_NAME_DECK_1_POSTFADE = 33,
    ODJ_SOUNDCARD_NODE_NAME_DECK_1_CUE = 34,
    ODJ_SOUNDCARD_NODE_NAME_DECK_2_INPUT = 35,
    ODJ_SOUNDCARD_NODE_NAME_DECK_2_EDGE = 36,
    ODJ_SOUNDCARD_NODE_NAME_DECK_2_PREFADE = 37,
    ODJ_SOUNDCARD_NODE_NAME_DECK_2_POSTFADE = 38,
    ODJ_SOUNDCARD_NODE_NAME_DECK_2_CUE = 39,
    ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_INPUT = 40,
    ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_EDGE = 41,
    ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_PREFADE = 42,
    ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_POSTFADE = 43,
    ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_CUE = 44,
    ODJ_SOUNDCARD_NODE_NAME_XFADE_A = 45,
    ODJ_SOUNDCARD_NODE_NAME_XFADE_B = 46,
    ODJ_SOUNDCARD_NODE_NAME_COUNT = 47,
} odj_soundcard_node_name_t;

// Display titles by name ("Unknown", "None", "Analog Out 1", ...).
extern const char *const odj_soundcard_node_name[ODJ_SOUNDCARD_NODE_NAME_COUNT];

typedef enum {
    ODJ_SOUNDCARD_SIGNAL_MINUS_10_DBV = 0,
    ODJ_SOUNDCARD_SIGNAL_CON_0_DBV = 1,
    ODJ_SOUNDCARD_SIGNAL_PRO_PLUS_4_DBU = 2,
    ODJ_SOUNDCARD_SIGNAL_HEADPHONE_LOW = 3,
    ODJ_SOUNDCARD_SIGNAL_HEADPHONE_HI = 4,
    ODJ_SOUNDCARD_SIGNAL_AUDIO_RAIL_TO_RAIL = 5,
    ODJ_SOUNDCARD_SIGNAL_XPORT_ANALOG_PPQN_1 = 6,
    ODJ_SOUNDCARD_SIGNAL_XPORT_ANALOG_PPQN_2 = 7,
    ODJ_SOUNDCARD_SIGNAL_XPORT_ANALOG_PPQN_4 = 8,
    ODJ_SOUNDCARD_SIGNAL_XPORT_ANALOG_PPQN_8 = 9,
    ODJ_SOUNDCARD_SIGNAL_XPORT_ANALOG_PPQN_24 = 10,
    ODJ_SOUNDCARD_SIGNAL_XPORT_ANALOG_PPQN_96 = 11,
    ODJ_SOUNDCARD_SIGNAL_CLOCK_QNPP = 12,
    ODJ_SOUNDCARD_SIGNAL_CLOCK_TRIG = 13,
    ODJ_SOUNDCARD_SIGNAL_CLOCK_START_HI = 14,
    ODJ_SOUNDCARD_SIGNAL_CLOCK_START_LO = 15,
    ODJ_SOUNDCARD_SIGNAL_CLOCK_STARTSTOP_PULSE = 16,
    ODJ_SOUNDCARD_SIGNAL_CV_UNIPOLAR = 17,
    ODJ_SOUNDCARD_SIGNAL_CV_BIPOLAR = 18,
    ODJ_SOUNDCARD_SIGNAL_CV_1V_OCT = 19,
    ODJ_SOUNDCARD_SIGNAL_CV_TRIGGER = 20,
    ODJ_SOUNDCARD_SIGNAL_USB_MIDI = 21,
    ODJ_SOUNDCARD_SIGNAL_USB_AUDIO = 22,
    ODJ_SOUNDCARD_SIGNAL_INTERNAL_CANONICAL = 23,
    ODJ_SOUNDCARD_SIGNAL_COUNT = 24,
} odj_soundcard_signal_type_t;

// A clock or CV node's stored source (the Clock In node's direction).
typedef enum {
    ODJ_SOUNDCARD_CLOCK_DIRECTION_INPUT = 0,
    ODJ_SOUNDCARD_CLOCK_DIRECTION_OUTPUT = 1,
} odj_soundcard_clock_direction_t;

typedef struct {
    odj_relaxed<int> source_node;  // odj_soundcard_node_name_t
    odj_relaxed<int> dest_node;
} odj_soundcard_link_t;

// A node has at most one link to or from each of the other named nodes, so lists of this size hold
// every link a node can have.
enum { ODJ_SOUNDCARD_MAX_LINKS = ODJ_SOUNDCARD_NODE_NAME_COUNT - 1 };

// Outside callbacks on a node's block: a deck's edge (odj_deck_t as the context).
typedef void (*odj_soundcard_edge_fn)(void *context, odj_pipeline_node_t *data_pipe, int stereo);

struct odj_soundcard_node {
    odj_soundcard_node_name_t name;
    odj_soundcard_node_t *next;
    odj_soundcard_node_t *prev;  // stays null
    bool show_meter;
    odj_relaxed<int> signal_type;  // odj_soundcard_signal_type_t
    odj_relaxed<int> stereo;       // 0/1; deck and crossfader nodes are always stereo
    odj_relaxed<int> mute;         // 0/1
    odj_relaxed<int> direction;    // clock and CV nodes: the stored source
    odj_relaxed<double> val;       // clock nodes: the stored value (the clock's BPM)
    int invert;
    int sync;
    odj_pipeline_node_t *data_pipe;   // the 512-frame buffer (an audio buffer node), or null
    odj_pipeline_node_t *meter_pipe;  // the meter node, or null
    std::atomic<odj_pipeline_node_t *> live_waveform_node;
    odj_relaxed<bool> live_waveform_is_active;
    // A deck link: set callback first, cleared callback first; the mix calls a callback only when
    // both halves are set.
    std::atomic<odj_soundcard_edge_fn> get_edge_input_data;
    std::atomic<void *> edge_input_link;
    std::atomic<odj_soundcard_edge_fn> push_edge_output_data;
    std::atomic<void *> edge_output_link;
    odj_soundcard_link_map_t link_map;  // bit n set: this node feeds node n
    odj_relaxed<int> input_link_count;
    odj_soundcard_link_t input_links[ODJ_SOUNDCARD_MAX_LINKS];
    odj_relaxed<int> output_link_count;
    odj_soundcard_link_t output_links[ODJ_SOUNDCARD_MAX_LINKS];
    bool mix_complete;                 // audio thread only
    odj_soundcard_dsp_dto_t *dsp_dto;  // the node's chain inside the loaded preset, or null
};

typedef struct {
    std::atomic<odj_soundcard_state_t> state;
    char name[128];
    odj_soundcard_dto_t dto;  // the loaded preset
    odj_soundcard_node_t *nodes;
    odj_pipeline_node_t *analog_io_node;
    odj_pipeline_node_t *usb_io_node;
    odj_pipeline_node_t *recording_node;
    struct odj_deck *clock_deck;
    odj_relaxed<bool> has_edits;
    char load_entity_id[128];
} odj_soundcard_t;

// The one soundcard; null before it is built and after it is taken down.
extern std::atomic<odj_soundcard_t *> odj_soundcard;

// ---- Node classes ---------------------------------------------------------------------------------
bool odj_soundcard_node_name_is_audio(int name);
bool odj_soundcard_node_name_is_clock(int name);
bool odj_soundcard_node_name_is_cv(int name);
bool odj_soundcard_node_name_is_analog_output(int name);
bool odj_soundcard_node_name_is_analog_input(int name);
bool odj_soundcard_node_name_is_io(int name);
bool odj_soundcard_node_name_is_physical_port(int name);
bool odj_soundcard_node_name_is_input(int name);
bool odj_soundcard_node_name_is_output(int name);
bool odj_soundcard_node_name_is_internal_bus(int name);
bool odj_soundcard_node_name_is_aux_bus(int name);
bool odj_soundcard_node_name_is_dj_deck(int name);
bool odj_soundcard_node_name_is_ext_deck(int name);
bool odj_soundcard_node_name_is_usb(int name);
bool odj_soundcard_node_name_is_usb_input(int name);
bool odj_soundcard_node_name_is_usb_output(int name);
bool odj_soundcard_node_name_is_right_channel(int name);
bool odj_soundcard_node_name_should_show_fader(int name);
bool odj_soundcard_node_name_show_in_mixer(int name);
bool odj_soundcard_node_name_is_midi(int name);
bool odj_soundcard_node_name_is_muted(int name);

// ---- Nodes ----------------------------------------------------------------------------------------
// The first node with that name, or null.
odj_soundcard_node_t *odj_soundcard_get_node_for_name(odj_soundcard_t *soundcard, int name);

// ---- Decks and the mixer-wide controls ------------------------------------------------------------
// Wires a deck's edge callbacks into its station's nodes. ODJ_ERROR_SYS_ERROR without a soundcard.
[[nodiscard]] odj_error_type_t odj_soundcard_link_deck(odj_soundcard_t *soundcard, struct odj_deck *deck);
// Clears the station's EDGE input (stations 1, 2 and EXT). ODJ_ERROR_SYS_ERROR without a soundcard.
[[nodiscard]] odj_error_type_t odj_soundcard_unlink_deck(odj_soundcard_t *soundcard, struct odj_deck *deck);
// The mixer-wide controls (main and recording volume, crossfader, record toggle, sync preference,
// bass swap, channel faders), on the control thread. Nothing without a soundcard.
void odj_soundcard_handle_deck_event(odj_soundcard_t *soundcard, const odj_control_event_t *event);
