// starter-songs on a root that starts empty: the starter set lands in the library ready to play
// (both waveform files, the tempo, grid, key and cue points it was made with), a second start adds
// none, and every song's kicks fall on the grid stored for it, beat after beat to its end. The
// generator, as other tests use it, stores a song of the caller's own as given and refuses a recipe
// it cannot make.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "library/library_fixture.h"
#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/library/odj_library_library.h"
#include "oxeldj/library/odj_library_song.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/signal/math/odj_signal_math.h"
#include "oxeldj/signal/pipeline/node/analysis/waveform/odj_waveform_file.h"
#include "sim_test_run.h"
#include "starter_song_set.h"
#include "support/odj_test_root.h"

namespace fs = std::filesystem;

namespace {

struct ProgramRun {
    int status;
    std::string printed;
};

// Runs the program to its end with ODJ_ROOT set to `root`, then reads back what it printed from
// the file given to sim_test_run. The variable is removed afterwards, so it does not carry over
// into later code of this process.
ProgramRun starter_songs(const std::string &root) {
    setenv("ODJ_ROOT", root.c_str(), 1);
    const std::string out = root + "/starter-songs.out";
    const int status = sim_test_run({ODJ_STARTER_SONGS_EXE}, out);
    unsetenv("ODJ_ROOT");
    std::ifstream in(out);
    std::ostringstream text;
    text << in.rdbuf();
    return {status, text.str()};
}

// Every song of the library with what a deck load reads (cue points too).
std::vector<odj_library_song_graph_ptr> stored_songs() {
    sqlite3 *db = odj_library_db();
    const int count = odj_library_count_songs_in_db(db);
    // A negative count becomes an empty list here; cast straight to size_t it would ask for a huge
    // one.
    std::vector<char *> ids(size_t(std::max(count, 0)), nullptr);
    odj_library_fetch_song_entity_ids(ids.data(), count, db);
    std::vector<odj_library_song_graph_ptr> songs;
    for (char *id : ids) {
        odj_library_song_graph_ptr song(odj_library_fetch_song_dto_for_entity_id(id, db));
        odj_library_fetch_playback_song_graph(song.get(), db);
        songs.push_back(std::move(song));
        // The id strings belong to this function once fetched, and each is needed by the fetch
        // above, so it is released last.
        std::free(id);
    }
    return songs;
}

// Gives -1 when there is no current library, which cannot be mistaken for an empty one.
int songs_in_current_library() {
    odj_library_t *library = odj_library_get_current();
    if (!library) return -1;
    const int n = odj_library_count_songs_in_library(library, odj_library_db());
    odj_library_free_library_dto(library);
    return n;
}

// Titles link stored songs to recipes, so they must differ within the set. The pointer stays valid
// because the set is a static array. `title` must not be null, since it is compared as a string.
const starter_song_recipe_t *recipe_titled(const char *title) {
    for (const starter_song_recipe_t &s : starter_song_set())
        if (std::string(s.title) == title) return &s;
    return nullptr;
}

// What the song was made with is what the library holds of it.
void expect_song_as_made(const odj_library_song_t &song, const starter_song_recipe_t &recipe) {
    SCOPED_TRACE(recipe.title);
    // A failed ASSERT leaves only this helper, and the calling test goes on. It has to come first
    // because the lines below go through all three pointers.
    ASSERT_TRUE(song.audio && song.catalog && song.performance);
    EXPECT_TRUE(odj_library_song_can_play(&song));
    EXPECT_STREQ(song.catalog->artist, recipe.artist);
    EXPECT_STREQ(song.catalog->genre, recipe.genre ? recipe.genre : "");
    EXPECT_EQ(song.audio->av_sample_rate, STARTER_SONG_RATE);
    EXPECT_EQ(song.audio->av_channel_count, 2);
    EXPECT_EQ(song.audio->duration_pcm, std::llround(recipe.seconds * STARTER_SONG_RATE));
    EXPECT_EQ(song.performance->sample_length, song.audio->duration_pcm);
    // Compared exactly, without a tolerance: the tempo has to come back as the same value that
    // went in.
    EXPECT_EQ(song.performance->bpm, recipe.bpm);
    EXPECT_TRUE(song.performance->has_beat_grid);
    EXPECT_EQ(song.performance->beat_grid_start_sample, recipe.first_beat_sample);
    EXPECT_EQ(song.performance->key, recipe.key);
    // An ASSERT because the loop below indexes the stored cue points by the recipe's count.
    ASSERT_EQ(song.performance->cuepoint_count, recipe.cue_count);
    for (int i = 0; i < recipe.cue_count; ++i) {
        ASSERT_NE(song.performance->cuepoints[i], nullptr);
        EXPECT_EQ(song.performance->cuepoints[i]->num, i);
        EXPECT_EQ(song.performance->cuepoints[i]->sample, recipe.cue_samples[size_t(i)]);
    }
    for (const char *dir : {ODJ_WAVEFORM_PLAYBACK_DIR, ODJ_WAVEFORM_THUMB_DIR}) {
        std::error_code ec;
        EXPECT_GT(fs::file_size(odj_path(std::string(dir) + "/" + song.entity_id), ec), 0u) << dir;
    }
}

// The left channel of a 16-bit stereo WAV file; empty when it is not one.
std::vector<float> read_left_channel(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    // The extra brackets around the first iterator keep this from being read as a function
    // declaration.
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reads a little-endian number. Each byte goes through uint8_t first, as a negative char would
    // otherwise spread its sign over the higher bits.
    auto u32 = [&](size_t at) {
        return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
               uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
    };
    std::vector<float> left;
    // Chunks start after the 12-byte RIFF header, each with a 4-byte name and a 4-byte size. With
    // a 16-byte format chunk at 12, the next chunk is at 12 + 8 + 16 = 36 and its samples start at
    // 44.
    for (size_t at = 12; at + 8 <= bytes.size(); at += 8 + u32(at + 4)) {
        if (std::string(&bytes[at], 4) != "data") continue;
        // The size in the chunk is capped by the bytes really read, so a file cut short gives
        // fewer samples and no read past the end.
        const size_t end = std::min(bytes.size(), at + 8 + u32(at + 4));
        // A stereo frame is four bytes, left sample first, so steps of four skip the right
        // channel. Dividing by 32768 puts values in [-1, 1): 16384 becomes 0.5.
        for (size_t s = at + 8; s + 4 <= end; s += 4)
            left.push_back(float(int16_t(uint16_t(uint8_t(bytes[s]) | uint8_t(bytes[s + 1]) << 8))) / 32768.0f);
        break;
    }
    return left;
}

// The kick's click is the one sharp rise in these songs: the first sample in [from, to) that
// stands more than a quarter of full scale above the one before it, or -1.
int64_t first_rise(const std::vector<float> &x, int64_t from, int64_t to) {
    // Starts at 1 at the earliest, since each sample is compared with the one before it. Only
    // upward steps count: 0.0 to 0.3 is a rise, 0.3 to 0.0 is not.
    for (int64_t i = std::max<int64_t>(from, 1); i < std::min<int64_t>(to, int64_t(x.size())); ++i)
        if (x[size_t(i)] - x[size_t(i - 1)] > 0.25f) return i;
    return -1;
}

}  // namespace

class StarterSongsOnAFreshRoot : public OdjRootTest {};

TEST_F(StarterSongsOnAFreshRoot, FillAnEmptyLibraryOnceWithSongsReadyToPlay) {
    const ProgramRun first = starter_songs(root());
    ASSERT_EQ(first.status, 0) << first.printed;
    for (const starter_song_recipe_t &s : starter_song_set())
        EXPECT_NE(first.printed.find(s.title), std::string::npos) << s.title << "\n" << first.printed;

    // The database is opened here only after the program has ended, and closed again before the
    // second run.
    ASSERT_EQ(odj_library_open_db(), ODJ_HEALTH_STATUS_OKAY);
    EXPECT_EQ(songs_in_current_library(), int(starter_song_set().size()));
    const std::vector<odj_library_song_graph_ptr> songs = stored_songs();
    ASSERT_EQ(songs.size(), starter_song_set().size());
    for (const odj_library_song_graph_ptr &song : songs) {
        ASSERT_TRUE(song && song->catalog);
        // Matched by title, so the order in which the library returns its songs does not matter.
        const starter_song_recipe_t *recipe = recipe_titled(song->catalog->title);
        ASSERT_NE(recipe, nullptr) << song->catalog->title;
        expect_song_as_made(*song, *recipe);
    }
    (void)odj_library_close_db();

    const ProgramRun second = starter_songs(root());
    ASSERT_EQ(second.status, 0) << second.printed;
    // Tied to the wording of the program's own message; a change there has to be made here too.
    EXPECT_NE(second.printed.find("none added"), std::string::npos) << second.printed;
    ASSERT_EQ(odj_library_open_db(), ODJ_HEALTH_STATUS_OKAY);
    EXPECT_EQ(odj_library_count_songs_in_db(odj_library_db()), int(starter_song_set().size()));
    (void)odj_library_close_db();
}

TEST_F(StarterSongsOnAFreshRoot, EverySongsKicksFallOnItsStoredGrid) {
    const ProgramRun run = starter_songs(root());
    ASSERT_EQ(run.status, 0) << run.printed;
    ASSERT_EQ(odj_library_open_db(), ODJ_HEALTH_STATUS_OKAY);
    const std::vector<odj_library_song_graph_ptr> songs = stored_songs();
    ASSERT_FALSE(songs.empty());
    constexpr int64_t kNear = STARTER_SONG_RATE / 100;  // 10 ms either side of a beat
    for (const odj_library_song_graph_ptr &song : songs) {
        SCOPED_TRACE(song->catalog->title);
        const std::vector<float> left = read_left_channel(odj_path(song->audio->filepath));
        ASSERT_EQ(int64_t(left.size()), song->audio->duration_pcm);
        const odj_library_performance_t &p = *song->performance;
        // Nothing marks a beat before the grid starts.
        EXPECT_EQ(first_rise(left, 0, p.beat_grid_start_sample), -1);
        int beats = 0;
        for (int k = 0;; ++k) {
            // Each beat is worked out from k, not added to the last one. At 128 BPM a beat is
            // 20671.875 samples, so adding a rounded 20672 would be 20 samples off after 160
            // beats. The grid function counts in bars of four beats, hence k / 4.0.
            const auto beat = int64_t(std::llround(
                p.beat_grid_start_sample + odj_signal_pcm_count_for_beatgrid_count(STARTER_SONG_RATE, k / 4.0, p.bpm)));
            // The only normal way out of the loop: a beat whose search window would reach the end
            // of the song is not checked.
            if (beat + kNear >= int64_t(left.size())) break;
            const int64_t rise = first_rise(left, beat - kNear, beat + kNear);
            // When no kick is found, rise is -1, which also fails here because the starter songs'
            // first beats lie far beyond sample 1.
            ASSERT_LE(std::llabs(rise - beat), 1) << "beat " << k << " at " << beat << ", the kick at " << rise;
            ++beats;
        }
        // Makes sure the loop did not stop early. For 64 seconds at 120 BPM it asks for 128 - 1 =
        // 127 beats; the one less allows for the grid starting after the song does.
        EXPECT_GE(beats, int(song->audio->duration_pcm / STARTER_SONG_RATE * p.bpm / 60.0) - 1);
    }
    (void)odj_library_close_db();
}

// The library's own fixture: a fresh database under the test's root, open for the generator.
class StarterSongLibrary : public LibraryTest {
protected:
    // At 100 BPM a beat is 26460 samples, so the second cue is at the start of bar 2, sample
    // 108840 of 264600. The third slot is unused, as cue_count is 2, which tests a recipe with
    // fewer cues than the maximum.
    static constexpr starter_song_recipe_t kRecipe{
        "Two Left", "Ada Example", "Test", 100.0f, ODJ_LIBRARY_KEY_FSM, 6.0, 3000, 2, {3000, 3000 + 4 * 26460, 0}};
};

TEST_F(StarterSongLibrary, StoresARecipeOfTheCallersOwnAsGiven) {
    char id[ODJ_LIBRARY_ID_SIZE];
    ASSERT_EQ(starter_song_add(kRecipe, id), STARTER_SONG_STORED);
    ASSERT_TRUE(odj_library_is_entity_id(id));
    EXPECT_EQ(songs_in_current_library(), 1);
    const std::vector<odj_library_song_graph_ptr> songs = stored_songs();
    ASSERT_EQ(songs.size(), 1u);
    EXPECT_STREQ(songs[0]->entity_id, id);
    EXPECT_STREQ(songs[0]->catalog->title, kRecipe.title);
    expect_song_as_made(*songs[0], kRecipe);
    // The library holds the console path, not the path on this machine, so no root appears in it.
    EXPECT_EQ(songs[0]->audio->filepath, starter_song_file(kRecipe));
}

TEST_F(StarterSongLibrary, RefusesARecipeItCannotMakeAndStoresNothing) {
    struct Case {
        const char *name;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        void (*spoil)(starter_song_recipe_t &);
    };
    // Some cases sit right at a limit: a first beat at 6 * 44100 = 264600 is one past the last
    // sample, and one cue more than the maximum would index past the array. The NaN tempo is there
    // because every ordered comparison with NaN is false, so a check for "too low or too high"
    // would let it through.
    const Case cases[] = {
        {"no title", [](starter_song_recipe_t &s) { s.title = ""; }},
        {"no artist", [](starter_song_recipe_t &s) { s.artist = nullptr; }},
        {"no tempo", [](starter_song_recipe_t &s) { s.bpm = 0.0f; }},
        {"a tempo that is not a number", [](starter_song_recipe_t &s) { s.bpm = std::nanf(""); }},
        {"too short to hold a bar", [](starter_song_recipe_t &s) { s.seconds = 1.0; }},
        {"a first beat past the end", [](starter_song_recipe_t &s) { s.first_beat_sample = 6 * STARTER_SONG_RATE; }},
        {"a cue past the end", [](starter_song_recipe_t &s) { s.cue_samples[1] = 7 * STARTER_SONG_RATE; }},
        {"more cues than it holds", [](starter_song_recipe_t &s) { s.cue_count = STARTER_SONG_MAX_CUES + 1; }},
        {"a key past the last one", [](starter_song_recipe_t &s) { s.key = odj_library_key_t(ODJ_LIBRARY_KEY_COUNT); }},
    };
    for (const Case &c : cases) {
        // A fresh copy for each case, so one spoiled value does not carry over into the next.
        starter_song_recipe_t recipe = kRecipe;
        c.spoil(recipe);
        // Starts as "x" so that the empty string expected below shows that the call cleared it.
        char id[ODJ_LIBRARY_ID_SIZE] = "x";
        EXPECT_EQ(starter_song_add(recipe, id), STARTER_SONG_BAD_RECIPE) << c.name;
        EXPECT_STREQ(id, "") << c.name;
    }
    EXPECT_EQ(odj_library_count_songs_in_db(odj_library_db()), 0);
    std::error_code ec;
    // The music folder may be absent or empty, but a refused recipe must leave no file in it.
    EXPECT_TRUE(!fs::exists(rooted("/media/internal/music"), ec) || fs::is_empty(rooted("/media/internal/music"), ec));
}
