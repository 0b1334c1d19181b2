#include "oxeldj/signal/pipeline/node/analysis/waveform/odj_live_waveform.h"

odj_pipeline_node_t *odj_new_live_waveform() { return nullptr; }
void odj_live_waveform_set_scale(odj_pipeline_node_t *, float) {}
void odj_live_waveform_set_point_count(odj_pipeline_node_t *, float) {}
void odj_live_waveform_push(odj_pipeline_node_t *, odj_pipeline_node_t *, int) {}
