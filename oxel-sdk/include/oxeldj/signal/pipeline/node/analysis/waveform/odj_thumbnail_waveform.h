// The thumbnail waveform: a whole song from its thumbnail waveform file, one column per point
// across the canvas, rising from the bottom edge.
#pragma once

#include "oxeldj/signal/pipeline/node/analysis/waveform/odj_waveform_node.h"

// Reads the file's header and every point; nullptr when the file is missing, shorter than it
// says, or memory runs out. The file is closed once read.
odj_pipeline_node_t *odj_new_thumbnail_waveform(const char *filepath);
