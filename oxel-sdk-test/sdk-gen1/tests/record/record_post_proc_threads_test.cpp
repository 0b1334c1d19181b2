// This generation's takes for real: the record node, stepped by the test on the mixer's 256-frame
// blocks, hands each finished take to the post-processing thread its install registers, which
// copies it, tagged, into the recordings folder. The take never goes over a file, and a copy that
// finds no room leaves the take whole in the tmp folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "oxeldj/gen1/deck/odj_deck.h"
#include "oxeldj/gen1/decode/odj_decode_node.h"
#include "oxeldj/gen1/odj_gen1.h"
#include "oxeldj/signal/pipeline/node/audio/odj_audio_record_node.h"
#include "oxeldj/signal/pipeline/node/audio/odj_audio_record_post_proc.h"
#include "oxeldj/signal/pipeline/odj_pipeline_test_hooks.h"
#include "oxeldj/signal/soundcard/odj_soundcard.h"
#include "oxeldj/system/odj_generation.h"
#include "oxeldj/system/odj_settings.h"
#include "oxeldj/system/odj_stores.h"
#include "signal/record_take_fixture.h"
#include "support/odj_test_root.h"

namespace gen1_record_post_proc_threads_test {
namespace {

namespace fs = std::filesystem;

constexpr int kFrames = ODJ_SDK_EARLIEST_AUDIO_BLOCK_FRAMES;

std::vector<std::string> g_notices;
bool note(const char *line) {
    g_notices.emplace_back(line);
    return true;
}

std::string take_name(const char *folder, int number) {
    char path[96];
    std::snprintf(path, sizeof path, "%s/recording_%03d.wav", folder, number);
    return path;
}

class Gen1RecordTest : public OdjRootTest {
protected:
    void SetUp() override {
        OdjRootTest::SetUp();
        odj_gen1::odj_gen1_install();
        ASSERT_EQ(odj_settings_init(), ODJ_ERROR_OKAY);
        ASSERT_EQ(odj_setting_set_int(ODJ_SETTING_RECORDING_COUNTER, 7), ODJ_ERROR_OKAY);
        g_notices.clear();
        odj_audio_record_set_notify_hook(note);
        // The test steps the node's own thread.
        launcher_ = odj_pipeline_test_hooks().record_thread_launcher.exchange(nullptr);
    }
    void TearDown() override {
        node_.reset();
        odj_record_post_proc_unregister();
        odj_audio_record_set_notify_hook(nullptr);
        odj_pipeline_test_hooks().record_thread_launcher = launcher_;
        odj_gen1::odj_deck_gen1_unregister();
        odj_gen1::odj_decode_gen1_unregister();
        odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
        OdjRootTest::TearDown();
    }

    void make_node() {
        pipe_.reset(odj_new_audio_buffer_node(kFrames, ODJ_AUDIO_BUFFER_STEREO));
        bus_.data_pipe = pipe_.get();
        node_.reset(odj_new_audio_record_node(&bus_.data_pipe));
        ASSERT_TRUE(node_);
    }
    odj_audio_record_node_status_t status() { return odj_audio_record_node_state(node_.get())->status.load(); }
    void step() { (void)odj_audio_record_thread_step(node_.get()); }

    // A take begun with the toggle; `arriving` runs while it records, before it is finished.
    // Returns the take's samples as the mixer played them.
    template <typename Arriving>
    std::vector<float> record(int blocks, Arriving arriving) {
        std::vector<float> played;
        odj_audio_record_toggle(node_.get());
        // A take cut short before it is finished first.
        for (int i = 0; i < 4 && status() != ODJ_AUDIO_RECORD_ACTIVE; ++i) step();
        EXPECT_EQ(status(), ODJ_AUDIO_RECORD_ACTIVE);
        for (int b = 0; b < blocks; ++b) {
            float *s = odj_pipeline_node_get_data(bus_.data_pipe);
            for (int i = 0; i < 2 * kFrames; ++i) {
                s[i] = float(played.size() + 1) / 65536.0f;
                played.push_back(s[i]);
            }
            node_->update_wait(node_.get());
            step();
        }
        arriving();
        odj_audio_record_toggle(node_.get());
        for (int i = 0; i < 4 && status() != ODJ_AUDIO_RECORD_INACTIVE; ++i) step();
        EXPECT_EQ(status(), ODJ_AUDIO_RECORD_INACTIVE);
        odj_record_post_proc_join();
        return played;
    }
    std::vector<float> record(int blocks) {
        return record(blocks, [] {});
    }
    static std::string bytes(const std::vector<float> &samples) {
        return std::string(reinterpret_cast<const char *>(samples.data()), samples.size() * sizeof(float));
    }

    odj_pipeline_node_ptr pipe_;
    odj_pipeline_node_ptr node_;
    odj_soundcard_node_t bus_{};
    odj_audio_record_thread_launcher_t launcher_ = nullptr;
};

// As in the earlier generation: the take waits in the tmp folder, its tagged copy lands in the
// recordings folder, and nothing goes into the library.
TEST_F(Gen1RecordTest, ATakeIsCopiedIntoTheRecordingsFolderOnThePostProcessingThread) {
    make_node();
    testing::internal::CaptureStdout();
    const std::vector<float> played = record(20);
    const std::string printed = testing::internal::GetCapturedStdout();

    const take_fixture::read_back_t copy = take_fixture::read_back(rooted(take_name(ODJ_AUDIO_RECORD_FOLDER, 8)));
    ASSERT_TRUE(copy.opened);
    EXPECT_EQ(copy.artist, "Oxel");
    EXPECT_EQ(copy.title, "Oxel Recording");
    EXPECT_TRUE(copy.data == bytes(played));
    EXPECT_TRUE(take_fixture::read_back(rooted(take_name(ODJ_RECORD_POST_PROC_TMP_FOLDER, 8))).data == copy.data);
    EXPECT_FALSE(fs::exists(rooted(ODJ_AUDIO_RECORD_CACHE_PATH)));
    EXPECT_NE(printed.find("_odj_audio_record_processing_thread_main\n0\n0.1\n1\n2\n3\n4\n5\n6\n7\n8\n9\n"
                           "record_node done writing wav\n"),
              std::string::npos)
        << printed;
    EXPECT_EQ(g_notices, (std::vector<std::string>{"recording_008.wav", "recording_008.wav"}));
    EXPECT_FALSE(fs::exists(rooted(odj_stores().library_db))) << "no song is stored";
}

// A take cut short (the program killed, the power cut) left its audio in the cache: before the next
// take begins, it goes to the tmp folder under the next free number, its length stated and its
// part-written frame cut off, and is copied as a finished take is.
TEST_F(Gen1RecordTest, ATakeCutShortIsFinishedAsATakeOfItsOwnBeforeTheNextBegins) {
    std::vector<float> cut(2 * 1000);
    for (size_t i = 0; i < cut.size(); ++i) cut[i] = -float(i + 1) / 65536.0f;
    write_file(ODJ_AUDIO_RECORD_CACHE_PATH, take_fixture::cut_cache(cut, 5));
    make_node();
    testing::internal::CaptureStdout();
    const std::vector<float> played = record(10);
    (void)testing::internal::GetCapturedStdout();

    const std::string waiting = read_file(take_name(ODJ_RECORD_POST_PROC_TMP_FOLDER, 8));
    ASSERT_EQ(waiting.size(), 44u + bytes(cut).size());
    uint32_t data_size = 0;
    std::memcpy(&data_size, waiting.data() + 40, sizeof data_size);
    EXPECT_EQ(data_size, bytes(cut).size());
    const take_fixture::read_back_t copy = take_fixture::read_back(rooted(take_name(ODJ_AUDIO_RECORD_FOLDER, 8)));
    EXPECT_EQ(copy.title, "Oxel Recording");
    EXPECT_TRUE(copy.data == bytes(cut));
    EXPECT_TRUE(take_fixture::read_back(rooted(take_name(ODJ_AUDIO_RECORD_FOLDER, 9))).data == bytes(played));
    // The cut take keeps 008 from the node's start on: the take asked for is announced as 009.
    EXPECT_EQ(g_notices, (std::vector<std::string>{"recording_009.wav", "recording_009.wav"}));
    EXPECT_FALSE(fs::exists(rooted(ODJ_AUDIO_RECORD_CACHE_PATH)));
}

// A copy cut short (the program killed, the power cut) leaves its take in the tmp folder and a
// part-written copy beside the take's name. When the record node starts, every take waiting in the
// tmp folder without its copy is copied anew, the part-written copy going first; a take whose copy
// is there is not copied twice, and a link under the copy's hidden name is left, with what it leads
// to, and stops that copy.
TEST_F(Gen1RecordTest, TakesLeftInTheTmpFolderAreCopiedWhenTheRecordNodeStarts) {
    const std::string wav = take_fixture::counting_wav(3000);
    const auto part = [](int number) {
        char path[96];
        std::snprintf(path, sizeof path, "%s/.recording_%03d.wav.part", ODJ_AUDIO_RECORD_FOLDER, number);
        return std::string(path);
    };
    constexpr const char *kElsewhere = "/media/internal/documents/letter.txt";
    for (int n : {3, 4, 5}) write_file(take_name(ODJ_RECORD_POST_PROC_TMP_FOLDER, n), wav);
    write_file(part(3), "RIFF and half a copy");
    write_file(take_name(ODJ_AUDIO_RECORD_FOLDER, 4), "copied before");
    write_file(kElsewhere, "a letter");
    fs::create_symlink(rooted(kElsewhere), rooted(part(5)));
    write_file(ODJ_RECORD_POST_PROC_TMP_FOLDER + std::string("/notes.txt"), "not a take");

    testing::internal::CaptureStdout();
    make_node();
    odj_record_post_proc_join();
    (void)testing::internal::GetCapturedStdout();

    const take_fixture::read_back_t copy = take_fixture::read_back(rooted(take_name(ODJ_AUDIO_RECORD_FOLDER, 3)));
    EXPECT_EQ(copy.title, "Oxel Recording");
    EXPECT_TRUE(copy.data == take_fixture::counting_pcm(3000));
    EXPECT_FALSE(fs::exists(fs::symlink_status(rooted(part(3)))));
    EXPECT_EQ(read_file(take_name(ODJ_AUDIO_RECORD_FOLDER, 4)), "copied before");
    EXPECT_FALSE(fs::exists(fs::symlink_status(rooted(part(4)))));
    EXPECT_FALSE(fs::exists(fs::symlink_status(rooted(take_name(ODJ_AUDIO_RECORD_FOLDER, 5)))));
    EXPECT_TRUE(fs::is_symlink(rooted(part(5))));
    EXPECT_EQ(read_file(kElsewhere), "a letter");
    EXPECT_FALSE(fs::exists(rooted(std::string(ODJ_AUDIO_RECORD_FOLDER) + "/notes.txt")));
    for (int n : {3, 4, 5}) EXPECT_TRUE(read_file(take_name(ODJ_RECORD_POST_PROC_TMP_FOLDER, n)) == wav) << n;
}

// A file of the take's name that comes while the take runs, in either folder, stays as it is: the
// take moves on to the next number, and the performer is told that name.
TEST_F(Gen1RecordTest, ATakeNeverGoesOverAFileOfItsName) {
    for (const char *folder : {ODJ_AUDIO_RECORD_FOLDER, ODJ_RECORD_POST_PROC_TMP_FOLDER}) {
        SCOPED_TRACE(folder);
        fs::remove_all(rooted(ODJ_AUDIO_RECORD_FOLDER));
        ASSERT_EQ(odj_setting_set_int(ODJ_SETTING_RECORDING_COUNTER, 7), ODJ_ERROR_OKAY);
        g_notices.clear();
        make_node();
        const std::string arrived = take_name(folder, 8);
        testing::internal::CaptureStdout();
        const std::vector<float> played = record(10, [&] {
            rooted(arrived, true);
            write_file(arrived, "someone else's file");
        });
        (void)testing::internal::GetCapturedStdout();

        EXPECT_EQ(read_file(arrived), "someone else's file");
        EXPECT_EQ(g_notices, (std::vector<std::string>{"recording_008.wav", "recording_008.wav", "recording_009.wav"}));
        EXPECT_TRUE(take_fixture::read_back(rooted(take_name(ODJ_AUDIO_RECORD_FOLDER, 9))).data == bytes(played));
        EXPECT_TRUE(take_fixture::read_back(rooted(take_name(ODJ_RECORD_POST_PROC_TMP_FOLDER, 9))).data ==
                    bytes(played));
        const odj_setting_ptr counter(odj_setting_get(ODJ_SETTING_RECORDING_COUNTER));
        ASSERT_TRUE(counter);
        EXPECT_EQ(counter->i_val, 9);
        node_.reset();
    }
}

// The copy needs the take's size again. On a disk without that room it fails midway: no file
// looks finished, and the take waits whole in the tmp folder.
TEST_F(Gen1RecordTest, OnADiskWithoutRoomForTheCopyTheTakeWaitsWholeInTheTmpFolder) {
    if (const std::string refused = mount_small_disk(ODJ_AUDIO_RECORD_FOLDER, 256 * 1024); !refused.empty())
        GTEST_SKIP() << refused;
    make_node();
    testing::internal::CaptureStdout();
    const std::vector<float> played = record(80);  // 160 KB
    const std::string printed = testing::internal::GetCapturedStdout();

    EXPECT_TRUE(take_fixture::read_back(rooted(take_name(ODJ_RECORD_POST_PROC_TMP_FOLDER, 8))).data == bytes(played));
    std::vector<std::string> recordings;
    for (const auto &e : fs::directory_iterator(rooted(ODJ_AUDIO_RECORD_FOLDER)))
        if (e.is_regular_file()) recordings.push_back(e.path().filename().string());
    EXPECT_TRUE(recordings.empty()) << "no copy, whole or partial";
    EXPECT_EQ(printed.find("record_node done writing wav"), std::string::npos) << printed;
}

}  // namespace
}  // namespace gen1_record_post_proc_threads_test
