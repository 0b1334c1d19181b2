// The folder scan: which files of a folder become songs, what their tags give, the duplicate test
// and the cancel.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dj_add_music_import.h"
#include "dj_library_fixture.h"
#include "import_audio_fixture.h"

namespace {

// Each test writes small tagged audio files below this folder, runs the scan on an import record
// that names it, and then reads the songs and counts the record holds. Songs are looked up by this
// path as it stands, while the files are written through rooted(), so the two forms must not be
// mixed.
constexpr const char *kScanDir = "/media/internal/music/scan";

// An import record for a scan run by the test; its songs go with it.
struct scan_import_deleter {
    void operator()(add_music_import_t *import) const {
        // Threads stop before the songs are freed, because a scan still running would go on using
        // the list. The list goes before the record, which holds its only head pointer.
        add_music_stop_threads(import);
        add_music_free_song_list(import->song_head);
        delete import;
    }
};
using scan_import_ptr = std::unique_ptr<add_music_import_t, scan_import_deleter>;

scan_import_ptr new_scan_import(const char *path = kScanDir) {
    scan_import_ptr import(new add_music_import_t{});
    std::snprintf(import->path, sizeof import->path, "%s", path);
    return import;
}

// The scanned songs in the order the scan found them (the list is newest first).
std::vector<const odj_library_song_t *> songs_in_scan_order(const add_music_import_t &import) {
    std::vector<const odj_library_song_t *> songs;
    for (const odj_library_song_t *s = import.song_head; s; s = s->next) songs.push_back(s);
    // The pointers are borrowed from the import, so the result must not outlive it.
    std::reverse(songs.begin(), songs.end());
    return songs;
}

std::map<std::string, const odj_library_song_t *> songs_by_path(const add_music_import_t &import) {
    std::map<std::string, const odj_library_song_t *> songs;
    // A path listed twice would collapse into one entry here, so a test for duplicates has to
    // compare the length of the list as well.
    for (const odj_library_song_t *s = import.song_head; s; s = s->next) songs[s->audio->filepath] = s;
    return songs;
}

std::string scan_path(const std::string &name) { return std::string(kScanDir) + "/" + name; }

class ImportFolderScanTest : public DjLibraryTest {
protected:
    void write(const std::string &name, int rate = 44100, const dj_import_test::Tags &tags = {{"title", "t"}}) {
        // A failed ASSERT leaves only this helper; the test itself runs on with the failure
        // recorded.
        ASSERT_TRUE(dj_import_test::write_audio_file(rooted(scan_path(name)), 0.2, rate, tags)) << name;
    }
    // The scan on a thread of its own, as the screen starts it.
    static void scan_on_thread(add_music_import_t *import) {
        // The join makes the results safe to read without a lock: once this returns, the scan
        // thread is done with the import.
        ASSERT_TRUE(import->scan_thread.start(
            [](void *arg) { add_music_audio_dir_scan(static_cast<add_music_import_t *>(arg)); }, import));
        import->scan_thread.join();
    }
};

TEST_F(ImportFolderScanTest, FindsEachAudioFileOnceByItsExtension) {
    struct file_t {
        const char *name;
        int rate;
        bool scanned;
        int error_flags;
    };
    // A file at the wrong rate is still expected as a song, only with its error flag set, so
    // rate48.wav counts both as a song and as the one error.
    const file_t files[] = {
        {"one.mp3", 44100, true, 0},
        {"TWO.WAV", 44100, true, 0},
        {"three.ogg", 44100, false, 0},
        {".x.mp3", 44100, false, 0},  // hidden
        {"rate48.wav", 48000, true, 1 << ODJ_LIBRARY_SONG_ERROR_FLAG_BAD_FORMAT},
        {"a.mp3.wav", 44100, true, 0},  // a WAV file, scanned once
        {"five.aiff", 44100, true, 0},  // found by ".aif"
        {"nested/deeper/six.flac", 44100, true, 0},
    };
    for (const file_t &f : files) write(f.name, f.rate);
    // An MP3 file by its content, but not by its name.
    write("x.mp3.tmp.mp3");
    // The new name still has ".mp3" in its middle, so a scan that looked for the pattern anywhere
    // in a name would wrongly pick it up.
    std::filesystem::rename(rooted(scan_path("x.mp3.tmp.mp3")), rooted(scan_path("x.mp3.asd")));

    auto import = new_scan_import();
    scan_on_thread(import.get());

    const auto songs = songs_by_path(*import);
    int scanned = 0;
    for (const file_t &f : files) {
        SCOPED_TRACE(f.name);
        const auto it = songs.find(scan_path(f.name));
        // This has to be an ASSERT, since the lines below go through the iterator, which is end()
        // when the song is missing.
        ASSERT_EQ(it != songs.end(), f.scanned);
        if (!f.scanned) continue;
        ++scanned;
        EXPECT_EQ(it->second->error_flags, f.error_flags);
        EXPECT_EQ(it->second->has_error, f.error_flags != 0);
    }
    EXPECT_EQ(songs.count(scan_path("x.mp3.asd")), 0u);
    // Each song once: as many list entries as files, and as the count says.
    EXPECT_EQ(songs_in_scan_order(*import).size(), size_t(scanned));
    // Six of the eight table entries are expected, and the count includes the one with the error.
    EXPECT_EQ(import->song_count.load(), scanned);
    EXPECT_EQ(import->error_count.load(), 1);
    EXPECT_EQ(import->existing_count.load(), 0);

    // The patterns' order: ".mp3" files, then ".wav", ".WAV", ".flac" and ".aif" ones.
    std::vector<std::string> exts;
    for (const odj_library_song_t *s : songs_in_scan_order(*import))
        exts.push_back(std::filesystem::path(s->audio->filepath).extension().string());
    // Both ".wav" files, a.mp3.wav and rate48.wav, come from the same walk. Comparing extensions
    // instead of names keeps the check independent of the order in which the folder lists them.
    EXPECT_EQ(exts, (std::vector<std::string>{".mp3", ".wav", ".wav", ".WAV", ".flac", ".aiff"}));
}

TEST_F(ImportFolderScanTest, MapsTheFileTags) {
    struct tag_case_t {
        const char *name;
        dj_import_test::Tags tags;
        const char *title;
        const char *label;
        float bpm;
        bool has_beat_grid;
        odj_library_key_t key;
        int year;
    };
    // Some cases show which tag wins or what stands in for a missing one. INITIALKEY "Gm" beats
    // TKEY "Am", "2019-05-01" gives the year 2019, and a file with only an artist takes its file
    // name as title, while one without tags keeps an empty title. No tempo tag means a BPM of 0
    // and no beat grid.
    const tag_case_t cases[] = {
        {"tbpm.mp3",
         {{"title", "Beat"}, {"TBPM", "126"}, {"TKEY", "Am"}},
         "Beat",
         "",
         126,
         true,
         ODJ_LIBRARY_KEY_AM,
         0},
        {"bpm.flac", {{"title", "Flac"}, {"BPM", "120"}}, "Flac", "", 120, true, ODJ_LIBRARY_KEY_NONE, 0},
        {"initialkey.flac",
         {{"title", "Keys"}, {"INITIALKEY", "Gm"}, {"TKEY", "Am"}},
         "Keys",
         "",
         0,
         false,
         ODJ_LIBRARY_KEY_GM,
         0},
        {"year.mp3", {{"title", "Year"}, {"TDOR", "2019-05-01"}}, "Year", "", 0, false, ODJ_LIBRARY_KEY_NONE, 2019},
        {"label.mp3",
         {{"title", "Pub"}, {"publisher", "Label X"}},
         "Pub",
         "Label X",
         0,
         false,
         ODJ_LIBRARY_KEY_NONE,
         0},
        {"untitled.mp3", {{"artist", "Someone"}}, "untitled.mp3", "", 0, false, ODJ_LIBRARY_KEY_NONE, 0},
        {"bare.mp3", {}, "", "", 0, false, ODJ_LIBRARY_KEY_NONE, 0},  // no tags at all
    };
    for (const tag_case_t &c : cases) write(c.name, 44100, c.tags);

    auto import = new_scan_import();
    add_music_audio_dir_scan(import.get());

    const auto songs = songs_by_path(*import);
    for (const tag_case_t &c : cases) {
        SCOPED_TRACE(c.name);
        const auto it = songs.find(scan_path(c.name));
        ASSERT_NE(it, songs.end());
        const odj_library_song_t &song = *it->second;
        EXPECT_FALSE(song.has_error);
        EXPECT_STREQ(song.catalog->title, c.title);
        EXPECT_STREQ(song.catalog->label, c.label);
        EXPECT_EQ(song.catalog->year, c.year);
        EXPECT_FLOAT_EQ(song.performance->bpm, c.bpm);
        EXPECT_EQ(song.performance->has_beat_grid, c.has_beat_grid);
        EXPECT_EQ(song.performance->key, c.key);
    }
}

TEST_F(ImportFolderScanTest, CountsASongTheLibraryHoldsUnderUpdates) {
    add_songs({{"Known Artist", "Known Song"}, {"Other", "Else"}});
    write("known.mp3", 44100, {{"title", "known song"}, {"artist", "KNOWN ARTIST"}});
    // Sharing the artist alone must not count as a match, so this file has a known artist with a
    // new title.
    write("new.mp3", 44100, {{"title", "New Song"}, {"artist", "Known Artist"}});

    auto import = new_scan_import();
    add_music_audio_dir_scan(import.get());

    const auto songs = songs_by_path(*import);
    const odj_library_song_t *known = songs.at(scan_path("known.mp3"));
    const odj_library_song_t *fresh = songs.at(scan_path("new.mp3"));
    // The tags differ from the library's song only in case, so the match has to ignore case in
    // both title and artist.
    EXPECT_TRUE(known->import_context.can_merge);
    EXPECT_EQ(known->import_context.merge_source, ids[0]);
    EXPECT_FALSE(fresh->import_context.can_merge);
    EXPECT_STREQ(fresh->import_context.merge_source, "");
    EXPECT_EQ(import->song_count.load(), 2);
    // The known song is counted here and in song_count too: 2 songs, 1 of them existing.
    EXPECT_EQ(import->existing_count.load(), 1);
    EXPECT_EQ(import->error_count.load(), 0);
}

// The pattern after whose walk the test's hook raises the cancel (null: before the scan starts).
const char *g_cancel_after = nullptr;

TEST_F(ImportFolderScanTest, CancelStopsTheScanBetweenPatterns) {
    for (const char *name : {"a.mp3", "b.wav", "c.WAV", "d.flac"}) write(name);
    struct cancel_case_t {
        const char *cancel_after;
        std::vector<std::string> scanned;
    };
    const cancel_case_t cases[] = {
        {nullptr, {}},
        {".mp3", {"a.mp3"}},
        {".wav", {"a.mp3", "b.wav"}},
        {".WAV", {"a.mp3", "b.wav", "c.WAV"}},
    };
    // The lambda captures nothing and reads the pattern from the global, so one hook serves all
    // the cases.
    add_music_set_scan_pattern_hook_for_test([](add_music_import_t *import, const char *pattern) {
        if (g_cancel_after && std::string(pattern) == g_cancel_after) import->cancelled = true;
    });
    // With ".wav", for example, the walks for ".mp3" and ".wav" find a.mp3 and b.wav, then the
    // hook sets the flag and the walks for ".WAV" and ".flac" must not add anything. Songs found
    // before the cancel stay in the list.
    for (const cancel_case_t &c : cases) {
        SCOPED_TRACE(c.cancel_after ? c.cancel_after : "before the scan");
        g_cancel_after = c.cancel_after;
        auto import = new_scan_import();
        import->cancelled = c.cancel_after == nullptr;
        add_music_audio_dir_scan(import.get());
        std::vector<std::string> scanned;
        for (const odj_library_song_t *s : songs_in_scan_order(*import))
            scanned.push_back(std::filesystem::path(s->audio->filepath).filename().string());
        EXPECT_EQ(scanned, c.scanned);
        EXPECT_EQ(import->song_count.load(), int(c.scanned.size()));
    }
    // The hook outlives this test unless it is removed. The loop uses only EXPECT checks, so a
    // failed case still gets here.
    add_music_set_scan_pattern_hook_for_test(nullptr);
}

}  // namespace
