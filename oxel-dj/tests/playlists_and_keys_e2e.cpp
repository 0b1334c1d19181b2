// Playlists and keys, end to end on the console simulator in lockstep: a library of generated songs
// in several keys by three artists; the browser's "Playlists" makes a new playlist named on the
// on-screen keyboard, two songs join it through the song chooser and a third from the artist
// menu's option strip; a song of it goes to deck 2 and is heard; it is renamed, its deletion
// declined and then confirmed; with a C major song playing on deck 1, "Key" lists the songs that
// match it first. The run holds after each step while the test reads the library it left.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "dj_sim_run.h"
#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_settings.h"
#include "sim_test_audio.h"
#include "sim_test_frames.h"
#include "sim_test_run.h"
#include "starter_song.h"
#include "support/odj_test_root.h"

// Its own namespace: the e2e files are built in one unit.
namespace playlists_and_keys {
namespace {

using dj_sim::back;
using dj_sim::heard_at;
using dj_sim::jog_rows;
using dj_sim::kJogToBottom;
using dj_sim::Region;
using dj_sim::sounding_from;
using dj_sim::tap;
using dj_sim::type_text;
using sim_test::Frame;

constexpr int kRate = STARTER_SONG_RATE;

// One tempo for all: a deck that follows another's plays at its own rate, sample for sample.
// By artist and title the browser lists them in this order.
starter_song_recipe_t song(const char *title, const char *artist, odj_library_key_t key) {
    return {title, artist, "House", 120.0f, key, 20.0, 0, 0, {}};
}
const starter_song_recipe_t kSongs[] = {
    song("Alpha Am", "Alpha", ODJ_LIBRARY_KEY_AM), song("Alpha C", "Alpha", ODJ_LIBRARY_KEY_C),
    song("Alpha D", "Alpha", ODJ_LIBRARY_KEY_D),   song("Beta Db", "Beta", ODJ_LIBRARY_KEY_DB),
    song("Beta Em", "Beta", ODJ_LIBRARY_KEY_EM),   song("Gamma F", "Gamma", ODJ_LIBRARY_KEY_F),
    song("Gamma G", "Gamma", ODJ_LIBRARY_KEY_G),
};
enum { ALPHA_AM, ALPHA_C, ALPHA_D, BETA_DB, BETA_EM, GAMMA_F, GAMMA_G, SONG_COUNT };

// The library as the run leaves it, read while the run holds.
class Library : public dj_sim::LibraryReader {
public:
    // The playlists: {table name, display name}.
    std::vector<std::pair<std::string, std::string>> playlists() const {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto &r : rows("SELECT table_name, display_name FROM Playlist_Links ORDER BY table_name"))
            out.emplace_back(r[0], r[1]);
        return out;
    }
    bool has_table(const std::string &name) const {
        return !rows("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = '" + name + "'").empty();
    }
    // The titles of a playlist's songs in its order.
    std::vector<std::string> titles_in(const std::string &table) const {
        std::vector<std::string> out;
        for (const auto &r : rows("SELECT c.title FROM \"" + table +
                                  "\" p JOIN Song_Entity s ON s.entity_id = p.entity_id JOIN Catalog_Data_Entity c ON "
                                  "c.entity_id = s.catalog_data_entity_id ORDER BY p.num"))
            out.push_back(r[0]);
        return out;
    }
};

// The first index from `from` on where `x` has been silent for a tenth of a second.
size_t silent_from(const std::vector<double> &x, size_t from) {
    size_t quiet = 0;
    for (size_t i = from; i < x.size(); ++i) {
        quiet = std::fabs(x[i]) < 1e-5 ? quiet + 1 : 0;
        if (quiet == size_t(kRate / 10)) return i + 1 - quiet;
    }
    return x.size();
}

class PlaylistsAndKeysOnSimulator : public OdjRootTest {};

TEST_F(PlaylistsAndKeysOnSimulator, MakeFillPlayRenameDeletePlaylistAndMatchKeys) {
    // Key lock off: at pitch 1 a deck plays the song's own samples.
    ASSERT_EQ(odj_settings_init(), ODJ_ERROR_OKAY);
    ASSERT_EQ(odj_setting_set_bool(ODJ_SETTING_DECK_STRETCH_OVERRIDE, true), ODJ_ERROR_OKAY);
    ASSERT_EQ(odj_library_open_db(), ODJ_HEALTH_STATUS_OKAY);
    for (const starter_song_recipe_t &recipe : kSongs) {
        char id[ODJ_LIBRARY_ID_SIZE] = {};
        ASSERT_EQ(starter_song_add(recipe, id), STARTER_SONG_STORED) << recipe.title;
    }
    (void)odj_library_close_db();

    // Channel 2 opens only while deck 2 is to be heard (the crossfader on its side); channel 1 only
    // while deck 1's C major song plays, which makes it the key the key menu matches.
    std::string g = "fader CH1 255\nfader CH2 255\nfader XF 255\nwait 1500\nsnap boot\nhold boot\n";
    // Playlists, + Add Playlist, a name typed over "New Playlist", then "+Add Song" twice: the first
    // song the chooser offers and the one after it.
    g += tap("JOG") + "wait 400\nsnap playlists-empty\n";
    g += tap("JOG") + "wait 400\nsnap keyboard\n" + type_text(12, "tour") + "snap playlist-new\nhold created\n";
    g += tap("JOG") + "wait 400\nsnap chooser\n" + tap("JOG") + "wait 400\n";
    g += kJogToBottom + jog_rows(-2) + tap("JOG") + "wait 400\n" + jog_rows(1) + tap("JOG");
    g += "wait 400\nsnap playlist-two\nhold two-songs\n";
    // Back: the playlists menu lists it. Back again to the root, Artists, Beta's first song (after
    // Alpha's three), its strip turned to add-to-playlist, and the playlist.
    g += back() + "snap playlists-listed\n" + back();
    g += jog_rows(1) + tap("JOG") + "wait 400\n" + jog_rows(3) + tap("JOG") + "wait 300\n";
    g += "turn JOG 27\nwait 300\nsnap strip-add\n" + tap("JOG") + "wait 400\nsnap add-to-playlist\n";
    g += tap("JOG") + "wait 400\nhold joined\n";
    // Back to the root, Playlists, the playlist, its first song's strip turned to deck 2; played.
    g += back() + jog_rows(-1) + tap("JOG") + "wait 400\n" + tap("JOG") + "wait 400\n";
    g += tap("JOG") + "wait 300\nturn JOG 7\nwait 300\nsnap strip-deck2\n" + tap("JOG") + "wait 1200\n";
    g += "fader CH2 0\nwait 100\n" + tap("PLAY") + "wait 2000\nsnap deck2-playing\n";
    g += tap("PLAY") + "fader CH2 255\nwait 500\n";
    // NAV opens the browser again, on the playlist: Rename is the row above Delete, the last; " 2"
    // added to the name.
    g += tap("NAV") + "wait 400\nsnap browser-again\n" + kJogToBottom + jog_rows(-1) + tap("JOG");
    g += "wait 400\nsnap keyboard-rename\n" + type_text(0, " 2") + "snap renamed\nhold renamed\n";
    // Delete, Cancel (the button left of Okay, the dialog's last), then Delete, Okay.
    g += kJogToBottom + tap("JOG") + "wait 400\nsnap dialog\n";
    g += kJogToBottom + jog_rows(-1) + tap("JOG") + "wait 400\nhold declined\n";
    g += kJogToBottom + tap("JOG") + "wait 400\n" + kJogToBottom + tap("JOG");
    g += "wait 400\nsnap deleted\nhold deleted\n";
    // Back to the root, Artists, Alpha's C major song to deck 1 (its strip turned back from deck 2,
    // played last) and played, heard alone; the browser again, back to the root, Key.
    g += back() + jog_rows(1) + tap("JOG") + "wait 400\n" + jog_rows(1) + tap("JOG");
    g += "wait 300\nturn JOG -7\nwait 300\n" + tap("JOG") + "wait 1200\n";
    g += "fader XF 0\nfader CH1 0\nwait 100\n" + tap("PLAY") + "wait 2000\n";
    g += tap("NAV") + "wait 400\n" + back() + jog_rows(3) + tap("JOG");
    g += "wait 400\nsnap key-menu\nhold key-menu\n";
    // The key menu's second row to deck 2, heard alone once deck 1 is closed.
    g += jog_rows(1) + tap("JOG") + "wait 300\nturn JOG 7\nwait 300\n" + tap("JOG") + "wait 1200\n";
    g += "fader CH1 255\nfader XF 255\nwait 500\nfader CH2 0\nwait 100\n" + tap("PLAY") + "wait 2000\n";

    const dj_sim::Run run = dj_sim::Run::start(root(), g);

    // ---- The library after each step, read while the run holds ---------------------------------
    auto at_hold = [&](const char *hold, auto &&check) { run.at_hold(hold, [&] { check(Library()); }); };
    std::string table;  // the playlist's
    at_hold("boot", [&](const Library &lib) { EXPECT_TRUE(lib.playlists().empty()); });
    at_hold("created", [&](const Library &lib) {
        const auto lists = lib.playlists();
        ASSERT_EQ(lists.size(), 1u);
        table = lists[0].first;
        EXPECT_EQ(lists[0].second, "tour");
        EXPECT_EQ(table.rfind("Playlist_", 0), 0u) << table;
        EXPECT_TRUE(lib.titles_in(table).empty());
        EXPECT_NE(run.printed().find("new playlist name edit exit okay: tour\n"), std::string::npos);
    });
    const std::vector<std::string> two = {kSongs[ALPHA_AM].title, kSongs[ALPHA_C].title};
    const std::vector<std::string> three = {kSongs[ALPHA_AM].title, kSongs[ALPHA_C].title, kSongs[BETA_DB].title};
    at_hold("two-songs", [&](const Library &lib) { EXPECT_EQ(lib.titles_in(table), two); });
    at_hold("joined", [&](const Library &lib) { EXPECT_EQ(lib.titles_in(table), three); });
    at_hold("renamed", [&](const Library &lib) {
        const auto lists = lib.playlists();
        ASSERT_EQ(lists.size(), 1u);
        EXPECT_EQ(lists[0], std::make_pair(table, std::string("tour 2"))) << "renamed in place";
        EXPECT_EQ(lib.titles_in(table), three);
    });
    at_hold("declined", [&](const Library &lib) {
        EXPECT_EQ(lib.playlists().size(), 1u);
        EXPECT_EQ(lib.titles_in(table), three);
        const std::string out = run.printed();
        EXPECT_NE(out.find("_delete_playlist_dialog_exit 0\n"), std::string::npos);
        EXPECT_EQ(out.find("_delete_playlist_dialog_exit 1\n"), std::string::npos);
    });
    at_hold("deleted", [&](const Library &lib) {
        EXPECT_TRUE(lib.playlists().empty());
        EXPECT_FALSE(table.empty() || lib.has_table(table)) << "its table is gone";
        const std::string out = run.printed();
        EXPECT_LT(out.find("_delete_playlist_dialog_exit 0\n"), out.find("_delete_playlist_dialog_exit 1\n"));
    });
    at_hold("key-menu",
            [&](const Library &) { EXPECT_NE(run.printed().find("library_key_menu init\n"), std::string::npos); });
    EXPECT_EQ(sim_test_wait(run.pid, std::chrono::seconds(300)), 0) << "the script runs to its end";
    const auto [missed, cycles] = sim_test_missed_cycles(run.err);
    ASSERT_GT(cycles, 0) << "the run reports its audio cycles";
    EXPECT_EQ(missed, 0);

    // ---- The screen ----------------------------------------------------------------------------
    const Region regions[] = {
        {"boot", 84, 8, 128, 59, 300},              // the root menu in its column at the right
        {"playlists-empty", 73, 0, 128, 59, 60},    // the playlists menu: "+ Add Playlist"
        {"keyboard", 0, 22, 128, 64, 400},          // the keyboard under the text
        {"keyboard", 0, 0, 128, 22, 100},           // "New Playlist" and the cursor
        {"playlist-new", 50, 0, 128, 64, 150},      // the playlist's header and its Edit rows
        {"chooser", 0, 0, 128, 64, 300},            // the chooser over the whole screen
        {"playlist-two", 50, 8, 128, 64, 250},      // two songs and the Edit rows
        {"playlists-listed", 73, 0, 128, 59, 120},  // the playlist and "+ Add Playlist"
        {"strip-add", 52, 8, 128, 64, 300},         // the artist menu, a row in edit mode
        {"add-to-playlist", 70, 0, 128, 50, 80},    // the playlist to add to
        {"strip-deck2", 50, 8, 128, 64, 250},       // the playlist, a song in edit mode
        {"deck2-playing", 0, 0, 128, 64, 300},      // the playback screen
        {"keyboard-rename", 0, 0, 128, 22, 40},     // "tour"
        {"renamed", 50, 0, 128, 64, 250},           // the playlist again
        {"dialog", 15, 0, 128, 64, 200},            // "Confirm"
        {"deleted", 73, 0, 128, 59, 60},            // "+ Add Playlist" alone
        {"key-menu", 50, 8, 128, 64, 300},          // the key menu's sections and rows
    };
    for (const Region &r : regions) dj_sim::expect_lit(run, r);
    // The marks of the options the strips were turned to, drawn left of the row over the menu's edge.
    struct Mark {
        const char *frame;
        odj_ui_asset_t sprite;
    };
    for (const Mark &m :
         {Mark{"strip-add", ODJ_UI_ASSET_LIB_ADD_TO_PLAYLIST}, Mark{"strip-deck2", ODJ_UI_ASSET_LIB_DECK_2}}) {
        SCOPED_TRACE(m.frame);
        const Frame f = run.frame(m.frame);
        if (f.grey.empty()) continue;
        EXPECT_EQ(dj_sim::best_sprite_misfit(f, m.sprite, 30, 0, 70, 60, 0, odj_ui_assets[m.sprite].h), 0)
            << sim_test::as_text(f);
    }

    // ---- The sound -----------------------------------------------------------------------------
    // Deck 2 plays the playlist's first song; deck 1 the C major song; then deck 2 the key menu's
    // second row, the E minor song that matches deck 1's C major (listed by key alone, A minor, C and
    // D would come first; matched to deck 2's A minor, A minor and C).
    const std::vector<double> out = sim_test_read_out_left(run.out);
    struct Heard {
        const char *what;
        int song;
        int deck;
    };
    size_t from = 0;
    for (const Heard &h : {Heard{"the playlist's first song", ALPHA_AM, 2}, Heard{"the C major song", ALPHA_C, 1},
                           Heard{"the key menu's second row", BETA_EM, 2}}) {
        const double gain = sim_test_deck_gain(h.deck, 0), tolerance = 0.002 * gain + 2e-6;
        SCOPED_TRACE(h.what);
        const size_t start = sounding_from(out, from);
        ASSERT_LT(start + 2 * kRate, out.size()) << "deck 2 is heard";
        const std::vector<double> song = sim_test_read_wav_left(odj_path(starter_song_file(kSongs[h.song])), 2);
        ASSERT_FALSE(song.empty());
        // Past the start's fade-in.
        EXPECT_GE(heard_at(out, start + kRate / 4, song, gain, tolerance), 0) << kSongs[h.song].title;
        from = silent_from(out, start);
    }
}

}  // namespace
}  // namespace playlists_and_keys
