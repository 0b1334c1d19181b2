// One frame of the system panels in the DJ application, at the highest refresh rate (115 Hz, a
// frame period of 8.7 ms; the goal is under 1 ms each): the mixer panel deployed with its fullest
// strip (every aux bus and CV node linked, so every meter the strip can hold is drawn), and the
// recording panel while a take runs (its time read-out rebuilt every frame). The program runs in
// this process as on the console: every service started, the M7's audio cycle played by the
// console simulator's audio side on a timer, the UI thread looping frame, sleep, frame. The frame
// timed is the whole of the application's frame step.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "bench_ui_frames.h"
#include "bench_work_dir.h"
#include "dj_app.h"
#include "oxeldj/controls/odj_control_id.h"
#include "oxeldj/signal/pipeline/node/audio/odj_audio_record_node.h"
#include "oxeldj/signal/soundcard/odj_soundcard.h"
#include "oxeldj/system/odj_refresh.h"
#include "oxeldj/system/odj_settings.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/panel/odj_soundcard_view.h"
#include "oxeldj/ui/panel/odj_ui_panel.h"
#include "oxeldj/ui/toolkit/odj_view_stack.h"
#include "sim_audio.h"
#include "sim_windows.h"

namespace {

constexpr int kFrames = 3000;
constexpr double kGoalMs = 1.0;

bench_frame_figures time_frames(int frames) { return bench_time_program_frames(frames, dj_app_frame); }

// Frames until `done` holds, at most ten seconds' worth.
template <typename F>
bool frames_until(F done) {
    for (int i = 0; i < 10 * 115 && !done(); ++i) odj_sleep_ns(dj_app_frame());
    return done();
}

int record_status(odj_pipeline_node_t *record) {
    const odj_audio_record_node_state_t *s = odj_audio_record_node_state(record);
    return s ? int(s->status.load()) : -1;
}

void panel_event(odj_control_id_t id) {
    odj_control_event_t event{};
    event.id = id;
    odj_ui_panel_handle_control(odj_panel_view(), &event);
}

// Every aux bus fed by deck 1 and every CV node feeding an analog output: the strip shows them all.
bool link_every_aux_and_cv(odj_soundcard_t *sc) {
    auto node = [sc](int name) { return odj_soundcard_get_node_for_name(sc, name); };
    for (int aux = ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_0; aux <= ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_3; ++aux)
        if (odj_soundcard_link_source_node_to_dest_node(sc, node(ODJ_SOUNDCARD_NODE_NAME_DECK_1_PREFADE), node(aux)) !=
            ODJ_ERROR_OKAY)
            return false;
    for (int cv = ODJ_SOUNDCARD_NODE_NAME_CV_0; cv <= ODJ_SOUNDCARD_NODE_NAME_CV_3; ++cv)
        if (odj_soundcard_link_source_node_to_dest_node(sc, node(cv), node(ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_3)) !=
            ODJ_ERROR_OKAY)
            return false;
    return true;
}

void print_goal(const char *what, const bench_frame_figures &f, double period_us) {
    std::printf("%s: mean %.3f ms, p99 %.3f ms = %.1f %% of the period; goal %.1f ms (%s)\n", what, f.mean_us / 1000.0,
                f.p99_us / 1000.0, 100.0 * f.p99_us / period_us, kGoalMs,
                f.p99_us <= kGoalMs * 1000.0 ? "met" : "NOT met");
}

}  // namespace

int main() {
    bench_work_dir root(bench_ui_root("odj-panel-frame-bench"));
    if (root.empty()) return 1;
    if (odj_settings_init() != ODJ_ERROR_OKAY ||
        odj_setting_set_int(ODJ_SETTING_REFRESH_RATE, ODJ_SETTING_REFRESH_RATE_115) != ODJ_ERROR_OKAY) {
        std::fprintf(stderr, "the settings could not be stored\n");
        return 1;
    }
    SimWindows windows;
    if (!sim_windows_map(windows)) return 1;
    SimAudio audio(windows, nullptr);
    dj_app_start();
    audio.start(false);
    const double period_us = double(odj_ui_get_frame_nanos()) / 1000.0;

    odj_soundcard_t *sc = odj_soundcard().load();
    if (!sc || !link_every_aux_and_cv(sc)) {
        std::fprintf(stderr, "the mixer did not take the links\n");
        return 1;
    }
    odj_soundcard_panel_state_t *mixer = odj_soundcard_panel_state();
    if (!mixer || !odj_ui_panel_state()) {
        std::fprintf(stderr, "the panel deck was not built\n");
        return 1;
    }
    mixer->page.needs_layout_update = true;
    odj_ui_panel_toggle();
    (void)time_frames(115);  // the deploy and the strip's rebuild
    const int strip_items = odj_menu_view_state(mixer->page.menu)->item_count;
    const bench_frame_figures mixer_frames = time_frames(kFrames);

    panel_event(ODJ_UI_CONTROL_PREV_PANEL);
    odj_pipeline_node_t *record = sc->recording_node;
    odj_soundcard_toggle_record(sc);
    if (!frames_until([&] { return record_status(record) == ODJ_AUDIO_RECORD_ACTIVE; })) {
        std::fprintf(stderr, "the take did not start\n");
        return 1;
    }
    (void)time_frames(115);
    const bench_frame_figures recording_frames = time_frames(kFrames);
    odj_soundcard_toggle_record(sc);

    std::printf("system panel frames in oxel-dj, %d frames at %d Hz (period %.0f us), audio cycle on a timer\n",
                kFrames, odj_ui_get_refresh_hz(), period_us);
    std::printf("mixer strip: %d items (every aux bus and CV node linked)\n", strip_items);
    bench_print_frames_header();
    bench_print_frames("mixer panel, fullest strip", mixer_frames);
    bench_print_frames("recording panel, take running", recording_frames);
    print_goal("mixer panel", mixer_frames, period_us);
    print_goal("recording panel", recording_frames, period_us);
    std::fflush(stdout);
    (void)frames_until([&] { return record_status(record) != ODJ_AUDIO_RECORD_ACTIVE; });
    audio.stop();
    // Threads still run: leave without running the static destructors under them.
    root.remove();
    std::_Exit(0);
}
