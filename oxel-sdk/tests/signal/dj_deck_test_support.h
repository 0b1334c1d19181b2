// Support of the DJ deck tests: a song written as an index WAV (each frame counts its own index, so
// what a deck plays can be checked sample by sample) with the BPM, beat grid and cue points a test
// asks for, and a DJ deck built on it and stepped to RUNNING with no threads and no mixer: the test
// does the pipeline thread's work (odj_dj_deck_pipeline_thread_step) and the audio thread's (take
// the block, run the request steps) one block at a time. The command fixture adds the head put in
// place, commands performed block by block and a record of what reaches the decode node.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "oxeldj/signal/deck/odj_deck_manager.h"
#include "oxeldj/signal/deck/odj_deck_test_hooks.h"
#include "oxeldj/signal/deck/odj_dj_deck.h"
#include "oxeldj/signal/deck/odj_dj_deck_commands.h"
#include "oxeldj/signal/deck/odj_dj_deck_platter.h"
#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_node.h"
#include "oxeldj/signal/pipeline/odj_pipeline_node.h"
#include "signal/decode_fixture_files.h"
#include "support/odj_test_root.h"

namespace odj_dj_deck_test {

inline constexpr int kBlock = ODJ_DJ_DECK_BLOCK_FRAMES;
inline constexpr double kHalfBeat = 11025.0;  // the quantize step of 0.125 grid unit at 120 BPM and 44100 Hz
inline constexpr double kTempoTol = 1e-9;     // set BPMs, pitches and sync factors

struct SongShape {
    int64_t frames = 44100 * 30;
    float bpm = 120.0f;  // 0: no BPM
    bool beat_grid = true;
    int grid_start_sample = 0;  // the first downbeat
    std::vector<int64_t> cues;  // cue point samples, numbered from 0
    // Written as a float file carrying these samples (NaN, infinities) when not empty.
    std::vector<odj_decode_test::DamagedSample> damage;
};

// A song graph over an index WAV, owning its records.
struct TestSong {
    odj_decode_test::SongFixture fixture;
    std::vector<odj_library_cuepoint_t> cue_records;
    std::vector<odj_library_cuepoint_t *> cue_ptrs;

    TestSong(const std::string &path, const SongShape &shape) : fixture(write(path, shape)) {
        odj_library_performance_t &p = fixture.performance;
        p.sample_length = int(shape.frames);
        p.bpm = shape.bpm;
        p.has_beat_grid = shape.beat_grid;
        p.beat_grid_start_sample = shape.grid_start_sample;
        cue_records.resize(shape.cues.size());
        for (size_t i = 0; i < shape.cues.size(); ++i) {
            cue_records[i].num = int(i);
            cue_records[i].sample = shape.cues[i];
            cue_ptrs.push_back(&cue_records[i]);
        }
        p.cuepoint_count = int(cue_ptrs.size());
        p.cuepoints = cue_ptrs.empty() ? nullptr : cue_ptrs.data();
        p.current_cuepoint = 0;
    }
    odj_library_song_t *get() { return fixture.get(); }

private:
    static const std::string &write(const std::string &path, const SongShape &shape) {
        odj_decode_test::write_index_wav(path, shape.frames, !shape.damage.empty(), shape.damage);
        return path;
    }
};

// The frame index a stereo frame of the index WAV carries.
inline int64_t index_at(const float *stereo_frame) {
    return odj_decode_test::index_of(stereo_frame[0], stereo_frame[1]);
}

class DjDeckTest : public OdjRootTest {
protected:
    void SetUp() override {
        OdjRootTest::SetUp();
        odj_deck_manager_reset_for_test();
        odj_deck_test_hooks().manager_launcher = nullptr;
        odj_deck_test_hooks().dj_deck_thread_launcher = nullptr;
        odj_dj_deck_reset_stations_for_test();
        edge_.reset(odj_new_audio_buffer_node(kBlock, ODJ_AUDIO_BUFFER_STEREO));
    }
    void TearDown() override {
        decks_.clear();
        odj_deck_manager_reset_for_test();
        odj_deck_test_hooks().dj_deck_thread_launcher = odj_dj_deck_launch_station_thread;
        odj_dj_deck_reset_stations_for_test();
        songs_.clear();
        OdjRootTest::TearDown();
    }

    odj_library_song_t *make_song(const SongShape &shape = {}) {
        const std::string path = rooted("/media/internal/music/song" + std::to_string(songs_.size()) + ".wav", true);
        songs_.push_back(std::make_unique<TestSong>(path, shape));
        return songs_.back()->get();
    }

    // A DJ deck outside the manager's list, stepped through its life cycle until RUNNING (the
    // pipeline thread's first block included). Owned by the test.
    odj_deck_t *make_running_deck(odj_library_song_t *song, odj_deck_station_t station = ODJ_DECK_STATION_1) {
        odj_deck_t *deck = odj_new_deck(ODJ_DECK_TYPE_DJ, station, song, 10);
        if (!deck) return nullptr;
        decks_.emplace_back(deck);
        for (int step = 0; step < 8 && deck->status.load() != ODJ_DECK_STATUS_RUNNING; ++step) {
            if (deck->status.load() == ODJ_DECK_STATUS_WAIT_THREAD_READY) odj_dj_deck_pipeline_thread_step(deck);
            deck->update_state(deck);
        }
        return deck->status.load() == ODJ_DECK_STATUS_RUNNING ? deck : nullptr;
    }

    // One block as the threads make it: the audio thread takes the finished block and runs the
    // request steps, then the pipeline thread computes the next one. Returns the block taken
    // (512 stereo frames, interleaved).
    std::vector<float> block(odj_deck_t *deck) {
        const float *data = step_block(deck);
        return std::vector<float>(data, data + 2 * kBlock);
    }
    // The same without a copy (allocates nothing): the block taken, valid until the next one.
    const float *step_block(odj_deck_t *deck) {
        deck->get_edge_data(deck, edge_.get(), 1);
        odj_deck_update_platter_req(deck);
        odj_deck_update_command_req(deck);
        odj_dj_deck_pipeline_thread_step(deck);
        return odj_pipeline_node_get_data(edge_.get());
    }
    // `blocks` blocks one after the other.
    std::vector<float> play(odj_deck_t *deck, int blocks) {
        std::vector<float> out;
        for (int b = 0; b < blocks; ++b) {
            const std::vector<float> one = block(deck);
            out.insert(out.end(), one.begin(), one.end());
        }
        return out;
    }

    odj_dj_deck_state_t *state(odj_deck_t *deck) { return odj_dj_deck_state(deck); }
    odj_decode_node_state_t *decode(odj_deck_t *deck) { return odj_decode_node_state(state(deck)->decode_node); }

private:
    std::vector<std::unique_ptr<TestSong>> songs_;
    std::vector<odj_deck_ptr> decks_;
    odj_pipeline_node_ptr edge_;
};

// A deck driven through its commands: the head put where a test wants it, commands placed and
// performed one block at a time, and the discontinuity requests that reach the decode node recorded.
class DjDeckCommandTest : public DjDeckTest {
protected:
    static constexpr int kSettleBlocks = 60;  // from a standing start to steady motion
    static constexpr int kMaxRequests = 16;

    // A running deck on a song at 120 BPM with the given cue points; a grid and 30 s unless told
    // otherwise.
    odj_deck_t *deck_on(std::vector<int64_t> cues = {}, bool grid = true, int64_t frames = 44100 * 30) {
        SongShape shape;
        shape.cues = std::move(cues);
        shape.beat_grid = grid;
        shape.frames = frames;
        odj_dj_deck_reset_stations_for_test();  // each deck has its station to itself
        return make_running_deck(make_song(shape));
    }
    // The head put at `origin` while stopped, and the window decoded there.
    void put_head(odj_deck_t *deck, double origin) {
        odj_decode_discon_request_t req{};
        req.type = ODJ_DECODE_DISCON_REQUEST_RESET;
        req.reset_head_origin_d = origin;
        odj_dj_deck_request_discon(deck, &req);
        step_block(deck);
    }
    // Places a command and runs the block that performs it.
    void command(odj_deck_t *deck, odj_deck_control_command_request_state_t kind, int steps = 0, int hotcue = 0) {
        ASSERT_TRUE(odj_dj_deck_command_request(deck, kind, steps, hotcue));
        step_block(deck);
        ASSERT_EQ(deck->command_req.state.load(), ODJ_DECK_COMMAND_REQUEST_NONE);
    }
    double head(odj_deck_t *deck) { return odj_dj_deck_head_origin(deck); }
    // The song sample the decode window holds under the head, or `ahead` frames after it.
    int64_t sample_at_head(odj_deck_t *deck, int ahead = 0) {
        return index_at(decode(deck)->out_buffer + 2 * (decode(deck)->head.buf_i + ahead));
    }
    // The head's place in the loop, counted from the loop's start (whose end is its start again).
    double place_in_loop(odj_deck_t *deck) {
        const odj_deck_control_loop_state_t &loop = deck->controls.loop_state;
        const double into = std::fmod(head(deck) - loop.start_origin_d, loop.end_origin_d - loop.start_origin_d);
        return into < 0 ? into + (loop.end_origin_d - loop.start_origin_d) : into;
    }
    // Plays from `origin` until the motor runs steadily.
    void play_from(odj_deck_t *deck, double origin) {
        put_head(deck, origin);
        ASSERT_TRUE(odj_dj_deck_post_platter_request(deck, ODJ_DECK_PLATTER_REQUEST_START_MOTOR, false, false, 0));
        for (int b = 0; b < kSettleBlocks; ++b) step_block(deck);
        ASSERT_TRUE(odj_dj_deck_platter_is_playing(deck));
    }
    // Plays until the pending jump has landed; false when it never does.
    bool play_until_landed(odj_deck_t *deck) {
        for (int b = 0; b < 200 && deck->controls.skip_state.locked; ++b) step_block(deck);
        return !deck->controls.skip_state.locked;
    }

    // From here on the requests the deck hands its decode node are recorded (and still performed).
    void record_requests(odj_deck_t *deck) {
        recorder().forward = decode(deck)->request_discon;
        recorder().count = 0;
        decode(deck)->request_discon = [](odj_pipeline_node_t *node, odj_decode_discon_request_t *request) {
            Recorder &r = recorder();
            if (r.count < kMaxRequests) r.requests[r.count++] = *request;
            r.forward(node, request);
        };
    }
    int recorded_count() { return recorder().count; }
    const odj_decode_discon_request_t &last_request() { return recorder().requests[recorder().count - 1]; }
    void clear_requests() { recorder().count = 0; }

private:
    struct Recorder {
        void (*forward)(odj_pipeline_node_t *, odj_decode_discon_request_t *) = nullptr;
        odj_decode_discon_request_t requests[kMaxRequests] = {};
        int count = 0;
    };
    static Recorder &recorder() {
        static Recorder r;
        return r;
    }
};

}  // namespace odj_dj_deck_test
