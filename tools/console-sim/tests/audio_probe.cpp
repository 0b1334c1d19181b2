// A stand-in for the Linux side of the audio cycle, for the simulator's tests: on every raised
// cycle_ready it clears the flag and copies input 1 of the ADC window to output 1 of the DAC
// window (a loopback), and to output 2 with its channels swapped, and says the cycle is done; after the number of
// cycles given as its argument it exits with status 0. It never draws a frame.
//
//   console-sim-audio-probe [CYCLES] [--stuck-ui]
//   console-sim-audio-probe --block FRAMES MS
//
// --stuck-ui: the cycles run on a thread of their own while the main (UI) thread waits for it
// outside the program's clock, as a UI stuck in its work would: it never sleeps a granted sleep.
// --block: asks for cycles of FRAMES frames; the cycles run on a thread of their own while the main
// thread sleeps MS of the program's time, millisecond by millisecond, and then prints
// "cycles: N", the number of cycles done meanwhile, and exits with status 0.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "oxeldj/platform/odj_m7_map.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_m7.h"

int main(int argc, char **argv) {
    const bool timed = argc > 3 && std::strcmp(argv[1], "--block") == 0;
    const int frames = timed ? std::atoi(argv[2]) : ODJ_M7_AUDIO_BLOCK_FRAMES;
    const int program_ms = timed ? std::atoi(argv[3]) : 0;
    const int cycles = timed ? 0 : argc > 1 ? std::atoi(argv[1]) : 10;
    const bool stuck_ui = !timed && argc > 2 && std::strcmp(argv[2], "--stuck-ui") == 0;
    if (frames <= 0 || frames > ODJ_M7_AUDIO_BLOCK_FRAMES) return 2;
    auto *state = static_cast<odj_shared_audio_state_t *>(
        odj_platform_map_window(ODJ_M7_AUDIO_STATE_WINDOW_ADDR, ODJ_M7_AUDIO_STATE_WINDOW_SIZE));
    auto *dac =
        static_cast<odj_m7_dac_frame_t *>(odj_platform_map_window(ODJ_M7_DAC_WINDOW_ADDR, ODJ_M7_DAC_WINDOW_SIZE));
    auto *adc =
        static_cast<odj_m7_adc_frame_t *>(odj_platform_map_window(ODJ_M7_ADC_WINDOW_ADDR, ODJ_M7_ADC_WINDOW_SIZE));
    auto *msg =
        static_cast<odj_shared_msg_buffer_t *>(odj_platform_map_window(ODJ_M7_MSG_WINDOW_ADDR, ODJ_M7_MSG_WINDOW_SIZE));
    if (!state || !dac || !adc || !msg) return 3;
    odj_shared_ref(state->buffer_len).store(int16_t(frames));
    odj_m7_raise(&msg->activate_audio_req);
    std::atomic<int> done{0};
    std::atomic<bool> stop{false}, left{false};
    auto loop = [&] {
        while ((timed || done.load() < cycles) && !stop.load()) {
            if (odj_shared_ref(state->cycle_ready).load(std::memory_order_acquire) == 0) {
                odj_sleep_ns(200'000);
                continue;
            }
            odj_shared_ref(state->cycle_ready).store(0, std::memory_order_relaxed);
            for (int i = 0; i < frames; ++i) {
                dac[i].slot[ODJ_M7_DAC_SLOT_OUT_1_LEFT] = adc[i].slot[ODJ_M7_ADC_SLOT_IN_1_LEFT];
                dac[i].slot[ODJ_M7_DAC_SLOT_OUT_1_RIGHT] = adc[i].slot[ODJ_M7_ADC_SLOT_IN_1_RIGHT];
                dac[i].slot[ODJ_M7_DAC_SLOT_OUT_2_LEFT] = adc[i].slot[ODJ_M7_ADC_SLOT_IN_1_RIGHT];
                dac[i].slot[ODJ_M7_DAC_SLOT_OUT_2_RIGHT] = adc[i].slot[ODJ_M7_ADC_SLOT_IN_1_LEFT];
            }
            odj_platform_note_audio_cycle();
            done.fetch_add(1);
        }
        left.store(true);
    };
    if (timed) {
        // The simulator answers the request at its next block of the program's time: the time
        // passes until then (bounded against a simulator that never answers).
        for (int waited_ms = 0; odj_shared_ref(state->running).load() != 1 && waited_ms < 30'000; ++waited_ms)
            odj_sleep_ns(1'000'000);
        // The cycle thread keeps the program's time from its start (none passes before its first poll).
        const int place = odj_platform_reserve_time_place();
        std::thread cycle_thread([&] {
            odj_platform_take_time_place(place);
            loop();
        });
        for (int ms = 1; ms < program_ms; ++ms) odj_sleep_ns(1'000'000);
        const int counted = done.load();
        stop.store(true);
        // The cycle thread sleeps on the program's clock: the time passes until it has left.
        while (!left.load()) odj_sleep_ns(200'000);
        cycle_thread.join();
        std::printf("cycles: %d\n", counted);
        return 0;
    }
    if (stuck_ui)
        std::thread(loop).join();
    else
        loop();
    // The simulator answered the start request.
    return odj_shared_ref(state->running).load() == 1 && msg->activate_audio_req == 0 ? 0 : 4;
}
