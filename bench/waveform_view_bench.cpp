// One UI frame of a deck's playback waveform view with its overlays (zoom bar, edit beat grid,
// playback ticks, cue flags, loop hatch and line, nudge arrows) at the highest zoom-out, while the
// deck plays a ten-minute song at pitch 1, at the highest refresh rate (115 Hz; the goal is under
// 1 ms a frame). The frame is the whole of odj_ui_update. At this zoom one column is 256,000
// samples, so the head crosses a column every few hundred frames; measured apart: frames in which
// the head crosses a column every time (the waveform's window moves). Measured alongside: the same
// frame with an empty screen, the least any frame costs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

#include "bench_ui_frames.h"
#include "bench_work_dir.h"
#include "oxeldj/library/odj_library_cuepoint.h"
#include "oxeldj/library/odj_library_song.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/signal/deck/odj_deck.h"
#include "oxeldj/signal/deck/odj_deck_manager.h"
#include "oxeldj/signal/deck/odj_dj_deck.h"
#include "oxeldj/signal/pipeline/node/analysis/waveform/odj_waveform_file.h"
#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_node.h"
#include "oxeldj/system/odj_refresh.h"
#include "oxeldj/ui/deck/odj_beatgrid_view.h"
#include "oxeldj/ui/deck/odj_cuepoint_view.h"
#include "oxeldj/ui/deck/odj_loop_view.h"
#include "oxeldj/ui/deck/odj_nudge_view.h"
#include "oxeldj/ui/deck/odj_waveform_view.h"
#include "oxeldj/ui/deck/odj_zoom_status_view.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/toolkit/odj_view_stack.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFrames = 4000;
constexpr double kRate = 44100;
constexpr double kSongSamples = 10 * 60 * kRate;
constexpr double kHighestZoom = 1000;  // points per pixel
constexpr double kSamplesPerColumn = kHighestZoom * 256;
constexpr const char *kSongId = "00000000-0000-4000-8000-0000000bench";

// The song's playback waveform file: a beat's swell every 86 points (120 BPM at 256 samples a
// point), louder on each bar.
void write_waveform_file() {
    const int points = int(kSongSamples / ODJ_WAVEFORM_PLAYBACK_SAMPLES_PER_POINT);
    odj_waveform_header_t h{};
    h.frame_count = points;
    h.norm_val = 255;
    h.samples_per_point = ODJ_WAVEFORM_PLAYBACK_SAMPLES_PER_POINT;
    std::snprintf(h.song_entity_id, sizeof h.song_entity_id, "%s", kSongId);
    std::vector<uint8_t> p(static_cast<size_t>(points));
    for (int i = 0; i < points; ++i) p[size_t(i)] = uint8_t(std::max(0, 255 - (i % 86) * 6 - (i % 344 < 86 ? 0 : 40)));
    const std::string path = odj_path(std::string(ODJ_WAVEFORM_PLAYBACK_DIR) + "/" + kSongId);
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(&h), sizeof h);
    out.write(reinterpret_cast<const char *>(p.data()), std::streamsize(p.size()));
}

// Cue points every 30 seconds, linked into the overlay as it links the ones it reads.
void give_cue_points(odj_view_t *overlay) {
    auto *s = static_cast<odj_cuepoint_view_state_t *>(overlay->state);
    odj_library_cuepoint_t *last = nullptr;
    for (int i = 0; i < 20; ++i) {
        odj_library_cuepoint_t *c = odj_library_create_cuepoint_dto();
        std::snprintf(c->name, sizeof c->name, "Cue %d", i + 1);
        c->sample = int64_t(i * 30 * kRate);
        c->is_loop = i % 4 == 3;
        c->prev = last;
        (last ? last->next : s->cuepoints) = c;
        last = c;
    }
}

}  // namespace

int main() {
    const bench_work_dir work(bench_ui_root("odj-waveform-bench"));
    if (work.empty()) return 1;
    odj_ui_set_refresh_hz(115);
    odj_ui_init();
    const double period_us = double(odj_ui_get_frame_nanos()) / 1000.0;
    write_waveform_file();

    // The deck as the views read it: its published head, its loop, its decoder's song length.
    odj_library_performance_t performance{};
    performance.bpm = 120;
    performance.has_beat_grid = true;
    performance.sample_length = int(kSongSamples);
    odj_library_song_t *song = new odj_library_song_t{};
    std::snprintf(song->entity_id, sizeof song->entity_id, "%s", kSongId);
    song->performance = &performance;
    odj_deck_t deck{};
    odj_dj_deck_state_t dj{};
    deck.type = ODJ_DECK_TYPE_DJ;
    deck.state = &dj;
    odj_deck_register_pipeline_port();
    odj_pipeline_node_ptr decoder(odj_new_decode_node(nullptr, 1024, 1024));
    odj_decode_node_state(decoder.get())->song_pcm_duration = kSongSamples;
    odj_deck_control_loop_state_t &loop = deck.controls.loop_state;
    loop.is_enabled = true;
    loop.start_origin_d = 60 * kRate;
    loop.end_origin_d = 4 * 60 * kRate;  // a loop longer than the screen shows

    const bench_frame_figures empty = bench_time_frames(kFrames, [](int) {});

    const odj_rect_t wave{0, 16, 128, 36}, cues{0, 4, 128, 12}, zoom{0, 0, 128, 3}, ticks{0, 60, 128, 2};
    odj_view_t *screen = odj_new_view(odj_screen_rect());
    odj_view_t *waveform =
        odj_new_playback_waveform_view(&wave, ODJ_WAVEFORM_SYM, &deck, decoder.get(), song, true, kHighestZoom);
    odj_view_t *zoom_bar = odj_new_zoom_status_view(&zoom);
    odj_view_t *cue_overlay = odj_new_cuepoint_view(&cues, ODJ_CUEPOINT_STYLE_EDIT, &deck, song, kHighestZoom);
    odj_view_t *hatch = odj_new_loop_view(&wave, &deck, ODJ_LOOP_VIEW_TYPE_EDIT, kHighestZoom);
    odj_view_t *line = odj_new_loop_view(&wave, &deck, ODJ_LOOP_VIEW_TYPE_PLAYBACK, kHighestZoom);
    if (!waveform || !zoom_bar || !cue_overlay || !hatch || !line) {
        std::fprintf(stderr, "a view could not be made\n");
        return 1;
    }
    odj_loop_view_state(line)->draw_y = 55;
    give_cue_points(cue_overlay);
    for (odj_view_t *v :
         {waveform, odj_new_edit_beatgrid_view(&wave, ODJ_BEATGRID_STYLE_EDIT, &deck, song, kHighestZoom),
          odj_new_playback_beatgrid_view(&ticks, ODJ_BEATGRID_STYLE_STATION_1_PLAYBACK, &deck, song, kHighestZoom),
          hatch, line, cue_overlay, zoom_bar, odj_new_nudge_view(&deck)})
        if (v) odj_add_subview(screen, v);
    odj_push_subview(odj_root_view(), screen, false);

    // Each frame the head moves as at pitch 1, the zoom bar follows the window, and the nudge
    // decays from a push every second.
    const double per_frame = kRate / odj_ui_get_refresh_hz();
    double head = 30 * kRate;
    auto step = [&](double advance) {
        return [&, advance](int i) {
            head += advance;
            if (head > kSongSamples) head -= kSongSamples;
            dj.head_origin_d = head;
            deck.controls.platter.slip.tempo_nudge_rate = (i % 115) < 20 ? 300.0 / (1 + i % 115) : 0.0;
            odj_zoom_status_view_state_t *z = odj_zoom_status_view_state(zoom_bar);
            odj_waveform_view_state_t *w = odj_waveform_view_state(waveform);
            z->zoom_ratio = w->get_zoom_ratio(waveform);
            z->center_ratio = w->get_center_ratio(waveform);
        };
    };
    const bench_frame_figures first = bench_time_frames(1, step(per_frame));
    const bench_frame_figures playing = bench_time_frames(kFrames, step(per_frame));
    const bench_frame_figures crossing = bench_time_frames(kFrames, step(kSamplesPerColumn + per_frame));

    std::printf(
        "playback waveform with overlays at zoom %.0f (%.0f samples a column), %d frames at %d Hz "
        "(period %.0f us)\n",
        kHighestZoom, kSamplesPerColumn, kFrames, odj_ui_get_refresh_hz(), period_us);
    bench_print_frames_header();
    for (const auto &[name, f] : {std::pair{"empty screen", empty}, std::pair{"station's first frame", first},
                                  std::pair{"deck playing", playing}, std::pair{"head crossing a column", crossing}})
        bench_print_frames(name, f);
    std::printf("playing frame / empty frame: %.2f; p99 / 1 ms goal: playing %.3f, crossing %.3f\n",
                playing.mean_us / empty.mean_us, playing.p99_us / 1000.0, crossing.p99_us / 1000.0);
    odj_ui_deinit();
    return 0;
}
