// Waveform maker: follows a library decode node through a whole song and reduces the decoded
// samples to one byte per point with a smoothed peak follower, into a waveform file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "oxeldj/signal/pipeline/node/analysis/waveform/odj_waveform_file.h"
#include "oxeldj/signal/pipeline/odj_pipeline_node.h"

typedef enum {
    ODJ_WAVEFORM_MAKER_PHASE_INIT = 0,
    ODJ_WAVEFORM_MAKER_PHASE_PREP_WINDOW = 1,
    ODJ_WAVEFORM_MAKER_PHASE_WAIT_WINDOW = 2,
    ODJ_WAVEFORM_MAKER_PHASE_CAPTURE_WINDOW = 3,
    ODJ_WAVEFORM_MAKER_PHASE_BUILD_POINT = 4,
} odj_waveform_maker_phase_t;

// Scales a decoded value to full scale 1.0 according to the song's codec.
typedef float (*odj_waveform_norm_fn)(float value);

typedef struct {
    odj_waveform_maker_phase_t phase;  // PREP_WINDOW; not used further
    odj_pipeline_node_t *decode_node;  // the library decode node, not owned
    char song_entity_id[37];
    float sample_accum;     // the running level
    uint64_t sample_tally;  // samples in the current point
    uint64_t point_tally;   // points written
    uint64_t samples_per_point;
    float accum_norm;  // largest level written
    odj_waveform_norm_fn norm_fn;
    odj_waveform_header_t *waveform_header;  // owned
    int waveform_fd;                         // the file being written, -1 once closed
    std::string waveform_path;               // as opened: a file that cannot be finished whole goes
    // A write of the file failed: it can no longer be whole, and nothing more is written to it.
    bool write_failed;
    // Points not yet written: a song's points go to the file in large writes instead of one
    // small write per decoded packet.
    size_t pending_count;
    uint8_t pending_points[4096];
    // The follower's constants, worked out once for the samples_per_point and norm_fn they were
    // made for instead of on every update.
    uint64_t follow_made_for_spp;
    odj_waveform_norm_fn follow_made_for_norm;
    float follow_scale;
    float follow_k;
    float follow_q;
    float follow_q_fold;
} odj_waveform_maker_state_t;

// A maker writing `filepath` (created or truncated, with a zeroed header carrying the song's
// entity id). samples_per_point below 1 counts as 1. hi_pass_freq is accepted and not used.
// nullptr, leaving no file, when the file cannot be created or the decode node has no song. A maker
// dropped without odj_close_waveform_maker removes its file: its header was never filled in.
odj_pipeline_node_t *odj_new_waveform_maker(odj_pipeline_node_t *decode_node, const char *filepath,
                                            int64_t samples_per_point, float hi_pass_freq);

// Fills in the header (samples per point, points written, norm value), rewrites it, syncs and
// closes the file. A final partial point is not written. ODJ_ERROR_SYS_ERROR, the file removed, when
// it is not whole: a write failed at any time (a disk full for a moment loses the points of that
// write), or the sync or the close failed.
[[nodiscard]] odj_error_type_t odj_close_waveform_maker(odj_pipeline_node_t *maker);

// The normaliser for an FFmpeg codec id, matching what the library decode node delivers.
odj_waveform_norm_fn odj_waveform_norm_fn_for_codec(int av_codec_id);

// The maker's state (nullptr for a null node).
inline odj_waveform_maker_state_t *odj_waveform_maker_state(odj_pipeline_node_t *node) {
    return node ? static_cast<odj_waveform_maker_state_t *>(node->state) : nullptr;
}
