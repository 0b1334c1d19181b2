// The DJ deck: its construction, its life cycle (stepped by the deck manager), its pipeline thread
// and the hand-over of each block to the mixer.
//
// Life cycle, one status per manager step: NEW, MAKE_PIPELINE (the nodes), WAIT_THREAD_AVAIL (the
// station's flag taken, the thread started), WAIT_THREAD_READY (the first block done: into the
// mixer, controls and sync), RUNNING; then STOP_TRANSPORT, WAIT_SPOOLDOWN (the platter comes to
// rest) and IDLE. The manager moves a deck on with a compare-and-swap from the status it stepped,
// so a teardown begun meanwhile by another thread is never overwritten, and a deck torn down in
// any status reaches IDLE: one that never started its thread, or never reached the mixer (which is
// what posts the thread), has nothing to spool down.
#include "oxeldj/signal/deck/odj_dj_deck.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/signal/deck/odj_deck_generation.h"
#include "oxeldj/signal/deck/odj_deck_mixer_port.h"
#include "oxeldj/signal/deck/odj_deck_test_hooks.h"
#include "oxeldj/signal/deck/odj_dj_deck_commands.h"
#include "oxeldj/signal/deck/odj_dj_deck_controls.h"
#include "oxeldj/signal/deck/odj_dj_deck_platter.h"
#include "oxeldj/signal/deck/odj_dj_deck_sync.h"
#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_node.h"
#include "oxeldj/signal/pipeline/node/audio/tsm/odj_tsm_pitch_node.h"
#include "oxeldj/signal/pipeline/node/audio/tsm/odj_tsm_tempo_node.h"
#include "oxeldj/system/odj_rt_print.h"
#include "oxeldj/system/odj_settings.h"
#include "signal/deck/odj_deck_state.h"

namespace {

constexpr int kBlock = ODJ_DJ_DECK_BLOCK_FRAMES;
constexpr int kDefaultWindowBuffers = 10;
// Steps a torn-down deck waits for its platter to come to rest before it leaves anyway (a mixer
// that stopped posting the thread never lets the platter finish).
constexpr int kSpooldownStepLimit = 12;

odj_dj_deck_state_t *state_of(odj_deck_t *deck) { return static_cast<odj_dj_deck_state_t *>(deck->state); }

bool setting_is_set(int id) {
    const odj_setting_ptr s(odj_setting_get(id));
    return s && s->valid && s->b_val;
}

odj_decode_node_state_t *decode_of(odj_dj_deck_state_t *s) { return odj_decode_node_state(s->decode_node); }

// ---- Nodes --------------------------------------------------------------------------------------
void free_node(odj_pipeline_node_t *&node) {
    if (node) node->deinit(node);
    node = nullptr;
}

void release_nodes(odj_dj_deck_state_t *s) {
    free_node(s->tsm_tempo_node);
    free_node(s->tsm_pitch_node);
    free_node(s->decode_node);
    if (s->stretcher) rubberband_delete(s->stretcher);
    s->stretcher = nullptr;
}

bool make_pipeline(odj_deck_t *deck) {
    odj_dj_deck_state_t *s = state_of(deck);
    const bool dc_coupled = (deck->station == ODJ_DECK_STATION_1 && setting_is_set(ODJ_SETTING_DECK_1_DC_COUPLE)) ||
                            (deck->station == ODJ_DECK_STATION_2 && setting_is_set(ODJ_SETTING_DECK_2_DC_COUPLE));
    // An earlier generation runs its own block length and stretcher limit.
    const odj_deck_generation_t *gen = deck->generation;
    const int block = odj_dj_deck_block_frames(deck);
    const uint32_t window = uint32_t(s->decode_win_buf_count) * uint32_t(block);
    odj_dj_deck_platter_configure(deck, !dc_coupled, double(window));

    const bool stereo = s->song && s->song->audio && s->song->audio->av_channel_count != 0;
    s->decode_node = odj_new_decode_node(s->song, window, window);
    if (!s->decode_node) return false;
    decode_of(s)->loop_state = &deck->controls.loop_state;
    decode_of(s)->skip_state = &deck->controls.skip_state;
    s->tsm_pitch_node = odj_new_tsm_pitch_node(stereo, block, s->decode_node);
    if (gen) {
        s->tsm_tempo_node = odj_new_tsm_tempo_node_batched(stereo, block, s->decode_node, gen->stretch_process_limit);
        s->stretcher = odj_new_tsm_tempo_stretcher_limited(gen->stretch_process_limit);
    } else {
        s->tsm_tempo_node = odj_new_tsm_tempo_node(stereo, kBlock, s->decode_node);
        s->stretcher = odj_new_tsm_tempo_stretcher();
    }
    if (!s->tsm_pitch_node || !s->tsm_tempo_node || !s->stretcher) return false;
    odj_tsm_tempo_node_set_stretcher(s->tsm_tempo_node, s->stretcher);
    odj_tsm_tempo_node_set_rate(s->tsm_tempo_node, 1.0);
    deck->predelay_counter = 0;
    return true;
}

// ---- Life cycle (manager thread) ------------------------------------------------------------------
bool start_thread(odj_deck_t *deck);

void set_up_quantize(odj_deck_t *deck) {
    odj_dj_deck_state_t *s = state_of(deck);
    odj_deck_control_state_t &c = deck->controls;
    if (odj_dj_deck_has_beatgrid(deck)) {
        c.discon_quantize = true;
        c.loop_state.beatgrid_len = 1.0;
        odj_decode_node_state_t *d = decode_of(s);
        c.loop_state.pcm_len = d->get_d_offset_for_beatgrid_dist(s->decode_node, 1.0);
    } else {
        c.discon_quantize = false;
        c.loop_state.pcm_len = 44100.0;
    }
    c.skip_state.locked = false;
    c.discon_quantize_val = 0.125;
    c.skip_state.skip_req_len = 0.125;
    c.loop_state.fade_len = 300;
    if (s->song && s->song->performance && s->song->performance->cuepoint_count > 0)
        s->song->performance->current_cuepoint = 0;
}

// The pipeline thread may be publishing its cycle meanwhile: a publication under way is waited
// out (it holds the count for a handful of stores), a bounded number of times.
void publish_starting_values(odj_deck_t *deck) {
    constexpr int kTries = 1000;
    for (int i = 0; i < kTries && !odj_dj_deck_publish_readout(deck); ++i) {
    }
}

void become_running(odj_deck_t *deck) {
    odj_dj_deck_state_t *s = state_of(deck);
    // The mixer links the deck and sets its channel up.
    if (const odj_deck_mixer_port_t *mixer = odj_deck_mixer_port()) s->linked = mixer->link(deck);
    if (!s->linked) std::printf("dj deck: not linked into the mixer\n");
    // The deck's records are set before the handler can act on them, and shown to the views before
    // any command can change them.
    set_up_quantize(deck);
    publish_starting_values(deck);
    if (const odj_deck_generation_t *gen = deck->generation; gen && gen->init_controls)
        gen->init_controls(deck);
    else
        odj_deck_dj_init_controls(deck);
    odj_deck_advance(deck, ODJ_DECK_STATUS_WAIT_THREAD_READY, ODJ_DECK_STATUS_RUNNING);
    odj_deck_dj_init_sync(deck);
    if (deck->ui_load_cb) deck->ui_load_cb(deck);
}

// Also when the deck never linked itself: a mixer start-up may have linked it meanwhile.
void unlink_from_mixer(odj_deck_t *deck) {
    if (const odj_deck_mixer_port_t *mixer = odj_deck_mixer_port()) mixer->forget(deck);
    state_of(deck)->linked = false;
}

// The end of the teardown: out of the mixer, the thread told to end and woken.
void finish(odj_deck_t *deck) {
    odj_dj_deck_state_t *s = state_of(deck);
    unlink_from_mixer(deck);
    s->exit_thread.store(true, std::memory_order_release);
    sem_post(&s->start_cycle);
    odj_deck_advance(deck, ODJ_DECK_STATUS_WAIT_SPOOLDOWN, ODJ_DECK_STATUS_IDLE);
}

void update_state(odj_deck_t *deck) {
    odj_dj_deck_state_t *s = state_of(deck);
    const odj_deck_status_t status = deck->status.load();
    switch (status) {
    case ODJ_DECK_STATUS_NEW: odj_deck_advance(deck, status, ODJ_DECK_STATUS_MAKE_PIPELINE); break;
    case ODJ_DECK_STATUS_MAKE_PIPELINE:
        if (make_pipeline(deck)) {
            odj_deck_advance(deck, status, ODJ_DECK_STATUS_WAIT_THREAD_AVAIL);
        } else {
            // Out of memory: the deck cannot play; it leaves without a thread.
            std::printf("dj deck: the pipeline could not be made\n");
            odj_deck_advance(deck, status, ODJ_DECK_STATUS_IDLE);
        }
        break;
    case ODJ_DECK_STATUS_WAIT_THREAD_AVAIL:
        if (start_thread(deck)) odj_deck_advance(deck, status, ODJ_DECK_STATUS_WAIT_THREAD_READY);
        break;
    case ODJ_DECK_STATUS_WAIT_THREAD_READY:
        if (s->thread_ready.load(std::memory_order_acquire)) become_running(deck);
        break;
    case ODJ_DECK_STATUS_RUNNING: break;
    case ODJ_DECK_STATUS_STOP_TRANSPORT:
        deck->handle_control_event.store(nullptr, std::memory_order_release);
        // The platter is the pipeline thread's: the stop (with spin-down when playing) goes the way
        // of the song-end stop.
        deck->platter_end_of_song_stop.store(true, std::memory_order_release);
        odj_deck_advance(deck, status, ODJ_DECK_STATUS_WAIT_SPOOLDOWN);
        if (deck->ui_unload_cb) deck->ui_unload_cb(deck);
        break;
    case ODJ_DECK_STATUS_WAIT_SPOOLDOWN:
        if (!s->thread_started.load(std::memory_order_relaxed)) {
            odj_deck_advance(deck, status, ODJ_DECK_STATUS_IDLE);
        } else if (!s->linked || deck->safe_to_deinit || ++s->spooldown_steps > kSpooldownStepLimit) {
            finish(deck);
        }
        break;
    case ODJ_DECK_STATUS_IDLE: break;
    }
}

void begin_teardown(odj_deck_t *deck) {
    odj_deck_status_t status = deck->status.load();
    while (status < ODJ_DECK_STATUS_STOP_TRANSPORT &&
           !deck->status.compare_exchange_weak(status, ODJ_DECK_STATUS_STOP_TRANSPORT)) {
    }
}

void deinit(odj_deck_t *deck) {
    if (odj_dj_deck_state_t *s = state_of(deck)) release_nodes(s);
}

void release_state(odj_deck_t *deck) {
    odj_dj_deck_state_t *s = state_of(deck);
    if (!s) return;
    release_nodes(s);
    sem_destroy(&s->start_cycle);
    delete s;
    deck->state = nullptr;
}

bool thread_has_ended(odj_deck_t *deck) {
    odj_dj_deck_state_t *s = state_of(deck);
    return !s->thread_started.load(std::memory_order_acquire) || s->thread_ended.load(std::memory_order_acquire);
}

odj_library_key_t get_song_key(odj_deck_t *deck) {
    odj_dj_deck_state_t *s = state_of(deck);
    return s->song && s->song->performance ? s->song->performance->key : ODJ_LIBRARY_KEY_NONE;
}

double get_set_bpm(odj_deck_t *deck) { return state_of(deck)->set_bpm; }

// ---- The block hand-over (audio thread) ------------------------------------------------------------
// The current source's block: its samples and channel count.
struct source_block_t {
    const float *samples;
    int channels;
};

source_block_t source_block(odj_dj_deck_state_t *s) {
    if (s->tsm_source.load() == ODJ_DECK_TSM_SOURCE_TEMPO) {
        const odj_tsm_tempo_node_state_t *t = odj_tsm_tempo_node_state(s->tsm_tempo_node);
        return t ? source_block_t{t->out_buffer, t->channel_count} : source_block_t{nullptr, 0};
    }
    const odj_tsm_pitch_node_state_t *p = odj_tsm_pitch_node_state(s->tsm_pitch_node);
    return p ? source_block_t{p->out_buffer, p->channel_count} : source_block_t{nullptr, 0};
}

// A simulator run in lockstep waits for the program: the mix waits for the pipeline thread's
// block as the console's own timing would have it ready. Bounded, and only for a thread that runs.
void await_block_in_lockstep(odj_dj_deck_state_t *s) {
    constexpr int kPollUs = 50, kLimitUs = 10'000'000;
    for (int waited = 0; waited < kLimitUs && !s->block_ready.load(std::memory_order_acquire); waited += kPollUs) {
        if (!s->thread_ready.load(std::memory_order_acquire) || s->exit_thread.load(std::memory_order_acquire)) return;
        timespec ts{0, kPollUs * 1000};
        nanosleep(&ts, nullptr);  // not odj_sleep_ns: this wait is the simulator's, not the program's time
    }
}

void get_edge_data(void *context, odj_pipeline_node_t *data_pipe, int stereo) {
    auto *deck = static_cast<odj_deck_t *>(context);
    odj_dj_deck_state_t *s = state_of(deck);
    if (!s->block_ready.load(std::memory_order_acquire) && odj_platform_in_lockstep()) await_block_in_lockstep(s);
    // A block the thread has not finished yet is not read half written: this block stays silent
    // and the thread, not posted again, delivers its block to the next one.
    if (!s->block_ready.load(std::memory_order_acquire)) return;
    const source_block_t block = source_block(s);
    float *dst = data_pipe ? odj_pipeline_node_get_data(data_pipe) : nullptr;
    if (block.samples && dst && (stereo ? block.channels == 2 : block.channels == 1))
        std::memcpy(dst, block.samples,
                    sizeof(float) * size_t(odj_dj_deck_block_frames(deck)) * size_t(block.channels));
    s->block_ready.store(false, std::memory_order_relaxed);
    sem_post(&s->start_cycle);
}

// ---- The pipeline cycle (pipeline thread) -------------------------------------------------------------
// The head starts afresh at `origin`; an enabled loop around it is laid in again.
void reset_head(odj_deck_t *deck, double origin, bool enable_loop, double loop_start, double loop_end) {
    odj_dj_deck_state_t *s = state_of(deck);
    odj_decode_node_state_t *d = decode_of(s);
    s->decode_node->reset_window(s->decode_node, origin);
    d->refresh_mode = ODJ_DECODE_REFRESH_CONTIGUOUS;
    d->refresh_layers(s->decode_node);
    const odj_deck_control_loop_state_t &loop = deck->controls.loop_state;
    if (!(loop_end > loop_start)) {
        loop_start = loop.start_origin_d;
        loop_end = loop.end_origin_d;
    }
    if ((enable_loop || loop.is_enabled) && origin >= loop_start && origin < loop_end) {
        odj_decode_discon_request_t request{};
        request.type = ODJ_DECODE_DISCON_REQUEST_NEW_LOOP;
        request.loop_coord_subspace = ODJ_ADDR_SUBSPACE_D;
        request.loop_start_origin_d = loop_start;
        request.loop_end_origin_d = loop_end;
        request.loop_length_d = loop_end - loop_start;
        request.enable_loop = 1;
        d->request_discon(s->decode_node, &request);
        d->refresh_layers(s->decode_node);
    }
}

// What the platter asked of the block, laid into the deck and its nodes.
void apply_platter_motion(odj_deck_t *deck, const odj_dj_deck_platter_motion_t &motion) {
    odj_dj_deck_state_t *s = state_of(deck);
    if (motion.varispeed_from_stretcher && s->tsm_pitch_node && s->tsm_tempo_node)
        odj_tsm_pitch_node_set_start(s->tsm_pitch_node, odj_tsm_tempo_node_read_coord(s->tsm_tempo_node) - kBlock);
    if (motion.source_requested) s->tsm_tx_req = motion.source_request;
    if (motion.at_rest) deck->safe_to_deinit = true;
}

// A cue reset: the motor stops at once and the head restarts at the cue state's destination.
void perform_cue_reset(odj_deck_t *deck) {
    odj_dj_deck_platter_motion_t stop{};
    odj_dj_deck_platter_stop_motor(deck, false, &stop);
    apply_platter_motion(deck, stop);
    reset_head(deck, deck->controls.cue_state.dest_origin_d, false, 0.0, 0.0);
    // The anti-pop starts from the sample at the new head: the window there is decoded first.
    odj_pipeline_node_update_wait(state_of(deck)->decode_node);
    odj_dj_deck_platter_reset_antipop(deck);
    odj_dj_deck_reset_tsm_nodes(deck);
}

void change_source(odj_dj_deck_state_t *s, const odj_dj_deck_platter_motion_t &motion) {
    if (s->tsm_tx_req == ODJ_DECK_TSM_TX_TO_PITCH) {
        s->tsm_source = ODJ_DECK_TSM_SOURCE_PITCH;
        odj_tsm_pitch_node_set_start(s->tsm_pitch_node, decode_of(s)->head.transport_d);
    } else if (s->tsm_tx_req == ODJ_DECK_TSM_TX_TO_TEMPO) {
        s->tsm_source = ODJ_DECK_TSM_SOURCE_TEMPO;
        odj_restart_tsm_tempo_node(s->tsm_tempo_node, motion.rate, odj_tsm_pitch_node_span_end(s->tsm_pitch_node));
    }
    s->tsm_tx_req = ODJ_DECK_TSM_TX_NONE;
}

void render_pitch_block(odj_deck_t *deck, const odj_decode_addr_t &win_start, const odj_decode_addr_t &win_end) {
    odj_dj_deck_state_t *s = state_of(deck);
    odj_pipeline_node_t *pitch = s->tsm_pitch_node;
    const odj_deck_platter_t &p = deck->controls.platter;
    const double start = std::clamp(odj_tsm_pitch_node_span_start(pitch), win_start.transport_d, win_end.transport_d);
    const double end = decode_of(s)->head.transport_d;
    odj_dj_deck_platter_update_scrub_fade(deck);
    odj_dj_deck_platter_update_antipop(deck);
    const float start_fade = p.scrub_fade.start_fade_val * p.antipop.start_fade_val;
    odj_deck_control_cue_state_t &cue = deck->controls.cue_state;
    if (!cue.reset_pending) {
        odj_tsm_pitch_node_set_span(pitch, start, end, start_fade, p.scrub_fade.end_fade_val * p.antipop.end_fade_val);
        odj_pipeline_node_update_wait(pitch);
        odj_tsm_pitch_node_set_start(pitch, end);
        return;
    }
    cue.reset_pending = false;
    odj_tsm_pitch_node_set_span(pitch, start, end, start_fade, 0.0f);  // the block fades out before the jump
    odj_pipeline_node_update_wait(pitch);
    perform_cue_reset(deck);
}

void render_tempo_block(odj_deck_t *deck, const odj_dj_deck_platter_motion_t &motion) {
    odj_dj_deck_state_t *s = state_of(deck);
    odj_tsm_tempo_node_set_rate(s->tsm_tempo_node, motion.rate);
    odj_deck_control_cue_state_t &cue = deck->controls.cue_state;
    if (!cue.reset_pending) {
        odj_pipeline_node_update_wait(s->tsm_tempo_node);
        return;
    }
    odj_tsm_tempo_node_set_fade_out(s->tsm_tempo_node, true);
    odj_pipeline_node_update_wait(s->tsm_tempo_node);
    odj_tsm_tempo_node_set_fade_out(s->tsm_tempo_node, false);
    cue.reset_pending = false;
    perform_cue_reset(deck);
}

// An earlier generation's cycle: its requests first (a cycle that produces no block goes straight on
// to the next, a few at most), then its platter, which says where the head goes; the window follows
// the head and the source it names renders the block. That generation's decode node refills its
// layers as its window moves; a head at rest only has them refreshed.
constexpr int kBlocklessCycleLimit = 4;

void generation_cycle(odj_deck_t *deck, const odj_deck_generation_t *gen) {
    odj_dj_deck_state_t *s = state_of(deck);
    odj_pipeline_node_t *dec = s->decode_node;
    odj_decode_node_state_t *d = decode_of(s);
    for (int i = 0; i < kBlocklessCycleLimit && gen->run_requests && gen->run_requests(deck); ++i) {
    }
    const odj_deck_generation_motion_t motion =
        gen->platter_output ? gen->platter_output(deck)
                            : odj_deck_generation_motion_t{d->head.transport_d, ODJ_DECK_TSM_SOURCE_PITCH};
    s->tsm_source = motion.source;
    const double move = motion.head_transport - d->head.transport_d;
    if (std::isfinite(move) && std::fabs(move) > odj_eps)
        dec->move_window(dec, move);
    else
        d->refresh_layers(dec);
    odj_pipeline_node_update_wait(dec);

    if (motion.source == ODJ_DECK_TSM_SOURCE_PITCH) {
        odj_decode_addr_t win_start{}, win_end{};
        d->get_win_start_addr(dec, &win_start);
        d->get_win_end_addr(dec, &win_end);
        odj_pipeline_node_t *pitch = s->tsm_pitch_node;
        const double start =
            std::clamp(odj_tsm_pitch_node_span_start(pitch), win_start.transport_d, win_end.transport_d);
        const double end = d->head.transport_d;
        odj_tsm_pitch_node_set_span(pitch, start, end, 1.0f, 1.0f);
        odj_pipeline_node_update_wait(pitch);
        odj_tsm_pitch_node_set_start(pitch, end);
    } else {
        odj_pipeline_node_update_wait(s->tsm_tempo_node);
    }
    s->head_origin_d = d->head.origin_d;
    if (gen->cycle_done) gen->cycle_done(deck);
}

// ---- The pipeline thread ---------------------------------------------------------------------------------
void end_thread(odj_deck_t *deck) {
    odj_dj_deck_state_t *s = state_of(deck);
    if (std::atomic<uint8_t> *flag = odj_dj_deck_station_available(deck->station))
        flag->store(1, std::memory_order_release);
    // The thread's last touch of the deck: the manager may free it from here on.
    s->thread_ended.store(true, std::memory_order_release);
}

void *_pipeline_thread_main(void *arg) {
    auto *deck = static_cast<odj_deck_t *>(arg);
    pthread_detach(pthread_self());
    const int cpu = deck->station == ODJ_DECK_STATION_2 ? 3 : 2;
    odj_sched_set_current(ODJ_SCHED_FIFO, -1, cpu, "deck pipeline");
    sem_t *start_cycle = &state_of(deck)->start_cycle;
    while (odj_dj_deck_pipeline_thread_step(deck)) {
        while (sem_wait(start_cycle) != 0 && errno == EINTR) {
        }
    }
    return nullptr;
}

// Takes the station's flag and starts the thread. The flag is taken first, so that no other deck
// can start a thread at the station meanwhile; a failed launch gives it back.
bool start_thread(odj_deck_t *deck) {
    odj_dj_deck_state_t *s = state_of(deck);
    std::atomic<uint8_t> *flag = odj_dj_deck_station_available(deck->station);
    uint8_t available = 1;
    if (!flag || !flag->compare_exchange_strong(available, 0)) return false;
    odj_sched_lift_rt_throttling();
    s->thread_started.store(true, std::memory_order_release);
    const odj_dj_deck_thread_launcher_t launch = odj_deck_test_hooks().dj_deck_thread_launcher.load();
    if (launch && launch(deck->station, _pipeline_thread_main, deck) != 0) {
        s->thread_started.store(false, std::memory_order_release);
        flag->store(1, std::memory_order_release);
        return false;
    }
    return true;
}

}  // namespace

// ---- Construction ------------------------------------------------------------------------------------------
odj_error_type_t odj_new_dj_deck(odj_deck_t *deck, void *resource, int window_buffer_count) {
    auto *song = static_cast<odj_library_song_t *>(resource);
    if (!deck || !song) return ODJ_ERROR_MISSING;
    auto *s = new (std::nothrow) odj_dj_deck_state_t{};
    if (!s) return ODJ_ERROR_SYS_ERROR;
    if (sem_init(&s->start_cycle, 0, 0) != 0) {
        delete s;
        return ODJ_ERROR_SYS_ERROR;
    }
    deck->state = s;
    deck->release_state = release_state;
    s->song = song;
    s->decode_win_buf_count = window_buffer_count > 0 ? window_buffer_count : kDefaultWindowBuffers;
    s->tempo_tsm_enabled = !setting_is_set(ODJ_SETTING_DECK_STRETCH_OVERRIDE);
    deck->update_state = update_state;
    deck->begin_teardown = begin_teardown;
    deck->deinit = deinit;
    deck->get_edge_data = get_edge_data;
    deck->update_platter_req = odj_dj_deck_update_platter_req;
    deck->update_platter_model = odj_dj_deck_update_platter_model;
    deck->update_command_req = odj_dj_deck_update_command_req;
    deck->update_command_models = odj_dj_deck_update_command_models;
    deck->get_song_key = get_song_key;
    deck->get_set_bpm = get_set_bpm;
    deck->thread_has_ended = thread_has_ended;
    odj_deck_dj_install_sync_operations(deck);
    odj_dj_deck_init_command_thresholds(deck);
    return ODJ_ERROR_OKAY;
}

void odj_dj_deck_free_song_graph(void *song) { odj_library_free_song_graph(static_cast<odj_library_song_t *>(song)); }

odj_dj_deck_state_t *odj_dj_deck_state(odj_deck_t *deck) {
    return deck && deck->type == ODJ_DECK_TYPE_DJ ? state_of(deck) : nullptr;
}

// ---- Queries -----------------------------------------------------------------------------------------------
bool odj_dj_deck_is_in_tempo_tsm_mode(odj_deck_t *deck) {
    odj_dj_deck_state_t *s = odj_dj_deck_state(deck);
    return s && s->tsm_source.load() == ODJ_DECK_TSM_SOURCE_TEMPO;
}

bool odj_dj_deck_is_in_pitch_tsm_mode(odj_deck_t *deck) {
    odj_dj_deck_state_t *s = odj_dj_deck_state(deck);
    return s && s->tsm_source.load() == ODJ_DECK_TSM_SOURCE_PITCH;
}

bool odj_dj_deck_has_beatgrid(odj_deck_t *deck) {
    odj_dj_deck_state_t *s = odj_dj_deck_state(deck);
    return s && s->song && s->song->performance && s->song->performance->has_beat_grid;
}

bool odj_dj_deck_loop_is_enabled(odj_deck_t *deck) { return deck->controls.loop_state.is_enabled; }

bool odj_dj_deck_quantize_commands(odj_deck_t *deck) { return deck->controls.discon_quantize; }

bool odj_dj_deck_command_is_active(odj_deck_t *) { return false; }

// ---- The pipeline thread's view of the song ------------------------------------------------------------------
double odj_dj_deck_song_length(odj_deck_t *deck) {
    odj_dj_deck_state_t *s = odj_dj_deck_state(deck);
    odj_decode_node_state_t *d = s ? decode_of(s) : nullptr;
    return d ? d->song_pcm_duration : 0.0;
}

double odj_dj_deck_head_origin(odj_deck_t *deck) {
    odj_dj_deck_state_t *s = odj_dj_deck_state(deck);
    odj_decode_node_state_t *d = s ? decode_of(s) : nullptr;
    return d ? d->head.origin_d : 0.0;
}

double odj_dj_deck_published_head_origin(odj_deck_t *deck) {
    odj_dj_deck_state_t *s = odj_dj_deck_state(deck);
    return s ? s->head_origin_d.load() : 0.0;
}

double odj_dj_deck_head_transport(odj_deck_t *deck) {
    odj_dj_deck_state_t *s = odj_dj_deck_state(deck);
    odj_decode_node_state_t *d = s ? decode_of(s) : nullptr;
    return d ? d->head.transport_d : 0.0;
}

double odj_dj_deck_song_bpm(odj_deck_t *deck) {
    odj_dj_deck_state_t *s = odj_dj_deck_state(deck);
    return s && s->song && s->song->performance ? double(s->song->performance->bpm) : 0.0;
}

double odj_dj_deck_song_sample_rate(odj_deck_t *deck) {
    odj_dj_deck_state_t *s = odj_dj_deck_state(deck);
    const int rate = s && s->song && s->song->audio ? s->song->audio->av_sample_rate : 0;
    return rate > 0 ? double(rate) : 44100.0;
}

void odj_dj_deck_request_discon(odj_deck_t *deck, odj_decode_discon_request_t *request) {
    odj_dj_deck_state_t *s = odj_dj_deck_state(deck);
    odj_decode_node_state_t *d = s ? decode_of(s) : nullptr;
    if (!d || !request) return;
    if (request->type == ODJ_DECODE_DISCON_REQUEST_RESET) {
        reset_head(deck, request->reset_head_origin_d, request->enable_loop, request->loop_start_origin_d,
                   request->loop_end_origin_d);
        return;
    }
    if (d->request_discon) d->request_discon(s->decode_node, request);
}

void odj_dj_deck_reset_tsm_nodes(odj_deck_t *deck) {
    odj_dj_deck_state_t *s = odj_dj_deck_state(deck);
    if (!s || !s->decode_node) return;
    odj_reset_tsm_tempo_node(s->tsm_tempo_node);
    odj_reset_tsm_pitch_node(s->tsm_pitch_node, decode_of(s)->head.transport_d);
}

// ---- The pipeline thread ------------------------------------------------------------------------------------
namespace {

void current_cycle(odj_deck_t *deck) {
    odj_dj_deck_state_t *s = state_of(deck);
    odj_pipeline_node_t *dec = s->decode_node;
    odj_decode_node_state_t *d = decode_of(s);

    const odj_dj_deck_platter_motion_t motion = odj_dj_deck_platter_step(deck);
    apply_platter_motion(deck, motion);
    change_source(s, motion);

    if (motion.hyperscrub) {
        // The head runs too fast to stream: a pending command is dropped, and the window restarts
        // where the head goes, undecoded.
        odj_deck_control_command_request_state_t pending = deck->command_req.state.load(std::memory_order_acquire);
        if (pending != ODJ_DECK_COMMAND_REQUEST_NONE)
            deck->command_req.state.compare_exchange_strong(pending, ODJ_DECK_COMMAND_REQUEST_RECEIVED);
        dec->reset_window(dec, d->head.origin_d + motion.head_move_samps);
        d->refresh_mode = ODJ_DECODE_REFRESH_NOOP_HYPERSCRUB;
        odj_reset_tsm_pitch_node(s->tsm_pitch_node, d->head.transport_d);
        odj_tsm_pitch_node_clear_out_buf(s->tsm_pitch_node);
        s->head_origin_d = d->head.origin_d;
        return;
    }

    const bool commanded = deck->update_command_models && deck->update_command_models(deck);
    if (d->refresh_mode == ODJ_DECODE_REFRESH_NOOP_HYPERSCRUB)
        d->refresh_mode =
            deck->controls.loop_state.is_enabled ? ODJ_DECODE_REFRESH_DISCON_LOOP : ODJ_DECODE_REFRESH_CONTIGUOUS;
    if (commanded) d->refresh_layers(dec);

    if (std::fabs(motion.head_move_samps) > odj_eps) {
        dec->move_window(dec, motion.head_move_samps);
        d->refresh_layers(dec);
        odj_pipeline_node_update_wait(dec);
    } else if (commanded || d->render_all) {
        // At rest only a window that changed is decoded, so the views and the anti-pop read the
        // song where the head now stands.
        d->refresh_layers(dec);
        odj_pipeline_node_update_wait(dec);
    }

    odj_decode_addr_t win_start{}, win_end{};
    d->get_win_start_addr(dec, &win_start);
    d->get_win_end_addr(dec, &win_end);
    if (s->tsm_source.load() == ODJ_DECK_TSM_SOURCE_PITCH)
        render_pitch_block(deck, win_start, win_end);
    else
        render_tempo_block(deck, motion);
    s->head_origin_d = d->head.origin_d;
}

}  // namespace

void odj_dj_deck_pipeline_cycle(odj_deck_t *deck) {
    if (const odj_deck_generation_t *gen = deck->generation)
        generation_cycle(deck, gen);
    else
        current_cycle(deck);
    // The views read what the cycle left; a publication of the manager's under way leaves this
    // one to the next cycle.
    (void)odj_dj_deck_publish_readout(deck);
}

void odj_dj_deck_update_platter_model(odj_deck_t *deck) { apply_platter_motion(deck, odj_dj_deck_platter_step(deck)); }

bool odj_dj_deck_pipeline_thread_step(odj_deck_t *deck) {
    odj_dj_deck_state_t *s = state_of(deck);
    if (s->exit_thread.load(std::memory_order_acquire)) {
        end_thread(deck);
        return false;
    }
    odj_dj_deck_pipeline_cycle(deck);
    s->thread_ready.store(true, std::memory_order_release);
    s->block_ready.store(true, std::memory_order_release);
    return true;
}

int odj_dj_deck_block_frames(const odj_deck_t *deck) {
    const odj_deck_generation_t *gen = deck ? deck->generation : nullptr;
    return gen && gen->block_frames > 0 ? gen->block_frames : kBlock;
}

// ---- Tests --------------------------------------------------------------------------------------------------

int odj_dj_deck_launch_station_thread(odj_deck_station_t station, odj_thread_main fn, void *arg) {
    switch (station) {
    case ODJ_DECK_STATION_1: return odj_thread_launch_deck_station_1_cycle(fn, arg);
    case ODJ_DECK_STATION_2: return odj_thread_launch_deck_station_2_cycle(fn, arg);
    case ODJ_DECK_STATION_EXT: return odj_thread_launch_deck_station_ext_cycle(fn, arg);
    default: return -1;
    }
}

void odj_dj_deck_reset_stations_for_test() {
    for (std::atomic<uint8_t> &flag : odj_deck_state().station_available) flag = 1;
}
