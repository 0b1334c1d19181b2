// The DJ deck's beat sync: a deck whose song has a BPM follows the deck manager's common BPM. Its
// tempo is its own set BPM, and its motor's pitch is that BPM times the sync factor over the
// song's BPM.
#pragma once

#include "oxeldj/signal/deck/odj_deck.h"

// Installs set_sync_bpm, offset_sync_bpm, offset_pitch_setting and request_sync_mult, and sets the
// deck up for sync (can_sync, the factor, the manager's or its own BPM). When the deck becomes
// RUNNING, on the manager thread.
void odj_deck_dj_init_sync(odj_deck_t *deck);
