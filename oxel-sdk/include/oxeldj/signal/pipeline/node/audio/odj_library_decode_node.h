// Library decode node: song analysis (waveform files, the true length in samples) decodes a whole
// file once from start to end, as fast as possible, without a play head or layers. Each
// update_wait decodes one packet's frame into the node's float buffer and publishes how many
// frames it holds; the waveform makers consume the buffer after each step. The owner sets the
// song's analysis state to RUNNING and steps until the node sets it to DONE.
#pragma once

#include <cstddef>
#include <cstdint>

#include "oxeldj/library/odj_library_song.h"
#include "oxeldj/signal/pipeline/odj_pipeline_node.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVCodecParserContext;
struct AVPacket;
struct AVFrame;
struct AVStream;

// Floats the buffer holds at first; a larger frame grows it.
inline constexpr size_t ODJ_LIBRARY_DECODE_BUFFER_FLOATS = 10000;

typedef struct {
    odj_library_song_t *song;   // not owned
    int32_t channel_count;      // floats per frame in out_buffer (the audio record's count)
    float *out_buffer;          // owned: out_buffer_len floats, interleaved by frame
    float progress;             // not used
    uint8_t done;               // not used
    int64_t available_samples;  // frames in out_buffer after the last step; 0 at the end,
                                // negative after a failure
    int64_t pcm_addr;           // frames decoded so far
    AVFormatContext *fmt_ctx;
    AVCodecContext *codec_ctx;
    AVCodecParserContext *parser_ctx;  // not used
    size_t out_buffer_len;             // capacity of out_buffer in floats
    int audio_stream_index;            // the stream decoded (-1 when the file did not open)
    AVPacket *packet;                  // reused by every step
    AVFrame *frame;
    // The frame format a PCM stream's packets already hold their samples in, or -1: such a packet
    // is converted straight from its bytes, without the decoder's copy of them.
    int32_t pcm_packet_format;
    // Stereo steps also leave, per frame, the larger magnitude of the two channels (the level the
    // waveform makers start from), taken while converting: the makers then need not pick the
    // channels apart again. Owned, out_buffer_len / 2 floats; frame_peaks_count is the frames it
    // holds for the current step, 0 when the step's sample format gives none. The peaks come
    // multiplied by frame_peaks_scale (1 until a waveform maker sets its normaliser's factor).
    float *frame_peaks;
    int64_t frame_peaks_count;
    float frame_peaks_scale;
} odj_library_decode_node_state_t;

// The node, with FFmpeg set up for the song's audio record. A file that cannot be opened still
// gives a node: its first step fails and marks the song. nullptr only when out of memory.
odj_pipeline_node_t *odj_new_library_decode_node(odj_library_song_t *song);

// The node's state (nullptr for a null node).
inline odj_library_decode_node_state_t *odj_library_decode_node_state(odj_pipeline_node_t *node) {
    return node ? static_cast<odj_library_decode_node_state_t *>(node->state) : nullptr;
}
