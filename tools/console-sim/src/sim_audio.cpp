#include "sim_audio.h"

#include <alsa/asoundlib.h>
#include <pthread.h>
#include <sched.h>

#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

// The sound library prints lines of its own (several on a PC without a sound card) before SDL reports
// that the output cannot be opened; the simulator's own line says it once, and what it does then.
void alsa_quiet(const char *, int, const char *, int, const char *, ...) {}

}  // namespace

SimAudio::SimAudio(const SimWindows &w, SimLockstep *lockstep) : w_(w), lockstep_(lockstep) {
    if (lockstep_) m7_.emplace(*lockstep_);
}

SimAudio::~SimAudio() { stop(); }

bool SimAudio::set_input(const std::string &wav_path) { return sim_wav_read(wav_path, input_); }

bool SimAudio::set_output_file(const std::string &wav_path) {
    to_file_ = out_file_.open(wav_path);
    if (!to_file_) std::fprintf(stderr, "console-sim: cannot write %s\n", wav_path.c_str());
    return to_file_;
}

bool SimAudio::set_output_2_file(const std::string &wav_path) {
    to_file_2_ = out_2_file_.open(wav_path);
    if (!to_file_2_) std::fprintf(stderr, "console-sim: cannot write %s\n", wav_path.c_str());
    return to_file_2_;
}

bool SimAudio::answer_requests() {
    auto take = [](int32_t &flag) {
        auto f = std::atomic_ref<int32_t>(flag);
        return f.load(std::memory_order_relaxed) != 0 && f.exchange(0, std::memory_order_acq_rel) != 0;
    };
    auto running = odj_shared_ref(w_.audio_state->running);
    // Both raised since the last look (once a block) is a restart: the stop came first.
    if (take(w_.msg->deactivate_audio_req)) running.store(0, std::memory_order_relaxed);
    if (take(w_.msg->activate_audio_req)) running.store(1, std::memory_order_relaxed);
    take(w_.msg->update_audio_cfg_req);  // the configuration bytes are read as they are
    return running.load(std::memory_order_relaxed) != 0;
}

bool SimAudio::running() const { return odj_shared_ref(w_.audio_state->running).load(std::memory_order_relaxed) != 0; }

void SimAudio::cycle() {
    const bool audio_on = answer_requests();
    int frames = sim_audio_block_frames(w_);
    block_len_ = frames;
    block_pos_ = 0;
    if (!audio_on) {
        // Audio is off until the Linux side asks for it: the codec keeps time and plays silence.
        std::memset(block_, 0, sizeof(int32_t) * 2 * size_t(frames));
        if (to_file_) out_file_.write(block_, frames);
        if (to_file_2_) out_2_file_.write(block_, frames);
        return;
    }
    // What the Linux side wrote for the block that is due now.
    for (int i = 0; i < frames; ++i) {
        std::memcpy(&block_[2 * i], &w_.dac[i].slot[ODJ_M7_DAC_SLOT_OUT_1_LEFT], 2 * sizeof(int32_t));
        std::memcpy(&block_2_[2 * i], &w_.dac[i].slot[ODJ_M7_DAC_SLOT_OUT_2_LEFT], 2 * sizeof(int32_t));
    }
    if (to_file_) out_file_.write(block_, frames);
    if (to_file_2_) out_2_file_.write(block_2_, frames);
    // The codec's 24-bit samples in the upper bits of the slots.
    for (int i = 0; i < frames; ++i) {
        int32_t l = 0, r = 0;
        if (input_pos_ + 1 < input_.size()) {
            l = input_[input_pos_++];
            r = input_[input_pos_++];
        }
        odj_m7_adc_frame_t f{};
        f.slot[ODJ_M7_ADC_SLOT_IN_1_LEFT] = int32_t(uint32_t(l) & 0xFFFFFF00u);
        f.slot[ODJ_M7_ADC_SLOT_IN_1_RIGHT] = int32_t(uint32_t(r) & 0xFFFFFF00u);
        std::memcpy(&w_.adc[i], &f, sizeof f);
    }
    if (odj_shared_ref(w_.audio_state->cycle_ready).load(std::memory_order_acquire) != 0 && counting_.load())
        missed_.fetch_add(1);
    odj_shared_audio_raise_cycle_ready(w_.audio_state);
    cycles_.fetch_add(1);
}

void SimAudio::lockstep_loop() {
    bool on = false;
    // The codec keeps time from the start, whether audio runs or not: the requests are looked at
    // once a block.
    for (uint64_t due = lockstep_->now_ns(); running_.load(std::memory_order_relaxed);) {
        if (!m7_->sleep_until(due)) break;
        if (answer_requests() != on) {
            // A start (or restart) begins a new timeline; a flag the stopped program left up is
            // no longer owed.
            on = !on;
            odj_shared_ref(w_.audio_state->cycle_ready).store(0, std::memory_order_relaxed);
        }
        if (on) cycle();
        due += sim_audio_block_ns(sim_audio_block_frames(w_));
        // A poller of the program waits for this (it would find nothing before).
        w_.panel->audio_next_ns.store(on ? due : 0, std::memory_order_release);
    }
}

void SimAudio::sdl_callback(void *self, Uint8 *stream, int len) {
    auto *a = static_cast<SimAudio *>(self);
    auto *out = reinterpret_cast<int32_t *>(stream);
    int frames = len / int(2 * sizeof(int32_t));
    while (frames > 0) {
        if (a->block_pos_ == a->block_len_) a->cycle();
        int n = std::min(frames, a->block_len_ - a->block_pos_);
        std::memcpy(out, &a->block_[2 * a->block_pos_], size_t(n) * 2 * sizeof(int32_t));
        out += 2 * n;
        frames -= n;
        a->block_pos_ += n;
    }
}

void SimAudio::start(bool play) {
    running_ = true;
    if (lockstep_) {
        timer_ = std::thread([this] { lockstep_loop(); });
        return;
    }
    if (play && !to_file_) (void)snd_lib_error_set_handler(alsa_quiet);
    if (play && !to_file_ && SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        SDL_AudioSpec want{}, have{};
        want.freq = ODJ_M7_AUDIO_SAMPLE_RATE;
        want.format = AUDIO_S32SYS;
        want.channels = 2;
        want.samples = ODJ_M7_AUDIO_BLOCK_FRAMES;
        want.callback = sdl_callback;
        want.userdata = this;
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (device_) {
            SDL_PauseAudioDevice(device_, 0);
            return;
        }
        std::fprintf(stderr, "console-sim: no sound output (%s); audio runs on a timer\n", SDL_GetError());
    }
    timer_ = std::thread([this] {
        // The M7 is a real-time processor of its own: the stand-in's clock asks for real-time
        // scheduling (refused without the right, and then a loaded PC may wake it late).
        sched_param param{};
        param.sched_priority = sched_get_priority_max(SCHED_FIFO);
        (void)pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
        auto next = std::chrono::steady_clock::now();
        while (running_.load(std::memory_order_relaxed)) {
            cycle();
            // The block length is the program's to set: read afresh each cycle.
            const auto period = std::chrono::nanoseconds(sim_audio_block_ns(block_len_));
            next += period;
            // Woken more than a block late, the clock starts again from now rather than raise the
            // blocks it owes back to back: those would count against the program.
            const auto now = std::chrono::steady_clock::now();
            if (now > next + period) next = now;
            std::this_thread::sleep_until(next);
        }
    });
}

void SimAudio::stop() {
    running_ = false;
    if (device_) {
        SDL_CloseAudioDevice(device_);
        device_ = 0;
    }
    if (timer_.joinable()) timer_.join();
    out_file_.close();
}
