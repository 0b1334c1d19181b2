/*
 * Writes and reads the simulator's WAV files. The writer puts down a header for zero frames,
 * appends samples while counting frames, and on close goes back to rewrite the header with the
 * final count. Reading leaves decoding and conversion to SDL.
 */
#include "sim_wav.h"

#include <SDL.h>

#include <cstring>

#include "oxeldj/platform/odj_m7_map.h"

namespace {

constexpr int CHANNELS = 2;
constexpr int BYTES_PER_SAMPLE = 4;

// Lowest byte first whatever the host's order: 44100 (0xAC44) in two bytes becomes 44 AC.
void put_le(uint8_t *p, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) p[i] = uint8_t(v >> (8 * i));
}

// The 44-byte header of a PCM file holding `frames` frames.
void make_header(uint8_t h[44], uint32_t frames) {
    uint32_t data = frames * CHANNELS * BYTES_PER_SAMPLE;
    std::memcpy(h, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 512 frames give 4096 data bytes and 4132
    // here.
    put_le(h + 4, 36 + data, 4);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put_le(h + 16, 16, 4);
    put_le(h + 20, 1, 2);  // PCM
    put_le(h + 22, CHANNELS, 2);
    put_le(h + 24, ODJ_M7_AUDIO_SAMPLE_RATE, 4);
    put_le(h + 28, ODJ_M7_AUDIO_SAMPLE_RATE * CHANNELS * BYTES_PER_SAMPLE, 4);
    put_le(h + 32, CHANNELS * BYTES_PER_SAMPLE, 2);
    put_le(h + 34, BYTES_PER_SAMPLE * 8, 2);
    std::memcpy(h + 36, "data", 4);
    put_le(h + 40, data, 4);
}

}  // namespace

bool SimWavWriter::open(const std::string &path) {
    file_.reset(std::fopen(path.c_str(), "wb"));
    if (!file_) return false;
    frames_ = 0;
    uint8_t h[44];
    make_header(h, 0);
    return std::fwrite(h, 1, sizeof h, file_.get()) == sizeof h;
}

void SimWavWriter::write(const int32_t *stereo, int frames) {
    if (!file_) return;
    uint8_t buf[CHANNELS * BYTES_PER_SAMPLE];
    for (int i = 0; i < frames; ++i) {
        // The cast to unsigned keeps the sample's bits, so -1 is stored as FF FF FF FF.
        for (int c = 0; c < CHANNELS; ++c) put_le(buf + 4 * c, uint32_t(stereo[2 * i + c]), 4);
        std::fwrite(buf, 1, sizeof buf, file_.get());
    }
    frames_ += uint32_t(frames);
}

void SimWavWriter::close() {
    if (!file_) return;
    uint8_t h[44];
    make_header(h, frames_);
    std::fseek(file_.get(), 0, SEEK_SET);
    std::fwrite(h, 1, sizeof h, file_.get());
    // Leaves file_ null, so the destructor's close after an explicit one does nothing.
    file_.reset();
}

bool sim_wav_read(const std::string &path, std::vector<int32_t> &stereo) {
    SDL_AudioSpec wav_spec;
    Uint8 *buf = nullptr;
    Uint32 len = 0;
    if (!SDL_LoadWAV(path.c_str(), &wav_spec, &buf, &len)) {
        std::fprintf(stderr, "console-sim: cannot read %s: %s\n", path.c_str(), SDL_GetError());
        return false;
    }
    std::unique_ptr<Uint8, void (*)(Uint8 *)> owned(buf, SDL_FreeWAV);
    std::unique_ptr<SDL_AudioStream, void (*)(SDL_AudioStream *)> conv(
        SDL_NewAudioStream(wav_spec.format, wav_spec.channels, wav_spec.freq, AUDIO_S32SYS, CHANNELS,
                           ODJ_M7_AUDIO_SAMPLE_RATE),
        SDL_FreeAudioStream);
    // The flush makes the converter give out the samples it still holds back; without it the end
    // of a resampled file would be missing.
    if (!conv || SDL_AudioStreamPut(conv.get(), buf, int(len)) != 0 || SDL_AudioStreamFlush(conv.get()) != 0) {
        std::fprintf(stderr, "console-sim: cannot convert %s: %s\n", path.c_str(), SDL_GetError());
        return false;
    }
    stereo.resize(size_t(SDL_AudioStreamAvailable(conv.get())) / sizeof(int32_t));
    int got = SDL_AudioStreamGet(conv.get(), stereo.data(), int(stereo.size() * sizeof(int32_t)));
    // Cuts to whole stereo frames: 20 bytes are 5 samples, of which 4 are kept.
    stereo.resize(got > 0 ? size_t(got) / sizeof(int32_t) / CHANNELS * CHANNELS : 0);
    return true;
}
