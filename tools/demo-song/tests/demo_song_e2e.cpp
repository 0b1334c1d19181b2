// demo-song on a root that starts empty: an audio file under it becomes a library song a deck can
// load (the stream's rate and channels, the true length, the tempo given), linked to the current
// library and with both waveform files, and what the program prints is that song's id. A file it
// cannot take leaves the library as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/library/odj_library_library.h"
#include "oxeldj/library/odj_library_song.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/signal/pipeline/node/analysis/waveform/odj_waveform_file.h"
#include "signal/decode_fixture_files.h"
#include "sim_test_run.h"
#include "support/odj_test_root.h"

namespace fs = std::filesystem;

namespace {

// The test's own tone and the checks on the stored song share this rate, in frames per second.
constexpr int kRate = 44100;
// Two and a half seconds, multiplied before dividing so that the integer result is exact: 44100 *
// 5 / 2 = 110250 frames.
constexpr int kFrames = kRate * 5 / 2;

struct SongRun {
    int status;
    std::string printed;
};

// Runs the program as a separate process with ODJ_ROOT set for that run only, and returns its exit
// status with the text captured in a file under the root. The variable is removed again before the
// output is read, so it does not stay set in the test process.
SongRun demo_song(const std::string &root, const std::vector<std::string> &args) {
    setenv("ODJ_ROOT", root.c_str(), 1);
    std::vector<std::string> argv{ODJ_DEMO_SONG_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    const std::string out = root + "/demo-song.out";
    const int status = sim_test_run(argv, out);
    unsetenv("ODJ_ROOT");
    std::ifstream in(out);
    std::ostringstream text;
    text << in.rdbuf();
    return {status, text.str()};
}

}  // namespace

class DemoSongOnAFreshRoot : public OdjRootTest {};

TEST_F(DemoSongOnAFreshRoot, PutsAFileInTheLibraryWithItsWaveformsAndPrintsItsId) {
    const std::string file = "/media/internal/music/tone.wav";
    std::vector<int16_t> samples;
    for (int i = 0; i < kFrames; ++i) {
        // At 441 Hz one period is exactly 100 frames. The peak of 16000 is about half of the
        // 16-bit range, so the rounded value fits in int16_t.
        const auto v = int16_t(std::lround(16000.0 * std::sin(2 * M_PI * 441.0 * i / kRate)));
        // Each frame goes in twice, left then right, so the vector holds 220500 values for 110250
        // frames. The length checks below expect frames, not values.
        samples.insert(samples.end(), {v, v});
    }
    fs::create_directories(fs::path(rooted(file)).parent_path());
    ASSERT_TRUE(odj_decode_test::write_wav(rooted(file), samples, 2));

    const SongRun run = demo_song(root(), {file, "120"});
    ASSERT_EQ(run.status, 0) << run.printed;
    ASSERT_FALSE(run.printed.empty());
    const std::string id = run.printed.substr(0, run.printed.find('\n'));
    // The id is cut at the first newline, so this comparison fails when a second line follows it
    // or when the newline is absent.
    EXPECT_EQ(run.printed, id + "\n");
    ASSERT_TRUE(odj_library_is_entity_id(id.c_str())) << run.printed;

    ASSERT_EQ(odj_library_open_db(), ODJ_HEALTH_STATUS_OKAY);
    const odj_library_song_graph_ptr song(odj_library_fetch_edit_song_graph(id.c_str(), odj_library_db()));
    ASSERT_TRUE(song && song->audio && song->performance);
    EXPECT_TRUE(odj_library_song_can_play(song.get()));
    EXPECT_EQ(song->audio->av_sample_rate, kRate);
    EXPECT_EQ(song->audio->av_channel_count, 2);
    EXPECT_EQ(song->audio->duration_pcm, kFrames);
    EXPECT_EQ(song->performance->sample_length, kFrames);
    // 120 is exactly representable as a float, so the tempo can be compared without a tolerance.
    EXPECT_EQ(song->performance->bpm, 120.0f);
    EXPECT_TRUE(song->performance->has_beat_grid);
    odj_library_t *library = odj_library_get_current();
    ASSERT_TRUE(library);
    EXPECT_EQ(odj_library_count_songs_in_library(library, odj_library_db()), 1);
    // The count above needs the library record, so it is released only after that.
    odj_library_free_library_dto(library);
    for (const char *dir : {ODJ_WAVEFORM_PLAYBACK_DIR, ODJ_WAVEFORM_THUMB_DIR}) {
        std::error_code ec;
        EXPECT_GT(fs::file_size(rooted(std::string(dir) + "/" + id), ec), 0u) << dir;
    }
    (void)odj_library_close_db();
}

TEST_F(DemoSongOnAFreshRoot, AFileItCannotTakeLeavesNoSong) {
    write_file("/media/internal/music/notes.txt", "not audio\n");
    struct Case {
        const char *name;
        std::vector<std::string> args;
        int status;
    };
    // The first two paths start with a slash, pass the argument check and fail later with status
    // 1. The last has no leading slash, so the program prints its usage and returns 2 before it
    // opens the library.
    const Case cases[] = {
        {"no file there", {"/media/internal/music/none.wav"}, 1},
        {"a file without audio", {"/media/internal/music/notes.txt"}, 1},
        {"a path that is not the console's", {"notes.txt"}, 2},
    };
    for (const Case &c : cases) {
        const SongRun run = demo_song(root(), c.args);
        EXPECT_EQ(run.status, c.status) << c.name;
        std::istringstream lines(run.printed);
        // Every captured line is checked, since an id printed after other messages would still
        // mislead a shell that reads the output.
        for (std::string line; std::getline(lines, line);)
            EXPECT_FALSE(odj_library_is_entity_id(line.c_str())) << c.name << ": " << run.printed;
    }
    ASSERT_EQ(odj_library_open_db(), ODJ_HEALTH_STATUS_OKAY);
    // This counts songs in the whole database, not just the current library, so a record stored
    // but never linked would fail the test too.
    EXPECT_EQ(odj_library_count_songs_in_db(odj_library_db()), 0);
    (void)odj_library_close_db();
}
