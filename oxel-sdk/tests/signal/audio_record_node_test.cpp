// The record node in lockstep: the test plays the audio thread (update_wait with a block it
// wrote into the bus) and the processing thread (odj_audio_record_thread_step) itself.
#include "oxeldj/signal/pipeline/node/audio/odj_audio_record_node.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/mount.h>
#include <unistd.h>

#include <sched.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "library/library_fixture.h"
#include "oxeldj/library/odj_library_menu_query.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/platform/odj_platform_test_hooks.h"
#include "oxeldj/signal/pipeline/node/analysis/waveform/odj_waveform_file.h"
#include "oxeldj/signal/pipeline/node/audio/odj_audio_record_generation.h"
#include "oxeldj/signal/pipeline/odj_pipeline_test_hooks.h"
#include "oxeldj/signal/soundcard/odj_soundcard.h"
#include "oxeldj/system/odj_generation.h"
#include "oxeldj/system/odj_settings.h"
#include "oxeldj/system/odj_sql.h"
#include "signal/pipeline/node/audio/odj_audio_record_take.h"
#include "signal/record_take_fixture.h"
#include "signal/soundcard_test_support.h"
#include "support/odj_alloc_hook.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFrames = 512;
constexpr const char *kSettingsDb = "/media/internal/.system/settings.db";
// Stands in for a settings database that cannot be written (locked by another program, a failing
// disk): every change of a row is refused.
constexpr const char *kRefuseSettingWrites =
    "CREATE TRIGGER refuse BEFORE UPDATE ON Settings BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END;";

// The lines the notification hook took; while the screen is busy (another notification showing)
// it takes none.
std::vector<std::string> g_notices;
bool g_screen_busy = false;
bool note(const char *line) {
    if (g_screen_busy) return false;
    g_notices.emplace_back(line);
    return true;
}

// Sample of a counting signal: frame `f` of a take whose signal starts at `base`; the right
// channel is the negated left. Exact in 32-bit floats.
float counting(int64_t base, int64_t f, int c) {
    const float v = float(base + f + 1) / 131072.0f;
    return c ? -v : v;
}

// The take's samples as FFmpeg reads them back (float PCM packets), with the stream's format.
struct ReadBack {
    bool opened = false;
    int codec_id = 0;
    int channels = 0;
    std::vector<float> samples;
};
ReadBack read_with_ffmpeg(const std::string &path) {
    ReadBack r;
    AVFormatContext *ctx = nullptr;
    if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) < 0) return r;
    if (avformat_find_stream_info(ctx, nullptr) >= 0 && ctx->nb_streams == 1) {
        r.opened = true;
        r.codec_id = ctx->streams[0]->codecpar->codec_id;
        r.channels = ctx->streams[0]->codecpar->ch_layout.nb_channels;
        AVPacket *p = av_packet_alloc();
        while (av_read_frame(ctx, p) >= 0) {
            const auto *f = reinterpret_cast<const float *>(p->data);
            r.samples.insert(r.samples.end(), f, f + p->size / sizeof(float));
            av_packet_unref(p);
        }
        av_packet_free(&p);
    }
    avformat_close_input(&ctx);
    return r;
}

class RecordNode : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        rooted(kSettingsDb, true);
        ASSERT_EQ(odj_settings_init(), ODJ_ERROR_OKAY);
        ASSERT_EQ(odj_setting_set_int(ODJ_SETTING_RECORDING_COUNTER, 7), ODJ_ERROR_OKAY);
        launcher_ = odj_pipeline_test_hooks().record_thread_launcher.exchange(nullptr);
        g_notices.clear();
        g_screen_busy = false;
        odj_audio_record_set_notify_hook(note);
    }
    void TearDown() override {
        node_.reset();
        odj_audio_record_set_notify_hook(nullptr);
        odj_pipeline_test_hooks().record_thread_launcher = launcher_;
        LibraryTest::TearDown();
    }

    // A record node on a bus of its own with a 512-frame block buffer.
    void make_node(odj_audio_buffer_stereo_mode_t mode = ODJ_AUDIO_BUFFER_STEREO) {
        pipe_.reset(odj_new_audio_buffer_node(frames_, mode));
        bus_.data_pipe = pipe_.get();
        channels_ = mode == ODJ_AUDIO_BUFFER_STEREO ? 2 : 1;
        node_.reset(odj_new_audio_record_node(&bus_.data_pipe));
        ASSERT_TRUE(node_);
    }
    // The node goes with its take still being finished, which the case looked at in the cache only:
    // the cache goes too, or the next node would first finish it as a take cut short.
    void forget_node_and_take() {
        node_.reset();
        fs::remove(rooted(ODJ_AUDIO_RECORD_CACHE_PATH));
    }
    odj_audio_record_node_state_t *state() { return odj_audio_record_node_state(node_.get()); }
    odj_audio_record_node_status_t status() { return state()->status.load(); }
    uint64_t step() { return odj_audio_record_thread_step(node_.get()); }

    // One audio cycle: the next block of the counting signal into the bus, then update_wait.
    void play_block() {
        float *s = odj_pipeline_node_get_data(bus_.data_pipe);
        for (int i = 0; i < frames_; ++i)
            for (int c = 0; c < channels_; ++c) s[i * channels_ + c] = counting(base_, played_ + i, c);
        played_ += frames_;
        node_->update_wait(node_.get());
    }
    // `blocks` audio cycles, with a processing pass after every `step_every` of them.
    void play(int blocks, int step_every = 1) {
        for (int b = 1; b <= blocks; ++b) {
            play_block();
            if (b % step_every == 0) step();
        }
    }
    // A whole take of `blocks` blocks through the toggle, with the signal starting at `base`.
    void record(int blocks, int64_t base) {
        begin(base);
        play(blocks);
        odj_audio_record_toggle(node_.get());
        settle();
    }
    void begin(int64_t base) {
        base_ = base;
        played_ = 0;
        odj_audio_record_toggle(node_.get());
        step();
        ASSERT_EQ(status(), ODJ_AUDIO_RECORD_ACTIVE);
    }
    // Processing passes until the take is done with (a few suffice; a hang shows as a failure).
    void settle() {
        for (int i = 0; i < 4 && status() != ODJ_AUDIO_RECORD_INACTIVE; ++i) step();
        EXPECT_EQ(status(), ODJ_AUDIO_RECORD_INACTIVE);
    }
    // The frames the cache holds after its header, checked against the counting signal.
    void expect_cache_holds(int64_t frames, int64_t base) {
        const std::string cache = read_file(ODJ_AUDIO_RECORD_CACHE_PATH);
        ASSERT_EQ(cache.size(), 44u + size_t(frames) * channels_ * sizeof(float));
        std::vector<float> data(cache.size() / sizeof(float) - 11);
        std::memcpy(data.data(), cache.data() + 44, data.size() * sizeof(float));
        for (int64_t f = 0; f < frames; ++f)
            for (int c = 0; c < channels_; ++c)
                ASSERT_EQ(data[f * channels_ + c], counting(base, f, c)) << "frame " << f << " channel " << c;
    }
    int songs() { return count("select count(*) from Song_Entity"); }
    int songs_titled(const std::string &title) {
        return count(
            "select count(*) from Catalog_Data_Entity c join Song_Entity s "
            "on s.catalog_data_entity_id = c.entity_id where c.title = '" +
            title + "'");
    }
    static std::string take_title(int number) {
        char title[32];
        std::snprintf(title, sizeof title, "recording_%03d", number);
        return title;
    }
    static std::string take_name(int number) { return "/media/internal/recordings/" + take_title(number) + ".wav"; }
    std::string take_file(int number) const { return rooted(take_name(number)); }
    // A settings database made anew, with the recording counter at `counter`.
    void fresh_settings(int counter) {
        fs::remove(rooted(kSettingsDb));
        ASSERT_EQ(odj_settings_init(), ODJ_ERROR_OKAY);
        ASSERT_EQ(odj_setting_set_int(ODJ_SETTING_RECORDING_COUNTER, counter), ODJ_ERROR_OKAY);
    }

    odj_pipeline_node_ptr node_;
    odj_pipeline_node_ptr pipe_;
    odj_soundcard_node_t bus_{};
    int channels_ = 2;
    int frames_ = kFrames;  // the mixer's block
    int64_t base_ = 0;
    int64_t played_ = 0;
    odj_audio_record_thread_launcher_t launcher_ = nullptr;
};

TEST_F(RecordNode, CacheHoldsEveryFrameInOrder) {
    struct Case {
        const char *what;
        odj_audio_buffer_stereo_mode_t mode;
        int blocks;
        int step_every;  // processing passes per audio cycles
    };
    const Case cases[] = {
        {"stereo, a part-filled last buffer", ODJ_AUDIO_BUFFER_STEREO, 100, 1},
        {"mono bus", ODJ_AUDIO_BUFFER_MONO, 100, 1},
        {"a full buffer still waiting when the take ends", ODJ_AUDIO_BUFFER_STEREO, 100, 13},
        {"exactly one buffer", ODJ_AUDIO_BUFFER_STEREO, 16, 1},
        {"a single block", ODJ_AUDIO_BUFFER_STEREO, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        make_node(c.mode);
        begin(1000);
        play(c.blocks, c.step_every);
        odj_finish_audio_record_capture(node_.get(), true, false);
        step();  // the cache is complete and closed once the take has left FINISH
        EXPECT_EQ(status(), ODJ_AUDIO_RECORD_PROCESSING);

        const std::string cache = read_file(ODJ_AUDIO_RECORD_CACHE_PATH);
        ASSERT_GE(cache.size(), 44u);
        record_wav_header_t h;
        std::memcpy(&h, cache.data(), sizeof h);
        EXPECT_EQ(std::string(h.chunk_id, 4), "RIFF");
        EXPECT_EQ(std::string(h.format, 4), "WAVE");
        EXPECT_EQ(std::string(h.subchunk_1_id, 4), "fmt ");
        EXPECT_EQ(std::string(h.subchunk_2_id, 4), "data");
        EXPECT_EQ(h.chunk_size, 44u);
        EXPECT_EQ(h.subchunk_1_size, 16u);
        EXPECT_EQ(h.audio_format, 3);
        EXPECT_EQ(h.num_channels, channels_);
        EXPECT_EQ(h.sample_rate, 44100u);
        EXPECT_EQ(h.byte_rate, 44100u * 4u * channels_);
        EXPECT_EQ(h.block_align, 4 * channels_);
        EXPECT_EQ(h.bits_per_sample, 32);
        EXPECT_EQ(h.subchunk_2_size, 0u);
        expect_cache_holds(int64_t(c.blocks) * kFrames, 1000);
        forget_node_and_take();
    }
}

// The earlier generation's mixer hands the Recording Bus 400-frame blocks: each is recorded whole.
TEST_F(RecordNode, TheEarlierGenerationsShorterBlocksAreRecordedWhole) {
    odj_set_sdk_generation(ODJ_SDK_GEN_EARLIER);
    frames_ = ODJ_SDK_EARLIER_AUDIO_BLOCK_FRAMES;
    make_node(ODJ_AUDIO_BUFFER_STEREO);
    begin(1000);
    play(100);
    odj_finish_audio_record_capture(node_.get(), true, false);
    step();
    expect_cache_holds(100 * int64_t(frames_), 1000);
    node_.reset();
    odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
}

TEST_F(RecordNode, ANewTakeStartsFromCleanBuffers) {
    make_node();
    // The first take leaves both buffers full (the second one held, a flush due) and blocks lost.
    begin(0);
    play(36, 40);
    ASSERT_EQ(state()->cur_buf.load(), 1);
    ASSERT_EQ(state()->buf_count.load(), ODJ_AUDIO_RECORD_BUFFER_BLOCKS);
    ASSERT_EQ(state()->buf_flush_cmd.load(), 1);
    ASSERT_EQ(state()->lost_blocks.load(), 4);
    odj_finish_audio_record_capture(node_.get(), false, false);
    settle();

    begin(5000);
    odj_audio_record_node_state_t *s = state();
    EXPECT_EQ(s->cur_buf.load(), 0);
    EXPECT_EQ(s->buf_count.load(), 0);
    EXPECT_EQ(s->buf_flush_cmd.load(), 0);
    EXPECT_EQ(s->lost_blocks.load(), 0);
    EXPECT_EQ(s->sample_count.load(), 0);
    for (int i = 0; i < ODJ_AUDIO_RECORD_BUFFER_FLOATS; ++i) {
        ASSERT_EQ(s->buf_0[i], 0.0f) << i;
        ASSERT_EQ(s->buf_1[i], 0.0f) << i;
    }
    play(3);
    odj_finish_audio_record_capture(node_.get(), true, false);
    step();
    expect_cache_holds(3 * kFrames, 5000);
}

// The processing thread is held up (a slow disk) for `late` blocks, then makes a pass after every
// block again. No buffer is filled again before it is written out: the blocks that find both
// buffers waiting are lost and counted, and the take keeps every block before them, in order.
TEST_F(RecordNode, ALateProcessingThreadLosesTheNewBlocksNotTheWaitingOnes) {
    struct Case {
        const char *what;
        int late;   // blocks played before the first pass
        int after;  // blocks played after that pass, with a pass after each
        int lost;
    };
    const Case cases[] = {
        {"a pass 186 ms (a buffer) late: both buffers full, nothing lost", 32, 5, 0},
        {"186 ms later still: sixteen blocks lost", 48, 5, 16},
        {"the take ends while both buffers wait", 40, 0, 8},
        {"the take ends while a full buffer waits for a pass", 20, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        make_node();
        begin(0);
        play(c.late, c.late + 1);
        if (c.after > 0) step();  // the processing thread is back, unless the take ends first
        play(c.after);
        EXPECT_EQ(state()->lost_blocks.load(), c.lost);
        EXPECT_EQ(state()->sample_count.load(), int64_t(c.late + c.after) * kFrames) << "the take's time runs on";
        odj_finish_audio_record_capture(node_.get(), true, false);
        step();
        ASSERT_EQ(status(), ODJ_AUDIO_RECORD_PROCESSING);
        EXPECT_EQ(state()->lost_blocks.load(), c.lost) << "the finished take stays marked";

        // The blocks kept: those before the loss, then those after it.
        std::vector<int> kept;
        for (int b = 0; b < c.late + c.after; ++b)
            if (b < c.late - c.lost || b >= c.late) kept.push_back(b);
        const std::string cache = read_file(ODJ_AUDIO_RECORD_CACHE_PATH);
        ASSERT_EQ(cache.size(), 44u + kept.size() * kFrames * channels_ * sizeof(float));
        std::vector<float> data(cache.size() / sizeof(float) - 11);
        std::memcpy(data.data(), cache.data() + 44, data.size() * sizeof(float));
        for (size_t k = 0; k < kept.size(); ++k)
            for (int f = 0; f < kFrames; ++f)
                ASSERT_EQ(data[(k * kFrames + f) * channels_], counting(0, int64_t(kept[k]) * kFrames + f, 0))
                    << "kept block " << k << " should be block " << kept[k] << ", frame " << f;
        forget_node_and_take();
    }
}

TEST_F(RecordNode, TakeLandsInTheLibraryAsANumberedSong) {
    make_node();
    record(100, 0);
    EXPECT_EQ((std::vector<std::string>{"recording_008.wav", "recording_008.wav"}), g_notices);

    // The file: float WAV, every frame of the take.
    const ReadBack take = read_with_ffmpeg(rooted("/media/internal/recordings/recording_008.wav"));
    ASSERT_TRUE(take.opened);
    EXPECT_EQ(take.codec_id, AV_CODEC_ID_PCM_F32LE);
    EXPECT_EQ(take.channels, 2);
    ASSERT_EQ(take.samples.size(), size_t(100 * kFrames * 2));
    for (size_t i = 0; i < take.samples.size(); ++i)
        ASSERT_EQ(take.samples[i], counting(0, int64_t(i / 2), int(i % 2))) << i;

    // The song, its library link and its browse row.
    ASSERT_EQ(songs(), 1);
    const std::string id = scalar("select entity_id from Song_Entity");
    EXPECT_EQ(scalar("select artist from Catalog_Data_Entity"), "Oxel Recording");
    EXPECT_EQ(scalar("select title from Catalog_Data_Entity"), "recording_008");
    EXPECT_EQ(scalar("select filepath from Audio_Data_Entity"), "/media/internal/recordings/recording_008.wav");
    EXPECT_EQ(scalar("select av_channel_count from Audio_Data_Entity"), "2");
    EXPECT_EQ(scalar("select duration_pcm from Audio_Data_Entity"), std::to_string(100 * kFrames));
    EXPECT_NEAR(std::stod(scalar("select duration_sec from Audio_Data_Entity")), 100.0 * kFrames / 44100.0, 1e-6);
    EXPECT_EQ(scalar("select analysis_state from Song_Entity"), std::to_string(ODJ_LIBRARY_ANALYSIS_STATE_DONE));
    const char *library = odj_library_config_get_current_library_id();
    ASSERT_TRUE(library);
    EXPECT_EQ(scalar(std::string("select entity_id from Song_Links_") + library), id);
    EXPECT_EQ(
        scalar("select song_entity_id from Menu_Query where artist = 'Oxel Recording' and title = 'recording_008'"),
        id);

    // Both waveform files, whole.
    struct Waveform {
        const char *dir;
        int32_t samples_per_point;
    };
    for (const Waveform w :
         {Waveform{ODJ_WAVEFORM_PLAYBACK_DIR, 256}, Waveform{ODJ_WAVEFORM_THUMB_DIR, 100 * kFrames / 300}}) {
        SCOPED_TRACE(w.dir);
        const int fd = open(rooted(std::string(w.dir) + "/" + id).c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        odj_waveform_header_t h;
        EXPECT_EQ(odj_waveform_read_header(fd, &h), ODJ_ERROR_OKAY);
        close(fd);
        EXPECT_EQ(h.samples_per_point, w.samples_per_point);
        EXPECT_EQ(h.frame_count, 100 * kFrames / w.samples_per_point);
        EXPECT_EQ(std::string(h.song_entity_id), id);
    }

    const odj_setting_ptr counter(odj_setting_get(ODJ_SETTING_RECORDING_COUNTER));
    EXPECT_EQ(counter->i_val, 8);
}

TEST_F(RecordNode, ElapsedTimeReadsHoursMinutesSeconds) {
    make_node();
    const struct {
        int64_t seconds;
        int64_t extra_frames;
        const char *text;
    } cases[] = {
        {0, 0, "0:00:00"},    {0, 44099, "0:00:00"}, {59, 0, "0:00:59"},   {60, 0, "0:01:00"},
        {3599, 0, "0:59:59"}, {3600, 0, "1:00:00"},  {3725, 0, "1:02:05"}, {36000 + 61, 0, "10:01:01"},
    };
    char text[16];
    for (const auto &c : cases) {
        state()->sample_count.store(c.seconds * 44100 + c.extra_frames);
        odj_audio_record_put_capture_time(node_.get(), text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.seconds;
    }
    // The clock runs with the take and starts again when it ends.
    state()->sample_count.store(0);
    begin(0);
    play(87);  // 44544 frames
    odj_audio_record_put_capture_time(node_.get(), text, sizeof text);
    EXPECT_STREQ(text, "0:00:01");
    odj_audio_record_toggle(node_.get());
    odj_audio_record_put_capture_time(node_.get(), text, sizeof text);
    EXPECT_STREQ(text, "0:00:00");
}

TEST_F(RecordNode, AStartWhileATakeIsBeingFinishedIsHeldAndNumberedNext) {
    // The second start comes while the first take is FINISH, or already PROCESSING.
    for (int passes_before_start : {0, 1}) {
        SCOPED_TRACE(passes_before_start);
        ASSERT_EQ(odj_setting_set_int(ODJ_SETTING_RECORDING_COUNTER, 7), ODJ_ERROR_OKAY);
        fs::remove_all(rooted("/media/internal/recordings"));  // the first round's takes keep their names
        ASSERT_EQ(odj_sql_exec_bound(db(), "delete from Song_Entity"), ODJ_SQL_OKAY);
        g_notices.clear();
        make_node();
        begin(0);
        play(20);
        odj_audio_record_toggle(node_.get());
        for (int i = 0; i < passes_before_start; ++i) step();
        odj_audio_record_toggle(node_.get());
        EXPECT_TRUE(state()->start_pending.load());
        odj_audio_record_toggle(node_.get());  // pressed again: still one take waiting

        // The first take is stored, and the second begins in the pass that settles it.
        for (int i = 0; i < 4 && status() != ODJ_AUDIO_RECORD_BEGIN; ++i) step();
        ASSERT_EQ(status(), ODJ_AUDIO_RECORD_BEGIN);
        step();
        ASSERT_EQ(status(), ODJ_AUDIO_RECORD_ACTIVE);
        base_ = 60000;
        played_ = 0;
        play(5);
        odj_audio_record_toggle(node_.get());
        settle();

        EXPECT_EQ((std::vector<std::string>{"recording_008.wav", "recording_008.wav", "recording_009.wav",
                                            "recording_009.wav", "recording_009.wav"}),
                  g_notices);
        EXPECT_EQ(
            count("select count(*) from Catalog_Data_Entity c join Song_Entity s "
                  "on s.catalog_data_entity_id = c.entity_id where c.title in ('recording_008', 'recording_009')"),
            2);
        const ReadBack first = read_with_ffmpeg(rooted("/media/internal/recordings/recording_008.wav"));
        const ReadBack second = read_with_ffmpeg(rooted("/media/internal/recordings/recording_009.wav"));
        ASSERT_EQ(first.samples.size(), size_t(20 * kFrames * 2));
        ASSERT_EQ(second.samples.size(), size_t(5 * kFrames * 2));
        EXPECT_EQ(first.samples.front(), counting(0, 0, 0));
        EXPECT_EQ(second.samples.front(), counting(60000, 0, 0));
        EXPECT_FALSE(state()->start_pending.load());
        node_.reset();
    }
}

TEST_F(RecordNode, AFailedFinishLeavesNoSongAndTheNextTakeWorks) {
    // The cache is gone between the take's start and its finish.
    make_node();
    begin(0);
    play(40);
    fs::remove(rooted(ODJ_AUDIO_RECORD_CACHE_PATH));
    odj_audio_record_toggle(node_.get());
    settle();
    EXPECT_EQ(g_notices.back(), "recording_008 not saved");
    EXPECT_EQ(songs(), 0);
    EXPECT_FALSE(fs::is_regular_file(rooted("/media/internal/recordings/recording_008.wav")));

    record(10, 0);
    EXPECT_EQ(songs(), 1);
    EXPECT_EQ(scalar("select title from Catalog_Data_Entity c join Song_Entity s "
                     "on s.catalog_data_entity_id = c.entity_id"),
              "recording_009");
    EXPECT_EQ(read_with_ffmpeg(rooted("/media/internal/recordings/recording_009.wav")).samples.size(),
              size_t(10 * kFrames * 2));
}

// A take is named by the first free number from the counter's next value on, announced with that
// name, and no file already there is touched, not even one that comes while the take runs.
TEST_F(RecordNode, ATakeIsNamedByTheFirstFreeNumberAndTouchesNoOtherFile) {
    const struct {
        const char *what;
        int counter;
        std::vector<int> present;   // names taken before the take starts
        std::vector<int> arriving;  // names taken while it runs
        bool folder;                // those are folders, not files
        int announced;
        int expected;
    } cases[] = {
        {"a rebuilt settings database beside takes 001-003", 0, {1, 2, 3}, {}, false, 4, 4},
        {"the counter's next name taken, and the one after", 7, {8, 9}, {}, false, 10, 10},
        {"a folder of the next take's name", 7, {8}, {}, true, 9, 9},
        {"a gap below the counter stays a gap", 7, {5}, {}, false, 8, 8},
        // Once begun the name can no longer be given back: the take moves on to the next free one.
        {"a file of the take's name made while it runs", 7, {}, {8, 9}, false, 8, 10},
        {"a folder of the take's name made while it runs", 7, {}, {8}, true, 8, 9},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(rooted("/media/internal/recordings"));
        ASSERT_EQ(odj_sql_exec_bound(db(), "delete from Song_Entity"), ODJ_SQL_OKAY);
        g_notices.clear();
        ASSERT_EQ(odj_setting_set_int(ODJ_SETTING_RECORDING_COUNTER, c.counter), ODJ_ERROR_OKAY);
        const auto take_names = [&](const std::vector<int> &numbers) {
            for (int n : numbers) {
                if (c.folder) {
                    fs::create_directories(take_file(n));
                    write_file(take_name(n) + "/inside", "kept");
                } else {
                    write_file(take_name(n), "an earlier take, " + std::to_string(n));
                }
            }
        };
        take_names(c.present);
        make_node();
        begin(0);
        play(10);
        take_names(c.arriving);
        odj_audio_record_toggle(node_.get());
        settle();

        // A take that had to move on is named again once stored.
        std::vector<std::string> told(2, take_title(c.announced) + ".wav");
        if (c.expected != c.announced) told.push_back(take_title(c.expected) + ".wav");
        EXPECT_EQ(told, g_notices);
        EXPECT_EQ(read_with_ffmpeg(take_file(c.expected)).samples.size(), size_t(10 * kFrames * 2));
        EXPECT_EQ(songs(), 1);
        EXPECT_EQ(songs_titled(take_title(c.expected)), 1);
        std::vector<int> taken = c.present;
        taken.insert(taken.end(), c.arriving.begin(), c.arriving.end());
        for (int n : taken) {
            if (c.folder) {
                EXPECT_EQ(read_file(take_name(n) + "/inside"), "kept");
            } else {
                EXPECT_EQ(read_file(take_name(n)), "an earlier take, " + std::to_string(n)) << n;
            }
        }
        const odj_setting_ptr counter(odj_setting_get(ODJ_SETTING_RECORDING_COUNTER));
        EXPECT_EQ(counter->i_val, c.expected);  // the next start of the program begins after it
        node_.reset();
    }
}

// The settings database cannot keep the counter: the node still never gives a number twice.
TEST_F(RecordNode, AFailedCounterWriteNeverGivesANumberTwice) {
    const struct {
        const char *what;
        const char *breakage;     // run on a second connection once the node is made
        bool first_take_deleted;  // its file removed before the second take (its song stays)
    } cases[] = {
        {"the counter's row refuses writes", kRefuseSettingWrites, false},
        {"writes refused and the first take's file deleted since", kRefuseSettingWrites, true},
        {"the settings table gone: reads find nothing, writes fail", "DROP TABLE Settings", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(rooted("/media/internal/recordings"));
        ASSERT_EQ(odj_sql_exec_bound(db(), "delete from Song_Entity"), ODJ_SQL_OKAY);
        g_notices.clear();
        fresh_settings(7);
        make_node();
        sqlite3 *other = odj_sql_open(rooted(kSettingsDb).c_str());
        ASSERT_NE(other, nullptr);
        ASSERT_EQ(odj_sql_exec(c.breakage, other), ODJ_SQL_OKAY);
        EXPECT_EQ(odj_sql_close(other), ODJ_SQL_OKAY);

        record(10, 0);
        const std::string first = read_file(take_name(8));
        ASSERT_EQ(read_with_ffmpeg(take_file(8)).samples.size(), size_t(10 * kFrames * 2));
        if (c.first_take_deleted) fs::remove(take_file(8));
        record(10, 5000);

        EXPECT_EQ((std::vector<std::string>{"recording_008.wav", "recording_008.wav", "recording_009.wav",
                                            "recording_009.wav"}),
                  g_notices);
        if (!c.first_take_deleted) {
            EXPECT_EQ(read_file(take_name(8)), first);
        }
        const ReadBack second = read_with_ffmpeg(take_file(9));
        ASSERT_EQ(second.samples.size(), size_t(10 * kFrames * 2));
        EXPECT_EQ(second.samples.front(), counting(5000, 0, 0));
        EXPECT_EQ(songs_titled("recording_008"), 1);
        EXPECT_EQ(songs_titled("recording_009"), 1);
        node_.reset();
    }
}

TEST_F(RecordNode, ToggleFinishesARunningTakeAndOtherwiseStarts) {
    make_node();
    const struct {
        odj_audio_record_node_status_t before;
        odj_audio_record_node_status_t after;
        bool notified;
    } cases[] = {
        {ODJ_AUDIO_RECORD_INIT, ODJ_AUDIO_RECORD_BEGIN, true},
        {ODJ_AUDIO_RECORD_INACTIVE, ODJ_AUDIO_RECORD_BEGIN, true},
        {ODJ_AUDIO_RECORD_ACTIVE, ODJ_AUDIO_RECORD_FINISH, true},
        {ODJ_AUDIO_RECORD_BEGIN, ODJ_AUDIO_RECORD_BEGIN, false},   // already starting
        {ODJ_AUDIO_RECORD_FINISH, ODJ_AUDIO_RECORD_FINISH, true},  // held for later
        {ODJ_AUDIO_RECORD_PROCESSING, ODJ_AUDIO_RECORD_PROCESSING, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.before));
        g_notices.clear();
        state()->status.store(c.before);
        state()->save_on_finish.store(0);
        odj_audio_record_toggle(node_.get());
        EXPECT_EQ(status(), c.after);
        EXPECT_EQ(g_notices.size(), c.notified ? 1u : 0u);
        if (c.before == ODJ_AUDIO_RECORD_ACTIVE) {
            EXPECT_EQ(state()->save_on_finish.load(), 1);
        }
    }
    // The panel's finish of a take that is not running changes nothing.
    state()->status.store(ODJ_AUDIO_RECORD_INACTIVE);
    odj_finish_audio_record_capture(node_.get(), true, true);
    EXPECT_EQ(status(), ODJ_AUDIO_RECORD_INACTIVE);
}

// A program about to end finishes the take that runs as the toggle finishes it, saved, lets no start
// held behind it begin, and goes on only once the take is stored.
TEST_F(RecordNode, AProgramAboutToEndStoresItsTakeFirst) {
    const struct {
        const char *what;
        std::function<void()> before;  // what the node was doing
        bool stored;                   // a take of 40 blocks is stored as recording_008
    } cases[] = {
        {"nothing recorded", [] {}, false},
        {"a take running",
         [&] {
             begin(0);
             play(40);
         },
         true},
        {"a take asked for, not begun yet", [&] { odj_audio_record_toggle(node_.get()); }, false},
        {"a take being stored, another asked for behind it",
         [&] {
             begin(0);
             play(40);
             odj_audio_record_toggle(node_.get());
             step();
             odj_audio_record_toggle(node_.get());
         },
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(rooted("/media/internal/recordings"));
        ASSERT_EQ(odj_sql_exec_bound(db(), "delete from Song_Entity"), ODJ_SQL_OKAY);
        ASSERT_EQ(odj_setting_set_int(ODJ_SETTING_RECORDING_COUNTER, 7), ODJ_ERROR_OKAY);
        make_node();
        c.before();

        odj_audio_record_finish_before_exit(node_.get());

        EXPECT_TRUE(status() == ODJ_AUDIO_RECORD_INACTIVE || status() == ODJ_AUDIO_RECORD_INIT) << status();
        EXPECT_FALSE(state()->start_pending.load());
        EXPECT_EQ(songs(), c.stored ? 1 : 0);
        if (c.stored) {
            EXPECT_EQ(songs_titled("recording_008"), 1);
            EXPECT_EQ(read_with_ffmpeg(take_file(8)).samples.size(), size_t(40 * kFrames * 2));
        }
        EXPECT_FALSE(fs::exists(take_file(c.stored ? 9 : 8)));
        EXPECT_FALSE(fs::exists(rooted(ODJ_AUDIO_RECORD_CACHE_PATH)));
        node_.reset();
    }
}

TEST_F(RecordNode, ATakeWithoutAudioIsDropped) {
    // A bus without a buffer, and a take finished without saving.
    make_node();
    bus_.data_pipe = nullptr;
    begin(0);
    for (int i = 0; i < 20; ++i) node_->update_wait(node_.get());
    EXPECT_EQ(state()->sample_count.load(), 0);
    EXPECT_EQ(state()->buf_count.load(), 0);
    odj_audio_record_toggle(node_.get());
    settle();
    bus_.data_pipe = pipe_.get();
    begin(0);
    play(10);
    odj_finish_audio_record_capture(node_.get(), false, false);
    settle();
    EXPECT_EQ(songs(), 0);
    EXPECT_FALSE(fs::exists(rooted("/media/internal/recordings/recording_008.wav")));
    // A dropped take leaves no audio behind that the next take could take for a take cut short.
    EXPECT_FALSE(fs::exists(rooted(ODJ_AUDIO_RECORD_CACHE_PATH)));
    record(10, 5000);
    EXPECT_EQ(songs(), 1);
    const ReadBack next = read_with_ffmpeg(take_file(10));  // the dropped takes had 8 and 9
    ASSERT_EQ(next.samples.size(), size_t(10 * kFrames * 2));
    EXPECT_EQ(next.samples.front(), counting(5000, 0, 0));
}

// A generation that finishes takes its own way gets the finished cache, whole, in place of the
// song; when it does not take it, the audio stays and goes to the take's name with the next take;
// when it takes it under a later number (the name was taken), the performer is told that name.
struct HandedTake {
    std::string header;  // the cache's first 44 bytes as the hook found them
    int number = 0;      // the number the hook was given
    bool taken = false;  // what the hook answers
    int moved_on = 0;    // numbers the hook skips when it takes the cache
};
HandedTake g_handed;
bool take_over(const char *cache_path, int *number) {
    g_handed.number = *number;
    std::FILE *f = std::fopen(cache_path, "rb");
    char header[44] = {};
    if (f) {
        g_handed.header.assign(header, std::fread(header, 1, sizeof header, f));
        std::fclose(f);
    }
    if (g_handed.taken) {
        std::remove(cache_path);
        *number += g_handed.moved_on;
    }
    return g_handed.taken;
}

constexpr odj_audio_record_generation_t kTakeOver{take_over, nullptr};

TEST_F(RecordNode, AGenerationsOwnFinishTakesTheCacheInPlaceOfTheSong) {
    const struct {
        const char *what;
        bool taken;
        int moved_on;
        std::vector<std::string> notices;
        int next;  // the number the next take gets
    } cases[] = {
        {"taken", true, 0, {"recording_008.wav", "recording_008.wav"}, 9},
        {"taken under a later number", true, 2, {"recording_008.wav", "recording_008.wav", "recording_010.wav"}, 11},
        {"refused", false, 0, {"recording_008.wav", "recording_008.wav", "recording_008 not saved"}, 9},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(rooted("/media/internal/recordings"));
        ASSERT_EQ(odj_setting_set_int(ODJ_SETTING_RECORDING_COUNTER, 7), ODJ_ERROR_OKAY);
        g_notices.clear();
        g_handed = HandedTake{};
        g_handed.taken = c.taken;
        g_handed.moved_on = c.moved_on;
        odj_audio_record_set_generation(&kTakeOver);
        make_node();
        record(20, 0);

        EXPECT_EQ(g_handed.number, 8);
        ASSERT_EQ(g_handed.header.size(), 44u);
        record_wav_header_t h;
        std::memcpy(&h, g_handed.header.data(), sizeof h);
        EXPECT_EQ(h.subchunk_2_size, 20u * kFrames * 2 * sizeof(float));  // the length is stated
        EXPECT_EQ(songs(), 0);
        EXPECT_FALSE(fs::exists(take_file(8)));
        EXPECT_EQ(g_notices, c.notices);
        EXPECT_EQ(state()->next_take_number.load(), c.next);
        if (c.taken) continue;
        expect_cache_holds(20 * kFrames, 0);
        odj_audio_record_set_generation(nullptr);
        record(10, 5000);
        EXPECT_EQ(read_with_ffmpeg(take_file(8)).samples.size(), size_t(20 * kFrames * 2));
        EXPECT_EQ(songs_titled("recording_009"), 1);
        node_.reset();
    }
    odj_audio_record_set_generation(nullptr);
}

TEST_F(RecordNode, PassesSleepShortWhileATakeRuns) {
    make_node();
    EXPECT_EQ(step(), 100'000'000u);
    odj_audio_record_toggle(node_.get());
    EXPECT_EQ(step(), 7'000'000u);
    EXPECT_EQ(step(), 7'000'000u);
    odj_audio_record_toggle(node_.get());
    EXPECT_EQ(step(), 100'000'000u);
}

TEST_F(RecordNode, BlocksNeitherAllocateNorLock) {
    if (!odj_test::kAllocHooked) GTEST_SKIP() << "allocations are counted in the plain build";
    make_node();
    begin(0);
    play_block();  // the first block may set up the process's error state
    const odj_test::AllocCounts counts = odj_test::count_calls([&] {
        for (int i = 0; i < 40; ++i) play_block();
    });
    EXPECT_EQ(counts.allocs, 0);
    EXPECT_EQ(counts.locks, 0);
    EXPECT_EQ(state()->sample_count.load(), 41 * kFrames);
    EXPECT_EQ(state()->lost_blocks.load(), 41 - 32) << "the blocks lost were counted too";
}

// ---- Finishing a take ------------------------------------------------------------------------

// The finished take states its length in its header; past 4 GB the fields stay at their largest
// value and a reader still finds the audio to the end of the file.
TEST_F(RecordNode, AFinishedTakeStatesItsLengthAndPast4GBReadsToTheEnd) {
    constexpr uint64_t kGB = 1024ull * 1024 * 1024;
    const struct {
        const char *what;
        uint64_t data_bytes;  // after the header, as the take left them
        uint32_t data_size;   // what the header must say
        uint32_t riff_size;
    } cases[] = {
        {"no frames", 0, 0, 36},
        {"whole frames", 10 * 8, 80, 116},
        {"a last frame cut short by a full disk", 10 * 8 + 5, 80, 116},
        {"just under 4 GB", 0xFFFFFFF8ull, 0xFFFFFFF8u, 0xFFFFFFFFu},
        {"past 4 GB", 5 * kGB, 0xFFFFFFFFu, 0xFFFFFFFFu},
    };
    const std::string path = rooted(ODJ_AUDIO_RECORD_CACHE_PATH, true);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A cache as a take leaves it, then made as long as the case asks (sparse where the frames
        // would be) with a marked last frame. The last case's goes first: a new node would finish it.
        fs::remove(path);
        make_node();
        begin(0);
        play(1);
        odj_finish_audio_record_capture(node_.get(), true, false);
        step();
        ASSERT_EQ(status(), ODJ_AUDIO_RECORD_PROCESSING);
        node_.reset();
        const float last[2] = {0.25f, -0.5f};
        const int fd = open(path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, off_t(44 + c.data_bytes)), 0);
        const uint64_t frames = c.data_bytes / sizeof last;
        if (frames > 0) {
            ASSERT_EQ(pwrite(fd, last, sizeof last, off_t(44 + (frames - 1) * sizeof last)), ssize_t(sizeof last));
        }
        close(fd);

        ASSERT_TRUE(odj_audio_record_finish_cache_header(path.c_str()));
        record_wav_header_t h;
        const int rd = open(path.c_str(), O_RDONLY);
        ASSERT_EQ(pread(rd, &h, sizeof h, 0), ssize_t(sizeof h));
        close(rd);
        EXPECT_EQ(h.subchunk_2_size, c.data_size);
        EXPECT_EQ(h.chunk_size, c.riff_size);
        EXPECT_EQ(std::string(h.chunk_id, 4), "RIFF");
        EXPECT_EQ(std::string(h.subchunk_2_id, 4), "data");
        if (frames == 0) continue;

        // The marked frame is the last a reader finds.
        AVFormatContext *ctx = nullptr;
        ASSERT_GE(avformat_open_input(&ctx, path.c_str(), nullptr, nullptr), 0);
        ASSERT_GE(avformat_find_stream_info(ctx, nullptr), 0);
        ASSERT_GE(av_seek_frame(ctx, 0, int64_t(frames) - 1, AVSEEK_FLAG_ANY), 0);
        AVPacket *p = av_packet_alloc();
        ASSERT_GE(av_read_frame(ctx, p), 0);
        ASSERT_EQ(p->size, int(sizeof last));
        EXPECT_EQ(std::memcmp(p->data, last, sizeof last), 0);
        av_packet_unref(p);
        EXPECT_LT(av_read_frame(ctx, p), 0);
        av_packet_free(&p);
        avformat_close_input(&ctx);
    }
}

// The cache of a take cut short after `frames` frames of the counting signal from `base`, with
// `extra` bytes of a frame part-written.
std::string cache_left_by_a_cut(int64_t frames, int64_t base, int extra) {
    std::vector<float> samples;
    for (int64_t f = 0; f < frames; ++f)
        for (int c = 0; c < 2; ++c) samples.push_back(counting(base, f, c));
    return take_fixture::cut_cache(samples, extra);
}

// A take cut short leaves its audio in the cache, which the next take would make anew. Before it
// begins, the cut take becomes a take of its own, as a finished take does: the next free number,
// its header stating the whole frames it holds, a song. What is no take (a cache without a whole
// frame, a link, a second name of a take already placed) goes, and nothing it leads to is touched.
TEST_F(RecordNode, ATakeCutShortBecomesATakeOfItsOwnBeforeTheNextBegins) {
    constexpr int64_t kCutFrames = 3000;
    constexpr const char *kOutside = "/home/someone.txt";
    const struct {
        const char *what;
        std::function<void()> leave;  // what the program before left under the cache's name
        bool recovered;               // the cut take becomes recording_008, the new one recording_009
    } cases[] = {
        {"a take cut mid-frame",
         [&] { write_file(ODJ_AUDIO_RECORD_CACHE_PATH, cache_left_by_a_cut(kCutFrames, 0, 5)); }, true},
        {"a take cut after whole frames",
         [&] { write_file(ODJ_AUDIO_RECORD_CACHE_PATH, cache_left_by_a_cut(kCutFrames, 0, 0)); }, true},
        {"a cache holding only its header",
         [&] { write_file(ODJ_AUDIO_RECORD_CACHE_PATH, cache_left_by_a_cut(0, 0, 0)); }, false},
        {"a cache holding less than a frame",
         [&] { write_file(ODJ_AUDIO_RECORD_CACHE_PATH, cache_left_by_a_cut(0, 0, 7)); }, false},
        {"a cache cut inside its header",
         [&] { write_file(ODJ_AUDIO_RECORD_CACHE_PATH, cache_left_by_a_cut(0, 0, 0).substr(0, 20)); }, false},
        {"a link to a file outside", [&] { fs::create_symlink(rooted(kOutside), rooted(ODJ_AUDIO_RECORD_CACHE_PATH)); },
         false},
        {"a second name of a take already placed",
         [&] {
             write_file(take_name(5), cache_left_by_a_cut(kCutFrames, 0, 0));
             fs::create_hard_link(take_file(5), rooted(ODJ_AUDIO_RECORD_CACHE_PATH));
         },
         false},
    };
    const std::string outside = cache_left_by_a_cut(kCutFrames, 0, 0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(rooted("/media/internal/recordings"));
        ASSERT_EQ(odj_sql_exec_bound(db(), "delete from Song_Entity"), ODJ_SQL_OKAY);
        ASSERT_EQ(odj_setting_set_int(ODJ_SETTING_RECORDING_COUNTER, 7), ODJ_ERROR_OKAY);
        g_notices.clear();
        write_file(kOutside, outside);
        rooted(ODJ_AUDIO_RECORD_CACHE_PATH, true);
        c.leave();

        make_node();
        base_ = 5000;
        played_ = 0;
        odj_audio_record_toggle(node_.get());
        for (int i = 0; i < 4 && status() != ODJ_AUDIO_RECORD_ACTIVE; ++i) step();
        ASSERT_EQ(status(), ODJ_AUDIO_RECORD_ACTIVE);
        play(10);
        odj_audio_record_toggle(node_.get());
        settle();

        const int next = c.recovered ? 9 : 8;
        ASSERT_GE(g_notices.size(), 2u);
        EXPECT_EQ(g_notices.front(), take_title(next) + ".wav") << "the start announces the take's own number";
        EXPECT_EQ(g_notices.back(), take_title(next) + ".wav");
        const ReadBack take = read_with_ffmpeg(take_file(next));
        ASSERT_EQ(take.samples.size(), size_t(10 * kFrames * 2));
        EXPECT_EQ(take.samples.front(), counting(5000, 0, 0));
        EXPECT_EQ(songs_titled(take_title(next)), 1);
        if (c.recovered) {
            const std::string file = read_file(take_name(8));
            ASSERT_EQ(file.size(), 44u + size_t(kCutFrames) * 8) << "the part-written frame is cut off";
            record_wav_header_t h;
            std::memcpy(&h, file.data(), sizeof h);
            EXPECT_EQ(h.subchunk_2_size, uint32_t(kCutFrames * 8));
            EXPECT_EQ(h.chunk_size, uint32_t(36 + kCutFrames * 8));
            const ReadBack cut = read_with_ffmpeg(take_file(8));
            ASSERT_EQ(cut.samples.size(), size_t(kCutFrames * 2));
            for (size_t i = 0; i < cut.samples.size(); ++i)
                ASSERT_EQ(cut.samples[i], counting(0, int64_t(i / 2), int(i % 2))) << i;
            EXPECT_EQ(songs_titled("recording_008"), 1);
            EXPECT_EQ(scalar("select duration_pcm from Audio_Data_Entity where filepath = '" + take_name(8) + "'"),
                      std::to_string(kCutFrames));
        }
        EXPECT_EQ(songs(), c.recovered ? 2 : 1);
        EXPECT_FALSE(fs::exists(take_file(c.recovered ? 10 : 9)));
        EXPECT_FALSE(fs::exists(fs::symlink_status(rooted(ODJ_AUDIO_RECORD_CACHE_PATH))));
        EXPECT_TRUE(read_file(kOutside) == outside) << "nothing a link leads to is touched";
        if (fs::exists(take_file(5))) {
            EXPECT_TRUE(read_file(take_name(5)) == outside);
        }
        const odj_setting_ptr counter(odj_setting_get(ODJ_SETTING_RECORDING_COUNTER));
        EXPECT_EQ(counter->i_val, next);
        node_.reset();
    }
}

// A take's finish needs no free space beyond what its cache already takes.
class RecordNodeOnASmallDisk : public RecordNode {
protected:
    static constexpr const char *kFolder = "/media/internal/recordings";
    static constexpr size_t kDiskBytes = 1 << 20;

    void SetUp() override {
        RecordNode::SetUp();
        if (const std::string refused = mount_small_disk(kFolder, kDiskBytes); !refused.empty())
            GTEST_SKIP() << refused;
    }
    void TearDown() override {
        node_.reset();  // the node's thread and files leave the disk before it is unmounted
        RecordNode::TearDown();
    }
    // The small disk turned read-only (as after an error), and back.
    void set_read_only(bool read_only) {
        const std::string options = "size=" + std::to_string(kDiskBytes);
        ASSERT_EQ(
            mount(nullptr, rooted(kFolder).c_str(), nullptr, MS_REMOUNT | (read_only ? MS_RDONLY : 0), options.c_str()),
            0)
            << std::strerror(errno);
    }
};

TEST_F(RecordNodeOnASmallDisk, ATakeOverHalfTheFreeSpaceIsStoredWhole) {
    // 160 blocks: 640 KB of a 1 MB disk.
    constexpr int kBlocks = 160;
    make_node();
    record(kBlocks, 0);

    EXPECT_EQ((std::vector<std::string>{"recording_008.wav", "recording_008.wav"}), g_notices);
    const ReadBack take = read_with_ffmpeg(take_file(8));
    ASSERT_TRUE(take.opened);
    ASSERT_EQ(take.samples.size(), size_t(kBlocks * kFrames * 2));
    for (size_t i = 0; i < take.samples.size(); ++i)
        ASSERT_EQ(take.samples[i], counting(0, int64_t(i / 2), int(i % 2))) << i;
    EXPECT_EQ(songs_titled("recording_008"), 1);
    EXPECT_EQ(scalar("select duration_pcm from Audio_Data_Entity"), std::to_string(kBlocks * kFrames));
    EXPECT_FALSE(fs::exists(rooted(ODJ_AUDIO_RECORD_CACHE_PATH)));
}

// A take that cannot be stored keeps its audio under its number, which the next take leaves alone,
// and the performer is told, even when the finish line still shows at that moment.
TEST_F(RecordNodeOnASmallDisk, ATakeNotStoredKeepsItsAudioAndTheScreenSaysSo) {
    const struct {
        const char *what;
        bool read_only;        // the disk refuses the move to the take's name
        bool library_refuses;  // the library cannot store the song
    } cases[] = {
        {"the library cannot store the song", false, true},
        {"the disk turns read-only before the take is moved", true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto &e : fs::directory_iterator(rooted(kFolder))) fs::remove_all(e.path());
        ASSERT_EQ(odj_sql_exec_bound(db(), "delete from Song_Entity"), ODJ_SQL_OKAY);
        g_notices.clear();
        ASSERT_EQ(odj_setting_set_int(ODJ_SETTING_RECORDING_COUNTER, 7), ODJ_ERROR_OKAY);
        make_node();
        begin(0);
        play(40);
        odj_audio_record_toggle(node_.get());
        step();
        ASSERT_EQ(status(), ODJ_AUDIO_RECORD_PROCESSING);
        if (c.read_only) set_read_only(true);
        if (c.library_refuses) {
            ASSERT_EQ(odj_sql_exec("CREATE TRIGGER refuse BEFORE INSERT ON Song_Entity "
                                   "BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END;",
                                   db()),
                      ODJ_SQL_OKAY);
        }
        g_screen_busy = true;  // the finish line still shows
        step();
        EXPECT_EQ(status(), ODJ_AUDIO_RECORD_INACTIVE);
        EXPECT_EQ((std::vector<std::string>{"recording_008.wav", "recording_008.wav"}), g_notices);
        g_screen_busy = false;
        step();
        EXPECT_EQ((std::vector<std::string>{"recording_008.wav", "recording_008.wav", "recording_008 not saved"}),
                  g_notices);
        step();
        EXPECT_EQ(g_notices.size(), 3u);  // told once
        EXPECT_EQ(songs(), 0);

        if (c.read_only) {
            // Still read-only: a new take cannot begin without losing the first one's audio.
            odj_audio_record_toggle(node_.get());
            step();
            EXPECT_EQ(status(), ODJ_AUDIO_RECORD_INACTIVE);
            EXPECT_EQ(g_notices.back(), "recording_009 not saved");
            set_read_only(false);
        }
        if (c.library_refuses) {
            ASSERT_EQ(odj_sql_exec("DROP TRIGGER refuse", db()), ODJ_SQL_OKAY);
        }
        g_notices.clear();
        record(10, 5000);

        EXPECT_EQ((std::vector<std::string>{"recording_009.wav", "recording_009.wav"}), g_notices);
        const ReadBack kept = read_with_ffmpeg(take_file(8));
        ASSERT_EQ(kept.samples.size(), size_t(40 * kFrames * 2));
        for (size_t i = 0; i < kept.samples.size(); ++i)
            ASSERT_EQ(kept.samples[i], counting(0, int64_t(i / 2), int(i % 2))) << i;
        const ReadBack next = read_with_ffmpeg(take_file(9));
        ASSERT_EQ(next.samples.size(), size_t(10 * kFrames * 2));
        EXPECT_EQ(next.samples.front(), counting(5000, 0, 0));
        EXPECT_EQ(songs(), 1);
        EXPECT_EQ(songs_titled("recording_009"), 1);
        node_.reset();
    }
}

// ---- A real processing thread ----------------------------------------------------------------

pthread_t g_thread;
std::atomic<bool> g_thread_returned{false};
void *(*g_thread_fn)(void *) = nullptr;

void *watched(void *arg) {
    void *r = g_thread_fn(arg);
    g_thread_returned.store(true);
    return r;
}
int launch_watched(void *(*fn)(void *), void *arg) {
    g_thread_fn = fn;
    g_thread_returned.store(false);
    return pthread_create(&g_thread, nullptr, watched, arg);
}

// With the node's own thread at work: the program waits for it to store the take, then for the
// generation's own finish of it.
std::atomic<bool> g_generation_waited{false};
std::atomic<bool> g_stored_before_the_wait{false};
void note_the_wait() {
    g_stored_before_the_wait = fs::exists(odj_path("/media/internal/recordings/recording_008.wav"));
    g_generation_waited = true;
}
constexpr odj_audio_record_generation_t kWaited{nullptr, note_the_wait};

TEST_F(RecordNode, AProgramAboutToEndWaitsForTheThreadToStoreItsTake) {
    // Sleeps pass at once, so the thread's passes follow one another without waiting.
    odj_platform_test_hooks().manual_clock.store(true);
    odj_pipeline_test_hooks().record_thread_launcher = launch_watched;
    g_generation_waited = false;
    g_stored_before_the_wait = false;
    odj_audio_record_set_generation(&kWaited);
    make_node();
    odj_audio_record_toggle(node_.get());
    while (status() != ODJ_AUDIO_RECORD_ACTIVE) sched_yield();
    for (int i = 0; i < 10; ++i) play_block();

    odj_audio_record_finish_before_exit(node_.get());

    EXPECT_EQ(status(), ODJ_AUDIO_RECORD_INACTIVE);
    EXPECT_EQ(songs_titled("recording_008"), 1);
    EXPECT_EQ(read_with_ffmpeg(take_file(8)).samples.size(), size_t(10 * kFrames * 2));
    EXPECT_TRUE(g_generation_waited.load());
    EXPECT_TRUE(g_stored_before_the_wait.load());
    node_.reset();
    pthread_join(g_thread, nullptr);
    odj_audio_record_set_generation(nullptr);
}

TEST_F(RecordNode, FreeingTheNodeEndsItsThreadFirst) {
    // Sleeps pass at once, so the thread's passes follow one another without waiting.
    odj_platform_test_hooks().manual_clock.store(true);
    odj_pipeline_test_hooks().record_thread_launcher = launch_watched;
    make_node();
    odj_audio_record_toggle(node_.get());
    while (status() != ODJ_AUDIO_RECORD_ACTIVE) sched_yield();
    node_.reset();  // with the cache open and the thread looping
    pthread_join(g_thread, nullptr);
    EXPECT_TRUE(g_thread_returned.load());
}

}  // namespace
