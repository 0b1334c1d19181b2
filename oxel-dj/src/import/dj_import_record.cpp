// The import record's own operations: its threads stopped and joined, its song list and playlists
// linked, counted, handed to the teardown threads and freed. Nothing here touches the modal or a
// view, so a scan body runs and is freed without the UI.
#include "import/dj_import.h"

#include "oxeldj/platform/odj_platform.h"

namespace {

void import_free_playlists(odj_library_playlist_t *head) {
    while (head) {
        odj_library_playlist_t *next = head->next;
        odj_library_free_playlist_dto(head, true);
        head = next;
    }
}

// The teardown threads' bodies: each frees the list it was handed, at ordinary priority.
void import_free_songs_thread(void *head) {
    odj_sched_set_current(ODJ_SCHED_OTHER, 0, 3, "import-free-songs");
    add_music_free_song_list(static_cast<odj_library_song_t *>(head));
}
void import_free_playlists_thread(void *head) {
    odj_sched_set_current(ODJ_SCHED_OTHER, 0, 3, "import-free-lists");
    import_free_playlists(static_cast<odj_library_playlist_t *>(head));
}

// Takes the import's lists out of the record: the songs (with a single file's song) and the playlists.
odj_library_song_t *import_take_songs(dj_import_t *import) {
    if (odj_library_song_t *single = import->song) {
        import->song = nullptr;
        add_music_push_song(import, single);
    }
    odj_library_song_t *head = import->song_head;
    import->song_head = nullptr;
    import->next_to_start = nullptr;
    return head;
}
odj_library_playlist_t *import_take_playlists(dj_import_t *import) {
    odj_library_playlist_t *head = import->playlist_head;
    import->playlist_head = import->playlist_cursor = import->playlist_tail = nullptr;
    return head;
}

}  // namespace

void dj_import_wake_helper(dj_import_t *import) {
    import->helper_wake.fetch_add(1, std::memory_order_release);
    import->helper_wake.notify_one();
}

void dj_import_stop_helper_thread(dj_import_t *import) {
    import->store_state.store(ADD_MUSIC_STORE_STOP, std::memory_order_release);
    dj_import_wake_helper(import);
    import->helper_thread.join();
}

void add_music_stop_threads(dj_import_t *import) {
    import->cancelled = true;
    // First, as it starts workers.
    dj_import_stop_helper_thread(import);
    import->scan_thread.join();
    import->list_thread.join();
    for (add_music_worker_t &worker : import->workers) worker.thread.join();
}

void add_music_teardown(dj_import_t *import) {
    odj_library_song_t *songs = import_take_songs(import);
    odj_library_playlist_t *playlists = import_take_playlists(import);
    // A thread that cannot start leaves its list to be freed here.
    if (songs && !import->teardown_threads[0].start(import_free_songs_thread, songs)) add_music_free_song_list(songs);
    if (playlists && !import->teardown_threads[1].start(import_free_playlists_thread, playlists))
        import_free_playlists(playlists);
}

void add_music_request_cancel(dj_import_t *import) {
    import->cancelled = true;
    import->phase = ADD_MUSIC_PHASE_CANCEL;
}

void update_import_space(dj_import_t *import, int songs) {
    import->needed_bytes = int64_t(songs < 0 ? 0 : songs) * ADD_MUSIC_BYTES_PER_SONG;
}

void dj_import_release(dj_import_t *import) {
    if (!import) return;
    add_music_stop_threads(import);
    for (odj_joinable_thread_t &t : import->teardown_threads) t.join();
    add_music_free_song_list(import_take_songs(import));
    import_free_playlists(import_take_playlists(import));
}

void add_music_compute_import_count(dj_import_t *import) {
    if (!import) return;
    // Counted song by song, as the song list will keep them: a song with an error that also
    // exists is left out once.
    int kept = 0, looked = 0;
    for (const odj_library_song_t *song = import->song_head;
         song && looked < ADD_MUSIC_MAX_SCANNED && kept < ADD_MUSIC_MAX_IMPORT; song = song->next, ++looked)
        if (add_music_keeps_song(import, song)) ++kept;
    import->import_count.store(kept);
    update_import_space(import, kept);
}

bool add_music_keeps_song(const dj_import_t *import, const odj_library_song_t *song) {
    if (song->has_error && import->skip_errors == 1) return false;
    return !(song->import_context.can_merge && import->existing_option == ADD_MUSIC_EXISTING_SKIP);
}

void add_music_push_song(dj_import_t *import, odj_library_song_t *song) {
    song->prev = nullptr;
    song->next = import->song_head;
    if (import->song_head) import->song_head->prev = song;
    import->song_head = song;
}

void add_music_unlink_song(dj_import_t *import, odj_library_song_t *song) {
    if (import->song_head == song) import->song_head = song->next;
    if (import->next_to_start == song) import->next_to_start = song->next;
    if (song->prev) song->prev->next = song->next;
    if (song->next) song->next->prev = song->prev;
    song->next = song->prev = nullptr;
}

void add_music_free_song_list(odj_library_song_t *head) {
    while (head) {
        odj_library_song_t *next = head->next;
        odj_library_free_song_graph(head);
        head = next;
    }
}
