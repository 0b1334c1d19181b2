/*
 * Keeps an import's songs in a doubly linked list headed by song_head and runs import work on a
 * restartable thread. Pushing puts a song in front, unlinking detaches it without freeing it, and
 * freeing a list releases each song's graph. Whether a song stays is decided from its error and
 * merge state and the import's options.
 */
#include "dj_add_music_import.h"

#include <system_error>

namespace {

// Thread starts a test asks to fail.
std::atomic<int> g_failing_thread_starts{0};

}  // namespace

bool add_music_thread_t::start(void (*body)(void *arg), void *arg) {
    // The earlier run is joined first, because assigning over a joinable std::thread ends the
    // program.
    join();
    for (int n = g_failing_thread_starts.load(); n > 0;) {
        if (g_failing_thread_starts.compare_exchange_weak(n, n - 1)) return false;
    }
    ended.store(false, std::memory_order_relaxed);
    try {
        thread = std::thread([this, body, arg] {
            body(arg);
            ended.store(true, std::memory_order_release);
        });
    } catch (const std::system_error &) {
        ended.store(true, std::memory_order_relaxed);
        return false;
    }
    return true;
}

void add_music_fail_thread_starts_for_test(int count) { g_failing_thread_starts.store(count); }

bool add_music_keeps_song(const add_music_import_t *import, const odj_library_song_t *song) {
    if (song->has_error && import->skip_errors == 1) return false;
    return !(song->import_context.can_merge && import->existing_option == ADD_MUSIC_EXISTING_SKIP);
}

void add_music_push_song(add_music_import_t *import, odj_library_song_t *song) {
    song->prev = nullptr;
    song->next = import->song_head;
    if (import->song_head) import->song_head->prev = song;
    import->song_head = song;
}

void add_music_unlink_song(add_music_import_t *import, odj_library_song_t *song) {
    if (import->song_head == song) import->song_head = song->next;
    // The start cursor moves on too, or it would still point at the detached song.
    if (import->next_to_start == song) import->next_to_start = song->next;
    if (song->prev) song->prev->next = song->next;
    if (song->next) song->next->prev = song->prev;
    song->next = song->prev = nullptr;
}

void add_music_free_song_list(odj_library_song_t *head) {
    while (head) {
        // Read before the free, since the link lives in the song being released.
        odj_library_song_t *next = head->next;
        odj_library_free_song_graph(head);
        head = next;
    }
}
