// The M7's audio side: every block (512 frames at 44.1 kHz unless the Linux side asked for
// another length) it takes the DAC window's previous block, puts the next input block into the
// ADC window and raises cycle_ready. It answers the audio requests of the message window: the
// cycle runs from activate_audio_req to deactivate_audio_req (before and after, the output is
// silent and no flag is raised). The clock is the sound output when it plays through SDL, else a
// timer thread.
#pragma once

#include <SDL.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "sim_wav.h"
#include "sim_windows.h"

class SimAudio {
public:
    explicit SimAudio(const SimWindows &w);
    ~SimAudio();
    // Input 1 of the ADC window plays this file once, then silence.
    bool set_input(const std::string &wav_path);
    // The DAC's output 1 goes to this file (and not to the sound output).
    bool set_output_file(const std::string &wav_path);
    // Starts the clock: the sound output when `play` and it opens, else the timer.
    void start(bool play);
    void stop();
    uint64_t cycles() const { return cycles_.load(); }

private:
    static constexpr int MAX_FRAMES = int(ODJ_M7_DAC_WINDOW_SIZE / sizeof(odj_m7_dac_frame_t));
    int block_frames() const;
    // One M7 cycle: output 1 of the last block into block_, new input, flags.
    void cycle();
    void answer_requests();
    static void sdl_callback(void *self, Uint8 *stream, int len);

    SimWindows w_;
    std::vector<int32_t> input_;
    size_t input_pos_ = 0;
    SimWavWriter out_file_;
    bool to_file_ = false;
    int32_t block_[2 * MAX_FRAMES] = {};
    int block_len_ = 0, block_pos_ = 0;  // frames in block_ and frames already played
    SDL_AudioDeviceID device_ = 0;
    std::atomic<bool> running_{false};
    std::thread timer_;
    std::atomic<uint64_t> cycles_{0};
};
