// The M7's three audio windows: the audio state window (codec configuration, cycle flags and
// counters), the DAC window (what the analog outputs play) and the ADC window (what the analog
// inputs captured). Both sides of the shared memory use this layout: the analog I/O node on the
// Linux side, and the console simulator standing in for the M7 on a PC.
//
// Flag bytes and counters are written by both sides at the same time. Access them through
// std::atomic_ref (the helpers below), never as plain fields: the writer of a block publishes
// the flag last with release ordering and the reader takes it with acquire ordering.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// ---- Addresses and sizes ------------------------------------------------------------------------
inline constexpr uint32_t ODJ_M7_AUDIO_STATE_WINDOW_ADDR = 0x55A33000;
inline constexpr size_t ODJ_M7_AUDIO_STATE_WINDOW_SIZE = 4096;
inline constexpr uint32_t ODJ_M7_DAC_WINDOW_ADDR = 0x55A34000;
inline constexpr size_t ODJ_M7_DAC_WINDOW_SIZE = 32768;
inline constexpr uint32_t ODJ_M7_ADC_WINDOW_ADDR = 0x55A3C000;
inline constexpr size_t ODJ_M7_ADC_WINDOW_SIZE = 32768;

// Frames exchanged per cycle, and the rate the codec runs at.
inline constexpr int ODJ_M7_AUDIO_BLOCK_FRAMES = 512;
inline constexpr int ODJ_M7_AUDIO_SAMPLE_RATE = 44100;

// ---- Audio state window -------------------------------------------------------------------------
// 56 bytes at the start of the window; the byte offsets are the shared layout.
struct odj_shared_audio_state_t {
    uint8_t running;               // M7 side
    uint8_t pad_1;
    int16_t buffer_len;            // frames per cycle; Linux writes 512
    uint8_t cycle_ready;           // M7 sets 1 when a new block is due; Linux clears it
    uint8_t pad_5[3];
    uint64_t cycle_count;          // M7 cycle counter
    uint32_t miss_count;           // M7 counts up per raised cycle; Linux subtracts 1 per handled one
    uint32_t adc_error_count;
    uint32_t dac_error_count;
    uint8_t dac_needs_samples;
    uint8_t dac_back_buf;
    uint8_t adc_has_samples;
    uint8_t adc_back_buf;
    uint8_t dac_cfg_gain_boost_0;  // Linux writes 0
    uint8_t dac_cfg_gain_boost_1;
    uint8_t dac_cfg_gain_boost_2;
    uint8_t dac_cfg_gain_boost_3;
    uint8_t dac_cfg_volume_0;      // Linux writes 48
    uint8_t dac_cfg_volume_1;
    uint8_t dac_cfg_volume_2;
    uint8_t dac_cfg_volume_3;
    uint8_t dac_cfg_standby_0;
    uint8_t dac_cfg_standby_1;
    uint8_t adc_cfg_gain_0;
    uint8_t adc_cfg_gain_1;
    uint8_t adc_cfg_gain_2;
    uint8_t adc_cfg_gain_3;
    uint8_t adc_cfg_standby;
    uint8_t pad_47;
    uint16_t audio_watchdog;       // Linux clears it every handled cycle
    uint8_t pad_50[6];
};

static_assert(sizeof(odj_shared_audio_state_t) == 56);
static_assert(offsetof(odj_shared_audio_state_t, running) == 0);
static_assert(offsetof(odj_shared_audio_state_t, buffer_len) == 2);
static_assert(offsetof(odj_shared_audio_state_t, cycle_ready) == 4);
static_assert(offsetof(odj_shared_audio_state_t, cycle_count) == 8);
static_assert(offsetof(odj_shared_audio_state_t, miss_count) == 16);
static_assert(offsetof(odj_shared_audio_state_t, adc_error_count) == 20);
static_assert(offsetof(odj_shared_audio_state_t, dac_error_count) == 24);
static_assert(offsetof(odj_shared_audio_state_t, dac_needs_samples) == 28);
static_assert(offsetof(odj_shared_audio_state_t, dac_back_buf) == 29);
static_assert(offsetof(odj_shared_audio_state_t, adc_has_samples) == 30);
static_assert(offsetof(odj_shared_audio_state_t, adc_back_buf) == 31);
static_assert(offsetof(odj_shared_audio_state_t, dac_cfg_gain_boost_0) == 32);
static_assert(offsetof(odj_shared_audio_state_t, dac_cfg_gain_boost_3) == 35);
static_assert(offsetof(odj_shared_audio_state_t, dac_cfg_volume_0) == 36);
static_assert(offsetof(odj_shared_audio_state_t, dac_cfg_volume_3) == 39);
static_assert(offsetof(odj_shared_audio_state_t, dac_cfg_standby_0) == 40);
static_assert(offsetof(odj_shared_audio_state_t, dac_cfg_standby_1) == 41);
static_assert(offsetof(odj_shared_audio_state_t, adc_cfg_gain_0) == 42);
static_assert(offsetof(odj_shared_audio_state_t, adc_cfg_gain_3) == 45);
static_assert(offsetof(odj_shared_audio_state_t, adc_cfg_standby) == 46);
static_assert(offsetof(odj_shared_audio_state_t, audio_watchdog) == 48);
static_assert(sizeof(odj_shared_audio_state_t) <= ODJ_M7_AUDIO_STATE_WINDOW_SIZE);

// ---- DAC window ---------------------------------------------------------------------------------
// Per frame four signed 32-bit slots: output 1 left, output 1 right, output 2 left, output 2 right.
enum : int {
    ODJ_M7_DAC_SLOT_OUT_1_LEFT = 0,
    ODJ_M7_DAC_SLOT_OUT_1_RIGHT = 1,
    ODJ_M7_DAC_SLOT_OUT_2_LEFT = 2,
    ODJ_M7_DAC_SLOT_OUT_2_RIGHT = 3,
    ODJ_M7_DAC_SLOTS_PER_FRAME = 4,
};
struct odj_m7_dac_frame_t {
    int32_t slot[ODJ_M7_DAC_SLOTS_PER_FRAME];
};
static_assert(sizeof(odj_m7_dac_frame_t) == 16);
static_assert(sizeof(odj_m7_dac_frame_t) * ODJ_M7_AUDIO_BLOCK_FRAMES <= ODJ_M7_DAC_WINDOW_SIZE);

// ---- ADC window ---------------------------------------------------------------------------------
// Per frame eight signed 32-bit slots; the 24-bit samples sit in the upper 24 bits. Slots 0, 5, 6
// and 7 are unused.
enum : int {
    ODJ_M7_ADC_SLOT_IN_1_LEFT = 1,
    ODJ_M7_ADC_SLOT_IN_1_RIGHT = 2,
    ODJ_M7_ADC_SLOT_IN_2_LEFT = 3,
    ODJ_M7_ADC_SLOT_IN_2_RIGHT = 4,
    ODJ_M7_ADC_SLOTS_PER_FRAME = 8,
};
struct odj_m7_adc_frame_t {
    int32_t slot[ODJ_M7_ADC_SLOTS_PER_FRAME];
};
static_assert(sizeof(odj_m7_adc_frame_t) == 32);
static_assert(sizeof(odj_m7_adc_frame_t) * ODJ_M7_AUDIO_BLOCK_FRAMES <= ODJ_M7_ADC_WINDOW_SIZE);

// ---- Shared access ------------------------------------------------------------------------------
// Both processes touch these fields concurrently; atomic_ref keeps the layout plain.
template <typename T>
inline std::atomic_ref<T> odj_shared_ref(T &field) {
    return std::atomic_ref<T>(field);
}

// M7 side (the simulator): a new block is due. The DAC window's previous block has been taken and
// the ADC window holds the new input before the flag goes up.
inline void odj_shared_audio_raise_cycle_ready(odj_shared_audio_state_t *s) {
    odj_shared_ref(s->cycle_count).fetch_add(1, std::memory_order_relaxed);
    odj_shared_ref(s->miss_count).fetch_add(1, std::memory_order_relaxed);
    odj_shared_ref(s->cycle_ready).store(1, std::memory_order_release);
}
