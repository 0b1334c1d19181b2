#include "sim_windows.h"

#include <cstdio>
#include <cstring>

int sim_audio_block_frames(const SimWindows &w) {
    const int len = odj_shared_ref(w.audio_state->buffer_len).load(std::memory_order_relaxed);
    return len > 0 && len <= SIM_AUDIO_MAX_BLOCK_FRAMES ? len : ODJ_M7_AUDIO_BLOCK_FRAMES;
}

uint64_t sim_audio_block_ns(int frames) { return uint64_t(frames) * 1'000'000'000ull / ODJ_M7_AUDIO_SAMPLE_RATE; }

namespace {

// Maps one window and clears it; false (with a message) when it cannot be mapped.
bool map_clear(const char *name, uint32_t addr, size_t size) {
    void *p = odj_platform_map_window(addr, size);
    if (!p) {
        std::fprintf(stderr, "console-sim: cannot map the %s window (%s)\n", name,
                     odj_platform_window_file(addr).c_str());
        return false;
    }
    // Nothing runs under the root yet, so a plain clear is enough here: a window file left by an
    // earlier run must not leak a raised flag, a held button or a count into this one.
    std::memset(p, 0, size);
    return true;
}

// A window mapped above: the platform layer keeps one mapping per address and hands it out again.
template <typename T>
T *mapped(uint32_t addr) {
    return static_cast<T *>(odj_platform_map_window(addr, sizeof(T)));
}

}  // namespace

bool sim_windows_map(SimWindows &w) {
    for (const odj_m7_window_t &win : odj_m7_windows)
        if (!map_clear(win.name, win.addr, win.size)) return false;
    if (!map_clear("panel", ODJ_PC_PANEL_WINDOW_ADDR, ODJ_PC_PANEL_WINDOW_SIZE)) return false;
    w.panel = mapped<odj_pc_panel_window_t>(ODJ_PC_PANEL_WINDOW_ADDR);
    w.hmi = mapped<odj_hmi_m7_state_model_t>(ODJ_HMI_STATE_WINDOW_ADDR);
    w.msg = mapped<odj_shared_msg_buffer_t>(ODJ_M7_MSG_WINDOW_ADDR);
    w.display = mapped<uint8_t>(ODJ_DISPLAY_WINDOW_ADDR);
    w.audio_state = mapped<odj_shared_audio_state_t>(ODJ_M7_AUDIO_STATE_WINDOW_ADDR);
    w.dac = mapped<odj_m7_dac_frame_t>(ODJ_M7_DAC_WINDOW_ADDR);
    w.adc = mapped<odj_m7_adc_frame_t>(ODJ_M7_ADC_WINDOW_ADDR);
    for (auto &row : w.panel->line)
        for (auto &c : row) c.store('1', std::memory_order_relaxed);
    std::memset(w.display, 0x0F, ODJ_DISPLAY_WINDOW_SIZE);
    return true;
}
