// Decoded packets: reading one packet from the song's audio stream through the decoder into a
// packet record, and rendering a packet's frames into the node's window with the layer's
// crossfade coefficient.
#pragma once

#include <cstdint>

#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_layer.h"

struct AVFormatContext;
struct AVCodecContext;

// A new packet record, never null: on a failed read or decode an error packet (no samples, the
// null renderer, song position 0) that seek_and_decode places.
odj_decode_packet_t *odj_decode_packet(odj_pipeline_node_t *node, odj_decode_layer_t *layer, AVFormatContext *fmt_ctx,
                                       AVCodecContext *codec_ctx, int32_t av_timebase_factor,
                                       odj_decode_packet_justify_t justify);

// Reads, sends and receives one packet and throws the result away (decoder priming). Returns the
// song position the discarded frame ended at, or -1 when nothing was decoded.
int64_t odj_decode_garbage_packet(odj_pipeline_node_t *node, odj_decode_layer_t *layer, AVFormatContext *fmt_ctx,
                                  AVCodecContext *codec_ctx);

// Renderers, installed per packet by the frame's sample format.
void odj_decode_render_s16(odj_decode_packet_t *p, odj_decode_layer_t *l, odj_pipeline_node_t *n);
void odj_decode_render_s16p(odj_decode_packet_t *p, odj_decode_layer_t *l, odj_pipeline_node_t *n);
void odj_decode_render_s32(odj_decode_packet_t *p, odj_decode_layer_t *l, odj_pipeline_node_t *n);
void odj_decode_render_s32p(odj_decode_packet_t *p, odj_decode_layer_t *l, odj_pipeline_node_t *n);
void odj_decode_render_flt(odj_decode_packet_t *p, odj_decode_layer_t *l, odj_pipeline_node_t *n);
void odj_decode_render_fltp(odj_decode_packet_t *p, odj_decode_layer_t *l, odj_pipeline_node_t *n);
void odj_decode_render_dbl(odj_decode_packet_t *p, odj_decode_layer_t *l, odj_pipeline_node_t *n);
void odj_decode_render_dblp(odj_decode_packet_t *p, odj_decode_layer_t *l, odj_pipeline_node_t *n);
void odj_decode_render_null(odj_decode_packet_t *p, odj_decode_layer_t *l, odj_pipeline_node_t *n);

// The window frames [*from, *to) the packet's samples land on (not clipped to the window).
void odj_decode_packet_out_buf_span(const odj_decode_packet_t *packet, odj_pipeline_node_t *node, int64_t *from,
                                    int64_t *to);

// Cuts a decoded packet short so that it ends at song position `end` (a packet of a back fill
// that runs into the layer's first packet); its samples keep their places.
void odj_decode_packet_trim_end(odj_pipeline_node_t *node, odj_decode_layer_t *layer, odj_decode_packet_t *packet,
                                int64_t end);

// A packet record from the node's pool with its operations set and no samples; deinit returns it.
odj_decode_packet_t *odj_decode_new_packet_record(odj_pipeline_node_t *node);
