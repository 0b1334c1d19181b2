// The import's second half: every staged song decoded once by a worker into its two waveform work
// files (at most five at once, one started a frame), each finished song stored back into the
// staging database by the UI thread, and after the summary the commit of every song into the
// library with its waveform files.
//
// Hand-over of a song between its worker and the UI thread: from the start of its worker the song's
// records are the worker's. The worker's last act is to raise its thread's `ended` (release),
// after the makers have closed their files and the decode node has let go of the song; the UI
// thread collects a song only when it is DONE and its worker has ended (acquire), and joins the
// worker first. So a song is never stored while its files are still being written, and the UI
// never reads the fields a worker writes (error flags, lengths) while it writes them.
//
// A song whose waveform files could not be written whole (a full disk) counts as an error of the
// import and is not committed: the library song it would update keeps its rows and its files.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "import/lib_import_engine.h"
#include "oxeldj/library/odj_import_probe.h"
#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/library/odj_library_library.h"
#include "oxeldj/library/odj_library_song.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/signal/pipeline/node/analysis/waveform/odj_song_waveforms.h"
#include "oxeldj/signal/pipeline/node/analysis/waveform/odj_waveform_file.h"
#include "oxeldj/system/odj_fs.h"
#include "oxeldj/system/odj_stores.h"

namespace {

// The two waveform folders of this generation.
const char *lia_playback_dir() { return odj_stores().playback_waveform_dir; }
const char *lia_thumb_dir() { return odj_stores().thumb_waveform_dir; }

std::string lia_work_dir(const char *dir) { return odj_path(odj_stores_work_dir(dir)); }

void lia_fail_song(odj_library_song_t *song, odj_library_song_error_t flag) {
    (void)odj_import_mark_song_error(song, flag);
    song->analysis_state.store(ODJ_LIBRARY_ANALYSIS_STATE_DONE);
}

// The song's samples as its stream facts give them (duration truncated); 0 when they tell nothing.
int64_t lia_song_samples(const odj_library_audio_t *audio) {
    const double samples = audio->duration_sec * double(audio->av_sample_rate);
    return std::isfinite(samples) && samples > 0 && samples < 9.0e15 ? int64_t(samples) : 0;
}

// ---- the per-frame step ----------------------------------------------------------------------------

// Song i of the import; null for an empty entry (and past the loaded songs).
odj_library_song_t *lia_song(const import_engine_t *engine, int i) {
    return i >= 0 && size_t(i) < engine->song_dtos.size() ? engine->song_dtos[size_t(i)].get() : nullptr;
}

// Starts the worker of the next song, skipping empty entries; a worker that cannot start fails its
// song, which is then collected like any other, so the analysis still ends.
void lia_start_next_worker(import_engine_t *engine) {
    while (engine->dto_index < engine->dto_count && !lia_song(engine, engine->dto_index)) ++engine->dto_index;
    if (engine->dto_index >= engine->dto_count || engine->active_dto_count >= IMPORT_MAX_WORKERS) return;
    const int index = engine->dto_index;
    odj_library_song_t *song = lia_song(engine, index);
    ++engine->dto_index;
    ++engine->active_dto_count;
    if (!import_start_thread(&engine->workers[index], _file_import_thread_main, song)) {
        std::printf("analyze worker %d not started\n", index);
        lia_fail_song(song, ODJ_LIBRARY_SONG_ERROR_FLAG_DECODE_FAILED);
    }
}

void lia_collect(import_engine_t *engine, import_screen_t *screen, int index, odj_library_song_t *song) {
    engine->workers[index].join();
    --engine->active_dto_count;
    if (song->import_context.waveforms_not_whole) ++engine->error_tally;
    song->analysis_state.store(ODJ_LIBRARY_ANALYSIS_STATE_IDLE);
    screen->show_song_done(song);
    std::printf("analyze storing song graph in import db\n");
    if (odj_library_store_song_graph(song, odj_library_import_db()) != ODJ_ERROR_OKAY)
        std::printf("song not stored in import db: %s\n", song->entity_id);
}

// Redraws the running songs' progress and collects the first finished song whose worker has ended
// (one a frame).
void lia_collect_next(import_engine_t *engine, import_screen_t *screen) {
    bool collected = false;
    for (int i = 0; i < engine->dto_index; ++i) {
        odj_library_song_t *song = lia_song(engine, i);
        if (!song) continue;
        const odj_library_analysis_state_t analysis = song->analysis_state.load();
        if (analysis == ODJ_LIBRARY_ANALYSIS_STATE_RUNNING) {
            screen->show_song_running(song);
        } else if (analysis == ODJ_LIBRARY_ANALYSIS_STATE_DONE && !collected && !engine->workers[i].running()) {
            lia_collect(engine, screen, i, song);
            collected = true;
        }
    }
}

// ---- the commit ------------------------------------------------------------------------------------

// Moves the song's finished work files into place. A song that was never decoded (an error before
// its decode) has none, and is committed without them.
void lia_place_waveforms(const odj_library_song_t *song) {
    const bool playback = odj_song_place_waveform(lia_playback_dir(), song->entity_id);
    const bool thumb = odj_song_place_waveform(lia_thumb_dir(), song->entity_id);
    if (!(playback && thumb) && !song->has_error) std::printf("waveforms not placed: %s\n", song->entity_id);
}

// Stores and links every song with its waveform files; false at the first song not stored.
bool lia_commit_songs(import_engine_t *engine) {
    sqlite3 *db = odj_library_db();
    const char *library_id = odj_library_config_get_current_library_id();
    for (const odj_library_song_graph_ptr &song : engine->song_dtos) {
        if (!song) continue;
        if (song->import_context.waveforms_not_whole) {
            std::printf("song not committed, its waveforms not whole: %s\n", song->entity_id);
            continue;
        }
        if (odj_library_store_song_graph(song.get(), db) != ODJ_ERROR_OKAY) {
            std::printf("song not stored: %s\n", song->entity_id);
            return false;
        }
        if (odj_library_add_song_link(library_id, song.get(), db) != ODJ_HEALTH_STATUS_OKAY)
            std::printf("song not linked: %s\n", song->entity_id);
        lia_place_waveforms(song.get());
    }
    return true;
}

}  // namespace

void add_music_import_analyze_standup(import_engine_t *engine, import_screen_t *screen) {
    screen->show_analysis();
    if (odj_library_open_import_db() != ODJ_HEALTH_STATUS_OKAY) {
        engine->phase.store(IMPORT_MODAL_STATE_ANALYZE_ERROR);
        return;
    }
    screen->show_analysis_songs(engine->song_dtos);
    odj_fs_mkdir_p(lia_work_dir(lia_playback_dir()).c_str());
    odj_fs_mkdir_p(lia_work_dir(lia_thumb_dir()).c_str());
    engine->workers = std::make_unique<odj_joinable_thread_t[]>(size_t(engine->dto_count));
}

void add_music_import_analyze_processing(import_engine_t *engine, import_screen_t *screen) {
    // A song collected first frees its place for the next start in the same frame: a worker's place
    // then stands idle for at most a frame between two songs.
    lia_collect_next(engine, screen);
    if (engine->workers) lia_start_next_worker(engine);
    const int finished = engine->dto_index - engine->active_dto_count;
    screen->show_analysed(engine->dto_count > 0 ? float(finished) / float(engine->dto_count) : 0.0f);
    if (engine->active_dto_count <= 0) engine->phase.store(IMPORT_MODAL_STATE_ANALYZE_SUCCESS);
}

void add_music_import_analyze_success(import_engine_t *) {}

void add_music_import_analyze_error(import_engine_t *) {}

void add_music_import_analyze_teardown(import_engine_t *engine, import_screen_t *screen) {
    if (odj_library_close_import_db() != ODJ_HEALTH_STATUS_OKAY) return;
    // Every worker was collected (joined) before the analysis ended; the reset joins any left.
    engine->workers.reset();
    screen->clear_page();
}

void _file_import_thread_main(void *arg) {
    auto *song = static_cast<odj_library_song_t *>(arg);
    if (song->has_error) {
        song->analysis_state.store(ODJ_LIBRARY_ANALYSIS_STATE_DONE);
        return;
    }
    // A file the scan could not probe has no stream facts (its error flag does not survive the
    // staging database): it is not decoded.
    const odj_library_audio_t *audio = song->audio;
    if (!audio || audio->av_sample_rate <= 0) {
        lia_fail_song(song, ODJ_LIBRARY_SONG_ERROR_FLAG_BAD_FORMAT);
        return;
    }
    song->analysis_state.store(ODJ_LIBRARY_ANALYSIS_STATE_RUNNING);
    const int64_t samples = lia_song_samples(audio);
    std::printf("thumb waveform stride: %d/%ld\n", ODJ_WAVEFORM_THUMB_MAX_SAMPLES_PER_POINT, long(samples / 300));
    const int32_t stride = odj_song_thumb_samples_per_point(audio->duration_sec, audio->av_sample_rate);
    if (odj_song_make_waveforms(song, stride, nullptr) == ODJ_SONG_WAVEFORMS_NOT_WRITTEN) {
        std::printf("waveforms not written: %s\n", song->entity_id);
        song->import_context.waveforms_not_whole = true;
    }
}

void _db_commit_thread_main(void *arg) {
    auto *engine = static_cast<import_engine_t *>(arg);
    std::printf("_db_commit_thread_main: %d\n", engine->dto_count);
    // A library that did not open whole (a damaged one is set aside and made anew) takes no songs.
    const bool committed = odj_library_open_db() == ODJ_HEALTH_STATUS_OKAY && lia_commit_songs(engine);
    // A failed commit leaves the work files for another try.
    if (committed) {
        odj_fs_remove_dir(lia_work_dir(lia_playback_dir()).c_str());
        odj_fs_remove_dir(lia_work_dir(lia_thumb_dir()).c_str());
    }
    const bool closed = odj_library_close_db() == ODJ_HEALTH_STATUS_OKAY;
    engine->phase.store(committed && closed ? IMPORT_MODAL_STATE_POST_SUCCESS : IMPORT_MODAL_STATE_POST_ERROR);
}
