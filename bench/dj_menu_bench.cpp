// Opening the library menus of a large collection: 100,000 generated songs. For the artist menu
// (at most 20000 rows, a section per artist), the BPM menu (every song, a section per BPM range),
// one genre's songs and the root menu's refresh (browse table refresh, song count, genre count; also
// after one song was edited, which the browse table must then show),
// the time from the call the root menu's entry makes to the end of the first frame that shows the
// menu, and the bytes of browse rows the menu holds. Goal: under 100 ms each, under 20 MB of rows.
// "before": every row made into a menu item at once, as the menus were first built; "after": the
// DJ application's own builders, whose song menus make items only for the rows near the screen.
// Plain timing; prints the median and worst of a few runs. The work folder is removed at the end
// (ODJ_KEEP_BENCH_ROOT keeps it).
#include <malloc.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "app/dj_ui_state.h"
#include "bench_library.h"
#include "bench_ui_frames.h"
#include "library/dj_library_key_menu.h"
#include "library/dj_library_menus.h"
#include "library/dj_library_playlist_menus.h"
#include "library/dj_library_song_rows.h"
#include "library/dj_root_menu.h"
#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/library/odj_library_key.h"
#include "oxeldj/library/odj_library_library.h"
#include "oxeldj/library/odj_library_menu_query.h"
#include "oxeldj/library/odj_library_playlist.h"
#include "oxeldj/signal/deck/odj_deck_manager.h"
#include "oxeldj/signal/deck/odj_deck_test_hooks.h"
#include "oxeldj/system/odj_refresh.h"
#include "oxeldj/ui/menu/odj_menu_header_view.h"
#include "oxeldj/ui/menu/odj_menu_item_layouts.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_section_view.h"
#include "oxeldj/ui/menu/odj_menu_stack.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/toolkit/odj_view_stack.h"

namespace {

constexpr int kRuns = 5;
constexpr int kArtistRowCap = 20000;
constexpr double kGoalMs = 100.0;
constexpr double kGoalRowMb = 20.0;
constexpr const char *kGenre = "Genre 7";

using clock_type = std::chrono::steady_clock;

double ms_since(clock_type::time_point t0) {
    return std::chrono::duration<double, std::milli>(clock_type::now() - t0).count();
}

// One song edited as the song editor stores it: a change its browse row shows.
constexpr const char *kEditOneSong = "UPDATE Catalog_Data_Entity SET year = year + 1 WHERE rowid = 1";

// Removes the work folder however main ends, a failed run too.
struct work_folder_t {
    std::filesystem::path root;
    ~work_folder_t() {
        std::error_code ec;
        if (!root.empty() && !std::getenv("ODJ_KEEP_BENCH_ROOT")) std::filesystem::remove_all(root, ec);
    }
};

// ---- before: every row an item --------------------------------------------------------------------

odj_view_t *new_song_menu(const char *name, const char *title) {
    const odj_rect_t frame{50, 0, 78, 64};
    odj_view_t *menu = odj_new_menu_view(ODJ_VERTICAL, &frame);
    odj_menu_view_add_header(
        menu, odj_new_menu_header(name, title, ODJ_MENU_HEADER_STYLE_NORMAL, ODJ_MENU_HEADER_BACK_STYLE_BACK));
    odj_menu_view_state(menu)->edit_enabled = true;
    return menu;
}

void add_song_row(odj_view_t *menu, odj_library_menu_row_t *row, bool title_and_artist) {
    odj_view_t *item = odj_new_song_menu_item(row, title_and_artist, true, false, true, ODJ_MENU_ITEM_LAYOUT_SONG);
    if (odj_menu_item_view_state_t *s = odj_menu_item_state(item)) {
        s->edit_options_type = ODJ_MENU_ITEM_OPTIONS_DJ_PLAYLIST;
        s->edit_enabled = true;
    }
    odj_menu_view_add_item(menu, item);
}

odj_view_t *build_artist_menu(sqlite3 *db) {
    odj_view_t *menu = new_song_menu("artists", "Artists");
    odj_library_menu_row_t *head = nullptr;
    if (odj_library_query_artist_menu(&head, db) != ODJ_ERROR_LIBRARY_QUERY_OKAY) return menu;
    int shown = 0;
    for (odj_library_menu_row_t *row = head; row;) {
        odj_library_menu_row_t *next = row->next;
        if (shown >= kArtistRowCap) {
            odj_library_free_menu_row(row);
        } else if (row->is_section) {
            odj_menu_view_add_padding(menu, 4);
            odj_menu_view_add_section(menu, odj_new_menu_section(row->artist[0] ? row->artist : "No Artist"));
            odj_library_free_menu_row(row);
        } else {
            add_song_row(menu, row, false);
        }
        ++shown;
        row = next;
    }
    odj_menu_view_set_scroll_index(menu, 0);
    return menu;
}

const char *bpm_section(float bpm) {
    constexpr struct {
        float up_to;
        const char *title;
    } ranges[] = {{40, "<40 BPM"},        {80, "40 - 80 BPM"},    {100, "80 - 100 BPM"}, {120, "100 - 120 BPM"},
                  {140, "120 - 140 BPM"}, {160, "140 - 160 BPM"}, {180, "160 - 180 BPM"}};
    for (const auto &r : ranges)
        if (bpm <= r.up_to) return r.title;
    return ">180 BPM";
}

odj_view_t *build_bpm_menu(sqlite3 *db) {
    odj_view_t *menu = new_song_menu("bpm", "BPM");
    const int count = odj_library_query_count_all_songs(db);
    if (count <= 0) return menu;
    std::vector<odj_library_menu_row_t *> rows(size_t(count), nullptr);
    if (odj_library_query_bpm_menu(rows.data(), count, db) != ODJ_ERROR_LIBRARY_QUERY_OKAY) return menu;
    const char *section = nullptr;
    for (odj_library_menu_row_t *row : rows) {
        if (!row) continue;
        const char *range = bpm_section(row->bpm);
        if (range != section) {
            if (!section) odj_menu_view_add_padding(menu, 4);
            odj_menu_view_add_section(menu, odj_new_menu_section(range));
            section = range;
        }
        add_song_row(menu, row, false);
    }
    return menu;
}

odj_view_t *build_genre_menu(sqlite3 *db) {
    const int count = odj_library_query_count_songs_in_genre(db, kGenre);
    if (count <= 0) return nullptr;
    odj_view_t *menu = new_song_menu("genre", kGenre);
    std::vector<odj_library_menu_row_t *> rows(size_t(count), nullptr);
    if (odj_library_query_genre_menu(rows.data(), kGenre, count, db) != ODJ_ERROR_LIBRARY_QUERY_OKAY) return menu;
    for (odj_library_menu_row_t *row : rows)
        if (row) add_song_row(menu, row, true);
    return menu;
}

odj_view_t *build_root_menu(sqlite3 *db) {
    odj_view_t *menu = odj_new_menu_view(ODJ_VERTICAL, odj_menu_rect());
    odj_menu_view_remove_all_subviews(menu);
    odj_menu_view_add_padding(menu, 1);
    odj_library_refresh_menu_query_table();
    std::vector<const char *> entries;
    if (odj_library_query_count_all_songs(db) > 0) {
        entries = {"Playlists", "Artists"};
        if (odj_library_query_count_all_genres(db) > 0) entries.push_back("Genre");
        entries.insert(entries.end(), {"BPM", "Key"});
    }
    entries.push_back("+ Add Music");
    for (const char *title : entries)
        odj_menu_view_add_item(menu, odj_new_menu_item(title, ODJ_MENU_ITEM_LAYOUT_BASIC_L));
    return menu;
}

// The root menu's refresh after an edit: one song written, which the browse table must show.
odj_view_t *build_root_menu_after_a_change(sqlite3 *db) {
    (void)odj_sql_exec(kEditOneSong, db);
    return build_root_menu(db);
}

// ---- after: the DJ application's builders -----------------------------------------------------------

odj_view_t *dj_artist_menu(sqlite3 *) { return new_library_artist_menu(); }
odj_view_t *dj_bpm_menu(sqlite3 *) { return new_library_bpm_menu("library"); }
odj_view_t *dj_genre_menu(sqlite3 *) { return new_library_genre_menu("library", kGenre); }
// A root menu made as the browser opens asks for its refresh, which its first frame makes.
odj_view_t *dj_root_refresh(sqlite3 *) {
    odj_view_t *menu = new_root_menu();
    refresh_root_menu();
    return menu;
}
odj_view_t *dj_root_refresh_after_a_change(sqlite3 *db) {
    (void)odj_sql_exec(kEditOneSong, db);
    return dj_root_refresh(db);
}

struct menu_case_t {
    const char *name;
    odj_view_t *(*build)(sqlite3 *db);
};

constexpr menu_case_t kBefore[] = {
    {"artist menu (20000 rows)", build_artist_menu},
    {"BPM menu (every song)", build_bpm_menu},
    {"one genre's menu", build_genre_menu},
    {"root menu refresh", build_root_menu},
    {"root menu, a song changed", build_root_menu_after_a_change},
};

constexpr menu_case_t kAfter[] = {
    {"artist menu (20000 rows)", dj_artist_menu},
    {"BPM menu (every song)", dj_bpm_menu},
    {"one genre's menu", dj_genre_menu},
    {"root menu refresh", dj_root_refresh},
    {"root menu, a song changed", dj_root_refresh_after_a_change},
};

// ---- measuring -------------------------------------------------------------------------------------

struct open_figures_t {
    double build_ms;    // building the menu
    double frame_ms;    // its first frame
    double total_ms;    // the two: from the start of building to the end of the frame
    size_t row_bytes;   // browse rows the menu's items hold
    size_t heap_bytes;  // everything the open menu holds (rows, items, views)
    int items;
};

size_t heap_in_use() { return mallinfo2().uordblks; }

// The rows the items own, and those a song menu's list keeps for the rows not made.
size_t row_bytes_of(odj_view_t *menu) {
    const odj_menu_view_state_t *s = odj_menu_view_state(menu);
    size_t bytes = 0;
    if (!s || !s->scroll_view) return 0;
    for (odj_view_t *sub = s->scroll_view->subviews; sub; sub = sub->next) {
        const odj_menu_item_view_state_t *is = odj_menu_item_state(sub);
        if (is && is->owned_ptr) bytes += malloc_usable_size(is->owned_ptr);
    }
    for (int entry = 0; entry < odj_menu_view_entry_count(menu); ++entry)
        if (const odj_library_menu_row_t *row = dj_song_list_row(menu, entry))
            bytes += malloc_usable_size(const_cast<odj_library_menu_row_t *>(row));
    return bytes;
}

open_figures_t open_menu(const menu_case_t &m, sqlite3 *db) {
    open_figures_t f{};
    const size_t heap_before = heap_in_use();
    const auto t0 = clock_type::now();
    odj_view_t *menu = m.build(db);
    if (!menu) return f;
    const auto t1 = clock_type::now();
    odj_push_subview(odj_root_view(), menu, false);
    odj_ui_update();
    f.frame_ms = ms_since(t1);
    f.total_ms = ms_since(t0);
    f.build_ms = f.total_ms - f.frame_ms;
    f.heap_bytes = heap_in_use() - heap_before;
    f.row_bytes = row_bytes_of(menu);
    f.items = odj_menu_view_state(menu)->item_count;
    odj_remove_subview_of(odj_root_view(), menu);
    odj_ui_update();  // frees the menu
    return f;
}

double mb(size_t bytes) { return double(bytes) / (1024.0 * 1024.0); }

// ---- the key menu ---------------------------------------------------------------------------------------

odj_library_key_t g_bench_playing_key = ODJ_LIBRARY_KEY_NONE;
odj_view_t *dj_key_menu(sqlite3 *) { return new_library_key_menu("library"); }

// The key menu with nothing playing (every key by name) and with a song in C major at station 1 (a
// deck without threads that only tells its key), whose relations order the same songs.
void time_key_menus(sqlite3 *db, FILE *out) {
    odj_deck_test_hooks().manager_launcher = nullptr;
    odj_deck_test_hooks().dj_deck_thread_launcher = nullptr;
    for (const odj_library_key_t playing : {ODJ_LIBRARY_KEY_NONE, ODJ_LIBRARY_KEY_C}) {
        if (playing != ODJ_LIBRARY_KEY_NONE) {
            g_bench_playing_key = playing;
            if (odj_deck_t *deck = odj_deck_manager_add_deck(ODJ_DECK_TYPE_TEST, ODJ_DECK_STATION_1, nullptr, 10))
                deck->get_song_key = [](odj_deck_t *) { return g_bench_playing_key; };
        }
        std::vector<open_figures_t> runs;
        for (int i = 0; i < kRuns; ++i) runs.push_back(open_menu({"key menu", dj_key_menu}, db));
        std::vector<double> totals;
        for (const open_figures_t &r : runs) totals.push_back(r.total_ms);
        std::sort(totals.begin(), totals.end());
        const open_figures_t &last = runs.back();
        std::fprintf(out, "%-26s %7d %8.1f ms median (%7.1f worst) %10.2f MB of rows  %s\n",
                     playing == ODJ_LIBRARY_KEY_NONE ? "key menu, nothing playing" : "key menu, C major playing",
                     last.items, totals[totals.size() / 2], totals.back(), mb(last.row_bytes),
                     totals.back() < kGoalMs && mb(last.row_bytes) < kGoalRowMb ? "met" : "MISSED");
        std::fflush(out);
    }
    odj_deck_reset_for_test();
}

// ---- a long playlist ----------------------------------------------------------------------------------

constexpr int kPlaylistSongs = 5000;

// Opening a playlist of 5,000 of the songs (every twentieth) from the playlists menu in the
// browser: from the jog release on its row to the end of the first frame that shows the playlist
// menu, with the DJ application's own menus.
void bench_open_long_playlist(FILE *out, sqlite3 *db) {
    odj_library_playlist_t *playlist = odj_library_create_playlist_dto();
    if (!playlist) return;
    std::snprintf(playlist->title, sizeof playlist->title, "Long");
    {
        sqlite3_stmt *raw = nullptr;
        sqlite3_prepare_v2(db, "SELECT entity_id FROM Song_Entity WHERE rowid % 20 = 0 LIMIT ?", -1, &raw, nullptr);
        sqlite3_bind_int(raw, 1, kPlaylistSongs);
        int num = 0;
        while (raw && sqlite3_step(raw) == SQLITE_ROW) {
            odj_library_menu_row_t row{};
            std::snprintf(row.song_entity_id, sizeof row.song_entity_id, "%s", sqlite3_column_text(raw, 0));
            row.num = num++;
            odj_library_playlist_append_row(playlist, &row);
        }
        sqlite3_finalize(raw);
    }
    const int songs = playlist->row_count;
    dj_ui_state_t *state = dj_new_ui_state();
    odj_library_config_put_current_library_id(state->library_id);
    const bool stored = odj_library_store_playlist(state->library_id, playlist, db) == ODJ_ERROR_OKAY;
    odj_library_free_playlist_dto(playlist, true);
    if (!stored) return;
    state->menu_stack = odj_new_menu_stack(odj_screen_rect(), nullptr, nullptr);
    odj_push_subview(odj_root_view(), state->menu_stack, false);
    odj_menu_stack_deploy(state->menu_stack);
    odj_view_t *playlists = new_library_playlists_menu();
    odj_push_subview(state->menu_stack, playlists, false);
    for (int i = 0; i < 200; ++i) odj_ui_update();  // both in place

    std::vector<double> runs, first_frames;
    int frames = 0;
    for (int run = 0; run < kRuns; ++run) {
        odj_menu_view_set_scroll_index(playlists, 0);
        odj_ui_update();
        odj_control_event_t release{};
        release.id = ODJ_UI_CONTROL_JOG_RELEASE_0;
        const auto t0 = clock_type::now();
        (void)odj_ui_event_ring()->push(release);
        odj_view_t *menu = nullptr;
        for (frames = 1; frames <= 100; ++frames) {
            odj_ui_update();
            if (frames == 1) first_frames.push_back(ms_since(t0));
            menu = odj_view_stack_top_subview_of(state->menu_stack);
            if (menu != playlists && menu->is_visible && menu->frame.y < 64) break;
        }
        runs.push_back(ms_since(t0));
        odj_pop_subview_of(state->menu_stack, false);
        for (int i = 0; i < 100; ++i) odj_ui_update();  // the playlist menu freed
    }
    std::sort(runs.begin(), runs.end());
    std::sort(first_frames.begin(), first_frames.end());
    // The menu slides in from below: the frames before it shows cost next to nothing; the first
    // one, which takes the event and reads the playlist, is given apart.
    std::fprintf(out,
                 "\nopening a playlist of %d songs, %d runs: median %.1f ms, worst %.1f ms (%d frames, the first "
                 "%.1f ms median); goal %.0f ms: %s\n",
                 songs, kRuns, runs[runs.size() / 2], runs.back(), frames, first_frames[first_frames.size() / 2],
                 kGoalMs, runs.back() < kGoalMs ? "met" : "MISSED");
    std::fflush(out);
    odj_remove_subview_of(odj_root_view(), state->menu_stack);
    odj_ui_update();
}

}  // namespace

int main() {
    const work_folder_t work{bench_ui_root("odj-dj-menu-bench")};
    if (work.root.empty()) return 1;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (odj_library_open_db() != ODJ_HEALTH_STATUS_OKAY) return 1;
    sqlite3 *db = odj_library_db();
    std::vector<std::string> perf_ids;
    auto t0 = clock_type::now();
    (void)bench_generate_library(db, perf_ids);
    std::printf("generated %d songs in %.0f ms\n", kBenchSongs, ms_since(t0));
    odj_ui_set_refresh_hz(115);
    odj_ui_init();
    odj_library_refresh_menu_query_table();

    // Quiet the library's and the UI's own printing while measuring.
    std::fflush(stdout);
    FILE *out = fdopen(dup(fileno(stdout)), "w");
    if (!out || !std::freopen("/dev/null", "w", stdout)) return 1;

    std::fprintf(out,
                 "\nopening a menu, %d runs: median (worst); goal <= %.0f ms from the call to the end of the "
                 "first frame (the root menu after a song changed included), %.0f MB of rows\n",
                 kRuns, kGoalMs, kGoalRowMb);
    for (const auto &[title, menus] : {std::pair{"before: every row an item", std::span(kBefore)},
                                       std::pair{"after: the DJ application's menus", std::span(kAfter)}}) {
        std::fprintf(out, "\n%s\n%-26s %7s %18s %18s %18s %10s %10s  %s\n", title, "menu", "items", "build ms",
                     "first frame ms", "total ms", "rows MB", "heap MB", "goal");
        for (const menu_case_t &m : menus) {
            std::vector<open_figures_t> runs;
            for (int i = 0; i < kRuns; ++i) runs.push_back(open_menu(m, db));
            auto median_worst = [&](double open_figures_t::*field) {
                std::vector<double> v;
                for (const auto &r : runs) v.push_back(r.*field);
                std::sort(v.begin(), v.end());
                return std::pair{v[v.size() / 2], v.back()};
            };
            const auto [build, build_worst] = median_worst(&open_figures_t::build_ms);
            const auto [frame, frame_worst] = median_worst(&open_figures_t::frame_ms);
            const auto [total, total_worst] = median_worst(&open_figures_t::total_ms);
            const open_figures_t &last = runs.back();
            const bool met = total_worst < kGoalMs && mb(last.row_bytes) < kGoalRowMb;
            std::fprintf(out, "%-26s %7d %8.1f (%7.1f) %8.1f (%7.1f) %8.1f (%7.1f) %10.2f %10.2f  %s\n", m.name,
                         last.items, build, build_worst, frame, frame_worst, total, total_worst, mb(last.row_bytes),
                         mb(last.heap_bytes), met ? "met" : "MISSED");
            std::fflush(out);
        }
    }
    std::fprintf(out, "\nthe key menu, %d runs: from the call to the end of the first frame\n", kRuns);
    time_key_menus(db, out);
    bench_open_long_playlist(out, db);
    // Where the time goes: the queries alone (rows made and freed), and the frames of an open BPM
    // menu after its first.
    std::fprintf(out, "\nparts, median of %d runs\n", kRuns);
    auto part = [&](const char *what, auto fn) {
        std::vector<double> v;
        size_t bytes = 0;
        for (int i = 0; i < kRuns; ++i) {
            const auto t = clock_type::now();
            bytes = fn();
            v.push_back(ms_since(t));
        }
        std::sort(v.begin(), v.end());
        std::fprintf(out, "%-46s %9.1f ms %10.2f MB of rows\n", what, v[v.size() / 2], mb(bytes));
        std::fflush(out);
    };
    part("browse table refresh, nothing changed", [] {
        odj_library_refresh_menu_query_table();
        return size_t(0);
    });
    part("browse table refresh, a song changed", [&] {
        (void)odj_sql_exec(kEditOneSong, db);
        odj_library_refresh_menu_query_table();
        return size_t(0);
    });
    part("artist list query (all songs + sections)", [&] {
        odj_library_menu_row_t *head = nullptr;
        (void)odj_library_query_artist_menu(&head, db);
        size_t bytes = 0;
        for (odj_library_menu_row_t *r = head; r; r = r->next) bytes += malloc_usable_size(r);
        odj_library_free_menu_rows(head);
        return bytes;
    });
    part("artist list query (the 20000 rows shown)", [&] {
        odj_library_menu_row_t *head = nullptr;
        (void)odj_library_query_artist_menu_rows(&head, kArtistRowCap, db);
        size_t bytes = 0;
        for (odj_library_menu_row_t *r = head; r; r = r->next) bytes += malloc_usable_size(r);
        odj_library_free_menu_rows(head);
        return bytes;
    });
    const int total = odj_library_query_count_all_songs(db);
    auto array_query = [&](int n, auto query) {
        std::vector<odj_library_menu_row_t *> rows(size_t(n), nullptr);
        query(rows.data(), n);
        size_t bytes = 0;
        for (auto *r : rows) {
            bytes += r ? malloc_usable_size(r) : 0;
            odj_library_free_menu_row(r);
        }
        return bytes;
    };
    part("BPM list query (all songs)", [&] {
        return array_query(
            total, [&](odj_library_menu_row_t **rows, int n) { (void)odj_library_query_bpm_menu(rows, n, db); });
    });
    part("one genre's query", [&] {
        return array_query(
            odj_library_query_count_songs_in_genre(db, kGenre),
            [&](odj_library_menu_row_t **rows, int n) { (void)odj_library_query_genre_menu(rows, kGenre, n, db); });
    });
    // The song items of the BPM menu, from rows queried beforehand: made alone, and made into a
    // menu view (added, no frame).
    auto song_items = [&](bool into_menu) {
        std::vector<odj_library_menu_row_t *> rows(size_t(total), nullptr);
        (void)odj_library_query_bpm_menu(rows.data(), total, db);
        std::vector<odj_view_t *> items;
        items.reserve(rows.size());
        odj_view_t *menu = into_menu ? new_song_menu("bpm", "BPM") : nullptr;
        const auto t = clock_type::now();
        for (odj_library_menu_row_t *row : rows) {
            if (menu)
                add_song_row(menu, row, false);
            else
                items.push_back(odj_new_song_menu_item(row, false, true, false, true, ODJ_MENU_ITEM_LAYOUT_SONG));
        }
        const double ms = ms_since(t);
        for (odj_view_t *item : items) odj_free_view(item);
        odj_free_view(menu);
        return ms;
    };
    for (bool into_menu : {false, true}) {
        std::vector<double> v;
        for (int i = 0; i < kRuns; ++i) v.push_back(song_items(into_menu));
        std::sort(v.begin(), v.end());
        std::fprintf(out, "%-46s %9.1f ms\n", into_menu ? "100,000 song items into a menu view" : "100,000 song items",
                     v[v.size() / 2]);
    }
    using build_fn = odj_view_t *(*)(sqlite3 *);
    for (const auto &[what, build] :
         {std::pair<const char *, build_fn>{"BPM menu frames while scrolling, before", build_bpm_menu},
          std::pair<const char *, build_fn>{"BPM menu frames while scrolling, after", dj_bpm_menu}}) {
        odj_view_t *menu = build(db);
        odj_push_subview(odj_root_view(), menu, false);
        odj_ui_update();
        const bench_frame_figures later =
            bench_time_frames(200, [&](int) { odj_menu_view_add_scroll_filter_input(menu, 3); });
        std::fprintf(out, "%-46s %9.3f ms mean %9.3f ms worst\n", what, later.mean_us / 1000, later.max_us / 1000);
        odj_remove_subview_of(odj_root_view(), menu);
        odj_ui_update();
    }

    std::fflush(out);
    std::fclose(out);
    odj_ui_deinit();
    (void)odj_library_close_db();
    return 0;
}
