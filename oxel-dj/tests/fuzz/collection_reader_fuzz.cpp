// The collection reader's scan body on an arbitrary collection file: parse, song graphs with grids
// and cue points, the file lookup and probe in the scan folder, the duplicate test against an open
// library, the playlists. Nothing may crash, leak, read past a field or write a file; what the scan
// hands over must hang together (every listed song counted, every playlist row naming a song of the
// scan, every cue point under its song's performance record).
extern "C" {
#include <libavutil/log.h>
}
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "fuzz/fuzz_collection_files.h"
#include "fuzz/fuzz_root.h"
#include "import/dj_import.h"
#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/library/odj_library_playlist.h"
#include "oxeldj/library/odj_library_song.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/platform/odj_platform_pc.h"

namespace {

[[noreturn]] void broken(const char *what) {
    std::fprintf(stderr, "fuzz: the scan %s\n", what);
    std::abort();
}

void put_u32(std::string &out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out += char(v >> (8 * i));
}

// A tenth of a second of 16-bit mono silence at `rate`, as a WAV file.
std::string wav_bytes(int rate) {
    const uint32_t data = uint32_t(rate / 10) * 2;
    std::string out = "RIFF";
    put_u32(out, 36 + data);
    out += "WAVEfmt ";
    put_u32(out, 16);
    put_u32(out, 1 | 1 << 16);  // PCM, one channel
    put_u32(out, uint32_t(rate));
    put_u32(out, uint32_t(rate) * 2);
    put_u32(out, 2 | 16 << 16);  // block of two bytes, 16 bits a sample
    out += "data";
    put_u32(out, data);
    out.append(data, '\0');
    return out;
}

void put_music_files() {
    for (const fuzz_audio_file_t &file : kFuzzAudioFiles) {
        const std::string path = std::string(kFuzzMusicFolder) + "/" + file.name;
        const std::string bytes = file.rate ? wav_bytes(file.rate) : std::string("ID3 not an audio stream");
        fuzz_root_put(path.c_str(), bytes.data(), bytes.size());
    }
}

// The library the duplicate test asks, with the one song a track may repeat.
void open_library() {
    if (odj_library_open_db() != ODJ_HEALTH_STATUS_OKAY) broken("has no library: it cannot be opened");
    const odj_library_song_graph_ptr known(odj_library_create_rb_xml_import_song_graph());
    if (!known || !known->catalog) broken("has no library: its song cannot be made");
    std::snprintf(known->catalog->title, sizeof known->catalog->title, "%s", kFuzzKnownTitle);
    std::snprintf(known->catalog->artist, sizeof known->catalog->artist, "%s", kFuzzKnownArtist);
    if (odj_library_store_song_graph(known.get(), odj_library_db()) != ODJ_ERROR_OKAY)
        broken("has no library: its song cannot be stored");
}

// Reads every text of a song, so that one left unterminated shows as an overflow.
size_t touch_song(const odj_library_song_t *song) {
    if (!song->catalog || !song->performance || !song->audio) broken("handed over a song without its records");
    const odj_library_catalog_t &c = *song->catalog;
    const odj_library_performance_t &p = *song->performance;
    size_t n = std::strlen(song->entity_id) + std::strlen(c.title) + std::strlen(c.artist) + std::strlen(c.album) +
               std::strlen(c.label) + std::strlen(c.genre) + std::strlen(song->audio->filepath) +
               std::strlen(song->import_context.merge_source) + size_t(c.year) + size_t(p.key);
    if (p.beat_grid_start_sample < 0) broken("handed over a grid that starts before the song");
    if (p.cuepoint_count < 0 || (p.cuepoint_count > 0 && !p.cuepoints))
        broken("handed over a cue point count without cues");
    for (int i = 0; i < p.cuepoint_count; ++i) {
        const odj_library_cuepoint_t *cue = p.cuepoints[i];
        if (!cue || std::strcmp(cue->performance_entity_id, p.entity_id) != 0)
            broken("handed over a cue point under another performance record");
        if (cue->sample < 0 || cue->loop_len < 0)
            broken("handed over a cue point before the song, or a loop of negative length");
        n += std::strlen(cue->name) + size_t(cue->num);
    }
    return n;
}

size_t touch_playlist(const odj_library_playlist_t *playlist, const std::set<std::string> &songs) {
    size_t n = std::strlen(playlist->title) + std::strlen(playlist->table_name);
    int rows = 0;
    for (const odj_library_menu_row_t *row = playlist->row_head; row; row = row->next, ++rows) {
        if (!songs.count(row->song_entity_id)) broken("handed over a playlist row naming no song of the scan");
    }
    if (rows != playlist->row_count) broken("handed over a playlist whose row count is not its rows");
    return n;
}

void check(const dj_import_t &import) {
    std::set<std::string> songs;
    size_t n = 0;
    for (const odj_library_song_t *song = import.song_head; song; song = song->next) {
        n += touch_song(song);
        if (!songs.insert(song->entity_id).second) broken("handed over two songs with one entity id");
    }
    // The list holds the newest songs the import looks at; every track read counts.
    const int count = import.song_count.load();
    if (int(songs.size()) != std::min(count, ADD_MUSIC_MAX_SCANNED))
        broken("handed over a song count that is not its list");
    if (import.error_count.load() > count || import.existing_count.load() > count)
        broken("handed over more errors or duplicates than songs");
    int playlists = 0;
    for (const odj_library_playlist_t *p = import.playlist_head; p; p = p->next, ++playlists) {
        n += touch_playlist(p, songs);
        if (!p->next && p != import.playlist_tail) broken("handed over a playlist list whose tail is not its last");
    }
    if (playlists > import.playlist_count.load()) broken("handed over more playlists than it counted");
    volatile size_t sink = n;
    (void)sink;
}

// Discards the parser's messages: every damaged input would print a few lines (as the probe's
// would, which are turned off for the process).
void quiet_parser(void *, const char *, ...) {}

// The commands the platform recorded once the library was open (its syncs); a scan runs none.
size_t g_commands_at_start = 0;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz_root_init();
    put_music_files();
    open_library();
    g_commands_at_start = odj_platform_recorded_commands().size();
    // The parser's message handler is its thread's: the scan runs on this one.
    xmlSetGenericErrorFunc(nullptr, quiet_parser);
    av_log_set_level(AV_LOG_QUIET);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_root_put(kFuzzCollectionPath, data, size);
    {
        // As the scan screen starts it, on the fuzzer's thread.
        const dj_import_ptr import(new dj_import_t);
        std::snprintf(import->path, sizeof import->path, "%s", kFuzzCollectionPath);
        std::snprintf(import->scan_root, sizeof import->scan_root, "%s", kFuzzMusicFolder);
        import->import_type = ODJ_LIBRARY_IMPORT_TYPE_LIBRARY_FILE;
        import->phase = ADD_MUSIC_PHASE_LIB_SCAN;
        add_music_rb_xml_scan(import.get());
        check(*import);
    }
    // A scan reads the library and the files; it writes nothing and runs no command.
    if (odj_platform_recorded_commands().size() != g_commands_at_start) broken("ran a command");
    fuzz_root_check({"/media/internal/collections/", "/media/internal/music/", "/media/internal/library/",
                     "/.platform/commands.log"});
    return 0;
}
