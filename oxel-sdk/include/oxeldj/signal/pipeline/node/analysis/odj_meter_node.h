// Meter node: turns a mixer node's per-block level into the value its meter view draws, with
// overload and clip flags. Written once per block on the analog audio cycle thread, read by the
// UI thread; every field the UI reads is atomic.
#pragma once

#include <atomic>
#include <cstdint>

#include "oxeldj/signal/pipeline/odj_pipeline_node.h"

typedef enum {
    ODJ_METER_NODE_TYPE_AUDIO = 0,
    ODJ_METER_NODE_TYPE_CLOCK = 1,
    ODJ_METER_NODE_TYPE_CV = 2,
    ODJ_METER_NODE_TYPE_MIDI = 3,
} odj_meter_node_type_t;

typedef void (*odj_meter_add_frame_fn)(odj_pipeline_node_t *node, float level_0, float level_1);

typedef struct {
    odj_meter_node_type_t type;
    odj_meter_add_frame_fn add_frame;  // null for MIDI meters
    int32_t channel_count;             // audio meters only
    std::atomic<float> instant_val_0;  // the displayed levels
    std::atomic<float> instant_val_1;
    float lowpass_val_0;  // not used
    float lowpass_peak_0;
    float lowpass_val_1;
    float lowpass_peak_1;
    // Flag and timer pairs: first overload level, second overload level, clip; channel 0 then 1.
    std::atomic<uint8_t> has_ol_0_0;
    std::atomic<int32_t> timer_ol_0_0;
    std::atomic<uint8_t> has_ol_1_0;
    std::atomic<int32_t> timer_ol_1_0;
    std::atomic<uint8_t> has_clip_0;
    std::atomic<int32_t> timer_clip_0;
    std::atomic<uint8_t> has_ol_0_1;
    std::atomic<int32_t> timer_ol_0_1;
    std::atomic<uint8_t> has_ol_1_1;
    std::atomic<int32_t> timer_ol_1_1;
    std::atomic<uint8_t> has_clip_1;
    std::atomic<int32_t> timer_clip_1;
    float clock_bpm;            // not used
    uint8_t has_clock_pulse;    // not used
    int32_t timer_clock_pulse;  // not used
    int32_t clock_beat;         // not used
} odj_meter_node_state_t;

// AUDIO keeps channel_count and gets the audio add_frame; CV the last-value add_frame; CLOCK an
// add_frame that keeps nothing; MIDI none. nullptr when out of memory.
odj_pipeline_node_t *odj_new_meter_node(odj_meter_node_type_t type, int channel_count);

// Both displayed levels 0 and all six flags cleared; the timers keep their values.
void odj_meter_node_reset(odj_pipeline_node_t *node);

// The state record of a meter node (nullptr for a null node).
odj_meter_node_state_t *odj_meter_node_state(odj_pipeline_node_t *node);
