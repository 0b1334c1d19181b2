// The DJ's road, end to end on the console simulator in lockstep: a library of generated songs by
// two artists (beat grids, stored cue points); oxel-dj boots; the browser opens with NAV, Artists,
// a song goes to deck 1 (FN 1 on its row); PLAY with channel 1 up plays it at output 1 at the
// fader's level; hot cue 0 (NAV held, TONE 1 pressed) jumps on the beat to the stored cue; a loop
// repeats its stretch; a song at another tempo goes to deck 2 (FN 3) and plays at deck 1's tempo
// (sync is preferred from the start) while its sync page shows SYNC; the record toggle (NAV held,
// PLAY) makes a take that lands in the library. Nothing depends on the machine's speed, and no
// audio cycle may be missed.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "demo_song_import.h"
#include "dj_sim_run.h"
#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/library/odj_library_library.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_settings.h"
#include "signal/decode_fixture_files.h"
#include "sim_test_audio.h"
#include "sim_test_frames.h"
#include "sim_test_library.h"
#include "sim_test_run.h"
#include "starter_song.h"
#include "support/odj_test_root.h"

namespace {

namespace fs = std::filesystem;
using sim_test::Frame;

constexpr int kRate = STARTER_SONG_RATE;

// Song A (deck 1) and song B (deck 2, faster: it follows deck 1's tempo).
// A's grid starts at its first sample: the decks quantise jumps on a grid counted from there.
const starter_song_recipe_t kSongA{
    "Alpha One", "Alpha", "House", 120.0f, ODJ_LIBRARY_KEY_AM, 40.0, 0, 2, {16 * 22050, 32 * 22050}};
const starter_song_recipe_t kSongB{"Beta One", "Beta", "House", 126.0f, ODJ_LIBRARY_KEY_CM, 40.0, 0, 1, {0}};

// Song A's file with a quiet sweep rising through it, so that no two stretches of it sound alike
// (the generated music repeats bar for bar) and the test can tell where in the song it is. Then
// it goes into the library with the recipe's grid and cue points. Its entity id, or "".
std::string add_marked_song(const starter_song_recipe_t &recipe) {
    const std::string file = starter_song_file(recipe), path = odj_path(file);
    fs::create_directories(fs::path(path).parent_path());
    if (starter_song_write_wav(recipe, path) != STARTER_SONG_STORED) return "";
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples((bytes.size() - 44) / 2);
    std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);
    double phase = 0;
    for (size_t frame = 0; frame < samples.size() / 2; ++frame) {
        const double hz = 200.0 + 4000.0 * double(frame) / double(samples.size() / 2);
        phase += 2 * std::numbers::pi * hz / kRate;
        const double mark = 0.05 * std::sin(phase) * 32767.0;
        for (int c = 0; c < 2; ++c) {
            int16_t &v = samples[2 * frame + size_t(c)];
            v = int16_t(std::clamp(std::lround(v + mark), -32768L, 32767L));
        }
    }
    if (!odj_decode_test::write_wav(path, samples, 2)) return "";
    demo_song_facts_t facts;
    facts.title = recipe.title;
    facts.artist = recipe.artist;
    facts.genre = recipe.genre;
    facts.bpm = recipe.bpm;
    facts.first_beat_sample = int(recipe.first_beat_sample);
    facts.key = recipe.key;
    facts.cue_samples.assign(recipe.cue_samples.begin(), recipe.cue_samples.begin() + recipe.cue_count);
    std::string id;
    return demo_song_import(file.c_str(), facts, &id) == demo_song_import_result_t::stored ? id : "";
}

// Where in `song` the output from `at` on plays (pitch 1): the song position whose next `n`
// samples, times `gain`, best match the output's, searched in [from, to); and the RMS misfit.
struct Match {
    long position = -1;
    double misfit = 1e9;
};
Match locate(const std::vector<double> &out, size_t at, const std::vector<double> &song, double gain, long from,
             long to, size_t n = 512) {
    Match best;
    if (at + n > out.size()) return best;
    for (long p = std::max(0L, from); p < to && size_t(p) + n <= song.size(); ++p) {
        double e = 0;
        for (size_t i = 0; i < n && e < best.misfit * best.misfit * double(n); ++i) {
            const double d = out[at + i] - gain * song[size_t(p) + i];
            e += d * d;
        }
        const double rms = std::sqrt(e / double(n));
        if (rms < best.misfit) best = {p, rms};
    }
    return best;
}

// Whether the output from `at` for `n` samples is the song from `position` on, times `gain`.
bool plays_from(const std::vector<double> &out, size_t at, const std::vector<double> &song, double gain, long position,
                size_t n, double tolerance) {
    if (position < 0 || at + n > out.size() || size_t(position) + n > song.size()) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::fabs(out[at + i] - gain * song[size_t(position) + i]) > tolerance) return false;
    return true;
}

// The period, in samples, of the strongest beat in `n` samples of `x` from `from`: the lag between
// 0.3 and 0.6 s (100-200 BPM) at which the sound's loudness best repeats.
double kick_period(const std::vector<double> &x, size_t from, size_t n) {
    constexpr size_t hop = 64;
    std::vector<double> energy;
    for (size_t at = from; at + hop <= from + n && at + hop <= x.size(); at += hop) {
        double e = 0;
        for (size_t i = 0; i < hop; ++i) e += x[at + i] * x[at + i];
        energy.push_back(e);
    }
    double mean = 0;
    for (double e : energy) mean += e;
    mean /= double(energy.size());
    size_t best_lag = 0;
    double best = -1;
    for (size_t lag = size_t(0.3 * kRate) / hop; lag <= size_t(0.6 * kRate) / hop && lag < energy.size(); ++lag) {
        double c = 0;
        for (size_t i = 0; i + lag < energy.size(); ++i) c += (energy[i] - mean) * (energy[i + lag] - mean);
        c /= double(energy.size() - lag);
        if (c > best) best = c, best_lag = lag;
    }
    return double(best_lag * hop);
}

// The start of the first stretch from `from` on that sounds for `samples` samples without a pause
// of a tenth of a second; x.size() if none.
size_t sounding_from(const std::vector<double> &x, size_t from, size_t samples) {
    size_t start = from, quiet = 0;
    for (size_t i = from; i < x.size(); ++i) {
        if (std::fabs(x[i]) >= 1e-5) {
            quiet = 0;
            if (i + 1 - start >= samples) return start;
        } else if (++quiet == kRate / 10) {
            start = i + 1;
        } else if (quiet > kRate / 10) {
            start = i + 1;
        }
    }
    return x.size();
}

// The first index from `from` on where `x` has been silent for `samples` samples; x.size() if never.
size_t silence_after(const std::vector<double> &x, size_t from, size_t samples) {
    size_t quiet = 0;
    for (size_t i = from; i < x.size(); ++i) {
        quiet = std::fabs(x[i]) < 1e-5 ? quiet + 1 : 0;
        if (quiet == samples) return i + 1 - samples;
    }
    return x.size();
}

class DjsRoadOnSimulator : public OdjRootTest {};

TEST_F(DjsRoadOnSimulator, BrowseLoadPlayCueLoopSyncAndRecord) {
    // Key lock off: at pitch 1 a deck plays the song's own samples, and a synced deck's tempo is
    // heard as its rate.
    ASSERT_EQ(odj_settings_init(), ODJ_ERROR_OKAY);
    ASSERT_EQ(odj_setting_set_bool(ODJ_SETTING_DECK_STRETCH_OVERRIDE, true), ODJ_ERROR_OKAY);
    ASSERT_EQ(odj_library_open_db(), ODJ_HEALTH_STATUS_OKAY);
    char id_b[ODJ_LIBRARY_ID_SIZE] = {};
    ASSERT_FALSE(add_marked_song(kSongA).empty());
    ASSERT_EQ(starter_song_add(kSongB, id_b), STARTER_SONG_STORED);
    const std::string library = odj_library_config_get_current_library_id();
    (void)odj_library_close_db();
    const std::vector<double> song_a = sim_test_read_wav_left(odj_path(starter_song_file(kSongA)), 2);
    ASSERT_GT(song_a.size(), size_t(30 * kRate));

    using dj_sim::tap, dj_sim::with_nav;
    // Start-up leaves the browser open on its root menu: Artists is its second row.
    std::string gestures = "fader CH1 255\nfader CH2 255\nfader XF 0\nwait 1500\nsnap boot\n";
    gestures += "turn JOG 4\nwait 300\n" + tap("JOG") + "wait 600\nsnap artists\n";
    gestures += tap("FN1") + "wait 3000\nsnap loaded\n";  // Alpha's song to deck 1
    gestures += "fader CH1 0\nwait 100\n" + tap("PLAY") + "wait 3000\nsnap playing\n";
    gestures += with_nav("TONE1") + "wait 3000\n";                          // hot cue 0
    gestures += tap("FN1") + tap("FN1") + "wait 300\nsnap loop-page\n";     // trim, loop
    gestures += tap("TONE1") + "wait 9000\nsnap looping\n" + tap("TONE1");  // loop on, off
    gestures += tap("NAV") + "wait 600\nturn JOG 4\nwait 300\nsnap artists-again\n";
    gestures += tap("FN3") + "wait 3000\n";  // Beta's song to deck 2
    gestures += "fader CH1 255\nfader XF 255\nfader CH2 0\nwait 100\n" + tap("PLAY") + "wait 3000\n";
    gestures += tap("FN3") + tap("FN3") + tap("FN3") + "wait 300\nsnap sync-page\n";
    gestures += with_nav("PLAY") + "wait 2000\n" + with_nav("PLAY") + "wait 600000\n";
    const dj_sim::Run run = dj_sim::Run::start(root(), gestures);
    const pid_t sim = run.pid;
    const std::string &frames = run.frames, &out = run.out, &err = run.err;
    // The script ends in a long wait: the run is ended once the take is in the library (or the
    // program has ended by itself, which fails below).
    std::string take;
    const std::string library_db = odj_path(ODJ_LIBRARY_DB_PATH);
    for (int w = 0; take.empty() && waitpid(sim, nullptr, WNOHANG) == 0; ++w) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        sqlite3 *db = nullptr;
        if (sqlite3_open_v2(library_db.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(db, 1000);
            take = sim_test_recorded_take(db);
            if (!sim_test_take_landed(db, library, take)) take.clear();  // not whole yet
        }
        sqlite3_close(db);
    }
    kill(sim, SIGTERM);
    EXPECT_EQ(sim_test_wait(sim, std::chrono::seconds(60)), 0) << "ended by the test, as asked";

    const auto [missed, cycles] = sim_test_missed_cycles(err);
    ASSERT_GT(cycles, 0) << "the run reports its audio cycles";
    EXPECT_EQ(missed, 0);
    ASSERT_FALSE(take.empty()) << "the take landed in the library, linked, browsable, with both waveform files";

    // ---- The screen ----------------------------------------------------------------------------
    auto snap = [&](const char *name) {
        const Frame f = sim_test::read_png(frames + "/" + name + ".png");
        EXPECT_FALSE(f.grey.empty()) << name;
        return f;
    };
    const Frame boot = snap("boot"), artists = snap("artists"), loaded = snap("loaded"), sync_page = snap("sync-page");
    if (boot.grey.empty() || artists.grey.empty() || loaded.grey.empty() || sync_page.grey.empty()) return;
    // The browser's root menu in its column at the right; the artist menu wider.
    EXPECT_GT(sim_test::lit_pixels(boot, 84, 8, 128, 59), 300) << sim_test::as_text(boot);
    EXPECT_GT(sim_test::lit_pixels(artists, 52, 8, 128, 64), 300) << sim_test::as_text(artists);
    // Deck 1 loaded: station 1 fills the top with its page and waveform, the browser is gone.
    EXPECT_GT(sim_test::lit_pixels(loaded, 0, 9, 128, 35), 300) << sim_test::as_text(loaded);
    // Deck 2's sync page, along the screen's bottom edge, shows SYNC: sync is on for both decks. The
    // sprite's text rows are compared (its frame's top row lies above the page, its bottom one below
    // the screen).
    EXPECT_EQ(dj_sim::best_sprite_misfit(sync_page, ODJ_UI_ASSET_DJ_SYNC, 0, 50, 24, 64, 1, 6), 0)
        << sim_test::as_text(sync_page);
    EXPECT_GT(dj_sim::best_sprite_misfit(sync_page, ODJ_UI_ASSET_DJ_NOSYNC, 0, 50, 24, 64, 1, 6), 0);

    // ---- The sound -----------------------------------------------------------------------------
    const std::vector<double> left = sim_test_read_out_left(out);
    const double g1 = sim_test_deck_gain(1, 0);
    const double tolerance = 0.002 * g1 + 2e-6;
    const size_t first = sounding_from(left, 0, kRate);
    ASSERT_LT(first + 10 * kRate, left.size()) << "deck 1 is heard";
    // Deck 1 plays song A from where it stood, at the fader's level (past the start's fade-in).
    const size_t from = first + kRate / 4;
    const Match start = locate(left, from, song_a, g1, 0, 5 * kRate);
    ASSERT_LT(start.misfit, tolerance) << "song A at output 1";
    // It plays on, sample for sample, until hot cue 0 jumps.
    size_t jump = from;
    while (jump < left.size() && size_t(start.position) + (jump - from) < song_a.size() &&
           std::fabs(left[jump] - g1 * song_a[size_t(start.position) + (jump - from)]) <= tolerance)
        ++jump;
    EXPECT_GT(jump, first + 2 * kRate) << "plays whole until the hot cue";
    const long before_jump = start.position + long(jump - from);
    const long cue = long(kSongA.cue_samples[0]), beat = long(std::lround(60.0 * kRate / kSongA.bpm));
    const size_t after = jump + 2048;  // past the jump's short cross-fade
    const Match landed = locate(left, after, song_a, g1, cue - beat, cue + 2 * beat);
    ASSERT_LT(landed.misfit, tolerance) << "after the hot cue the song plays from its cue on";
    const long at_jump = landed.position - 2048;
    EXPECT_EQ(at_jump, cue) << "lands on the cue";
    // Quantised: it leaves on the next eighth of a bar (the deck's quantize value).
    const long eighth = beat / 2, off_grid = before_jump % eighth;
    EXPECT_LT(std::min(off_grid, eighth - off_grid), 64) << "leaves at " << before_jump;
    EXPECT_TRUE(plays_from(left, after, song_a, g1, landed.position, kRate, tolerance));

    // The loop: the song plays on from the cue until the loop's end sends it back to its start,
    // again and again. Followed block by block: where a block is not the song's next, it is looked
    // for in the whole song (a block that is no stretch of the song, a cross-fade, is passed over).
    struct Wrap {
        size_t at;      // output sample
        long from, to;  // song positions
    };
    std::vector<Wrap> wraps;
    constexpr size_t block = 512;
    long position = landed.position;
    for (size_t i = after; i + block <= left.size() && wraps.size() < 2; i += block, position += long(block)) {
        if (plays_from(left, i, song_a, g1, position, block, tolerance)) continue;
        const Match found = locate(left, i, song_a, g1, 0, long(song_a.size()), block);
        if (found.misfit > tolerance) continue;
        if (found.position < position) wraps.push_back({i, position, found.position});
        position = found.position;
    }
    ASSERT_EQ(wraps.size(), 2u) << "the loop goes round twice";
    const long length = wraps[0].from - wraps[0].to;
    EXPECT_LT(std::labs(length - std::lround(double(length) / beat * 4) * beat / 4), 64)
        << "a loop of whole quarter beats: " << length;
    EXPECT_LT(std::labs(wraps[1].to - wraps[0].to), long(block)) << "back to the same start";
    EXPECT_LT(std::labs(long(wraps[1].at - wraps[0].at) - length), long(block)) << "after the loop's length";
    const size_t end1 = wraps[1].at;

    // Deck 2 alone (channel 1 closed, the crossfader on side B): song B at deck 1's tempo. Its kicks
    // come a beat of 120 BPM apart, not of its own 126.
    const size_t gap = silence_after(left, end1, kRate / 20);
    const size_t deck2_from = sounding_from(left, gap, kRate);
    ASSERT_LT(deck2_from + 4 * kRate, left.size()) << "deck 2 is heard after deck 1 is closed";
    const double lag = kick_period(left, deck2_from + kRate / 2, size_t(3 * kRate));
    EXPECT_NEAR(lag, 60.0 * kRate / kSongA.bpm, 200.0) << "deck 2 follows deck 1's tempo";
}

}  // namespace
