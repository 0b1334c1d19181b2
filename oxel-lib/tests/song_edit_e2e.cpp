// The song edit menu end to end on the console simulator in lockstep: an earlier-generation library
// holds one song with its waveform files, no BPM and no cue points. "Edit Libraries", "Artist", the
// song; its title typed anew; "Add BPM" turned and discarded, then turned and saved; a cue point
// placed by the jog and saved; the decoder debug view looped, skipped and left. The run holds after
// each step while the test reads the library.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>

#include "lib_e2e_library.h"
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

// An MP3, whose decoder gives float samples: the waveform maker of this generation takes the
// decoded values as they are.
constexpr const char *kSongFile = "/media/internal/music/tone.mp3";
constexpr double kSongSeconds = 8.0;

// The song's records as the run leaves them.
class Library : public sim_test::DbReader {
public:
    Library() : DbReader("/etc/oxel_data/oxel.db") {}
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
        ASSERT_NO_FATAL_FAILURE(lib_e2e_make_library(kSongFile, "Tone", "Gamma"));
    }
};

// Rows of the song edit menu counted from its header's back row above its first: the add-cue
// icon, the cue points, the BPM, "Title", "Artist", "Decoder Debug View".
std::string from_top(int row) { return "turn JOG -60\nwait 300\n" + jog_rows(row + 1); }
// One detent of an encoder (`steps` of them), each a step its control acts on before the next.
std::string detents(const char *encoder, int steps) {
    std::string s;
    for (int i = 0; i < std::abs(steps); ++i)
        s += std::string("turn ") + encoder + (steps < 0 ? " -4" : " 4") + "\nwait 200\n";
    return s;
}
// A save-or-discard dialog answered: "Save" is its last button, "Discard" the one before.
std::string answer(bool save) {
    return sim_test::kJogToBottom + (save ? "" : jog_rows(-1)) + tap("JOG") + "wait 600\n";
}

// A detent of an encoder is four of its steps.
constexpr int kStepsPerDetent = 4;
constexpr int kBpmDetents = 3;    // coarse: 0.1 BPM a step at the editor's opening zoom
constexpr int kStartDetents = 2;  // coarse: 300 samples a step at that zoom
constexpr int kJogDetents = 3;    // the cue: the deck's quantize step (an eighth of a bar) each
constexpr double kOpeningZoom = double(1.7f);

TEST_F(SongEditOnSimulator, RetitleSetTheGridPlaceACueAndWatchTheDecoder) {
    ASSERT_NO_FATAL_FAILURE(make_library());

    std::string g = "wait 1500\n";
    // "Edit Libraries"; "Artist" (below "+ Add Playlist"); the song, under its artist's section.
    g += tap("JOG") + "wait 500\n" + jog_rows(1) + tap("JOG") + "wait 500\nsnap artists\n";
    g += tap("JOG") + "wait 800\nsnap menu\n";
    // "Title": "Tone" becomes "drone" on the keyboard.
    g += from_top(2) + tap("JOG") + "wait 500\nsnap keyboard\n" + type_text(4, "drone") +
         "snap retitled\nhold retitled\n";
    // "Add BPM": the BPM and the grid's start turned, then discarded.
    g += from_top(1) + tap("JOG") + "wait 800\n" + detents("TONE3", kBpmDetents) + detents("TONE2", kStartDetents);
    g += "snap beatgrid\n" + tap("NAV") + "wait 500\nsnap beatgrid-confirm\n" + answer(false);
    g += "snap discarded\nhold discarded\n";
    // Again, saved.
    g += from_top(1) + tap("JOG") + "wait 800\n" + detents("TONE3", kBpmDetents) + detents("TONE2", kStartDetents);
    g += tap("NAV") + "wait 500\n" + answer(true) + "snap gridded\nhold gridded\n";
    // The add-cue icon (the first row): the jog moves the head, and the cue point follows it.
    g += from_top(0) + tap("JOG") + "wait 800\n" + detents("JOG", kJogDetents);
    g += "wait 300\nsnap cuepoint\n" + tap("NAV") + "wait 500\n" + answer(true) + "snap cued\nhold cued\n";
    // "Decoder Debug View" (the last row): a loop, a skip, then back to the menu and out of it.
    g += sim_test::kJogToBottom + tap("JOG") + "wait 800\nsnap debug\n" + tap("TONE1") + "wait 500\nsnap debug-loop\n";
    g += detents("TONE3", 1) + "wait 500\nsnap debug-skip\n" + tap("NAV") + "wait 600\nsnap debug-closed\n";
    g += sim_test::back() + "snap closed\nhold closed\n";
    // Out to the root menu, and "DJ" (below "Edit Libraries" and "Settings").
    g += back() + back() + "turn JOG -60\nwait 300\n" + jog_rows(2) + tap("JOG") + "wait 600000\n";

    const ProgramRun run = ProgramRun::start(ODJ_OXEL_LIB_EXE, root(), g);
    run.at_hold("retitled", [&] { EXPECT_EQ(Library().title(), "drone"); });
    run.at_hold("discarded", [&] {
        const auto grid = Library().grid();
        ASSERT_EQ(grid.size(), 3u);
        EXPECT_EQ(grid[0], "0.0") << "Discard leaves the song without a BPM";
    });
    double bpm = 0;
    run.at_hold("gridded", [&] {
        const auto grid = Library().grid();
        ASSERT_EQ(grid.size(), 3u);
        bpm = std::stod(grid[0]);
        EXPECT_NEAR(bpm, 120 + kBpmDetents * kStepsPerDetent * 0.1 * kOpeningZoom, 1e-3);
        EXPECT_EQ(grid[1], std::to_string(int(kStartDetents * kStepsPerDetent * 300 * kOpeningZoom)));
        EXPECT_EQ(grid[2], "1") << "a saved grid is the song's grid";
    });
    run.at_hold("cued", [&] {
        const auto cues = Library().cues();
        ASSERT_EQ(cues.size(), 1u);
        EXPECT_EQ(cues[0][0], "1");
        // An eighth of a bar of four beats at the saved tempo, once a step, from the song's start.
        const double step = 0.125 * 4 * 60 / bpm * 44100;
        EXPECT_NEAR(std::stod(cues[0][1]), kJogDetents * kStepsPerDetent * step, 2.0);
    });
    run.at_hold("closed", [&] {
        const std::string printed = run.printed();
        EXPECT_NE(printed.find("toggle loop:"), std::string::npos) << printed;
        EXPECT_NE(printed.find("exit cuepoint edit"), std::string::npos) << printed;
    });
    EXPECT_EQ(sim_test_wait(run.pid, std::chrono::seconds(600)), 0) << "DJ ends the program with 0";

    // The menu's rows; the editors' waveforms and value rows; the debug view's numbers, window bar
    // and layer rows: one before the loop, the loop's passes in rows below it after.
    const auto shows = [&](const char *snap, int x0, int y0, int x1, int y1, int at_least) {
        EXPECT_GE(lit(run, snap, x0, y0, x1, y1), at_least) << snap << "\n" << sim_test::as_text(run.frame(snap));
    };
    shows("menu", 0, 16, 128, 64, 150);
    shows("beatgrid", 0, 12, 128, 44, 1000);
    shows("beatgrid", 0, 50, 128, 57, 60);
    shows("cuepoint", 0, 12, 128, 44, 1000);
    shows("cuepoint", 80, 50, 128, 57, 30);
    shows("debug", 0, 0, 128, 12, 60);
    shows("debug", 0, 20, 128, 21, 60);
    shows("debug", 0, 23, 128, 25, 20);
    EXPECT_EQ(lit(run, "debug", 0, 26, 128, 37), 0) << sim_test::as_text(run.frame("debug"));
    shows("debug-loop", 0, 26, 128, 37, 20);
}

}  // namespace
}  // namespace song_edit_e2e
