/*
 * Captures audio from an ALSA PCM behind the odj_usb_capture_source interface, unless a test hook
 * supplies another source. Calls go in order: open, hw_params_any, the setters, apply_hw_params,
 * then prepare, and after that wait_ready and read. All of them share one PCM handle, and a call
 * made before the handle or parameter set it needs exists returns -EBADFD instead of reaching
 * ALSA.
 */
#include "oxeldj/signal/pipeline/node/audio/io/odj_usb_capture_source.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <cerrno>
#include <new>

#include "oxeldj/signal/pipeline/odj_pipeline_test_hooks.h"

namespace {

class alsa_capture_source final : public odj_usb_capture_source {
public:
    ~alsa_capture_source() override { close(); }

    int open(const char *name) override {
        // Reopening releases the earlier handle first, which would otherwise leak when pcm_ is
        // overwritten.
        close();
        return snd_pcm_open(&pcm_, name, SND_PCM_STREAM_CAPTURE, 0);
    }

    int hw_params_any() override {
        if (!pcm_) return -EBADFD;
        // A repeated call starts from a fresh parameter set, so limits set earlier do not carry
        // over.
        free_params();
        if (int err = snd_pcm_hw_params_malloc(&params_); err < 0) return err;
        return snd_pcm_hw_params_any(pcm_, params_);
    }
    int set_access_rw_interleaved() override {
        return params_ ? snd_pcm_hw_params_set_access(pcm_, params_, SND_PCM_ACCESS_RW_INTERLEAVED) : -EBADFD;
    }
    int set_format_s16_le() override {
        return params_ ? snd_pcm_hw_params_set_format(pcm_, params_, SND_PCM_FORMAT_S16_LE) : -EBADFD;
    }
    int set_channels(unsigned channels) override {
        return params_ ? snd_pcm_hw_params_set_channels(pcm_, params_, channels) : -EBADFD;
    }
    int set_rate_exact(unsigned rate) override {
        // The final 0 demands the exact rate: asking 44100 of a device that only runs at 48000
        // fails rather than rounding.
        return params_ ? snd_pcm_hw_params_set_rate(pcm_, params_, rate, 0) : -EBADFD;
    }
    int set_buffer_size(unsigned long frames) override {
        return params_ ? snd_pcm_hw_params_set_buffer_size(pcm_, params_, frames) : -EBADFD;
    }
    int set_period_size(unsigned long frames, int dir) override {
        return params_ ? snd_pcm_hw_params_set_period_size(pcm_, params_, frames, dir) : -EBADFD;
    }
    int apply_hw_params() override {
        if (!params_) return -EBADFD;
        const int err = snd_pcm_hw_params(pcm_, params_);
        // Freed on failure too, so after either result the setters return -EBADFD until
        // hw_params_any is called again.
        free_params();
        return err;
    }

    int add_period_handler(void (*handler)(void *ctx), void *ctx) override {
        if (!pcm_) return -EBADFD;
        // Stored before registering, so on_period finds both once it can fire.
        handler_ = handler;
        ctx_ = ctx;
        return snd_async_add_pcm_handler(&async_, pcm_, on_period, this);
    }

    // A capture stream only delivers periods once started, and the period handler only fires
    // while it runs: preparing starts it at once, so that both the first wait and the recovery
    // after an overrun have periods to wait for.
    int prepare() override {
        if (!pcm_) return -EBADFD;
        if (int err = snd_pcm_prepare(pcm_); err < 0) return err;
        return snd_pcm_start(pcm_);
    }
    // Returns 1 when frames are ready, 0 on timeout and a negative error code otherwise.
    int wait_ready(int timeout_ms) override { return pcm_ ? snd_pcm_wait(pcm_, timeout_ms) : -EBADFD; }
    long read(void *buf, unsigned long frames) override {
        // Counts are in frames, not bytes; a negative result is an error, such as -EPIPE after an
        // overrun.
        return pcm_ ? long(snd_pcm_readi(pcm_, buf, frames)) : -EBADFD;
    }
    const char *error_text(int err) override { return snd_strerror(err); }

    void close() override {
        free_params();
        if (!pcm_) return;
        // Closing the PCM removes its asynchronous handler too.
        snd_pcm_close(pcm_);
        pcm_ = nullptr;
        async_ = nullptr;
    }

private:
    // ALSA calls this from a signal handler, so handler_ must keep to async-signal-safe work.
    static void on_period(snd_async_handler_t *h) {
        auto *self = static_cast<alsa_capture_source *>(snd_async_handler_get_callback_private(h));
        if (self && self->handler_) self->handler_(self->ctx_);
    }
    void free_params() {
        if (params_) snd_pcm_hw_params_free(params_);
        params_ = nullptr;
    }

    snd_pcm_t *pcm_ = nullptr;
    snd_pcm_hw_params_t *params_ = nullptr;
    snd_async_handler_t *async_ = nullptr;
    void (*handler_)(void *) = nullptr;
    void *ctx_ = nullptr;
};

}  // namespace

odj_usb_capture_source_ptr odj_new_alsa_capture_source() {
    // Yields a null pointer when memory runs out.
    return odj_usb_capture_source_ptr(new (std::nothrow) alsa_capture_source());
}

odj_usb_capture_source_ptr odj_usb_new_capture_source() {
    if (auto factory = odj_pipeline_test_hooks().usb_capture_source_factory.load(std::memory_order_acquire))
        return factory();
    return odj_new_alsa_capture_source();
}
