// One UI frame with the recording panel deployed, at the highest refresh rate (115 Hz; the goal is
// under 1 ms a frame): idle, and while a take runs, its frame count advancing as the audio cycle
// would between two frames, so the elapsed time (tenths) changes every few frames. Measured
// alongside: the same frame with an empty screen, the least any frame costs.
#include <cstdio>
#include <filesystem>
#include <utility>

#include "bench_ui_frames.h"
#include "oxeldj/signal/pipeline/node/audio/odj_audio_record_node.h"
#include "oxeldj/signal/pipeline/odj_pipeline_test_hooks.h"
#include "oxeldj/signal/soundcard/odj_soundcard.h"
#include "oxeldj/signal/soundcard/odj_soundcard_dsp.h"
#include "oxeldj/signal/soundcard/odj_soundcard_dto.h"
#include "oxeldj/signal/soundcard/odj_soundcard_lifecycle.h"
#include "oxeldj/system/odj_refresh.h"
#include "oxeldj/system/odj_settings.h"
#include "oxeldj/ui/panel/odj_recording_panel.h"
#include "oxeldj/ui/toolkit/odj_view_stack.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFrames = 4000;

// A mixer of a fresh preset, published as running, with a record node whose processing thread is
// not started (the bench moves the take's frame count itself).
odj_soundcard_t *bring_up_mixer() {
    auto *soundcard = new odj_soundcard_t{};
    const odj_soundcard_dto_ptr fresh(odj_soundcard_create_dto());
    if (!fresh) return nullptr;
    soundcard->dto = *fresh;  // nothing is bound in a new record, so a plain copy shares nothing
    for (int name : odj_soundcard_dsp_chain_names)
        odj_soundcard_put_dsp_state_for_dto(odj_soundcard_dto_get_dsp_for_node_name(&soundcard->dto, name));
    if (odj_soundcard_create_all_nodes(soundcard) != ODJ_ERROR_OKAY) return nullptr;
    odj_pipeline_test_hooks().record_thread_launcher = nullptr;
    odj_soundcard_node_t *bus = odj_soundcard_get_node_for_name(soundcard, ODJ_SOUNDCARD_NODE_NAME_RECORD_BUS);
    soundcard->recording_node = odj_new_audio_record_node(bus ? &bus->data_pipe : nullptr);
    soundcard->state = ODJ_SOUNDCARD_STATE_RUNNING;
    odj_soundcard().store(soundcard);
    return soundcard;
}

void take_down_mixer(odj_soundcard_t *soundcard) {
    odj_soundcard().store(nullptr);
    if (soundcard->recording_node) soundcard->recording_node->deinit(soundcard->recording_node);
    odj_soundcard_remove_all_nodes(soundcard);
    odj_soundcard_dto_release_dsp_states(&soundcard->dto);
    delete soundcard;
}

}  // namespace

int main() {
    const fs::path root = bench_ui_root("odj-recording-panel-bench");
    if (root.empty()) return 1;
    odj_ui_set_refresh_hz(115);
    if (odj_settings_init() != ODJ_ERROR_OKAY) return 1;
    (void)odj_setting_set_int(ODJ_SETTING_RECORDING_COUNTER, 41);
    odj_ui_init();
    const double period_us = double(odj_ui_get_frame_nanos()) / 1000.0;
    const bench_frame_figures empty = bench_time_frames(kFrames, [](int) {});

    odj_soundcard_t *soundcard = bring_up_mixer();
    odj_audio_record_node_state_t *recorder =
        soundcard ? odj_audio_record_node_state(soundcard->recording_node) : nullptr;
    if (!recorder) return 1;
    odj_view_t *panel = odj_new_recording_panel();
    if (!panel) return 1;
    panel->frame.y = 0;  // deployed
    odj_add_subview(odj_panel_view(), panel);

    recorder->status = ODJ_AUDIO_RECORD_INACTIVE;
    const bench_frame_figures idle = bench_time_frames(kFrames, [](int) {});
    // The audio cycle records 44100 / 115 frames between two UI frames.
    const int64_t per_frame = 44100 / odj_ui_get_refresh_hz();
    recorder->status = ODJ_AUDIO_RECORD_ACTIVE;
    const bench_frame_figures recording =
        bench_time_frames(kFrames, [&](int) { recorder->sample_count.fetch_add(per_frame); });

    std::printf("recording panel, %d frames at %d Hz (period %.0f us)\n", kFrames, odj_ui_get_refresh_hz(), period_us);
    bench_print_frames_header();
    for (const auto &[name, f] : {std::pair{"empty screen", empty}, std::pair{"panel, idle", idle},
                                  std::pair{"panel, take running", recording}})
        bench_print_frames(name, f);
    std::printf("take frame / empty frame: %.2f; p99 / 1 ms goal: %.3f\n", recording.mean_us / empty.mean_us,
                recording.p99_us / 1000.0);

    odj_remove_subview_of(odj_panel_view(), panel);
    odj_ui_update();
    take_down_mixer(soundcard);
    odj_ui_deinit();
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
