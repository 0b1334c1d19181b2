// The mixer's life: start-up, the audio cycle, saving, preset loads and shut-down.
//
// The soundcard record and its nodes are made once and reused for the process's life: a preset
// load refreshes the nodes in place, a shut-down only stops the audio and unpublishes the record,
// and the next start-up brings the same record back. Every node pointer another thread holds (a
// mixer view, a deck's edge, the record node's bus) therefore stays valid, and the decks linked
// into the nodes stay exactly as they were.
//
// A preset load is prepared on the caller's thread (database read, binding, the working preset
// stored) and handed to the audio thread through `pending`; the audio thread swaps it in between
// two blocks without allocating and hands the old preset back through `retired`, which the next
// call on a non-real-time thread frees.
#include "oxeldj/signal/soundcard/odj_soundcard_lifecycle.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <utility>

#include "oxeldj/controls/hmi/odj_hmi_input.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/signal/deck/odj_deck_manager.h"
#include "oxeldj/signal/deck/odj_xport_deck.h"
#include "oxeldj/signal/pipeline/node/audio/io/odj_io_analog_node.h"
#include "oxeldj/signal/pipeline/node/audio/io/odj_io_usb_node.h"
#include "oxeldj/signal/pipeline/node/audio/odj_audio_record_node.h"
#include "oxeldj/signal/soundcard/odj_soundcard_db.h"
#include "oxeldj/signal/soundcard/odj_soundcard_presets.h"
#include "oxeldj/signal/soundcard/odj_soundcard_test_hooks.h"
#include "oxeldj/system/odj_generation_profile.h"
#include "oxeldj/system/odj_stores.h"
#include "oxeldj/system/odj_thread.h"
#include "oxeldj/system/usb/odj_usb.h"
#include "oxeldj/system/usb/odj_usb_device.h"
#include "signal/soundcard/odj_soundcard_area_state.h"

namespace {

constexpr int kStopWaitMs = 1000;

odj_soundcard_area_state_t &g() { return odj_soundcard_area_state(); }

// ---- Presets ----------------------------------------------------------------------------------------

// Frees what the audio thread handed back. Not on the audio thread.
void free_retired() {
    for (std::atomic<odj_soundcard_dto_t *> &slot : g().retired)
        odj_soundcard_free_dto(slot.exchange(nullptr, std::memory_order_acq_rel));
}

void retire(odj_soundcard_dto_t *dto) {
    for (std::atomic<odj_soundcard_dto_t *> &slot : g().retired) {
        odj_soundcard_dto_t *empty = nullptr;
        if (slot.compare_exchange_strong(empty, dto, std::memory_order_acq_rel)) return;
    }
    // Every slot taken (a non-real-time thread has not come by in four loads): kept, not freed
    // here, since freeing would take the allocator's lock on the audio thread.
}

bool fetch(const char *entity_id, odj_soundcard_dto_t *dto) {
    return entity_id && odj_soundcard_fetch_dto(entity_id, dto) == ODJ_ERROR_OKAY;
}

// The preset `entity_id` into `dto`, falling back to "Default", then the working preset, then the
// factory presets written anew, and at the very last the factory wiring held in memory: a mixer
// always starts with a whole preset whose chains are bound.
void fetch_with_fallback(const char *entity_id, odj_soundcard_dto_t *dto) {
    if (fetch(entity_id, dto)) return;
    char default_id[sizeof dto->entity_id] = {};
    if (odj_soundcard_put_default_entity_id(default_id, sizeof default_id) == ODJ_ERROR_OKAY && fetch(default_id, dto))
        return;
    std::printf("Failed to find Default Soundcard, loading __temp__\n");
    if (fetch(ODJ_SOUNDCARD_TEMP_ENTITY_ID, dto)) return;
    if (odj_soundcard_reset_db_defaults() == ODJ_ERROR_OKAY && fetch(ODJ_SOUNDCARD_TEMP_ENTITY_ID, dto)) return;
    std::printf("soundcard db unusable: the factory wiring is used\n");
    if (const odj_soundcard_presets_t *own = odj_soundcard_registered_presets())
        own->put_factory(dto);
    else if (odj_soundcard_dto_ptr factory = odj_soundcard_make_factory_dto(odj_soundcard_factory_working_preset()))
        odj_soundcard_copy_dto(factory.get(), dto);
    std::snprintf(dto->entity_id, sizeof dto->entity_id, "%s", ODJ_SOUNDCARD_TEMP_ENTITY_ID);
    std::snprintf(dto->name, sizeof dto->name, "%s", ODJ_SOUNDCARD_TEMP_NAME);
}

// ---- Buffers and decks ----------------------------------------------------------------------------

odj_pipeline_node_t *pipe_of(odj_soundcard_t *soundcard, odj_soundcard_node_name_t name) {
    odj_soundcard_node_t *node = odj_soundcard_get_node_for_name(soundcard, name);
    return node ? node->data_pipe : nullptr;
}

// The I/O nodes exchange their blocks through the left nodes of the pairs; USB In 2 reads USB In 1's
// buffer, whose second slot it is. Done at start-up; the pointers stay through every reload.
void connect_buffers(odj_soundcard_t *soundcard) {
    if (odj_io_analog_node_state_t *a = odj_io_analog_node_state(soundcard->analog_io_node)) {
        // The slots first hold the node's own buffers, which nothing else frees; the mixer's pipes
        // never change after, so a slot that differs still holds one of those.
        auto connect = [&](odj_pipeline_node_t *&slot, odj_soundcard_node_name_t name) {
            odj_pipeline_node_t *pipe = pipe_of(soundcard, name);
            if (slot == pipe) return;
            if (slot) slot->deinit(slot);
            slot = pipe;
        };
        connect(a->out_1_buffer, ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_0);
        connect(a->out_2_buffer, ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_2);
        connect(a->in_1_buffer, ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_0);
        connect(a->in_2_buffer, ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_2);
    }
    if (odj_io_usb_node_state_t *u = odj_io_usb_node_state(soundcard->usb_io_node)) {
        u->soundcard_out_buffer = pipe_of(soundcard, ODJ_SOUNDCARD_NODE_NAME_USB_OUT_0);
        u->soundcard_in_buffer = pipe_of(soundcard, ODJ_SOUNDCARD_NODE_NAME_USB_IN_0);
    }
    odj_soundcard_node_t *in_1 = odj_soundcard_get_node_for_name(soundcard, ODJ_SOUNDCARD_NODE_NAME_USB_IN_0);
    odj_soundcard_node_t *in_2 = odj_soundcard_get_node_for_name(soundcard, ODJ_SOUNDCARD_NODE_NAME_USB_IN_1);
    if (in_1 && in_2 && in_2->data_pipe != in_1->data_pipe) {
        odj_pipeline_node_t *own = std::exchange(in_2->data_pipe, in_1->data_pipe);
        if (own) own->deinit(own);
    }
}

// The first start-up builds the node set; later ones and every load refresh it in place.
bool build_or_refresh_nodes(odj_soundcard_t *soundcard) {
    if (!soundcard->nodes) return odj_soundcard_create_all_nodes(soundcard) == ODJ_ERROR_OKAY;
    for (odj_soundcard_node_t *node = soundcard->nodes; node; node = node->next)
        odj_soundcard_refresh_node_from_dto(soundcard, node);
    return true;
}

bool deck_is_linked_status(odj_deck_status_t status) {
    return status >= ODJ_DECK_STATUS_RUNNING && status <= ODJ_DECK_STATUS_WAIT_SPOOLDOWN;
}

// After a shut-down the decks that became RUNNING meanwhile could not reach the mixer; every deck
// between RUNNING and its unlinking is linked now (one already linked keeps its edge as it is).
void relink_running_decks(odj_soundcard_t *soundcard) {
    odj_deck_walk walk;
    for (odj_deck_t *deck = odj_deck_manager()->decks.load(); deck; deck = deck->next.load())
        if (deck_is_linked_status(deck->status.load()) &&
            odj_soundcard_deck_linked_at(soundcard, deck->station) != deck)
            (void)odj_soundcard_link_deck(soundcard, deck);
}

// The transport deck is the soundcard's for good: held, so the manager never frees it under the
// record, and replaced only when something tore it down.
void ensure_clock_deck(odj_soundcard_t *soundcard) {
    odj_deck_t *deck = soundcard->clock_deck;
    if (deck && deck->status.load() < ODJ_DECK_STATUS_STOP_TRANSPORT) return;
    if (deck) odj_deck_let_go(deck);
    soundcard->clock_deck = odj_deck_manager_add_deck(ODJ_DECK_TYPE_XPORT, ODJ_DECK_STATION_XPORT, nullptr, 0);
    if (soundcard->clock_deck) odj_deck_hold(soundcard->clock_deck);
}

// The faders' physical positions, as the hardware holds them.
void apply_physical_faders(odj_soundcard_t *soundcard) {
    odj_soundcard_apply_channel_fader(soundcard, 1, odj_hmi_input_get_fader_val(ODJ_HMI_POT_0_CH_1));
    odj_soundcard_apply_channel_fader(soundcard, 2, odj_hmi_input_get_fader_val(ODJ_HMI_POT_1_CH_2));
    odj_soundcard_apply_xfade(soundcard, odj_hmi_input_get_fader_val(ODJ_HMI_POT_2_XFADE));
}

// ---- The audio cycle --------------------------------------------------------------------------------

// What the USB port means to one cycle: host mode, and a device attached besides.
struct usb_cycle_t {
    bool host;
    bool device;
};

usb_cycle_t usb_for_cycle() {
    const odj_usb_state_t *usb = odj_usb_state().load(std::memory_order_acquire);
    if (!usb || usb->mode_state.mode != ODJ_USB_MODE_HOST) return {false, false};
    const odj_usb_attached_hold list(usb);
    return {true, list->count > 0};
}

struct cycle_inputs {
    odj_soundcard_t *soundcard;
    bool usb;
};

void pull_inputs(odj_soundcard_t *, void *context) {
    const auto *in = static_cast<const cycle_inputs *>(context);
    odj_analog_io_pull_samples(in->soundcard->analog_io_node);
    if (in->usb) (void)odj_usb_io_pull_samples(in->soundcard->usb_io_node);  // silence when none came
}

odj_soundcard_t *soundcard_of_cycle() { return g().record; }

// A chain's mute belongs to no preset (the channels' cue buttons set it, and no row stores it): a
// loaded preset's chains take the running ones', so a load never opens a shut cue send.
void keep_chain_mutes(odj_soundcard_dto_t &running, odj_soundcard_dto_t &loaded) {
    for (int name : odj_soundcard_dsp_chain_names) {
        const odj_soundcard_dsp_dto_t *from = odj_soundcard_dto_get_dsp_for_node_name(&running, name);
        odj_soundcard_dsp_dto_t *to = odj_soundcard_dto_get_dsp_for_node_name(&loaded, name);
        if (from && to) to->mute = from->mute.load();
    }
}

// ---- The USB audio admin thread ------------------------------------------------------------------------

// A step a second, until a test's release of the record tells the thread to end.
void *_admin_thread_main(void *arg) {
    auto *soundcard = static_cast<odj_soundcard_t *>(arg);
    odj_sched_set_current(ODJ_SCHED_OTHER, 0, 0, "usb audio admin");
    do odj_soundcard_usb_admin_step(soundcard);
    while (odj_thread_sleep_unless_stopped(1'000'000'000ull, g().admin_stop));
    return nullptr;
}

// Before a test frees the record: every thread that reaches it has ended. The admin thread steps
// it, the deck manager's thread links decks into it, the audio cycle mixes it.
void end_threads_for_test(odj_soundcard_t *soundcard) {
    odj_soundcard_area_state_t &l = g();
    l.admin_stop.store(true, std::memory_order_release);
    (void)odj_thread_join_usb_audio_admin_cycle();  // 0 at once when no thread was launched
    l.admin_stop.store(false, std::memory_order_relaxed);
    l.admin_started.store(false, std::memory_order_relaxed);
    odj_deck_manager_stop_for_test();
    if (!soundcard) return;
    odj_soundcard_stop(soundcard);
    // Unbounded: freeing the node under a cycle thread that has not left yet is never right.
    while (!odj_io_analog_wait_stopped(soundcard->analog_io_node, kStopWaitMs)) {
    }
}

}  // namespace

// ---- Start-up and shut-down -------------------------------------------------------------------------

odj_error_type_t odj_soundcard_init(const char *entity_id) {
    // Before any deck can be linked: the transport deck made below, and the decks already running.
    odj_soundcard_register_deck_port();
    odj_soundcard_area_state_t &l = g();
    std::error_code ec;
    if (!std::filesystem::exists(odj_path(odj_stores().soundcard_db), ec))
        (void)odj_drop_soundcard();  // a database that cannot be made is caught by the fallback below

    odj_soundcard_t *soundcard = l.record;
    if (!soundcard) {
        soundcard = new (std::nothrow) odj_soundcard_t{};
        if (!soundcard) {
            std::printf("soundcard: out of memory\n");
            return ODJ_ERROR_OUT_OF_MEMORY;
        }
        l.record = soundcard;
    } else {
        // The last run's cycle thread must have left before the record is touched.
        (void)odj_io_analog_wait_stopped(soundcard->analog_io_node, kStopWaitMs);
        free_retired();
        odj_soundcard_free_dto(l.pending.exchange(nullptr));
    }
    soundcard->state = ODJ_SOUNDCARD_STATE_INIT;

    if (!soundcard->analog_io_node) soundcard->analog_io_node = odj_new_io_analog_node();
    odj_io_analog_set_update_cb(soundcard->analog_io_node, odj_soundcard_io_fast_cycle_cb);
    (void)odj_io_analog_configure(soundcard->analog_io_node);  // unmapped windows: no audio, the rest runs
    if (!soundcard->usb_io_node) soundcard->usb_io_node = odj_new_io_usb_node();

    fetch_with_fallback(entity_id ? entity_id : ODJ_SOUNDCARD_TEMP_ENTITY_ID, &soundcard->dto);
    if (!build_or_refresh_nodes(soundcard)) {
        std::printf("soundcard: out of memory\n");
        return ODJ_ERROR_OUT_OF_MEMORY;
    }
    connect_buffers(soundcard);

    if (!soundcard->recording_node) {
        odj_soundcard_node_t *bus = odj_soundcard_get_node_for_name(soundcard, ODJ_SOUNDCARD_NODE_NAME_RECORD_BUS);
        soundcard->recording_node = odj_new_audio_record_node(bus ? &bus->data_pipe : nullptr);
    }
    // A mixer without its I/O or record node would run silent: say so instead (a new start-up
    // makes only what is missing).
    if (!soundcard->analog_io_node || !soundcard->usb_io_node || !soundcard->recording_node) {
        std::printf("soundcard: out of memory\n");
        return ODJ_ERROR_OUT_OF_MEMORY;
    }
    ensure_clock_deck(soundcard);
    (void)odj_soundcard_init_clock_deck(soundcard);
    relink_running_decks(soundcard);

    // The earlier generation's USB port belongs to a service outside the system: nothing here
    // discovers USB audio devices.
    if (odj_generation_profile().mixer.usb_audio_admin_thread) odj_soundcard_launch_usb_admin_thread(soundcard);
    soundcard->state = ODJ_SOUNDCARD_STATE_RUNNING;
    odj_soundcard().store(soundcard, std::memory_order_release);
    odj_soundcard_start(soundcard);
    return ODJ_ERROR_OKAY;
}

void odj_soundcard_set_block_step(void (*step)()) { g().block_step.store(step, std::memory_order_release); }

void odj_soundcard_start(odj_soundcard_t *soundcard) {
    if (soundcard && odj_io_analog_run(soundcard->analog_io_node) != ODJ_ERROR_OKAY)
        std::printf("soundcard: the analog audio cycle could not start\n");
}

void odj_soundcard_stop(odj_soundcard_t *soundcard) {
    if (soundcard) odj_io_analog_stop(soundcard->analog_io_node);
}

void odj_soundcard_deinit(odj_soundcard_t *soundcard) {
    if (!soundcard) return;
    soundcard->state = ODJ_SOUNDCARD_STATE_TEARDOWN;
    odj_soundcard_stop(soundcard);
    odj_io_analog_silence(soundcard->analog_io_node);
    odj_soundcard_t *published = soundcard;
    odj_soundcard().compare_exchange_strong(published, nullptr, std::memory_order_acq_rel);
}

odj_soundcard_t *odj_soundcard_made_record() { return g().record; }

void odj_soundcard_finish_take_before_exit() {
    if (const odj_soundcard_t *record = g().record) odj_audio_record_finish_before_exit(record->recording_node);
}

void odj_soundcard_forget_deck(odj_deck_t *deck) {
    odj_soundcard_t *published = odj_soundcard().load(std::memory_order_acquire);
    if (published) (void)odj_soundcard_unlink_deck(published, deck);
    if (g().record && g().record != published) (void)odj_soundcard_unlink_deck(g().record, deck);
}

// ---- Saving -------------------------------------------------------------------------------------------

void odj_soundcard_put_node_settings_in_dto(odj_soundcard_t *soundcard) {
    if (!soundcard) return;
    odj_soundcard_dto_t *dto = &soundcard->dto;
    for (int name = ODJ_SOUNDCARD_NODE_NAME_NONE; name < ODJ_SOUNDCARD_NODE_NAME_COUNT; ++name) {
        const odj_soundcard_node_t *node = odj_soundcard_get_node_for_name(soundcard, name);
        if (!node) continue;
        odj_soundcard_dto_set_sigtype_for_node_name(dto, name, node->signal_type);
        odj_soundcard_dto_set_mute_for_node_name(dto, name, node->mute);
        odj_soundcard_dto_set_source_for_node_name(dto, name, node->direction);
        odj_soundcard_dto_set_stereo_for_node_name(dto, name, node->stereo);
        odj_soundcard_dto_set_val_for_node_name(dto, name, node->val);
    }
}

odj_error_type_t odj_soundcard_save(odj_soundcard_t *soundcard) {
    if (!soundcard) return ODJ_ERROR_SYS_ERROR;
    odj_soundcard_put_node_settings_in_dto(soundcard);
    return odj_soundcard_store_dto(&soundcard->dto);
}

odj_error_type_t odj_soundcard_save_temp(odj_soundcard_t *soundcard) { return odj_soundcard_save(soundcard); }

// ---- Preset loads -----------------------------------------------------------------------------------

odj_error_type_t odj_soundcard_load_mixer(odj_soundcard_t *soundcard, const char *entity_id) {
    if (!soundcard) return ODJ_ERROR_SYS_ERROR;
    if (!odj_soundcard_check_dto_exists_in_db(entity_id)) {
        std::printf("entity not found: %s\n", entity_id ? entity_id : "(null)");
        return ODJ_ERROR_SOUNDCARD_DB_NO_RECORD;
    }
    free_retired();
    odj_soundcard_dto_ptr prepared(odj_soundcard_new_empty_dto());
    if (!prepared) return ODJ_ERROR_SYS_ERROR;
    fetch_with_fallback(entity_id, prepared.get());
    // The loaded preset becomes the working one, stored here rather than on the audio thread. Its
    // chains get rows of their own: sharing the loaded preset's would let every later save of the
    // working preset rewrite that preset's gains and stages.
    std::snprintf(prepared->entity_id, sizeof prepared->entity_id, "%s", ODJ_SOUNDCARD_TEMP_ENTITY_ID);
    std::snprintf(prepared->name, sizeof prepared->name, "%s", ODJ_SOUNDCARD_TEMP_NAME);
    odj_soundcard_dto_put_fresh_dsp_ids(prepared.get());
    if (odj_soundcard_store_dto(prepared.get()) != ODJ_ERROR_OKAY)
        std::printf("soundcard: working preset not stored\n");

    std::snprintf(soundcard->load_entity_id, sizeof soundcard->load_entity_id, "%s", entity_id);
    // A load the audio thread has not taken yet is replaced.
    odj_soundcard_free_dto(g().pending.exchange(prepared.release(), std::memory_order_acq_rel));
    soundcard->state = ODJ_SOUNDCARD_STATE_TEARDOWN;
    odj_io_analog_set_update_cb(soundcard->analog_io_node, odj_soundcard_io_reset_cycle_cb);
    return ODJ_ERROR_OKAY;
}

void odj_soundcard_io_reset_cycle_cb(odj_pipeline_node_t *io_node) {
    odj_soundcard_t *soundcard = soundcard_of_cycle();
    odj_io_analog_set_update_cb(io_node, nullptr);
    odj_io_analog_silence(io_node);
    if (!soundcard) return;
    odj_soundcard_area_state_t &l = g();
    if (odj_soundcard_dto_t *prepared = l.pending.exchange(nullptr, std::memory_order_acq_rel)) {
        soundcard->state = ODJ_SOUNDCARD_STATE_INIT;
        keep_chain_mutes(soundcard->dto, *prepared);
        // The record's own memory stays where the nodes and views point; only its contents change.
        l.swap_room = soundcard->dto;
        soundcard->dto = *prepared;
        *prepared = l.swap_room;
        retire(prepared);
        for (odj_soundcard_node_t *node = soundcard->nodes; node; node = node->next)
            odj_soundcard_refresh_node_from_dto(soundcard, node);
        (void)odj_soundcard_init_clock_deck(soundcard);
        // The decks' edges were left as they were; the external deck's view rebuilds its nodes.
        {
            odj_deck_walk walk;
            if (odj_deck_t *ext = odj_soundcard_deck_linked_at(soundcard, ODJ_DECK_STATION_EXT))
                ext->needs_ui_reset = true;
        }
        if (void (*hook)() = l.changed_hook.load(std::memory_order_acquire)) hook();
        apply_physical_faders(soundcard);
    }
    // A load scheduled while this one was swapped in (from the changed hook, or from another
    // thread meanwhile) has put the reload callback back: it stays, and that load is swapped in at
    // the next block instead of being lost under the normal callback.
    soundcard->state = ODJ_SOUNDCARD_STATE_RUNNING;
    if (!odj_io_analog_replace_update_cb(io_node, nullptr, odj_soundcard_io_fast_cycle_cb))
        soundcard->state = ODJ_SOUNDCARD_STATE_TEARDOWN;
}

void odj_soundcard_io_fast_cycle_cb(odj_pipeline_node_t *) {
    odj_soundcard_t *soundcard = soundcard_of_cycle();
    if (!soundcard) return;
    // The port's mode is read once: the whole block sees the same one.
    const usb_cycle_t usb = usb_for_cycle();
    odj_analog_io_push_samples(soundcard->analog_io_node);
    if (usb.device) odj_usb_io_push_samples(soundcard->usb_io_node);
    if (void (*step)() = g().block_step.load(std::memory_order_acquire)) step();
    cycle_inputs inputs{soundcard, usb.device};
    odj_soundcard_mix_block(soundcard, pull_inputs, &inputs);
    odj_pipeline_node_update_wait(soundcard->recording_node);
    const odj_io_usb_node_state_t *u = odj_io_usb_node_state(soundcard->usb_io_node);
    if (u && usb.host && u->phase.load(std::memory_order_acquire) == ODJ_IO_USB_NODE_PHASE_READY)
        odj_io_usb_alsa_start(soundcard->usb_io_node);
}

void odj_soundcard_set_changed_hook(void (*hook)()) { g().changed_hook.store(hook, std::memory_order_release); }

// ---- The USB audio admin thread ------------------------------------------------------------------------

void odj_soundcard_launch_usb_admin_thread(odj_soundcard_t *soundcard) {
    odj_soundcard_area_state_t &l = g();
    odj_soundcard_thread_launcher_t launch = odj_soundcard_test_hooks().admin_launcher.load(std::memory_order_acquire);
    // One thread for the process: it serves the one record through every restart.
    if (!launch || l.admin_started.exchange(true)) return;
    if (launch(_admin_thread_main, soundcard) != 0) l.admin_started = false;
}

void odj_soundcard_usb_admin_step(odj_soundcard_t *soundcard) {
    odj_usb_state_t *usb = odj_usb_state().load(std::memory_order_acquire);
    if (!soundcard || !usb || usb->mode_state.mode != ODJ_USB_MODE_HOST) return;
    if (!usb->host_status.has_soundcard_update.load(std::memory_order_acquire)) return;
    const odj_usb_attached_hold list(usb);  // the device is read while its capture opens
    if (list->count < 1) return;
    odj_io_usb_node_state_t *u = odj_io_usb_node_state(soundcard->usb_io_node);
    if (!u) return;
    std::printf("atempting USB device hwparam discovery: %d\n", int(u->phase.load()));
    if (u->phase.load() == ODJ_IO_USB_NODE_PHASE_INIT) {
        odj_io_usb_discover_hwparams(soundcard->usb_io_node, odj_usb_first_device_with_audio_in(list.get()));
        usb->host_status.has_soundcard_update.store(false, std::memory_order_release);
    }
    if (u->phase.load() == ODJ_IO_USB_NODE_PHASE_TEARDOWN) odj_io_usb_alsa_teardown(soundcard->usb_io_node);
}

void odj_soundcard_release_record_for_test() {
    odj_soundcard_area_state_t &s = g();
    end_threads_for_test(s.record);
    s.published.store(nullptr, std::memory_order_release);
    free_retired();
    odj_soundcard_free_dto(s.pending.exchange(nullptr));
    if (odj_soundcard_t *soundcard = std::exchange(s.record, nullptr)) {
        odj_soundcard_remove_all_nodes(soundcard);
        odj_soundcard_dto_release_dsp_states(&soundcard->dto);
        for (odj_pipeline_node_t *node : {soundcard->analog_io_node, soundcard->usb_io_node, soundcard->recording_node})
            if (node) node->deinit(node);
        if (soundcard->clock_deck) odj_deck_let_go(soundcard->clock_deck);
        delete soundcard;
    }
}

odj_error_type_t odj_soundcard_reset_presets() {
    if (odj_soundcard_t *running = odj_soundcard().load(std::memory_order_acquire)) odj_soundcard_deinit(running);
    const odj_error_type_t dropped = odj_drop_soundcard();
    const odj_error_type_t started = odj_soundcard_init(ODJ_SOUNDCARD_TEMP_ENTITY_ID);
    return started != ODJ_ERROR_OKAY ? started : dropped;
}
