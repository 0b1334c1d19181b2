// The folder scan: its thread walks the chosen folder for audio files and probes each one. The
// scans' thread is started and ended here too.
#include <atomic>
#include <cstdio>
#include <string>
#include <string_view>

#include "app/dj_ui_state.h"
#include "import/dj_import.h"
#include "import/dj_import_probe.h"
#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/library/odj_library_menu_query.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_fs.h"

namespace {

// Walked in this order, one walk each, so that every ".wav" file comes before the ".WAV" ones.
constexpr const char *kScanPatterns[] = {".mp3", ".MP3",  ".wav",  ".WAV", ".m4a",
                                         ".M4A", ".flac", ".FLAC", ".aif", ".AIF"};

// A file is taken by the pattern its extension names, so that each file is scanned once: "a.mp3.wav"
// is a WAV file, "x.mp3.asd" no audio file at all. ".aif" also takes the four-letter ".aiff".
bool scan_extension_matches(std::string_view name, std::string_view pattern) {
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    const std::string_view ext = name.substr(dot);
    if (ext == pattern) return true;
    return (pattern == ".aif" && ext == ".aiff") || (pattern == ".AIF" && ext == ".AIFF");
}

struct scan_walk_t {
    dj_import_t *import;
    std::string_view pattern;
};

// One file of the walk: a song graph, probed and tested against the library, then published.
void scan_take_file(const char *rooted_path, void *user_data) {
    auto *walk = static_cast<scan_walk_t *>(user_data);
    dj_import_t *import = walk->import;
    if (import->cancelled.load(std::memory_order_acquire)) return;
    const std::string_view rooted(rooted_path);
    const size_t slash = rooted.rfind('/');
    if (!scan_extension_matches(slash == std::string_view::npos ? rooted : rooted.substr(slash + 1), walk->pattern))
        return;
    // The song keeps the path as the system names it.
    const std::string path = odj_path_unroot(rooted);
    odj_library_song_t *song = odj_library_create_file_import_song_graph(path.c_str());
    if (!song) return;
    if (song->has_error) {
        // The graph found the file gone already: counted here, as the probe counts its own finds.
        ++import->error_count;
    } else {
        add_music_probe_file(song, path.c_str(), &import->error_count, true);
    }
    char match[ODJ_LIBRARY_ID_SIZE] = {};
    const bool exists = odj_library_query_import_song_match(song, match, odj_library_db());
    if (exists) {
        song->import_context.can_merge = true;
        std::snprintf(song->import_context.merge_source, sizeof song->import_context.merge_source, "%s", match);
    }
    // The song is complete before it is linked; the UI takes the list only once the thread has
    // ended, and reads the counts meanwhile: the song first, so "New" never dips below zero.
    add_music_push_song(import, song);
    ++import->song_count;
    if (exists) ++import->existing_count;
}

}  // namespace

void add_music_set_scan_pattern_hook_for_test(add_music_scan_pattern_hook_t hook) {
    dj_state().scan_pattern_hook.store(hook);
}

void add_music_audio_dir_scan(dj_import_t *import) {
    odj_sched_set_current(ODJ_SCHED_OTHER, 0, 2, "audio dir scan");
    std::puts("_audio_dir_scan_thread_main");
    const std::string root = import->path[0] == '/' ? odj_path(import->path) : std::string(import->path);
    for (const char *pattern : kScanPatterns) {
        if (import->cancelled.load(std::memory_order_acquire)) break;
        odj_fs_scan_pattern_t filter{};
        std::snprintf(filter.substr, sizeof filter.substr, "%s", pattern);
        scan_walk_t walk{import, pattern};
        odj_fs_scan_dir(root.c_str(), true, &filter, scan_take_file, &walk);
        if (add_music_scan_pattern_hook_t hook = dj_state().scan_pattern_hook.load()) hook(import, pattern);
    }
}

namespace {

void scan_folder_thread(void *import) { add_music_audio_dir_scan(static_cast<dj_import_t *>(import)); }
void scan_collection_thread(void *import) { add_music_rb_xml_scan(static_cast<dj_import_t *>(import)); }

// A scan whose thread cannot start has ended at once: the options show what was found, nothing.
void scan_start(dj_import_t *import, void (*body)(void *)) {
    if (!import->scan_thread.start(body, import)) std::puts("import scan thread failed to start");
}

}  // namespace

void dj_import_start_folder_scan(dj_import_t *import) { scan_start(import, scan_folder_thread); }
void dj_import_start_collection_scan(dj_import_t *import) { scan_start(import, scan_collection_thread); }

bool dj_import_scan_ended(const dj_import_t *import) { return !import->scan_thread.running(); }

void dj_import_end_scan(dj_import_t *import) { import->scan_thread.join(); }
