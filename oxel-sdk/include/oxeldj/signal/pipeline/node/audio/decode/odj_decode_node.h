// The decode node: one library song decoded into a sliding window around a play head. The window
// is a stack of layers, each mapping a stretch of play time onto the song, so loops and skips
// continue seamlessly while the head only ever moves forward in play time. A deck's pipeline thread
// drives it once per block: move_window, refresh_layers, update_wait.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "oxeldj/library/odj_library_song.h"
#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_addr.h"
#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_discon.h"
#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_layer.h"
#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_node_generation.h"
#include "oxeldj/signal/pipeline/odj_pipeline_node.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVCodecParserContext;

typedef enum {
    ODJ_DECODE_NODE_STATUS_INIT = 0,
    ODJ_DECODE_NODE_STATUS_READY = 1,
    ODJ_DECODE_NODE_STATUS_RUNNING = 2,
    ODJ_DECODE_NODE_STATUS_DONE = 3,
    ODJ_DECODE_NODE_STATUS_IDLE = 4,
} odj_decode_node_status_t;

typedef enum {
    ODJ_DECODE_REFRESH_CONTIGUOUS = 0,
    ODJ_DECODE_REFRESH_DISCON_LOOP = 1,
    ODJ_DECODE_REFRESH_DISCON_SKIP = 2,
    ODJ_DECODE_REFRESH_NOOP_HYPERSCRUB = 3,
    ODJ_DECODE_REFRESH_NOOP_ON_EMPTY = 4,
    ODJ_DECODE_REFRESH_DEINIT_ON_EMPTY = 5,
} odj_decode_node_refresh_mode_t;

typedef enum {
    ODJ_DECODE_QUANTIZE_ROUND = 0,
    ODJ_DECODE_QUANTIZE_CEIL = 1,
    ODJ_DECODE_QUANTIZE_FLOOR = 2,
} odj_decode_quantize_type_t;

// Walks of the layer list and discontinuity extensions give up after these many steps.
inline constexpr int ODJ_DECODE_LAYER_ITER_LIMIT = 1002;
inline constexpr int ODJ_DECODE_DISCON_ROUND_LIMIT = 12;

typedef struct odj_decode_node_state {
    odj_library_song_t *song;  // not owned
    double song_pcm_duration;
    int32_t channel_count;
    int64_t layer_fade_len;
    odj_decode_node_status_t status;

    AVFormatContext *fmt_ctx;
    AVCodecContext *codec_ctx;
    AVCodecParserContext *parser_ctx;

    // 4 x W floats; the window is the first channel_count x W. It lies inside out_storage and
    // moves along it as the window slides (so the kept frames need no copy): readers take it
    // afresh for every block, never keep it across updates.
    float *out_buffer;
    void (*clear_out_buffer)(odj_pipeline_node_t *node);

    // Display copy. The UI raises ui_buffer_req (release) once it has finished reading ui_buffer;
    // the pipeline thread copies the window and then lowers it (release), so a UI that sees 0
    // (acquire) reads a complete copy.
    float *ui_buffer;
    std::atomic<uint8_t> ui_buffer_req;
    void (*install_ui_buffer)(odj_pipeline_node_t *node);
    odj_decode_addr_t ui_head;

    odj_decode_node_refresh_mode_t refresh_mode;

    odj_decode_layer_t *first_layer;
    odj_decode_layer_t *last_layer;
    void (*refresh_layers)(odj_pipeline_node_t *node);
    void (*prepend_layer)(odj_pipeline_node_t *node, odj_decode_layer_t *layer);
    void (*append_layer)(odj_pipeline_node_t *node, odj_decode_layer_t *layer);
    bool (*can_remove_layer)(odj_decode_layer_t *layer);
    void (*remove_layer)(odj_pipeline_node_t *node, odj_decode_layer_t *layer);
    void (*remove_all_layers)(odj_pipeline_node_t *node);
    void (*remove_all_layers_except)(odj_pipeline_node_t *node, odj_decode_layer_t *layer);

    odj_decode_addr_t head;
    void (*get_win_start_addr)(odj_pipeline_node_t *node, odj_decode_addr_t *addr);
    void (*get_win_end_addr)(odj_pipeline_node_t *node, odj_decode_addr_t *addr);
    bool (*win_contains_addr)(odj_pipeline_node_t *node, const odj_decode_addr_t *addr, odj_decode_addr_coord_t coord);
    double (*get_head_percent)(odj_pipeline_node_t *node);
    double (*get_head_sec)(odj_pipeline_node_t *node);
    double (*get_quantized_head_origin_bg)(odj_pipeline_node_t *node, double quant_val);
    void (*set_addr_transport_d_coord)(odj_pipeline_node_t *node, odj_decode_addr_t *addr, double t);
    void (*addr_for_transport_d_coord)(odj_pipeline_node_t *node, odj_decode_addr_t *addr, double t);
    void (*set_addr_transport_i_coord)(odj_pipeline_node_t *node, odj_decode_addr_t *addr, int64_t n);
    void (*addr_for_transport_i_coord)(odj_pipeline_node_t *node, odj_decode_addr_t *addr, int64_t n);
    void (*offset_addr_by_transport_i_coord)(odj_pipeline_node_t *node, odj_decode_addr_t *addr, int64_t n);
    void (*offset_addr_by_transport_d_coord)(odj_pipeline_node_t *node, odj_decode_addr_t *addr, bool ignore_loop,
                                             double offset);
    void (*offset_addr_by_transport_bg_coord)(odj_pipeline_node_t *node, odj_decode_addr_t *addr, double bg_offset);
    void (*set_addr_transport_bg_coord)(odj_pipeline_node_t *node, odj_decode_addr_t *addr, double bg);
    void (*addr_for_transport_bg_coord)(odj_pipeline_node_t *node, odj_decode_addr_t *addr, double bg);
    void (*addr_for_origin_d_coord_in_layer)(odj_pipeline_node_t *node, odj_decode_layer_t *layer,
                                             odj_decode_addr_t *addr, double s);
    void (*addr_for_origin_i_coord_in_layer)(odj_pipeline_node_t *node, odj_decode_layer_t *layer,
                                             odj_decode_addr_t *addr, int64_t n);
    void (*addr_for_origin_bg_coord_in_layer)(odj_pipeline_node_t *node, odj_decode_layer_t *layer,
                                              odj_decode_addr_t *addr, double bg);
    void (*get_earliest_core_addr)(odj_pipeline_node_t *node, odj_decode_addr_t *addr);
    void (*get_latest_core_addr)(odj_pipeline_node_t *node, odj_decode_addr_t *addr);
    void (*get_earliest_lead_in_addr)(odj_pipeline_node_t *node, odj_decode_addr_t *addr);
    void (*get_latest_lead_out_addr)(odj_pipeline_node_t *node, odj_decode_addr_t *addr);

    uint8_t requires_garbage;
    int32_t av_timebase_factor;
    double estimated_packet_sample_count;
    // The frame format a PCM stream's packets already hold their samples in (this machine's byte
    // order, nothing to convert), or -1: such a packet is taken as its decoded frame, without the
    // decoder's copy.
    int32_t pcm_packet_format;
    odj_decode_layer_t *(*get_layer_containing_addr)(odj_pipeline_node_t *node, const odj_decode_addr_t *addr,
                                                     odj_decode_addr_coord_t coord);
    odj_decode_layer_t *(*get_layer_containing_core_addr)(odj_pipeline_node_t *node, const odj_decode_addr_t *addr,
                                                          odj_decode_addr_coord_t coord);
    double (*get_beatgrid_coord_for_d_coord)(odj_pipeline_node_t *node, double d);
    double (*get_beatgrid_dist_between_addrs)(odj_pipeline_node_t *node, const odj_decode_addr_t *a,
                                              const odj_decode_addr_t *b);
    double (*get_d_offset_for_beatgrid_dist)(odj_pipeline_node_t *node, double dist);

    uint32_t win_back_sample_count;
    uint32_t win_fwd_sample_count;
    uint32_t win_sample_count;

    void (*request_discon)(odj_pipeline_node_t *node, odj_decode_discon_request_t *request);
    void (*remove_discon)(odj_pipeline_node_t *node);

    odj_deck_control_loop_state_t *loop_state;  // the deck's, read by the refresh
    odj_deck_control_skip_state_t *skip_state;  // the deck's; the refresh clears `locked`

    // Index of the song's audio stream in the container (-1 when the file did not open).
    int audio_stream_index;
    // Song position at which the decoder's next frame starts when it is read without a seek, or
    // -1 when unknown: a forward batch that starts there skips the seek and the priming.
    int64_t decoder_next_origin;
    // Recycled layer and packet records, so steady play allocates nothing of its own.
    odj_decode_pool_t *pool;

    // Incremental rendering. Between blocks the window mostly slides: update_wait shifts what it
    // rendered last time by the head's move and renders only the frames that changed (newly
    // exposed, covered by packets that came or went, or where a layer's fades moved or a layer
    // went). The result is the same as rendering every packet anew.
    int64_t rendered_head_i;  // head play time of the last render
    int64_t groomed_head_i;   // head play time the layers' buffer positions were last set for
    uint8_t render_all;
    // Play-time stretches [from, to] whose frames changed since the last render (a loop or a skip
    // moves a fade or drops a layer): they are rendered anew even when the window only slid. More
    // than fit are merged into the last one.
    int32_t changed_count;
    double changed_from_t[4];
    double changed_to_t[4];
    int32_t render_from;  // buffer frames the renderers write in this update
    int32_t render_to;
    // The sliding room of out_buffer: out_storage holds out_slack_floats + 4 x W + 1 floats;
    // out_buffer starts anywhere in the first out_slack_floats of it. Everything from
    // out_dirty_end on is zero, so the floats past the window read as zeros wherever it lies.
    float *out_storage;
    size_t out_slack_floats;
    size_t out_dirty_end;
    // The head's play time before the last move: a deck's block spans from there to the head, so a
    // skip lands (the layers before it go) only once that whole span lies past the cut.
    double prev_head_transport_d;

    // Set when the node was built while another SDK generation was registered
    // (odj_decode_node_generation.h): its record, and the state it keeps beside this one (owned
    // and freed through the record). Both null for this generation's node.
    const odj_decode_node_generation_t *generation;
    void *generation_state;
} odj_decode_node_state_t;

// Builds the node and opens the song. Failures to open leave a node that renders silence and mark
// the song's error; nullptr only when memory runs out.
odj_pipeline_node_t *odj_new_decode_node(odj_library_song_t *song, uint32_t back_sample_count,
                                         uint32_t fwd_sample_count);

// Quantises a song position to multiples of quant_val beat-grid units; a song without a grid
// (no performance record, no beat grid, BPM 0) passes through unchanged.
double odj_decode_guantize_origin_d_for_beatgrid(const odj_library_song_t *song, odj_decode_quantize_type_t type,
                                                 double origin_d, double quant_val);

// Marks play times [from_t, to_t] of the window as changed since the last render.
void odj_decode_node_mark_changed(odj_pipeline_node_t *node, double from_t, double to_t);

// The node's decode state (nullptr for a null node).
inline odj_decode_node_state_t *odj_decode_node_state(odj_pipeline_node_t *node) {
    return node ? static_cast<odj_decode_node_state_t *>(node->state) : nullptr;
}
