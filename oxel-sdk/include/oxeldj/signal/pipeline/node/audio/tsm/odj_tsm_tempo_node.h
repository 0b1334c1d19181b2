// Time-stretch node: with key lock on a deck changes tempo without changing pitch. The node feeds
// the decode window, from its own read position in play time, into a real-time RubberBand
// stretcher set to the time ratio 1 / rate and collects exactly one block of stretched frames. The
// window's frames come through the decode node's read (odj_decode_read.h).
// The deck creates the stretcher (odj_new_tsm_tempo_stretcher), sets the rate and deletes the
// stretcher, through the functions below rather than the state's fields; a reset aligns the read
// position with the decode head and primes the stretcher so that its output starts without latency.
#pragma once

#include <rubberband/rubberband-c.h>

#include <cstddef>
#include <cstdint>

#include "oxeldj/signal/pipeline/odj_pipeline_node.h"

// Frames fed to the stretcher per process call, and so the largest call it is prepared for.
inline constexpr int ODJ_TSM_TEMPO_INPUT_BATCH = 512;
// Rates outside this range skip the block (the output keeps its previous content). The earlier
// generation's stretcher takes any rate whose inverse exceeds 0.001 instead.
inline constexpr double ODJ_TSM_TEMPO_RATE_MIN = 0.0001;
inline constexpr double ODJ_TSM_TEMPO_RATE_MAX = 1000.0;

typedef struct {
    uint8_t stereo;
    int32_t channel_count;    // 2 when stereo, else 1
    int32_t sample_count;     // frames per block
    double rate;              // playback rate set by the deck, 1.0 = the song's own tempo
    uint8_t has_rate_update;  // not used
    float *out_buffer;        // owned: sample_count x channel_count floats, interleaved
    RubberBandState rb;       // the deck's stretcher
    float *rb_in_ptrs[2];     // the node's input batch, one channel each (owned)
    float *rb_out_ptrs[2];    // the node's retrieve scratch, one channel each (owned)
    size_t rb_start_delay;    // from the stretcher at reset
    size_t rb_preferred_start_pad;
    uint8_t fade_out;                     // set by the deck: ramp this block down
    uint8_t fade_in;                      // not used
    odj_pipeline_node_t *decode_node;     // not owned
    double decode_coord;                  // play time of the next window sample to feed
    uint64_t prev_decode_buf_start_addr;  // not used
    // Start-delay frames still to drop after a reset: the stretcher delivers them only once it has
    // had enough input, so the first blocks finish the priming.
    size_t rb_discard_left;
    int32_t input_batch;  // frames fed to the stretcher per process call
    float *read_frames;   // one batch as read from the decode node, interleaved stereo (owned)
} odj_tsm_tempo_node_state_t;

// The node with a zeroed output buffer and update_wait; its deinit_state frees only what the node
// allocated (the deck deletes the stretcher). nullptr when out of memory.
odj_pipeline_node_t *odj_new_tsm_tempo_node(bool stereo, int sample_count, odj_pipeline_node_t *decode_node);
// The same, feeding the stretcher `input_batch` frames per call (ODJ_TSM_TEMPO_INPUT_BATCH above),
// for a stretcher limited to that many (odj_new_tsm_tempo_stretcher_limited).
odj_pipeline_node_t *odj_new_tsm_tempo_node_batched(bool stereo, int sample_count, odj_pipeline_node_t *decode_node,
                                                    int input_batch);

// Whether the stretcher of this process's generation plays a block at `rate`; at any other rate a
// block (and the priming of a reset) is skipped.
[[nodiscard]] bool odj_tsm_tempo_node_takes_rate(double rate);

// Read position = the decode head's play time; the stretcher is reset and primed for the rate.
void odj_reset_tsm_tempo_node(odj_pipeline_node_t *node);

// Zeroes channel_count x sample_count floats of the output.
void odj_tsm_tempo_node_clear_out_buf(odj_pipeline_node_t *node);

// The deck's side: the node is driven only through these (a null node is ignored).
// The stretcher the node feeds (the deck's, not owned).
void odj_tsm_tempo_node_set_stretcher(odj_pipeline_node_t *node, RubberBandState rb);
// The playback rate of the next blocks (1.0 = the song's own tempo).
void odj_tsm_tempo_node_set_rate(odj_pipeline_node_t *node, double rate);
// On: the next blocks ramp down to silence (before a jump of the head). The earlier generation's
// stretcher has no fade-out and plays them as they are.
void odj_tsm_tempo_node_set_fade_out(odj_pipeline_node_t *node, bool fade_out);
// A reset at `rate` (as odj_reset_tsm_tempo_node), then the read position moved to `read_coord`:
// the stretcher takes over where another source left off.
void odj_restart_tsm_tempo_node(odj_pipeline_node_t *node, double rate, double read_coord);
// Play time of the next window sample the node feeds (0 for a null node).
double odj_tsm_tempo_node_read_coord(odj_pipeline_node_t *node);

// The deck's stretcher: 44100 Hz, 2 channels, real-time processing with channels together and
// mixed transients (steady tones keep their pitch), time ratio and pitch scale 1.0. It is
// prepared for the node's whole input batch and for every time ratio of key-locked play, so that
// no block makes it allocate on the real-time thread.
// nullptr when it cannot be created; free with rubberband_delete.
RubberBandState odj_new_tsm_tempo_stretcher();
// The same, prepared for at most `process_limit` frames per call instead of the input batch.
RubberBandState odj_new_tsm_tempo_stretcher_limited(int process_limit);

// The node's state (nullptr for a null node).
inline odj_tsm_tempo_node_state_t *odj_tsm_tempo_node_state(odj_pipeline_node_t *node) {
    return node ? static_cast<odj_tsm_tempo_node_state_t *>(node->state) : nullptr;
}
