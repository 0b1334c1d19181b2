/*
 * Tests the options screens of a music import on a record built in memory: the song count and
 * space worked out, the rows and values shown, the labels of a single file, and whether drawn
 * texts collide. A test fills the record with a type, counts, songs and option values, calls one
 * of the two build functions, then reads the screen's views or selects rows and reads them again.
 * The fixture owns the record and its menu, and the tables of cases call fresh_import() first, so
 * option values and the begin count start afresh. The last test hands the menu to the root view,
 * runs frames, and measures each text by redrawing it over a flat fill.
 */
#include <SDL2/SDL.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "dj_library_fixture.h"
#include "import/dj_add_music_import.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/toolkit/odj_label_view.h"
#include "oxeldj/ui/toolkit/odj_ticker_view.h"
#include "oxeldj/ui/toolkit/odj_view_kind.h"
#include "signal/import_audio_fixture.h"

namespace {

// The begin hook is a lambda without captures, so it counts here. fresh_import() sets it back to
// zero, which makes it a count for the current record.
int g_begins = 0;

// The options screens on an import record of their own (no modal, no scan): songs are made in
// memory, and "Begin Import" only counts that it was chosen.
class ImportOptionsTest : public DjLibraryTest {
protected:
    // The base fixture is set up first and torn down last, so the record, the menu and the hooks
    // live within what it prepares.
    void SetUp() override {
        DjLibraryTest::SetUp();
        add_music_set_begin_import_for_test([](add_music_import_t *) { ++g_begins; });
        fresh_import();
    }
    // Undoes SetUp() in reverse. The record and its views go first, then both hooks are put back
    // to nullptr and -1 so that a later test does not inherit this one's values.
    void TearDown() override {
        drop_import();
        add_music_set_begin_import_for_test(nullptr);
        add_music_set_free_space_for_test(-1);
        DjLibraryTest::TearDown();
    }

    // A new import record with its menu (each case of a table starts with one).
    void fresh_import() {
        // The previous case may have left its menu in the root view. Dropping it first keeps two
        // menus from being on screen together.
        drop_import();
        g_begins = 0;
        // Space is ample unless a test says otherwise, so a test that wants less must set it after
        // this call, not before.
        add_music_set_free_space_for_test(kPlenty);
        import.reset(new add_music_import_t{});
        // The menu covers the whole 128 by 64 screen. A view placed at x = 128 therefore lies just
        // past the right edge, which is how the tests below tell parked views from shown ones.
        const odj_rect_t frame{0, 0, 128, 64};
        menu.reset(odj_new_menu_view(ODJ_VERTICAL, &frame));
        ASSERT_NE(menu, nullptr);
        import->menu_view = menu.get();
        import->phase = ADD_MUSIC_PHASE_BATCH_OPTIONS;
        import->import_type = ODJ_LIBRARY_IMPORT_TYPE_AUDIO_DIR;
    }
    // The record goes before the menu because it holds a bare pointer to it. The menu has one of
    // two holders: `menu` until show_menu() releases it, and then the root view, from which it is
    // taken through on_screen. Without a record the function returns at once, so the first call
    // from SetUp() does nothing.
    void drop_import() {
        if (!import) return;
        import.reset();
        menu.reset();
        if (on_screen) odj_remove_subview_of(odj_root_view(), on_screen);
        on_screen = nullptr;
        odj_view_free_deleted();
    }
    // The screen's menu handed to the root view, which draws it from now on.
    odj_view_t *show_menu() {
        // From here `menu` is empty, so select() cannot be used on this record any more. Callers
        // work with the returned view instead.
        on_screen = menu.release();
        odj_push_subview(odj_root_view(), on_screen, false);
        return on_screen;
    }

    // Scanned songs as a scan leaves them: in the list and in the counts.
    void scan(int count, bool error, bool exists) {
        // Calls add up, so a test mixes kinds of songs by calling this several times. A count of
        // zero changes nothing.
        for (int i = 0; i < count; ++i) {
            odj_library_song_t *song = odj_library_create_song_dto();
            ASSERT_NE(song, nullptr);
            song->has_error = error;
            song->import_context.can_merge = exists;
            add_music_push_song(import.get(), song);
        }
        import->song_count += count;
        // A song with both flags is added to both counts, as well as once to song_count. The two
        // counts may therefore overlap, and cannot simply be subtracted from the total.
        if (error) import->error_count += count;
        if (exists) import->existing_count += count;
    }

    // Runs the row's layout as its first draw would.
    static odj_view_t *built(odj_view_t *item) {
        // Most tests draw no frame, so a row's look may not be laid out yet when its texts are
        // read. The flag keeps a finished row from being laid out again.
        odj_menu_item_view_state_t *s = odj_menu_item_state(item);
        if (s && s->needs_layout_init && s->init_layout) s->init_layout(item);
        return item;
    }
    // The texts of a look (labels and tickers), in drawing order.
    static std::vector<std::string> texts_of(odj_view_t *look) {
        // Reads only the direct subviews of the look, and gives an empty list when there is no
        // look.
        std::vector<std::string> out;
        for (odj_view_t *v = look ? look->subviews : nullptr; v; v = v->next) {
            if (v->type == ODJ_VIEW_LABEL) out.push_back(static_cast<odj_label_state_t *>(v->state)->str);
            if (v->type == ODJ_VIEW_TICKER) out.push_back(static_cast<odj_ticker_state_t *>(v->state)->str);
        }
        return out;
    }
    static std::string joined(const std::vector<std::string> &texts) {
        std::string out;
        for (const std::string &t : texts) out += (out.empty() ? "" : " ") + t;
        return out;
    }
    // However the row splits its text over labels and tickers, the result is one string joined by
    // single spaces, such as "12 SONGS 4 PLAYLISTS".
    std::string begin_shows() {
        odj_menu_item_view_state_t *s = odj_menu_item_state(built(screen().begin_item));
        return s ? joined(texts_of(s->normal_view)) : "(none)";
    }
    // Where a view of the screen sits across (-1 when the screen has no such view).
    static float x_of(const odj_view_t *view) { return view ? view->frame.x : -1; }
    static std::string label_text(const odj_view_t *label) {
        return label ? static_cast<odj_label_state_t *>(label->state)->str : "(none)";
    }
    // A row the screen lacks reads as "(none)", so a comparison fails with a readable message
    // instead of following a null pointer.
    static std::string value_of(odj_view_t *item) { return item ? odj_menu_item_state(item)->data.c_val : "(none)"; }
    static std::string title_of(odj_view_t *item) { return item ? odj_menu_item_state(item)->title : "(none)"; }

    // Selects the row with the jog, as the performer does.
    void select(odj_view_t *item) {
        // Moves the menu to the row by its index, then gives the menu a jog release directly. The
        // row's action has run when this returns, so a test can check its effect on the next line.
        ASSERT_NE(item, nullptr);
        odj_menu_view_set_scroll_index(menu.get(), odj_menu_item_state(item)->scroll_index);
        odj_control_event_t release{};
        release.id = ODJ_UI_CONTROL_JOG_RELEASE_0;
        odj_menu_handle_control(menu.get(), &release);
    }

    add_music_screen_t &screen() { return import->screen; }

    // 2^40 bytes, far above the 3000000000 that the largest import in these tests needs.
    static constexpr int64_t kPlenty = int64_t(1) << 40;
    add_music_import_ptr import;
    odj_view_ptr menu;
    // Set only while the root view holds the menu. Of `menu` and on_screen, at most one is set at
    // a time.
    odj_view_t *on_screen = nullptr;
};

// ---- the import count ---------------------------------------------------------------------------

struct CountCase {
    const char *name;
    // The four kinds do not overlap: songs in `both` are not repeated in `existing` or `errors`,
    // although scan() adds them to both counts of the record.
    int clean, existing, errors, both;  // songs of each kind
    int beyond;                         // clean songs lying past all the others in the list
    int existing_option, skip_errors;
    int expected;
    // A megabyte is a million bytes here, shown with one decimal: 37 songs at 200000 bytes each
    // are 7400000 bytes, or 7.4MB.
    const char *needed;  // as the space line shows it
};

// With 7 clean songs, 1 existing, 1 erroneous and 1 that is both, the record holds 10 songs, 2
// errors and 2 existing. Subtracting both counts would give 6, but the song with both flags may be
// left out only once, so 7 is expected. For three songs that are all both, the same subtraction
// would even give -3.
TEST_F(ImportOptionsTest, ImportCountLeavesEachSongOutOnceAndStaysInItsBounds) {
    const CountCase cases[] = {
        {"defaults", 32, 5, 3, 0, 0, ADD_MUSIC_EXISTING_SKIP, 1, 32, "Needed:6.4MB"},
        {"existing overwritten", 32, 5, 3, 0, 0, ADD_MUSIC_EXISTING_OVERWRITE, 1, 37, "Needed:7.4MB"},
        {"errors imported", 32, 5, 3, 0, 0, ADD_MUSIC_EXISTING_SKIP, 0, 35, "Needed:7.0MB"},
        {"everything imported", 32, 5, 3, 0, 0, ADD_MUSIC_EXISTING_MERGE, 0, 40, "Needed:8.0MB"},
        {"an erroneous existing song", 7, 1, 1, 1, 0, ADD_MUSIC_EXISTING_SKIP, 1, 7, "Needed:1.4MB"},
        {"every song both", 0, 0, 0, 3, 0, ADD_MUSIC_EXISTING_SKIP, 1, 0, "Needed:0.0MB"},
        {"no songs", 0, 0, 0, 0, 0, ADD_MUSIC_EXISTING_SKIP, 1, 0, "Needed:0.0MB"},
        {"capped", 20000, 0, 0, 0, 0, ADD_MUSIC_EXISTING_SKIP, 1, 15000, "Needed:3000.0MB"},
        {"past the songs looked at", 0, 0, 20000, 0, 10, ADD_MUSIC_EXISTING_SKIP, 1, 0, "Needed:0.0MB"},
    };
    for (const CountCase &c : cases) {
        SCOPED_TRACE(c.name);
        fresh_import();
        // These songs are pushed first and yet are meant to lie last, so the case relies on a push
        // putting its song at the head of the list. Behind 20000 erroneous songs they are out of
        // the count's reach, and 0 is expected.
        scan(c.beyond, false, false);
        scan(c.clean, false, false);
        scan(c.existing, false, true);
        scan(c.errors, true, false);
        scan(c.both, true, true);
        import->existing_option = c.existing_option;
        import->skip_errors = c.skip_errors;
        add_music_build_batch_options_ui(import.get());

        EXPECT_EQ(import->import_count.load(), c.expected);
        // The product is taken in 64 bits because the capped case needs 15000 * 200000 =
        // 3000000000 bytes, more than a 32-bit int holds.
        EXPECT_EQ(import->needed_bytes, int64_t(c.expected) * 200000);
        EXPECT_NE(title_of(screen().space_item).find(c.needed), std::string::npos) << title_of(screen().space_item);
        EXPECT_EQ(begin_shows(), std::to_string(c.expected) + " SONGS");
    }
}

// A new record skips existing and erroneous songs, which gives 32. One selection must update the
// option, the count, the space line and the begin row without another build; the 3 erroneous songs
// stay out, so the count becomes 32 + 5 = 37.
TEST_F(ImportOptionsTest, SwitchingExistingToOverwriteCountsTheExistingSongs) {
    scan(32, false, false);
    scan(5, false, true);
    scan(3, true, false);
    add_music_build_batch_options_ui(import.get());
    ASSERT_EQ(import->import_count.load(), 32);

    select(screen().existing_option);

    EXPECT_EQ(import->existing_option, ADD_MUSIC_EXISTING_OVERWRITE);
    EXPECT_EQ(value_of(screen().existing_option), "Overwrite");
    EXPECT_EQ(import->import_count.load(), 37);
    EXPECT_NE(title_of(screen().space_item).find("Needed:7.4MB"), std::string::npos);
    EXPECT_EQ(begin_shows(), "37 SONGS");
}

// ---- space ----------------------------------------------------------------------------------------

struct SpaceCase {
    const char *name;
    int64_t free_bytes;
    bool fits;
};

// The 32 clean songs need 6400000 bytes. Exactly that much free space is expected to be too
// little: the need has to lie below the free space, not equal it.
TEST_F(ImportOptionsTest, BeginImportShowsAndStartsOnlyWhenTheImportFits) {
    const SpaceCase cases[] = {
        {"little space", 1000000, false},
        {"exactly the space needed", 6400000, false},
        {"enough space", 100000000, true},
    };
    for (const SpaceCase &c : cases) {
        SCOPED_TRACE(c.name);
        fresh_import();
        add_music_set_free_space_for_test(c.free_bytes);
        scan(32, false, false);
        scan(5, false, true);
        scan(3, true, false);
        add_music_build_batch_options_ui(import.get());

        // Two pairs of views share the top of the screen. The pair that does not apply stays in
        // the menu and is parked at x = 128, so its pointers remain valid and its texts can still
        // be read.
        EXPECT_EQ(x_of(screen().import_label), c.fits ? 4 : 128);
        EXPECT_EQ(x_of(screen().begin_item), c.fits ? 2 : 128);
        EXPECT_EQ(x_of(screen().no_space_label), c.fits ? 128 : 4);
        EXPECT_EQ(x_of(screen().space_item), c.fits ? 128 : 1);
        EXPECT_EQ(label_text(screen().no_space_label), "NOT ENOUGH SPACE FOR IMPORT");
        char line[96];
        // Free space is worked out here from the case, so 1000000 bytes must read
        // "Available:1.0MB".
        std::snprintf(line, sizeof line, "Available:%1.1fMB / Needed:6.4MB", double(c.free_bytes) / 1e6);
        EXPECT_EQ(title_of(screen().space_item), line);

        // The row is reached by its index even while it is parked, so its position alone does not
        // stop it. This checks that the action itself declines when space is short.
        select(screen().begin_item);
        EXPECT_EQ(g_begins, c.fits ? 1 : 0);
    }
}

// 7000000 bytes lie between the need of 32 songs (6400000) and that of 37 (7400000), so changing
// one option is enough to cross the limit in either direction.
TEST_F(ImportOptionsTest, AnOptionThatOutgrowsTheSpaceHidesBeginImport) {
    add_music_set_free_space_for_test(7000000);
    scan(32, false, false);
    scan(5, false, true);
    add_music_build_batch_options_ui(import.get());
    ASSERT_EQ(x_of(screen().begin_item), 2);

    select(screen().existing_option);  // 37 songs: 7.4 MB
    EXPECT_EQ(x_of(screen().begin_item), 128);
    EXPECT_EQ(x_of(screen().import_label), 128);
    EXPECT_EQ(x_of(screen().no_space_label), 4);
    EXPECT_EQ(x_of(screen().space_item), 1);
    select(screen().begin_item);
    EXPECT_EQ(g_begins, 0);

    // The option has four values. After the step to Overwrite, three more pass through Create New
    // and Merge and end at Skip.
    for (int i = 0; i < 3; ++i) select(screen().existing_option);  // back to skipping them
    EXPECT_EQ(import->existing_option, ADD_MUSIC_EXISTING_SKIP);
    EXPECT_EQ(x_of(screen().begin_item), 2);
    select(screen().begin_item);
    EXPECT_EQ(g_begins, 1);
}

// ---- options --------------------------------------------------------------------------------------

struct CycleCase {
    const char *name;
    odj_library_import_type_t type;
    // Pointers to members let one loop drive different options: `screen().*item` is the row to
    // select and `(*import).*field` is the value it changes.
    odj_view_t *add_music_screen_t::*item;
    int add_music_import_t::*field;
    int start;
    std::vector<std::pair<int, std::string>> steps;  // the first is the start
};

// The values do not follow one another by one: existing songs go 6, 0, 3, 5 and back to 6. Each
// list ends with its start value to show that the cycle closes. The import type matters too, as
// cue points offer Merge for a collection but not for a folder.
TEST_F(ImportOptionsTest, EachOptionCyclesThroughItsValuesWithTheirLabels) {
    using S = add_music_screen_t;
    using I = add_music_import_t;
    constexpr auto folder = ODJ_LIBRARY_IMPORT_TYPE_AUDIO_DIR, collection = ODJ_LIBRARY_IMPORT_TYPE_LIBRARY_FILE;
    const std::string analyze = "Analyze (Not Avail.)";
    const CycleCase cases[] = {
        {"errors", folder, &S::errors_option, &I::skip_errors, 1, {{1, "Skip"}, {0, "Import"}, {1, "Skip"}}},
        {"existing",
         folder,
         &S::existing_option,
         &I::existing_option,
         6,
         {{6, "Skip"}, {0, "Overwrite"}, {3, "Create New"}, {5, "Merge"}, {6, "Skip"}}},
        {"playlists",
         collection,
         &S::playlists_option,
         &I::playlist_option,
         1,
         {{1, "Skip Existing"}, {0, "Update Existing"}, {3, "Create New"}, {1, "Skip Existing"}}},
        {"collection cue points",
         collection,
         &S::cuepoint_option,
         &I::cuepoint_source,
         5,
         {{5, "Merge"}, {0, "XML"}, {1, "Library"}, {5, "Merge"}}},
        {"folder cue points",
         folder,
         &S::cuepoint_option,
         &I::cuepoint_source,
         1,
         {{1, "Library"}, {0, "XML"}, {1, "Library"}}},
        {"collection BPM",
         collection,
         &S::bpm_option,
         &I::bpm_source,
         0,
         {{0, "XML"}, {1, "Library"}, {4, analyze}, {0, "XML"}}},
        {"folder key",
         folder,
         &S::key_option,
         &I::key_source,
         0,
         {{0, "ID3 Tag"}, {1, "Library"}, {4, analyze}, {0, "ID3 Tag"}}},
    };
    for (const CycleCase &c : cases) {
        SCOPED_TRACE(c.name);
        fresh_import();
        import->import_type = c.type;
        (*import).*c.field = c.start;
        scan(2, false, false);
        // One song with both flags is enough to bring up the errors row and the existing row.
        // Together with the playlist and cue point counts below, this makes each row of the table
        // present, which select() requires.
        scan(1, true, true);
        import->playlist_count = 2;
        import->cuepoint_count = 9;
        add_music_build_batch_options_ui(import.get());

        // Step 0 checks the screen as built, before anything is selected.
        for (size_t step = 0; step < c.steps.size(); ++step) {
            SCOPED_TRACE(step);
            if (step > 0) select(screen().*c.item);
            EXPECT_EQ((*import).*c.field, c.steps[step].first);
            EXPECT_EQ(value_of(screen().*c.item), c.steps[step].second);
        }
    }
}

struct RowsCase {
    int errors, existing, playlists, cuepoints;
    std::vector<std::string> rows;  // after the space line and "Begin Import"
};

// No songs are pushed here; the rows follow from the counts alone. The BPM and key rows are there
// in each case, while the others need a count above zero and keep a fixed order.
TEST_F(ImportOptionsTest, DataRowsAppearOnlyForWhatTheScanFound) {
    const RowsCase cases[] = {
        {0, 0, 0, 0, {"BPM Source", "Key Source"}},
        {3, 0, 0, 0, {"3 Errors", "BPM Source", "Key Source"}},
        {0, 5, 0, 0, {"5 Existing", "BPM Source", "Key Source"}},
        {0, 0, 2, 0, {"2 Playlists", "BPM Source", "Key Source"}},
        {0, 0, 0, 40, {"Cuepoint Source", "BPM Source", "Key Source"}},
        {3, 5, 2, 40, {"3 Errors", "5 Existing", "2 Playlists", "Cuepoint Source", "BPM Source", "Key Source"}},
    };
    for (const RowsCase &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.rows));
        fresh_import();
        import->error_count = c.errors;
        import->existing_count = c.existing;
        import->playlist_count = c.playlists;
        import->cuepoint_count = c.cuepoints;
        add_music_build_batch_options_ui(import.get());

        std::vector<std::string> rows = rows_of(menu.get());
        // Row 0 is the space line, whose text other tests check. This must be a fatal check,
        // because begin() + 2 below would run past the end of a shorter list.
        ASSERT_GE(rows.size(), 2u);
        EXPECT_EQ(rows[1], "Begin Import");
        EXPECT_EQ(std::vector<std::string>(rows.begin() + 2, rows.end()), c.rows);
    }
}

TEST_F(ImportOptionsTest, BeginImportShowsTheCollectionsPlaylistsBesideItsSongs) {
    import->import_type = ODJ_LIBRARY_IMPORT_TYPE_LIBRARY_FILE;
    scan(12, false, false);
    import->playlist_count = 4;
    add_music_build_batch_options_ui(import.get());
    EXPECT_EQ(begin_shows(), "12 SONGS 4 PLAYLISTS");
}

// ---- single file ----------------------------------------------------------------------------------

struct SingleCase {
    const char *name;
    // Whether the library holds a song with the file's artist and title before the screen is
    // built.
    bool in_library;
    const char *label;
    std::vector<std::pair<int, std::string>> bpm_steps;  // the first is the start
};

// The value read from the file stands in the label only until the option is first changed: "ID3
// Tag (126.0)" at the start, plain "ID3 Tag" after a full cycle. "Library" is a step only when
// there is a library song to update.
TEST_F(ImportOptionsTest, SingleFileShowsWhetherItUpdatesALibrarySongAndWhatItBrings) {
    const std::string analyze = "Analyze (Not Avail.)";
    const SingleCase cases[] = {
        {"a new song", false, "IMPORT:", {{0, "ID3 Tag (126.0)"}, {4, analyze}, {0, "ID3 Tag"}}},
        {"in the library", true, "UPDATE:", {{0, "ID3 Tag (126.0)"}, {1, "Library"}, {4, analyze}, {0, "ID3 Tag"}}},
    };
    const std::string path = "/media/internal/music/one.mp3";
    ASSERT_TRUE(odj_import_test::write_audio_file(
        rooted(path), 0.5, 44100, {{"title", "Night Drive"}, {"artist", "Ana Lux"}, {"TBPM", "126"}, {"TKEY", "Am"}}));
    // Gives the library a song that must not match, so the new-song case is not merely a search of
    // an empty library.
    add_songs({{"Other Artist", "Other Song"}});
    for (const SingleCase &c : cases) {
        SCOPED_TRACE(c.name);
        fresh_import();
        // The song stays in the library for the rest of the test, so the case that needs it absent
        // has to come first in the table.
        if (c.in_library) add_songs({{"ana lux", "NIGHT DRIVE"}});  // the same song by letter case
        import->import_type = ODJ_LIBRARY_IMPORT_TYPE_AUDIO_FILE;
        import->phase = ADD_MUSIC_PHASE_SINGLE_OPTIONS;
        std::snprintf(import->path, sizeof import->path, "%s", path.c_str());
        // Built when the import opens and once more on its first frame.
        add_music_build_single_file_options_ui(import.get());
        add_music_build_single_file_options_ui(import.get());

        EXPECT_EQ(import->failure, ADD_MUSIC_FAILURE_NONE);
        EXPECT_EQ(import->phase.load(), ADD_MUSIC_PHASE_SINGLE_OPTIONS);
        ASSERT_NE(import->song, nullptr);
        EXPECT_EQ(import->song->import_context.can_merge, c.in_library);
        EXPECT_EQ(label_text(screen().import_label), c.label);
        EXPECT_EQ(begin_shows(), "Ana Lux - Night Drive");
        // Labels show the values as parsed, not the raw tags: the key "Am" reads "Amin", just as
        // the BPM "126" reads "126.0".
        EXPECT_EQ(value_of(screen().key_option), "ID3 Tag (Amin)");
        for (size_t step = 0; step < c.bpm_steps.size(); ++step) {
            SCOPED_TRACE(step);
            if (step > 0) select(screen().bpm_option);
            EXPECT_EQ(import->bpm_source, c.bpm_steps[step].first);
            EXPECT_EQ(value_of(screen().bpm_option), c.bpm_steps[step].second);
        }
        select(screen().begin_item);
        EXPECT_EQ(g_begins, 1);
    }
}

struct FailureCase {
    const char *name;
    const char *file;
    add_music_failure_t failure;
};

// A failed build must give its reason, move the phase to failed and leave no rows, so there is
// nothing to begin. A proper audio file at 48000 Hz fails for the same reason as one that holds no
// audio.
TEST_F(ImportOptionsTest, SingleFileThatCannotBeImportedFailsWithAnEmptyScreen) {
    const std::string dir = "/media/internal/music/";
    ASSERT_TRUE(odj_import_test::write_audio_file(rooted(dir + "48k.wav"), 0.5, 48000, {{"title", "High Rate"}}));
    std::FILE *junk = std::fopen(rooted(dir + "junk.mp3").c_str(), "wb");
    ASSERT_NE(junk, nullptr);
    std::fputs("this is no audio at all", junk);
    std::fclose(junk);
    const FailureCase cases[] = {
        {"missing", "gone.mp3", ADD_MUSIC_FAILURE_MISSING},
        {"unreadable", "junk.mp3", ADD_MUSIC_FAILURE_UNREADABLE},
        {"not at 44100 Hz", "48k.wav", ADD_MUSIC_FAILURE_UNREADABLE},
    };
    for (const FailureCase &c : cases) {
        SCOPED_TRACE(c.name);
        fresh_import();
        import->import_type = ODJ_LIBRARY_IMPORT_TYPE_AUDIO_FILE;
        import->phase = ADD_MUSIC_PHASE_SINGLE_OPTIONS;
        std::snprintf(import->path, sizeof import->path, "%s%s", dir.c_str(), c.file);
        add_music_build_single_file_options_ui(import.get());

        EXPECT_EQ(import->failure, c.failure);
        EXPECT_EQ(import->phase.load(), ADD_MUSIC_PHASE_FAILED);
        EXPECT_EQ(odj_menu_view_state(menu.get())->item_count, 0);
        EXPECT_EQ(screen().begin_item, nullptr);
    }
}

// ---- texts against each other -------------------------------------------------------------------

// A text as the last frame showed it: the box of its letters on the screen and whether all of its
// letters showed (a ticker scrolls its text through its frame, so it counts as whole).
struct ShownText {
    std::string text;
    // Empty when nothing showed. SDL_HasIntersection() finds no overlap with an empty rectangle,
    // so such a text cannot clash with another.
    SDL_Rect ink;
    bool whole;
};

// The box of the pixels `draw` changes in `area`, which is first filled with a colour no text of
// the screen has; empty when it changes none.
template <typename Draw>
SDL_Rect ink_box(const SDL_Rect &area, Draw &&draw) {
    constexpr uint8_t r = 0x20, g = 0x60, b = 0xA0;
    SDL_Renderer *renderer = odj_renderer();
    SDL_SetRenderDrawColor(renderer, r, g, b, 0xFF);
    // This paints over the frame on the screen, so measuring spoils the picture. Later
    // measurements still work because they redraw from the clips kept in the views.
    SDL_RenderFillRect(renderer, &area);
    draw();
    // SDL may hold drawing commands back in a batch. Without the flush, the pixels read below
    // could date from before the drawing.
    SDL_RenderFlush(renderer);
    // The fill is mapped to the surface's own format to be comparable with the pixels read back,
    // and the mask leaves only the low 24 bits, without an alpha byte.
    const uint32_t fill = SDL_MapRGB(odj_ui_surface()->format, r, g, b) & 0xFFFFFF;
    int x0 = INT32_MAX, y0 = INT32_MAX, x1 = -1, y1 = -1;
    // The area may reach past the screen, so the loops are held to the 64 rows and 128 columns
    // that can be read.
    for (int y = std::max(area.y, 0); y < std::min(area.y + area.h, 64); ++y)
        for (int x = std::max(area.x, 0); x < std::min(area.x + area.w, 128); ++x)
            if (odj_test_screen_pixel(x, y) != fill) {
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
    // The corners are inclusive, hence the + 1: ink in columns 4 to 9 is 6 wide. x1 is still -1
    // when no pixel changed.
    return x1 < 0 ? SDL_Rect{0, 0, 0, 0} : SDL_Rect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

SDL_Rect area_of(const odj_view_clip_t &clip) { return odj_int_rect(clip.dst); }

// A view drawn alone with the clips the last frame gave it and its subviews.
void draw_alone(odj_view_t *view) {
    odj_view_draw(view, &view->subview_clip);
    for (odj_view_t *v = view->subviews; v; v = v->next)
        if (v->is_visible) draw_alone(v);
}

// A label's letters as the last frame showed them, and whether the columns of the texture it drew
// hold every inked column of its text (found by drawing all of it at the screen's corner). Only
// letters cut away across count: the rows of the 6-pixel font are one line shorter than its
// descenders everywhere, and a menu scrolls rows out at its top and bottom.
ShownText shown_label(odj_view_t *label) {
    const odj_label_state_t *s = static_cast<odj_label_state_t *>(label->state);
    const SDL_Rect shown = ink_box(area_of(label->subview_clip), [&] { draw_alone(label); });
    // Works on a copy, so the label keeps the clip of the last frame, which is read again below.
    odj_view_clip_t corner = label->subview_clip;
    // Source and destination are the same rectangle at the origin, so a column of ink on the
    // screen is the same column of the texture and can be compared with the clip's source. The
    // size stops at the screen's, as ink beyond it could not be read.
    corner.src = corner.dst = {0, 0, float(std::min(s->tex_w, 128)), float(std::min(s->tex_h, 64))};
    const SDL_Rect all = ink_box(odj_int_rect(corner.dst), [&] { odj_view_draw(label, &corner); });
    const SDL_Rect drawn = odj_int_rect(label->subview_clip.src);
    // With ink in columns 0 to 59 and a clip that drew columns 0 to 49, 60 is greater than 50 and
    // the text counts as cut. A texture wider than 128 cannot be measured in full, so it counts as
    // cut as well.
    const bool whole = s->tex_w <= 128 && all.x >= drawn.x && all.x + all.w <= drawn.x + drawn.w;
    return {s->str, shown, whole};
}

// Every text the view and its subviews showed in the last frame.
void collect_shown(odj_view_t *view, std::vector<ShownText> &out) {
    // Lists what lies inside the view, not the view itself. Labels and tickers end the descent,
    // other kinds are searched further, and a hidden view is passed over with everything in it.
    for (odj_view_t *v = view ? view->subviews : nullptr; v; v = v->next) {
        // A view parked past the screen's edge keeps a clip with no room.
        if (!v->is_visible || v->subview_clip.dst.w <= 0 || v->subview_clip.dst.h <= 0) continue;
        if (v->type == ODJ_VIEW_LABEL)
            out.push_back(shown_label(v));
        else if (v->type == ODJ_VIEW_TICKER)
            out.push_back({static_cast<odj_ticker_state_t *>(v->state)->str,
                           ink_box(area_of(v->subview_clip), [&] { draw_alone(v); }), true});
        else
            collect_shown(v, out);
    }
}

// Gives, for example, "12 SONGS" at 4,20 30x6, with " cut" added when letters are missing.
std::string describe(const ShownText &t) {
    const SDL_Rect &r = t.ink;
    return "\"" + t.text + "\" at " + std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.w) +
           "x" + std::to_string(r.h) + (t.whole ? "" : " cut");
}

// Every text shows all its letters, and no two texts share a pixel.
void expect_texts_apart(odj_view_t *menu) {
    // The comparison uses the boxes around the letters, which is stricter than comparing pixels:
    // two boxes may overlap where no pixel is shared.
    std::vector<ShownText> texts;
    collect_shown(menu, texts);
    std::string all;
    // The whole list goes into the trace, so a failure on one pair also shows where the other
    // texts were.
    for (const ShownText &t : texts) all += "\n  " + describe(t);
    SCOPED_TRACE("shown:" + all);
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_TRUE(texts[i].whole) << describe(texts[i]);
        // Starting at i + 1 compares each pair once and no text with itself.
        for (size_t j = i + 1; j < texts.size(); ++j)
            EXPECT_FALSE(SDL_HasIntersection(&texts[i].ink, &texts[j].ink))
                << describe(texts[i]) << " runs into " << describe(texts[j]);
    }
}

struct ShownCase {
    const char *name;
    odj_library_import_type_t type;
    int songs, errors, existing, playlists, cuepoints;
    int existing_option, playlist_option, bpm_source, key_source;
    int64_t free_bytes;
    // Null for the batch screens; this decides which of the two build functions a case uses.
    const char *song_title;  // a single file's title
};

// Each screen with every row selected in turn, "Begin Import" among them.
TEST_F(ImportOptionsTest, NoTextOfTheScreensRunsIntoAnotherOrIsCut) {
    constexpr auto folder = ODJ_LIBRARY_IMPORT_TYPE_AUDIO_DIR, collection = ODJ_LIBRARY_IMPORT_TYPE_LIBRARY_FILE,
                   file = ODJ_LIBRARY_IMPORT_TYPE_AUDIO_FILE;
    constexpr int64_t plenty = kPlenty;
    // 14999 songs stay just below the cap of 15000 and give a five-digit count, which takes up
    // much of the begin row next to the playlist count.
    const ShownCase cases[] = {
        {"a folder", folder, 6, 1, 1, 0, 0, 6, 1, 0, 0, plenty, nullptr},
        {"a small collection with playlists", collection, 6, 0, 0, 2, 3, 6, 1, 0, 0, plenty, nullptr},
        {"a large collection with playlists", collection, 14999, 0, 0, 250, 3, 6, 1, 0, 0, plenty, nullptr},
        {"a collection with countless playlists", collection, 14999, 0, 0, 99999, 0, 6, 1, 0, 0, plenty, nullptr},
        {"the longest option labels", collection, 40, 12, 15, 120, 9, 3, 0, 4, 4, plenty, nullptr},
        {"too little space", folder, 14000, 0, 0, 0, 0, 6, 1, 0, 0, 2799900000, nullptr},
        {"a single file", file, 0, 0, 0, 0, 0, 6, 1, 0, 0, plenty, "Night Drive"},
        {"a single file with a long title", file, 0, 0, 0, 0, 0, 6, 1, 0, 0, plenty,
         "An Extraordinarily Long Title For A Song (Extended Club Remix)"},
    };
    for (const ShownCase &c : cases) {
        SCOPED_TRACE(c.name);
        fresh_import();
        // In the case with too little space, 14000 songs need 2800000000 bytes and 2799900000 are
        // free. That falls just short and puts two long figures, 2799.9MB and 2800.0MB, on the
        // space line.
        add_music_set_free_space_for_test(c.free_bytes);
        import->import_type = c.type;
        import->existing_option = c.existing_option;
        import->playlist_option = c.playlist_option;
        import->bpm_source = c.bpm_source;
        import->key_source = c.key_source;
        if (c.song_title) {
            const std::string path = "/media/internal/music/one.mp3";
            ASSERT_TRUE(odj_import_test::write_audio_file(rooted(path), 0.5, 44100,
                                                          {{"title", c.song_title}, {"artist", "Ana Lux"}}));
            std::snprintf(import->path, sizeof import->path, "%s", path.c_str());
            add_music_build_single_file_options_ui(import.get());
        } else {
            scan(c.songs, false, false);
            scan(c.errors, true, false);
            scan(c.existing, false, true);
            import->playlist_count = c.playlists;
            import->cuepoint_count = c.cuepoints;
            add_music_build_batch_options_ui(import.get());
        }
        odj_view_t *shown = show_menu();
        for (int row = 0; row < odj_menu_view_state(shown)->item_count; ++row) {
            SCOPED_TRACE("row " + std::to_string(row) + " selected");
            // Selecting a row can change its look and scroll the menu, so each row is checked as
            // the selected one. The frames that follow let the menu move and renew the clips that
            // the measurement reads, and they repaint what the previous measurement painted over.
            odj_menu_view_set_scroll_index(shown, row);
            ui_frames(60);
            expect_texts_apart(shown);
        }
    }
}

}  // namespace
