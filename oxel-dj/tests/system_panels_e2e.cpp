// The system panels, end to end on the console simulator in lockstep: a song plays on deck 1; a
// long press of the jog slides the mixer panel over the playback screen; the jog reaches deck 1's
// meter and opens its page, where a turn of the first tone encoder lowers the deck's gain, heard at
// the output by the mixer's gain law; "+ Add Output" links the deck to Aux Bus 1, whose meter then
// joins the strip; "+ New Mixer" stores the working mixer as a preset named on the keyboard; NAV
// stores the working preset and retracts the deck. Deployed again, FN 1 steps to the recording
// panel, whose button starts a take whose time runs, and stops it: the take lands as a WAV file.
// The run holds after each step while the test reads the presets it left.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dj_sim_run.h"
#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/signal/soundcard/odj_soundcard.h"
#include "oxeldj/signal/soundcard/odj_soundcard_db.h"
#include "oxeldj/system/odj_settings.h"
#include "sim_test_audio.h"
#include "sim_test_frames.h"
#include "sim_test_library.h"
#include "sim_test_run.h"
#include "starter_song.h"
#include "support/odj_test_root.h"

// Its own namespace: the e2e files are built in one unit.
namespace system_panels {
namespace {

using dj_sim::heard_at;
using dj_sim::jog_rows;
using dj_sim::kJogToBottom;
using dj_sim::sounding_from;
using dj_sim::tap;
using dj_sim::type_text;
using sim_test::Frame;

constexpr int kRate = STARTER_SONG_RATE;
constexpr int kPrefade = ODJ_SOUNDCARD_NODE_NAME_DECK_1_PREFADE;
constexpr int kAux1 = ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_0;
// Tone 1 turned down this many detents on the gain row.
constexpr int kGainDetents = 4;

const starter_song_recipe_t kSong{"Alpha One", "Alpha", "House", 120.0f, ODJ_LIBRARY_KEY_AM, 90.0, 0, 0, {}};

// The presets as the run leaves them, read while it holds.
odj_soundcard_dto_ptr stored_preset(const std::string &entity_id) {
    odj_soundcard_dto_ptr dto(odj_soundcard_new_empty_dto());
    if (odj_soundcard_fetch_dto(entity_id.c_str(), dto.get()) != ODJ_ERROR_OKAY) return nullptr;
    return dto;
}
std::string entity_id_named(const std::string &name) {
    sqlite3 *db = nullptr;
    std::string id;
    if (sqlite3_open_v2(odj_path(ODJ_SOUNDCARD_DB_PATH).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT entity_id FROM Linkage WHERE name = ?", -1, &stmt, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(stmt, 1, name.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(stmt) == SQLITE_ROW) id = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return id;
}

// Deck 1's prefade gain after `steps` single steps of its chain's gain law (an encoder's step at a
// time; negative: down), from the factory preset a fresh console starts with.
double prefade_gain_after(int steps) {
    odj_soundcard_dto_ptr dto = odj_soundcard_make_factory_dto(ODJ_SOUNDCARD_FACTORY_HEADPHONE_DJ);
    odj_soundcard_node_t node{};
    node.name = odj_soundcard_node_name_t(kPrefade);
    node.dsp_dto = odj_soundcard_dto_get_dsp_for_node_name(dto.get(), kPrefade);
    for (int i = 0; i < std::abs(steps); ++i) odj_soundcard_node_adjust_gain(&node, steps < 0 ? -1 : 1);
    return node.dsp_dto ? double(node.dsp_dto->gain) : 1.0;
}
double factory_prefade_gain() { return prefade_gain_after(0); }

// The link menu's row of Aux Bus 1 on a deck's page: the output ports it offers (the right port of
// a pair only while the pair is split), then Main L/R, Cue, Annotation and Recording.
int aux_1_row() {
    odj_soundcard_dto_ptr dto = odj_soundcard_make_factory_dto(ODJ_SOUNDCARD_FACTORY_HEADPHONE_DJ);
    int row = 0;
    for (int left : {ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_0, ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_2,
                     ODJ_SOUNDCARD_NODE_NAME_USB_OUT_0})
        row += odj_soundcard_dto_get_stereo_for_node_name(dto.get(), left) ? 1 : 2;
    return row + 4;
}

// Whether a file is a WAV file holding at least `seconds` of audio.
bool wav_with_audio(const std::string &path, double seconds) {
    std::ifstream in(path, std::ios::binary);
    char header[44] = {};
    if (!in.read(header, sizeof header) || std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4))
        return false;
    uint32_t data_bytes = 0, byte_rate = 0;
    std::memcpy(&byte_rate, header + 28, 4);
    std::memcpy(&data_bytes, header + 40, 4);
    return byte_rate > 0 && double(data_bytes) / double(byte_rate) >= seconds;
}

class SystemPanelsOnSimulator : public OdjRootTest {};

TEST_F(SystemPanelsOnSimulator, MixerPanelEditsLinksAndStoresThenTheRecordingPanelTakes) {
    // Key lock off: at pitch 1 the deck plays the song's own samples.
    ASSERT_EQ(odj_settings_init(), ODJ_ERROR_OKAY);
    ASSERT_EQ(odj_setting_set_bool(ODJ_SETTING_DECK_STRETCH_OVERRIDE, true), ODJ_ERROR_OKAY);
    ASSERT_EQ(odj_library_open_db(), ODJ_HEALTH_STATUS_OKAY);
    char song_id[ODJ_LIBRARY_ID_SIZE] = {};
    ASSERT_EQ(starter_song_add(kSong, song_id), STARTER_SONG_STORED);
    const std::string library = odj_library_config_get_current_library_id();
    (void)odj_library_close_db();

    // Start-up leaves the browser open on its root menu: Artists, the song to deck 1 (FN 1), played
    // with channel 1 open and the crossfader on its side.
    std::string g = "fader CH1 255\nfader CH2 255\nfader XF 0\nwait 1500\n";
    g += jog_rows(1) + tap("JOG") + "wait 600\n" + tap("FN1") + "wait 3000\n";
    g += "fader CH1 0\nwait 100\n" + tap("PLAY") + "wait 2000\nsnap playing\n";
    // A long press of the jog: the mixer panel, its strip's spacer selected; one row on, deck 1's
    // meter; its page; tone 1 down on the page's first row, the gain.
    const std::string long_press = "press JOG\nwait 700\nrelease JOG\nwait 600\n";
    g += long_press + "snap mixer\n" + jog_rows(1) + "wait 300\nsnap deck1-meter\n";
    g += tap("JOG") + "wait 500\nsnap deck1-page\n";
    g += "turn TONE1 -" + std::to_string(4 * kGainDetents) + "\nwait 2000\nsnap gain-down\n";
    // "+ Add Output", the page's last row; Aux Bus 1 in the link menu; back to the strip.
    g += kJogToBottom + tap("JOG") + "wait 500\nsnap link-menu\n" + jog_rows(aux_1_row()) + tap("JOG");
    g += "wait 600\nsnap deck1-linked\n" + dj_sim::back() + "wait 300\nsnap aux-linked\n";
    // The strip's save button, the one before the last of its twenty items: "+ New Mixer", named "gig".
    g += "turn JOG 160\nwait 400\n" + jog_rows(-1) + tap("JOG") + "wait 500\nsnap mixer-list\n";
    g += tap("JOG") + "wait 500\nsnap keyboard\n" + type_text(9, "gig") + "wait 300\nsnap strip-again\n";
    g += "hold stored\n";
    // NAV stores the working preset and retracts the deck.
    g += tap("NAV") + "wait 600\nsnap retracted\nhold saved\n";
    // Deployed again: FN 1 steps back to the recording panel; its button starts a take and stops it.
    g += long_press + tap("FN1") + "wait 600\nsnap recording-idle\n";
    g += tap("JOG") + "wait 2500\nsnap take-1\nwait 1200\nsnap take-2\n" + tap("JOG") + "wait 600\n";
    g += "snap take-stopped\nwait 120000\n";

    const dj_sim::Run run = dj_sim::Run::start(root(), g);

    // ---- The presets after each step, read while the run holds -----------------------------------
    // Deck 1's gain as the turn left it: some number of the encoder's steps down its chain's gain law.
    double stepped = -1;
    auto is_stepped = [](double gain) {
        for (int steps = 1; steps <= 64; ++steps)
            if (std::fabs(prefade_gain_after(-steps) - gain) < 1e-5) return true;
        return false;
    };
    auto at_hold = [&](const char *hold, auto &&check) {
        SCOPED_TRACE(hold);
        const bool reached = run.reached(hold);
        EXPECT_TRUE(reached) << "the run reaches the hold";
        if (!reached) return;
        check();
        run.go_on(hold);
    };
    auto edited = [&](const odj_soundcard_dto_t *dto) {
        ASSERT_NE(dto, nullptr);
        EXPECT_NE(
            odj_soundcard_dto_get_linkmap_for_node_name(dto, kPrefade) & (odj_soundcard_link_bitmap_t{1} << kAux1), 0u)
            << "deck 1 feeds Aux Bus 1";
        const odj_soundcard_dsp_dto_t *chain =
            odj_soundcard_dto_get_dsp_for_node_name(const_cast<odj_soundcard_dto_t *>(dto), kPrefade);
        ASSERT_NE(chain, nullptr);
        if (stepped < 0) stepped = double(chain->gain);
        EXPECT_LT(stepped, factory_prefade_gain()) << "the turn lowers the gain";
        EXPECT_TRUE(is_stepped(stepped)) << stepped << " is steps of the gain law down";
        EXPECT_EQ(double(chain->gain), stepped) << "the gain the turn left";
    };
    at_hold("stored", [&] {
        const std::string id = entity_id_named("gig");
        ASSERT_FALSE(id.empty()) << "a preset named on the keyboard";
        edited(stored_preset(id).get());
        // Not yet stored: the working preset as the console started.
        odj_soundcard_dto_ptr working = stored_preset(ODJ_SOUNDCARD_TEMP_ENTITY_ID);
        ASSERT_NE(working, nullptr);
        EXPECT_EQ(odj_soundcard_dto_get_linkmap_for_node_name(working.get(), kPrefade) &
                      (odj_soundcard_link_bitmap_t{1} << kAux1),
                  0u);
    });
    at_hold("saved", [&] { edited(stored_preset(ODJ_SOUNDCARD_TEMP_ENTITY_ID).get()); });

    // The script ends in a long wait: the run is ended once the take is in the library.
    std::string take;
    for (int w = 0; take.empty() && run.running(); ++w) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        sqlite3 *db = nullptr;
        if (sqlite3_open_v2(odj_path(ODJ_LIBRARY_DB_PATH).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(db, 1000);
            take = sim_test_recorded_take(db);
            if (!sim_test_take_landed(db, library, take)) take.clear();  // not whole yet
        }
        sqlite3_close(db);
    }
    kill(run.pid, SIGTERM);
    EXPECT_EQ(sim_test_wait(run.pid, std::chrono::seconds(60)), 0) << "ended by the test, as asked";
    const auto [missed, cycles] = sim_test_missed_cycles(run.err);
    ASSERT_GT(cycles, 0) << "the run reports its audio cycles";
    EXPECT_EQ(missed, 0);
    ASSERT_FALSE(take.empty()) << "the take landed in the library";
    EXPECT_TRUE(wav_with_audio(odj_path("/media/internal/recordings/recording_001.wav"), 3.0))
        << "the take is a WAV file of the time it ran";

    // ---- The screen ----------------------------------------------------------------------------
    auto snap = [&](const char *name) {
        const Frame f = run.frame(name);
        EXPECT_FALSE(f.grey.empty()) << name;
        return f;
    };
    // A label sprite anywhere along the strip's labels, under the meters' tops.
    auto shows = [](const Frame &f, odj_ui_asset_t sprite, int x0 = 0, int y0 = 0, int x1 = 128, int y1 = 20) {
        return !f.grey.empty() &&
               dj_sim::best_sprite_misfit(f, sprite, x0, y0, x1, y1, 0, odj_ui_assets[sprite].h) == 0;
    };
    const Frame mixer = snap("mixer"), aux_linked = snap("aux-linked"), page = snap("deck1-page");
    EXPECT_TRUE(shows(mixer, ODJ_UI_ASSET_MIXER_DECK_1)) << sim_test::as_text(mixer);
    EXPECT_FALSE(shows(mixer, ODJ_UI_ASSET_MIXER_AUX_1)) << "no aux bus in use yet\n" << sim_test::as_text(mixer);
    EXPECT_TRUE(shows(aux_linked, ODJ_UI_ASSET_MIXER_AUX_1)) << sim_test::as_text(aux_linked);
    EXPECT_GT(sim_test::lit_pixels(page, 22, 0, 128, 64), 150) << "the page's rows\n" << sim_test::as_text(page);
    EXPECT_GT(sim_test::lit_pixels(snap("keyboard"), 0, 22, 128, 64), 300);
    EXPECT_GT(sim_test::lit_pixels(snap("retracted"), 0, 0, 128, 64), 300) << "the playback screen";
    // The record button, then the pause button while the take runs, whose time read-out moves on.
    const Frame idle = snap("recording-idle"), take_1 = snap("take-1"), take_2 = snap("take-2");
    EXPECT_TRUE(shows(idle, ODJ_UI_ASSET_RECORD_BTN_HI, 0, 0, 40, 30) ||
                shows(idle, ODJ_UI_ASSET_RECORD_BTN, 0, 0, 40, 30))
        << sim_test::as_text(idle);
    EXPECT_TRUE(shows(take_1, ODJ_UI_ASSET_RECORD_PAUSE_BTN_HI, 0, 0, 40, 30) ||
                shows(take_1, ODJ_UI_ASSET_RECORD_PAUSE_BTN, 0, 0, 40, 30))
        << sim_test::as_text(take_1);
    if (!take_1.grey.empty() && !take_2.grey.empty()) {
        int changed = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 40; x < 128; ++x) changed += take_1.at(x, y) != take_2.at(x, y);
        EXPECT_GT(changed, 0) << "the time runs\n" << sim_test::as_text(take_1) << sim_test::as_text(take_2);
    }

    // ---- The sound -----------------------------------------------------------------------------
    // Deck 1 heard at the factory gain once it plays, and at the stepped gain by the end.
    const std::vector<double> out = sim_test_read_out_left(run.out);
    const std::vector<double> song = sim_test_read_wav_left(odj_path(starter_song_file(kSong)), 2);
    ASSERT_FALSE(song.empty());
    const double deck = sim_test_deck_gain(1, 0);
    ASSERT_GT(stepped, 0) << "the stored gain was read";
    const double before = deck, after = deck * stepped / factory_prefade_gain();
    const size_t start = sounding_from(out, 0);
    ASSERT_LT(start + 2 * kRate, out.size()) << "deck 1 is heard";
    EXPECT_GE(heard_at(out, start + kRate / 2, song, before, 0.002 * before + 2e-6), 0) << "before the step";
    const size_t late = out.size() - 2 * size_t(kRate);
    EXPECT_GE(heard_at(out, late, song, after, 0.002 * after + 2e-6), 0) << "after the step";
    EXPECT_LT(heard_at(out, late, song, before, 0.002 * after + 2e-6), 0) << "no longer at the old gain";
}

}  // namespace
}  // namespace system_panels
