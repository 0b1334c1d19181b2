// The M7's shared memory: the address, size and byte layout of every window that the Linux side
// and the co-processor share. This is the one contract between the two processors (and, on a PC,
// between a program and the console simulator), so it lives in one place: the components that use
// a window include this header and keep only their own logic.
//
// Fields that both sides write at the same time are accessed through std::atomic or
// std::atomic_ref (odj_shared_ref below), never as plain fields: the writer of a block publishes
// its flag last with release ordering and the reader takes it with acquire ordering.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

// ---- HMI state window ------------------------------------------------------------------------
// The panel scan writes the encoders' steps and the switch and button states; the M7's converter
// writes the fader positions.
inline constexpr uint32_t ODJ_HMI_STATE_WINDOW_ADDR = 0x55A11000;
inline constexpr size_t ODJ_HMI_STATE_WINDOW_SIZE = 0x20000;

struct odj_hmi_m7_state_model_t {
    std::atomic<int32_t> out_state;     // OUT encoder: steps of the last scan
    std::atomic<int32_t> out_pb_state;  // switches and buttons: 1 pressed, 0 released
    std::atomic<int32_t> jog_state;
    std::atomic<int32_t> jog_pb_state;
    std::atomic<int32_t> tone_1_state;
    std::atomic<int32_t> tone_1_pb_state;
    std::atomic<int32_t> tone_2_state;
    std::atomic<int32_t> tone_2_pb_state;
    std::atomic<int32_t> tone_3_state;
    std::atomic<int32_t> tone_3_pb_state;
    std::atomic<int32_t> hotcue_pb_state;
    std::atomic<int32_t> play_pb_state;
    std::atomic<int32_t> nav_pb_state;
    std::atomic<int32_t> fn_1_pb_state;
    std::atomic<int32_t> fn_2_pb_state;
    std::atomic<int32_t> fn_3_pb_state;
    std::atomic<int32_t> fade_1_state;  // written by the M7
    std::atomic<int32_t> fade_2_state;
    std::atomic<int32_t> xfade_state;
};
static_assert(std::atomic<int32_t>::is_always_lock_free, "the window is shared with another processor");
static_assert(sizeof(std::atomic<int32_t>) == 4);
static_assert(offsetof(odj_hmi_m7_state_model_t, out_state) == 0);
static_assert(offsetof(odj_hmi_m7_state_model_t, out_pb_state) == 4);
static_assert(offsetof(odj_hmi_m7_state_model_t, jog_state) == 8);
static_assert(offsetof(odj_hmi_m7_state_model_t, jog_pb_state) == 12);
static_assert(offsetof(odj_hmi_m7_state_model_t, tone_1_state) == 16);
static_assert(offsetof(odj_hmi_m7_state_model_t, tone_1_pb_state) == 20);
static_assert(offsetof(odj_hmi_m7_state_model_t, tone_2_state) == 24);
static_assert(offsetof(odj_hmi_m7_state_model_t, tone_2_pb_state) == 28);
static_assert(offsetof(odj_hmi_m7_state_model_t, tone_3_state) == 32);
static_assert(offsetof(odj_hmi_m7_state_model_t, tone_3_pb_state) == 36);
static_assert(offsetof(odj_hmi_m7_state_model_t, hotcue_pb_state) == 40);
static_assert(offsetof(odj_hmi_m7_state_model_t, play_pb_state) == 44);
static_assert(offsetof(odj_hmi_m7_state_model_t, nav_pb_state) == 48);
static_assert(offsetof(odj_hmi_m7_state_model_t, fn_1_pb_state) == 52);
static_assert(offsetof(odj_hmi_m7_state_model_t, fn_2_pb_state) == 56);
static_assert(offsetof(odj_hmi_m7_state_model_t, fn_3_pb_state) == 60);
static_assert(offsetof(odj_hmi_m7_state_model_t, fade_1_state) == 64);
static_assert(offsetof(odj_hmi_m7_state_model_t, fade_2_state) == 68);
static_assert(offsetof(odj_hmi_m7_state_model_t, xfade_state) == 72);
static_assert(sizeof(odj_hmi_m7_state_model_t) == 76);
static_assert(sizeof(odj_hmi_m7_state_model_t) <= ODJ_HMI_STATE_WINDOW_SIZE);

// The scan owns the first sixteen fields (offsets 0 to 60); the M7 owns the three fader fields.
inline constexpr int ODJ_HMI_SCAN_FIELD_COUNT = 16;

// The window's fields by index (field index = offset / 4).
using odj_hmi_window_field_ptr_t = std::atomic<int32_t> odj_hmi_m7_state_model_t::*;
inline constexpr std::array<odj_hmi_window_field_ptr_t, 19> odj_hmi_window_fields = {
    &odj_hmi_m7_state_model_t::out_state,       &odj_hmi_m7_state_model_t::out_pb_state,
    &odj_hmi_m7_state_model_t::jog_state,       &odj_hmi_m7_state_model_t::jog_pb_state,
    &odj_hmi_m7_state_model_t::tone_1_state,    &odj_hmi_m7_state_model_t::tone_1_pb_state,
    &odj_hmi_m7_state_model_t::tone_2_state,    &odj_hmi_m7_state_model_t::tone_2_pb_state,
    &odj_hmi_m7_state_model_t::tone_3_state,    &odj_hmi_m7_state_model_t::tone_3_pb_state,
    &odj_hmi_m7_state_model_t::hotcue_pb_state, &odj_hmi_m7_state_model_t::play_pb_state,
    &odj_hmi_m7_state_model_t::nav_pb_state,    &odj_hmi_m7_state_model_t::fn_1_pb_state,
    &odj_hmi_m7_state_model_t::fn_2_pb_state,   &odj_hmi_m7_state_model_t::fn_3_pb_state,
    &odj_hmi_m7_state_model_t::fade_1_state,    &odj_hmi_m7_state_model_t::fade_2_state,
    &odj_hmi_m7_state_model_t::xfade_state};
inline std::atomic<int32_t> &odj_hmi_window_field(odj_hmi_m7_state_model_t *w, int field) {
    return w->*odj_hmi_window_fields.at(size_t(field));
}

// ---- Display window ----------------------------------------------------------------------------
// 128 x 64 pixels, one byte each: the grey level in the high nibble.
inline constexpr uint32_t ODJ_DISPLAY_WINDOW_ADDR = 0x55A31000;
inline constexpr size_t ODJ_DISPLAY_WINDOW_SIZE = 8192;
inline constexpr int ODJ_DISPLAY_WIDTH = 128;
inline constexpr int ODJ_DISPLAY_HEIGHT = 64;
inline constexpr int ODJ_DISPLAY_PIXELS = ODJ_DISPLAY_WIDTH * ODJ_DISPLAY_HEIGHT;
static_assert(ODJ_DISPLAY_PIXELS == int(ODJ_DISPLAY_WINDOW_SIZE));

// The window byte that shows surface pixel `pixel` (y * 128 + x), unflipped: four pixels per
// 32-bit little-endian word, the first pixel in the most significant byte. The mapping is its own
// inverse, so it also gives the surface pixel a window byte shows (as the M7 reads the window).
constexpr int odj_display_window_byte(int pixel) { return 4 * (pixel / 4) + 3 - pixel % 4; }
static_assert(odj_display_window_byte(0) == 3);
static_assert(odj_display_window_byte(odj_display_window_byte(5)) == 5);

// ---- Message window ----------------------------------------------------------------------------
// The request flags that the Linux side raises for the co-processor (display update, audio start,
// stop and codec configuration). The Linux side only ever stores 1 into a flag; clearing it is the
// M7's acknowledgement.
inline constexpr uint32_t ODJ_M7_MSG_WINDOW_ADDR = 0x55A72000;
inline constexpr size_t ODJ_M7_MSG_WINDOW_SIZE = 4096;

typedef struct {
    int32_t update_display_req;            // raised after each display push
    int32_t show_error_screen_req;         // never written by the system
    int32_t activate_audio_req;            // raised by the analog I/O node to start audio
    int32_t deactivate_audio_req;          // raised by the analog I/O node to stop audio
    int32_t update_audio_cfg_req;          // raised after a new codec configuration is written
    int32_t update_audio_cycle_ready_msg;  // never written by the system
    int32_t display_cfg_req;               // never written by the system
    char msg_buf[256];                     // never written by the system
} odj_shared_msg_buffer_t;

static_assert(offsetof(odj_shared_msg_buffer_t, update_display_req) == 0);
static_assert(offsetof(odj_shared_msg_buffer_t, show_error_screen_req) == 4);
static_assert(offsetof(odj_shared_msg_buffer_t, activate_audio_req) == 8);
static_assert(offsetof(odj_shared_msg_buffer_t, deactivate_audio_req) == 12);
static_assert(offsetof(odj_shared_msg_buffer_t, update_audio_cfg_req) == 16);
static_assert(offsetof(odj_shared_msg_buffer_t, update_audio_cycle_ready_msg) == 20);
static_assert(offsetof(odj_shared_msg_buffer_t, display_cfg_req) == 24);
static_assert(offsetof(odj_shared_msg_buffer_t, msg_buf) == 28);
static_assert(sizeof(odj_shared_msg_buffer_t) == 284);
static_assert(sizeof(odj_shared_msg_buffer_t) <= ODJ_M7_MSG_WINDOW_SIZE);

// Raises one flag of the message window: a release store of 1, so every write made before (a
// frame, a codec configuration) is visible to the reader that sees the flag. Safe with nullptr.
inline void odj_m7_raise(int32_t *flag) {
    if (flag) std::atomic_ref<int32_t>(*flag).store(1, std::memory_order_release);
}

// Reads a flag with acquire ordering (the M7 side, the simulator and tests).
inline int32_t odj_m7_flag(int32_t *flag) {
    return flag ? std::atomic_ref<int32_t>(*flag).load(std::memory_order_acquire) : 0;
}

// ---- Audio windows -----------------------------------------------------------------------------
// The audio state window (codec configuration, cycle flags and counters), the DAC window (what the
// analog outputs play) and the ADC window (what the analog inputs captured).
inline constexpr uint32_t ODJ_M7_AUDIO_STATE_WINDOW_ADDR = 0x55A33000;
inline constexpr size_t ODJ_M7_AUDIO_STATE_WINDOW_SIZE = 4096;
inline constexpr uint32_t ODJ_M7_DAC_WINDOW_ADDR = 0x55A34000;
inline constexpr size_t ODJ_M7_DAC_WINDOW_SIZE = 32768;
inline constexpr uint32_t ODJ_M7_ADC_WINDOW_ADDR = 0x55A3C000;
inline constexpr size_t ODJ_M7_ADC_WINDOW_SIZE = 32768;

// Frames exchanged per cycle, and the rate the codec runs at.
inline constexpr int ODJ_M7_AUDIO_BLOCK_FRAMES = 512;
inline constexpr int ODJ_M7_AUDIO_SAMPLE_RATE = 44100;

// 56 bytes at the start of the audio state window.
struct odj_shared_audio_state_t {
    uint8_t running;  // M7 side
    uint8_t pad_1;
    int16_t buffer_len;   // frames per cycle; Linux writes 512
    uint8_t cycle_ready;  // M7 sets 1 when a new block is due; Linux clears it
    uint8_t pad_5[3];
    uint64_t cycle_count;  // M7 cycle counter
    uint32_t miss_count;   // M7 counts up per raised cycle; Linux subtracts 1 per handled one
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
    uint8_t dac_cfg_volume_0;  // Linux writes 48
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
    uint16_t audio_watchdog;  // Linux clears it every handled cycle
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

// DAC window: per frame four signed 32-bit slots.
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

// ADC window: per frame eight signed 32-bit slots; the 24-bit samples sit in the upper 24 bits.
// Slots 0, 5, 6 and 7 are unused.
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

// ---- The windows ---------------------------------------------------------------------------------
struct odj_m7_window_t {
    const char *name;
    uint32_t addr;
    size_t size;
};
inline constexpr std::array<odj_m7_window_t, 6> odj_m7_windows = {{
    {"HMI state", ODJ_HMI_STATE_WINDOW_ADDR, ODJ_HMI_STATE_WINDOW_SIZE},
    {"display", ODJ_DISPLAY_WINDOW_ADDR, ODJ_DISPLAY_WINDOW_SIZE},
    {"audio state", ODJ_M7_AUDIO_STATE_WINDOW_ADDR, ODJ_M7_AUDIO_STATE_WINDOW_SIZE},
    {"DAC", ODJ_M7_DAC_WINDOW_ADDR, ODJ_M7_DAC_WINDOW_SIZE},
    {"ADC", ODJ_M7_ADC_WINDOW_ADDR, ODJ_M7_ADC_WINDOW_SIZE},
    {"message", ODJ_M7_MSG_WINDOW_ADDR, ODJ_M7_MSG_WINDOW_SIZE},
}};

// No two windows share a byte, and each starts on a page.
constexpr bool odj_m7_windows_apart() {
    for (size_t i = 0; i < odj_m7_windows.size(); ++i) {
        const odj_m7_window_t &a = odj_m7_windows[i];
        if (a.addr % 4096 != 0) return false;
        for (size_t j = i + 1; j < odj_m7_windows.size(); ++j) {
            const odj_m7_window_t &b = odj_m7_windows[j];
            if (a.addr < b.addr + b.size && b.addr < a.addr + a.size) return false;
        }
    }
    return true;
}
static_assert(odj_m7_windows_apart());
