// The horizontal scale every overlay of a deck shares with its playback waveform: the play head
// sits at the middle column and one column is zoom_val waveform points.
#pragma once

#include "oxeldj/signal/pipeline/node/analysis/waveform/odj_waveform_file.h"

inline double odj_overlay_samples_per_column(double zoom_val) {
    return zoom_val * ODJ_WAVEFORM_PLAYBACK_SAMPLES_PER_POINT;
}
