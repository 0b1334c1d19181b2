#include "sim_windows.h"

#include <cstdio>
#include <cstring>

#include "oxeldj/system/odj_display.h"

namespace {

template <typename T>
bool map_one(T *&out, uint32_t addr, size_t size, const char *what) {
    out = static_cast<T *>(odj_platform_map_window(addr, size));
    if (!out) std::fprintf(stderr, "console-sim: cannot map the %s window (%s)\n", what,
                           odj_platform_window_file(addr).c_str());
    return out != nullptr;
}

}  // namespace

bool sim_windows_map(SimWindows &w) {
    bool ok = map_one(w.panel, ODJ_PC_PANEL_WINDOW_ADDR, ODJ_PC_PANEL_WINDOW_SIZE, "panel") &&
              map_one(w.hmi, ODJ_HMI_STATE_WINDOW_ADDR, ODJ_HMI_STATE_WINDOW_SIZE, "HMI state") &&
              map_one(w.msg, ODJ_M7_MSG_WINDOW_ADDR, ODJ_M7_MSG_WINDOW_SIZE, "message") &&
              map_one(w.display, ODJ_DISPLAY_WINDOW_ADDR, ODJ_DISPLAY_WINDOW_SIZE, "display") &&
              map_one(w.audio_state, ODJ_M7_AUDIO_STATE_WINDOW_ADDR, ODJ_M7_AUDIO_STATE_WINDOW_SIZE,
                      "audio state") &&
              map_one(w.dac, ODJ_M7_DAC_WINDOW_ADDR, ODJ_M7_DAC_WINDOW_SIZE, "DAC") &&
              map_one(w.adc, ODJ_M7_ADC_WINDOW_ADDR, ODJ_M7_ADC_WINDOW_SIZE, "ADC");
    if (!ok) return false;
    // Nothing runs under the root yet, so plain writes are enough here. A window file left by an
    // earlier run must not leak a raised flag or a held button into this one.
    for (auto &row : w.panel->line)
        for (auto &c : row) c = '1';
    std::memset(static_cast<void *>(w.msg), 0, ODJ_M7_MSG_WINDOW_SIZE);
    std::memset(w.display, 0x0F, ODJ_DISPLAY_WINDOW_SIZE);
    std::memset(static_cast<void *>(w.audio_state), 0, ODJ_M7_AUDIO_STATE_WINDOW_SIZE);
    std::memset(static_cast<void *>(w.dac), 0, ODJ_M7_DAC_WINDOW_SIZE);
    std::memset(static_cast<void *>(w.adc), 0, ODJ_M7_ADC_WINDOW_SIZE);
    for (int f = 0; f < int(sizeof(odj_hmi_m7_state_model_t) / 4); ++f)
        odj_hmi_window_field(w.hmi, f).store(0, std::memory_order_relaxed);
    return true;
}
