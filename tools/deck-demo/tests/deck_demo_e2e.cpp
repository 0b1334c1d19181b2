// The first sound, end to end on the console simulator: a song the test puts in the library plays
// on deck 1 through the working preset, started with PLAY on the panel, and is heard at analog out
// 1 at the level the fader and the chains give; NAV + PLAY twice records a take that lands in the
// library with its waveform files. The simulator runs in lockstep, so nothing here depends on the
// machine's speed, and it must report no missed audio cycle.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/library/odj_library_library.h"
#include "oxeldj/library/odj_library_song.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_settings.h"
#include "signal/decode_fixture_files.h"
#include "sim_test_audio.h"
#include "sim_test_library.h"
#include "sim_test_run.h"
#include "support/odj_test_root.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRate = 44100;
constexpr double kToneHz = 441.0;  // a period of exactly 100 samples
constexpr double kToneLevel = 0.5;
constexpr int kFaderPosition = 64;  // channel 1 fader, 0 being the top of its travel

// A 16-bit stereo tone, both channels alike.
void write_tone(const std::string &path, double seconds) {
    std::vector<int16_t> samples;
    for (int i = 0; i < int(seconds * kRate); ++i) {
        const auto v =
            int16_t(std::lround(kToneLevel * 32767.0 * std::sin(2 * std::numbers::pi * kToneHz * i / kRate)));
        samples.insert(samples.end(), {v, v});
    }
    fs::create_directories(fs::path(path).parent_path());
    odj_decode_test::write_wav(path, samples, 2);
}

// The amplitude of the tone in `x` and what is left once that tone is taken out (RMS).
struct ToneFit {
    double amplitude, residual;
};
ToneFit fit_tone(const std::vector<double> &x, size_t from, size_t count) {
    const double w = 2 * std::numbers::pi * kToneHz / kRate;
    double s = 0, c = 0;
    for (size_t i = 0; i < count; ++i) {
        s += x[from + i] * std::sin(w * double(i));
        c += x[from + i] * std::cos(w * double(i));
    }
    const double a = 2 * s / double(count), b = 2 * c / double(count);
    double rest = 0;
    for (size_t i = 0; i < count; ++i) {
        const double e = x[from + i] - (a * std::sin(w * double(i)) + b * std::cos(w * double(i)));
        rest += e * e;
    }
    return {std::hypot(a, b), std::sqrt(rest / double(count))};
}

class DeckDemoOnSimulator : public OdjRootTest {};

TEST_F(DeckDemoOnSimulator, ASongPlaysAtAnalogOutOneAndARecordedTakeLandsInTheLibrary) {
    // Key lock off: at pitch 1 the deck then plays the song's own samples.
    ASSERT_EQ(odj_settings_init(), ODJ_ERROR_OKAY);
    ASSERT_EQ(odj_setting_set_bool(ODJ_SETTING_DECK_STRETCH_OVERRIDE, true), ODJ_ERROR_OKAY);
    ASSERT_EQ(odj_library_open_db(), ODJ_HEALTH_STATUS_OKAY);
    const std::string tone = "/media/internal/music/tone.wav";
    write_tone(odj_path(tone), 30.0);
    odj_library_song_graph_ptr song(odj_library_create_file_import_song_graph(tone.c_str()));
    ASSERT_TRUE(song);
    std::snprintf(song->catalog->artist, sizeof song->catalog->artist, "Test");
    std::snprintf(song->catalog->title, sizeof song->catalog->title, "Tone");
    song->audio->av_sample_rate = kRate;
    song->audio->av_channel_count = 2;
    song->audio->duration_pcm = 30 * kRate;
    song->audio->duration_sec = 30.0;
    song->performance->sample_length = 30 * kRate;
    song->performance->bpm = 120.0f;
    ASSERT_EQ(odj_library_store_song_graph(song.get(), odj_library_db()), ODJ_ERROR_OKAY);
    const std::string library = odj_library_config_get_current_library_id();
    ASSERT_EQ(odj_library_add_song_link(library.c_str(), song.get(), odj_library_db()), ODJ_HEALTH_STATUS_OKAY);
    const std::string song_id = song->entity_id;
    (void)odj_library_close_db();

    // Load (a second of manager steps), play, record a second, then the take is saved and the
    // program ends by itself: the last wait is far longer than any machine takes to save it, and
    // the run ends as soon as the program does.
    const std::string script = root() + "/gestures.txt", out = root() + "/out.wav", err = root() + "/stderr.txt";
    const std::string toggle_record = "press NAV\nwait 50\npress PLAY\nwait 50\nrelease PLAY\nwait 50\nrelease NAV\n";
    std::ofstream(script) << "fader CH1 " << kFaderPosition << "\nfader XF 0\nwait 2000\n"
                          << "press PLAY\nwait 50\nrelease PLAY\nwait 1500\n"
                          << toggle_record << "wait 1000\n"
                          << toggle_record << "wait 600000\n";
    const std::string cmd = std::string("exec '") + ODJ_CONSOLE_SIM_EXE + "' --root '" + root() +
                            "' --headless --script '" + script + "' --audio-out '" + out + "' -- '" +
                            ODJ_DECK_DEMO_EXE + "' " + song_id + " 2>'" + err + "'";
    ASSERT_EQ(sim_test_run({"/bin/sh", "-c", cmd}), 0);

    const auto [missed, cycles] = sim_test_missed_cycles(err);
    ASSERT_GT(cycles, 0) << "the run reports its audio cycles";
    EXPECT_EQ(missed, 0);

    // The tone at analog out 1: its own frequency, nothing else, at the chains' level.
    const std::vector<double> left = sim_test_read_out_left(out);
    size_t first = 0;
    while (first < left.size() && std::fabs(left[first]) < 1e-6) ++first;
    ASSERT_LT(first + 2 * kRate, left.size()) << "two seconds of sound";
    const ToneFit fit = fit_tone(left, first + kRate / 4, kRate);  // past the fade-in of the start
    const double want = kToneLevel * sim_test_deck_gain(1, kFaderPosition);
    EXPECT_NEAR(fit.amplitude, want, 0.02 * want);
    EXPECT_LT(fit.residual, 0.01 * want);

    // The take: a WAV file, a song row by the recorder's artist, linked into the library and in the
    // browse table, and both waveform files.
    EXPECT_TRUE(fs::exists(odj_path("/media/internal/recordings/recording_001.wav")));
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(odj_path(ODJ_LIBRARY_DB_PATH).c_str(), &db), SQLITE_OK);
    const std::string take = sim_test_recorded_take(db);
    EXPECT_EQ(sim_test_sql_text(db, "SELECT title FROM Menu_Query WHERE song_entity_id = '" + take + "'"),
              "recording_001");
    EXPECT_TRUE(sim_test_take_landed(db, library, take)) << take;
    sqlite3_close(db);
}

}  // namespace
