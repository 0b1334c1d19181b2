// The mixer's life: start-up with a preset, the audio cycle that the analog I/O node's thread runs
// once per 512-frame block, saving, loading another preset between two blocks, and shutting down.
//
// One soundcard record, with one fixed set of nodes, serves the whole process: it is made at the
// first start-up and never freed, so a node, a chain or the record itself stays valid in any thread
// that holds it across a reload, a shut-down or a new start-up. A preset load reads and binds the
// new preset on the calling thread; the audio thread only swaps it in at its next block and
// refreshes the nodes in place.
#pragma once

#include "oxeldj/signal/pipeline/odj_pipeline_node.h"
#include "oxeldj/signal/soundcard/odj_soundcard.h"
#include "oxeldj/system/odj_error.h"

// Builds the mixer (or brings the one already made back up) with the preset `entity_id`, or the
// working preset "__temp__" when null: the preset database made when missing, the nodes, the
// analog and USB I/O nodes with their buffers, the record node, the transport deck, the USB audio
// admin thread (not in the earlier generation, whose USB port a service outside the system owns)
// and the analog audio cycle. A preset that cannot be read falls back to "Default",
// then "__temp__", then the factory presets written anew. Publishes odj_soundcard(): ODJ_ERROR_OKAY.
// ODJ_ERROR_OUT_OF_MEMORY (after "soundcard: out of memory") when the record or its nodes cannot be
// allocated: nothing is published and no audio runs.
[[nodiscard]] odj_error_type_t odj_soundcard_init(const char *entity_id);

// Schedules a preset load for the next block; the preset is stored at once as the working preset
// "__temp__", with DSP rows of its own (saving the working preset leaves the loaded one as it
// was). ODJ_ERROR_OKAY when scheduled;
// ODJ_ERROR_SOUNDCARD_DB_NO_RECORD (after "entity not found: %s") when the preset is not stored,
// and nothing changes; ODJ_ERROR_SYS_ERROR without a running soundcard or when out of memory.
[[nodiscard]] odj_error_type_t odj_soundcard_load_mixer(odj_soundcard_t *soundcard, const char *entity_id);

// Writes the nodes' port settings (signal type, mute, source, stereo, value) into the loaded
// preset: the editor changes them on the nodes, and a copy of the preset must carry them.
void odj_soundcard_put_node_settings_in_dto(odj_soundcard_t *soundcard);
// Writes the nodes' port settings into the loaded preset and stores it under its own entity id.
[[nodiscard]] odj_error_type_t odj_soundcard_save(odj_soundcard_t *soundcard);
[[nodiscard]] odj_error_type_t odj_soundcard_save_temp(odj_soundcard_t *soundcard);

// Runs or stops the analog I/O node.
void odj_soundcard_start(odj_soundcard_t *soundcard);
void odj_soundcard_stop(odj_soundcard_t *soundcard);
// TEARDOWN, the analog cycle stopped and silenced, odj_soundcard() null. The record, its nodes and
// the transport deck stay for the next start-up.
void odj_soundcard_deinit(odj_soundcard_t *soundcard);
// The program is about to end: a take being recorded is finished and saved, as the record toggle
// finishes it, and the call returns once it is stored (odj_audio_record_finish_before_exit). Every
// program that starts the mixer calls it before it exits; nothing happens before the first start-up.
void odj_soundcard_finish_take_before_exit();

// Forgets every stored preset: the running mixer stops first (a start-up over a running audio
// cycle would rebuild the nodes under it), the preset database is dropped and the mixer starts
// again on the working preset, which the factory presets written afresh provide. A failure has
// printed its lines and is returned.
[[nodiscard]] odj_error_type_t odj_soundcard_reset_presets();

// The mixer sits above the decks: start-up registers the mixer's side of the decks' mixer port
// (odj_deck_mixer_port.h: their channel set-up when they link, their knobs, the mixer-wide events,
// the post-fade gains) and the decks' request step as the audio cycle's per-block step. A test
// that publishes a mixer of its own calls it in place of the start-up.
void odj_soundcard_register_deck_port();
// What the audio cycle runs once per block before the mix (the decks' request step once
// registered; null: nothing). Audio thread; the step allocates nothing and takes no lock.
void odj_soundcard_set_block_step(void (*step)());

// The record start-up made, published or not (null before the first start-up).
odj_soundcard_t *odj_soundcard_made_record();
// Clears every edge of the deck in the published soundcard and in the record start-up made (which a
// shut-down may have unpublished): a deck leaving calls it, so no node keeps a freed deck.
void odj_soundcard_forget_deck(struct odj_deck *deck);

// The cycle callbacks installed as the analog I/O node's update_cb: one block of the mixer, and the
// one-shot swap of a loaded preset.
void odj_soundcard_io_fast_cycle_cb(odj_pipeline_node_t *io_node);
void odj_soundcard_io_reset_cycle_cb(odj_pipeline_node_t *io_node);

// Widgets that show the mixer's nodes rebuild after a preset load; the widget layer installs its
// odj_ui_widget_update_soundcard here (null: nothing is told). Called on the audio thread: it may
// only raise flags.
void odj_soundcard_set_changed_hook(void (*hook)());

// ---- The USB audio admin thread ------------------------------------------------------------------
// Starts the thread (pinned to CPU 0, a pass every second).
void odj_soundcard_launch_usb_admin_thread(odj_soundcard_t *soundcard);
// One pass: with the USB port in host mode, a pending sound-card update and a device attached,
// the USB I/O node's hardware discovery on the first device with an audio input.
void odj_soundcard_usb_admin_step(odj_soundcard_t *soundcard);

// ---- Tests ----------------------------------------------------------------------------------------
// Where the mixer-wide control events go while the mixer is RUNNING (odj_soundcard_handle_deck_event
// unless a test replaces it: odj_soundcard_test_hooks.h).
typedef void (*odj_soundcard_deck_event_sink_t)(odj_soundcard_t *soundcard, const odj_control_event_t *event);
// How start-up starts the USB admin thread (a thread unless a test replaces it).
typedef int (*odj_soundcard_thread_launcher_t)(void *(*fn)(void *), void *arg);
// Ends the threads that reach the record and waits for them (the USB admin thread, the audio
// cycle, and the deck manager's thread: odj_deck_manager_stop_for_test), then frees the record,
// its nodes and presets, and lets go of the transport deck: the next start-up begins afresh (under
// a new root), with an admin thread of its own. No other thread may use the mixer meanwhile.
void odj_soundcard_release_record_for_test();
// The same, and the area's other state and its test hooks back to their start-up values.
void odj_soundcard_reset_for_test();
