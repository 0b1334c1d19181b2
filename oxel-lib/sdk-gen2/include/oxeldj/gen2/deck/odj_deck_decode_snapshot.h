// A still of a DJ deck's decode window, for a view that draws the decoder at work: the window's
// ends, the play head, and each layer's discontinuity points and packets, all in play time
// (transport samples). The deck's pipeline thread frees layers and packets as the window moves, so
// a view never follows the decode node's lists: it asks for a still, and the pipeline thread fills
// one at the end of its next cycle.
//
// The hand-over is one flag. The view raises it (release) once it has finished reading the record;
// the pipeline thread, at the end of a cycle, fills the record and lowers the flag (release); the
// view reads the record only while it sees the flag lowered (acquire). The flag starts lowered
// over an empty record (no decode node). No lock; the pipeline thread's side allocates nothing.
#pragma once

#include <atomic>
#include <cstdint>

#include "oxeldj/signal/deck/odj_deck.h"
#include "oxeldj/signal/pipeline/odj_pipeline_node.h"

namespace odj_gen2 {

// Layers and packets a still keeps: a list longer than these is cut short and flagged. The editing
// deck's window (2 x 160 buffers of 512 frames) holds about 160 packets of PCM or 320 of AAC.
inline constexpr int ODJ_DECODE_SNAPSHOT_LAYER_MAX = 8;
inline constexpr int ODJ_DECODE_SNAPSHOT_PACKET_MAX = 512;

// A layer's discontinuity points, in this order.
typedef enum {
    ODJ_DECODE_SNAPSHOT_CORE_START = 0,
    ODJ_DECODE_SNAPSHOT_LEAD_IN_START = 1,
    ODJ_DECODE_SNAPSHOT_LEAD_IN_END = 2,
    ODJ_DECODE_SNAPSHOT_CORE_END = 3,
    ODJ_DECODE_SNAPSHOT_LEAD_OUT_START = 4,
    ODJ_DECODE_SNAPSHOT_LEAD_OUT_END = 5,
    ODJ_DECODE_SNAPSHOT_POINT_COUNT = 6,
} odj_decode_snapshot_point_t;

typedef struct {
    double start;  // transport samples
    double end;
} odj_decode_snapshot_span_t;

typedef struct {
    double points[ODJ_DECODE_SNAPSHOT_POINT_COUNT];  // transport samples
    int32_t first_packet;                            // index into the still's packets
    int32_t packet_count;
    bool more_packets;  // the layer has packets the still had no room for
} odj_decode_snapshot_layer_t;

typedef struct {
    bool has_decode_node;  // false: nothing below holds
    double win_start;      // transport samples
    double win_end;
    double head_transport;
    double head_origin;  // song samples
    int64_t head_origin_i;
    // The beat grid in play time: the window start's count (bars of four beats) and the samples of
    // one bar; 0 samples for a song without a grid.
    double win_start_bg;
    double grid_unit_samples;
    int32_t layer_count;  // in list order, first to last
    bool more_layers;     // the node has layers the still had no room for
    odj_decode_snapshot_layer_t layers[ODJ_DECODE_SNAPSHOT_LAYER_MAX];
    int32_t packet_count;  // used of `packets`, all layers together
    odj_decode_snapshot_span_t packets[ODJ_DECODE_SNAPSHOT_PACKET_MAX];
} odj_decode_snapshot_t;

// What a deck keeps for its still's hand-over (in this generation's deck record).
typedef struct {
    std::atomic<uint8_t> requested;  // raised by the view, lowered by the pipeline thread
    odj_decode_snapshot_t record;    // the pipeline thread's while raised, the view's while lowered
} odj_decode_snapshot_board_t;

// The still of a decode node, written into *out (the decode node's owner's thread; nothing
// allocated). A null node gives an empty still.
void odj_decode_snapshot_fill(odj_pipeline_node_t *node, odj_decode_snapshot_t *out);

// Pipeline thread, at the end of a cycle: when a still was asked for, the deck's record is filled
// from its decode node and the flag lowered.
void odj_deck_publish_decode_snapshot(odj_deck_t *deck);

// UI thread: when the last still asked for is there, copies it to *out, asks for the next one and
// returns true; false (nothing copied) while the pipeline thread has not filled it yet, or for a
// deck of another kind. The first call finds the empty still the record starts with.
bool odj_deck_take_decode_snapshot(odj_deck_t *deck, odj_decode_snapshot_t *out);

}  // namespace odj_gen2
