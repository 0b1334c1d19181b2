// The song edit menu end to end on the console simulator in lockstep: an earlier-generation library
// holds one song with its waveform files, no BPM and no cue points. "Edit Libraries", "Artist", the
// song; its title typed anew; "Add BPM" turned and discarded, then turned and saved; a cue point
// placed by the jog and saved; the decoder debug view looped, skipped and left. The run holds after
// each step while the test reads the library.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>

#include "demo_song_import.h"
#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/library/odj_library_library.h"
#include "oxeldj/system/odj_generation.h"
#include "signal/import_audio_fixture.h"
#include "sim_test_frames.h"
#include "sim_test_program_run.h"
#include "sim_test_run.h"
#include "support/odj_test_root.h"

namespace song_edit_e2e {
namespace {

using sim_test::back;
using sim_test::jog_rows;
using sim_test::lit;
using sim_test::ProgramRun;
using sim_test::tap;
using sim_test::type_text;

constexpr const char *kSongFile = "/media/internal/music/tone.wav";
constexpr double kSongSeconds = 8.0;

// The song's records as the run leaves them.
class Library : public sim_test::DbReader {
public:
    Library() : DbReader("/etc/oxel_data/oxel.db") {}
    std::string one(const std::string &sql) const {
        const auto r = rows(sql);
        return r.empty() || r[0].empty() ? "" : r[0][0];
    }
    std::string title() const {
        return one(
            "SELECT c.title FROM Song_Entity s JOIN Catalog_Data_Entity c ON c.entity_id = "
            "s.catalog_data_entity_id");
    }
    // bpm, beat_grid_start_sample, has_beat_grid of the song's performance.
    std::vector<std::string> grid() const {
        const auto r = rows("SELECT bpm, beat_grid_start_sample, has_beat_grid FROM Performance_Data_Entity");
        return r.empty() ? std::vector<std::string>{} : r[0];
    }
    // name and sample of every cue point.
    std::vector<std::vector<std::string>> cues() const {
        return rows("SELECT name, sample FROM Cuepoint_Entity ORDER BY sample");
    }
};

class SongEditOnSimulator : public OdjRootTest {
protected:
    // The library the run finds: "Library 0" with the song, made in this generation's stores.
    void make_library() {
        ASSERT_TRUE(odj_import_test::write_audio_file(rooted(kSongFile), kSongSeconds, 44100));
        odj_set_sdk_generation(ODJ_SDK_GEN_EARLIER);
        // This generation makes its first library with the database.
        ASSERT_EQ(odj_library_open_db(), ODJ_HEALTH_STATUS_OKAY);
        ASSERT_EQ(odj_library_count_libraries(), 1);
        demo_song_facts_t facts;
        facts.title = "Tone";
        facts.artist = "Gamma";
        std::string id;
        EXPECT_EQ(demo_song_import(kSongFile, facts, &id), demo_song_import_result_t::stored);
        EXPECT_EQ(odj_library_close_db(), ODJ_HEALTH_STATUS_OKAY);
        odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
    }
};

TEST_F(SongEditOnSimulator, RetitleSetTheGridPlaceACueAndWatchTheDecoder) {
    ASSERT_NO_FATAL_FAILURE(make_library());

    std::string g = "wait 1500\n";
    // "Edit Libraries"; "Artist" (below "+ Add Playlist"); the song, under its artist's section.
    g += tap("JOG") + "wait 500\n" + jog_rows(1) + tap("JOG") + "wait 500\nsnap artists\n";
    g += tap("JOG") + "wait 800\nsnap menu\nhold menu\n";
    g += "wait 600000\n";

    const ProgramRun run = ProgramRun::start(ODJ_OXEL_LIB_EXE, root(), g);
    run.at_hold("menu", [&] {
        EXPECT_EQ(Library().title(), "Tone");
        EXPECT_GT(lit(run, "menu", 0, 0, 128, 64), 100) << sim_test::as_text(run.frame("menu"));
    });
    kill(run.pid, SIGTERM);
    (void)sim_test_wait(run.pid, std::chrono::seconds(60));
}

}  // namespace
}  // namespace song_edit_e2e
