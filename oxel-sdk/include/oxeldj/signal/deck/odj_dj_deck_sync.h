// The DJ deck's beat sync: a deck whose song has a BPM follows the deck manager's common BPM. Its
// tempo is its own set BPM, and its motor's pitch is that BPM times the sync factor over the
// song's BPM.
//
// Threads: the UI, manager and control threads call the operations; set_bpm, the sync factor and
// the pitch setting are relaxed values the pipeline thread reads. Every operation keeps the pitch
// inside [ODJ_DJ_DECK_PITCH_MIN, ODJ_DJ_DECK_PITCH_MAX]. None allocates or locks.
#pragma once

#include "oxeldj/signal/deck/odj_deck.h"

// Installs set_sync_bpm, offset_sync_bpm, offset_pitch_setting and request_sync_mult (not in the
// earlier generation, whose decks have no sync multiplier). The constructor does it, before the
// deck is listed: the threads that walk the list call them as soon as can_sync is set, so the
// pointers never change while they can be read.
void odj_deck_dj_install_sync_operations(odj_deck_t *deck);
// Sets the deck up for sync (can_sync, the factor, the manager's or its own BPM), the operations
// installed when they are not yet. When the deck becomes RUNNING, on the manager thread.
void odj_deck_dj_init_sync(odj_deck_t *deck);

// ---- The operations installed on the deck ------------------------------------------------------------
// The control handler calls these directly: it may run before the set-up has installed them.
// set_bpm = bpm; the pitch follows when the song has a BPM.
void odj_dj_deck_set_sync_bpm(odj_deck_t *deck, double bpm);
// Moves set_bpm by `offset` and the pitch with it. Without a set BPM nothing moves; a move down is
// refused when it would end below the generation's floor (the profile's dj_sync_bpm_floor:
// ODJ_DECK_SYNC_BPM_FLOOR, the earlier generation's ODJ_DECK_EARLIER_SYNC_BPM_FLOOR); a deck below
// it may still move up. The earlier generation leaves the sync factor out of the pitch (new set BPM
// over the song's BPM) and prints "dj deck offset bpm: <offset>" and, when the pitch follows,
// "pitch set: <pitch>".
void odj_dj_deck_offset_sync_bpm(odj_deck_t *deck, double offset);
// pitch_setting += offset.
void odj_dj_deck_offset_pitch_setting(odj_deck_t *deck, double offset);
// sync_factor = factor; the pitch follows when the song has a BPM and the deck a set BPM.
void odj_dj_deck_request_sync_mult(odj_deck_t *deck, float factor);
