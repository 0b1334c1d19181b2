// The recording panel: the panel deck's first panel. One button starts and stops a take of the
// Recording bus; the panel shows the take's elapsed time, the Recording bus meter with its gain
// fader (adjustable here), the file name the running take will get and the recording input.
// UI thread only; the recording node's status and frame count are read as the audio side wrote
// them, so a read-out may lag by a frame.
#pragma once

#include <cstddef>

#include "oxeldj/ui/panel/odj_ui_panel.h"

typedef struct {
    odj_panel_page_state_t page;
    bool has_open_recording;  // not used
} odj_recording_panel_state_t;

// The panel: a modal view with the recording panel's control map, a menu headed "Recording" whose
// back action retracts the deck, and the title overlay "Recording". NULL when out of memory.
odj_view_t *odj_new_recording_panel();
// The panel's state, or NULL for another view.
odj_recording_panel_state_t *odj_recording_panel_state(odj_view_t *panel);

// The elapsed time of `frames` at 44.1 kHz as the panel shows it: "%d:%02d:%02d" and ".%d".
void odj_recording_panel_format_time(long long frames, char *clock, size_t clock_size, char *tenth, size_t tenth_size);
