// What the simulator's end-to-end tests read of the sound: output 1 of an --audio-out file (and a
// song's own samples), and the gain the working preset (the factory headphone wiring) gives a deck
// on its way to analog out 1 at a fader position, by the chains' own laws.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "oxeldj/signal/soundcard/odj_soundcard.h"
#include "oxeldj/signal/soundcard/odj_soundcard_db.h"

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

// Output 1 left of the simulator's 32-bit stereo WAV, as the DAC slots' fractions of full scale.
inline std::vector<double> sim_test_read_out_left(const std::string &path) { return sim_test_read_wav_left(path, 4); }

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
