// The benchmarks' reference for key-locked play: plain RubberBand, set up as a deck's stretcher and
// fed 512-frame batches of interleaved stereo material directly, retrieving one 512-frame block.
#pragma once

#include <rubberband/rubberband-c.h>

#include <algorithm>
#include <vector>

namespace odj_bench {

inline constexpr int kRubberBandBlock = 512;

// One block at `rate` from `src` (interleaved stereo), reading on from `pos`; l, r, ol, orr are
// 512-frame scratch channels.
inline void plain_rubberband_block(RubberBandState rb, const std::vector<float> &src, size_t &pos, double rate,
                                   std::vector<float> &l, std::vector<float> &r, std::vector<float> &ol,
                                   std::vector<float> &orr) {
    const int n = kRubberBandBlock;
    const float *in[2] = {l.data(), r.data()};
    float *out[2] = {ol.data(), orr.data()};
    rubberband_set_time_ratio(rb, 1.0 / rate);
    int done = 0;
    while (done < n) {
        int a = rubberband_available(rb);
        if (a < 0) break;
        if (a < n - done || rubberband_get_samples_required(rb) > 0) {
            for (int k = 0; k < n; ++k, ++pos) {
                const size_t p = (2 * pos) % src.size();
                l[k] = src[p];
                r[k] = src[p + 1];
            }
            rubberband_process(rb, in, n, 0);
        }
        a = rubberband_available(rb);
        if (a <= 0) continue;
        done += int(rubberband_retrieve(rb, out, unsigned(std::min(a, n - done))));
    }
}

}  // namespace odj_bench
