// The song edit menu's two mark editors: the SDK's mark editors set up for this generation's deck
// and this program's layout. Each is a full-screen modal over the menu's editing deck, which it
// holds from its making until its view is freed; its makers are declared with the menu's
// (lib_song_edit.h). UI thread.
#pragma once

#include "oxeldj/gen2/deck/odj_deck_extension.h"
#include "oxeldj/signal/deck/odj_deck.h"
#include "oxeldj/ui/deck/odj_mark_editor.h"
#include "oxeldj/ui/toolkit/odj_view.h"

// The editors' records.
using beatgrid_edit_view_state_t = odj_beatgrid_editor_t;
using cuepoint_edit_view_state_t = odj_cuepoint_editor_t;

// The editors' records, or null for any other view.
inline beatgrid_edit_view_state_t *beatgrid_edit_view_state(odj_view_t *view) {
    return odj_beatgrid_editor_state(view);
}
inline cuepoint_edit_view_state_t *cuepoint_edit_view_state(odj_view_t *view) {
    return odj_cuepoint_editor_state(view);
}

// This generation keeps the platter in its own record of the deck.
inline void lib_mark_edit_set_scratch(odj_deck_t *deck, double coeff) {
    if (odj_gen2::odj_deck_extension_t *ext = odj_gen2::odj_deck_extension(deck))
        ext->controls.platter.scratch_coeff = coeff;
}
