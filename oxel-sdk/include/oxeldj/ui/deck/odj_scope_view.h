// Scope view: the full-screen "Signal Scope" modal over one mixer node, with the node's live
// waveform between two edge marks under a header whose back row leaves. UI thread.
#pragma once

#include "oxeldj/signal/soundcard/odj_soundcard.h"
#include "oxeldj/ui/toolkit/odj_view.h"

typedef struct {
    odj_soundcard_node_name_t node_name;
    bool needs_layout_update;
    odj_soundcard_t *soundcard;  // not owned
    odj_view_t *waveform;        // the live waveform view
    odj_view_t *menu;
    odj_view_t *parent_view;  // never set
} odj_scope_view_state_t;

// A modal view (its own draw) holding the menu; nullptr when memory runs out.
odj_view_t *odj_new_scope_view(odj_soundcard_t *soundcard, odj_soundcard_node_name_t node_name);
