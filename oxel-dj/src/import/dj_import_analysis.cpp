// Import analysis, the engine's part: the song list, the worker threads, storing one song at a time,
// then playlists. No view here: the analysis screens show where it stands.
//
// Hand-over of a song between a worker and the UI thread: the UI thread puts the song in a slot and
// raises the slot's `busy`; the worker analyses it (its state, progress, flags, ids and path are
// the worker's until then), closes its makers and lowers `busy` to FREE (release) as its last use
// of the song. The UI thread hands a DONE song over to be stored only when no BUSY slot holds it
// (acquire), so a song is never stored with an unfinished waveform file nor freed while a worker
// reads it. The helper thread has the song from the UI thread's REQUESTED to its own STORED or
// FAILED (dj_import.h); the song stays on the list meanwhile, and the UI thread leaves it alone.
//
// The helper thread takes from the UI thread what would hold up a frame: starting a worker (a new
// thread takes the processor from the one that starts it, and the slot's previous thread is joined
// first) and storing a song (the library's writes and the waveform files' renames).
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "import/dj_import.h"
#include "import/dj_import_probe.h"
#include "oxeldj/library/odj_library_cuepoint.h"
#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/library/odj_library_library.h"
#include "oxeldj/library/odj_library_menu_query.h"
#include "oxeldj/library/odj_library_playlist.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/signal/pipeline/node/analysis/waveform/odj_song_waveforms.h"
#include "oxeldj/signal/pipeline/node/analysis/waveform/odj_waveform_file.h"
#include "oxeldj/system/odj_fs.h"

namespace {

constexpr const char *ana_imported_folder = "/media/internal/music/imported";

// ---- the worker ----------------------------------------------------------------------------------

// Copies a file from outside the media partition into the imported folder, under a name no other
// song has taken (two workers may copy same-named files at once). The song then names the copy.
void ana_copy_outside_file(odj_library_song_t *song) {
    odj_library_audio_t *audio = song->audio;
    const char *slash = std::strrchr(audio->filepath, '/');
    const std::string base = slash ? slash + 1 : audio->filepath;
    const std::string folder = odj_path(ana_imported_folder);
    odj_fs_mkdir_p(folder.c_str());
    char placed[1024];
    const odj_health_status_t rc = odj_fs_copy_file_to_free_name(odj_path(audio->filepath).c_str(),
                                                                 (folder + "/" + base).c_str(), placed, sizeof placed);
    if (rc != ODJ_HEALTH_STATUS_OKAY) {
        std::printf("add COPY_FAILED error: %s\n", audio->filepath);
        odj_import_mark_song_error(song, ODJ_LIBRARY_SONG_ERROR_FLAG_COPY_FAILED);
        return;
    }
    // The record keeps the system's name of the copy, not the rooted one.
    const char *placed_name = std::strrchr(placed, '/');
    std::snprintf(audio->filepath, sizeof audio->filepath, "%s%s", ana_imported_folder, placed_name);
}

// Takes over the existing song's rows as the options chose. Its stored cue points stay until the
// imported ones are stored in their place (a cancelled import leaves the song as it was).
void ana_take_over_existing(odj_library_song_t *song) {
    const odj_library_song_import_context_t &ctx = song->import_context;
    if (!ctx.can_merge || !ctx.should_merge) return;
    sqlite3 *db = odj_library_db();
    if (ctx.merge_option == ADD_MUSIC_EXISTING_OVERWRITE)
        odj_library_replace_entity_id_with_song(song, ctx.merge_source, db);
    if (ctx.merge_option == ADD_MUSIC_EXISTING_MERGE) odj_library_merge_song_with_entity_id(song, ctx.merge_source, db);
}

void ana_analyse_song(dj_import_t *import, odj_library_song_t *song) {
    song->analysis_state.store(ODJ_LIBRARY_ANALYSIS_STATE_RUNNING);
    // The helper thread starts the next worker once this one has had its first turn.
    song->analysis_state.notify_all();
    odj_library_audio_t *audio = song->audio;
    // A file the scan found missing stays so (a collection keeps its track's location as the path,
    // which may name any file), and a file outside the user's places is never read or copied.
    if (!audio || odj_library_song_has_error_flag(song, ODJ_LIBRARY_SONG_ERROR_FLAG_FILE_MISSING) ||
        !add_music_is_users_file(audio->filepath, import->music_roots)) {
        odj_import_mark_song_error(song, ODJ_LIBRARY_SONG_ERROR_FLAG_FILE_MISSING);
        song->analysis_state.store(ODJ_LIBRARY_ANALYSIS_STATE_DONE);
        return;
    }
    if (!odj_fs_path_is_media_partition(audio->filepath)) ana_copy_outside_file(song);
    ana_take_over_existing(song);
    const int32_t thumb_spp = odj_song_thumb_samples_per_point(audio->duration_sec, audio->av_sample_rate);
    // A cancel stops the decode between packets; the song is then left RUNNING and never stored.
    if (odj_song_make_waveforms(song, thumb_spp, &import->cancelled) == ODJ_SONG_WAVEFORMS_NOT_WRITTEN) {
        std::printf("waveforms not written: %s\n", audio->filepath);
        song->import_context.waveforms_not_whole = true;
    }
}

void ana_worker_body(void *arg) {
    auto *slot = static_cast<add_music_worker_t *>(arg);
    const int index = int(slot - slot->import->workers);
    odj_sched_set_current(ODJ_SCHED_OTHER, 0, 1 + index % 3, "import worker");
    ana_analyse_song(slot->import, slot->song);
    // The last use of the song: from here the UI thread may store and free it.
    slot->busy.store(ADD_MUSIC_SLOT_FREE, std::memory_order_release);
}

// A song whose worker could not start is never analysed: it ends with an error, to be stored as
// such, so that the import still finishes.
void ana_fail_song(odj_library_song_t *song) {
    odj_import_mark_song_error(song, ODJ_LIBRARY_SONG_ERROR_FLAG_DECODE_FAILED);
    song->analysis_state.store(ODJ_LIBRARY_ANALYSIS_STATE_DONE);
}

// The slot is busy with `song` from here, before its worker starts.
void ana_hand_song(dj_import_t *import, int index, odj_library_song_t *song) {
    add_music_worker_t &slot = import->workers[index];
    slot.import = import;
    slot.song = song;
    slot.busy.store(ADD_MUSIC_SLOT_BUSY, std::memory_order_relaxed);
}

// Starts the worker on the slot's song; false (the song failed, the slot free again) when the
// thread cannot start. The slot's previous thread is joined first.
bool ana_start_worker(dj_import_t *import, int index) {
    add_music_worker_t &slot = import->workers[index];
    if (slot.thread.start(ana_worker_body, &slot)) return true;
    ana_fail_song(slot.song);
    slot.busy.store(ADD_MUSIC_SLOT_FREE, std::memory_order_release);
    return false;
}

bool ana_start_batch_worker(dj_import_t *import, int index) {
    if (ana_start_worker(import, index)) return true;
    std::printf("thread %d failed to re-init: %d\n", index, -1);
    return false;
}

// The options say whether a song that matches an existing one takes over its rows.
void ana_decide_merge(const dj_import_t *import, odj_library_song_t *song) {
    odj_library_song_import_context_t &ctx = song->import_context;
    const int option = import->existing_option;
    if (ctx.can_merge && (option == ADD_MUSIC_EXISTING_OVERWRITE || option == ADD_MUSIC_EXISTING_CREATE_NEW ||
                          option == ADD_MUSIC_EXISTING_MERGE)) {
        ctx.should_merge = true;
        ctx.merge_option = option;
    }
}

bool ana_held_by_worker(const dj_import_t *import, const odj_library_song_t *song) {
    for (int i = 0; i < import->worker_count; ++i) {
        const add_music_worker_t &slot = import->workers[i];
        if (slot.song == song && slot.busy.load(std::memory_order_acquire) == ADD_MUSIC_SLOT_BUSY) return true;
    }
    return false;
}

void ana_reset_slots(dj_import_t *import, int count) {
    import->worker_count = count;
    for (add_music_worker_t &slot : import->workers) {
        slot.thread.join();
        slot.busy.store(ADD_MUSIC_SLOT_FREE, std::memory_order_relaxed);
        slot.song = nullptr;
        slot.import = import;
        slot.to_start.store(false, std::memory_order_relaxed);
    }
}

// ---- storing -------------------------------------------------------------------------------------

// Whether the imported cue points take the place of those stored under the song it took over.
bool ana_replaces_cuepoints(const odj_library_song_t *song) {
    const odj_library_song_import_context_t &ctx = song->import_context;
    return ctx.can_merge && ctx.should_merge &&
           (ctx.merge_option == ADD_MUSIC_EXISTING_OVERWRITE || ctx.merge_option == ADD_MUSIC_EXISTING_MERGE) &&
           song->performance && song->performance->cuepoint_count > 0;
}

// The song's rows, its library link and its cue points (under its performance record's id, which a
// take-over may have changed), in one transaction: a song is in the library whole or not at all,
// and the cue points of the song it takes over go only with the imported ones stored.
bool ana_store_song_rows(odj_library_song_t *song) {
    sqlite3 *db = odj_library_db();
    odj_library_transaction_t transaction(db);
    if (!transaction.is_open() || odj_library_store_song_graph(song, db) != ODJ_ERROR_OKAY) return false;
    if (odj_library_add_song_link(odj_library_config_get_current_library_id(), song, db) != ODJ_HEALTH_STATUS_OKAY) {
        std::printf("song not linked: %s\n", song->entity_id);
        return false;
    }
    odj_library_performance_t *performance = song->performance;
    if (ana_replaces_cuepoints(song) &&
        odj_library_remove_cuepoints_for_performance_eid(performance->entity_id) != ODJ_ERROR_OKAY) {
        std::printf("old cue points not removed: %s\n", performance->entity_id);
        return false;
    }
    for (int i = 0; performance && performance->cuepoints && i < performance->cuepoint_count; ++i) {
        odj_library_cuepoint_t *cue = performance->cuepoints[i];
        if (!cue) continue;
        std::snprintf(cue->performance_entity_id, sizeof cue->performance_entity_id, "%s", performance->entity_id);
        if (odj_library_store_cuepoint(cue, db) != ODJ_HEALTH_STATUS_OKAY) {
            std::printf("cue point not stored: %s\n", cue->entity_id);
            return false;
        }
    }
    return transaction.commit();
}

// Stores a finished song and places its waveform files: STORED, or FAILED for a song that cannot
// be stored or whose waveform files could not be written whole, whose work files go (the rows and
// files of a song it would have taken over stay as they were).
add_music_store_state_t ana_store_song_records(odj_library_song_t *song) {
    if (song->import_context.waveforms_not_whole || !ana_store_song_rows(song)) {
        std::printf("song not stored: %s\n", song->entity_id);
        for (const char *dir : {ODJ_WAVEFORM_PLAYBACK_DIR, ODJ_WAVEFORM_THUMB_DIR})
            unlink(odj_path(odj_song_waveform_path(dir, song->entity_id, true)).c_str());
        return ADD_MUSIC_STORE_FAILED;
    }
    // A song that was never decoded has no work files to place.
    const bool playback = odj_song_place_waveform(ODJ_WAVEFORM_PLAYBACK_DIR, song->entity_id);
    const bool thumb = odj_song_place_waveform(ODJ_WAVEFORM_THUMB_DIR, song->entity_id);
    if (!(playback && thumb) && !song->has_error) std::printf("waveforms not placed: %s\n", song->entity_id);
    return ADD_MUSIC_STORE_STORED;
}

void ana_count_stored(dj_import_t *import, add_music_store_state_t result) {
    if (result == ADD_MUSIC_STORE_STORED) {
        import->stored_count.fetch_add(1);
    } else {
        ++import->failed_count;
    }
}

// ---- the helper thread ---------------------------------------------------------------------------

// A new thread takes the processor first: started in a burst, five of them would keep every other
// thread of the import's processor (the UI thread too) waiting for all their first turns. Each
// start waits for the worker's first turn (its song RUNNING) instead. The song cannot go meanwhile:
// it is freed only once stored, and storing is this thread's.
void ana_start_handed_workers(dj_import_t *import) {
    for (int i = 0; i < import->worker_count && !import->cancelled.load(); ++i) {
        add_music_worker_t &slot = import->workers[i];
        if (!slot.to_start.exchange(false, std::memory_order_acq_rel)) continue;
        // Read before the start: once its worker is done, the UI thread may hand the slot another.
        odj_library_song_t *song = slot.song;
        if (ana_start_batch_worker(import, i)) song->analysis_state.wait(ODJ_LIBRARY_ANALYSIS_STATE_NONE);
    }
}

void ana_store_requested_song(dj_import_t *import) {
    int requested = ADD_MUSIC_STORE_REQUESTED;
    if (import->store_state.load(std::memory_order_acquire) != requested) return;
    // A STOP written meanwhile stays, so that the thread still ends.
    import->store_state.compare_exchange_strong(requested, ana_store_song_records(import->store_song),
                                                std::memory_order_release, std::memory_order_relaxed);
}

// Starts the workers of the slots the UI thread has handed songs, and stores the song it hands
// over. A song handed over is stored whole even when a cancel comes meanwhile; once the import is
// cancelled, no worker is started and no song begun.
void ana_helper_body(void *arg) {
    auto *import = static_cast<dj_import_t *>(arg);
    odj_sched_set_current(ODJ_SCHED_OTHER, 0, 3, "import helper");
    for (;;) {
        const unsigned seen = import->helper_wake.load(std::memory_order_acquire);
        if (import->store_state.load(std::memory_order_acquire) == ADD_MUSIC_STORE_STOP) return;
        if (!import->cancelled.load()) {
            ana_start_handed_workers(import);
            ana_store_requested_song(import);
        }
        import->helper_idle_at.store(seen, std::memory_order_release);
        // At once when the UI thread has handed something over since `seen`.
        import->helper_wake.wait(seen, std::memory_order_acquire);
    }
}

// Each row names the library song its track became or matched: a track that took over a library
// song, or was left out because the library has it, stands for that song. A row whose track is in
// no way in the library is left out when the playlist is stored.
void ana_name_library_songs(const dj_import_t *import, odj_library_playlist_t *playlist, sqlite3 *db) {
    for (odj_library_menu_row_t *row = playlist->row_head; row; row = row->next) {
        const auto matched = import->matched_songs.find(row->song_entity_id);
        if (matched == import->matched_songs.end() || odj_library_query_song_eid_exists(row->song_entity_id, db))
            continue;
        std::snprintf(row->song_entity_id, sizeof row->song_entity_id, "%s", matched->second.c_str());
    }
}

void ana_store_playlist(const dj_import_t *import, odj_library_playlist_t *playlist) {
    sqlite3 *db = odj_library_db();
    ana_name_library_songs(import, playlist, db);
    const char *library_id = odj_library_config_get_current_library_id();
    char existing[256] = "";
    const bool exists = odj_library_playlist_title_exists_in_db(playlist->title, existing, db);
    if (!exists || import->playlist_option == ADD_MUSIC_PLAYLIST_CREATE_NEW) {
        if (odj_library_store_playlist(library_id, playlist, db) != ODJ_ERROR_OKAY)
            std::printf("playlist not stored: %s\n", playlist->title);
    } else if (import->playlist_option == ADD_MUSIC_PLAYLIST_SKIP_EXISTING) {
        std::printf("skipping existing playlist: %s\n", playlist->title);
    } else {
        // The playlist it replaces goes only with this one stored.
        odj_library_transaction_t transaction(db);
        if (!transaction.is_open() || odj_library_replace_playlist(playlist, existing, db) != ODJ_ERROR_OKAY ||
            odj_library_store_playlist(library_id, playlist, db) != ODJ_ERROR_OKAY || !transaction.commit())
            std::printf("playlist not replaced: %s\n", playlist->title);
    }
}

void ana_list_body(void *arg) {
    odj_sched_set_current(ODJ_SCHED_OTHER, 0, -1, "import song list");
    add_music_build_song_list(static_cast<dj_import_t *>(arg));
}

}  // namespace

void add_music_build_song_list(dj_import_t *import) {
    import->import_count.store(0);
    import->stored_count.store(0);
    odj_library_song_t *song = import->song_head;
    int looked = 0;
    int kept = 0;
    // A cancel leaves the rest of the list as it is, for the teardown to free.
    const auto cancelled = [import] { return import->cancelled.load(std::memory_order_relaxed); };
    for (; song && looked < ADD_MUSIC_MAX_SCANNED && !cancelled(); ++looked) {
        odj_library_song_t *next = song->next;
        if (kept < ADD_MUSIC_MAX_IMPORT && add_music_keeps_song(import, song)) {
            ++kept;
        } else {
            add_music_unlink_song(import, song);
            odj_library_free_song_graph(song);
        }
        song = next;
    }
    // Songs past those looked at are not imported either: the workers would otherwise reach them.
    if (song && !cancelled()) {
        if (song->prev) song->prev->next = nullptr;
        if (import->song_head == song) import->song_head = nullptr;
        add_music_free_song_list(song);
    }
    import->next_to_start = import->song_head;
    import->import_count.store(kept);
    // Hands the list to the UI thread.
    import->analysis_step.store(ADD_MUSIC_STEP_SONGS, std::memory_order_release);
}

void dj_import_start_batch_analysis(dj_import_t *import) {
    dj_import_stop_helper_thread(import);
    import->active = true;
    import->phase = ADD_MUSIC_PHASE_BATCH_ANALYSIS;
    import->analysis_step.store(ADD_MUSIC_STEP_LIST);
    import->in_flight = 0;
    import->playlist_progress = 0;
    import->playlist_cursor = import->playlist_head;
    ana_reset_slots(import, ADD_MUSIC_WORKER_COUNT);
    import->store_song = nullptr;
    import->store_state.store(ADD_MUSIC_STORE_IDLE);
    // Without the helper the workers are started, and the songs stored, on the UI thread.
    if (!import->helper_thread.start(ana_helper_body, import)) std::printf("helper thread failed to init\n");
    odj_fs_mkdir_p(odj_path(std::string(ODJ_WAVEFORM_PLAYBACK_DIR) + "/tmp").c_str());
    odj_fs_mkdir_p(odj_path(std::string(ODJ_WAVEFORM_THUMB_DIR) + "/tmp").c_str());
    // Without a thread the list is built here: it is quick next to the analysis.
    if (!import->list_thread.start(ana_list_body, import)) add_music_build_song_list(import);
}

void dj_import_start_single_analysis(dj_import_t *import) {
    ana_reset_slots(import, 1);
    import->active = true;
    import->phase = ADD_MUSIC_PHASE_SINGLE_ANALYSIS;
    odj_library_song_t *song = import->song;
    if (!song) return;
    ana_decide_merge(import, song);
    ana_hand_song(import, 0, song);
    if (!ana_start_worker(import, 0)) std::printf("thread failed to init\n");
}

bool dj_import_songs_left(const dj_import_t *import) { return import->next_to_start || import->in_flight > 0; }

void dj_import_fill_slots(dj_import_t *import) {
    const bool helped = import->helper_thread.running();
    bool handed = false;
    for (int i = 0; i < import->worker_count; ++i) {
        add_music_worker_t &slot = import->workers[i];
        if (slot.busy.load(std::memory_order_acquire) != ADD_MUSIC_SLOT_FREE) continue;
        odj_library_song_t *song = import->next_to_start;
        if (!song) {
            slot.busy.store(ADD_MUSIC_SLOT_NO_MORE_WORK, std::memory_order_relaxed);
            continue;
        }
        import->next_to_start = song->next;
        ana_decide_merge(import, song);
        ++import->in_flight;
        ana_hand_song(import, i, song);
        if (!helped) {
            ana_start_batch_worker(import, i);
            continue;
        }
        import->workers[i].to_start.store(true, std::memory_order_release);
        handed = true;
    }
    if (handed) dj_import_wake_helper(import);
}

odj_library_song_t *dj_import_finished_song(const dj_import_t *import) {
    int examined = 0;
    for (odj_library_song_t *song = import->song_head; song && examined < DJ_IMPORT_EXAMINED_PER_STEP;
         song = song->next, ++examined) {
        if (song->analysis_state.load() == ODJ_LIBRARY_ANALYSIS_STATE_DONE && !ana_held_by_worker(import, song))
            return song;
    }
    return nullptr;
}

bool dj_import_can_store(const dj_import_t *import) {
    return import->store_state.load(std::memory_order_acquire) == ADD_MUSIC_STORE_IDLE;
}

void dj_import_store_song(dj_import_t *import, odj_library_song_t *song) {
    // The stored row holds the state the song has once stored.
    song->analysis_state.store(ODJ_LIBRARY_ANALYSIS_STATE_IDLE);
    import->store_song = song;
    if (!import->helper_thread.running()) {
        import->store_state.store(ana_store_song_records(song), std::memory_order_relaxed);
        return;
    }
    import->store_state.store(ADD_MUSIC_STORE_REQUESTED, std::memory_order_release);
    dj_import_wake_helper(import);
}

odj_library_song_t *dj_import_take_stored_song(dj_import_t *import) {
    const int state = import->store_state.load(std::memory_order_acquire);
    if (state != ADD_MUSIC_STORE_STORED && state != ADD_MUSIC_STORE_FAILED) return nullptr;
    odj_library_song_t *song = import->store_song;
    import->store_song = nullptr;
    import->store_state.store(ADD_MUSIC_STORE_IDLE, std::memory_order_relaxed);
    ana_count_stored(import, add_music_store_state_t(state));
    --import->in_flight;
    add_music_unlink_song(import, song);
    return song;
}

void dj_import_end_songs(dj_import_t *import) {
    // Every slot is told there is no more work before the playlists.
    dj_import_fill_slots(import);
    import->stored_count.store(0);
    import->analysis_step.store(ADD_MUSIC_STEP_PLAYLISTS);
}

bool dj_import_store_next_playlist(dj_import_t *import) {
    odj_library_playlist_t *playlist = import->playlist_cursor;
    if (!playlist) {
        import->analysis_step.store(ADD_MUSIC_STEP_DONE);
        return false;
    }
    ++import->playlist_progress;
    ana_store_playlist(import, playlist);
    import->playlist_cursor = playlist->next;
    import->stored_count.fetch_add(1);
    return true;
}

bool dj_import_finish_single(dj_import_t *import) {
    odj_library_song_t *song = import->song;
    if (song->analysis_state.load() != ODJ_LIBRARY_ANALYSIS_STATE_DONE || ana_held_by_worker(import, song))
        return false;
    if (!import->cancelled.load()) {
        song->analysis_state.store(ODJ_LIBRARY_ANALYSIS_STATE_IDLE);
        ana_count_stored(import, ana_store_song_records(song));
    }
    import->song = nullptr;
    odj_library_free_song_graph(song);
    import->phase = ADD_MUSIC_PHASE_FINISH;
    return true;
}

add_music_failure_t dj_import_probe_single_file(dj_import_t *import) {
    // The options screen is built twice (when the import opens and on its first frame): the second
    // probe replaces the first one's song.
    if (import->song) odj_library_free_song_graph(import->song);
    import->song = odj_library_create_file_import_song_graph(import->path);
    odj_library_song_t *song = import->song;
    if (!song || !song->audio) return ADD_MUSIC_FAILURE_UNREADABLE;
    if (song->has_error) return ADD_MUSIC_FAILURE_MISSING;
    {
        odj_import_ffmpeg_ptr context = odj_import_open_ffmpeg(import->path);
        if (context) add_music_read_stream_info_for_song(context.get(), song, nullptr);
        if (!context || song->has_error) return ADD_MUSIC_FAILURE_UNREADABLE;
        add_music_read_id3_tags_for_song(context.get(), song);
    }
    char match[ODJ_LIBRARY_ID_SIZE] = {};
    if (sqlite3 *db = odj_library_db(); db && odj_library_query_import_song_match(song, match, db)) {
        song->import_context.can_merge = true;
        std::snprintf(song->import_context.merge_source, sizeof song->import_context.merge_source, "%s", match);
    }
    return ADD_MUSIC_FAILURE_NONE;
}
