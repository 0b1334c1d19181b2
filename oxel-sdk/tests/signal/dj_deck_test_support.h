// Support of the DJ deck tests: a song written as an index WAV (each frame counts its own index, so
// what a deck plays can be checked sample by sample) with the BPM, beat grid and cue points a test
// asks for, and a DJ deck built on it and stepped to RUNNING with no threads and no mixer: the test
// does the pipeline thread's work (odj_dj_deck_pipeline_thread_step) and the audio thread's (take
// the block, run the request steps) one block at a time.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "oxeldj/signal/deck/odj_deck_manager.h"
#include "oxeldj/signal/deck/odj_dj_deck.h"
#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_node.h"
#include "oxeldj/signal/pipeline/odj_pipeline_node.h"
#include "signal/decode_fixture_files.h"
#include "support/odj_test_root.h"

namespace odj_dj_deck_test {

inline constexpr int kBlock = ODJ_DJ_DECK_BLOCK_FRAMES;

struct SongSpec {
    int64_t frames = 44100 * 30;
    float bpm = 120.0f;         // 0: no BPM
    bool beat_grid = true;
    int grid_start_sample = 0;  // the first downbeat
    std::vector<int64_t> cues;  // cue point samples, numbered from 0
};

// A song graph over an index WAV, owning its records.
struct TestSong {
    odj_decode_test::SongFixture fixture;
    std::vector<odj_library_cuepoint_t> cue_records;
    std::vector<odj_library_cuepoint_t *> cue_ptrs;

    TestSong(const std::string &path, const SongSpec &spec) : fixture(write(path, spec)) {
        odj_library_performance_t &p = fixture.performance;
        p.sample_length = int(spec.frames);
        p.bpm = spec.bpm;
        p.has_beat_grid = spec.beat_grid;
        p.beat_grid_start_sample = spec.grid_start_sample;
        cue_records.resize(spec.cues.size());
        for (size_t i = 0; i < spec.cues.size(); ++i) {
            cue_records[i].num = int(i);
            cue_records[i].sample = spec.cues[i];
            cue_ptrs.push_back(&cue_records[i]);
        }
        p.cuepoint_count = int(cue_ptrs.size());
        p.cuepoints = cue_ptrs.empty() ? nullptr : cue_ptrs.data();
        p.current_cuepoint = 0;
    }
    odj_library_song_t *get() { return fixture.get(); }

private:
    static const std::string &write(const std::string &path, const SongSpec &spec) {
        odj_decode_test::write_index_wav(path, spec.frames);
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
        odj_deck_manager_set_launcher(nullptr);
        odj_dj_deck_set_thread_launcher(nullptr);
        odj_dj_deck_reset_stations_for_test();
        edge_.reset(odj_new_audio_buffer_node(kBlock, ODJ_AUDIO_BUFFER_STEREO));
    }
    void TearDown() override {
        decks_.clear();
        odj_deck_manager_reset_for_test();
        odj_dj_deck_set_thread_launcher(odj_dj_deck_launch_station_thread);
        odj_dj_deck_reset_stations_for_test();
        songs_.clear();
        OdjRootTest::TearDown();
    }

    odj_library_song_t *make_song(const SongSpec &spec = {}) {
        const std::string path = rooted("/media/internal/music/song" + std::to_string(songs_.size()) + ".wav", true);
        songs_.push_back(std::make_unique<TestSong>(path, spec));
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

}  // namespace odj_dj_deck_test
