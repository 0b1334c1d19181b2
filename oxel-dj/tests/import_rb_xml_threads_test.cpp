// The collection reader: collections written under the test's root, read by the scan body on the
// test thread (or on an import thread that the test joins), with audio files made by the ffmpeg tool.
#include <libxml/encoding.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dj_library_fixture.h"
#include "import/dj_import.h"
#include "import/dj_import_rb_xml.h"
#include "oxeldj/library/odj_library_menu_query.h"
#include "oxeldj/library/odj_library_playlist.h"
#include "oxeldj/system/odj_fs.h"
#include "signal/import_audio_fixture.h"

namespace fs = std::filesystem;

namespace {

// Paths like this one are system paths as the import sees them. The audio helper and the link
// set-up put them through rooted() to reach the real file under the test's root, while dj_import_t
// is given them unrooted.
constexpr const char *kMusic = "/media/internal/music";
// The folder the collection claims for its files, on another machine. It does not exist under the
// test's root, so a track is found only by searching the scan root for its name, with the folders
// in the location helping to choose.
constexpr const char *kLocation = "file://localhost/Users/dj/Music/";

// A collection file around the given TRACK elements and playlist tree.
std::string collection(const std::string &tracks, const std::string &playlists = "", const char *entries = "3") {
    return std::string(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DJ_PLAYLISTS Version=\"1.0.0\">\n"
               "<PRODUCT Name=\"dj\" Version=\"1\"/>\n<COLLECTION") +
           (entries ? std::string(" Entries=\"") + entries + "\"" : "") + ">\n" + tracks + "</COLLECTION>\n" +
           playlists + "</DJ_PLAYLISTS>\n";
}

// Both strings go in unescaped. Callers write whole attributes with their quotes, and a value that
// holds markup characters must come already escaped, as in Location="...Not%20Here.wav".
std::string track(const std::string &attrs, const std::string &children = "") {
    return "<TRACK " + attrs + ">" + children + "</TRACK>\n";
}

using import_ptr = dj_import_ptr;

// The scanned songs in document order.
std::vector<odj_library_song_t *> songs_of(const dj_import_t *import) {
    std::vector<odj_library_song_t *> songs;
    for (odj_library_song_t *s = import->song_head; s; s = s->next) songs.insert(songs.begin(), s);
    return songs;
}

// Playlists are appended at the tail, unlike songs, so the list is already in document order and
// is copied as it stands.
std::vector<odj_library_playlist_t *> playlists_of(const dj_import_t *import) {
    std::vector<odj_library_playlist_t *> out;
    for (odj_library_playlist_t *p = import->playlist_head; p; p = p->next) out.push_back(p);
    return out;
}

// The ids come out in row order, so comparing the result with a vector checks the order and the
// number of the rows as well as the songs they name.
std::vector<std::string> row_ids(const odj_library_playlist_t *playlist) {
    std::vector<std::string> ids;
    for (const odj_library_menu_row_t *r = playlist->row_head; r; r = r->next) ids.push_back(r->song_entity_id);
    return ids;
}

// The enum value is a bit number and not a mask: a flag with the value 2 is tested as 1 << 2,
// which is 4.
bool has_flag(const odj_library_song_t *song, odj_library_song_error_t flag) {
    return (song->error_flags & (1 << flag)) != 0;
}

}  // namespace

// Gives each test an empty import set up as the scan expects it, plus audio files for the tracks
// to find. A test writes its audio files first, then scans, then looks at the songs, playlists and
// counters left on the import. Tests that need another thread, a cancel or the user's places fill
// in the import themselves and call the scan body directly.
class RbXmlScanTest : public DjLibraryTest {
protected:
    // Writes the collection and reads it as an import started on it does.
    import_ptr scan(const std::string &xml, const char *scan_root = kMusic) {
        // The counter gives each collection of a test its own file, so a second scan does not
        // overwrite the first one's. It is raised here and read unchanged on the next line, so
        // both lines name the same file.
        write_file("/media/internal/collections/c" + std::to_string(++scans_) + ".xml", xml);
        return scan_file("/media/internal/collections/c" + std::to_string(scans_) + ".xml", scan_root);
    }
    import_ptr scan_file(const std::string &path, const char *scan_root = kMusic) {
        // The pointer type owns the import, and with it the songs and playlists that the scan
        // hangs on it. Tests that hold raw song pointers must keep this object for as long as they
        // use them.
        import_ptr import(new dj_import_t);
        std::snprintf(import->path, sizeof import->path, "%s", path.c_str());
        if (scan_root) std::snprintf(import->scan_root, sizeof import->scan_root, "%s", scan_root);
        import->import_type = ODJ_LIBRARY_IMPORT_TYPE_LIBRARY_FILE;
        import->phase = ADD_MUSIC_PHASE_LIB_SCAN;
        // The scan body runs to its end on this thread, so the lists and counters are complete
        // once it returns and no join is needed. The phase has to be set before the call, because
        // the scan leaves it alone when it succeeds.
        add_music_rb_xml_scan(import.get());
        return import;
    }
    // A playable file (44100 Hz); copies of one encoded file, so that each test encodes once.
    void audio(const std::string &system_path, int rate = 44100) {
        // There is one source file for each sample rate, kept outside the music folder so that a
        // scan cannot come across it as a song.
        const std::string source = rooted("/fixture/tone" + std::to_string(rate) + ".wav");
        if (!fs::exists(source)) {
            ASSERT_TRUE(odj_import_test::write_audio_file(source, 0.2, rate));
        }
        fs::create_directories(fs::path(rooted(system_path)).parent_path());
        fs::copy_file(source, rooted(system_path), fs::copy_options::overwrite_existing);
    }
    // For tests that look songs up by name instead of by position. Titles have to be unique within
    // the collection, because a later song replaces an earlier one under the same title. The
    // pointers still belong to the import.
    static std::map<std::string, odj_library_song_t *> by_title(const dj_import_t *import) {
        std::map<std::string, odj_library_song_t *> out;
        for (odj_library_song_t *s : songs_of(import)) out[s->catalog->title] = s;
        return out;
    }

private:
    // GoogleTest makes a new fixture object for each test, so the numbering starts again at 1
    // every time.
    int scans_ = 0;
};

// A name of up to 48 characters is searched for as it is. A longer one becomes its first 44
// characters plus the first four of its extension, dot included, which makes 48 again. So 44 +
// "e.mp3", 49 long, loses its "e", and ".flac" comes out as ".fla". Without an extension only the
// 44 characters remain.
TEST(RbXmlSearchName, LongNamesAreSearchedByTheirHeadAndExtension) {
    // Exactly 44 characters, the length that is kept, so that one more character before the
    // extension is the first to be cut.
    const std::string head44 = "0123456789012345678901234567890123456789abcd";
    const struct {
        std::string base, search;
    } cases[] = {
        {"Intro.mp3", "Intro.mp3"},
        {std::string(44, 'x') + ".mp3", std::string(44, 'x') + ".mp3"},  // 48: as it stands
        {head44 + "e.mp3", head44 + ".mp3"},                             // 49
        {head44 + std::string(12, 'z') + ".flac", head44 + ".fla"},      // 61
        {head44 + std::string(10, 'z'), head44},                         // no extension
        {"", ""},
    };
    for (const auto &c : cases) EXPECT_EQ(add_music_rb_xml_search_name(c.base), c.search) << c.base;
}

// The start is the anchor plus the beats left until the next beat 1, times the samples in a beat,
// rounded. At 128 bpm and 44100 Hz a beat is 44100 * 60 / 128 = 20671.875 samples. An anchor at
// 0.25 s is sample 11025; on beat 2 three beats are left, so the start is 11025 + 62015.625,
// rounded to 73041.
TEST_F(RbXmlScanTest, BeatGridStartsOnTheNextDownbeatOfTheAnchor) {
    const struct {
        // A null tempo leaves the TEMPO element out. That differs from a TEMPO without Inizio,
        // which counts as an anchor at 0 and still applies its beat: "no anchor" on beat 2 starts
        // at 62016, "no tempo" at 0.
        const char *name, *attrs, *tempo;
        // The grid depends on the tempo alone. Without a sample rate, or with a start too large to
        // hold, has_beat_grid stays true and the start falls back to 0. An unusable tempo clears
        // the grid, the bpm and the start together.
        bool has_grid;
        float bpm;
        // The expected start is an int, whose largest value is 2147483647. The 48000 s anchor
        // gives 2116800000 + 62015.625, rounded to 2116862016, which still fits. The 50000 s
        // anchor gives 2205000000, which does not, so 0 is expected.
        int start;
    } cases[] = {
        {"beat 1", "AverageBpm=\"128.00\" SampleRate=\"44100\"", "Inizio=\"0.25\" Battito=\"1\"", true, 128, 11025},
        {"beat 2", "AverageBpm=\"128.00\" SampleRate=\"44100\"", "Inizio=\"0.25\" Battito=\"2\"", true, 128, 73041},
        {"beat 4", "AverageBpm=\"120\" SampleRate=\"44100\"", "Inizio=\"0\" Battito=\"4\"", true, 120, 22050},
        {"no beat", "AverageBpm=\"128\" SampleRate=\"44100\"", "Inizio=\"0.25\"", true, 128, 11025},
        {"no anchor", "AverageBpm=\"128\" SampleRate=\"44100\"", "Battito=\"2\"", true, 128, 62016},
        {"no tempo", "AverageBpm=\"128\" SampleRate=\"44100\"", nullptr, true, 128, 0},
        {"no rate", "AverageBpm=\"128\"", "Inizio=\"0.25\"", true, 128, 0},
        {"bpm 0", "AverageBpm=\"0\" SampleRate=\"44100\"", "Inizio=\"0.25\" Battito=\"2\"", false, 0, 0},
        {"bpm below 0", "AverageBpm=\"-120\" SampleRate=\"44100\"", "Inizio=\"0.25\" Battito=\"2\"", false, 0, 0},
        {"no bpm", "SampleRate=\"44100\"", "Inizio=\"0.25\"", false, 0, 0},
        // Tempi the decks cannot play are no tempo, also where a double holds them and a float not.
        {"bpm past a float", "AverageBpm=\"1e308\" SampleRate=\"44100\"", "Inizio=\"0.25\"", false, 0, 0},
        {"bpm far too high", "AverageBpm=\"1e8\" SampleRate=\"44100\"", "Inizio=\"0.25\"", false, 0, 0},
        {"bpm far too low", "AverageBpm=\"1e-50\" SampleRate=\"44100\"", "Battito=\"2\"", false, 0, 0},
        {"bpm not a number", "AverageBpm=\"nan\" SampleRate=\"44100\"", "Inizio=\"0.25\"", false, 0, 0},
        // Thirteen hours in: past what a product of integers holds, within the field.
        {"long song", "AverageBpm=\"128\" SampleRate=\"44100\"", "Inizio=\"48000\" Battito=\"2\"", true, 128,
         2116862016},
        {"past the field", "AverageBpm=\"128\" SampleRate=\"44100\"", "Inizio=\"50000\"", true, 128, 0},
    };
    // All cases go into one collection and are read by a single scan, so this also shows that no
    // track takes over the tempo or grid of the one before it.
    std::string tracks;
    for (const auto &c : cases) {
        tracks += track(std::string("Name=\"") + c.name + "\" " + c.attrs,
                        c.tempo ? std::string("<TEMPO ") + c.tempo + " Metro=\"4/4\"/>" : "");
    }
    const import_ptr import = scan(collection(tracks));
    const auto songs = by_title(import.get());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Checked first because at() throws on a missing title, which would end the test without
        // showing which case was lost.
        ASSERT_TRUE(songs.count(c.name));
        const odj_library_performance_t *p = songs.at(c.name)->performance;
        EXPECT_EQ(p->has_beat_grid, c.has_grid);
        EXPECT_FLOAT_EQ(p->bpm, c.bpm);
        EXPECT_EQ(p->beat_grid_start_sample, c.start);
    }
}

// A mark with Num -1 is a memory cue and is dropped. The others are kept in reverse document
// order. The mark with only a name shows the defaults: Num 0, position 0 and no loop. Type 4 makes
// a loop.
TEST_F(RbXmlScanTest, MarksBecomeCuePointsLastFirstWithoutMemoryCues) {
    const import_ptr import = scan(collection(
        track("Name=\"Marked\" SampleRate=\"44100\" AverageBpm=\"120\"",
              "<POSITION_MARK Name=\"memory\" Type=\"0\" Start=\"3\" Num=\"-1\"/>"
              "<POSITION_MARK Name=\"drop\" Type=\"0\" Start=\"1.5\" Num=\"0\"/>"
              "<POSITION_MARK Name=\"loop\" Type=\"4\" Start=\"10\" End=\"12\" Num=\"1\"/>"
              "<POSITION_MARK Name=\"plain\"/>") +
        track("Name=\"Rateless\"", "<POSITION_MARK Name=\"r\" Type=\"4\" Start=\"10\" End=\"12\" Num=\"2\"/>")));
    const auto songs = by_title(import.get());
    const odj_library_performance_t *p = songs.at("Marked")->performance;
    // Four marks are written and three kept: the memory cue is not counted either.
    ASSERT_EQ(p->cuepoint_count, 3);
    const struct {
        const char *name;
        int num;
        int64_t sample;
        bool is_loop;
        int64_t loop_len;
    } expected[] = {{"plain", 0, 0, false, 0}, {"loop", 1, 441000, true, 88200}, {"drop", 0, 66150, false, 0}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].name);
        const odj_library_cuepoint_t *cue = p->cuepoints[i];
        EXPECT_STREQ(cue->name, expected[i].name);
        EXPECT_EQ(cue->num, expected[i].num);
        EXPECT_EQ(cue->sample, expected[i].sample);
        EXPECT_EQ(cue->is_loop, expected[i].is_loop);
        EXPECT_EQ(cue->loop_len, expected[i].loop_len);
        EXPECT_STREQ(cue->performance_entity_id, p->entity_id);
    }
    // Without a sample rate a mark has no position.
    const odj_library_performance_t *rateless = songs.at("Rateless")->performance;
    ASSERT_EQ(rateless->cuepoint_count, 1);
    // The kind of the mark survives a missing rate; only its position and length, which need the
    // rate, become 0.
    EXPECT_TRUE(rateless->cuepoints[0]->is_loop);
    EXPECT_EQ(rateless->cuepoints[0]->sample, 0);
    EXPECT_EQ(rateless->cuepoints[0]->loop_len, 0);
    // The import's counter runs over all tracks: three kept marks of the first song and one of the
    // second.
    EXPECT_EQ(import->cuepoint_count.load(), 4);
}

// An empty attribute and a missing one give the same defaults: the second collection has Artist=""
// on one track and no Artist at all on the other. A Tonality that is no known key gives the same
// result as none.
TEST_F(RbXmlScanTest, TagsComeFromTheCollectionWithDefaultsForEmptyOnes) {
    audio(std::string(kMusic) + "/Untitled One.wav");
    const import_ptr import = scan(collection(
        track("TrackID=\"1\" Name=\"Full\" Artist=\"An Artist\" Album=\"An Album\" Genre=\"Techno\" Label=\"A Label\" "
              "Year=\"1999\" Tonality=\"Am\""),
        "", nullptr));
    const import_ptr defaults =
        scan(collection(track("TrackID=\"2\" Name=\"\" Artist=\"\" Genre=\"\" Tonality=\"Xyz\" Location=\"" +
                              std::string(kLocation) + "Untitled%20One.wav\"") +
                        track("TrackID=\"3\" Location=\"" + std::string(kLocation) + "Gone%20Away.wav\"")));

    // With Entries left out, the total comes from the tracks themselves, here one.
    EXPECT_EQ(import->track_total.load(), 1);  // no Entries
    const odj_library_song_t *full = songs_of(import.get()).at(0);
    const struct {
        const char *field, *value, *expected;
    } catalog[] = {{"title", full->catalog->title, "Full"},
                   {"artist", full->catalog->artist, "An Artist"},
                   {"album", full->catalog->album, "An Album"},
                   {"genre", full->catalog->genre, "Techno"},
                   {"label", full->catalog->label, "A Label"}};
    for (const auto &c : catalog) EXPECT_STREQ(c.value, c.expected) << c.field;
    EXPECT_EQ(full->catalog->year, 1999);
    EXPECT_EQ(full->performance->key, ODJ_LIBRARY_KEY_AM);

    ASSERT_EQ(defaults->song_count.load(), 2);
    // When Entries is there it is taken at its word: the default "3" stands as the total although
    // only two tracks follow. The total and the song count may therefore differ at the end of a
    // scan.
    EXPECT_EQ(defaults->track_total.load(), 3);
    const std::vector<odj_library_song_t *> songs = songs_of(defaults.get());
    // The title is the name of the file found, or of the location of a file that is not there.
    const struct {
        // The first title is decoded, because it is the name of the file on the drive. The second
        // keeps its %20, because no file was found and the text of the location is all there is.
        const odj_library_song_t *song;
        const char *title;
    } untitled[] = {{songs[0], "Untitled One.wav"}, {songs[1], "Gone%20Away.wav"}};
    for (const auto &u : untitled) {
        const odj_library_catalog_t *c = u.song->catalog;
        EXPECT_STREQ(c->title, u.title);
        EXPECT_STREQ(c->artist, "Unknown Artist");
        EXPECT_STREQ(c->album, "Unknown Album");
        EXPECT_STREQ(c->genre, "None");
        EXPECT_STREQ(c->label, "None");
        EXPECT_EQ(c->year, 0);
        EXPECT_EQ(u.song->performance->key, ODJ_LIBRARY_KEY_NONE);
    }
}

// The file is looked for by its decoded name, in any folder under the scan root. The whole name
// has to match, and where several files share it the folders of the location choose between them.
// Each row of the table is one rule of that search, and the files made first include the wrong
// candidates it must pass over.
TEST_F(RbXmlScanTest, ATracksFileIsTheOneOfItsNameAnywhereBelowTheFolder) {
    const std::string head44 = "A Very Long Title Of A Song - Extended Mix (";
    ASSERT_EQ(head44.size(), 44u);
    // The search form of this 60 character name is its first 44 characters plus ".wav". Only that
    // cut file is put on the drive, so the track can be found no other way.
    const std::string long60 = head44 + "Club Rework).wav";  // cut on the drive to its head
    ASSERT_EQ(long60.size(), 60u);
    const std::string other44 = "Another Very Long Title - Extended Version (";
    ASSERT_EQ(other44.size(), 44u);
    // Here both the whole file and its cut form exist, in different folders, and the whole name
    // must win.
    const std::string other60 = other44 + "Club Rework).wav";  // there whole, and cut too
    audio(std::string(kMusic) + "/whole/" + other60);
    audio(std::string(kMusic) + "/cut/" + other44 + ".wav");
    // "Extended Outro.wav" is there without an "Outro.wav", so a search that took any name ending
    // in the wanted one would wrongly find it. "Same.wav" exists twice, so its name alone does not
    // settle which file is meant.
    for (const char *f : {"/Intro.wav", "/Extended Intro.wav", "/Extended Outro.wav", "/House/Same.wav",
                          "/Techno/Same.wav", "/a/b/c/Nested.wav"}) {
        audio(std::string(kMusic) + f);
    }
    audio(std::string(kMusic) + "/cut/" + head44 + ".wav");
    // A hidden folder is searched like any other, while a file whose own name starts with a dot is
    // never matched.
    audio(std::string(kMusic) + "/.hidden/Hidden.wav");
    audio(std::string(kMusic) + "/.Dotted.wav");
    // The file is found and its path is kept, but at 48000 Hz it is marked as a bad format. A song
    // can thus be an error without its file being missing.
    audio(std::string(kMusic) + "/Rate48.wav", 48000);
    // A link in the folder that leads out of the console's storage: none of the user's music.
    audio("/etc/Leak.wav");
    fs::create_symlink(rooted("/etc/Leak.wav"), rooted(std::string(kMusic) + "/Leak.wav"));

    const struct {
        const char *name;
        std::string location;
        std::string path;  // below the music folder; "" when not found
        bool bad_format = false;
    } cases[] = {
        {"exact", "Intro.wav", "/Intro.wav"},
        {"look-alike is there too", "Extended%20Intro.wav", "/Extended Intro.wav"},
        {"only a look-alike", "Outro.wav", ""},
        {"the location's folder decides", "Techno/Same.wav", "/Techno/Same.wav"},
        {"nested", "Nested.wav", "/a/b/c/Nested.wav"},
        {"long name", "Long/" + long60, "/cut/" + head44 + ".wav"},
        {"long name there whole", other60, "/whole/" + other60},
        {"hidden folder", "Hidden.wav", "/.hidden/Hidden.wav"},
        {"hidden file", ".Dotted.wav", ""},
        {"missing", "Not%20Here.wav", ""},
        {"no location", "", ""},
        {"wrong rate", "Rate48.wav", "/Rate48.wav", true},
        {"a link leading out", "Leak.wav", ""},
    };
    std::string tracks;
    for (const auto &c : cases) {
        // The no location case leaves the attribute out instead of writing an empty one, and the
        // song then has an empty path.
        tracks += track(std::string("Name=\"") + c.name + "\"" +
                        (c.location.empty() ? "" : " Location=\"" + std::string(kLocation) + c.location + "\""));
    }
    const import_ptr import = scan(collection(tracks));
    const auto songs = by_title(import.get());
    int errors = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const odj_library_song_t *song = songs.at(c.name);
        const bool found = !c.path.empty();
        // A track without its file keeps its location as the collection spells it.
        const std::string expected_path = found ? kMusic + c.path : (c.location.empty() ? "" : kLocation + c.location);
        EXPECT_EQ(song->audio->filepath, expected_path);
        EXPECT_EQ(has_flag(song, ODJ_LIBRARY_SONG_ERROR_FLAG_FILE_MISSING), !found);
        EXPECT_EQ(has_flag(song, ODJ_LIBRARY_SONG_ERROR_FLAG_BAD_FORMAT), c.bad_format);
        EXPECT_EQ(song->has_error, !found || c.bad_format);
        if (found) {
            // A rate above 0 shows that the file was opened and probed, not only matched by name.
            // This holds for the 48000 Hz file as well.
            EXPECT_GT(song->audio->av_sample_rate, 0);
        }
        errors += song->has_error ? 1 : 0;
    }
    // Five tracks without a file (the look-alike, the hidden file, the missing one, the one
    // without a location and the link) and one with the wrong rate. The fixed number keeps the
    // table and the loop from agreeing on a wrong sum.
    EXPECT_EQ(errors, 6);
    EXPECT_EQ(import->error_count.load(), errors);
}

// With the user's places given, a file is looked at itself even where its folder was seen before:
// a link beside a kept file, leading out of the places, finds nothing.
TEST_F(RbXmlScanTest, WithTheUsersPlacesGivenALinkBesideAKeptFileFindsNothing) {
    audio(std::string(kMusic) + "/In/First.wav");
    audio(std::string(kMusic) + "/In/Second.wav");
    audio("/etc/Leak.wav");
    fs::create_symlink(rooted("/etc/Leak.wav"), rooted(std::string(kMusic) + "/In/Leak.wav"));
    const struct {
        const char *name;
        // The order matters. First is found in the folder before Leak is looked up there, so the
        // link meets a folder already seen. Second comes after it to show that the refused link
        // does not spoil the folder for the files that follow.
        bool found;
    } cases[] = {{"First", true}, {"Leak", false}, {"Second", true}};
    std::string tracks;
    for (const auto &c : cases)
        tracks += track(std::string("Name=\"") + c.name + "\" Location=\"" + kLocation + c.name + ".wav\"");
    write_file("/media/internal/collections/places.xml", collection(tracks));
    import_ptr import(new dj_import_t);
    std::snprintf(import->path, sizeof import->path, "%s", "/media/internal/collections/places.xml");
    std::snprintf(import->scan_root, sizeof import->scan_root, "%s", kMusic);
    import->music_roots = {odj_fs_resolved_path(kMusic)};
    // An empty path would mean that the music folder could not be resolved, and the test would
    // then no longer run with a real place given.
    ASSERT_FALSE(import->music_roots[0].empty());
    import->phase = ADD_MUSIC_PHASE_LIB_SCAN;
    add_music_rb_xml_scan(import.get());
    const auto songs = by_title(import.get());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const odj_library_song_t *song = songs.at(c.name);
        EXPECT_EQ(has_flag(song, ODJ_LIBRARY_SONG_ERROR_FLAG_FILE_MISSING), !c.found);
        EXPECT_EQ(std::string(song->audio->filepath),
                  c.found ? std::string(kMusic) + "/In/" + c.name + ".wav" : kLocation + std::string(c.name) + ".wav");
    }
    EXPECT_EQ(import->error_count.load(), 1);
}

// Only nodes of Type 1 become playlists. Type 0 nodes are folders: they are walked through, and
// their lists end up in one flat list in document order. Nodes of another type or none are skipped
// with their tracks. A key that names no track, or a TRACK without a key, gives no row, and a list
// without rows is still kept.
TEST_F(RbXmlScanTest, PlaylistsNameTheSongsThisScanMade) {
    const std::string tracks = track("TrackID=\"10\" Name=\"Ten\"") + track("TrackID=\"20\" Name=\"Twenty\"") +
                               track("TrackID=\"30\" Name=\"Thirty\"");
    const std::string tree =
        "<PLAYLISTS><NODE Type=\"0\" Name=\"ROOT\" Count=\"3\">"
        "<NODE Name=\"Set\" Type=\"1\" KeyType=\"0\" Entries=\"3\">"
        "<TRACK Key=\"30\"/><TRACK Key=\"99\"/><TRACK Key=\"10\"/><TRACK/></NODE>"
        "<NODE Type=\"0\" Name=\"Folder\" Count=\"2\">"
        "<NODE Name=\"Inner\" Type=\"1\"><TRACK Key=\"20\"/></NODE>"
        "<NODE Name=\"Empty\" Type=\"1\"/></NODE>"
        "<NODE Name=\"Odd\" Type=\"7\"><TRACK Key=\"10\"/></NODE>"
        "<NODE Name=\"Untyped\"><TRACK Key=\"10\"/></NODE>"
        "</NODE></PLAYLISTS>";
    write_file("/media/internal/collections/lists.xml", collection(tracks, tree));
    // On an import thread, as the scan screen starts it.
    import_ptr import(new dj_import_t);
    std::snprintf(import->path, sizeof import->path, "%s", "/media/internal/collections/lists.xml");
    import->phase = ADD_MUSIC_PHASE_LIB_SCAN;
    // The lambda captures nothing, so it can be passed as a plain function with the import as its
    // argument. The import must outlive the thread, and nothing on it is read before the join.
    ASSERT_TRUE(import->scan_thread.start([](void *arg) { add_music_rb_xml_scan(static_cast<dj_import_t *>(arg)); },
                                          import.get()));
    import->scan_thread.join();
    ASSERT_FALSE(import->scan_thread.running());

    const auto songs = by_title(import.get());
    const std::string ten = songs.at("Ten")->entity_id, twenty = songs.at("Twenty")->entity_id,
                      thirty = songs.at("Thirty")->entity_id;
    const std::vector<odj_library_playlist_t *> lists = playlists_of(import.get());
    ASSERT_EQ(lists.size(), 3u);
    EXPECT_EQ(import->playlist_count.load(), 3);
    // The announced number is the sum of the Count attributes of the folders, 3 for ROOT and 2 for
    // Folder. It can be larger than the number of lists made, here 3, because the odd and the
    // untyped node are counted there too.
    EXPECT_EQ(import->playlist_announced.load(), 5);
    const struct {
        const char *title;
        std::vector<std::string> rows;
    } expected[] = {{"Set", {thirty, ten}}, {"Inner", {twenty}}, {"Empty", {}}};
    for (size_t i = 0; i < lists.size(); ++i) {
        SCOPED_TRACE(expected[i].title);
        EXPECT_STREQ(lists[i]->title, expected[i].title);
        EXPECT_EQ(row_ids(lists[i]), expected[i].rows);
        EXPECT_EQ(lists[i]->row_count, int(expected[i].rows.size()));
        EXPECT_TRUE(odj_library_is_playlist_table_name(lists[i]->table_name));
        // Along with the tail check below, this walks the list's links backwards. An append that
        // forgot prev or the tail would not show in a forward walk.
        EXPECT_EQ(lists[i]->prev, i ? lists[i - 1] : nullptr);
    }
    EXPECT_EQ(import->playlist_tail, lists.back());
    // Stored, the rows keep their order.
    for (odj_library_song_t *s : songs_of(import.get()))
        ASSERT_EQ(odj_library_store_song_graph(s, db()), ODJ_ERROR_OKAY);
    // The songs are stored before the playlist, so that its rows name songs the library already
    // has when it is read back.
    ASSERT_EQ(odj_library_store_playlist(nullptr, lists[0], db()), ODJ_ERROR_OKAY);
    // This is a second copy, read from the database and owned by the test, which frees it below.
    // The scanned list stays with the import.
    odj_library_playlist_t *stored = odj_library_make_playlist_dto_for_table_name(lists[0]->table_name, db());
    EXPECT_EQ(row_ids(stored), (std::vector<std::string>{thirty, ten}));
    odj_library_free_playlist_dto(stored, true);

    // Without PLAYLISTS: the tracks, and no playlists.
    const import_ptr bare = scan(collection(tracks));
    EXPECT_EQ(bare->song_count.load(), 3);
    EXPECT_EQ(bare->playlist_head, nullptr);
    EXPECT_EQ(bare->playlist_count.load(), 0);
}

// A TrackID serves only to match playlist keys to tracks within one document. It may look like a
// path or equal the id of a stored song, so each song gets a new id, and the playlist rows carry
// that new id.
TEST_F(RbXmlScanTest, TrackIdsNeverBecomeSongIds) {
    add_songs({{"Someone", "Stored"}});
    const std::string existing = ids.at(0);
    const std::string tracks = track("TrackID=\"../../x\" Name=\"Path\"") +
                               track("TrackID=\"" + existing + "\" Name=\"Taken\"") +
                               track("TrackID=\"1\" Name=\"One\"");
    const std::string tree = "<PLAYLISTS><NODE Type=\"1\" Name=\"L\"><TRACK Key=\"../../x\"/><TRACK Key=\"" + existing +
                             "\"/><TRACK Key=\"1\"/></NODE></PLAYLISTS>";
    const import_ptr first = scan(collection(tracks, tree));
    // The same document is read a second time to show that the new ids are not derived from the
    // collection: the two imports must not share any.
    const import_ptr second = scan(collection(tracks, tree));

    std::vector<std::string> seen = {existing};
    for (const dj_import_t *import : {first.get(), second.get()}) {
        const std::vector<odj_library_song_t *> songs = songs_of(import);
        ASSERT_EQ(songs.size(), 3u);
        std::vector<std::string> made;
        for (const odj_library_song_t *s : songs) {
            EXPECT_TRUE(odj_library_is_entity_id(s->entity_id)) << s->entity_id;
            // The list starts with the stored song's id and grows with each song, so this covers
            // clashes with the library, within one import and between the two.
            EXPECT_EQ(std::count(seen.begin(), seen.end(), s->entity_id), 0) << s->catalog->title;
            seen.push_back(s->entity_id);
            made.push_back(s->entity_id);
        }
        ASSERT_NE(import->playlist_head, nullptr);
        // The playlist names its keys in the order of the tracks, so its rows must equal the ids
        // just collected, including those for the path-like and the taken TrackID.
        EXPECT_EQ(row_ids(import->playlist_head), made);
    }
    EXPECT_TRUE(odj_library_query_song_eid_exists(existing.c_str(), db()));
}

// A match needs both artist and title, and case does not matter. The second track has the right
// title but another artist, so it stays a new song with an empty merge source.
TEST_F(RbXmlScanTest, SongsOfTheLibraryAreMarkedForMerging) {
    add_songs({{"Known Artist", "Known Song"}});
    const import_ptr import = scan(collection(track("Name=\"known song\" Artist=\"KNOWN ARTIST\"") +
                                              track("Name=\"Known Song\" Artist=\"Someone Else\"")));
    const std::vector<odj_library_song_t *> songs = songs_of(import.get());
    ASSERT_EQ(songs.size(), 2u);
    EXPECT_EQ(import->existing_count.load(), 1);
    EXPECT_TRUE(songs[0]->import_context.can_merge);
    EXPECT_EQ(std::string(songs[0]->import_context.merge_source), ids.at(0));
    EXPECT_FALSE(songs[1]->import_context.can_merge);
    EXPECT_STREQ(songs[1]->import_context.merge_source, "");
}

// A collection needs both a PRODUCT and a COLLECTION element and must be well formed to its end.
// Otherwise the import fails, is marked as no collection and has no songs.
TEST_F(RbXmlScanTest, WhatIsNoCollectionFailsTheImport) {
    write_file("/media/internal/collections/empty.xml", "");
    const struct {
        const char *name;
        std::string xml;
    } cases[] = {
        {"no product", "<DJ_PLAYLISTS><COLLECTION Entries=\"0\"/></DJ_PLAYLISTS>"},
        {"no collection", "<DJ_PLAYLISTS><PRODUCT/><PLAYLISTS/></DJ_PLAYLISTS>"},
        {"broken", "<DJ_PLAYLISTS><PRODUCT/><COLLECTION>"},
        {"not xml", "ID3 this is an audio file"},
        {"empty", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const import_ptr import = scan(c.xml);
        EXPECT_TRUE(import->not_a_collection.load());
        EXPECT_EQ(import->phase.load(), ADD_MUSIC_PHASE_FAILED);
        EXPECT_EQ(import->song_head, nullptr);
    }
    const import_ptr missing = scan_file("/media/internal/collections/none.xml");
    EXPECT_EQ(missing->phase.load(), ADD_MUSIC_PHASE_FAILED);

    // Nested anywhere, the first of each counts; the root's name is not enforced.
    const import_ptr nested = scan("<ROOT><A><PRODUCT/></A><B><COLLECTION><TRACK Name=\"n\"/></COLLECTION></B></ROOT>");
    EXPECT_FALSE(nested->not_a_collection.load());
    // A scan that succeeds does not move the phase on. It is still the one set before the call, so
    // the caller has to take the next step.
    EXPECT_EQ(nested->phase.load(), ADD_MUSIC_PHASE_LIB_SCAN);
    EXPECT_EQ(nested->song_count.load(), 1);
}

// The document is read as it goes: the parts of a collection may come in any order, and a
// document that breaks after its tracks still makes none of them.
TEST_F(RbXmlScanTest, ThePartsOfACollectionMayComeInAnyOrder) {
    const std::string tracks = track("TrackID=\"1\" Name=\"One\"") + track("TrackID=\"2\" Name=\"Two\"");
    // The keys are listed as 2, 1, the reverse of the tracks, so the rows show the order of the
    // playlist and not that of the collection. When the tree comes before the tracks, its keys
    // name songs not yet read, so the rows can be settled only once the tracks are known.
    const std::string tree =
        "<PLAYLISTS><NODE Type=\"0\" Count=\"1\"><NODE Type=\"1\" Name=\"L\">"
        "<TRACK Key=\"2\"/><TRACK Key=\"1\"/></NODE></NODE></PLAYLISTS>";
    const struct {
        const char *name;
        std::string xml;
    } cases[] = {
        {"playlists first",
         "<DJ_PLAYLISTS><PRODUCT/>" + tree + "<COLLECTION>" + tracks + "</COLLECTION></DJ_PLAYLISTS>"},
        {"product last", "<DJ_PLAYLISTS>" + tree + "<COLLECTION>" + tracks + "</COLLECTION><PRODUCT/></DJ_PLAYLISTS>"},
        {"playlists inside a track", "<DJ_PLAYLISTS><PRODUCT/><COLLECTION>" +
                                         track("TrackID=\"1\" Name=\"One\"", tree) +
                                         track("TrackID=\"2\" Name=\"Two\"") + "</COLLECTION></DJ_PLAYLISTS>"},
        // As a whole document is read: zero bytes after it end it.
        {"zero bytes after the document", "<DJ_PLAYLISTS><PRODUCT/>" + tree + "<COLLECTION>" + tracks +
                                              "</COLLECTION></DJ_PLAYLISTS>" + std::string(8, '\0') + "x"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const import_ptr import = scan(c.xml);
        const auto songs = by_title(import.get());
        ASSERT_EQ(songs.size(), 2u);
        const std::vector<odj_library_playlist_t *> lists = playlists_of(import.get());
        ASSERT_EQ(lists.size(), 1u);
        EXPECT_EQ(row_ids(lists[0]),
                  (std::vector<std::string>{songs.at("Two")->entity_id, songs.at("One")->entity_id}));
        EXPECT_EQ(import->playlist_announced.load(), 1);
    }

    // In these cases the tracks are complete and readable before the fault appears, and a missing
    // PRODUCT is certain only at the end of the document. Whatever was gathered by then has to be
    // dropped.
    const struct {
        const char *name;
        std::string xml;
    } broken[] = {
        {"unclosed after the tracks", "<DJ_PLAYLISTS><PRODUCT/><COLLECTION>" + tracks + "</COLLECTION>" + tree},
        {"damaged after the tracks",
         "<DJ_PLAYLISTS><PRODUCT/><COLLECTION>" + tracks + "</COLLECTION></PLAYLISTS></DJ_PLAYLISTS>"},
        {"no product at all", "<DJ_PLAYLISTS><COLLECTION>" + tracks + "</COLLECTION>" + tree + "</DJ_PLAYLISTS>"},
    };
    for (const auto &c : broken) {
        SCOPED_TRACE(c.name);
        const import_ptr import = scan(c.xml);
        EXPECT_TRUE(import->not_a_collection.load());
        EXPECT_EQ(import->song_head, nullptr);
        // The counters are part of what is undone. Tracks without a file count as errors, so an
        // error count of 0 shows that the import does not keep numbers for songs it does not have.
        EXPECT_EQ(import->song_count.load(), 0);
        EXPECT_EQ(import->error_count.load(), 0);
    }
}

// The import looks at the newest songs it scans only: a larger collection's older songs are not
// kept, though every track counts, and its playlists name every track as before.
TEST_F(RbXmlScanTest, ALargeCollectionKeepsOnlyTheSongsTheImportLooksAt) {
    // Two more than the import keeps, so that exactly the songs a0 and a1 fall out of the list and
    // a2 becomes the oldest one.
    constexpr int kTracks = ADD_MUSIC_MAX_SCANNED + 2;
    // Named by artist: an untitled track without a file is no duplicate of anything, which keeps
    // the many tracks quick.
    std::string tracks;
    for (int i = 0; i < kTracks; ++i)
        tracks += "<TRACK TrackID=\"" + std::to_string(i) + "\" Artist=\"a" + std::to_string(i) + "\"/>";
    const std::string last = std::to_string(kTracks - 1);
    const std::string tree =
        "<PLAYLISTS><NODE Type=\"1\" Name=\"L\"><TRACK Key=\"0\"/><TRACK Key=\"" + last + "\"/></NODE></PLAYLISTS>";
    // Entries still says "3" here, while the count below must reach all the tracks: the attribute
    // does not limit how many are read.
    const import_ptr import = scan(collection(tracks, tree));

    EXPECT_EQ(import->song_count.load(), kTracks);
    EXPECT_EQ(import->error_count.load(), kTracks);  // no files
    int listed = 0;
    const odj_library_song_t *oldest = nullptr;
    for (const odj_library_song_t *s = import->song_head; s; s = s->next, ++listed) {
        // Dropping songs from the old end is where a back link could go wrong. ADD_FAILURE reports
        // it and lets the walk go on, so the length is still checked.
        if (s->next && s->next->prev != s) ADD_FAILURE() << "the list's links are broken at " << s->catalog->artist;
        oldest = s;
    }
    EXPECT_EQ(listed, ADD_MUSIC_MAX_SCANNED);
    ASSERT_NE(oldest, nullptr);
    EXPECT_STREQ(import->song_head->catalog->artist, ("a" + last).c_str());
    EXPECT_STREQ(oldest->catalog->artist, "a2");
    ASSERT_NE(import->playlist_head, nullptr);
    const std::vector<std::string> rows = row_ids(import->playlist_head);
    ASSERT_EQ(rows.size(), 2u);
    // Key 0 belongs to a song no longer in the list and the last key to the newest one. Both must
    // give a row, so the ids of dropped songs have to be remembered until the playlists are made.
    EXPECT_EQ(rows[1], import->song_head->entity_id);
    EXPECT_TRUE(odj_library_is_entity_id(rows[0].c_str()));
}

// The import is cancelled before the scan begins. A good collection must then yield nothing, and a
// file that is no collection must not turn the phase from cancelled to failed.
TEST_F(RbXmlScanTest, ACancelStopsTheScanAndStands) {
    const std::string xml = collection(track("TrackID=\"1\" Name=\"a\"") + track("TrackID=\"2\" Name=\"b\""),
                                       "<PLAYLISTS><NODE Type=\"1\" Name=\"L\"><TRACK Key=\"1\"/></NODE></PLAYLISTS>");
    write_file("/media/internal/collections/cancel.xml", xml);
    write_file("/media/internal/collections/none.txt", "nothing");
    for (const char *file : {"/media/internal/collections/cancel.xml", "/media/internal/collections/none.txt"}) {
        SCOPED_TRACE(file);
        import_ptr import(new dj_import_t);
        std::snprintf(import->path, sizeof import->path, "%s", file);
        import->cancelled = true;
        import->phase = ADD_MUSIC_PHASE_CANCEL;
        add_music_rb_xml_scan(import.get());
        EXPECT_EQ(import->song_head, nullptr);
        EXPECT_EQ(import->playlist_head, nullptr);
        EXPECT_EQ(import->phase.load(), ADD_MUSIC_PHASE_CANCEL);
    }
}

// Both ways a document can bring in text are tried, default attributes and entities, each from a
// DTD inside the document and from one in a separate file. The values must end up as if the
// attributes were empty or missing, and all three tracks must still be read.
TEST_F(RbXmlScanTest, TheParserExpandsNothingAndLoadsNothing) {
    write_file("/media/internal/collections/outside.dtd",
               "<!ATTLIST TRACK Artist CDATA \"From Outside\">\n<!ENTITY outer \"From Outside\">\n");
    // The DOCTYPE names the file by its real path under the test's root. A parser that did load
    // external DTDs would find it, so the test cannot pass merely because the file is out of
    // reach.
    const std::string dtd = rooted("/media/internal/collections/outside.dtd");
    const std::string body = "<DJ_PLAYLISTS><PRODUCT/><COLLECTION>" + track("Name=\"Defaulted\"") +
                             track("Name=\"Inner\" Album=\"&inner;\"") + track("Name=\"Outer\" Genre=\"&outer;\"") +
                             "</COLLECTION></DJ_PLAYLISTS>";
    // The alias is a marker in libxml2's global tables. xmlCleanupParser clears those tables for
    // the whole process, so finding the alias after the scan shows that the scan did not call it.
    ASSERT_EQ(xmlAddEncodingAlias("UTF-8", "ODJ-TEST-ALIAS"), 0);
    const import_ptr import = scan("<?xml version=\"1.0\"?>\n<!DOCTYPE DJ_PLAYLISTS SYSTEM \"" + dtd +
                                   "\" [\n<!ATTLIST TRACK Label CDATA \"From Inside\">\n"
                                   "<!ENTITY inner \"From Inside\">\n]>\n" +
                                   body);
    const auto songs = by_title(import.get());
    ASSERT_EQ(songs.size(), 3u);
    EXPECT_STREQ(songs.at("Defaulted")->catalog->artist, "Unknown Artist");
    EXPECT_STREQ(songs.at("Defaulted")->catalog->label, "None");
    EXPECT_STREQ(songs.at("Inner")->catalog->album, "Unknown Album");
    EXPECT_STREQ(songs.at("Outer")->catalog->genre, "None");
    // The parser's process-wide state is left for others.
    EXPECT_STREQ(xmlGetEncodingAlias("ODJ-TEST-ALIAS"), "UTF-8");
    (void)xmlDelEncodingAlias("ODJ-TEST-ALIAS");
}
