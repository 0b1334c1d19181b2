// The pipeline area's process state in one record: what the floors above register with it (the
// decks' port, the UI's take notifications). Constant-initialised, so every thread may reach it
// without allocating or locking. Beside each field: the thread that writes it.
#pragma once

#include <atomic>

#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_node_generation.h"
#include "oxeldj/signal/pipeline/node/audio/odj_audio_record_generation.h"
#include "oxeldj/signal/pipeline/node/audio/odj_audio_record_node.h"
#include "oxeldj/signal/pipeline/odj_pipeline_deck_port.h"

struct odj_pipeline_state_t {
    // Registered by the deck area at its start (the thread that starts the deck manager); read by
    // the waveform and record nodes on any thread.
    std::atomic<const odj_pipeline_deck_port_t *> deck_port{nullptr};
    // Installed by the UI thread at widget start-up; called by the threads that start, finish and
    // process a take.
    std::atomic<odj_audio_record_notify_hook_t> record_notify_hook{nullptr};
    // Registered by a generation that finishes takes its own way, once at start; read where a record
    // node is made, by the record processing thread when a take is finished, and by the thread that
    // ends the program.
    std::atomic<const odj_audio_record_generation_t *> record_generation{nullptr};
    // Registered by a generation whose decode nodes differ, once at start; read wherever a decode
    // node is built.
    std::atomic<const odj_decode_node_generation_t *> decode_generation{nullptr};
};

// The one record. No allocation or lock on any call: the audio and pipeline threads reach it.
odj_pipeline_state_t &odj_pipeline_state();
