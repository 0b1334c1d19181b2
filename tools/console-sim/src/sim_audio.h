// The M7's audio side: every block (512 frames at 44.1 kHz unless the Linux side asked for
// another length) it takes the DAC window's previous block, puts the next input block into the
// ADC window and raises cycle_ready. It answers the audio requests of the message window: the
// cycle runs from activate_audio_req to deactivate_audio_req (before and after, no flag is raised).
//
// In real time the clock is the sound output when it plays through SDL, else a timer thread. In
// lockstep the M7 is a member of the program's clock: it looks at the requests at every block of
// the program's time and raises each cycle when its block is due, so input, output and the WAV files
// are sample-exact however loaded the machine is (the output file then holds the blocks of the
// running cycle only). Either way, a cycle raised while the program still has the last one pending
// is counted as missed: in lockstep only the program's own timing can miss one.
#pragma once

#include <SDL.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sim_lockstep.h"
#include "sim_wav.h"
#include "sim_windows.h"

class SimAudio {
public:
    // `lockstep` null: real time. In lockstep the M7 is a member of the program's clock from here
    // on: make it before the program starts.
    SimAudio(const SimWindows &w, SimLockstep *lockstep);
    ~SimAudio();
    // Input 1 of the ADC window plays this file once, then silence.
    bool set_input(const std::string &wav_path);
    // The DAC's output 1 goes to this file (and not to the sound output).
    bool set_output_file(const std::string &wav_path);
    // The DAC's output 2 (which no sound output plays) goes to this file.
    bool set_output_2_file(const std::string &wav_path);
    // Starts the clock: in real time the sound output when `play` and it opens, else the timer.
    void start(bool play);
    void stop();
    // True while the program has audio running (between its start and stop requests).
    bool running() const;
    uint64_t cycles() const { return cycles_.load(); }
    uint64_t missed() const { return missed_.load(); }
    // The run is ending (the program has ended or is about to be ended): cycles raised from now
    // on are no longer the program's to take, and none counts as missed.
    void end_counting() { counting_.store(false); }

private:
    // One M7 cycle: output 1 of the last block into block_ (and the file; output 2 into its file),
    // new input, flags.
    void cycle();
    // Answers the start and stop requests; true when audio runs afterwards.
    bool answer_requests();
    void lockstep_loop();
    static void sdl_callback(void *self, Uint8 *stream, int len);

    SimWindows w_;
    SimLockstep *lockstep_;
    std::optional<SimLockstep::Member> m7_;
    std::vector<int32_t> input_;
    size_t input_pos_ = 0;
    SimWavWriter out_file_, out_2_file_;
    bool to_file_ = false, to_file_2_ = false;
    int32_t block_[2 * SIM_AUDIO_MAX_BLOCK_FRAMES] = {};
    int32_t block_2_[2 * SIM_AUDIO_MAX_BLOCK_FRAMES] = {};
    int block_len_ = 0, block_pos_ = 0;  // frames in block_ and frames already played
    SDL_AudioDeviceID device_ = 0;
    std::atomic<bool> running_{false};
    std::thread timer_;
    std::atomic<uint64_t> cycles_{0}, missed_{0};
    std::atomic<bool> counting_{true};
};
