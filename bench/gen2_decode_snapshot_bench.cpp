// The still of an earlier-generation deck's decode window, as the decoder debug view asks for it:
// its fill on the pipeline thread, on the editing deck's window (2 x 160 buffers) of an MP3 playing
// through a loop of 20003 samples, so the window holds a chain of loop layers with their packets.
// Reference: the 400-frame block period (9.07 ms) the fill takes its share of at a cycle's end.
// Thread CPU time, best of three; prints the layers and packets kept, the time of one fill and of
// the view's copy, and the fill's share of a block (goal: below 1 %).
#include <algorithm>
#include <cstdio>
#include <memory>

#include "bench_plain_stream.h"
#include "bench_song.h"
#include "oxeldj/gen2/deck/odj_deck_decode_snapshot.h"
#include "oxeldj/gen2/deck/odj_deck_extension.h"
#include "oxeldj/gen2/deck/odj_dj_deck_discon.h"
#include "oxeldj/gen2/odj_gen2.h"
#include "oxeldj/signal/deck/odj_deck.h"
#include "oxeldj/signal/deck/odj_deck_generation.h"
#include "oxeldj/signal/deck/odj_deck_test_hooks.h"
#include "oxeldj/signal/deck/odj_dj_deck.h"

namespace odj_gen2 {
namespace decode_snapshot_bench {
namespace {

using odj_bench::cpu_ns;

constexpr double kBlockPeriodNs = double(ODJ_DECK_BLOCK_FRAMES) / 44100.0 * 1e9;
constexpr int kEditWindowBuffers = 160;
constexpr int kFills = 5000;

struct Timing {
    double fill_ns = 1e18;
    double take_ns = 1e18;
};

int run_bench() {
    const std::unique_ptr<odj_bench::BenchSong> song = odj_bench::make_bench_song("gen2-decode-snapshot-bench");
    if (!song) return 1;
    odj_gen2_install();
    odj_deck_test_hooks().manager_launcher = nullptr;
    odj_deck_test_hooks().dj_deck_thread_launcher = nullptr;
    odj_dj_deck_reset_stations_for_test();
    odj_deck_ptr deck(odj_new_deck(ODJ_DECK_TYPE_DJ, ODJ_DECK_STATION_1, song->fixture->get(), kEditWindowBuffers));
    odj_deck_t *d = deck.get();
    if (!d || !odj_deck_extension(d)) return 1;
    for (int i = 0; i < 8 && d->status.load() != ODJ_DECK_STATUS_RUNNING; ++i) {
        if (d->status.load() == ODJ_DECK_STATUS_WAIT_THREAD_READY) odj_dj_deck_pipeline_thread_step(d);
        d->update_state(d);
    }
    odj_dj_deck_state(d)->tempo_tsm_enabled = false;
    odj_deck_platter_t &p = odj_deck_extension(d)->controls.platter;
    p.motor.pitch_setting = 1.0;
    p.motor.enabled = true;
    p.motor.state = ODJ_PLATTER_MOTOR_RUN;
    p.slip.state = ODJ_PLATTER_SLIP_LAMINAR_PITCH;
    odj_pipeline_node_ptr edge(odj_new_audio_buffer_node(ODJ_DJ_DECK_BLOCK_FRAMES, ODJ_AUDIO_BUFFER_STEREO));
    const auto cycle = [&] {
        d->get_edge_data(d, edge.get(), 1);
        d->generation->control_update(d);
        odj_dj_deck_pipeline_thread_step(d);
    };
    for (int i = 0; i < 20; ++i) cycle();
    odj_deck_new_loop(d, 20003.0, false);
    for (int i = 0; i < 200; ++i) cycle();  // the loop's chain laid through the whole window

    odj_pipeline_node_t *node = odj_dj_deck_state(d)->decode_node;
    static odj_decode_snapshot_t still, copy;
    odj_decode_snapshot_board_t &board = odj_deck_extension(d)->decode_snapshot;
    Timing best;
    for (int attempt = 0; attempt < 3; ++attempt) {
        double t0 = cpu_ns();
        for (int i = 0; i < kFills; ++i) odj_decode_snapshot_fill(node, &still);
        best.fill_ns = std::min(best.fill_ns, (cpu_ns() - t0) / kFills);
        // The view's side: the copy out of the deck's record (the flag lowered by hand each time, as
        // the pipeline thread would).
        t0 = cpu_ns();
        for (int i = 0; i < kFills; ++i) {
            board.requested.store(0, std::memory_order_release);
            (void)odj_deck_take_decode_snapshot(d, &copy);
        }
        best.take_ns = std::min(best.take_ns, (cpu_ns() - t0) / kFills);
    }
    std::printf(
        "earlier-generation decode window still (MP3, editing window of 2 x %d buffers, loop of 20003 samples); "
        "thread CPU time, best of 3; block period %.2f ms\n",
        kEditWindowBuffers, kBlockPeriodNs / 1e6);
    std::printf("layers %d%s, packets %d%s\n", still.layer_count, still.more_layers ? " (more)" : "",
                still.packet_count, still.packet_count == ODJ_DECODE_SNAPSHOT_PACKET_MAX ? " (full)" : "");
    std::printf("fill %.2f us  (%.4f %% of a block)   view's copy %.2f us\n", best.fill_ns / 1e3,
                100.0 * best.fill_ns / kBlockPeriodNs, best.take_ns / 1e3);
    return 0;
}

}  // namespace
}  // namespace decode_snapshot_bench
}  // namespace odj_gen2

int main() { return odj_gen2::decode_snapshot_bench::run_bench(); }
