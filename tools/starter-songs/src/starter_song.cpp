/*
 * Turns a recipe into a synthesized stereo song and stores it in the library. The recipe is
 * checked first, because rendering indexes tables and divides by the tempo without checks of its
 * own. Kick, hat, bass and chords are then summed into one float mix, written out as a 16-bit WAV
 * and handed to the importer with the same tempo, first beat, key and cues. All voices take their
 * positions from one beat formula, so the audio follows the tempo and first beat given to the
 * importer.
 */
#include "starter_song.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <numbers>
#include <vector>

#include "demo_song_import.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_fs.h"

namespace {

constexpr double kRate = STARTER_SONG_RATE;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// The tonic of each key as a pitch class (C = 0) and whether it is minor, in the order of the keys.
struct key_tonic_t {
    // Read only by the order check below; rendering finds a row by its index.
    odj_library_key_t key;
    int pitch_class;
    bool minor;
};
// Indexed directly by key value. The NONE and ANY rows name no tonic, so such songs are played in
// C major.
constexpr key_tonic_t kTonics[] = {
    {ODJ_LIBRARY_KEY_NONE, 0, false}, {ODJ_LIBRARY_KEY_A, 9, false},   {ODJ_LIBRARY_KEY_AM, 9, true},
    {ODJ_LIBRARY_KEY_AB, 8, false},   {ODJ_LIBRARY_KEY_ABM, 8, true},  {ODJ_LIBRARY_KEY_B, 11, false},
    {ODJ_LIBRARY_KEY_BM, 11, true},   {ODJ_LIBRARY_KEY_BB, 10, false}, {ODJ_LIBRARY_KEY_BBM, 10, true},
    {ODJ_LIBRARY_KEY_C, 0, false},    {ODJ_LIBRARY_KEY_CM, 0, true},   {ODJ_LIBRARY_KEY_D, 2, false},
    {ODJ_LIBRARY_KEY_DM, 2, true},    {ODJ_LIBRARY_KEY_DB, 1, false},  {ODJ_LIBRARY_KEY_DBM, 1, true},
    {ODJ_LIBRARY_KEY_E, 4, false},    {ODJ_LIBRARY_KEY_EM, 4, true},   {ODJ_LIBRARY_KEY_EB, 3, false},
    {ODJ_LIBRARY_KEY_EBM, 3, true},   {ODJ_LIBRARY_KEY_F, 5, false},   {ODJ_LIBRARY_KEY_FM, 5, true},
    {ODJ_LIBRARY_KEY_FS, 6, false},   {ODJ_LIBRARY_KEY_FSM, 6, true},  {ODJ_LIBRARY_KEY_G, 7, false},
    {ODJ_LIBRARY_KEY_GM, 7, true},    {ODJ_LIBRARY_KEY_ANY, 0, false},
};
static_assert(std::size(kTonics) == ODJ_LIBRARY_KEY_COUNT);
// Runs at compile time: a key inserted or moved in the enum stops the build instead of giving
// songs the wrong tonic.
constexpr bool tonics_in_key_order() {
    for (int i = 0; i < ODJ_LIBRARY_KEY_COUNT; ++i)
        if (kTonics[i].key != i) return false;
    return true;
}
static_assert(tonics_in_key_order());

// A four-bar progression, one chord a bar: its root above the tonic and whether it is minor.
struct chord_t {
    int root;
    bool minor;
};
constexpr chord_t kMajorBars[4] = {{0, false}, {7, false}, {9, true}, {5, false}};   // I V vi IV
constexpr chord_t kMinorBars[4] = {{0, true}, {8, false}, {3, false}, {10, false}};  // i VI III VII

// Equal temperament around note 69 at 440 Hz: twelve notes up doubles the frequency, so note 81 is
// 880 Hz and note 57 is 220 Hz.
double note_hz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// Levels, kept so that everything at once stays below full scale. The kick's click is the one sharp
// edge of the song: it marks the beat to the sample.
constexpr float kClick = 0.42f, kKick = 0.45f, kHat = 0.05f, kBass = 0.15f, kChordNote = 0.03f;

// Two channels of float samples, all voices added into them.
struct mix_t {
    std::vector<float> left, right;
    int64_t frames() const { return int64_t(left.size()); }
    // Frames outside the song are dropped, which lets a kick or a chord that starts near the end
    // run past it without a length check in each voice.
    void add(int64_t at, float l, float r) {
        if (at < 0 || at >= frames()) return;
        left[size_t(at)] += l;
        right[size_t(at)] += r;
    }
};

void add_kick(mix_t &mix, int64_t at) {
    double phase = 0.0;
    for (int64_t i = 0; i < int64_t(0.3 * kRate); ++i) {
        const double hz = 48.0 + 100.0 * std::exp(-double(i) / (0.025 * kRate));
        // The pitch falls from 148 Hz towards 48 Hz, so the phase is accumulated frame by frame;
        // computing it from the time and the current pitch would bend the sweep.
        phase += kTwoPi * hz / kRate;
        const double body = kKick * std::sin(phase) * std::exp(-double(i) / (0.10 * kRate));
        // At the first frame the body is still close to zero while the click is at its full 0.42,
        // so the jump falls on the beat's own sample. It decays to about a third in 0.7 ms.
        const double click = kClick * std::exp(-double(i) / (0.0007 * kRate));
        mix.add(at + i, float(body + click), float(body + click));
    }
}

// A fixed-seed generator, so the hats sound the same on every run.
struct noise_t {
    // Must not be zero: the shifts and exclusive-ors would then give zero for ever.
    uint32_t state = 0x2545f491u;
    float next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return float(state) / float(UINT32_MAX) * 2.0f - 1.0f;
    }
};

void add_hat(mix_t &mix, int64_t at, noise_t &noise) {
    float last = 0.0f;
    for (int64_t i = 0; i < int64_t(0.06 * kRate); ++i) {
        const float n = noise.next();
        // The difference of neighbouring noise values removes the low frequencies, leaving a hiss.
        // It can reach 2, so the peak is up to twice kHat.
        const float v = kHat * (n - last) * float(std::exp(-double(i) / (0.015 * kRate)));
        last = n;
        mix.add(at + i, 0.7f * v, v);
    }
}

// A tone with soft edges (no step anywhere that could pass for a kick).
void add_tone(mix_t &mix, int64_t from, int64_t to, double hz, float level, float pan) {
    const double edge = 0.01 * kRate;
    for (int64_t i = 0; from + i < to; ++i) {
        // Rises from 0 over the first 10 ms and falls over the last 10 ms; a tone shorter than 20
        // ms never reaches full level.
        const double fade = std::min({1.0, double(i) / edge, double(to - from - i) / edge});
        const double t = double(i) / kRate;
        const double v = level * fade * (std::sin(kTwoPi * hz * t) + 0.25 * std::sin(kTwoPi * 2.0 * hz * t));
        // A pan of 0.3 scales the left side by 0.7 and the right by 1.3; a negative pan leans
        // left.
        mix.add(from + i, float(v * (1.0f - pan)), float(v * (1.0f + pan)));
    }
}

bool recipe_is_sound(const starter_song_recipe_t &s) {
    if (!s.title || !*s.title || !s.artist || !*s.artist) return false;
    // Written as negated ranges so that a NaN, which fails every comparison, is refused as well.
    // The lower tempo limit also keeps the beat formula from dividing by zero.
    if (!(s.bpm >= 40.0f && s.bpm <= 250.0f) || !(s.seconds >= 4.0 && s.seconds <= 600.0)) return false;
    if (int(s.key) < 0 || int(s.key) >= ODJ_LIBRARY_KEY_COUNT) return false;
    // Rounded exactly as in render, so a first beat or cue accepted here lies inside the rendered
    // song.
    const auto frames = int64_t(std::llround(s.seconds * kRate));
    if (s.first_beat_sample < 0 || s.first_beat_sample >= frames) return false;
    if (s.cue_count < 0 || s.cue_count > STARTER_SONG_MAX_CUES) return false;
    for (int i = 0; i < s.cue_count; ++i)
        if (s.cue_samples[size_t(i)] < 0 || s.cue_samples[size_t(i)] >= frames) return false;
    return true;
}

// Expects a recipe that has passed recipe_is_sound. Frames before the first beat stay silent.
mix_t render(const starter_song_recipe_t &recipe) {
    mix_t mix;
    const auto frames = size_t(std::llround(recipe.seconds * kRate));
    mix.left.assign(frames, 0.0f);
    mix.right.assign(frames, 0.0f);
    const key_tonic_t tonic = kTonics[recipe.key];
    const chord_t *bars = tonic.minor ? kMinorBars : kMajorBars;
    noise_t noise;
    for (int64_t beat = 0; starter_song_beat_sample(recipe, beat) < mix.frames(); ++beat) {
        const int64_t at = starter_song_beat_sample(recipe, beat), next = starter_song_beat_sample(recipe, beat + 1);
        // Hat and bass start halfway between kicks. At 120 BPM that is 0.25 s after the beat, and
        // the bass lasts 45% of a beat, 0.225 s, ending 25 ms before the next kick.
        const int64_t off = (at + next) / 2;
        // Four beats share a chord and the pattern repeats after sixteen: beat 21 is in bar 5,
        // which takes chord 1.
        const chord_t chord = bars[(beat / 4) % 4];
        // Wrapping keeps the root within one octave: in A minor the second bar gives (9 + 8) % 12
        // = 5, which is F.
        const int root = (tonic.pitch_class + chord.root) % 12;
        add_kick(mix, at);
        add_hat(mix, off, noise);
        add_tone(mix, off, off + (next - at) * 9 / 20, note_hz(36 + root), kBass, 0.0f);
        if (beat % 4 == 0) {
            // The chord holds for the bar, its notes spread a little across the two sides.
            const int64_t bar_end = starter_song_beat_sample(recipe, beat + 4);
            const int third = chord.minor ? 3 : 4;
            for (const auto &[step, pan] : {std::pair{0, -0.3f}, std::pair{third, 0.3f}, std::pair{7, 0.0f}})
                add_tone(mix, at, bar_end, note_hz(60 + root + step), kChordNote, pan);
        }
    }
    // The song stops without a click of its own.
    const auto tail = std::min(mix.frames(), int64_t(0.005 * kRate));
    // Counts back from the last frame, which gets gain 0; the gain rises towards 1 at the start of
    // the tail.
    for (int64_t i = 0; i < tail; ++i) {
        const float g = float(i) / float(tail);
        mix.left[size_t(mix.frames() - 1 - i)] *= g;
        mix.right[size_t(mix.frames() - 1 - i)] *= g;
    }
    return mix;
}

// Writes the low byte first whatever the machine's byte order: 44100 (0xAC44) in four bytes
// becomes 44 AC 00 00.
void put_le(std::vector<uint8_t> &out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// Clamping comes first, since a value beyond full scale would not fit in 16 bits. The result spans
// -32767 to 32767.
int16_t to_pcm16(float v) { return int16_t(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f)); }

// unique_ptr does not call its deleter on null, so a failed fopen never reaches fclose.
struct file_closer {
    void operator()(std::FILE *f) const { std::fclose(f); }
};

}  // namespace

// Each position is computed from the beat number, so rounding does not add up. At 44100 Hz and 128
// BPM a beat is 20671.875 frames: beat 8 falls on 165375, whereas adding a rounded 20672 eight
// times would give 165376.
int64_t starter_song_beat_sample(const starter_song_recipe_t &recipe, int64_t beat) {
    return recipe.first_beat_sample + std::llround(double(beat) * 60.0 * kRate / double(recipe.bpm));
}

std::string starter_song_file(const starter_song_recipe_t &recipe) {
    std::string name = std::string(recipe.artist ? recipe.artist : "") + " - " + (recipe.title ? recipe.title : "");
    // A slash in a title would otherwise name a folder: "A/B" becomes "A-B". Recipes with the same
    // artist and title share one file name.
    std::replace(name.begin(), name.end(), '/', '-');
    return "/media/internal/music/" + name + ".wav";
}

starter_song_result_t starter_song_write_wav(const starter_song_recipe_t &recipe, const std::string &path) {
    if (!recipe_is_sound(recipe)) return STARTER_SONG_BAD_RECIPE;
    const mix_t mix = render(recipe);
    const auto data_bytes = uint32_t(mix.frames() * 4);
    std::vector<uint8_t> bytes;
    bytes.reserve(44 + data_bytes);
    for (char c : std::string_view("RIFF")) bytes.push_back(uint8_t(c));
    // The RIFF size leaves out its own 8 leading bytes, hence 36 rather than the full 44 of the
    // header.
    put_le(bytes, 36 + data_bytes, 4);
    for (char c : std::string_view("WAVEfmt ")) bytes.push_back(uint8_t(c));
    // The format block is 16 bytes: format, channels, frame rate, bytes per second, bytes per
    // frame and bits per sample. The 4 bytes per frame are two channels of two bytes and must
    // agree with data_bytes above.
    put_le(bytes, 16, 4);
    put_le(bytes, 1, 2);  // PCM
    put_le(bytes, 2, 2);
    put_le(bytes, STARTER_SONG_RATE, 4);
    put_le(bytes, STARTER_SONG_RATE * 4, 4);
    put_le(bytes, 4, 2);
    put_le(bytes, 16, 2);
    for (char c : std::string_view("data")) bytes.push_back(uint8_t(c));
    put_le(bytes, data_bytes, 4);
    for (int64_t i = 0; i < mix.frames(); ++i) {
        put_le(bytes, uint16_t(to_pcm16(mix.left[size_t(i)])), 2);
        put_le(bytes, uint16_t(to_pcm16(mix.right[size_t(i)])), 2);
    }
    // The song is written next to its final name and renamed when complete, so a failed write
    // never leaves a partial file under that name.
    const std::string beside = path + ".part";
    {
        const std::unique_ptr<std::FILE, file_closer> f(std::fopen(beside.c_str(), "wb"));
        // fwrite may only fill a buffer, so the flush is checked too; a full disk can show up
        // there first.
        if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f.get()) != bytes.size() || std::fflush(f.get()) != 0) {
            std::remove(beside.c_str());
            return STARTER_SONG_WRITE_FAILED;
        }
    }
    if (std::rename(beside.c_str(), path.c_str()) != 0) {
        std::remove(beside.c_str());
        return STARTER_SONG_WRITE_FAILED;
    }
    return STARTER_SONG_STORED;
}

starter_song_result_t starter_song_add(const starter_song_recipe_t &recipe, char (&id)[ODJ_LIBRARY_ID_SIZE]) {
    // Cleared before anything can fail, so the id is empty on every result but
    // STARTER_SONG_STORED.
    id[0] = '\0';
    if (!recipe_is_sound(recipe)) return STARTER_SONG_BAD_RECIPE;
    const std::string file = starter_song_file(recipe);
    const std::string path = odj_path(file);
    // The result is not checked here; if the folder is absent, opening the file fails and the
    // caller gets STARTER_SONG_WRITE_FAILED.
    odj_fs_mkdir_p(std::filesystem::path(path).parent_path().c_str());
    if (const starter_song_result_t written = starter_song_write_wav(recipe, path); written != STARTER_SONG_STORED)
        return written;
    demo_song_facts_t facts;
    facts.title = recipe.title;
    facts.artist = recipe.artist;
    facts.genre = recipe.genre ? recipe.genre : "";
    facts.bpm = recipe.bpm;
    facts.first_beat_sample = int(recipe.first_beat_sample);
    facts.key = recipe.key;
    // Only the first cue_count entries are cues; the rest of the array is left out.
    facts.cue_samples.assign(recipe.cue_samples.begin(), recipe.cue_samples.begin() + recipe.cue_count);
    std::string stored;
    // The importer gets the console's path, not the rooted one used for writing, and runs only
    // once the WAV is complete.
    if (demo_song_import(file.c_str(), facts, &stored) != demo_song_import_result_t::stored)
        return STARTER_SONG_IMPORT_FAILED;
    std::snprintf(id, sizeof id, "%s", stored.c_str());
    return STARTER_SONG_STORED;
}
