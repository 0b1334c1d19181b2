// oxel-lib's mixer end to end on the console simulator in lockstep: a fresh console makes this
// generation's preset database ("Default" and the working preset of its wiring, 131 columns); a
// song played in the decoder debug view is heard through Default's routing: the main bus on Analog
// Out 3/4 at its headphone level, nothing on Analog Out 1/2 (the cue bus, the deck's cue send shut).
// On the mixer panel a turn of the first tone encoder lowers deck 1's gain and NAV stores the
// working preset; the load button's list then loads "Default" back. The run holds after each step
// while the test reads the presets; the sound shows the gain before, during and after.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "lib_e2e_library.h"
#include "sim_test_audio.h"
#include "sim_test_frames.h"
#include "sim_test_program_run.h"
#include "sim_test_run.h"
#include "support/odj_test_root.h"

namespace lib_mixer_e2e {
namespace {

namespace fs = std::filesystem;
using sim_test::jog_rows;
using sim_test::kOutRate;
using sim_test::ProgramRun;
using sim_test::tap;

constexpr const char *kSongFile = "/media/internal/music/noise.wav";
constexpr double kSongSeconds = 40.0;
// Analog Out 3/4's line level (HEADPHONE_HI), the only factor between the deck and the output
// when every chain stands at unity and the EQ is flat.
constexpr double kOut34Level = 0.60;

// This generation's presets as the run leaves them.
class Presets : public sim_test::DbReader {
public:
    Presets() : DbReader("/etc/oxel_data/soundcard.db") {}
    // The gain of a preset's deck 1 prefade chain (the deck's gain row).
    double deck_1_gain(const std::string &entity_id) const {
        return std::stod(
            one("SELECT d.gain FROM Linkage l JOIN DSP d ON d.entity_id = l.deck_1_prefade_dsp_eid "
                "WHERE l.entity_id = '" +
                entity_id + "'"));
    }
};

class LibMixerOnSimulator : public OdjRootTest {
protected:
    // "Library 0" with the song, made in this generation's stores.
    void make_library() {
        ASSERT_TRUE(sim_test::write_noise_song(rooted(kSongFile), kSongSeconds));
        ASSERT_NO_FATAL_FAILURE(lib_e2e_make_library(kSongFile, "Noise", "Gamma"));
    }
};

// A long press of the jog slides the panel deck out on the mixer panel.
const std::string kLongPress = "press JOG\nwait 1500\nrelease JOG\nwait 600\n";

TEST_F(LibMixerOnSimulator, ASongPlaysThroughDefaultAndThePanelStoresAndLoadsPresets) {
    ASSERT_NO_FATAL_FAILURE(make_library());

    // Channel 1 open, the crossfader on its side.
    std::string g = "fader CH1 0\nfader CH2 255\nfader XF 0\nwait 1500\nhold started\n";
    // "Edit Libraries"; "Artist"; the song's menu; its "Decoder Debug View" (the last row); PLAY.
    g += tap("JOG") + "wait 500\n" + jog_rows(1) + tap("JOG") + "wait 500\n" + tap("JOG") + "wait 800\n";
    g += sim_test::kJogToBottom + tap("JOG") + "wait 800\n" + tap("PLAY") + "wait 3000\nsnap playing\n";
    // The mixer panel: one row on, deck 1's meter; its page; tone 1 down on the gain row; back to
    // the strip, where NAV stores the working preset and retracts the deck.
    g += kLongPress + "snap mixer\n" + jog_rows(1) + "wait 300\n" + tap("JOG") + "wait 500\nsnap deck1-page\n";
    g += "turn TONE1 -16\nwait 500\n" + sim_test::back() + "wait 300\n" + tap("NAV") + "wait 600\n";
    g += "hold saved\nwait 3000\n";
    // Deployed again: the load button (the strip's last item), its list's first preset, "Default";
    // NAV stores the working preset it left.
    g += kLongPress + "turn JOG 160\nwait 400\n" + tap("JOG") + "wait 500\nsnap load-list\n" + tap("JOG");
    g += "wait 800\n" + tap("NAV") + "wait 600\nhold loaded\nwait 3000\n";

    const ProgramRun run = ProgramRun::start(ODJ_OXEL_LIB_EXE, root(), g);
    run.at_hold("started", [&] {
        const Presets presets;
        EXPECT_EQ(presets.one("SELECT count(*) FROM pragma_table_info('Linkage')"), "131");
        EXPECT_EQ(presets.one("SELECT group_concat(name, ',') FROM (SELECT name FROM Linkage ORDER BY rowid)"),
                  "Default,Current");
        // Deck 1's prefade feeds Fader 1 and Deck 1 Cue: 31 and 32 in this generation's numbers.
        EXPECT_EQ(presets.one("SELECT deck_1_prefade_link_map FROM Linkage WHERE entity_id = '__temp__'"),
                  std::to_string((1ull << 31) | (1ull << 32)));
        EXPECT_FALSE(fs::exists(rooted("/media/internal/.system/soundcard.db"))) << "the other generation's file";
    });
    double stepped = -1;
    run.at_hold("saved", [&] {
        stepped = Presets().deck_1_gain("__temp__");
        EXPECT_LT(stepped, 1.0) << "the turn lowered deck 1's gain, and NAV stored it";
        EXPECT_GT(stepped, 0.0);
    });
    run.at_hold("loaded", [&] {
        const Presets presets;
        EXPECT_EQ(presets.deck_1_gain("__temp__"), 1.0) << "Default's gain again";
        EXPECT_EQ(presets.one("SELECT count(*) FROM Linkage"), "2");
        EXPECT_EQ(presets.one("SELECT count(*) FROM pragma_table_info('Linkage')"), "131");
    });
    EXPECT_EQ(sim_test_wait(run.pid, std::chrono::seconds(600)), 0) << "the script's end ends the program";

    const std::string printed = run.printed();
    EXPECT_NE(printed.find("LIB START"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("atempting USB device hwparam discovery"), std::string::npos) << printed;
    EXPECT_GT(sim_test::lit_pixels(run.frame("mixer"), 0, 0, 128, 64), 150) << sim_test::as_text(run.frame("mixer"));
    EXPECT_GT(sim_test::lit_pixels(run.frame("load-list"), 0, 10, 128, 64), 20)
        << sim_test::as_text(run.frame("load-list"));

    // ---- The sound -----------------------------------------------------------------------------
    const std::vector<double> out_34 = sim_test_read_out_left(run.out_2), out_12 = sim_test_read_out_left(run.out);
    const std::vector<double> song = sim_test_read_wav_left(odj_path(kSongFile), 2);
    ASSERT_FALSE(song.empty());
    // Every quarter of a second from the first sound on: at unity through the main bus, then at the
    // lowered gain, and at unity again once Default is loaded.
    const auto heard = [&](size_t at, double gain) {
        return sim_test::heard_at(out_34, at, song, gain, 0.002 * gain + 2e-6) >= 0;
    };
    const size_t start = sim_test::sounding_from(out_34, 0);
    ASSERT_LT(start + 2 * kOutRate, out_34.size()) << "the song is heard on Analog Out 3/4";
    ASSERT_GT(stepped, 0) << "the stored gain was read";
    const double lowered = kOut34Level * stepped;
    size_t first_unity = out_34.size(), first_lowered = out_34.size();
    for (size_t at = start; at + 1024 < out_34.size() && first_lowered == out_34.size(); at += kOutRate / 4) {
        if (first_unity == out_34.size() && heard(at, kOut34Level)) first_unity = at;
        if (heard(at, lowered)) first_lowered = at;
    }
    EXPECT_LT(first_unity, first_lowered) << "at unity first";
    EXPECT_LT(first_lowered, out_34.size()) << "at the lowered gain while it stood";
    EXPECT_TRUE(heard(out_34.size() - kOutRate, kOut34Level)) << "at unity again once Default is loaded";
    double cue_peak = 0;
    for (double v : out_12) cue_peak = std::max(cue_peak, std::fabs(v));
    EXPECT_LT(cue_peak, 1e-6) << "the cue bus on Analog Out 1/2 stays silent while the cue send is shut";
}

}  // namespace
}  // namespace lib_mixer_e2e
