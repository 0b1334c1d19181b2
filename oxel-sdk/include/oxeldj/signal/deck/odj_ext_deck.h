// The external deck: the line-input station. It has no song, no thread and no platter; the line
// input reaches the external channel (Ext. Deck Input to Ext. Deck Cue) through the preset's links
// whether or not the deck exists. The deck gives that channel a life cycle and a control handler,
// so the external station's trim, EQ, filter and cue controls work as a DJ deck's do. The earlier
// generation's deck works only the three EQ controls: its crossfader, trim, pre-listen trim and
// mute and play/pause controls only print what they are.
#pragma once

#include <semaphore.h>

#include <atomic>

#include "oxeldj/signal/deck/odj_deck.h"
#include "oxeldj/signal/pipeline/odj_pipeline_node.h"
#include "oxeldj/system/odj_error.h"

typedef struct {
    odj_pipeline_node_t *dsp_node;  // not set
    sem_t start_cycle;              // count 0
    std::atomic<bool> thread_ready;
    std::atomic<bool> exit_thread;
} odj_ext_deck_state_t;

// The kind's constructor (deck kind EXTERNAL): life cycle, edge callbacks that move no samples,
// can_sync false and the state. ODJ_ERROR_SYS_ERROR when out of memory.
[[nodiscard]] odj_error_type_t odj_new_extern_deck(odj_deck_t *deck, void *resource, int window_buffer_count);

// The deck's state (nullptr for a null deck or another kind's).
odj_ext_deck_state_t *odj_ext_deck_state(odj_deck_t *deck);

// Whether the external deck's control handler, in this process's generation, acts on `id`: the
// deck manager routes such an id to the external station even when it lies outside the station's
// range (the earlier generation's crossfader and play/pause).
bool odj_ext_deck_takes_control(int id);
