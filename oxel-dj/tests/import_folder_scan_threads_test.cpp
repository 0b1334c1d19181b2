// The folder scan: which files of a folder become songs, what their tags give, the duplicate test
// and the cancel; and the scan screens of a folder and of a collection.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dj_library_fixture.h"
#include "import/dj_add_music_import.h"
#include "oxeldj/system/odj_joinable_thread.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/toolkit/odj_label_view.h"
#include "oxeldj/ui/toolkit/odj_progress_bar_view.h"
#include "signal/import_audio_fixture.h"

namespace {

// The folder tests write files below this path, scan them and compare the songs and counts left in
// the import record. The screen tests further down also need the moment in the middle of a scan,
// so they park the scan thread at a gate, look at the views and the phase, and then release the
// thread and join it. Until a gate is released, a join on its thread would never return.
constexpr const char *kScanDir = "/media/internal/music/scan";

// An import record for a scan run by the test; its songs go with it.
using scan_import_ptr = dj_import_ptr;

scan_import_ptr new_scan_import(const char *path = kScanDir) {
    scan_import_ptr import(new dj_import_t{});
    // A path longer than the field is cut to fit and still ends in a null.
    std::snprintf(import->path, sizeof import->path, "%s", path);
    return import;
}

// The scanned songs in the order the scan found them (the list is newest first).
std::vector<const odj_library_song_t *> songs_in_scan_order(const dj_import_t &import) {
    std::vector<const odj_library_song_t *> songs;
    for (const odj_library_song_t *s = import.song_head; s; s = s->next) songs.push_back(s);
    // The vector holds borrowed pointers; the songs go when the import does.
    std::reverse(songs.begin(), songs.end());
    return songs;
}

std::map<std::string, const odj_library_song_t *> songs_by_path(const dj_import_t &import) {
    std::map<std::string, const odj_library_song_t *> songs;
    // Keying by path hides a song listed twice, so the first test also compares the list's length
    // with the count.
    for (const odj_library_song_t *s = import.song_head; s; s = s->next) songs[s->audio->filepath] = s;
    return songs;
}

// This is the path as the songs carry it. Access to the disk goes through rooted() on top of it.
std::string scan_path(const std::string &name) { return std::string(kScanDir) + "/" + name; }

class ImportFolderScanTest : public DjLibraryTest {
protected:
    // The default title matters: files without one are matched by their path alone, which a test
    // below covers on its own.
    void write(const std::string &name, int rate = 44100, const odj_import_test::Tags &tags = {{"title", "t"}}) {
        ASSERT_TRUE(odj_import_test::write_audio_file(rooted(scan_path(name)), 0.2, rate, tags)) << name;
    }
    // The scan on a thread of its own, as the screen starts it.
    static void scan_on_thread(dj_import_t *import) {
        // If the thread does not start, the ASSERT leaves this helper before the join. Otherwise
        // the join ensures that the test reads the list only after the scan has finished with it.
        ASSERT_TRUE(import->scan_thread.start(
            [](void *arg) { add_music_audio_dir_scan(static_cast<dj_import_t *>(arg)); }, import));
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
    // The table mixes names that should match with near misses. "a.mp3.wav" contains two of the
    // patterns but must give one song, and a file that fails the format check stays in the list
    // with its flag set.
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
    // Only the name changes, not the bytes, so the file shows that neither the content nor an
    // inner ".mp3" makes it a song.
    std::filesystem::rename(rooted(scan_path("x.mp3.tmp.mp3")), rooted(scan_path("x.mp3.asd")));

    auto import = new_scan_import();
    scan_on_thread(import.get());

    const auto songs = songs_by_path(*import);
    int scanned = 0;
    for (const file_t &f : files) {
        SCOPED_TRACE(f.name);
        const auto it = songs.find(scan_path(f.name));
        // The test stops here on a mismatch, because a missing song leaves the iterator at end()
        // and the checks below read through it.
        ASSERT_EQ(it != songs.end(), f.scanned);
        if (!f.scanned) continue;
        ++scanned;
        EXPECT_EQ(it->second->error_flags, f.error_flags);
        EXPECT_EQ(it->second->has_error, f.error_flags != 0);
    }
    EXPECT_EQ(songs.count(scan_path("x.mp3.asd")), 0u);
    // Each song once: as many list entries as files, and as the count says.
    EXPECT_EQ(songs_in_scan_order(*import).size(), size_t(scanned));
    // The count takes in rate48.wav, so it is 6, with 1 error among the 6.
    EXPECT_EQ(import->song_count.load(), scanned);
    EXPECT_EQ(import->error_count.load(), 1);
    EXPECT_EQ(import->existing_count.load(), 0);

    // The patterns' order: ".mp3" files, then ".wav", ".WAV", ".flac" and ".aif" ones.
    std::vector<std::string> exts;
    for (const odj_library_song_t *s : songs_in_scan_order(*import))
        exts.push_back(std::filesystem::path(s->audio->filepath).extension().string());
    // The two ".wav" files may come in either order within their walk, which this list of
    // extensions cannot tell apart.
    EXPECT_EQ(exts, (std::vector<std::string>{".mp3", ".wav", ".wav", ".WAV", ".flac", ".aiff"}));
}

TEST_F(ImportFolderScanTest, MapsTheFileTags) {
    struct tag_case_t {
        const char *name;
        odj_import_test::Tags tags;
        const char *title;
        const char *label;
        float bpm;
        bool has_beat_grid;
        odj_library_key_t key;
        int year;
    };
    // The expected values also fix the fallbacks: INITIALKEY goes before TKEY, a full date gives
    // its year, and a missing title becomes the file name only if the file has some other tag. A
    // BPM of 0 goes with no beat grid.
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
    // Tempo tags the decks cannot play are no tempo: no BPM, no grid.
    const std::pair<const char *, const char *> bad_tempi[] = {
        {"minus.mp3", "-120"}, {"inf.mp3", "inf"},    {"nan.mp3", "nan"},      {"tiny.mp3", "1e-5"},
        {"huge.mp3", "1e8"},   {"float.mp3", "1e39"}, {"unit.mp3", "120 BPM"},
    };
    // The odd tempi join the ordinary cases so that one scan and one loop check them all, 14 files
    // in total.
    std::vector<tag_case_t> all(std::begin(cases), std::end(cases));
    // Each of these must end as BPM 0 without a grid while the title is still read. "1e39" is a
    // valid number but above the largest float, about 3.4e38, and "120 BPM" starts with a usable
    // number but has text after it.
    for (const auto &[name, bpm] : bad_tempi)
        all.push_back({name, {{"title", "Odd"}, {"TBPM", bpm}}, "Odd", "", 0, false, ODJ_LIBRARY_KEY_NONE, 0});
    for (const tag_case_t &c : all) write(c.name, 44100, c.tags);

    auto import = new_scan_import();
    add_music_audio_dir_scan(import.get());

    const auto songs = songs_by_path(*import);
    for (const tag_case_t &c : all) {
        SCOPED_TRACE(c.name);
        const auto it = songs.find(scan_path(c.name));
        ASSERT_NE(it, songs.end());
        const odj_library_song_t &song = *it->second;
        // A tempo that is dropped does not make the song an error.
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
    // Title and artist differ from the library's song in case only, and the match must still be
    // found.
    write("known.mp3", 44100, {{"title", "known song"}, {"artist", "KNOWN ARTIST"}});
    write("new.mp3", 44100, {{"title", "New Song"}, {"artist", "Known Artist"}});

    auto import = new_scan_import();
    add_music_audio_dir_scan(import.get());

    const auto songs = songs_by_path(*import);
    const odj_library_song_t *known = songs.at(scan_path("known.mp3"));
    const odj_library_song_t *fresh = songs.at(scan_path("new.mp3"));
    EXPECT_TRUE(known->import_context.can_merge);
    EXPECT_EQ(known->import_context.merge_source, ids[0]);
    EXPECT_FALSE(fresh->import_context.can_merge);
    // A song without a match leaves the source empty, so can_merge and merge_source agree in both
    // songs.
    EXPECT_STREQ(fresh->import_context.merge_source, "");
    EXPECT_EQ(import->song_count.load(), 2);
    // Existing songs are a part of song_count, not an addition to it.
    EXPECT_EQ(import->existing_count.load(), 1);
    EXPECT_EQ(import->error_count.load(), 0);
}

// Songs without a title of their own are known by their file only: untagged files are different
// songs (one of them already in the library stays the one it is), and a file named as a library
// song's file name elsewhere is another song.
TEST_F(ImportFolderScanTest, AnUntitledFileMatchesOnlyTheSameFile) {
    // sub/one.wav has the same file name as one.wav in another folder, so a match by name instead
    // of by full path would show up here.
    for (const char *name : {"one.wav", "two.wav", "sub/one.wav"}) write(name, 44100, {});
    write("named.wav", 44100, {{"artist", "Band"}});
    // The library: the first import of one.wav, and a song titled by its file name named.wav.
    odj_library_song_graph_ptr stored(odj_library_create_file_import_song_graph(scan_path("one.wav").c_str()));
    ASSERT_EQ(odj_library_store_song_graph(stored.get(), db()), ODJ_ERROR_OKAY);
    // This song gets the very title that named.wav falls back to, its file name, and the same
    // artist. Comparing title and artist alone would therefore match the two; only the folder
    // tells them apart.
    odj_library_song_graph_ptr elsewhere(
        odj_library_create_file_import_song_graph("/media/internal/music/other/named.wav"));
    std::snprintf(elsewhere->catalog->title, sizeof elsewhere->catalog->title, "named.wav");
    std::snprintf(elsewhere->catalog->artist, sizeof elsewhere->catalog->artist, "Band");
    ASSERT_EQ(odj_library_store_song_graph(elsewhere.get(), db()), ODJ_ERROR_OKAY);

    auto import = new_scan_import();
    add_music_audio_dir_scan(import.get());
    const auto songs = songs_by_path(*import);
    ASSERT_EQ(songs.size(), 4u);
    for (const auto &[path, song] : songs) {
        SCOPED_TRACE(path);
        // Of the four scanned files just one.wav has its path in the library. The other three must
        // come out as new songs with an empty merge source.
        const bool same_file = path == scan_path("one.wav");
        EXPECT_EQ(song->import_context.can_merge, same_file);
        // The wanted id is read from the stored graph, which therefore has to live until the end
        // of the loop. The comparison is by content, since one side is a std::string.
        EXPECT_EQ(song->import_context.merge_source, same_file ? std::string(stored->entity_id) : std::string());
    }
    EXPECT_EQ(import->existing_count.load(), 1);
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
    // The hook runs on the scan's own thread after a pattern's walk, and in this test that is the
    // test's thread. It has no captures, so the pattern to wait for comes from the global.
    add_music_set_scan_pattern_hook_for_test([](dj_import_t *import, const char *pattern) {
        if (g_cancel_after && std::string(pattern) == g_cancel_after) import->cancelled = true;
    });
    // Each case gets a fresh import, so neither songs nor the cancel flag carry over. With ".mp3"
    // the flag goes up after the first walk, and only a.mp3 may be listed although three more
    // files match later patterns.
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
    // Later tests in the process would otherwise still run this hook.
    add_music_set_scan_pattern_hook_for_test(nullptr);
}

// ---- the scan screens -------------------------------------------------------------------------------

// Holds a scan thread where the test wants it: the thread arrives and waits until released.
struct scan_gate_t {
    std::mutex m;
    std::condition_variable cv;
    bool reached = false;
    bool open = false;

    // The flag is set under the lock and before the wait, so a test that asks later still sees the
    // arrival. Waiting on the condition covers spurious wakeups and lets the thread pass straight
    // through if the gate is already open.
    void arrive_and_wait() {
        std::unique_lock<std::mutex> lock(m);
        reached = true;
        cv.notify_all();
        cv.wait(lock, [&] { return open; });
    }
    void wait_reached() {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return reached; });
    }
    // Nothing closes the gate again, so it serves for one hold, and a second release, as in
    // TearDown after a test's own, does no harm. A release before the arrival is not lost either.
    void release() {
        {
            std::lock_guard<std::mutex> lock(m);
            open = true;
        }
        cv.notify_all();
    }
};
// The hook and the thread functions capture nothing, so they reach the gate of the running test
// through this pointer.
scan_gate_t *g_gate = nullptr;

class ImportScanScreenTest : public ImportFolderScanTest {
protected:
    void TearDown() override {
        // The release comes first because a test that stopped early may have left its thread at
        // the gate, and ending that thread would then wait forever. The pointer to the gate is
        // cleared only after the imports are gone, as the thread reads it.
        gate.release();
        add_music_set_scan_pattern_hook_for_test(nullptr);
        add_music_release_import();
        import.reset();
        g_gate = nullptr;
        ImportFolderScanTest::TearDown();
    }
    // An import of the test's own whose screen is a menu on top of the display.
    add_music_import_t *new_import_on_screen() {
        import.reset(new add_music_import_t{});
        std::snprintf(import->path, sizeof import->path, "%s", kScanDir);
        const odj_rect_t frame{0, 0, 128, 64};
        odj_view_t *menu = odj_new_menu_view(ODJ_VERTICAL, &frame);
        menu->frame.y = 0;
        odj_push_subview(odj_root_view(), menu, false);
        import->menu_view = menu;
        // The fixture keeps the import. The pointer holds until the next call, which replaces the
        // import, or until TearDown.
        return import.get();
    }
    // The screen as its start builds it, with a scan thread held at the gate instead of the scan.
    void start_held(void (*start)(add_music_import_t *)) {
        // The screen's own attempt to start the scan is made to fail, so the start function builds
        // the views but no real scan runs. The thread slot is then free for the start below, which
        // is the second attempt and succeeds.
        odj_joinable_thread_fail_starts_for_test(1);
        start(import.get());
        // Set before the thread starts, since the thread goes through this pointer at once.
        g_gate = &gate;
        ASSERT_TRUE(import->scan_thread.start([](void *) { g_gate->arrive_and_wait(); }, nullptr));
        // After this the thread counts as running but changes nothing, so the test alone decides
        // what the screen has to show.
        gate.wait_reached();
    }
    static int value_of(odj_view_t *item) { return odj_menu_item_state(item)->data.i_val; }
    static std::string text_of(odj_view_t *item) { return odj_menu_item_state(item)->data.c_val; }
    // The cast is unchecked: the caller must pass a label here, and a progress bar to the function
    // below.
    static std::string label_of(odj_view_t *label) { return static_cast<odj_label_state_t *>(label->state)->str; }
    static float bar_value(odj_view_t *bar) { return static_cast<odj_progress_bar_view_state_t *>(bar->state)->val; }

    scan_gate_t gate;
    add_music_import_ptr import;
};

TEST_F(ImportScanScreenTest, ShowsTheCountsWhileScanningAndMovesToTheOptionsWhenTheThreadEnds) {
    add_songs({{"Known Artist", "Known Song"}});
    write("known.mp3", 44100, {{"title", "Known Song"}, {"artist", "Known Artist"}});
    write("new.mp3");
    write("rate48.wav", 48000);
    write("late.WAV");
    g_gate = &gate;
    // The scan is held after the ".wav" walk. By then it has found known.mp3, new.mp3 and
    // rate48.wav, while late.WAV belongs to the next pattern.
    add_music_set_scan_pattern_hook_for_test([](dj_import_t *, const char *pattern) {
        if (std::string(pattern) == ".wav") g_gate->arrive_and_wait();
    });
    push_menu(new_add_music_import(ODJ_LIBRARY_IMPORT_TYPE_AUDIO_DIR, kScanDir, nullptr));
    add_music_import_t *scan = add_music_current_import();
    ASSERT_NE(scan, nullptr);
    const add_music_screen_t &screen = scan->screen;
    EXPECT_EQ(text_of(screen.title_item), kScanDir);

    gate.wait_reached();
    // The frame is drawn only once the thread is parked, so the counts cannot move between the
    // drawing and the checks.
    ui_frames(1);
    EXPECT_EQ(scan->phase.load(), ADD_MUSIC_PHASE_DIR_SCAN);
    EXPECT_EQ(label_of(screen.count_label), "3");
    // New songs are the count without the existing ones, 3 - 1 = 2. The song with the error is
    // still among the new ones, so the three numbers do not add up to the count.
    EXPECT_EQ(value_of(screen.new_item), 2);
    EXPECT_EQ(value_of(screen.updates_item), 1);
    EXPECT_EQ(value_of(screen.errors_item), 1);
    // The bar follows the count and reaches 4 pixels before the edge; the "X" sits on its middle.
    const odj_rect_t bar = screen.progress_view->frame;
    EXPECT_EQ(bar.x, screen.count_label->frame.w + 9);
    EXPECT_EQ(bar.x + bar.w, 124);
    EXPECT_EQ(screen.cancel_item->frame.x, bar.x + bar.w / 2 - 6);

    gate.release();
    // Joining first makes the next frame certain to find the thread ended, and that frame is what
    // moves the phase on.
    scan->scan_thread.join();
    ui_frames(1);
    EXPECT_EQ(scan->phase.load(), ADD_MUSIC_PHASE_BATCH_OPTIONS);
    // The fourth song is late.WAV, found after the release.
    EXPECT_EQ(scan->song_count.load(), 4);
}

TEST_F(ImportScanScreenTest, TheCancelXRequestsTheCancel) {
    add_music_import_t *scan = new_import_on_screen();
    start_held(add_music_start_audio_dir_scan_ui);
    odj_view_t *cancel = scan->screen.cancel_item;
    ASSERT_NE(cancel, nullptr);
    odj_control_event_t release{};
    release.id = ODJ_UI_CONTROL_JOG_RELEASE_0;
    // The event goes straight to the item's handler, so the test does not depend on which item has
    // the focus.
    odj_view_handle_control_event(cancel, &release);
    // The scan thread is still at the gate here, so the cancel has to take effect without waiting
    // for it. TearDown lets the thread go.
    EXPECT_TRUE(scan->cancelled.load());
    EXPECT_EQ(scan->phase.load(), ADD_MUSIC_PHASE_CANCEL);
}

TEST_F(ImportScanScreenTest, CollectionScreenFollowsTheTracksAndThePlaylists) {
    struct frame_case_t {
        // A value of 0 means the tracks are still being read. The -1 sets the playlist step apart
        // from that, although both show a count of 0.
        int songs, total, playlists;  // playlists: -1 while the step has found none
        const char *title;
        const char *count;
        float bar_x;
        float bar_value;
    };
    // The bar starts further right as the count gets longer: 28 for up to two digits, 35 for
    // three, 45 for four and 55 for five, where it stays for six. Its value is songs over total,
    // such as 50 / 200 = 0.25, held at 1 when more songs come than announced and 0 when the total
    // is 0 or playlists are being read.
    const frame_case_t cases[] = {
        {0, 0, 0, "0 Tracks", "0", 28, 0},
        {5, 0, 0, "0 Tracks", "5", 28, 0},  // a collection that announces no tracks
        {50, 200, 0, "200 Tracks", "50", 28, 0.25f},
        {150, 300, 0, "300 Tracks", "150", 35, 0.5f},
        {5000, 5000, 0, "5000 Tracks", "5000", 45, 1},
        {20000, 10000, 0, "10000 Tracks", "20000", 55, 1},
        {200000, 200000, 0, "200000 Tracks", "200000", 55, 1},
        {10, 10, 3, "Playlists", "3", 28, 0},
        {10, 10, -1, "Playlists", "0", 28, 0},  // the playlists are read, none found yet
    };
    add_music_import_t *scan = new_import_on_screen();
    start_held(add_music_start_lib_file_scan_ui);
    const add_music_screen_t &screen = scan->screen;
    EXPECT_EQ(text_of(screen.title_item), "0 Tracks");
    EXPECT_EQ(screen.progress_view->frame.x, 12);
    // Before the first update the bar starts at 12. Ending 4 pixels before the edge it is 112
    // wide, which puts the "X" at 12 + 56 - 6 = 62.
    EXPECT_EQ(screen.cancel_item->frame.x, 62);
    scan->existing_count = 2;
    scan->error_count = 1;
    for (const frame_case_t &c : cases) {
        SCOPED_TRACE(std::to_string(c.songs) + " of " + std::to_string(c.total));
        scan->song_count = c.songs;
        scan->track_total = c.total;
        scan->playlist_count = std::max(c.playlists, 0);
        // A case with -1 gives a playlist count of 0 with this flag set, so the title must follow
        // the flag and not the count.
        scan->reading_playlists = c.playlists != 0;
        // The update is called directly after the fields are set. The held thread does not write
        // them, so each row shows exactly its own numbers.
        add_music_update_lib_file_scan_ui(scan);
        ui_frames(1);
        EXPECT_EQ(scan->phase.load(), ADD_MUSIC_PHASE_LIB_SCAN);
        EXPECT_EQ(text_of(screen.title_item), c.title);
        EXPECT_EQ(label_of(screen.count_label), c.count);
        const odj_rect_t bar = screen.progress_view->frame;
        EXPECT_EQ(bar.x, c.bar_x);
        // For a start at 28 the width is 96, and the "X" below belongs at 28 + 48 - 6 = 70.
        EXPECT_EQ(bar.w, 128 - c.bar_x - 4);
        EXPECT_FLOAT_EQ(bar_value(screen.progress_view), c.bar_value);
        EXPECT_EQ(screen.cancel_item->frame.x, bar.x + bar.w / 2 - 6);
        // The existing songs are fixed at 2 for the whole loop, so 50 songs show 48 as new.
        EXPECT_EQ(value_of(screen.new_item), c.songs - 2);
        EXPECT_EQ(value_of(screen.updates_item), 2);
        EXPECT_EQ(value_of(screen.errors_item), 1);
    }
    gate.release();
    scan->scan_thread.join();
    // The same update that left the phase alone while the thread was held now moves it on, because
    // the thread has ended.
    add_music_update_lib_file_scan_ui(scan);
    EXPECT_EQ(scan->phase.load(), ADD_MUSIC_PHASE_BATCH_OPTIONS);
}

// What the held thread of the next case does once released.
scan_gate_t *g_case_gate = nullptr;
// Written before the case's thread starts and read by it after the release, so it needs no lock.
bool g_case_not_a_collection = false;

TEST_F(ImportScanScreenTest, AnEndedScanLeadsToTheOptionsUnlessTheFileIsNoCollection) {
    // The start and update functions come as a pair for one kind of screen. The phase expected at
    // the end depends on whether the thread reported that the file is no collection.
    struct end_case_t {
        const char *name;
        void (*start)(add_music_import_t *);
        void (*update)(add_music_import_t *);
        bool thread_starts;
        bool not_a_collection;
        int phase_after;
    };
    const end_case_t cases[] = {
        {"folder", add_music_start_audio_dir_scan_ui, add_music_update_audio_dir_scan_ui, true, false,
         ADD_MUSIC_PHASE_BATCH_OPTIONS},
        {"folder without a thread", add_music_start_audio_dir_scan_ui, add_music_update_audio_dir_scan_ui, false, false,
         ADD_MUSIC_PHASE_BATCH_OPTIONS},
        {"collection", add_music_start_lib_file_scan_ui, add_music_update_lib_file_scan_ui, true, false,
         ADD_MUSIC_PHASE_BATCH_OPTIONS},
        {"collection without a thread", add_music_start_lib_file_scan_ui, add_music_update_lib_file_scan_ui, false,
         false, ADD_MUSIC_PHASE_BATCH_OPTIONS},
        {"no collection", add_music_start_lib_file_scan_ui, add_music_update_lib_file_scan_ui, true, true,
         ADD_MUSIC_PHASE_FAILED},
    };
    for (const end_case_t &c : cases) {
        SCOPED_TRACE(c.name);
        // A gate opens once and stays open, so each case needs its own.
        scan_gate_t held;
        g_case_gate = &held;
        g_case_not_a_collection = c.not_a_collection;
        add_music_import_t *scan = new_import_on_screen();
        // Here too the screen's own thread start fails. Cases with thread_starts false leave it at
        // that, and the update must then treat the scan as ended instead of waiting for a thread
        // that never was.
        odj_joinable_thread_fail_starts_for_test(1);
        c.start(scan);
        if (c.thread_starts) {
            // The thread's last word before it ends, as a scan that found no collection leaves it.
            ASSERT_TRUE(scan->scan_thread.start(
                [](void *arg) {
                    auto *s = static_cast<add_music_import_t *>(arg);
                    g_case_gate->arrive_and_wait();
                    if (g_case_not_a_collection) {
                        // This stands in for the scan's own report of a failure. The update that
                        // follows must keep the failed phase and not replace it with the options.
                        s->not_a_collection = true;
                        s->phase = ADD_MUSIC_PHASE_FAILED;
                    }
                },
                scan));
            held.wait_reached();
            // An update during the scan must not move on; only the end of the thread may do that.
            c.update(scan);
            EXPECT_NE(scan->phase.load(), ADD_MUSIC_PHASE_BATCH_OPTIONS) << "the scan has not ended yet";
            held.release();
            // The thread uses the gate on this loop's stack, so it has to be finished before the
            // case ends.
            scan->scan_thread.join();
        }
        c.update(scan);
        EXPECT_EQ(scan->phase.load(), c.phase_after);
        // No real scan ran in any case, so a count above 0 would mean that the screen had started
        // one after all.
        EXPECT_EQ(scan->song_count.load(), 0);
    }
}

}  // namespace
