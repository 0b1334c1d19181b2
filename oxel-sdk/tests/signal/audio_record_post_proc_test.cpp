// A take's copy into the recordings folder, run on the test's own thread (the thread itself is in
// audio_record_post_proc_threads_test.cpp).
#include "oxeldj/signal/pipeline/node/audio/odj_audio_record_post_proc.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "oxeldj/signal/pipeline/node/audio/odj_audio_record_node.h"
#include "oxeldj/system/odj_generation.h"
#include "signal/record_take_fixture.h"
#include "support/odj_test_root.h"

namespace record_post_proc_test {
namespace {

namespace fs = std::filesystem;

constexpr const char *kTmpTake = "/media/internal/recordings/tmp/take.wav";
constexpr const char *kTake = "/media/internal/recordings/take.wav";

class RecordPostProc : public OdjRootTest {
protected:
    void TearDown() override {
        odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
        odj_record_post_proc_unregister();
        OdjRootTest::TearDown();
    }
    // Runs the copy of `tmp` and keeps what it printed.
    odj_audio_record_remux_result_t run(const char *tmp) {
        testing::internal::CaptureStdout();
        const odj_audio_record_remux_result_t r = odj_record_post_proc_run(rooted(tmp));
        printed_ = testing::internal::GetCapturedStdout();
        return r;
    }
    bool printed_done() const { return printed_.find("record_node done writing wav\n") != std::string::npos; }
    // The files of the recordings folder (not its tmp folder), hidden ones too.
    std::vector<std::string> recordings() const {
        std::vector<std::string> names;
        for (const auto &e : fs::directory_iterator(rooted("/media/internal/recordings")))
            if (e.is_regular_file()) names.push_back(e.path().filename().string());
        return names;
    }

    std::string printed_;
};

TEST_F(RecordPostProc, TheTakeIsCopiedIntoTheRecordingsFolderWithItsTags) {
    const std::string wav = take_fixture::counting_wav(4000);
    rooted(kTmpTake, true);
    write_file(kTmpTake, wav);

    ASSERT_EQ(run(kTmpTake), ODJ_AUDIO_RECORD_REMUX_OKAY);

    const take_fixture::read_back_t take = take_fixture::read_back(rooted(kTake));
    ASSERT_TRUE(take.opened);
    EXPECT_EQ(take.artist, "Oxel");
    EXPECT_EQ(take.title, "Oxel Recording");
    EXPECT_EQ(take.data, take_fixture::counting_pcm(4000));
    EXPECT_TRUE(read_file(kTmpTake) == wav);  // left in place, untouched
    EXPECT_EQ(recordings(), std::vector<std::string>{"take.wav"});
    EXPECT_EQ(printed_,
              "_odj_audio_record_processing_thread_main\n0\n0.1\n1\n2\n3\n4\n5\n6\n7\n8\n9\n"
              "record_node done writing wav\n");
}

TEST_F(RecordPostProc, ATakeWithoutAudioGivesNoFile) {
    const struct {
        const char *what;
        const char *tmp;
        std::string content;
        odj_audio_record_remux_result_t result;
    } cases[] = {
        {"no media at all", "/media/internal/recordings/tmp/take.wav", "not a recording",
         ODJ_AUDIO_RECORD_REMUX_NO_INPUT},
        {"subtitles only", "/media/internal/recordings/tmp/take.srt",
         "1\n00:00:00,000 --> 00:00:01,000\nno audio here\n\n", ODJ_AUDIO_RECORD_REMUX_NO_AUDIO},
        {"an empty file", "/media/internal/recordings/tmp/take.wav", "", ODJ_AUDIO_RECORD_REMUX_NO_INPUT},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        rooted(c.tmp, true);
        write_file(c.tmp, c.content);
        EXPECT_EQ(run(c.tmp), c.result);
        EXPECT_TRUE(recordings().empty());
        EXPECT_FALSE(printed_done());
        EXPECT_EQ(read_file(c.tmp), c.content);
        fs::remove(rooted(c.tmp));
    }
}

// A file of the take's name in the recordings folder is someone's (a take that came meanwhile, a
// file put there by hand): the copy never replaces it, and the take waits whole in the tmp folder.
TEST_F(RecordPostProc, AFileOfTheTakesNameIsNeverReplaced) {
    const std::string wav = take_fixture::counting_wav(100);
    rooted(kTmpTake, true);
    write_file(kTmpTake, wav);
    write_file(kTake, "an earlier file");

    EXPECT_EQ(run(kTmpTake), ODJ_AUDIO_RECORD_REMUX_WRITE_FAILED);

    EXPECT_TRUE(read_file(kTake) == "an earlier file");
    EXPECT_EQ(recordings(), std::vector<std::string>{"take.wav"});  // no partial copy beside it
    EXPECT_TRUE(read_file(kTmpTake) == wav);
    EXPECT_FALSE(printed_done());
}

// The copy is written into a file it makes anew under a hidden name beside the take's. Whatever
// lies under that name already (a computer writes the recordings folder in drive mode) is never
// written through and never named as the take: a link or a second name of someone's file stays as
// it is, with what it leads to, and the take waits whole in the tmp folder. Only a regular file of
// one name, a copy a kill cut short, goes.
TEST_F(RecordPostProc, TheCopyNeverWritesThroughWhatLiesUnderItsHiddenName) {
    constexpr const char *kPart = "/media/internal/recordings/.take.wav.part";
    constexpr const char *kElsewhere = "/media/internal/documents/letter.txt";
    const struct {
        const char *what;
        std::function<void()> lay;  // what lies under the hidden name
        odj_audio_record_remux_result_t result;
    } cases[] = {
        {"a link to a file elsewhere", [&] { fs::create_symlink(rooted(kElsewhere), rooted(kPart)); },
         ODJ_AUDIO_RECORD_REMUX_NO_OUTPUT},
        {"a link leading nowhere",
         [&] { fs::create_symlink(rooted("/media/internal/documents/none.txt"), rooted(kPart)); },
         ODJ_AUDIO_RECORD_REMUX_NO_OUTPUT},
        {"a second name of a file elsewhere", [&] { fs::create_hard_link(rooted(kElsewhere), rooted(kPart)); },
         ODJ_AUDIO_RECORD_REMUX_NO_OUTPUT},
        {"a copy cut short by a kill", [&] { write_file(kPart, "RIFF and half a copy"); }, ODJ_AUDIO_RECORD_REMUX_OKAY},
    };
    const std::string wav = take_fixture::counting_wav(4000);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(rooted("/media/internal"));
        write_file(kTmpTake, wav);
        write_file(kElsewhere, "a letter");
        c.lay();

        EXPECT_EQ(run(kTmpTake), c.result);

        EXPECT_TRUE(read_file(kElsewhere) == "a letter") << "the file elsewhere is not written";
        EXPECT_FALSE(fs::exists(rooted("/media/internal/documents/none.txt")));
        EXPECT_TRUE(read_file(kTmpTake) == wav);
        const fs::file_status take = fs::symlink_status(rooted(kTake));
        if (c.result == ODJ_AUDIO_RECORD_REMUX_OKAY) {
            EXPECT_TRUE(fs::is_regular_file(take));
            EXPECT_EQ(fs::hard_link_count(rooted(kTake)), 1u);
            EXPECT_TRUE(take_fixture::read_back(rooted(kTake)).data == take_fixture::counting_pcm(4000));
            EXPECT_FALSE(fs::exists(fs::symlink_status(rooted(kPart))));
            EXPECT_TRUE(printed_done());
        } else {
            EXPECT_FALSE(fs::exists(take)) << "the take's name is not given to what lay in the way";
            EXPECT_TRUE(fs::exists(fs::symlink_status(rooted(kPart)))) << "what lay in the way stays";
            EXPECT_FALSE(printed_done());
        }
    }
}

// The copy needs the take's size again: on a disk that cannot hold it, the copy fails midway.
TEST_F(RecordPostProc, ACopyFailingMidwayLeavesNoFinishedFileAndKeepsTheTake) {
    constexpr size_t kDisk = 256 * 1024;
    if (const std::string refused = mount_small_disk("/media/internal/recordings", kDisk); !refused.empty())
        GTEST_SKIP() << refused;
    const std::string wav = take_fixture::counting_wav(40000);  // 160 KB
    rooted(kTmpTake, true);
    write_file(kTmpTake, wav);
    write_file("/media/internal/recordings/recording_007.wav", "an earlier take");

    EXPECT_EQ(run(kTmpTake), ODJ_AUDIO_RECORD_REMUX_WRITE_FAILED);

    EXPECT_TRUE(read_file("/media/internal/recordings/recording_007.wav") == "an earlier take");
    EXPECT_EQ(recordings(), std::vector<std::string>{"recording_007.wav"});  // no partial copy beside it
    EXPECT_TRUE(read_file(kTmpTake) == wav);
    EXPECT_FALSE(printed_done());
}

// The record node's finish in these generations, refused: the cache stays as it was, under the
// take's number, and the program says why on standard output (the earlier generation has no
// subject logger to keep the line from it).
TEST_F(RecordPostProc, AFinishedTakeThatCannotBeMovedStaysInTheCache) {
    odj_set_sdk_generation(ODJ_SDK_GEN_EARLIER);
    const std::string cache = rooted(ODJ_AUDIO_RECORD_CACHE_PATH, true);
    write_file(ODJ_AUDIO_RECORD_CACHE_PATH, "the new take");
    // A file where the tmp folder should be.
    write_file(ODJ_RECORD_POST_PROC_TMP_FOLDER, "not a folder");

    testing::internal::CaptureStdout();
    int number = 8;
    EXPECT_FALSE(odj_record_post_proc_finish_take(cache.c_str(), &number));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Record take not moved to " + rooted(ODJ_RECORD_POST_PROC_TMP_FOLDER) + ": Not a directory\n");

    EXPECT_EQ(number, 8);
    EXPECT_EQ(read_file(ODJ_AUDIO_RECORD_CACHE_PATH), "the new take");
    EXPECT_EQ(read_file(ODJ_RECORD_POST_PROC_TMP_FOLDER), "not a folder");
}

}  // namespace
}  // namespace record_post_proc_test
