// WAV files in and out of the simulated codec: the DAC's output 1 (and output 2) is written as
// 32-bit PCM stereo at 44.1 kHz (the DAC slots as they are); an input file of any format SDL reads is
// converted to 32-bit stereo at 44.1 kHz.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class SimWavWriter {
public:
    bool open(const std::string &path);
    void write(const int32_t *stereo, int frames);
    // Puts the final sizes into the header.
    void close();
    ~SimWavWriter() { close(); }

private:
    std::unique_ptr<FILE, int (*)(FILE *)> file_{nullptr, std::fclose};
    uint32_t frames_ = 0;
};

// Reads a WAV file into interleaved stereo 32-bit samples at 44.1 kHz; false (with a message)
// when it cannot be read.
bool sim_wav_read(const std::string &path, std::vector<int32_t> &stereo);
