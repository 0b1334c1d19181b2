// A deck's waveforms end to end on the console simulator, in lockstep: a click track at 120 BPM
// with a beat grid and two cue points is put in the library with its waveform files, loaded on
// deck 1 of waveform-demo, played with PLAY and looped with TONE 1. The test checks the snapped
// frames: the thumbnail, the zoom bar, the cue flag, the alert strip before the song's start, the
// clicks under the beat ticks, the waveform moving while the song plays, the loop's line and the
// nudge arrow of a jog turn.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "oxeldj/library/odj_library_cuepoint.h"
#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/library/odj_library_library.h"
#include "oxeldj/library/odj_library_song.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/signal/pipeline/node/analysis/waveform/odj_waveform_maker.h"
#include "oxeldj/signal/pipeline/node/audio/odj_library_decode_node.h"
#include "oxeldj/system/odj_fs.h"
#include "oxeldj/system/odj_settings.h"
#include "signal/decode_fixture_files.h"
#include "sim_test_frames.h"
#include "sim_test_run.h"
#include "support/odj_test_root.h"

namespace fs = std::filesystem;

namespace sim_test {

namespace {

constexpr int kRate = 44100;
constexpr int kSeconds = 20;
constexpr int kBeat = kRate / 2;  // 120 BPM
// The station's scale: zoom 1.5, one pixel is 384 samples, the play head at column 64.
constexpr double kSamplesPerPixel = 1.5 * 256;
constexpr int kHeadColumn = 64;
constexpr int kIntroCue = 13230;  // 0.3 s: right of the head while the deck stands at the start

// Screen rows of the demo's station.
constexpr int kThumbTop = 0, kThumbBottom = 10;
constexpr int kCueTop = 15, kCueBottom = 27;
constexpr int kWaveTop = 27, kWaveBottom = 57;
constexpr int kLoopRow = 58;
constexpr int kTickRow = 62;

// A click on every beat, a longer one on every bar's first beat, silence between them.
void write_click_track(const std::string &path) {
    std::vector<int16_t> samples(size_t(kSeconds) * kRate * 2, 0);
    for (int beat = 0; beat * kBeat < kSeconds * kRate; ++beat) {
        const int len = beat % 4 == 0 ? 1200 : 600;
        for (int i = 0; i < len && beat * kBeat + i < kSeconds * kRate; ++i) {
            const double v = 0.9 * std::sin(2 * M_PI * 1000.0 * i / kRate) * (1.0 - double(i) / len);
            const auto s = int16_t(std::lround(v * 32767.0));
            samples[size_t(beat * kBeat + i) * 2] = samples[size_t(beat * kBeat + i) * 2 + 1] = s;
        }
    }
    fs::create_directories(fs::path(path).parent_path());
    odj_decode_test::write_wav(path, samples, 2);
}

// The song's two waveform files, made from one decode as the importer makes them.
void make_waveform_files(odj_library_song_t *song) {
    odj_fs_mkdir_p(odj_path(ODJ_WAVEFORM_PLAYBACK_DIR).c_str());
    odj_fs_mkdir_p(odj_path(ODJ_WAVEFORM_THUMB_DIR).c_str());
    song->analysis_state.store(ODJ_LIBRARY_ANALYSIS_STATE_RUNNING);
    odj_pipeline_node_ptr decoder(odj_new_library_decode_node(song));
    ASSERT_TRUE(decoder);
    const std::string id = song->entity_id;
    odj_pipeline_node_ptr playback(
        odj_new_waveform_maker(decoder.get(), odj_path(std::string(ODJ_WAVEFORM_PLAYBACK_DIR) + "/" + id).c_str(),
                               ODJ_WAVEFORM_PLAYBACK_SAMPLES_PER_POINT, 0.0f));
    odj_pipeline_node_ptr thumb(
        odj_new_waveform_maker(decoder.get(), odj_path(std::string(ODJ_WAVEFORM_THUMB_DIR) + "/" + id).c_str(),
                               odj_waveform_thumb_samples_per_point(int64_t(kSeconds) * kRate), 0.0f));
    ASSERT_TRUE(playback && thumb);
    while (song->analysis_state.load() == ODJ_LIBRARY_ANALYSIS_STATE_RUNNING) {
        odj_pipeline_node_update_wait(decoder.get());
        odj_pipeline_node_update_wait(playback.get());
        odj_pipeline_node_update_wait(thumb.get());
    }
    EXPECT_EQ(odj_close_waveform_maker(playback.get()), ODJ_ERROR_OKAY);
    EXPECT_EQ(odj_close_waveform_maker(thumb.get()), ODJ_ERROR_OKAY);
}

void store_cue(const char *performance_id, const char *name, int num, int64_t sample, bool loop) {
    odj_library_cuepoint_t *cue = odj_library_create_cuepoint_dto();
    std::snprintf(cue->performance_entity_id, sizeof cue->performance_entity_id, "%s", performance_id);
    std::snprintf(cue->name, sizeof cue->name, "%s", name);
    cue->num = num;
    cue->sample = sample;
    cue->is_loop = loop;
    cue->loop_len = loop ? 4 * kBeat : 0;
    EXPECT_EQ(odj_library_store_cuepoint(cue, odj_library_db()), ODJ_HEALTH_STATUS_OKAY);
    odj_library_free_cuepoint_dto(cue);
}

// The song in the library: its audio, a beat grid from sample 0 at 120 BPM, two cue points and
// both waveform files. Returns its entity id.
std::string put_song_in_library() {
    EXPECT_EQ(odj_library_open_db(), ODJ_HEALTH_STATUS_OKAY);
    const std::string file = "/media/internal/music/clicks.wav";
    write_click_track(odj_path(file));
    odj_library_song_graph_ptr song(odj_library_create_file_import_song_graph(file.c_str()));
    if (!song) return "";
    std::snprintf(song->catalog->artist, sizeof song->catalog->artist, "Test");
    std::snprintf(song->catalog->title, sizeof song->catalog->title, "Clicks");
    song->audio->av_sample_rate = kRate;
    song->audio->av_channel_count = 2;
    song->audio->duration_pcm = int64_t(kSeconds) * kRate;
    song->audio->duration_sec = kSeconds;
    song->performance->sample_length = kSeconds * kRate;
    song->performance->bpm = 120.0f;
    song->performance->has_beat_grid = true;
    song->performance->beat_grid_start_sample = 0;
    EXPECT_EQ(odj_library_store_song_graph(song.get(), odj_library_db()), ODJ_ERROR_OKAY);
    EXPECT_EQ(odj_library_add_song_link(odj_library_config_get_current_library_id(), song.get(), odj_library_db()),
              ODJ_HEALTH_STATUS_OKAY);
    store_cue(song->performance->entity_id, "Intro", 0, kIntroCue, false);
    store_cue(song->performance->entity_id, "Drop", 1, 8 * kBeat, true);
    make_waveform_files(song.get());
    const std::string id = song->entity_id;
    (void)odj_library_close_db();
    return id;
}

int differing_pixels(const Frame &a, const Frame &b, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += a.at(x, y) != b.at(x, y);
    return n;
}

// Lit pixels of one column between two rows.
int lit_in_column(const Frame &f, int x, int y0, int y1) { return lit_pixels(f, x, y0, x + 1, y1); }

}  // namespace

class WaveformDemoOnSimulator : public OdjRootTest {};

TEST_F(WaveformDemoOnSimulator, PlaysAndLoopsASongUnderItsWaveformsAndOverlays) {
    // The simulator and the program share the test's root: the song is put there.
    const std::string console_root = root(), frames = root() + "/frames";
    std::error_code ec;
    fs::create_directories(console_root + "/root", ec);
    fs::copy(ODJ_RES_DIR, console_root + "/root/res", fs::copy_options::recursive, ec);
    ASSERT_FALSE(ec) << "the built resources are needed: " << ODJ_RES_DIR;
    ASSERT_EQ(odj_settings_init(), ODJ_ERROR_OKAY);
    const std::string song_id = put_song_in_library();
    ASSERT_FALSE(song_id.empty());
    ASSERT_FALSE(HasFailure());

    const std::string script = root() + "/gestures.txt";
    std::ofstream(script) << "wait 3000\nsnap loaded\n"
                             "press PLAY\nwait 50\nrelease PLAY\nwait 1450\nsnap playing\n"
                             "press TONE1\nwait 50\nrelease TONE1\nwait 1000\nsnap looping\n"
                             "turn JOG 12\nwait 30\nsnap nudged\n";
    const std::string out = root() + "/out.txt";
    ASSERT_EQ(sim_test_run({ODJ_CONSOLE_SIM_EXE, "--root", console_root, "--headless", "--script", script, "--frames",
                            frames, "--", ODJ_WAVEFORM_DEMO_EXE, song_id},
                           out),
              0);
    std::stringstream printed;
    printed << std::ifstream(out).rdbuf();
    SCOPED_TRACE(printed.str());
    EXPECT_NE(printed.str().find("waveform-demo: deck 1 ready"), std::string::npos);
    EXPECT_EQ(printed.str().find("waveform-demo: no "), std::string::npos) << "every view was made";

    auto snap = [&](const char *name) {
        Frame f = read_png(frames + "/" + name + ".png");
        EXPECT_FALSE(f.grey.empty()) << name;
        return f;
    };
    const Frame loaded = snap("loaded"), playing = snap("playing"), looping = snap("looping"), nudged = snap("nudged");
    if (HasFailure()) return;

    // The thumbnail: the clicks of the whole song as columns rising from its bottom row.
    EXPECT_GT(lit_pixels(loaded, 0, kThumbTop, 128, kThumbBottom), 60);
    EXPECT_GT(lit_pixels(loaded, 0, kThumbBottom - 1, 128, kThumbBottom), 30);

    // At the start: the alert strip fills the waveform left of the head, the first clicks stand
    // right of it, each at its own column, and a beat tick under each.
    EXPECT_GT(lit_pixels(loaded, 0, kWaveTop, kHeadColumn - 1, kWaveBottom), 100);
    for (int beat = 0; beat < 2; ++beat) {
        const int x = kHeadColumn + int(std::lround(beat * kBeat / kSamplesPerPixel));
        EXPECT_GT(lit_in_column(loaded, x + 1, kWaveTop, kWaveBottom), 4) << "click of beat " << beat;
        EXPECT_EQ(loaded.at(x, kTickRow), WHITE) << "tick of beat " << beat;
        EXPECT_EQ(loaded.at(x + 1, kTickRow), BLACK) << "tick of beat " << beat;
    }
    EXPECT_EQ(lit_in_column(loaded, kHeadColumn + 100 / 2, kWaveTop, kWaveBottom), 0) << "silence between clicks";
    // The "Intro" cue flag stands where its sample is.
    const int intro_x = kHeadColumn + int(std::lround(kIntroCue / kSamplesPerPixel));
    EXPECT_GT(lit_pixels(loaded, intro_x, kCueTop, intro_x + 20, kCueBottom), 20);
    EXPECT_EQ(lit_pixels(loaded, 0, kCueTop, kHeadColumn, kCueBottom), 0);

    // Playing: the waveform and the ticks have moved, the alert strip is gone, and the zoom bar's
    // block has moved along its track.
    EXPECT_GT(differing_pixels(loaded, playing, 0, kWaveTop, 128, kWaveBottom), 100);
    EXPECT_GT(differing_pixels(loaded, playing, 0, kTickRow, 128, kTickRow + 1), 2);
    EXPECT_LT(lit_pixels(playing, 0, kWaveTop, kHeadColumn - 1, kWaveBottom),
              lit_pixels(loaded, 0, kWaveTop, kHeadColumn - 1, kWaveBottom) / 2);
    EXPECT_GT(differing_pixels(loaded, playing, 0, 11, 128, 14), 0);
    EXPECT_EQ(lit_pixels(playing, 0, kLoopRow, 128, kLoopRow + 1), 0) << "no loop yet";

    // Looping: the loop's dotted line runs along its row from where the loop starts.
    const int dots = lit_pixels(looping, 0, kLoopRow, 128, kLoopRow + 1);
    EXPECT_GT(dots, 5);
    EXPECT_LT(dots, 128 / 4 + 2) << "one white dot every four columns";

    // A jog turn while the deck plays nudges it forward: the right arrow stands just right of the
    // head, over the waveform's top rows, where nothing stood before the turn.
    EXPECT_LT(lit_pixels(looping, kHeadColumn + 1, kWaveTop, kHeadColumn + 16, kWaveTop + 7), 3);
    EXPECT_GT(lit_pixels(nudged, kHeadColumn + 1, kWaveTop, kHeadColumn + 16, kWaveTop + 7), 10);
}

}  // namespace sim_test
