#include "oxeldj/signal/pipeline/node/analysis/waveform/odj_thumbnail_waveform.h"

odj_pipeline_node_t *odj_new_thumbnail_waveform(const char *) { return nullptr; }
