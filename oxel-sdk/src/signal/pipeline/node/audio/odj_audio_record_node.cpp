#include "oxeldj/signal/pipeline/node/audio/odj_audio_record_node.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/signal/pipeline/node/audio/odj_audio_record_generation.h"
#include "oxeldj/signal/pipeline/odj_pipeline_test_hooks.h"
#include "oxeldj/system/odj_error.h"
#include "oxeldj/system/odj_fs.h"
#include "oxeldj/system/odj_generation.h"
#include "oxeldj/system/odj_log.h"
#include "oxeldj/system/odj_settings.h"
#include "oxeldj/system/odj_thread.h"
#include "signal/pipeline/node/audio/odj_audio_record_take.h"
#include "signal/pipeline/odj_pipeline_state.h"

namespace {

// The buffers hold blocks of the longest cycle; the earlier generation's mixer hands the Recording
// Bus shorter ones, a block a cycle all the same.
constexpr int kMaxBlockFrames = ODJ_AUDIO_RECORD_BUFFER_FLOATS / 2 / ODJ_AUDIO_RECORD_BUFFER_BLOCKS;
static_assert(kMaxBlockFrames == ODJ_M7_AUDIO_BLOCK_FRAMES);
int block_frames() { return odj_sdk_audio_block_frames(); }
constexpr uint32_t kSampleRate = 44100;

constexpr uint64_t kActiveSleepNs = 7'000'000;
constexpr uint64_t kIdleSleepNs = 100'000'000;
// How long the processing thread waits for the audio thread to leave a block it began before it
// saw FINISH: one block's copy takes microseconds, so a second means the mixer is stuck.
constexpr uint64_t kBlockWaitPollNs = 1'000'000;
constexpr int kBlockWaitPolls = 1000;
// How often deinit looks whether the processing thread has ended.
constexpr uint64_t kThreadEndPollNs = 1'000'000;
// How often a program about to end looks whether its last take is stored.
constexpr uint64_t kTakeStoredPollNs = 5'000'000;

// The Recording Bus's block buffer, when it has one.
odj_audio_buffer_node_state_t *pipe_state(const odj_audio_record_node_state_t *s) {
    odj_pipeline_node_t *pipe = s->bus_pipe ? *s->bus_pipe : nullptr;
    return pipe ? static_cast<odj_audio_buffer_node_state_t *>(pipe->state) : nullptr;
}

int pipe_channels(const odj_audio_record_node_state_t *s) {
    const odj_audio_buffer_node_state_t *p = pipe_state(s);
    return p && p->stereo_mode == ODJ_AUDIO_BUFFER_MONO ? 1 : 2;
}

float *buffer(odj_audio_record_node_state_t *s, int index) { return index ? s->back_buf : s->front_buf; }

// ---- Audio thread -------------------------------------------------------------------------------

// Hands the full current buffer over and moves to the other one, but only once the processing
// thread has written that one out (its flag down); until then the full buffer stays as it is.
bool hand_over(odj_audio_record_node_state_t *s, int cur) {
    // Acquire: the processing thread's reads of the other buffer end before it is filled again.
    if (s->buf_flush_cmd.load(std::memory_order_acquire)) return false;
    s->buf_count.store(0, std::memory_order_relaxed);
    s->cur_buf.store(1 - cur, std::memory_order_relaxed);
    // Last: the processing thread reads cur_buf after it has seen the flag.
    s->buf_flush_cmd.store(1, std::memory_order_release);
    return true;
}

void copy_block(odj_audio_record_node_state_t *s) {
    const odj_audio_buffer_node_state_t *p = pipe_state(s);
    const int frames = block_frames();
    if (!p || !p->buffer || p->sample_count < frames) return;
    // The take's time runs on whether or not the block finds room.
    s->sample_count.fetch_add(frames, std::memory_order_relaxed);
    int count = s->buf_count.load(std::memory_order_relaxed);
    int cur = s->cur_buf.load(std::memory_order_relaxed);
    if (count == ODJ_AUDIO_RECORD_BUFFER_BLOCKS) {
        // Both buffers wait for the disk: this block is lost, not the earlier ones.
        if (!hand_over(s, cur)) {
            s->lost_blocks.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        count = 0;
        cur = 1 - cur;
    }
    const int ch = s->channel_count;
    std::memcpy(buffer(s, cur) + size_t(count) * frames * ch, p->buffer, sizeof(float) * size_t(frames) * ch);
    s->buf_count.store(++count, std::memory_order_relaxed);
    if (count == ODJ_AUDIO_RECORD_BUFFER_BLOCKS) (void)hand_over(s, cur);  // else held full for the next block
}

void record_update_wait(odj_pipeline_node_t *node) {
    odj_error_state_t *errors = odj_error_state();
    errors->marker.store(ODJ_ERROR_MARKER_RECORD_UPDATE, std::memory_order_relaxed);
    odj_audio_record_node_state_t *s = odj_audio_record_node_state(node);
    s->in_block.store(true);
    if (s->status.load() == ODJ_AUDIO_RECORD_ACTIVE) copy_block(s);
    s->in_block.store(false, std::memory_order_release);
    errors->marker.store(ODJ_ERROR_MARKER_UNCLAIMED, std::memory_order_relaxed);
}

// ---- Processing thread --------------------------------------------------------------------------

int recording_counter() {
    const odj_setting_ptr setting(odj_setting_get(ODJ_SETTING_RECORDING_COUNTER));
    return setting ? setting->i_val : 0;
}

int after(int number) { return number < INT_MAX ? number + 1 : number; }

// The number the next take gets: the first free take name from the counter's next value on, and
// never a number this node gave already. The counter alone is not enough: a rebuilt settings
// database starts again at 0, and one that could not be written (or read) lags behind the takes.
int next_free_take(const odj_audio_record_node_state_t *s) {
    return odj_audio_record_first_free_take(std::max({1, after(recording_counter()), after(s->last_take_number)}));
}

// Keeps the take's number in the settings for the program's next start; the counter only grows.
// A write that fails is only logged: this node's own memory keeps the number from coming back.
void store_counter(int number) {
    int value = 0;
    odj_error_type_t rc = odj_setting_increment_int(ODJ_SETTING_RECORDING_COUNTER, &value);
    if (rc == ODJ_ERROR_OKAY && value < number) rc = odj_setting_set_int(ODJ_SETTING_RECORDING_COUNTER, number);
    if (rc != ODJ_ERROR_OKAY) odj_log(ODJ_LOG_RECORDING, ODJ_LOG_ERROR, "Record counter not stored");
}

void write_cache_header(odj_audio_record_node_state_t *s) {
    const record_wav_header_t h = odj_audio_record_cache_header(s->channel_count);
    if (std::fwrite(&h, sizeof h, 1, s->tmp_fp) != 1) s->cache_write_failed = true;
}

// Appends `blocks` blocks of buffer `index` to the cache; never more than a buffer holds.
void write_blocks(odj_audio_record_node_state_t *s, int index, int blocks) {
    if (blocks <= 0) return;
    if (blocks > ODJ_AUDIO_RECORD_BUFFER_BLOCKS) blocks = ODJ_AUDIO_RECORD_BUFFER_BLOCKS;
    const int ch = s->channel_count;
    const size_t floats = size_t(blocks) * block_frames() * ch;
    const size_t written = std::fwrite(buffer(s, index), sizeof(float), floats, s->tmp_fp);
    s->frames_written += int64_t(written) / ch;
    if (written != floats && !s->cache_write_failed) {
        s->cache_write_failed = true;
        odj_log(ODJ_LOG_RECORDING, ODJ_LOG_ERROR, "Record cache write failed");
    }
}

// Offers the line waiting for the notification hook; it waits on while another notification shows
// (the take's finish may still be on screen when its failure is known).
void offer_notice(odj_audio_record_node_state_t *s) {
    if (!s->notice_pending) return;
    const odj_audio_record_notify_hook_t hook = odj_pipeline_state().record_notify_hook.load();
    if (!hook || hook(s->notice)) s->notice_pending = false;
}

// Tells the performer about take `number`; the line replaces one not shown yet.
void tell(odj_audio_record_node_state_t *s, odj_audio_record_notice_t kind, int number) {
    odj_audio_record_put_notice(s->notice, sizeof s->notice, kind, number);
    s->notice_pending = true;
    offer_notice(s);
}

// The take is over (saved, dropped or failed): the node waits for the next, which may already
// have been asked for (and announced with the number it gets).
void settle(odj_audio_record_node_state_t *s) {
    s->next_take_number.store(next_free_take(s));
    s->status.store(ODJ_AUDIO_RECORD_INACTIVE);
    if (s->start_pending.exchange(false)) {
        auto idle = ODJ_AUDIO_RECORD_INACTIVE;
        s->status.compare_exchange_strong(idle, ODJ_AUDIO_RECORD_BEGIN);
    }
}

// A new file for every take. The old name is removed first rather than truncated: it may still be
// a second name of the last take (moved by a link), or a link leading elsewhere.
std::FILE *create_cache() {
    const std::string path = odj_path(ODJ_AUDIO_RECORD_CACHE_PATH);
    unlink(path.c_str());
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    std::FILE *f = fdopen(fd, "w");
    if (!f) close(fd);
    return f;
}

// Moves the audio of a take that could not be stored, still in the cache, to its name (or the next
// free one). False while that is refused.
bool keep_unsaved_take(odj_audio_record_node_state_t *s) {
    int number = s->unsaved_take;
    if (const int rc = odj_audio_record_place_cache(&number); rc != 0 && rc != ENOENT) {
        odj_log(ODJ_LOG_RECORDING, ODJ_LOG_ERROR, "Record cache still holds take %d: %s", s->unsaved_take,
                std::strerror(rc));
        return false;
    }
    s->last_take_number = std::max(s->last_take_number, number);
    s->unsaved_take = 0;
    return true;
}

// A take that cannot begin: the performer, who saw its name announced, is told.
void refuse_take(odj_audio_record_node_state_t *s, const char *why) {
    odj_log(ODJ_LOG_RECORDING, ODJ_LOG_ERROR, "%s", why);
    tell(s, ODJ_AUDIO_RECORD_NOTICE_NOT_SAVED, s->next_take_number.load());
    settle(s);
}

// Gives the take the number `from`, unless a file of that name came meanwhile. A later take is
// never announced with it.
int claim_take_number(odj_audio_record_node_state_t *s, int from) {
    const int number = odj_audio_record_first_free_take(from);
    s->take_number.store(number);
    s->last_take_number = number;
    if (s->next_take_number.load() <= number) s->next_take_number.store(after(number));
    return number;
}

// A cache this node does not hold (its own take not saved went to its name before, a dropped one
// was removed) was left by a take its program did not live to finish: killed, or the power cut.
// It is finished as a take of its own, as a finished take is, and the take asked for begins once
// that is done, as a start held behind any take being finished does. False when there is none.
bool finish_take_cut_short(odj_audio_record_node_state_t *s) {
    const int64_t frames = odj_audio_record_take_left_in_cache();
    if (frames <= 0) return false;
    // The number kept for it when the node was made, so that the take asked for keeps the one it
    // was announced with.
    const int number = claim_take_number(s, s->cut_take ? s->cut_take : s->next_take_number.load());
    s->cut_take = 0;
    odj_log(ODJ_LOG_RECORDING, ODJ_LOG_MSG, "Record cache holds a take cut short: finished as take %d", number);
    s->frames_written = frames;
    s->start_pending.store(true);
    s->status.store(ODJ_AUDIO_RECORD_PROCESSING);
    return true;
}

void begin_take(odj_audio_record_node_state_t *s) {
    odj_log(ODJ_LOG_RECORDING, ODJ_LOG_DEBUG, "Record Start");
    odj_fs_mkdir_p(odj_path(ODJ_AUDIO_RECORD_FOLDER).c_str());
    if (s->tmp_fp) std::fclose(s->tmp_fp);
    s->tmp_fp = nullptr;
    // The new cache replaces the old one: a take's audio still there goes to its name first.
    if (s->unsaved_take && !keep_unsaved_take(s)) {
        refuse_take(s, "Record cache holds a take not saved");
        return;
    }
    if (finish_take_cut_short(s)) return;
    s->tmp_fp = create_cache();
    if (!s->tmp_fp) {
        refuse_take(s, "Record cache cannot be created");
        return;
    }
    s->channel_count = pipe_channels(s);
    s->cache_write_failed = false;
    write_cache_header(s);
    s->sample_count.store(0);
    s->frames_written = 0;
    s->front_buf = s->buf_0;
    s->back_buf = s->buf_1;
    s->save_on_finish.store(0);
    std::memset(s->buf_0, 0, sizeof(float) * ODJ_AUDIO_RECORD_BUFFER_FLOATS);
    std::memset(s->buf_1, 0, sizeof(float) * ODJ_AUDIO_RECORD_BUFFER_FLOATS);
    s->cur_buf.store(0, std::memory_order_relaxed);
    s->buf_count.store(0, std::memory_order_relaxed);
    s->buf_flush_cmd.store(0, std::memory_order_relaxed);
    s->lost_blocks.store(0, std::memory_order_relaxed);
    // The counter is written when the take is stored: a settings write may wait for another
    // program, and this thread must be free to write the buffers as soon as the take runs.
    (void)claim_take_number(s, s->next_take_number.load());
    // Only this thread leaves BEGIN; the audio thread sees the reset buffers with ACTIVE.
    s->status.store(ODJ_AUDIO_RECORD_ACTIVE);
}

void write_full_buffer(odj_audio_record_node_state_t *s) {
    if (!s->buf_flush_cmd.load(std::memory_order_acquire)) return;
    write_blocks(s, 1 - s->cur_buf.load(std::memory_order_relaxed), ODJ_AUDIO_RECORD_BUFFER_BLOCKS);
    // Only now may the audio thread fill that buffer again (release: after the write's reads).
    s->buf_flush_cmd.store(0, std::memory_order_release);
}

// Writes what the take still holds: a full buffer not yet written, then the part-filled one.
void end_take(odj_audio_record_node_state_t *s) {
    // A block the audio thread began before it saw FINISH is finished first; after that it
    // leaves both buffers alone (it copies only while ACTIVE).
    for (int i = 0; s->in_block.load() && i < kBlockWaitPolls; ++i) odj_sleep_ns(kBlockWaitPollNs);
    if (!s->tmp_fp) {
        settle(s);
        return;
    }
    // The older buffer first: the current one may be full too, held while that one waited.
    write_full_buffer(s);
    write_blocks(s, s->cur_buf.load(std::memory_order_relaxed), s->buf_count.load(std::memory_order_acquire));
    if (const int64_t lost = s->lost_blocks.load(std::memory_order_relaxed); lost > 0)
        odj_log(ODJ_LOG_RECORDING, ODJ_LOG_ERROR, "Record lost %lld blocks: the cache was written too late",
                static_cast<long long>(lost));
    if (std::fclose(s->tmp_fp) != 0 && !s->cache_write_failed) {
        s->cache_write_failed = true;
        odj_log(ODJ_LOG_RECORDING, ODJ_LOG_ERROR, "Record cache write failed");
    }
    s->tmp_fp = nullptr;
    if (!s->save_on_finish.load() || s->frames_written == 0) {
        odj_log(ODJ_LOG_RECORDING, ODJ_LOG_DEBUG, "Record dropped");
        // Gone with its audio: a cache left behind would pass for a take cut short.
        unlink(odj_path(ODJ_AUDIO_RECORD_CACHE_PATH).c_str());
        settle(s);
        return;
    }
    s->status.store(ODJ_AUDIO_RECORD_PROCESSING);
}

void store_take(odj_audio_record_node_state_t *s) {
    const int announced = s->take_number.load();
    int number = announced;
    // A generation that finishes its takes its own way takes the cache as it is.
    const odj_audio_record_generation_t *generation = odj_pipeline_state().record_generation.load();
    const odj_audio_record_take_result_t result = generation && generation->finish
                                                      ? odj_audio_record_hand_over_take(generation->finish, &number)
                                                      : odj_audio_record_store_take(&number, s->frames_written);
    // A file of the take's name may have come meanwhile: then the take got a later number.
    s->take_number.store(number);
    s->last_take_number = std::max(s->last_take_number, number);
    store_counter(number);
    // When moving the cache was refused its audio stays there; the next take moves it before it
    // makes a new cache. Anything else that fails leaves the audio as the numbered take file: the
    // performer is told that number, the file browser shows the file, and no take gets the number
    // again (this node remembers it, and the file keeps later programs off it).
    if (result == ODJ_AUDIO_RECORD_TAKE_IN_CACHE) s->unsaved_take = number;
    if (result != ODJ_AUDIO_RECORD_TAKE_STORED && result != ODJ_AUDIO_RECORD_TAKE_HANDED_OVER) {
        odj_log(ODJ_LOG_RECORDING, ODJ_LOG_ERROR, "Record not saved");
        tell(s, ODJ_AUDIO_RECORD_NOTICE_NOT_SAVED, number);
    } else if (number != announced) {
        tell(s, ODJ_AUDIO_RECORD_NOTICE_TAKE, number);
    }
    settle(s);
}

void *record_thread_main(void *arg) {
    odj_sched_set_current(ODJ_SCHED_OTHER, 0, 0, "record");
    auto *node = static_cast<odj_pipeline_node_t *>(arg);
    odj_audio_record_node_state_t *s = odj_audio_record_node_state(node);
    while (!s->exit_thread.load()) odj_sleep_ns(odj_audio_record_thread_step(node));
    // The last touch of the node: deinit frees it once it sees this.
    s->thread_ended.store(true, std::memory_order_release);
    return nullptr;
}

void release_record(odj_audio_record_node_state_t *s) {
    if (s->thread_started.load()) {
        s->exit_thread.store(true);
        while (!s->thread_ended.load(std::memory_order_acquire)) odj_sleep_ns(kThreadEndPollNs);
    }
    if (s->tmp_fp) std::fclose(s->tmp_fp);
    std::free(s->buf_0);
    std::free(s->buf_1);
}

// ---- Control and UI threads ---------------------------------------------------------------------

void announce(int number) {
    const odj_audio_record_notify_hook_t hook = odj_pipeline_state().record_notify_hook.load();
    if (!hook) return;
    char line[40];
    odj_audio_record_put_notice(line, sizeof line, ODJ_AUDIO_RECORD_NOTICE_TAKE, number);
    (void)hook(line);  // a start or finish shown while another notification shows is not repeated
}

// True when a take was asked for (begun now or held); false when one already begins or runs.
bool request_start(odj_audio_record_node_state_t *s) {
    for (;;) {
        auto st = s->status.load();
        switch (st) {
        case ODJ_AUDIO_RECORD_BEGIN:
        case ODJ_AUDIO_RECORD_ACTIVE: return false;
        case ODJ_AUDIO_RECORD_FINISH:
        case ODJ_AUDIO_RECORD_PROCESSING:
            s->start_pending.store(true);
            st = s->status.load();
            if (st == ODJ_AUDIO_RECORD_FINISH || st == ODJ_AUDIO_RECORD_PROCESSING) return true;
            // The take settled meanwhile. The processing thread either took the flag (and began
            // the take) or did not see it: then take it back and begin here.
            if (!s->start_pending.exchange(false)) return true;
            break;
        default:
            if (s->status.compare_exchange_strong(st, ODJ_AUDIO_RECORD_BEGIN)) return true;
            break;
        }
    }
}

}  // namespace

record_wav_header_t odj_audio_record_cache_header(int channels) {
    const auto ch = uint16_t(channels);
    record_wav_header_t h{};
    std::memcpy(h.chunk_id, "RIFF", 4);
    h.chunk_size = sizeof h;
    std::memcpy(h.format, "WAVE", 4);
    std::memcpy(h.subchunk_1_id, "fmt ", 4);
    h.subchunk_1_size = 16;
    h.audio_format = 3;
    h.num_channels = ch;
    h.sample_rate = kSampleRate;
    h.byte_rate = kSampleRate * sizeof(float) * ch;
    h.block_align = uint16_t(sizeof(float) * ch);
    h.bits_per_sample = 32;
    std::memcpy(h.subchunk_2_id, "data", 4);
    h.subchunk_2_size = 0;
    return h;
}

void odj_audio_record_put_take_title(char *dest, size_t size, int number) {
    std::snprintf(dest, size, "recording_%03d", number);
}

void odj_audio_record_put_notice(char *dest, size_t size, odj_audio_record_notice_t kind, int number) {
    // Measured on the notification (ODJ_FONT_6): "recording_2147483647 not saved", the longest
    // there can be, is 128 pixels wide, the whole screen.
    const bool saved = kind != ODJ_AUDIO_RECORD_NOTICE_NOT_SAVED;
    std::snprintf(dest, size, saved ? "recording_%03d.wav" : "recording_%03d not saved", number);
}

odj_pipeline_node_t *odj_new_audio_record_node(odj_pipeline_node_t *const *bus_pipe) {
    odj_pipeline_node_t *node = odj_new_pipeline_node_with_state<odj_audio_record_node_state_t, release_record>();
    if (!node) return nullptr;
    odj_audio_record_node_state_t *s = odj_audio_record_node_state(node);
    s->status.store(ODJ_AUDIO_RECORD_INIT);
    s->bus_pipe = bus_pipe;
    s->channel_count = 2;
    s->buf_0 = static_cast<float *>(std::calloc(ODJ_AUDIO_RECORD_BUFFER_FLOATS, sizeof(float)));
    s->buf_1 = static_cast<float *>(std::calloc(ODJ_AUDIO_RECORD_BUFFER_FLOATS, sizeof(float)));
    if (!s->buf_0 || !s->buf_1) {
        node->deinit(node);
        return nullptr;
    }
    s->front_buf = s->buf_0;
    s->back_buf = s->buf_1;
    int next = next_free_take(s);
    // A take cut short waits in the cache for the next take to begin: it keeps the first free number.
    if (odj_audio_record_take_left_in_cache() > 0) {
        s->cut_take = next;
        next = odj_audio_record_first_free_take(after(next));
    }
    s->next_take_number.store(next);
    node->update_wait = record_update_wait;
    const odj_audio_record_generation_t *generation = odj_pipeline_state().record_generation.load();
    if (generation && generation->resume) generation->resume();
    if (const odj_audio_record_thread_launcher_t launch = odj_pipeline_test_hooks().record_thread_launcher.load()) {
        s->thread_started.store(true);
        if (launch(record_thread_main, node) != 0) {
            s->thread_started.store(false);
            odj_log(ODJ_LOG_RECORDING, ODJ_LOG_ERROR, "Record thread not started");
        }
    }
    return node;
}

void odj_new_audio_record_capture(odj_pipeline_node_t *node, bool notify) {
    odj_audio_record_node_state_t *s = odj_audio_record_node_state(node);
    if (!s || !request_start(s)) return;
    if (notify) announce(s->next_take_number.load());
}

void odj_finish_audio_record_capture(odj_pipeline_node_t *node, bool save, bool notify) {
    odj_audio_record_node_state_t *s = odj_audio_record_node_state(node);
    if (!s || s->status.load() != ODJ_AUDIO_RECORD_ACTIVE) return;
    s->save_on_finish.store(save ? 1 : 0);
    auto active = ODJ_AUDIO_RECORD_ACTIVE;
    if (!s->status.compare_exchange_strong(active, ODJ_AUDIO_RECORD_FINISH)) return;
    s->sample_count.store(0);
    if (notify) announce(s->take_number.load());
}

void odj_audio_record_put_capture_time(odj_pipeline_node_t *node, char *text, size_t size) {
    if (!text || size == 0) return;
    const odj_audio_record_node_state_t *s = odj_audio_record_node_state(node);
    const double x = s ? double(s->sample_count.load(std::memory_order_relaxed)) / kSampleRate : 0.0;
    const double minutes = std::trunc(x / 60.0);
    std::snprintf(text, size, "%d:%02d:%02d", int(std::trunc(x / 3600.0)), int(minutes) % 60,
                  int(std::trunc(x - minutes * 60.0)));
}

void odj_audio_record_toggle(odj_pipeline_node_t *node) {
    const odj_audio_record_node_state_t *s = odj_audio_record_node_state(node);
    if (!s) return;
    if (s->status.load() == ODJ_AUDIO_RECORD_ACTIVE) {
        odj_finish_audio_record_capture(node, true, true);
    } else {
        odj_new_audio_record_capture(node, true);
    }
}

void odj_audio_record_finish_before_exit(odj_pipeline_node_t *node) {
    odj_audio_record_node_state_t *s = odj_audio_record_node_state(node);
    if (!s) return;
    const bool thread_runs = s->thread_started.load() && !s->thread_ended.load(std::memory_order_acquire);
    for (;;) {
        s->start_pending.store(false);
        const odj_audio_record_node_status_t status = s->status.load();
        if (status == ODJ_AUDIO_RECORD_INIT || status == ODJ_AUDIO_RECORD_INACTIVE) break;
        // A take that begins is let begin, then finished with what it holds.
        if (status == ODJ_AUDIO_RECORD_ACTIVE) odj_finish_audio_record_capture(node, true, true);
        if (thread_runs)
            odj_sleep_ns(kTakeStoredPollNs);
        else
            (void)odj_audio_record_thread_step(node);
    }
    const odj_audio_record_generation_t *generation = odj_pipeline_state().record_generation.load();
    if (generation && generation->wait) generation->wait();
}

uint64_t odj_audio_record_thread_step(odj_pipeline_node_t *node) {
    odj_audio_record_node_state_t *s = odj_audio_record_node_state(node);
    if (!s) return kIdleSleepNs;
    offer_notice(s);
    switch (s->status.load()) {
    case ODJ_AUDIO_RECORD_BEGIN: begin_take(s); break;
    case ODJ_AUDIO_RECORD_ACTIVE: write_full_buffer(s); break;
    case ODJ_AUDIO_RECORD_FINISH: end_take(s); break;
    case ODJ_AUDIO_RECORD_PROCESSING: store_take(s); break;
    default: break;
    }
    return s->status.load() == ODJ_AUDIO_RECORD_ACTIVE ? kActiveSleepNs : kIdleSleepNs;
}

void odj_audio_record_set_notify_hook(odj_audio_record_notify_hook_t hook) {
    odj_pipeline_state().record_notify_hook.store(hook);
}

void odj_audio_record_set_generation(const odj_audio_record_generation_t *generation) {
    odj_pipeline_state().record_generation.store(generation);
}
