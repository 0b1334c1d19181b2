// A stand-in for the Linux side of the audio cycle, for the simulator's tests: on every raised
// cycle_ready it clears the flag and copies input 1 of the ADC window to output 1 of the DAC
// window (a loopback) and says the cycle is done; after the number of cycles given as its argument
// it exits with status 0. It never draws a frame.
//
//   console-sim-audio-probe [CYCLES] [--stuck-ui]
//
// --stuck-ui: the cycles run on a thread of their own while the main (UI) thread waits for it
// outside the program's clock, as a UI stuck in its work would: it never sleeps a granted sleep.
#include <cstdlib>
#include <cstring>
#include <thread>

#include "oxeldj/platform/odj_m7_map.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_m7.h"

int main(int argc, char **argv) {
    int cycles = argc > 1 ? std::atoi(argv[1]) : 10;
    const bool stuck_ui = argc > 2 && std::strcmp(argv[2], "--stuck-ui") == 0;
    auto *state = static_cast<odj_shared_audio_state_t *>(
        odj_platform_map_window(ODJ_M7_AUDIO_STATE_WINDOW_ADDR, ODJ_M7_AUDIO_STATE_WINDOW_SIZE));
    auto *dac =
        static_cast<odj_m7_dac_frame_t *>(odj_platform_map_window(ODJ_M7_DAC_WINDOW_ADDR, ODJ_M7_DAC_WINDOW_SIZE));
    auto *adc =
        static_cast<odj_m7_adc_frame_t *>(odj_platform_map_window(ODJ_M7_ADC_WINDOW_ADDR, ODJ_M7_ADC_WINDOW_SIZE));
    auto *msg =
        static_cast<odj_shared_msg_buffer_t *>(odj_platform_map_window(ODJ_M7_MSG_WINDOW_ADDR, ODJ_M7_MSG_WINDOW_SIZE));
    if (!state || !dac || !adc || !msg) return 3;
    odj_shared_ref(state->buffer_len).store(ODJ_M7_AUDIO_BLOCK_FRAMES);
    odj_m7_raise(&msg->activate_audio_req);
    auto loop = [&] {
        for (int done = 0; done < cycles;) {
            if (odj_shared_ref(state->cycle_ready).load(std::memory_order_acquire) == 0) {
                odj_sleep_ns(200'000);
                continue;
            }
            odj_shared_ref(state->cycle_ready).store(0, std::memory_order_relaxed);
            for (int i = 0; i < ODJ_M7_AUDIO_BLOCK_FRAMES; ++i) {
                dac[i].slot[ODJ_M7_DAC_SLOT_OUT_1_LEFT] = adc[i].slot[ODJ_M7_ADC_SLOT_IN_1_LEFT];
                dac[i].slot[ODJ_M7_DAC_SLOT_OUT_1_RIGHT] = adc[i].slot[ODJ_M7_ADC_SLOT_IN_1_RIGHT];
            }
            odj_platform_note_audio_cycle();
            ++done;
        }
    };
    if (stuck_ui)
        std::thread(loop).join();
    else
        loop();
    // The simulator answered the start request.
    return odj_shared_ref(state->running).load() == 1 && msg->activate_audio_req == 0 ? 0 : 4;
}
