// Setting a hot cue, end to end on the console simulator in lockstep: a library of one song with
// no tempo, key or cue points; from the artist menu's option strip the song opens in its editor;
// its title's last word is typed anew on the keyboard; its key becomes D minor; "Add BPM" opens the beat grid
// editor, where TONE 3 and TONE 2 move the tempo and the grid start, saved; the add-cue item opens
// the cue point editor, where the preview deck plays to a point and stops, JOG released, saved;
// back. The library then holds all of it. The song goes to deck 1 and plays, and hot cue 0 (NAV
// held, TONE 1 pressed) makes it go on from the new cue point.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "demo_song_import.h"
#include "dj_sim_run.h"
#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_settings.h"
#include "sim_test_audio.h"
#include "sim_test_frames.h"
#include "sim_test_run.h"
#include "support/odj_test_root.h"

// Its own namespace: the e2e files are built in one unit.
namespace song_edit {
namespace {

using dj_sim::heard_at;
using dj_sim::jog_rows;
using dj_sim::kJogToBottom;
using dj_sim::Region;
using dj_sim::sounding_from;
using dj_sim::tap;
using dj_sim::type_text;
using dj_sim::with_nav;

constexpr int kRate = dj_sim::kOutRate;
constexpr double kSongSeconds = 40;
const std::string kSongFile = "/media/internal/music/Alpha - Edit Me.wav";
// The grid editor's steps at its first zoom: a tempo step and a grid-start step.
constexpr double kBpmStep = 0.001 * 1.7;
constexpr int kStartStep = 510;

// The song as the run leaves it in the library.
class Library : public dj_sim::LibraryReader {
public:
    // {title, key, bpm, grid start, has grid} of the one song.
    std::vector<std::string> song() const {
        const auto r = rows(
            "SELECT c.title, p.key, p.bpm, p.beat_grid_start_sample, p.has_beat_grid FROM Song_Entity s "
            "JOIN Catalog_Data_Entity c ON c.entity_id = s.catalog_data_entity_id "
            "JOIN Performance_Data_Entity p ON p.entity_id = s.performance_data_entity_id");
        return r.size() == 1 ? r[0] : std::vector<std::string>{};
    }
    // The samples of the song's cue points.
    std::vector<long> cue_samples() const {
        std::vector<long> out;
        for (const auto &r : rows("SELECT sample FROM Cuepoint_Entity")) out.push_back(std::stol(r[0]));
        return out;
    }
};

// Where the output plays `song` from `position` on for `n` samples: the first output index from
// `from`, or -1.
long plays_at(const std::vector<double> &out, size_t from, const std::vector<double> &song, long position, double gain,
              double tolerance, size_t n = 1024) {
    if (position < 0 || size_t(position) + n > song.size()) return -1;
    for (size_t at = from; at + n <= out.size(); ++at) {
        size_t i = 0;
        while (i < n && std::fabs(out[at + i] - gain * song[size_t(position) + i]) <= tolerance) ++i;
        if (i == n) return long(at);
    }
    return -1;
}

class SongEditOnSimulator : public OdjRootTest {};

TEST_F(SongEditOnSimulator, TitleKeyTempoGridAndAHotCueSetInTheEditorsArePlayed) {
    // Key lock off: at pitch 1 a deck plays the song's own samples.
    ASSERT_EQ(odj_settings_init(), ODJ_ERROR_OKAY);
    ASSERT_EQ(odj_setting_set_bool(ODJ_SETTING_DECK_STRETCH_OVERRIDE, true), ODJ_ERROR_OKAY);
    ASSERT_EQ(odj_library_open_db(), ODJ_HEALTH_STATUS_OKAY);
    ASSERT_TRUE(dj_sim::write_noise_song(odj_path(kSongFile), kSongSeconds));
    demo_song_facts_t facts;
    facts.title = "Edit Me";
    facts.artist = "Alpha";
    facts.genre = "House";
    std::string id;
    ASSERT_EQ(demo_song_import(kSongFile.c_str(), facts, &id), demo_song_import_result_t::stored);
    (void)odj_library_close_db();

    // Channel 1 stays closed while the preview deck plays in the editor.
    std::string g = "fader CH1 255\nfader XF 0\nwait 1500\n";
    // Artists, the song's strip turned from deck 1 to edit.
    g += jog_rows(1) + tap("JOG") + "wait 400\n" + tap("JOG") + "wait 300\nturn JOG 17\nwait 300\n";
    g += tap("JOG") + "wait 600\nsnap editor\n";
    // The title, its last word typed anew.
    g += jog_rows(1) + tap("JOG") + "wait 400\n" + type_text(2, "two") + "snap titled\n";
    // Key (three rows down: past the add-cue item and "Add BPM"), D minor (twelve keys down).
    g += jog_rows(3) + tap("JOG") + "wait 400\nsnap keys\n" + jog_rows(12) + tap("JOG") + "wait 400\n";
    // "Add BPM": the grid editor at 120; the tempo and the grid start moved; saved.
    g += jog_rows(-1) + tap("JOG") + "wait 1500\nsnap grid-open\n";
    g += "turn TONE3 8\nwait 200\nturn TONE2 8\nwait 500\nsnap grid\n";
    g += tap("NAV") + "wait 400\nsnap grid-save\n" + kJogToBottom + tap("JOG") + "wait 600\n";
    // The add-cue item: the preview deck plays for two seconds and stops; JOG; saved.
    g += jog_rows(-1) + tap("JOG") + "wait 600\n" + tap("PLAY") + "wait 2000\n" + tap("PLAY") + "wait 500\n";
    g += "snap cue\n" + tap("JOG") + "wait 400\n" + kJogToBottom + tap("JOG") + "wait 600\nsnap edited\n";
    // Back to the artist menu: the library holds it all.
    g += tap("NAV") + "wait 600\nhold edited\n";
    // The song to deck 1 (FN 1 on its row), played, then hot cue 0.
    g += tap("FN1") + "wait 2000\nfader CH1 0\nwait 100\n" + tap("PLAY") + "wait 2000\nsnap playing\n";
    g += with_nav("TONE1") + "wait 2000\n";

    const dj_sim::Run run = dj_sim::Run::start(root(), g);
    long cue = -1;
    run.at_hold("edited", [&] {
        const Library lib;
        const std::vector<std::string> song = lib.song();
        ASSERT_EQ(song.size(), 5u);
        EXPECT_EQ(song[0], "Edit two");
        EXPECT_EQ(song[1], "12") << "D minor";
        const double bpm = std::stod(song[2]);
        const long start = std::stol(song[3]);
        EXPECT_GT(bpm, 120.0) << "the tempo moved up from the 120 \"Add BPM\" gives";
        EXPECT_NEAR(std::remainder(bpm - 120.0, kBpmStep), 0.0, 1e-3) << "in whole tempo steps";
        EXPECT_GT(start, 0) << "the grid start moved";
        EXPECT_EQ(start % kStartStep, 0) << "in whole grid steps";
        EXPECT_EQ(song[4], "1") << "saved with a grid";
        const std::vector<long> cues = lib.cue_samples();
        ASSERT_EQ(cues.size(), 1u);
        cue = cues[0];
        EXPECT_GT(cue, kRate) << "where the preview deck stopped";
        EXPECT_LT(cue, 6 * kRate);
    });
    EXPECT_EQ(sim_test_wait(run.pid, std::chrono::seconds(300)), 0) << "the script runs to its end";
    const auto [missed, cycles] = sim_test_missed_cycles(run.err);
    ASSERT_GT(cycles, 0) << "the run reports its audio cycles";
    EXPECT_EQ(missed, 0);
    const std::string printed = run.printed();
    for (const char *line : {"name edit exit okay: Edit two\n", "new_cuepoint_edit_view: ", "exit cuepoint edit\n",
                             "_song_performance_edit_cb: "})
        EXPECT_NE(printed.find(line), std::string::npos) << line;

    // ---- The screens -------------------------------------------------------------------------------
    const Region regions[] = {
        {"editor", 0, 0, 128, 24, 150},      // the artist and the title in the large font
        {"editor", 12, 27, 127, 36, 60},     // the thumbnail waveform
        {"keys", 83, 0, 128, 59, 80},        // the key chooser at the right
        {"grid-open", 0, 12, 128, 44, 300},  // the preview deck's waveform
        {"grid", 40, 48, 128, 58, 40},       // the grid start and the tempo
        {"grid-save", 15, 0, 115, 64, 200},  // "Save beat grid changes?"
        {"cue", 0, 12, 128, 44, 300},        // the waveform around the play head
        {"cue", 80, 48, 128, 58, 20},        // the cue's time
        {"edited", 0, 20, 128, 40, 100},     // the thumbnail with its new cue and the tempo
    };
    for (const Region &r : regions) dj_sim::expect_lit(run, r);

    // ---- The sound: deck 1 from the song's start, then from the new cue -------------------------
    ASSERT_GT(cue, 0);
    const std::vector<double> out = sim_test_read_out_left(run.out);
    const std::vector<double> song = sim_test_read_wav_left(odj_path(kSongFile), 2);
    ASSERT_FALSE(song.empty());
    const double gain = sim_test_deck_gain(1, 0), tolerance = 0.002 * gain + 2e-6;
    const size_t start = sounding_from(out, 0);
    ASSERT_LT(start + 2 * kRate, out.size()) << "deck 1 is heard";
    const long first = heard_at(out, start + kRate / 4, song, gain, tolerance);
    EXPECT_GE(first, 0);
    EXPECT_LT(first, kRate) << "from the song's start";
    // A tenth of a second after the cue: past any smoothing of the jump itself.
    const long jumped = plays_at(out, start + kRate / 2, song, cue + kRate / 10, gain, tolerance);
    EXPECT_GT(jumped, long(start) + kRate) << "the output goes on from the cue point after the hot cue";
}

}  // namespace
}  // namespace song_edit
