// What the simulator's end-to-end tests read of the sound: an output of an --audio-out file (and a
// song's own samples), where a song is heard in it, and the gain the working preset (the factory
// headphone wiring) gives a deck on its way to analog out 1 at a fader position, by the chains' own
// laws.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "oxeldj/signal/soundcard/odj_soundcard.h"
#include "oxeldj/signal/soundcard/odj_soundcard_db.h"
#include "signal/decode_fixture_files.h"

// The left channel of a stereo PCM WAV of 16-bit or 32-bit samples with a plain 44-byte header, as
// fractions of full scale: the simulator's output file (32-bit) or a test's song (16-bit).
inline std::vector<double> sim_test_read_wav_left(const std::string &path, int bytes_per_sample) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t frame = 2 * size_t(bytes_per_sample);
    std::vector<double> left;
    for (size_t at = 44; at + frame <= bytes.size(); at += frame) {
        if (bytes_per_sample == 2) {
            int16_t v;
            std::memcpy(&v, bytes.data() + at, 2);
            left.push_back(v / 32768.0);
        } else {
            int32_t v;
            std::memcpy(&v, bytes.data() + at, 4);
            left.push_back(v / 2147483647.0);
        }
    }
    return left;
}

// Output 1 left of the simulator's 32-bit stereo WAV, as the DAC slots' fractions of full scale
// (output 2's file the same way).
inline std::vector<double> sim_test_read_out_left(const std::string &path) { return sim_test_read_wav_left(path, 4); }

namespace sim_test {

inline constexpr int kOutRate = 44100;

// A stereo song of noise from a fixed seed at `path`: every stretch of it sounds unlike any other,
// so the test can tell where in the song a deck plays.
inline bool write_noise_song(const std::string &path, double seconds) {
    std::vector<int16_t> samples(size_t(seconds * kOutRate) * 2);
    uint32_t state = 12345;
    for (int16_t &s : samples) {
        state = state * 1664525u + 1013904223u;
        s = int16_t(int32_t(state >> 16) % 12000 - 6000);
    }
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    return odj_decode_test::write_wav(path, samples, 2);
}

// The first `n`-sample stretch from `from` on that is the song at `gain`, played from anywhere in it
// at pitch 1: the song's position, or -1.
inline long heard_at(const std::vector<double> &out, size_t from, const std::vector<double> &song, double gain,
                     double tolerance, size_t n = 1024) {
    if (from + n > out.size()) return -1;
    for (size_t p = 0; p + n <= song.size(); ++p) {
        size_t i = 0;
        while (i < n && std::fabs(out[from + i] - gain * song[p + i]) <= tolerance) ++i;
        if (i == n) return long(p);
    }
    return -1;
}

// The start of the first whole second from `from` on that sounds without a pause of a tenth of a
// second (music passes through silent samples); x.size() if none.
inline size_t sounding_from(const std::vector<double> &x, size_t from) {
    size_t start = from, quiet = 0;
    for (size_t i = from; i < x.size(); ++i) {
        if (std::fabs(x[i]) >= 1e-5) {
            quiet = 0;
            if (i + 1 - start >= size_t(kOutRate)) return start;
        } else if (++quiet >= size_t(kOutRate / 10)) {
            start = i + 1;
        }
    }
    return x.size();
}

}  // namespace sim_test

// The gain a chain gets from a fader input 0-255, by the chain's own law.
inline double sim_test_gain_at(odj_soundcard_dsp_dto_t *chain, int input) {
    odj_soundcard_node_t node{};
    node.dsp_dto = chain;
    odj_soundcard_node_set_gain(&node, input);
    return chain->gain;
}

// Deck `deck` (1 or 2) of the working preset at analog out 1: its edge, the prefade (the deck sets
// it to 1; its EQ is flat), its channel fader at `fader_position` (0 the top of the travel), its
// crossfader side wide open, the main bus, the output's own chain and its line level.
inline double sim_test_deck_gain(int deck, int fader_position) {
    odj_soundcard_dto_ptr dto = odj_soundcard_make_factory_dto(ODJ_SOUNDCARD_FACTORY_HEADPHONE_DJ);
    auto chain = [&](int name) { return odj_soundcard_dto_get_dsp_for_node_name(dto.get(), name); };
    // A node without a chain passes its block as it is.
    auto gain = [&](int name) { return chain(name) ? double(chain(name)->gain) : 1.0; };
    const bool one = deck == 1;
    return gain(one ? ODJ_SOUNDCARD_NODE_NAME_DECK_1_EDGE : ODJ_SOUNDCARD_NODE_NAME_DECK_2_EDGE) *
           sim_test_gain_at(
               chain(one ? ODJ_SOUNDCARD_NODE_NAME_DECK_1_POSTFADE : ODJ_SOUNDCARD_NODE_NAME_DECK_2_POSTFADE),
               255 - fader_position) *
           sim_test_gain_at(chain(one ? ODJ_SOUNDCARD_NODE_NAME_XFADE_A : ODJ_SOUNDCARD_NODE_NAME_XFADE_B), 255) *
           gain(ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS) * gain(ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_0) *
           odj_soundcard_line_level_for_signal_type(
               odj_soundcard_dto_get_sigtype_for_node_name(dto.get(), ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_0));
}
