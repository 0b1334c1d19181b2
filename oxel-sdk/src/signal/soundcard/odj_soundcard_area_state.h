// The mixer area's process state in one record (named apart from the soundcard's own state enum):
// the published soundcard, the one record start-up makes with the presets handed between threads,
// the hooks the UI and the decks register, and the USB audio admin thread's start. Made before main
// and never destroyed (threads may outlive main), so the audio thread reaches it without allocating
// or locking. Beside each field: the thread that writes it.
#pragma once

#include <array>
#include <atomic>

#include "oxeldj/signal/soundcard/odj_soundcard.h"
#include "oxeldj/signal/soundcard/odj_soundcard_dto.h"
#include "oxeldj/signal/soundcard/odj_soundcard_presets.h"

struct odj_soundcard_area_state_t {
    // Presets the audio thread may hand back before a non-real-time thread frees them.
    static constexpr int kRetiredSlots = 4;

    // The soundcard other threads use: published by start-up (the starting thread), taken back by
    // shut-down; read by every thread.
    std::atomic<odj_soundcard_t *> published{nullptr};
    // The one record, made by the first start-up and kept until a test's reset (starting thread).
    odj_soundcard_t *record = nullptr;
    // A prepared preset waiting for the audio thread (whoever exchanges it out owns it): stored by
    // the loading thread, taken by the audio thread.
    std::atomic<odj_soundcard_dto_t *> pending{nullptr};
    // Presets the audio thread swapped out, for a non-real-time thread to free.
    std::array<std::atomic<odj_soundcard_dto_t *>, kRetiredSlots> retired{};
    // The audio thread's room for the swap (a preset is too large for its stack to be spared).
    odj_soundcard_dto_t swap_room{};
    // Installed by the UI thread at widget start-up; called by the audio thread after a load.
    std::atomic<void (*)()> changed_hook{nullptr};
    // Installed by the UI thread at widget start-up; called by the audio thread on a clip of the
    // Recording Bus.
    std::atomic<void (*)()> record_clip_hook{nullptr};
    // Raised by the first start-up that launches the USB audio admin thread (one for the process);
    // lowered by a test's release of the record, which ends that thread.
    std::atomic<bool> admin_started{false};
    // Raised by a test's release of the record to end the admin thread (programs never end it);
    // read by the admin thread between its steps.
    std::atomic<bool> admin_stop{false};
    // The audio cycle's per-block step before the mix: registered at start-up (the decks' port),
    // read by the audio thread.
    std::atomic<void (*)()> block_step{nullptr};
    // The metering of an input port with nothing linked into it, in place of the mixer's own:
    // registered at start-up by a generation that meters its inputs its own way, read by the audio
    // thread.
    std::atomic<odj_soundcard_input_meter_fn> input_meter{nullptr};
    // A generation's own presets in place of the mixer's tables: registered at start-up, read by
    // every thread that loads or stores a preset.
    std::atomic<const odj_soundcard_presets_t *> presets{nullptr};
};

// The one record. No allocation or lock on any call: the audio thread reaches it.
odj_soundcard_area_state_t &odj_soundcard_area_state();
