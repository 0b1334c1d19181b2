#include "oxeldj/signal/pipeline/node/audio/io/odj_io_usb_node.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "oxeldj/system/odj_rt_print.h"

namespace {

constexpr uint32_t kBlock = ODJ_IO_USB_BLOCK_FRAMES;
constexpr uint32_t kBufferFrames = 1024;  // the node's buffer nodes and the capture's ALSA buffer
constexpr unsigned kRate = 44100;
constexpr unsigned kCaptureChannels = 1;
constexpr float kSampleScale = 32767.0f;
// An overrun while the stream starts is retried this many times in all; anything else gives up,
// so a device that went away costs the audio thread at most a few waits.
constexpr int kStartTries = 4;

// The handler may run in a signal's context, interrupting the audio thread: what it shares with
// the thread must never need a lock.
static_assert(std::atomic<uintptr_t>::is_always_lock_free);
static_assert(std::atomic<uint8_t>::is_always_lock_free);
static_assert(std::atomic<odj_io_usb_node_phase_t>::is_always_lock_free);
static_assert(alignof(int16_t) > 1, "the low bit of a block's address marks it new");

struct period_choice {
    unsigned long frames;
    uint32_t count;
    int dir;
};
// The buffer is always 1024 frames; smaller periods are the fallbacks of devices that refuse 512.
constexpr period_choice kPeriods[] = {{512, 2, -1}, {256, 4, 0}, {128, 8, 0}, {64, 16, 0}};
static_assert(kBlock % kPeriods[std::size(kPeriods) - 1].frames == 0);

[[gnu::format(printf, 1, 2)]] void usb_log(const char *fmt, ...) {
    char line[256];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    odj_rt_printf("USB IO Log: %s\n", line);
}

// A step of the set-up: logs `failed` when the device refuses it.
bool accepted(int err, const char *failed) {
    if (err < 0) usb_log("%s", failed);
    return err >= 0;
}

void release_state(odj_io_usb_node_state_t *s) {
    // The source goes first: closing it removes the period handler, which writes the blocks.
    if (s->pcm_in_handle) s->pcm_in_handle->close();
    s->pcm_in_handle.reset();
    s->capture_available.store(0, std::memory_order_relaxed);
    for (int16_t **b : {&s->capture_buf_0, &s->capture_buf_1, &s->capture_buf_2}) {
        std::free(*b);
        *b = nullptr;
    }
    s->capture_buf = s->capture_front = nullptr;
    s->capture_ready.store(0, std::memory_order_relaxed);
    for (odj_pipeline_node_t **n : {&s->own_out_buffer, &s->own_in_buffer}) {
        if (*n) (*n)->deinit(*n);
        *n = nullptr;
    }
    s->soundcard_out_buffer = s->soundcard_in_buffer = nullptr;
}

// Sets the parameters in order, trying the period sizes from the largest; records what was set.
bool configure_capture(odj_usb_capture_source &src, odj_io_usb_node_state_t *s) {
    if (!accepted(src.hw_params_any(), "snd_pcm_hw_params_any failed")) return false;
    if (!accepted(src.set_access_rw_interleaved(), "snd_pcm_hw_params_set_access failed")) return false;
    if (!accepted(src.set_format_s16_le(), "snd_pcm_hw_params_set_format failed")) return false;
    usb_log("snd_pcm_hw_params_set_format: SND_PCM_FORMAT_S16_LE");
    if (!accepted(src.set_channels(kCaptureChannels), "snd_pcm_hw_params_set_channels failed")) return false;
    usb_log("snd_pcm_hw_params_set_channels: %u", kCaptureChannels);
    if (!accepted(src.set_rate_exact(kRate), "snd_pcm_hw_params_set_rate failed")) return false;
    if (!accepted(src.set_buffer_size(kBufferFrames), "snd_pcm_hw_params_set_buffer_size failed")) return false;
    usb_log("snd_pcm_hw_params_set_buffer_size: %d", int(kBufferFrames));
    const period_choice *period = std::find_if(std::begin(kPeriods), std::end(kPeriods), [&](const period_choice &p) {
        return src.set_period_size(p.frames, p.dir) >= 0;
    });
    if (!accepted(period == std::end(kPeriods) ? -EINVAL : 0, "snd_pcm_hw_params_set_period_size failed")) return false;
    usb_log("snd_pcm_hw_params_set_period_size: %d", int(period->frames));
    if (!accepted(src.apply_hw_params(), "snd_pcm_hw_params failed")) return false;
    s->capture_fmt = SND_PCM_FORMAT_S16_LE;
    s->capture_chan_count = kCaptureChannels;
    s->capture_rate = kRate;
    s->buffer_len = kBufferFrames;
    s->period_len = uint32_t(period->frames);
    s->period_count = period->count;
    return true;
}

void open_capture(odj_pipeline_node_t *node, odj_io_usb_node_state_t *s, const odj_usb_device_t *device) {
    usb_log("Reading Capture Device");
    // Not streaming yet, so no handler can be using an old source.
    if (s->pcm_in_handle) s->pcm_in_handle->close();
    s->pcm_in_handle.reset();
    char name[8 + sizeof device->snd_card_capture_name];
    std::snprintf(name, sizeof name, "plug%.*s", int(sizeof device->snd_card_capture_name),
                  device->snd_card_capture_name);
    usb_log("pcm pre: %p\n", static_cast<void *>(s->pcm_in_handle.get()));
    odj_usb_capture_source_ptr src = odj_usb_new_capture_source();
    const bool opened = src && src->open(name) >= 0;
    usb_log("pcm post: %p\n", opened ? static_cast<void *>(src.get()) : nullptr);
    if (!opened) {
        usb_log("snd_pcm_open failed");
        return;
    }
    bool ok = configure_capture(*src, s);
    if (ok) {
        usb_log("Adding PCM callback to Capture Device");
        ok = accepted(src->add_period_handler(odj_io_usb_period_handler, node), "snd_async_add_pcm_handler failed");
    }
    if (!ok) {
        src->close();
        return;
    }
    s->pcm_callback = odj_io_usb_period_handler;
    s->pcm_in_handle = std::move(src);
    s->capture_available.store(1, std::memory_order_relaxed);
}

// The first read starts the capture. Its period only primes the stream: blocks are assembled by
// the handler alone. False when the device gives no period in time or fails.
bool first_read(odj_io_usb_node_state_t *s) {
    odj_usb_capture_source &src = *s->pcm_in_handle;
    const int timeout_ms = int((2 * uint64_t(s->period_len) * 1000 + kRate - 1) / kRate);
    for (int tries = 1;; ++tries) {
        const int ready = src.wait_ready(timeout_ms);
        if (ready == 0) {
            usb_log("no capture period within %d ms", timeout_ms);
            return false;
        }
        const long got = ready > 0 ? src.read(s->capture_buf, s->period_len) : ready;
        if (got >= 0) return true;
        if (got != -EPIPE) {
            usb_log("capture read failed: %s", src.error_text(int(got)));
            return false;
        }
        usb_log("pcmreturn: %s In buffer overrun\n", src.error_text(int(got)));
        if (tries == kStartTries) {
            usb_log("capture overran %d times while starting", tries);
            return false;
        }
        src.prepare();
    }
}

bool start_capture(odj_io_usb_node_state_t *s) {
    // A block must take a whole period beyond the frames that complete it.
    if (s->capture_chan_count == 0 || s->period_len == 0 || s->buffer_len < kBlock + s->period_len) {
        usb_log("capture parameters unusable");
        return false;
    }
    const size_t samples = size_t(s->capture_chan_count) * s->buffer_len;
    for (int16_t **b : {&s->capture_buf_0, &s->capture_buf_1, &s->capture_buf_2}) {
        if (!*b) *b = static_cast<int16_t *>(std::calloc(samples, sizeof(int16_t)));
        if (!*b) {
            usb_log("capture buffers could not be allocated");
            return false;
        }
    }
    s->capture_buf = s->capture_buf_0;
    s->capture_fill = 0;
    s->capture_front = s->capture_buf_1;
    s->capture_ready.store(reinterpret_cast<uintptr_t>(s->capture_buf_2), std::memory_order_relaxed);
    usb_log("cap_0:%p cap_1:%p cap:%p\n", static_cast<void *>(s->capture_buf_0), static_cast<void *>(s->capture_buf_1),
            static_cast<void *>(s->capture_buf));
    usb_log("starting in_handle");
    const int err = s->pcm_in_handle->prepare();
    usb_log("prepare result: %s\n", s->pcm_in_handle->error_text(err));
    return err >= 0 && first_read(s);
}

// The handler's side of the triple buffer: the whole block goes to the middle, marked new, and the
// handler continues in the block it got back, carrying over frames read past the block's end.
void hand_over_block(odj_io_usb_node_state_t *s) {
    const uintptr_t prev =
        s->capture_ready.exchange(reinterpret_cast<uintptr_t>(s->capture_buf) | 1, std::memory_order_acq_rel);
    int16_t *next = reinterpret_cast<int16_t *>(prev & ~uintptr_t(1));
    const uint32_t extra = s->capture_fill - kBlock;
    const size_t chans = s->capture_chan_count;
    std::memcpy(next, s->capture_buf + kBlock * chans, extra * chans * sizeof(int16_t));
    s->capture_buf = next;
    s->capture_fill = extra;
}

// The audio thread's side: the newest completed block, or null when none came since the last take.
const int16_t *take_block(odj_io_usb_node_state_t *s) {
    if (!s->capture_front || !s->capture_available.load(std::memory_order_relaxed)) return nullptr;
    if (!(s->capture_ready.load(std::memory_order_relaxed) & 1)) return nullptr;
    // Only the handler sets the mark, so it is still set here, on this block or a newer one.
    const uintptr_t prev =
        s->capture_ready.exchange(reinterpret_cast<uintptr_t>(s->capture_front), std::memory_order_acq_rel);
    s->capture_front = reinterpret_cast<int16_t *>(prev & ~uintptr_t(1));
    return s->capture_front;
}

}  // namespace

odj_pipeline_node_t *odj_new_io_usb_node() {
    odj_pipeline_node_t *node = odj_new_pipeline_node_with_state<odj_io_usb_node_state_t, release_state>();
    if (!node) return nullptr;
    odj_io_usb_node_state_t *s = odj_io_usb_node_state(node);
    s->own_out_buffer = odj_new_audio_buffer_node(kBufferFrames, ODJ_AUDIO_BUFFER_STEREO);
    s->own_in_buffer = odj_new_audio_buffer_node(kBufferFrames, ODJ_AUDIO_BUFFER_STEREO);
    if (!s->own_out_buffer || !s->own_in_buffer) {
        node->deinit(node);
        return nullptr;
    }
    s->soundcard_out_buffer = s->own_out_buffer;
    s->soundcard_in_buffer = s->own_in_buffer;
    s->phase.store(ODJ_IO_USB_NODE_PHASE_INIT, std::memory_order_release);
    return node;
}

odj_error_type_t odj_io_usb_configure(odj_pipeline_node_t *) { return ODJ_ERROR_OKAY; }
void odj_usb_io_push_samples(odj_pipeline_node_t *) {}
void odj_io_usb_alsa_bringup(odj_pipeline_node_t *) {}
void odj_io_usb_alsa_teardown(odj_pipeline_node_t *) {}

void odj_io_usb_discover_hwparams(odj_pipeline_node_t *node, const odj_usb_device_t *device) {
    usb_log("## odj_io_usb_discover_hwparams ##");
    odj_io_usb_node_state_t *s = odj_io_usb_node_state(node);
    if (!s) return;
    // Once streaming, the handler uses the source: replacing it then would close it under the handler.
    const odj_io_usb_node_phase_t phase = s->phase.load(std::memory_order_acquire);
    if (phase != ODJ_IO_USB_NODE_PHASE_INIT && phase != ODJ_IO_USB_NODE_PHASE_READY) return;
    s->capture_available.store(0, std::memory_order_relaxed);
    s->playback_available = 0;
    if (device && device->has_audio_in) open_capture(node, s, device);
    // Publishes the handle and the parameters to the audio thread.
    s->phase.store(ODJ_IO_USB_NODE_PHASE_READY, std::memory_order_release);
}

void odj_io_usb_alsa_start(odj_pipeline_node_t *node) {
    odj_io_usb_node_state_t *s = odj_io_usb_node_state(node);
    if (!s || s->phase.load(std::memory_order_acquire) != ODJ_IO_USB_NODE_PHASE_READY) return;
    usb_log("odj_io_usb_alsa_start");
    if (s->capture_available.load(std::memory_order_relaxed) && !start_capture(s))
        s->capture_available.store(0, std::memory_order_relaxed);
    // RUNNING comes last: the handler may fire as soon as the stream starts, and stays idle until
    // this store publishes the blocks to it.
    s->phase.store(ODJ_IO_USB_NODE_PHASE_RUNNING, std::memory_order_release);
}

void odj_io_usb_period_handler(void *node) {
    odj_io_usb_node_state_t *s = odj_io_usb_node_state(static_cast<odj_pipeline_node_t *>(node));
    if (!s || s->phase.load(std::memory_order_acquire) != ODJ_IO_USB_NODE_PHASE_RUNNING) return;
    if (!s->capture_available.load(std::memory_order_relaxed)) return;
    odj_usb_capture_source *src = s->pcm_in_handle.get();
    // The blocks hold 16-bit samples: any other format would overrun them.
    if (!src || !s->capture_buf || s->capture_fmt != SND_PCM_FORMAT_S16_LE) return;
    const uint32_t room = s->buffer_len - s->capture_fill;
    const long got =
        src->read(s->capture_buf + size_t(s->capture_fill) * s->capture_chan_count, std::min(s->period_len, room));
    if (got == -EPIPE) {
        src->prepare();
        return;
    }
    if (got == -ENODEV) {
        s->capture_available.store(0, std::memory_order_relaxed);
        return;
    }
    if (got <= 0) return;
    s->capture_fill += uint32_t(std::min<long>(got, room));
    if (s->capture_fill >= kBlock) hand_over_block(s);
}

odj_error_type_t odj_usb_io_pull_samples(odj_pipeline_node_t *node) {
    odj_io_usb_node_state_t *s = odj_io_usb_node_state(node);
    if (!s || !s->soundcard_in_buffer) return ODJ_ERROR_OKAY;
    auto *in = static_cast<odj_audio_buffer_node_state_t *>(s->soundcard_in_buffer->state);
    if (!in || !in->buffer) return ODJ_ERROR_OKAY;
    float *out = in->buffer;
    const uint32_t frames = std::min(kBlock, uint32_t(std::max(in->sample_count, 0)));
    const int16_t *block = take_block(s);
    if (!block) {
        std::fill_n(out, 2 * size_t(frames), 0.0f);
        return ODJ_ERROR_OKAY;
    }
    // A mono capture feeds both sides; of more channels, the first two are left and right.
    const size_t chans = s->capture_chan_count;
    const size_t right = chans > 1 ? 1 : 0;
    for (uint32_t i = 0; i < frames; ++i) {
        out[2 * i] = float(block[i * chans]) / kSampleScale;
        out[2 * i + 1] = float(block[i * chans + right]) / kSampleScale;
    }
    return ODJ_ERROR_OKAY;
}
