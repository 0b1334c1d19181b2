// The import's first half: the scan builds a fresh staging database with one song graph per audio
// file found, and the merge loads those graphs and matches each against the library, so that a
// file the library knows updates its song instead of adding a second one.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "import/lib_import_engine.h"
#include "oxeldj/library/odj_import_probe.h"
#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/library/odj_library_song.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_fs.h"
#include "oxeldj/system/odj_rt_print.h"

namespace {

// The folder scan and the merge run round robin at the highest priority on the fourth core, with
// the kernel's throttling of real-time threads lifted. The lift is a kernel write, made before the
// thread turns real-time; a refusal (a PC) is printed by the platform and the work carries on.
void lib_scan_realtime_setup(const char *thread_name) {
    odj_sched_lift_rt_throttling();
    (void)odj_sched_set_current(ODJ_SCHED_RR, -1, 3, thread_name);
}

// ---- Probe and tags ------------------------------------------------------------------------------

// This importer's tag mapping: a file without a title is named by its file name (with extension),
// a grouping tag names the label over a publisher, and the year is read from the original release
// date's first four characters.
void lib_scan_read_tags(const AVDictionary *tags, odj_library_song_t *song) {
    if (odj_library_catalog_t *catalog = song->catalog) {
        const char *title = odj_import_tag(tags, {"title"});
        odj_import_copy_text(catalog->title, title ? title : odj_import_base_name(song->audio->filepath));
        odj_import_copy_text(catalog->artist, odj_import_tag(tags, {"artist"}));
        odj_import_copy_text(catalog->album, odj_import_tag(tags, {"album"}));
        // FFmpeg names an ID3v2.4 TIT1 frame "grouping"; other versions and containers keep "TIT1".
        odj_import_copy_text(catalog->label, odj_import_tag(tags, {"TIT1", "grouping", "publisher"}));
        odj_import_copy_text(catalog->genre, odj_import_tag(tags, {"genre"}));
        if (const char *date = odj_import_tag(tags, {"TDOR"})) {
            char year[5] = {};
            std::snprintf(year, sizeof year, "%s", date);
            catalog->year = std::atoi(year);
        }
    }
    if (odj_library_performance_t *performance = song->performance) {
        if (const char *bpm = odj_import_tag(tags, {"TBPM"})) performance->bpm = odj_import_bpm_of_text(bpm);
    }
}

// Stream facts and tags of the song's file; a file FFmpeg cannot open or read marks the song.
void lib_scan_probe(odj_library_song_t *song) {
    odj_import_ffmpeg_ptr input = odj_import_open_ffmpeg(song->audio->filepath);
    if (!input) {
        (void)odj_import_mark_song_error(song, ODJ_LIBRARY_SONG_ERROR_FLAG_FILE_MISSING);
        return;
    }
    if (avformat_find_stream_info(input.get(), nullptr) < 0) {
        (void)odj_import_mark_song_error(song, ODJ_LIBRARY_SONG_ERROR_FLAG_BAD_FORMAT);
        return;
    }
    odj_import_take_audio_streams(input.get(), song->audio, odj_import_duration_source::stream_or_container);
    lib_scan_read_tags(input->metadata, song);
}

// ---- Folder walk ---------------------------------------------------------------------------------

struct lib_scan_walk_t {
    import_engine_t *engine;
    // The paths stored so far: a name that holds two patterns ("a.mp3.wav") is met by two walks and
    // is still one song.
    std::unordered_set<std::string> stored;
};

void lib_scan_take_file(const char *rooted_path, void *user_data) {
    auto *walk = static_cast<lib_scan_walk_t *>(user_data);
    // The song keeps the path as the system names it.
    std::string path = odj_path_unroot(rooted_path);
    if (!walk->stored.insert(path).second) return;
    _handle_filename_match(path.c_str(), walk->engine);
}

// Builds the staging database from `scan(engine)`, then closes it: the scan's end phase.
template <typename Scan>
int lib_scan_into_new_staging_db(import_engine_t *engine, Scan &&scan) {
    if (odj_library_new_import_db() != ODJ_HEALTH_STATUS_OKAY) return IMPORT_MODAL_STATE_DB_INIT_ERROR;
    scan(engine);
    (void)odj_import_db_flush();
    if (odj_library_close_import_db() != ODJ_HEALTH_STATUS_OKAY) return IMPORT_MODAL_STATE_DB_INIT_ERROR;
    return IMPORT_MODAL_STATE_DB_INIT_PROCESSING_DONE;
}

// The scan's last act: its end phase, after its line.
void lib_scan_end(import_engine_t *engine, int phase, const char *done_line) {
    if (phase == IMPORT_MODAL_STATE_DB_INIT_PROCESSING_DONE) odj_rt_puts(done_line);
    engine->phase.store(phase);
}

// ---- Merge ---------------------------------------------------------------------------------------

using lib_merge_songs_t = std::vector<odj_library_song_graph_ptr>;

// The title and artist a title match compares.
std::string lib_merge_title_key(const odj_library_catalog_t &catalog) {
    std::string key(catalog.title);
    key.push_back('\0');
    key.append(catalog.artist);
    return key;
}

// The staging song becomes an update of the library song: it takes the library song's ids for its
// song, audio and catalog rows (written over in place by the commit) and the library's performance
// and curation records whole, so that the grid, the cue points (stored under the performance
// record's id) and the curation survive the update.
void lib_merge_take_over(odj_library_song_t *staged, odj_library_song_t *library) {
    std::snprintf(staged->entity_id, sizeof staged->entity_id, "%s", library->entity_id);
    std::snprintf(staged->audio->entity_id, sizeof staged->audio->entity_id, "%s", library->audio->entity_id);
    if (staged->catalog)
        std::snprintf(staged->catalog->entity_id, sizeof staged->catalog->entity_id, "%s", library->catalog->entity_id);
    if (library->performance) std::swap(staged->performance, library->performance);
    if (library->curation) std::swap(staged->curation, library->curation);
    odj_library_link_song_records(staged);
    staged->import_context.can_merge = true;
    staged->import_context.should_merge = true;
    std::snprintf(staged->import_context.merge_source, sizeof staged->import_context.merge_source, "%s",
                  library->entity_id);
}

// Matches each staging song with at most one library song and each library song with at most one
// staging song: first every equal file path, then, among those left, an equal title of its own with
// an equal artist; the earliest library song in table order is taken. A song whose title is only its
// file's name (a file without tags) is matched by its file alone, on either side: two folders' untagged
// "01.wav" are two songs. Indexes keep it linear.
int lib_merge_match(lib_merge_songs_t &staged, lib_merge_songs_t &library) {
    std::unordered_map<std::string_view, std::vector<size_t>> by_path;
    std::unordered_map<std::string, std::vector<size_t>> by_title;
    for (size_t i = 0; i < library.size(); ++i) {
        const odj_library_song_t *song = library[i].get();
        if (!song || !song->audio || !song->catalog) continue;
        if (song->audio->filepath[0]) by_path[song->audio->filepath].push_back(i);
        if (!odj_import_title_is_file_name(song)) by_title[lib_merge_title_key(*song->catalog)].push_back(i);
    }
    std::vector<bool> taken(library.size(), false);
    constexpr size_t none = size_t(-1);
    const auto take_first_free = [&](const std::vector<size_t> &candidates) {
        for (size_t i : candidates) {
            if (taken[i]) continue;
            taken[i] = true;
            return i;
        }
        return none;
    };
    std::vector<size_t> match(staged.size(), none);
    std::vector<bool> by_file(staged.size(), false);
    for (size_t j = 0; j < staged.size(); ++j) {
        const odj_library_song_t *song = staged[j].get();
        if (!song || !song->audio || !song->audio->filepath[0]) continue;
        if (auto it = by_path.find(song->audio->filepath); it != by_path.end()) {
            match[j] = take_first_free(it->second);
            by_file[j] = match[j] != none;
        }
    }
    for (size_t j = 0; j < staged.size(); ++j) {
        const odj_library_song_t *song = staged[j].get();
        if (match[j] != none || !song || !song->audio || odj_import_title_is_file_name(song)) continue;
        if (auto it = by_title.find(lib_merge_title_key(*song->catalog)); it != by_title.end())
            match[j] = take_first_free(it->second);
    }
    int matches = 0;
    for (size_t j = 0; j < staged.size(); ++j) {
        if (match[j] == none) continue;
        odj_library_song_t *song = staged[j].get();
        odj_library_song_t *known = library[match[j]].get();
        odj_rt_printf("imp: %s %p %p lib: %s %p %p\n", song->entity_id, static_cast<void *>(song->audio),
                      static_cast<void *>(song->catalog), known->entity_id, static_cast<void *>(known->audio),
                      static_cast<void *>(known->catalog));
        if (by_file[j])
            odj_rt_printf("adding filepath merge %d/%d %s -> %s\n", int(j), int(match[j]), song->audio->filepath,
                          known->audio->filepath);
        lib_merge_take_over(song, known);
        ++matches;
    }
    return matches;
}

// The merge's work; false on a database failure (the import then holds no songs).
bool lib_merge_run(import_engine_t *engine) {
    if (odj_library_open_import_db() != ODJ_HEALTH_STATUS_OKAY) {
        odj_rt_puts("import_db open failed");
        return false;
    }
    lib_merge_songs_t staged = odj_library_fetch_all_file_import_song_graphs(odj_library_import_db());
    if (odj_library_close_import_db() != ODJ_HEALTH_STATUS_OKAY) return false;
    if (odj_library_open_db() != ODJ_HEALTH_STATUS_OKAY) {
        (void)odj_library_close_db();
        return false;
    }
    lib_merge_songs_t library = odj_library_fetch_all_file_import_song_graphs(odj_library_db());
    if (odj_library_close_db() != ODJ_HEALTH_STATUS_OKAY) return false;
    engine->merge_tally.store(lib_merge_match(staged, library));
    engine->dto_count = int(staged.size());
    engine->song_dtos = std::move(staged);
    return true;
}

}  // namespace

void _handle_filename_match(const char *path, import_engine_t *engine) {
    if (!path || !engine) return;
    // Cut short, the path would name another file or none: such a song is stored without a path and
    // counted as an error.
    const bool fits = std::strlen(path) < sizeof(odj_library_audio_t::filepath);
    odj_library_song_graph_ptr song(odj_library_create_file_import_song_graph(fits ? path : ""));
    if (!song || !song->audio) {
        odj_rt_printf("failed to create song: %s\n", path);
        engine->error_tally.fetch_add(1);
        return;
    }
    odj_rt_printf("creating song: %p / %s\n", static_cast<void *>(song.get()), song->entity_id);
    if (!fits) {
        odj_rt_printf("path too long: %s\n", path);
        (void)odj_import_mark_song_error(song.get(), ODJ_LIBRARY_SONG_ERROR_FLAG_FILE_NOACCESS);
    }
    if (!song->has_error) lib_scan_probe(song.get());
    const odj_error_type_t stored = odj_library_store_song_graph(song.get(), odj_library_import_db());
    engine->song_tally.fetch_add(1);
    if (stored != ODJ_ERROR_OKAY || song->has_error) engine->error_tally.fetch_add(1);
}

void _audio_dir_scan_thread_main(void *arg) {
    auto *engine = static_cast<import_engine_t *>(arg);
    odj_rt_puts("_audio_dir_scan_thread_main");
    lib_scan_realtime_setup("audio dir scan");
    const int phase = lib_scan_into_new_staging_db(engine, [](import_engine_t *s) {
        const std::string folder = s->path[0] == '/' ? odj_path(s->path) : std::string(s->path);
        lib_scan_walk_t walk{s, {}};
        for (const char *pattern : IMPORT_FILE_PATTERNS) {
            odj_fs_scan_pattern_t filter{};
            std::snprintf(filter.substr, sizeof filter.substr, "%s", pattern);
            odj_fs_scan_dir(folder.c_str(), true, &filter, lib_scan_take_file, &walk);
        }
    });
    lib_scan_end(engine, phase, "_audio_dir_scan_thread_main done");
}

void _audio_file_scan_thread_main(void *arg) {
    auto *engine = static_cast<import_engine_t *>(arg);
    odj_rt_puts("_audio_file_scan_thread_main");
    const int phase =
        lib_scan_into_new_staging_db(engine, [](import_engine_t *s) { _handle_filename_match(s->path, s); });
    lib_scan_end(engine, phase, "_audio_file_scan_thread_main done");
}

// This application imports no external library collections.
void _library_file_scan_thread_main(void *) {}
void _library_dir_scan_thread_main(void *) {}

void _library_merge_thread_main(void *arg) {
    auto *engine = static_cast<import_engine_t *>(arg);
    lib_scan_realtime_setup("library merge");
    if (lib_merge_run(engine)) {
        engine->phase.store(IMPORT_MODAL_STATE_DB_INIT_SUCCESS);
        return;
    }
    // Nothing half-merged goes on to the analysis and the commit.
    engine->song_dtos.clear();
    engine->dto_count = 0;
    engine->phase.store(IMPORT_MODAL_STATE_DB_INIT_ERROR);
}
