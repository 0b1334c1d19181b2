// The display push runs on the UI thread at the end of every frame (up to 115 a second). This
// measures packing one 128 x 64 frame into the window, against a plain copy of the same 32 KiB of
// pixels (the least any push could cost) measured in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "oxeldj/system/odj_display.h"

namespace {

std::vector<uint32_t> surface() {
    std::vector<uint32_t> s(ODJ_DISPLAY_PIXELS);
    for (int i = 0; i < ODJ_DISPLAY_PIXELS; ++i) s[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 24) * 0x010101u;
    return s;
}

void BM_PlainCopyOfTheSurface(benchmark::State &st) {
    auto s = surface();
    std::vector<uint32_t> dst(ODJ_DISPLAY_PIXELS);
    for (auto _ : st) {
        std::memcpy(dst.data(), s.data(), s.size() * sizeof(uint32_t));
        benchmark::ClobberMemory();
    }
}

void BM_PackOneFrame(benchmark::State &st) {
    auto s = surface();
    alignas(16) static uint32_t window[ODJ_DISPLAY_PIXELS / 4];
    bool flip = st.range(0) != 0;
    for (auto _ : st) {
        odj_display_pack(s.data(), ODJ_DISPLAY_WIDTH * 4, flip, false, window);
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(BM_PlainCopyOfTheSurface);
BENCHMARK(BM_PackOneFrame)->Arg(0)->Arg(1);
BENCHMARK_MAIN();
