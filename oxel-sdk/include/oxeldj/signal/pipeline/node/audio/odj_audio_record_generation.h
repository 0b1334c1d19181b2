// Where a generation finishes its takes differently from this one. The earlier generation hands
// each finished take to a thread of its own, which copies it into the recordings folder with its
// tags, instead of storing it as a song; it registers that here once at start (nothing registered:
// takes are stored as songs).
#pragma once

// Called on the record processing thread when a take is finished, in place of storing it: the
// take's cache, at the rooted `cache_path`, is closed and its header states its length; `*number`
// is the take's number. Returns true when it took the file away, having set `*number` to the number
// it gave the take (a later one when that name was taken: the performer is told the real name);
// false leaves the audio in the cache, which the node then keeps as it keeps a take it could not
// store (moved to the take's name before the next take), telling the performer that the take was
// not saved.
typedef bool (*odj_audio_record_finish_hook_t)(const char *cache_path, int *number);

typedef struct {
    odj_audio_record_finish_hook_t finish;
    // Returns once every take `finish` took is finished: a program about to end waits for them.
    // Null: nothing to wait for.
    void (*wait)();
    // Called when a record node is made (once in a program's life, on the thread that starts the
    // mixer): takes whose finish a program did not live to end (killed, the power cut) are finished
    // anew. Null: none.
    void (*resume)();
} odj_audio_record_generation_t;

// Registers the record (null takes it away); it must outlive every record node. Once at start,
// before the record node is made.
void odj_audio_record_set_generation(const odj_audio_record_generation_t *generation);
