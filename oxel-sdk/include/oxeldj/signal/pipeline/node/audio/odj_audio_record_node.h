// Record node: the console records the mixer's Recording Bus to its internal storage. On the
// analog audio cycle thread update_wait copies each 512-frame block into one of two 64 KB buffers
// and, after 16 blocks, hands the full buffer to the node's processing thread. That thread appends
// full buffers to a float WAV cache file and, when a take is finished, turns the cache into a
// numbered WAV file ("recording_%03d.wav" in /media/internal/recordings), analyses it (length,
// waveform files) and stores it in the music library as a song by "Oxel Recording".
// A generation that finishes its takes otherwise registers its own finish
// (odj_audio_record_generation.h).
//
// Threads: the audio thread owns cur_buf and buf_count and fills one buffer while the processing
// thread writes the other; they meet through status and buf_flush_cmd (release/acquire). The audio
// thread raises the flag when it hands a full buffer over and the processing thread lowers it only
// once that buffer is written, and the audio thread moves on to that buffer only while the flag is
// down: no buffer is filled again before it is written. A block that finds its buffer full and the
// other not yet written is left out of the take and counted (lost_blocks). The control and UI
// threads only start and finish takes through the capture functions.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "oxeldj/signal/pipeline/odj_pipeline_node.h"

typedef enum {
    ODJ_AUDIO_RECORD_INIT = 0,
    ODJ_AUDIO_RECORD_BEGIN = 1,
    ODJ_AUDIO_RECORD_ACTIVE = 2,
    ODJ_AUDIO_RECORD_INACTIVE = 3,
    ODJ_AUDIO_RECORD_FINISH = 4,
    ODJ_AUDIO_RECORD_PROCESSING = 5,
    ODJ_AUDIO_RECORD_DONE = 6,  // declared, never set
} odj_audio_record_node_status_t;

// Floats in one of the two buffers: 16 stereo blocks of 512 frames (64 KB).
inline constexpr int ODJ_AUDIO_RECORD_BUFFER_FLOATS = 16384;
// Blocks that fill a buffer.
inline constexpr int ODJ_AUDIO_RECORD_BUFFER_BLOCKS = 16;

inline constexpr const char *ODJ_AUDIO_RECORD_FOLDER = "/media/internal/recordings";
inline constexpr const char *ODJ_AUDIO_RECORD_CACHE_PATH = "/media/internal/recordings/.record_cache";
inline constexpr const char *ODJ_AUDIO_RECORD_ARTIST = "Oxel Recording";

// The cache file's 44-byte header, little-endian as written.
#pragma pack(push, 1)
typedef struct {
    char chunk_id[4];          // "RIFF"
    uint32_t chunk_size;       // 44
    char format[4];            // "WAVE"
    char subchunk_1_id[4];     // "fmt "
    uint32_t subchunk_1_size;  // 16
    uint16_t audio_format;     // 3, IEEE float
    uint16_t num_channels;
    uint32_t sample_rate;  // 44100
    uint32_t byte_rate;
    uint16_t block_align;
    uint16_t bits_per_sample;  // 32
    char subchunk_2_id[4];     // "data"
    uint32_t subchunk_2_size;  // 0: the data runs to the end of the file
} record_wav_header_t;
#pragma pack(pop)
static_assert(sizeof(record_wav_header_t) == 44);
// The header a take's cache begins with: `channels` (1 or 2) of 32-bit floats at 44100 Hz, and no
// length (the data runs to the end of the file).
record_wav_header_t odj_audio_record_cache_header(int channels);

typedef struct {
    std::atomic<odj_audio_record_node_status_t> status;
    // The Recording Bus's block buffer, as the mixer holds it (its node's data_pipe): read afresh
    // each block, since the mixer may take the buffer away.
    odj_pipeline_node_t *const *bus_pipe;
    int32_t channel_count;         // 1 or 2, the pipe's stereo mode at the take's start
    std::atomic<int32_t> cur_buf;  // 0 or 1: the buffer the audio thread fills
    float *front_buf;
    float *back_buf;
    float *buf_0;  // owned, ODJ_AUDIO_RECORD_BUFFER_FLOATS each
    float *buf_1;
    // Blocks in the current buffer; ODJ_AUDIO_RECORD_BUFFER_BLOCKS while it is full and waits for
    // the other one to be written.
    std::atomic<int32_t> buf_count;
    std::atomic<uint8_t> buf_flush_cmd;  // a full buffer (the one not current) awaits writing
    // Blocks of this take lost because the processing thread fell behind (both buffers were full,
    // neither written): the take has gaps where they were. Counted by the audio thread, 0 again
    // when the next take begins, so its owner reads what the last take lost.
    std::atomic<int64_t> lost_blocks;
    FILE *tmp_fp;                       // the cache file while a take runs
    std::atomic<int64_t> sample_count;  // frames of this take's time, lost blocks included
    std::atomic<uint8_t> save_on_finish;
    // A start asked for while the previous take was still being finished; the processing thread
    // begins it as soon as that take is done.
    std::atomic<bool> start_pending;
    std::atomic<bool> exit_thread;  // asks the processing thread to end (tests, process end)
    // Set by the audio thread for the length of each update_wait (sequentially consistent, like
    // status): once the processing thread has seen FINISH and then this flag clear, the audio
    // thread writes neither buffer again in this take.
    std::atomic<bool> in_block;
    // The take's number, given when the take begins (so a start held behind a take still being
    // finished already announces the number after it).
    std::atomic<int32_t> take_number;
    // The number the next take will get, kept by the processing thread so that a start on the
    // control thread announces it without reading the settings database: the first free take name
    // from the recording counter + 1 and from last_take_number + 1 on.
    std::atomic<int32_t> next_take_number;
    // Processing thread: the last number this node gave a take (0: none yet). No later take goes
    // below it, whatever the settings database says (rebuilt, or a counter write that failed).
    int32_t last_take_number;
    // Processing thread: the number of a take whose audio is still in the cache because it could
    // not be moved to its name (0: none). The next take moves it there before making a new cache,
    // and does not begin while it cannot.
    int32_t unsaved_take;
    // Processing thread (set before it starts): the number kept for a take cut short that the node
    // found in the cache when it was made (0: none). The next take finishes that one first, so the
    // start announces the number after it.
    int32_t cut_take;
    // Processing thread: a line for the notification hook that it has not taken yet (another
    // notification was showing); offered again on each pass.
    char notice[40];
    bool notice_pending;
    int64_t frames_written;   // processing thread: frames in the cache
    bool cache_write_failed;  // processing thread: a write to the cache failed in this take
    // The processing thread was started, and has ended; deinit waits for the end.
    std::atomic<bool> thread_started;
    std::atomic<bool> thread_ended;
} odj_audio_record_node_state_t;

// The node with its two zeroed buffers, its update_wait and its processing thread, started at once;
// the mixer hands in where its Recording Bus keeps its block buffer (`bus_pipe`, null: none).
// nullptr when out of memory. Its deinit tells the thread to end and waits for it (a take being
// stored is finished first). A generation that finishes takes its own way resumes here the finishes
// a program before did not end (odj_audio_record_generation.h).
odj_pipeline_node_t *odj_new_audio_record_node(odj_pipeline_node_t *const *bus_pipe);

// Starts a take (status BEGIN); with `notify` the notification hook gets "recording_%03d.wav",
// numbered with the number the take will get (next_take_number). A start while the previous take
// is still being finished is held and begun once it is done; a start while a take begins or runs
// does nothing. A take that cannot begin is told as not saved (see below). A take a program did
// not live to finish (killed, the power cut) left its audio in the cache: the start finishes it
// first as a take of its own, under the next free number, and is held behind it.
void odj_new_audio_record_capture(odj_pipeline_node_t *node, bool notify);
// Ends the running (ACTIVE) take (status FINISH), saved when `save`, else dropped; with `notify`
// the same notification with the take's name. Does nothing when no take runs.
void odj_finish_audio_record_capture(odj_pipeline_node_t *node, bool save, bool notify);
// A take that could not be stored as a song (its file kept, or its audio still in the cache) is
// told by the processing thread with "recording_%03d not saved", and one stored under another
// number than announced (its name was taken while it ran) with its real name.
typedef enum {
    ODJ_AUDIO_RECORD_NOTICE_TAKE = 0,   // "recording_%03d.wav"
    ODJ_AUDIO_RECORD_NOTICE_NOT_SAVED,  // "recording_%03d not saved"
} odj_audio_record_notice_t;
// The notification line of that kind for take `number`.
void odj_audio_record_put_notice(char *dest, size_t size, odj_audio_record_notice_t kind, int number);
// The take's elapsed time as "%d:%02d:%02d".
void odj_audio_record_put_capture_time(odj_pipeline_node_t *node, char *text, size_t size);
// The record toggle: finishes an ACTIVE take (save, notify), otherwise starts one (notify).
void odj_audio_record_toggle(odj_pipeline_node_t *node);
// The program is about to end: a take that runs (or begins) is finished as the toggle finishes it,
// saved, no held start begins after it, and the call returns once the take is stored (in a
// generation that finishes takes its own way, once that finish is done too). The node's processing
// thread does the work; without one running, the calling thread makes its passes. Never called on
// the processing thread itself.
void odj_audio_record_finish_before_exit(odj_pipeline_node_t *node);

// One pass of the processing thread (the work between two sleeps); returns the sleep that follows
// it in ns (7 ms while ACTIVE, else 100 ms). Tests call it; the thread loops over it.
uint64_t odj_audio_record_thread_step(odj_pipeline_node_t *node);

// The node's state (nullptr for a null node).
inline odj_audio_record_node_state_t *odj_audio_record_node_state(odj_pipeline_node_t *node) {
    return node ? static_cast<odj_audio_record_node_state_t *>(node->state) : nullptr;
}

// ---- Hooks ----------------------------------------------------------------------------------------
// The notification widget, which the UI installs (null: no notification). Called on the thread that
// starts or finishes the take, and on the processing thread for what it tells. Returns whether it
// took the line: the processing thread offers a line refused (another notification showing) again
// on its next passes; the start and finish lines are not offered again.
typedef bool (*odj_audio_record_notify_hook_t)(const char *line);
void odj_audio_record_set_notify_hook(odj_audio_record_notify_hook_t hook);
// How the processing thread is started (a thread pinned to CPU 0 unless a test replaces it:
// odj_pipeline_test_hooks.h). A launcher returns 0 when the thread runs.
typedef int (*odj_audio_record_thread_launcher_t)(void *(*fn)(void *), void *arg);
