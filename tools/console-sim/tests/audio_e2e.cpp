// The simulator's audio side: input WAV -> ADC window -> (a loopback program) -> DAC window ->
// output WAVs (output 1, and output 2 to a file of its own), one block late, as the M7 plays the
// block the Linux side wrote during the last cycle.
// The cycle starts when the program asks for audio.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "sim_test_run.h"
#include "support/odj_test_root.h"

namespace {

constexpr int BLOCK = 512;

void put_le(std::string &s, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s.push_back(char(v >> (8 * i)));
}

// A 16-bit stereo file at 44.1 kHz whose left samples count their own index and whose right
// samples count down, so a misplaced or dropped frame shows.
std::string counting_wav(int frames) {
    std::string d;
    for (int i = 0; i < frames; ++i) {
        put_le(d, uint16_t(i + 1), 2);
        put_le(d, uint16_t(-(i + 1)), 2);
    }
    std::string h = "RIFF";
    put_le(h, 36 + uint32_t(d.size()), 4);
    h += "WAVEfmt ";
    put_le(h, 16, 4);
    put_le(h, 1, 2);
    put_le(h, 2, 2);
    put_le(h, 44100, 4);
    put_le(h, 44100 * 4, 4);
    put_le(h, 4, 2);
    put_le(h, 16, 2);
    h += "data";
    put_le(h, uint32_t(d.size()), 4);
    return h + d;
}

class SimulatorAudio : public OdjRootTest {};

// A WAV file the simulator wrote, checked against its header; frame by frame, the input frame each
// of its frames holds (the channels swapped with `swapped`), silence before the first block and
// after the input.
void expect_input_one_block_late(const std::string &out, int in_frames, int cycles, bool swapped) {
    SCOPED_TRACE(out);
    std::ifstream f(out, std::ios::binary);
    std::vector<uint8_t> d((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ASSERT_GT(d.size(), 44u);
    ASSERT_EQ(std::memcmp(d.data(), "RIFF", 4), 0);
    EXPECT_EQ(d[34], 32) << "32-bit PCM, the DAC slots as they are";
    uint32_t data_len;
    std::memcpy(&data_len, &d[40], 4);
    ASSERT_EQ(data_len, d.size() - 44);
    size_t frames = data_len / 8;
    auto sample = [&](size_t frame, int ch) {
        int32_t v;
        std::memcpy(&v, &d[44 + 8 * frame + 4 * ch], 4);
        return v;
    };
    // In lockstep the file starts with the running cycle: its first block is silent (nothing was
    // written for it yet); from there the input, frame by frame.
    size_t start = 0;
    while (start < frames && sample(start, 0) == 0) ++start;
    ASSERT_LT(start, frames);
    EXPECT_EQ(start, size_t(BLOCK));
    for (size_t i = start; i < frames; ++i) {
        long src = long(i - start);
        int32_t want_l = 0, want_r = 0;
        if (src < in_frames) {
            want_l = int32_t(uint32_t(uint16_t(src + 1)) << 16);
            want_r = int32_t(uint32_t(uint16_t(-(src + 1))) << 16);
        }
        if (swapped) std::swap(want_l, want_r);
        ASSERT_EQ(sample(i, 0), want_l) << "frame " << i;
        ASSERT_EQ(sample(i, 1), want_r) << "frame " << i;
    }
    // Every block the program handled was played.
    EXPECT_GE(frames - start, size_t(cycles - 1) * BLOCK);
}

TEST_F(SimulatorAudio, InputComesBackOnTheOutputsOneBlockLate) {
    const int cycles = 6, in_frames = 3 * BLOCK + 100;
    std::string in = root() + "/in.wav", out = root() + "/out.wav", out_2 = root() + "/out-2.wav";
    std::ofstream(in, std::ios::binary) << counting_wav(in_frames);
    ASSERT_EQ(
        sim_test_run({ODJ_CONSOLE_SIM_EXE, "--root", root() + "/console", "--headless", "--audio-in", in, "--audio-out",
                      out, "--audio-out-2", out_2, "--", ODJ_AUDIO_PROBE_EXE, std::to_string(cycles)}),
        0);
    expect_input_one_block_late(out, in_frames, cycles, false);
    // The probe plays the input on output 2 with its channels swapped.
    expect_input_one_block_late(out_2, in_frames, cycles, true);
}

// A headless run given a time limit ends there, whatever the program does; in lockstep no cycle
// is raised before the program has taken the last one, so none is missed.
TEST_F(SimulatorAudio, ATimeLimitEndsTheRunAndLockstepMissesNoCycle) {
    std::string err = root() + "/stderr.txt";
    std::string cmd = std::string("exec '") + ODJ_CONSOLE_SIM_EXE + "' --root '" + root() +
                      "/console' --headless --time-limit 1 -- '" + ODJ_AUDIO_PROBE_EXE + "' 100000000 2>'" + err + "'";
    ASSERT_EQ(sim_test_run({"/bin/sh", "-c", cmd}), 0) << "ended by the simulator";
    const auto [missed, cycles] = sim_test_missed_cycles(err);
    EXPECT_GT(cycles, 0);
    EXPECT_EQ(missed, 0);
}

// In lockstep a block lasts what the program asked for: a program of 256-frame blocks gets twice
// the cycles of one of 512 in the same program time (44100 / 256, about 172 a second).
TEST_F(SimulatorAudio, CyclesPerSecondOfProgramTimeFollowTheProgramsBlock) {
    const std::string script = root() + "/wait.txt";
    std::ofstream(script) << "wait 5000\n";  // longer than the program runs
    auto cycles_in_a_second = [&](int frames) {
        const std::string out = root() + "/probe-" + std::to_string(frames) + ".txt";
        EXPECT_EQ(
            sim_test_run({ODJ_CONSOLE_SIM_EXE, "--root", root() + "/console-" + std::to_string(frames), "--headless",
                          "--script", script, "--", ODJ_AUDIO_PROBE_EXE, "--block", std::to_string(frames), "1000"},
                         out),
            0);
        std::ifstream in(out);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        int cycles = -1;
        const size_t at = text.find("cycles: ");
        if (at != std::string::npos) cycles = std::atoi(text.c_str() + at + 8);
        return cycles;
    };
    const int short_blocks = cycles_in_a_second(256), long_blocks = cycles_in_a_second(512);
    // Audio keeps within a block or two of the program's time.
    EXPECT_NEAR(long_blocks, 44100 / 512, 3);
    EXPECT_NEAR(short_blocks, 44100 / 256, 3);
    EXPECT_NEAR(short_blocks, 2 * long_blocks, 6);
}

// A soak run keeps the wall clock: the simulator counts the cycles the program let pass and says
// so at the end.
TEST_F(SimulatorAudio, RealTimeRunsReportMissedCycles) {
    std::string err = root() + "/stderr.txt";
    std::string cmd = std::string("exec '") + ODJ_CONSOLE_SIM_EXE + "' --root '" + root() +
                      "/console' --headless --realtime -- '" + ODJ_AUDIO_PROBE_EXE + "' 6 2>'" + err + "'";
    ASSERT_EQ(sim_test_run({"/bin/sh", "-c", cmd}), 0);
    const auto [missed, cycles] = sim_test_missed_cycles(err);
    EXPECT_GE(cycles, 6);
    EXPECT_GE(missed, 0);
    EXPECT_LE(missed, cycles);
}

// A run with a window plays on the PC's sound output; where there is none (here a device that no
// machine has), the simulator says so in a line of its own and keeps time on a timer, without the
// sound library's own error lines.
TEST_F(SimulatorAudio, NoSoundOutputIsOneLineOfTheSimulatorsOwn) {
    std::string err = root() + "/stderr.txt";
    std::string cmd = std::string("SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=alsa AUDIODEV=odj-no-such-device exec '") +
                      ODJ_CONSOLE_SIM_EXE + "' --root '" + root() + "/console' -- '" + ODJ_AUDIO_PROBE_EXE + "' 6 2>'" +
                      err + "'";
    ASSERT_EQ(sim_test_run({"/bin/sh", "-c", cmd}), 0);
    std::ifstream in(err);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("console-sim: no sound output"), std::string::npos) << text;
    EXPECT_EQ(text.find("ALSA lib"), std::string::npos) << text;
}

}  // namespace
