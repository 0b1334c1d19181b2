#include "signal/pipeline/node/audio/odj_audio_record_take.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "oxeldj/library/odj_import_probe.h"
#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/library/odj_library_library.h"
#include "oxeldj/library/odj_library_menu_query.h"
#include "oxeldj/library/odj_library_song.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/signal/pipeline/node/analysis/waveform/odj_song_waveforms.h"
#include "oxeldj/signal/pipeline/node/analysis/waveform/odj_waveform_file.h"
#include "oxeldj/signal/pipeline/node/audio/odj_audio_record_node.h"
#include "oxeldj/signal/pipeline/node/audio/odj_audio_record_remux.h"
#include "oxeldj/signal/pipeline/node/audio/odj_library_decode_node.h"
#include "oxeldj/signal/pipeline/odj_pipeline_deck_port.h"
#include "oxeldj/system/odj_fs.h"
#include "oxeldj/system/odj_log.h"
#include "oxeldj/system/odj_stores.h"
#include "oxeldj/system/odj_unique_fd.h"

namespace {

// What the take's audio stream says about it.
void fill_audio(odj_library_audio_t *audio, const AVStream *st, int index, int64_t frames) {
    odj_library_audio_take_stream_facts(audio, st, index);
    const AVCodecParameters *par = st->codecpar;
    // Past 4 GB the header leaves the length open, so the stream may not know it; the frames
    // written do.
    audio->duration_sec = st->duration > 0 && st->duration != AV_NOPTS_VALUE
                              ? double(st->time_base.num) / st->time_base.den * double(st->duration)
                              : double(frames) / (par->sample_rate > 0 ? par->sample_rate : 44100);
}

void fill_tags(odj_library_song_t *song, const char *title) {
    song->has_error = false;
    song->error_flags = 0;
    if (song->catalog) {
        std::snprintf(song->catalog->artist, sizeof song->catalog->artist, "%s", ODJ_AUDIO_RECORD_ARTIST);
        std::snprintf(song->catalog->title, sizeof song->catalog->title, "%s", title);
    }
    // Decks made the take in time with the global sync: it keeps that tempo.
    const odj_pipeline_deck_port_t *decks = odj_pipeline_deck_port();
    double bpm = 0.0;
    if (song->performance && decks && decks->sync_bpm && decks->sync_bpm(&bpm)) {
        song->performance->has_beat_grid = true;
        song->performance->bpm = float(bpm);
    }
}

// Decodes the whole take once into its two waveform work files.
void analyse(odj_library_song_t *song, int64_t frames) {
    song->analysis_state.store(ODJ_LIBRARY_ANALYSIS_STATE_RUNNING);
    if (odj_song_make_waveforms(song, odj_waveform_thumb_samples_per_point(frames), nullptr) != ODJ_SONG_WAVEFORMS_OKAY)
        odj_log(ODJ_LOG_RECORDING, ODJ_LOG_ERROR, "Record waveforms not written");
}

// Moves a finished waveform file from the tmp folder to its place.
void place_waveform(const char *dir, const char *id) {
    if (!odj_song_place_waveform(dir, id))
        odj_log(ODJ_LOG_RECORDING, ODJ_LOG_ERROR, "Record waveform not placed: %s",
                odj_song_waveform_path(dir, id, false).c_str());
}

// The cache's header, when the file holds one whole.
bool read_header(int fd, const struct stat &st, record_wav_header_t *h) {
    return st.st_size >= off_t(sizeof *h) && pread(fd, h, sizeof *h, 0) == ssize_t(sizeof *h);
}

uint64_t frame_bytes(const record_wav_header_t &h) { return h.block_align ? h.block_align : 1; }

// The whole frames after the header: a write cut short (a full disk, a kill, a power cut) may have
// left part of one.
uint64_t whole_frames(const record_wav_header_t &h, const struct stat &st) {
    return (uint64_t(st.st_size) - sizeof h) / frame_bytes(h);
}

}  // namespace

std::string odj_audio_record_take_path(int number) {
    char title[32];
    odj_audio_record_put_take_title(title, sizeof title, number);
    return odj_path(std::string(ODJ_AUDIO_RECORD_FOLDER) + "/" + title + ".wav");
}

int odj_audio_record_first_free_take(int from) { return odj_fs_first_free_number(from, odj_audio_record_take_path); }

bool odj_audio_record_finish_cache_header(const char *path) {
    const int fd = open(path, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    record_wav_header_t h;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && read_header(fd, st, &h);
    if (ok) {
        const uint64_t data = whole_frames(h, st) * frame_bytes(h);
        h.subchunk_2_size = uint32_t(std::min<uint64_t>(data, UINT32_MAX));
        h.chunk_size = uint32_t(std::min<uint64_t>(data + sizeof h - 8, UINT32_MAX));
        // The part of a frame goes too: nothing follows the data a reader is told of.
        ok = ftruncate(fd, off_t(sizeof h + data)) == 0 && pwrite(fd, &h, sizeof h, 0) == ssize_t(sizeof h) &&
             fsync(fd) == 0;
    }
    return close(fd) == 0 && ok;
}

int64_t odj_audio_record_take_left_in_cache() {
    const odj_unique_fd fd(open(odj_path(ODJ_AUDIO_RECORD_CACHE_PATH).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    record_wav_header_t h;
    // One name only: a take placed by a hard link whose old name could not be removed is no new take.
    if (!fd.valid() || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 ||
        !read_header(fd.get(), st, &h))
        return 0;
    return int64_t(whole_frames(h, st));
}

int odj_audio_record_place_cache(int *number) {
    const std::string cache = odj_path(ODJ_AUDIO_RECORD_CACHE_PATH);
    for (;;) {
        // Should the cache's name stay beside the take's, it is only a second name of the take: the
        // next take removes it before it makes its cache.
        const int rc = odj_fs_move_no_replace(cache.c_str(), odj_audio_record_take_path(*number).c_str());
        // A file of that name came while the take ran: the next free one.
        if (rc != EEXIST || *number == INT_MAX) return rc;
        *number = odj_audio_record_first_free_take(*number + 1);
    }
}

odj_audio_record_take_result_t odj_audio_record_store_take(int *number, int64_t frames) {
    const std::string cache = odj_path(ODJ_AUDIO_RECORD_CACHE_PATH);
    // The cache becomes the take where it lies: a copy would need its size again on the disk.
    if (!odj_audio_record_finish_cache_header(cache.c_str()))
        odj_log(ODJ_LOG_RECORDING, ODJ_LOG_ERROR, "Record cache header not finished");  // still read to the end
    if (const int rc = odj_audio_record_place_cache(number); rc != 0) {
        odj_log(ODJ_LOG_RECORDING, ODJ_LOG_ERROR, "Record take not placed: %s", std::strerror(rc));
        return rc == ENOENT ? ODJ_AUDIO_RECORD_TAKE_NO_AUDIO : ODJ_AUDIO_RECORD_TAKE_IN_CACHE;
    }
    odj_fs_sync_parent_folder(odj_audio_record_take_path(*number).c_str());  // the rename made durable
    odj_sys_sync();

    char title[32];
    odj_audio_record_put_take_title(title, sizeof title, *number);
    const std::string take = std::string(ODJ_AUDIO_RECORD_FOLDER) + "/" + title + ".wav";
    odj_audio_record_input_t in;
    if (odj_audio_record_open_input(&in, odj_path(take).c_str()) != ODJ_AUDIO_RECORD_REMUX_OKAY)
        return ODJ_AUDIO_RECORD_TAKE_FILE_ONLY;

    const odj_library_song_graph_ptr song(odj_library_create_file_import_song_graph(take.c_str()));
    if (!song || !song->audio) {
        odj_log(ODJ_LOG_RECORDING, ODJ_LOG_ERROR, "Record song not made");
        return ODJ_AUDIO_RECORD_TAKE_FILE_ONLY;
    }
    fill_tags(song.get(), title);
    fill_audio(song->audio, in.ctx->streams[in.stream], in.stream, frames);
    in.ctx.reset();

    analyse(song.get(), frames);

    sqlite3 *db = odj_library_db();
    bool stored = true;
    if (odj_library_store_song_graph(song.get(), db) != ODJ_ERROR_OKAY) {
        odj_log(ODJ_LOG_RECORDING, ODJ_LOG_ERROR, "Record song not stored");
        stored = false;
    }
    if (odj_library_add_song_link(odj_library_config_get_current_library_id(), song.get(), db) !=
        ODJ_HEALTH_STATUS_OKAY) {
        odj_log(ODJ_LOG_RECORDING, ODJ_LOG_ERROR, "Record song not linked");
        stored = false;
    }
    place_waveform(odj_stores().playback_waveform_dir, song->entity_id);
    place_waveform(odj_stores().thumb_waveform_dir, song->entity_id);
    (void)odj_library_db_flush();
    odj_library_refresh_menu_query_table();
    return stored ? ODJ_AUDIO_RECORD_TAKE_STORED : ODJ_AUDIO_RECORD_TAKE_FILE_ONLY;
}

odj_audio_record_take_result_t odj_audio_record_hand_over_take(odj_audio_record_finish_hook_t hook, int *number) {
    const std::string cache = odj_path(ODJ_AUDIO_RECORD_CACHE_PATH);
    struct stat st;
    if (lstat(cache.c_str(), &st) != 0) return ODJ_AUDIO_RECORD_TAKE_NO_AUDIO;
    // The cache leaves as a whole WAV file, whoever reads it next.
    if (!odj_audio_record_finish_cache_header(cache.c_str()))
        odj_log(ODJ_LOG_RECORDING, ODJ_LOG_ERROR, "Record cache header not finished");  // still read to the end
    const int asked = *number;
    if (!hook(cache.c_str(), number)) {
        *number = asked;  // the take keeps its number until it is placed
        odj_log(ODJ_LOG_RECORDING, ODJ_LOG_ERROR, "Record take not handed over");
        return ODJ_AUDIO_RECORD_TAKE_IN_CACHE;
    }
    return ODJ_AUDIO_RECORD_TAKE_HANDED_OVER;
}
