// oxel-lib end to end on the console simulator in lockstep: a first run makes "Library 0"; a music
// folder of generated, tagged files (two artists; MP3, FLAC, WAV; one untitled, one damaged) is
// imported through "+ Add Music", "Scan this dir" and the summary's "Import"; "Artist" lists both
// artists; a playlist named on the keyboard gets two songs through "+Add Song", and its "Delete" is
// declined; the folder imported again updates every song and doubles nothing; "DJ" hands the
// console to oxel-dj. The run holds after each step while the test reads what it left.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/signal/pipeline/node/analysis/waveform/odj_waveform_file.h"
#include "oxeldj/system/registry/odj_registry.h"
#include "signal/import_audio_fixture.h"
#include "sim_test_frames.h"
#include "sim_test_program_run.h"
#include "sim_test_run.h"
#include "support/odj_test_package.h"
#include "support/odj_test_root.h"

namespace library_manager_e2e {
namespace {

namespace fs = std::filesystem;
using sim_test::back;
using sim_test::Frame;
using sim_test::jog_rows;
using sim_test::kJogToBottom;
using sim_test::lit;
using sim_test::ProgramRun;
using sim_test::tap;
using sim_test::type_text;

constexpr const char *kMusic = "/media/internal/music";
constexpr const char *kLibraryDb = "/etc/oxel_data/oxel.db";
constexpr int kSongFiles = 5;

// The library manager's database as the run leaves it.
class Library : public sim_test::DbReader {
public:
    Library() : DbReader(kLibraryDb) {}
    std::string library_id() const { return one("SELECT entity_id FROM Library_Entity"); }
    // {title, artist} of every song, by title.
    std::set<std::pair<std::string, std::string>> songs() const {
        std::set<std::pair<std::string, std::string>> out;
        for (const auto &r : rows("SELECT c.title, c.artist FROM Song_Entity s JOIN Catalog_Data_Entity c ON "
                                  "c.entity_id = s.catalog_data_entity_id"))
            out.emplace(r[0], r[1]);
        return out;
    }
    std::vector<std::string> song_ids() const {
        std::vector<std::string> out;
        for (const auto &r : rows("SELECT entity_id FROM Song_Entity")) out.push_back(r[0]);
        return out;
    }
};

// Rows of a menu counted from its header's back row above its first.
std::string from_top(int row) { return "turn JOG -60\nwait 300\n" + jog_rows(row + 1); }

class LibraryManagerOnSimulator : public OdjRootTest {
protected:
    void SetUp() override {
        OdjRootTest::SetUp();
        odj_registry_reset_for_test();
        const odj_install_t records[] = {odj_test_install_record("oxel-dj", "/usr/bin/oxel-dj", "system"),
                                         odj_test_install_record("oxel-config", "/usr/bin/oxel-config", "system")};
        for (const odj_install_t &record : records) ASSERT_EQ(odj_registry_write_install(&record), 1);
    }
    void TearDown() override {
        odj_registry_reset_for_test();
        OdjRootTest::TearDown();
    }

    // The header of a song's finished waveform file in `dir`.
    static bool waveform_of(const char *dir, const std::string &id, odj_waveform_header_t *header) {
        const int fd = odj_waveform_open((std::string(dir) + "/" + id).c_str(), header);
        if (fd < 0) return false;
        ::close(fd);
        return true;
    }
};

TEST_F(LibraryManagerOnSimulator, ImportBrowseKeepAPlaylistImportAgainAndHandOverToDj) {
    using odj_import_test::write_audio_file;
    const std::string music = rooted(kMusic);
    ASSERT_TRUE(write_audio_file(music + "/alpha-one.mp3", 2.0, 44100, {{"artist", "Alpha"}, {"title", "One"}}));
    ASSERT_TRUE(write_audio_file(music + "/alpha-two.flac", 2.0, 44100, {{"artist", "Alpha"}, {"title", "Two"}}));
    ASSERT_TRUE(write_audio_file(music + "/beta-three.wav", 2.0, 44100, {{"artist", "Beta"}, {"title", "Three"}}));
    ASSERT_TRUE(write_audio_file(music + "/untitled.mp3", 2.0, 44100, {{"artist", "Beta"}}));
    write_file(std::string(kMusic) + "/damaged.mp3", std::string(4096, '\x5a'));

    std::string g = "wait 1500\nsnap boot\nhold boot\n";
    // "Edit Libraries": the first run's empty library shows "+ Add Music" alone.
    g += tap("JOG") + "wait 500\nsnap library-empty\n";
    // "+ Add Music", then the browser's "Scan this dir" (below its "Back"): the import runs to its
    // summary, whose "Import" commits.
    g += tap("JOG") + "wait 600\nsnap browser\n" + from_top(1) + tap("JOG") + "wait 100\nsnap scanning\n";
    g += "wait 8000\nsnap summary\nhold summary\n" + tap("JOG") + "wait 5000\nsnap imported\nhold imported\n";
    // "Artist" (the library's rows: "+ Add Playlist", "Artist", "+ Add Music"), and back.
    g += from_top(1) + tap("JOG") + "wait 500\nsnap artists\n" + back();
    // "+ Add Playlist": "New Playlist" becomes "tour"; its menu opens.
    g += from_top(0) + tap("JOG") + "wait 500\nsnap keyboard\n" + type_text(12, "tour") + "snap playlist-new\n";
    // "+Add Song" twice: the picker's first song, then its second.
    g += from_top(0) + tap("JOG") + "wait 500\nsnap picker\n" + tap("JOG") + "wait 500\n";
    g += from_top(1) + tap("JOG") + "wait 500\n" + jog_rows(1) + tap("JOG") + "wait 500\n";
    g += "snap playlist-two\nhold two-songs\n";
    // "Delete", its dialog's Cancel (left of Okay, its last button).
    g += kJogToBottom + tap("JOG") + "wait 500\nsnap dialog\n" + kJogToBottom + jog_rows(-1) + tap("JOG");
    g += "wait 500\nsnap declined\nhold declined\n";
    // Back to the library (now "Playlists": "tour" first) and the same folder again.
    g += back() + "snap library-full\n" + kJogToBottom + tap("JOG") + "wait 600\n" + from_top(1) + tap("JOG");
    g += "wait 8000\nsnap summary-again\nhold summary-again\n" + tap("JOG") + "wait 5000\nhold imported-again\n";
    // Back to the root menu, and "DJ" (below "Edit Libraries" and "Settings").
    g += back() + "turn JOG -60\nwait 300\n" + jog_rows(2) + "snap dj\n" + tap("JOG") + "wait 600000\n";

    const ProgramRun run = ProgramRun::start(ODJ_OXEL_LIB_EXE, root(), g);
    std::string library_id;
    std::vector<std::string> first_ids;
    run.at_hold("boot", [&] {
        const Library lib;
        EXPECT_EQ(lib.one("SELECT name FROM Library_Entity"), "Library 0");
        library_id = lib.library_id();
    });
    run.at_hold("summary", [&] {
        const std::string printed = run.printed();
        EXPECT_NE(printed.find("IMPORT_MODAL_STATE_POST_STANDUP"), std::string::npos) << printed;
        EXPECT_EQ(Library().song_ids().size(), 0u) << "nothing is committed before Import";
    });
    run.at_hold("imported", [&] {
        const Library lib;
        EXPECT_EQ(lib.songs(),
                  (std::set<std::pair<std::string, std::string>>{
                      {"", ""}, {"One", "Alpha"}, {"Two", "Alpha"}, {"Three", "Beta"}, {"untitled.mp3", "Beta"}}));
        first_ids = lib.song_ids();
        EXPECT_EQ(lib.one("SELECT count(*) FROM \"Song_Links_" + library_id + "\""), std::to_string(kSongFiles));
        // Every song that decoded has both waveform files, their headers naming it.
        int with_waveforms = 0;
        for (const std::string &id : first_ids) {
            odj_waveform_header_t playback{}, thumb{};
            if (!waveform_of("/etc/oxel_data/playback_waveform", id, &playback)) continue;
            ++with_waveforms;
            ASSERT_TRUE(waveform_of("/etc/oxel_data/thumb_waveform", id, &thumb)) << id;
            EXPECT_EQ(std::string(playback.song_entity_id), id);
            EXPECT_EQ(playback.samples_per_point, 256);
            EXPECT_EQ(playback.frame_count, 2 * 44100 / 256) << id;
            EXPECT_EQ(std::string(thumb.song_entity_id), id);
            // 300 points over the song's length as its file states it (an MP3's counts its padding).
            const double seconds =
                std::stod(lib.one("SELECT duration_sec FROM Audio_Data_Entity WHERE song_entity_id = '" + id + "'"));
            EXPECT_EQ(thumb.samples_per_point, int(int64_t(seconds * 44100) / 300)) << id;
        }
        EXPECT_EQ(with_waveforms, kSongFiles - 1) << "all but the damaged file";
        EXPECT_FALSE(fs::exists(rooted("/etc/oxel_data/playback_waveform/tmp")));
    });
    run.at_hold("two-songs", [&] {
        const Library lib;
        const auto links = lib.rows("SELECT table_name, display_name FROM \"Playlist_Links_" + library_id + "\"");
        ASSERT_EQ(links.size(), 1u);
        EXPECT_EQ(links[0][1], "tour");
        EXPECT_EQ(lib.one("SELECT count(*) FROM \"" + links[0][0] + "\""), "2");
    });
    run.at_hold("declined", [&] {
        EXPECT_EQ(Library().one("SELECT count(*) FROM \"Playlist_Links_" + library_id + "\""), "1")
            << "Cancel keeps the playlist";
    });
    run.at_hold("summary-again", [&] {
        const std::string printed = run.printed();
        EXPECT_NE(printed.find("adding filepath merge"), std::string::npos) << printed;
    });
    run.at_hold("imported-again", [&] {
        const Library lib;
        std::vector<std::string> ids = lib.song_ids();
        std::sort(ids.begin(), ids.end());
        std::sort(first_ids.begin(), first_ids.end());
        EXPECT_EQ(ids, first_ids) << "every file updated its song";
        EXPECT_EQ(lib.one("SELECT count(*) FROM \"Song_Links_" + library_id + "\""), std::to_string(kSongFiles));
        EXPECT_EQ(lib.one("SELECT count(*) FROM Audio_Data_Entity"), std::to_string(kSongFiles));
    });
    EXPECT_EQ(sim_test_wait(run.pid, std::chrono::seconds(600)), 0) << "DJ ends the program with 0";
    EXPECT_EQ(odj_test_committed_launch_request(), std::make_pair(std::string("oxel-dj"), std::string("oxel-config")));
    EXPECT_FALSE(fs::exists(rooted("/media/internal/library"))) << "this generation keeps its stores apart";

    const std::string printed = run.printed();
    EXPECT_NE(printed.find("LIB START"), std::string::npos) << printed;
    EXPECT_NE(printed.find("launch dj"), std::string::npos) << printed;

    // The splash's icon and the root menu; the library's one row; the browser; the summary; the
    // artists; the keyboard; the playlist with two songs; the dialog.
    EXPECT_GT(lit(run, "boot", 7, 8, 43, 27), 60) << sim_test::as_text(run.frame("boot"));
    EXPECT_GT(lit(run, "boot", 63, 14, 128, 64), 60) << sim_test::as_text(run.frame("boot"));
    EXPECT_GT(lit(run, "library-empty", 63, 14, 128, 64), 40) << sim_test::as_text(run.frame("library-empty"));
    EXPECT_GT(lit(run, "browser", 0, 0, 128, 64), 100) << sim_test::as_text(run.frame("browser"));
    EXPECT_GT(lit(run, "summary", 0, 0, 128, 64), 100) << sim_test::as_text(run.frame("summary"));
    EXPECT_GT(lit(run, "artists", 63, 14, 128, 64), 80) << sim_test::as_text(run.frame("artists"));
    EXPECT_GT(lit(run, "keyboard", 0, 22, 128, 64), 300) << sim_test::as_text(run.frame("keyboard"));
    EXPECT_GT(lit(run, "playlist-two", 63, 14, 128, 64), 80) << sim_test::as_text(run.frame("playlist-two"));
    EXPECT_GT(lit(run, "dialog", 0, 0, 128, 64), 100) << sim_test::as_text(run.frame("dialog"));
}

}  // namespace
}  // namespace library_manager_e2e
