// Placeholder until the record node lands: a node that records nothing.
#include "oxeldj/signal/pipeline/node/audio/odj_audio_record_node.h"

#include <cstdio>

odj_pipeline_node_t *odj_new_audio_record_node(struct odj_soundcard_node *soundcard_node) {
    odj_pipeline_node_t *node = odj_new_pipeline_node_with_state<odj_audio_record_node_state_t>();
    if (node) odj_audio_record_node_state(node)->soundcard_node = soundcard_node;
    return node;
}
void odj_new_audio_record_capture(odj_pipeline_node_t *, bool) {}
void odj_finish_audio_record_capture(odj_pipeline_node_t *, bool, bool) {}
void odj_audio_record_put_capture_time(odj_pipeline_node_t *, char *text, size_t size) {
    if (size) std::snprintf(text, size, "0:00:00");
}
void odj_audio_record_toggle(odj_pipeline_node_t *) {}
uint64_t odj_audio_record_thread_step(odj_pipeline_node_t *) { return 100'000'000; }
void odj_audio_record_set_notify_hook(void (*)(const char *)) {}
void odj_audio_record_set_thread_launcher(odj_audio_record_thread_launcher_t) {}
