// Decode layers: one stretch of the song laid onto play time. A layer maps play time t to song
// position init_addr.origin_d + (t - init_addr.transport_d), owns the decoded packets of that
// stretch, and bounds them by a core range with a lead-in before and a lead-out after it over
// which it fades in and out. Loops are chains of loop layers, a skip a layer that ends at the
// departure followed by one that starts at the destination.
#pragma once

#include <algorithm>
#include <cstdint>

#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_addr.h"

struct AVPacket;
struct AVFrame;

typedef enum {
    ODJ_DECODE_LAYER_DISCON_TYPE_NONE = 0,
    ODJ_DECODE_LAYER_DISCON_TYPE_SKIP = 1,
    ODJ_DECODE_LAYER_DISCON_TYPE_LOOP = 2,
} odj_decode_layer_discon_type_t;

typedef enum {
    ODJ_DECODE_PACKET_TYPE_UNKNOWN = 0,
    ODJ_DECODE_PACKET_TYPE_START_INERT = 1,
    ODJ_DECODE_PACKET_TYPE_END_INERT = 2,
    ODJ_DECODE_PACKET_TYPE_NORMAL = 3,
    ODJ_DECODE_PACKET_TYPE_DISCON = 4,
    ODJ_DECODE_PACKET_TYPE_START_BUMPER = 5,
    ODJ_DECODE_PACKET_TYPE_END_BUMPER = 6,
} odj_decode_packet_type_t;

typedef enum {
    ODJ_DECODE_JUSTIFY_LEFT = 0,
    ODJ_DECODE_JUSTIFY_RIGHT = 1,
} odj_decode_packet_justify_t;

typedef enum {
    ODJ_DECODE_DIR_FWD = 0,
    ODJ_DECODE_DIR_BACK = 1,
} odj_decode_dir_t;

typedef struct odj_decode_packet odj_decode_packet_t;
typedef struct odj_decode_profile odj_decode_profile_t;
typedef struct odj_decode_pool odj_decode_pool_t;

// One decoded FFmpeg packet placed in song position and play time. Every block walks every packet
// of the window several times: what those walks read comes first (with the start address's own
// first fields), so that a walk touches few cache lines of each record.
struct odj_decode_packet {
    odj_decode_packet_t *next;
    bool (*intersects_out_buf)(odj_decode_packet_t *packet, odj_pipeline_node_t *node);
    uint8_t has_decode_error;
    uint8_t in_out_buf;  // its frames are in the node's window as last rendered
    uint8_t is_back_extent;
    uint8_t is_fwd_extent;
    uint8_t is_eof;
    uint8_t is_sof;
    odj_decode_addr_t start_addr;
    odj_decode_addr_t end_addr;
    int64_t id;
    odj_decode_packet_type_t type;
    odj_decode_packet_justify_t justify;
    AVPacket *av_packet;  // owned
    AVFrame *av_frame;    // owned
    int64_t sample_count;
    void (*render_to_out_buf)(odj_decode_packet_t *packet, odj_decode_layer_t *layer, odj_pipeline_node_t *node);
    double (*xfade_coeff_for_transport_d_coord)(odj_decode_packet_t *packet, odj_decode_layer_t *layer, double t);
    void (*deinit)(odj_decode_packet_t *packet);
    odj_decode_packet_t *prev;
    odj_decode_pool_t *pool;  // the node's record pool the packet returns to
};

struct odj_decode_layer {
    odj_decode_addr_t init_addr;
    odj_decode_addr_t core_start;
    odj_decode_addr_t core_end;
    int64_t core_sample_count;
    odj_decode_addr_t lead_in_start;
    odj_decode_addr_t lead_in_end;
    int64_t lead_in_sample_count;
    odj_decode_addr_t lead_out_start;
    odj_decode_addr_t lead_out_end;
    int64_t lead_out_sample_count;

    bool (*contains_core_addr)(odj_decode_layer_t *layer, const odj_decode_addr_t *addr, odj_decode_addr_coord_t coord);
    bool (*contains_addr)(odj_decode_layer_t *layer, const odj_decode_addr_t *addr, odj_decode_addr_coord_t coord);
    void (*update_buf_coords_for_head)(odj_decode_layer_t *layer, odj_pipeline_node_t *node);
    double (*origin_d_coord_for_transport_d_coord)(odj_decode_layer_t *layer, double t);

    odj_decode_layer_discon_type_t fwd_discon_type;
    odj_decode_layer_discon_type_t back_discon_type;

    void (*truncate_to_loop)(odj_decode_layer_t *layer, odj_pipeline_node_t *node, double start_d, double end_d);
    void (*retruncate_loop)(odj_decode_layer_t *layer, odj_pipeline_node_t *node, double start_d, double end_d);
    void (*truncate_to_skip)(odj_decode_layer_t *layer, odj_pipeline_node_t *node, double depart_d, double dest_d);
    void (*untruncate)(odj_decode_layer_t *layer, odj_pipeline_node_t *node);
    void (*fill)(odj_decode_layer_t *layer, odj_pipeline_node_t *node);
    // can_fill and build_decode_profile (which reads the profile's dir) are set only by another
    // SDK generation (odj_decode_node_generation.h), whose fill decides by them.
    bool (*can_fill)(odj_decode_layer_t *layer, odj_pipeline_node_t *node, odj_decode_dir_t dir);
    bool (*build_decode_profile)(odj_decode_layer_t *layer, odj_pipeline_node_t *node, odj_decode_profile_t *profile);
    void (*seek_and_decode)(odj_decode_layer_t *layer, odj_pipeline_node_t *node, odj_decode_profile_t *profile);
    bool (*is_empty)(odj_decode_layer_t *layer);
    void (*prepend_packet)(odj_decode_layer_t *layer, odj_decode_packet_t *packet);
    void (*append_packet)(odj_decode_layer_t *layer, odj_decode_packet_t *packet);
    void (*insert_packet_after)(odj_decode_layer_t *layer, odj_decode_packet_t *packet, odj_decode_packet_t *target);
    void (*insert_packet_before)(odj_decode_layer_t *layer, odj_decode_packet_t *packet, odj_decode_packet_t *target);
    bool (*can_remove_packet)(odj_decode_layer_t *layer, odj_pipeline_node_t *node, odj_decode_packet_t *packet);
    void (*remove_packet)(odj_decode_layer_t *layer, odj_decode_packet_t *packet);
    void (*get_first_packet_addr)(odj_decode_layer_t *layer, odj_decode_addr_t *addr);
    void (*get_last_packet_addr)(odj_decode_layer_t *layer, odj_decode_addr_t *addr);
    odj_decode_packet_t *(*get_packet_containing_addr)(odj_decode_layer_t *layer, const odj_decode_addr_t *addr);

    int accum_fmt;  // FFmpeg sample format; not used
    void (*accum)(odj_decode_layer_t *layer, odj_pipeline_node_t *node);
    void (*deinit)(odj_decode_layer_t *layer);

    odj_decode_packet_t *first_packet;
    odj_decode_packet_t *last_packet;
    odj_decode_layer_t *next;
    odj_decode_layer_t *prev;
    int32_t debug_packet_counter;
    odj_decode_pool_t *pool;    // the node's record pool the layer returns to
    uint8_t unjudged_reported;  // the fill's reports of a packet it cannot judge, one bit each
    // Frames before its lead-in the layer decodes with its first batch and keeps, silent until its
    // start moves back over them: a skip's landing layer reaches back over the window when the
    // skip lands, and reading them with the first batch spares the seeks of a later back fill.
    int64_t back_reach_sample_count;
    // What another SDK generation keeps with the layer (odj_decode_node_generation.h); null here.
    void *generation_state;
};

// Constructors: a zeroed layer with its operations and the ranges of its kind; the caller links
// it into the node. nullptr only when memory runs out.
odj_decode_layer_t *odj_new_decode_continuous_layer(odj_pipeline_node_t *node, const odj_decode_addr_t *init_addr);
odj_decode_layer_t *odj_new_decode_loop_layer(odj_pipeline_node_t *node, const odj_decode_addr_t *loop_start_addr);
odj_decode_layer_t *odj_new_decode_skip_layer(odj_pipeline_node_t *node, const odj_decode_addr_t *depart_addr);

// A layer's start (lead-in start, core start, lead-in end) or end (core end, lead-out start,
// lead-out end) placed at song position `start` or `end`, faded over `fade` samples each side;
// their play times follow from the layer's own mapping.
void odj_decode_layer_set_start_ranges(odj_pipeline_node_t *node, odj_decode_layer_t *layer, double start, double fade);
void odj_decode_layer_set_end_ranges(odj_pipeline_node_t *node, odj_decode_layer_t *layer, double end, double fade);

// True when none of the packet's frames sound: it ends before the layer fades in (or out) at all.
// Such a packet adds nothing to the window, so it need not be rendered.
// Inline: every block asks it of every packet of the window.
inline bool odj_decode_layer_packet_is_silent(const odj_decode_layer_t *layer, const odj_decode_packet_t *packet) {
    // Its frames lie before its end; before both fades and the core, every gain is 0.
    const double silent_until = std::min(layer->lead_in_start.transport_d, layer->lead_out_start.transport_d);
    return packet->end_addr.transport_d <= silent_until;
}

void odj_decode_layer_init_addr_api(odj_decode_layer_t *layer);
void odj_decode_layer_init_packet_api(odj_decode_layer_t *layer);
