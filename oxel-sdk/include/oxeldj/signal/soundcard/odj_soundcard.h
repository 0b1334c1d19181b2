// The mixer ("soundcard"): one process-wide record holding a fixed set of named signal nodes, the
// physical ports, the busses, the clock and CV nodes, five nodes per deck station and the two
// crossfader sides. Which node feeds which is a 64-bit link bitmap per node in the loaded preset
// (odj_soundcard_dto.h), unfolded into each node's lists of input and output links. Once per
// 512-frame block the audio cycle thread mixes every node by pulling the nodes that feed it.
//
// Threads: the link functions run on the UI thread (the mixer editor) while the audio thread mixes
// with the same lists; every list entry and flag they share is odj_relaxed, and a list rewritten
// in place may show the audio thread a mixture of the old and the new list for one block. The
// node set itself is built and freed only while no block is being mixed (start-up, a reload on
// the audio thread between two blocks).
//
// Stereo pairs of ports (Analog Out 1/2 and 3/4, Analog In 1/2 and 3/4, USB Out 1/2, USB In 1/2)
// share one two-channel buffer, the left node's: the left node's samples are slot 0 of each
// frame, the right node's slot 1. While a pair is stereo its left node carries both channels and
// the right node takes no part in the mix on its own.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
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
extern const std::array<const char *, ODJ_SOUNDCARD_NODE_NAME_COUNT> odj_soundcard_node_name;
// The display title of a name; "" for a value out of range.
const char *odj_soundcard_node_display_name(int name);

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
    bool mix_complete;     // audio thread only
    bool mix_in_progress;  // audio thread only: a cyclic preset does not recurse
    // Audio thread only: inside a block, the buffer still holds the last block and is cleared
    // when first touched, or written over whole by its first input.
    bool buffer_stale;
    // Audio thread only: inside a block, after its mix, the buffer is known to hold silence (no
    // input wrote it), so what reads it may take it as such without reading it.
    bool block_silent;
    // Audio thread only: over this many channels the buffer holds the silence a block left in it,
    // and nothing has written it since, so a block that leaves it silent again need not clear it.
    int8_t silent_channels;
    odj_soundcard_dsp_dto_t *dsp_dto;  // the node's chain inside the loaded preset, or null
};

typedef struct {
    std::atomic<odj_soundcard_state_t> state;
    char name[128];
    odj_soundcard_dto_t dto;  // the loaded preset
    odj_soundcard_node_t *nodes;
    // The first installed node of each name, so the mix finds a node without walking the list.
    odj_soundcard_node_t *node_for_name[ODJ_SOUNDCARD_NODE_NAME_COUNT];
    odj_pipeline_node_t *analog_io_node;
    odj_pipeline_node_t *usb_io_node;
    odj_pipeline_node_t *recording_node;
    struct odj_deck *clock_deck;
    odj_relaxed<bool> has_edits;
    char load_entity_id[128];
} odj_soundcard_t;

// The one soundcard; null before it is built and after it is taken down.
std::atomic<odj_soundcard_t *> &odj_soundcard();

// ---- Node classes (by name; false for names out of range) ----------------------------------------
bool odj_soundcard_node_name_is_audio(int name);
bool odj_soundcard_node_name_is_clock(int name);
bool odj_soundcard_node_name_is_cv(int name);
bool odj_soundcard_node_name_is_analog_output(int name);
bool odj_soundcard_node_name_is_analog_input(int name);
bool odj_soundcard_node_name_is_io(int name);
bool odj_soundcard_node_name_is_physical_port(int name);  // the twelve ports of the stereo pairs
bool odj_soundcard_node_name_is_input(int name);          // analog and USB inputs
bool odj_soundcard_node_name_is_output(int name);         // analog and USB outputs, Recording Bus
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
// The other port of a stereo pair, or ODJ_SOUNDCARD_NODE_NAME_UNKNOWN for every other name (and for
// a port whose partner the generation lacks, which stands alone).
int odj_soundcard_node_name_stereo_partner(int name);
// The title of the stereo pair a port belongs to ("Analog Out 1/2", ...), or null.
const char *odj_soundcard_pair_title(int name);

// ---- Nodes ----------------------------------------------------------------------------------------
// A node built from the soundcard's loaded preset: its link bitmap, signal type, stereo, mute,
// direction and value; audio and CV nodes get a 512-frame buffer (two channels for a port of a
// stereo pair, else stereo + 1), a meter and their DSP chain; clock nodes a buffer and a clock
// meter; names 0 and 1 neither. Its link lists are pulled from the preset. The node owns its
// buffer and meter. nullptr, with nothing left allocated, when out of memory or the name is out of
// range.
odj_soundcard_node_t *odj_soundcard_create_node(odj_soundcard_t *soundcard, int name);
// Loads the node's settings, channel layout, chain and link lists afresh from the soundcard's
// preset, keeping its buffer and meter: a preset load reuses the node records. Allocates nothing.
void odj_soundcard_refresh_node_from_dto(odj_soundcard_t *soundcard, odj_soundcard_node_t *node);
// Frees a node that was never installed, with its buffer and meter.
void odj_soundcard_free_node(odj_soundcard_node_t *node);
// Appends the node at the tail of the list.
void odj_soundcard_install_node(odj_soundcard_t *soundcard, odj_soundcard_node_t *node);
// Creates and installs the nodes 1 to 46 that the generation has (odj_soundcard_numbering.h) in
// ascending order from the loaded preset.
// ODJ_ERROR_SYS_ERROR without a soundcard or when out of memory (then no node is left).
[[nodiscard]] odj_error_type_t odj_soundcard_create_all_nodes(odj_soundcard_t *soundcard);
// Frees every node with its buffer and meter and empties the list. A buffer that a right node
// shares with its partner is freed once.
void odj_soundcard_remove_all_nodes(odj_soundcard_t *soundcard);
// Does nothing: nodes leave only with the whole set.
void odj_soundcard_remove_node(odj_soundcard_t *soundcard, odj_soundcard_node_t *node);
// The first node with that name, or null.
odj_soundcard_node_t *odj_soundcard_get_node_for_name(odj_soundcard_t *soundcard, int name);

// ---- A node's chain operations (each skipped without a chain or without the operation) ----------
inline void odj_soundcard_node_set_gain(odj_soundcard_node_t *node, int input) {
    if (node && node->dsp_dto && node->dsp_dto->set_gain) node->dsp_dto->set_gain(node, input);
}
inline void odj_soundcard_node_adjust_gain(odj_soundcard_node_t *node, int steps) {
    if (node && node->dsp_dto && node->dsp_dto->adjust_gain) node->dsp_dto->adjust_gain(node, steps);
}
// The first stage of the node's chain with that type, or null.
inline odj_soundcard_dsp_stage_dto_t *odj_soundcard_node_stage_for_type(odj_soundcard_node_t *node, int type) {
    return node && node->dsp_dto && node->dsp_dto->get_stage_for_type ? node->dsp_dto->get_stage_for_type(node, type)
                                                                      : nullptr;
}

// ---- Links (UI thread) ------------------------------------------------------------------------------
// The preset is the truth: every change goes to its bitmaps first and the lists are pulled again.
// Rebuilds the node's input and output lists and its link_map from the preset.
void odj_soundcard_pull_node_links_from_dto(odj_soundcard_t *soundcard, odj_soundcard_node_t *node);
// Source feeds destination; a stereo source's partner gets a copy of the source's new bitmap.
// ODJ_ERROR_OKAY when linked or already linked; ODJ_ERROR_BAD_COMMAND (nothing changed) when the
// link would feed a node to itself or close a cycle, through the partner's copy as well;
// ODJ_ERROR_MISSING without a soundcard or node, or when the source cannot feed a node.
[[nodiscard]] odj_error_type_t odj_soundcard_link_source_node_to_dest_node(odj_soundcard_t *soundcard,
                                                                           odj_soundcard_node_t *source,
                                                                           odj_soundcard_node_t *dest);
// Removes the link; from a stereo analog output the link to its partner goes too, and a stereo
// source's partner gets a copy of the source's new bitmap. Prints what it does.
void odj_soundcard_unlink_source_node_from_dest_node(odj_soundcard_t *soundcard, odj_soundcard_node_t *source,
                                                     odj_soundcard_node_t *dest);
// Replaces the link old_source -> old_dest by new_source -> new_dest (a pair with a null node is
// left out: only a removal, or only a new link). When the new link is refused every link is as it
// was before the call, the replaced one included. The new link's result; ODJ_ERROR_OKAY without
// one; ODJ_ERROR_MISSING without a soundcard.
[[nodiscard]] odj_error_type_t odj_soundcard_replace_link(odj_soundcard_t *soundcard, odj_soundcard_node_t *old_source,
                                                          odj_soundcard_node_t *old_dest,
                                                          odj_soundcard_node_t *new_source,
                                                          odj_soundcard_node_t *new_dest);
// Removes every link into the node.
void odj_soundcard_unlink_all_nodes_from_node(odj_soundcard_t *soundcard, odj_soundcard_node_t *node);
// The other node of the node's stereo pair, or null.
odj_soundcard_node_t *odj_soundcard_node_get_stereo_partner_node(odj_soundcard_t *soundcard,
                                                                 odj_soundcard_node_t *node);
// Sets stereo on the node and its partner. Merging a pair: the partner takes the node's signal
// type and mute, and the right node of an analog pair loses its incoming (outputs) or outgoing
// (inputs) links. Splitting an analog pair: the right output gets every source of the left, the
// right input feeds every node the left feeds. USB pairs only change their flags.
void odj_soundcard_set_stereo_for_node(odj_soundcard_t *soundcard, odj_soundcard_node_t *node, int stereo);
// Sets mute on the node, and on a stereo node's partner.
void odj_soundcard_set_mute_for_node(odj_soundcard_t *soundcard, odj_soundcard_node_t *node, int mute);
// How many names 0-46 link to `name` in the preset.
int odj_soundcard_count_input_nodes_to_node_name(const odj_soundcard_dto_t *dto, int name);
// The bits 0-46 set in the bitmap.
int odj_soundcard_count_output_nodes_from_link_map(odj_soundcard_link_bitmap_t map);
int odj_soundcard_count_output_nodes_from_node(const odj_soundcard_dto_t *dto, const odj_soundcard_node_t *node);
// For a port whose pair is stereo, writes the pair's title ("Analog Out 1/2", ...) into `text`;
// otherwise leaves `text` as it is.
void odj_soundcard_get_port_title_with_stereo(odj_soundcard_t *soundcard, int name, char *text, size_t size);
// The first bus of its kind without an outgoing link (aux 1-4, clock In/Out, CV 1-4), or null.
bool odj_soundcard_can_add_aux_bus(odj_soundcard_t *soundcard);
odj_soundcard_node_t *odj_soundcard_get_available_aux_bus_node(odj_soundcard_t *soundcard);
bool odj_soundcard_can_add_clock_bus(odj_soundcard_t *soundcard);
odj_soundcard_node_t *odj_soundcard_get_available_clock_bus_node(odj_soundcard_t *soundcard);
bool odj_soundcard_can_add_cv_bus(odj_soundcard_t *soundcard);
odj_soundcard_node_t *odj_soundcard_get_available_cv_bus_node(odj_soundcard_t *soundcard);
bool odj_soundcard_can_add_midi_bus(odj_soundcard_t *soundcard);                              // false
odj_soundcard_node_t *odj_soundcard_get_available_midi_bus_node(odj_soundcard_t *soundcard);  // null
// For an I/O node steps its signal type -10 dBV, 0 dBV, +4 dBu, headphone low, headphone high,
// rail to rail and back to -10 dBV, in the node and the preset; any other type stays.
void odj_soundcard_cycle_pad_for_io_node(odj_soundcard_t *soundcard, odj_soundcard_node_t *node);

// ---- The mix (audio thread: no allocation, no lock) -------------------------------------------------
// How one link's samples are laid out: counts and strides in samples, offsets select the slot.
typedef struct {
    int source_channel_count;
    int source_channel_stride;
    int source_channel_offset;
    int source_data_size;  // 0
    int source_pan;        // 0
    int dest_channel_count;
    int dest_channel_stride;
    int dest_channel_offset;
    int dest_data_size;  // 0
    bool accum_pan;
} odj_soundcard_accumulate_map_t;

// The channel map of the link from `source` into `dest`.
odj_soundcard_accumulate_map_t odj_soundcard_get_accumulate_map(const odj_soundcard_node_t *dest,
                                                                const odj_soundcard_node_t *source);
// The factor an analog output of that signal type applies to its finished block.
float odj_soundcard_line_level_for_signal_type(int signal_type);
// Clears the node's buffer (both channels of a port of a stereo pair) and its mix flags.
void odj_soundcard_clear_buffer(odj_soundcard_node_t *node);
// Mixes one node once per block: its sources first, then its own DSP, line level, edge output and
// meter. A node already mixed, or in progress further up a cyclic preset, is not entered again.
bool odj_soundcard_mix_input(odj_soundcard_t *soundcard, odj_soundcard_node_t *node);
// Adds the source's block into the destination's buffer through the map.
void odj_soundcard_accumulate_node(odj_soundcard_t *soundcard, odj_soundcard_node_t *source, odj_soundcard_node_t *dest,
                                   const odj_soundcard_accumulate_map_t *map);
// One block as the audio cycle runs it: clears nodes 1-46 (an input port at once, any other
// node's buffer where the block first touches it), calls `fill_inputs` (when set) to bring in the
// input blocks, mixes Analog Out 1, Analog Out 2 only while 1/2 is mono, Analog Out 3,
// Analog Out 4 only while 3/4 is mono, then every node from 6 to 46 (the right node of a stereo
// output pair never on its own).
void odj_soundcard_mix_block(odj_soundcard_t *soundcard, void (*fill_inputs)(odj_soundcard_t *soundcard, void *context),
                             void *context);
// The recording view's clip hook, called from the audio thread when a block of the Recording Bus
// is above the overload level; the UI sets it (null: none).
void odj_soundcard_set_record_clip_hook(void (*hook)());
// How the mix meters an input port with nothing linked into it (the right port of a stereo pair
// never on its own): a generation that meters its inputs its own way registers it once at start,
// before the audio cycle runs (null: the mixer's own physical-input metering). Called on the audio
// thread: it may neither allocate nor lock.
typedef void (*odj_soundcard_input_meter_fn)(odj_soundcard_t *soundcard, odj_soundcard_node_t *node);
void odj_soundcard_set_input_meter(odj_soundcard_input_meter_fn meter);

// ---- Decks and the mixer-wide controls ------------------------------------------------------------
// Wires a deck's edge callbacks into its station's nodes. ODJ_ERROR_SYS_ERROR without a soundcard
// or deck.
[[nodiscard]] odj_error_type_t odj_soundcard_link_deck(odj_soundcard_t *soundcard, struct odj_deck *deck);
// Clears every edge that still belongs to the deck (an edge another deck has taken since stays).
// ODJ_ERROR_SYS_ERROR without a soundcard or deck.
[[nodiscard]] odj_error_type_t odj_soundcard_unlink_deck(odj_soundcard_t *soundcard, struct odj_deck *deck);
// Configures the transport deck (`clock_deck`) from the preset's Clock In settings: pulses per
// quarter note, BPM (through the deck's set_sync_bpm when it has one, so the pitch follows), sync
// mode and direction. ODJ_ERROR_SYS_ERROR without a soundcard, transport deck or its state.
[[nodiscard]] odj_error_type_t odj_soundcard_init_clock_deck(odj_soundcard_t *soundcard);
// Pulses per quarter note for a Clock In signal type.
int odj_soundcard_ppqn_for_signal_type(int signal_type);
// The deck whose block the station's edge node takes, or null.
struct odj_deck *odj_soundcard_deck_linked_at(odj_soundcard_t *soundcard, int station);
// Channel fader 1 or 2 at a position 0-255 (0, the top of its travel, is full gain).
void odj_soundcard_apply_channel_fader(odj_soundcard_t *soundcard, int fader, int position);
// The crossfader at a position 0-255: both sides' gains by the curve of their chains' first
// stage, and the deck manager's crossfader value (where the generation tells it).
void odj_soundcard_apply_xfade(odj_soundcard_t *soundcard, int position);
// The record toggle: starts or finishes a capture on the record node; nothing while the soundcard
// has no record node.
void odj_soundcard_toggle_record(odj_soundcard_t *soundcard);
// The mixer-wide controls (main and recording volume, crossfader, record toggle, sync preference,
// bass swap, channel faders; the earlier generation only the volumes, crossfader, record toggle
// and bass swap), on the control thread; reads no database. Nothing without a soundcard.
void odj_soundcard_handle_deck_event(odj_soundcard_t *soundcard, const odj_control_event_t *event);
