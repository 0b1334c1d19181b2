// What other threads hand the widgets: flags they raise and lines they copy in, taken by the
// widgets' draws on the UI thread. Private to the UI area: the flags live in its state record.
#pragma once

#include <cstddef>
#include <cstring>

#include "oxeldj/controls/odj_control_id.h"

// Flags other threads raise for the widgets, taken (read and cleared) by the widgets' draws.
typedef enum {
    ODJ_WIDGET_FLAG_VOLUME_SOUNDCARD_UPDATE = 0,     // the mixer changed: rebuild the volume meter
    ODJ_WIDGET_FLAG_RECORDING_SOUNDCARD_UPDATE = 1,  // ... and the recording meter
    ODJ_WIDGET_FLAG_RECORD_CLIP = 2,                 // the record bus clipped
    ODJ_WIDGET_FLAG_COUNT = 3,
} odj_widget_flag_t;
bool odj_widget_take_flag(odj_widget_flag_t flag);
// Takes the deck manager's change flag of a mixer control the control thread raised (true once per
// change; false while no deck manager exists). A change raised between the read and the clear
// folds into this one.
bool odj_widget_take_control_change(odj_control_id_t id);

// Copies a text handed in from another thread into a fixed line, cut to what the line holds and
// reading no further than the text's end. Allocates nothing: real-time threads call it.
template <size_t N>
void odj_widget_copy_line(char (&dst)[N], const char *text) {
    const size_t n = strnlen(text, N - 1);
    std::memcpy(dst, text, n);
    dst[n] = '\0';
}
