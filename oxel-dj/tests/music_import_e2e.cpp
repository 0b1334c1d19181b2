// Music import, end to end on the console simulator in lockstep: on an empty library, "+ Add Music"
// and "Browse Files" scan the music folder (two tagged files and one at 48 kHz, which is skipped as
// an error); then "Rekordbox XML" reads a collection whose tracks name files in another folder (one
// file missing, one cut to a short name, one beside a look-alike in a folder below), with a tempo,
// cue points and playlists in a folder. Each import goes through its scan, options and analysis
// screens; the run holds after each while the test reads the library it left. Then the collection's
// song goes to deck 1 and its hot cue 0 (the collection's "Drop") jumps to where the collection put it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <dirent.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "dj_sim_run.h"
#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/signal/pipeline/node/analysis/waveform/odj_waveform_file.h"
#include "oxeldj/system/odj_settings.h"
#include "signal/decode_fixture_files.h"
#include "signal/import_audio_fixture.h"
#include "sim_test_audio.h"
#include "sim_test_frames.h"
#include "sim_test_run.h"
#include "support/odj_test_root.h"

// Its own namespace: the e2e files are built in one unit.
namespace music_import {
namespace {

namespace fs = std::filesystem;
using dj_sim::heard_at;
using dj_sim::jog_rows;
using dj_sim::kJogToBottom;
using dj_sim::sounding_from;
using dj_sim::tap;
using dj_sim::with_nav;

constexpr int kRate = 44100;
constexpr const char *kMusic = "/media/internal/music";
constexpr const char *kCrate = "/media/internal/crate";
constexpr double kCueSongSeconds = 30.0, kDropSeconds = 20.0;

// A name of 60 characters the collection gives, and the file's name as a copy cut it: its first 44
// characters and the extension.
const std::string kLongName = "Sunrise Over The Harbour Bridge (Original Extended Club M.wav";
const std::string kCutName = kLongName.substr(0, 44) + ".wav";

std::string collection_xml() {
    const std::string loc = "file://localhost/Users/dj/Music/";
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DJ_PLAYLISTS Version=\"1.0.0\">\n";
    x += "<PRODUCT Name=\"dj\" Version=\"6\"/>\n<COLLECTION Entries=\"4\">\n";
    // The cue points go to the library the last mark first: the deck's hot cue 0 is the last one.
    x += "<TRACK TrackID=\"101\" Name=\"Cue Song\" Artist=\"Alpha\" AverageBpm=\"120.00\" SampleRate=\"44100\" "
         "Tonality=\"Am\" Location=\"" +
         loc + "Cue%20Song.wav\">";
    x += "<TEMPO Inizio=\"0.000\" Bpm=\"120.00\" Metro=\"4/4\" Battito=\"1\"/>";
    x += "<POSITION_MARK Name=\"Loop\" Type=\"4\" Start=\"8.000\" End=\"10.000\" Num=\"1\"/>";
    x += "<POSITION_MARK Name=\"Memory\" Type=\"0\" Start=\"5.000\" Num=\"-1\"/>";
    x += "<POSITION_MARK Name=\"Drop\" Type=\"0\" Start=\"20.000\" Num=\"0\"/></TRACK>\n";
    x +=
        "<TRACK TrackID=\"102\" Name=\"Intro\" Artist=\"Beta\" AverageBpm=\"124.00\" SampleRate=\"44100\" Location=\"" +
        loc + "Sets/Intro.wav\"><TEMPO Inizio=\"0.100\" Bpm=\"124.00\" Battito=\"1\"/></TRACK>\n";
    x += "<TRACK TrackID=\"103\" Name=\"Long\" Artist=\"Beta\" AverageBpm=\"0\" Location=\"" + loc +
         "Sunrise%20Over%20The%20Harbour%20Bridge%20(Original%20Extended%20Club%20M.wav\"/>\n";
    x += "<TRACK TrackID=\"104\" Name=\"Gone\" Artist=\"Gamma\" Location=\"" + loc + "Gone.wav\"/>\n";
    x += "</COLLECTION>\n<PLAYLISTS><NODE Type=\"0\" Name=\"ROOT\" Count=\"2\">";
    x +=
        "<NODE Name=\"Warm Up\" Type=\"1\" KeyType=\"0\" Entries=\"2\"><TRACK Key=\"102\"/><TRACK Key=\"101\"/></NODE>";
    x += "<NODE Type=\"0\" Name=\"Crates\" Count=\"1\"><NODE Name=\"Peak\" Type=\"1\" KeyType=\"0\" Entries=\"3\">"
         "<TRACK Key=\"101\"/><TRACK Key=\"104\"/><TRACK Key=\"103\"/></NODE></NODE>";
    x += "</NODE></PLAYLISTS>\n</DJ_PLAYLISTS>\n";
    return x;
}

// A folder's entries in the order the file system gives them, which is the file browser's, without
// the dot names.
std::vector<std::string> listing(const std::string &rooted_dir) {
    std::vector<std::string> names;
    if (DIR *dir = opendir(rooted_dir.c_str())) {
        while (const dirent *e = readdir(dir))
            if (e->d_name[0] != '.') names.emplace_back(e->d_name);
        closedir(dir);
    }
    return names;
}

int index_of(const std::vector<std::string> &names, const std::string &name) {
    const auto it = std::find(names.begin(), names.end(), name);
    return it == names.end() ? -1 : int(it - names.begin());
}

// The library as the run leaves it, read while the run holds.
class Library : public dj_sim::LibraryReader {
public:
    // Every song: {artist, title, file, bpm, has grid, grid start, song id}, by artist and title.
    std::vector<std::vector<std::string>> songs() const {
        return rows(
            "SELECT c.artist, c.title, a.filepath, p.bpm, p.has_beat_grid, p.beat_grid_start_sample, s.entity_id "
            "FROM Song_Entity s JOIN Catalog_Data_Entity c ON c.entity_id = s.catalog_data_entity_id "
            "JOIN Audio_Data_Entity a ON a.entity_id = s.audio_data_entity_id "
            "JOIN Performance_Data_Entity p ON p.entity_id = s.performance_data_entity_id ORDER BY c.artist, c.title");
    }
    // A song's cue points as loaded, in the order a deck numbers its hot cues: {name, num, sample,
    // is loop, loop length}.
    std::vector<std::vector<std::string>> cues_of(const std::string &title) const {
        return rows(
            "SELECT q.name, q.num, q.sample, q.is_loop, q.loop_len FROM Cuepoint_Entity q "
            "JOIN Song_Entity s ON s.performance_data_entity_id = q.performance_entity_id "
            "JOIN Catalog_Data_Entity c ON c.entity_id = s.catalog_data_entity_id WHERE c.title = '" +
            title + "' ORDER BY q.rowid");
    }
    // The playlists by name, each with the titles of its songs in order.
    std::vector<std::pair<std::string, std::vector<std::string>>> playlists() const {
        std::vector<std::pair<std::string, std::vector<std::string>>> out;
        for (const auto &p : rows("SELECT table_name, display_name FROM Playlist_Links ORDER BY display_name")) {
            std::vector<std::string> titles;
            for (const auto &r : rows("SELECT c.title FROM \"" + p[0] +
                                      "\" l JOIN Song_Entity s ON s.entity_id = l.entity_id JOIN Catalog_Data_Entity c "
                                      "ON c.entity_id = s.catalog_data_entity_id ORDER BY l.num"))
                titles.push_back(r[0]);
            out.emplace_back(p[1], titles);
        }
        return out;
    }
};

// How many finished waveform files of a kind there are, in its folder and its work folder.
int finished_waveforms(const char *dir) {
    int count = 0;
    for (const std::string &folder : {odj_path(dir), odj_path(dir) + "/tmp"}) {
        std::error_code ec;
        for (const auto &entry : fs::directory_iterator(folder, ec)) {
            if (!entry.is_regular_file()) continue;
            odj_waveform_header_t header{};
            const int fd = odj_waveform_open(entry.path().c_str(), &header);
            if (fd < 0) continue;
            close(fd);
            ++count;
        }
    }
    return count;
}

class MusicImportOnSimulator : public OdjRootTest {};

TEST_F(MusicImportOnSimulator, FolderThenCollectionWithGridsCuesAndPlaylistsThenHotCue) {
    ASSERT_EQ(odj_settings_init(), ODJ_ERROR_OKAY);
    ASSERT_EQ(odj_setting_set_bool(ODJ_SETTING_DECK_STRETCH_OVERRIDE, true), ODJ_ERROR_OKAY);
    // The library's folder and the two the imports read exist before the run, so that the browsers
    // list /media/internal as the test reads it now.
    ASSERT_EQ(odj_library_open_db(), ODJ_HEALTH_STATUS_OKAY);
    (void)odj_library_close_db();
    using odj_import_test::write_audio_file;
    const std::string music = rooted(kMusic), crate = rooted(kCrate);
    ASSERT_TRUE(write_audio_file(music + "/one.mp3", 3.0, 44100, {{"artist", "Delta"}, {"title", "Folder One"}}));
    ASSERT_TRUE(write_audio_file(music + "/two.flac", 4.0, 44100, {{"artist", "Delta"}, {"title", "Folder Two"}}));
    ASSERT_TRUE(write_audio_file(music + "/high.wav", 3.0, 48000, {{"artist", "Delta"}, {"title", "High"}}));
    write_file(std::string(kMusic) + "/notes.txt", "not music\n");
    ASSERT_TRUE(dj_sim::write_noise_song(crate + "/Cue Song.wav", kCueSongSeconds));
    ASSERT_TRUE(write_audio_file(crate + "/nested/Intro.wav", 2.0));
    ASSERT_TRUE(write_audio_file(crate + "/nested/Extended Intro.wav", 5.0));
    ASSERT_TRUE(write_audio_file(crate + "/" + kCutName, 3.0));
    write_file(std::string(kCrate) + "/collection.xml", collection_xml());
    const std::vector<std::string> media = listing(rooted("/media/internal")), in_crate = listing(crate);
    const int crate_row = index_of(media, "crate"), xml_row = index_of(in_crate, "collection.xml");
    ASSERT_GE(crate_row, 0);
    ASSERT_GE(xml_row, 0);

    // Rows of a browser counted from the header's back row above its first: "Back", the folder's
    // select row where it has one, then the entries.
    auto from_top = [](int row) { return "turn JOG -60\nwait 300\n" + jog_rows(row + 1); };
    std::string g = "fader CH1 255\nfader CH2 255\nfader XF 0\nwait 1500\nsnap boot\nhold boot\n";
    // A press of the jog whose screen is snapped a frame or two after its release: the analysis's
    // screen, which stays for at least a frame per song it stores.
    auto press_and_snap = [](const std::string &name) {
        return "press JOG\nwait 50\nrelease JOG\nwait 40\nsnap " + name + "\n";
    };
    // "+ Add Music" alone on an empty library; "Browse Files"; "Scan this dir" on the music folder.
    g += tap("JOG") + "wait 400\nsnap add-music\n" + tap("JOG") + "wait 400\nsnap music-browser\n";
    g += from_top(1) + tap("JOG") + "wait 1500\nsnap folder-options\nhold folder-options\n";
    g += from_top(1) + press_and_snap("folder-analysis") + "hold folder-analysis\n";
    g += "wait 2000\nsnap folder-done\nhold folder-done\n";
    // "+ Add Music", "Rekordbox XML", yes; the crate, the collection; yes; the crate, "Select this dir".
    g += kJogToBottom + tap("JOG") + "wait 400\n" + from_top(1) + tap("JOG") + "wait 400\nsnap xml-intro\n";
    g += kJogToBottom + tap("JOG") + "wait 400\nsnap xml-browser\n" + from_top(1 + crate_row) + tap("JOG");
    g += "wait 400\nsnap xml-crate\n" + from_top(1 + xml_row) + tap("JOG") + "wait 400\nsnap xml-folder-dialog\n";
    g += kJogToBottom + tap("JOG") + "wait 400\nsnap folder-browser\n" + from_top(2 + crate_row) + tap("JOG");
    g += "wait 400\n" + from_top(1) + tap("JOG") + "wait 1500\nsnap xml-options\nhold xml-options\n";
    g += from_top(1) + press_and_snap("xml-analysis") + "hold xml-analysis\n";
    g += "wait 2000\nsnap xml-done\nhold xml-done\n";
    // Artists (the root's second row, above Genre, which the folder's untagged songs already give):
    // Alpha's "Cue Song" first, to deck 1 (FN 1 on its row); played, then hot cue 0.
    g += kJogToBottom + jog_rows(-4) + tap("JOG") + "wait 400\nsnap artists\n" + tap("FN1") + "wait 2500\n";
    g += "fader CH1 0\nwait 100\n" + tap("PLAY") + "wait 1500\n" + with_nav("TONE1") + "wait 1500\nsnap played\n";

    const dj_sim::Run run = dj_sim::Run::start(root(), g);

    auto at_hold = [&](const char *hold, auto &&check) { run.at_hold(hold, [&] { check(Library()); }); };
    // The analysis and the storing run on the import's own threads, and the program's frames hand
    // them their songs: at a hold the run steps on until they are done, then the test reads.
    auto at_hold_once = [&](const char *hold, auto &&ready, auto &&check) {
        run.at_hold(hold, [&] {
            EXPECT_TRUE(run.step_until(hold, ready));
            check(Library());
        });
    };
    auto analysed = [](int songs) {
        return [songs] {
            return finished_waveforms(ODJ_WAVEFORM_PLAYBACK_DIR) >= songs &&
                   finished_waveforms(ODJ_WAVEFORM_THUMB_DIR) >= songs;
        };
    };
    auto stored = [](size_t songs, size_t playlist_rows = 0) {
        return [=] {
            const Library lib;
            size_t rows = 0;
            for (const auto &p : lib.playlists()) rows += p.second.size();
            return lib.songs().size() == songs && rows == playlist_rows;
        };
    };
    at_hold("boot", [&](const Library &lib) { EXPECT_TRUE(lib.songs().empty()); });
    // A scan stores nothing: the songs wait for "Begin Import".
    at_hold("folder-options", [&](const Library &lib) { EXPECT_TRUE(lib.songs().empty()); });
    at_hold_once("folder-analysis", analysed(2), [](const Library &) {});
    at_hold_once("folder-done", stored(2), [&](const Library &lib) {
        const auto songs = lib.songs();
        ASSERT_EQ(songs.size(), 2u);
        EXPECT_EQ(songs[0][1], "Folder One");
        EXPECT_EQ(songs[0][2], std::string(kMusic) + "/one.mp3");
        EXPECT_EQ(songs[1][1], "Folder Two");
        EXPECT_EQ(listing(rooted("/media/internal")), media) << "the browsers' rows stand";
    });
    at_hold("xml-options", [&](const Library &lib) { EXPECT_EQ(lib.songs().size(), 2u); });
    at_hold_once("xml-analysis", analysed(5), [](const Library &) {});
    // Both playlists hold two songs each.
    at_hold_once("xml-done", stored(5, 4), [&](const Library &lib) {
        const auto songs = lib.songs();
        ASSERT_EQ(songs.size(), 5u);
        const std::vector<std::string> titles = {songs[0][1], songs[1][1], songs[2][1], songs[3][1], songs[4][1]};
        EXPECT_EQ(titles, (std::vector<std::string>{"Cue Song", "Intro", "Long", "Folder One", "Folder Two"}));
        EXPECT_EQ(songs[0][2], std::string(kCrate) + "/Cue Song.wav");
        EXPECT_EQ(songs[1][2], std::string(kCrate) + "/nested/Intro.wav") << "the exact name, not the look-alike";
        EXPECT_EQ(songs[2][2], std::string(kCrate) + "/" + kCutName) << "the long name found by its head";
        // Cue Song: 120 BPM from its first sample; Intro's grid from the tempo's 0.1 s; Long no grid.
        EXPECT_EQ(std::stod(songs[0][3]), 120.0);
        EXPECT_EQ(songs[0][4], "1");
        EXPECT_EQ(songs[0][5], "0");
        EXPECT_EQ(songs[1][4], "1");
        EXPECT_EQ(songs[1][5], "4410");
        EXPECT_EQ(songs[2][4], "0");
        // The marks, the last first, the memory cue left out.
        EXPECT_EQ(lib.cues_of("Cue Song"),
                  (std::vector<std::vector<std::string>>{{"Drop", "0", "882000", "0", "0"},
                                                         {"Loop", "1", "352800", "1", "88200"}}));
        EXPECT_EQ(lib.playlists(), (std::vector<std::pair<std::string, std::vector<std::string>>>{
                                       {"Peak", {"Cue Song", "Long"}}, {"Warm Up", {"Intro", "Cue Song"}}}));
        // Every stored song has both waveform files, finished, in their folders.
        for (const auto &song : songs)
            for (const char *dir : {ODJ_WAVEFORM_PLAYBACK_DIR, ODJ_WAVEFORM_THUMB_DIR}) {
                odj_waveform_header_t header{};
                const int fd = odj_waveform_open((std::string(dir) + "/" + song[6]).c_str(), &header);
                EXPECT_GE(fd, 0) << song[1] << " in " << dir;
                if (fd >= 0) close(fd);
                EXPECT_GT(header.frame_count, 0) << song[1] << " in " << dir;
            }
    });
    EXPECT_EQ(sim_test_wait(run.pid, std::chrono::seconds(300)), 0) << "the script runs to its end";
    const auto [missed, cycles] = sim_test_missed_cycles(run.err);
    ASSERT_GT(cycles, 0) << "the run reports its audio cycles";
    EXPECT_EQ(missed, 0);
    // What each scan found: the folder's three audio files, one of them at a rate the console does
    // not play; the collection's four tracks, one of them missing.
    const std::string printed = run.printed();
    const size_t folder_found = printed.find("songs:3 merge:0 errors:1\n");
    EXPECT_NE(folder_found, std::string::npos) << printed;
    EXPECT_NE(printed.find("songs:4 merge:0 errors:1\n", folder_found), std::string::npos) << printed;

    // ---- The screen ----------------------------------------------------------------------------
    const dj_sim::Region regions[] = {
        {"boot", 84, 8, 128, 59, 150},            // "+ Add Music" alone
        {"folder-options", 0, 8, 128, 30, 100},   // "IMPORT:" and the count of songs
        {"folder-options", 0, 32, 128, 64, 400},  // the errors, BPM and key options
        {"folder-analysis", 0, 8, 128, 30, 400},  // the large counts, the bar and its cancel
        {"folder-done", 84, 8, 128, 59, 300},     // the root menu with the library's rows
        {"xml-options", 0, 8, 128, 30, 200},      // the counts of songs and playlists
        {"xml-options", 0, 32, 128, 64, 400},     // errors, playlists, cue point source
        {"xml-analysis", 0, 8, 128, 30, 400},     // (the song rows follow once the list is sorted)
        {"xml-done", 84, 8, 128, 59, 420},        // and "Genre", scrolled to "+ Add Music"
        {"artists", 50, 8, 128, 64, 400},         // Alpha's song and Beta's
    };
    for (const dj_sim::Region &r : regions) dj_sim::expect_lit(run, r);

    // ---- The sound: the song from its start, then from its drop --------------------------------
    const std::vector<double> out = sim_test_read_out_left(run.out);
    const std::vector<double> song = sim_test_read_wav_left(odj_path(std::string(kCrate) + "/Cue Song.wav"), 2);
    ASSERT_FALSE(song.empty());
    const double gain = sim_test_deck_gain(1, 0), tolerance = 0.002 * gain + 2e-6;
    const size_t start = sounding_from(out, 0);
    ASSERT_LT(start + 3 * kRate, out.size()) << "deck 1 is heard";
    const long first = heard_at(out, start + kRate / 4, song, gain, tolerance);
    EXPECT_GE(first, 0);
    EXPECT_LT(first, 2 * kRate) << "from the song's start";
    const long last = heard_at(out, out.size() - kRate, song, gain, tolerance);
    const long drop = long(kDropSeconds * kRate);
    EXPECT_GE(last, drop) << "after the hot cue, from the drop on";
    EXPECT_LT(last, drop + 3 * kRate);
}

}  // namespace
}  // namespace music_import
