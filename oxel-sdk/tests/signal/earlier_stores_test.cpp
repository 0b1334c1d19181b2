// The earlier generation (oxel-lib, oxel-drive) keeps every store under /etc/oxel_data: the
// library, staging, settings and mixer databases and the waveform folders are opened, written and
// read there, and the current generation's folders stay untouched.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/codec_id.h>
}

#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/signal/pipeline/node/analysis/waveform/odj_playback_waveform.h"
#include "oxeldj/signal/pipeline/node/analysis/waveform/odj_song_waveforms.h"
#include "oxeldj/signal/pipeline/node/analysis/waveform/odj_waveform_file.h"
#include "oxeldj/signal/soundcard/odj_soundcard_db.h"
#include "oxeldj/system/odj_generation.h"
#include "oxeldj/system/odj_settings.h"
#include "oxeldj/system/odj_stores.h"
#include "signal/audio_test_support.h"
#include "support/odj_test_root.h"

namespace {

namespace fs = std::filesystem;

class EarlierStores : public OdjRootTest {
protected:
    void SetUp() override {
        OdjRootTest::SetUp();
        odj_set_sdk_generation(ODJ_SDK_GEN_EARLIER);
    }
    void TearDown() override {
        (void)odj_library_close_import_db();
        (void)odj_library_close_db();
        OdjRootTest::TearDown();  // back to the current generation
    }
    bool exists(const std::string &abs_path) const { return fs::exists(rooted(abs_path)); }
    odj_test::TestSong tone_song() {
        std::vector<float> samples(2 * 4096);
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = (i / 64) % 2 ? 0.5f : -0.5f;
        const std::string path = rooted("/media/internal/music/tone.wav", true);
        EXPECT_TRUE(odj_test::write_wav16(path, samples, 2));
        return odj_test::TestSong(path, AV_CODEC_ID_PCM_S16LE, 2, 4096.0 / 44100.0);
    }
};

TEST_F(EarlierStores, NamesFollowTheGeneration) {
    EXPECT_STREQ(odj_stores().library_db, "/etc/oxel_data/oxel.db");
    EXPECT_STREQ(odj_stores().settings_db, "/etc/oxel_data/settings.db");
    EXPECT_STREQ(odj_stores().soundcard_db, "/etc/oxel_data/soundcard.db");
    odj_set_sdk_generation(ODJ_SDK_GEN_EARLIEST);  // the earliest keeps the same places
    EXPECT_STREQ(odj_stores().playback_waveform_dir, "/etc/oxel_data/playback_waveform");
    odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
    EXPECT_STREQ(odj_stores().library_db, ODJ_LIBRARY_DB_PATH);
    EXPECT_STREQ(odj_stores().thumb_waveform_dir, ODJ_WAVEFORM_THUMB_DIR);
    EXPECT_STREQ(odj_stores().soundcard_db, ODJ_SOUNDCARD_DB_PATH);
}

TEST_F(EarlierStores, DatabasesOpenUnderEtcOxelData) {
    // This generation's open makes no library; its reset does.
    ASSERT_EQ(odj_library_open_db(), ODJ_HEALTH_STATUS_MISSING_LIBRARY_DB);
    odj_library_reset_db();
    ASSERT_EQ(odj_library_new_import_db(), ODJ_HEALTH_STATUS_OKAY);
    ASSERT_EQ(odj_settings_init(), ODJ_ERROR_OKAY);
    ASSERT_EQ(odj_drop_soundcard(), ODJ_ERROR_OKAY);
    for (const char *db : {"/etc/oxel_data/oxel.db", "/etc/oxel_data/oxel_import.db", "/etc/oxel_data/settings.db",
                           "/etc/oxel_data/soundcard.db"})
        EXPECT_TRUE(exists(db)) << db;
    EXPECT_EQ(odj_library_health(), ODJ_HEALTH_STATUS_OKAY);
    EXPECT_FALSE(exists("/media/internal/library"));
    EXPECT_FALSE(exists("/media/internal/.system"));
}

// A song's waveforms are written into the earlier folders, read back from there, and the current
// generation, looking in its own folder, finds none.
TEST_F(EarlierStores, WaveformsAreWrittenAndReadUnderEtcOxelData) {
    odj_test::TestSong t = tone_song();
    ASSERT_EQ(odj_song_make_waveforms(&t.song, 64, nullptr), ODJ_SONG_WAVEFORMS_OKAY);
    for (const char *dir : {odj_stores().playback_waveform_dir, odj_stores().thumb_waveform_dir})
        ASSERT_TRUE(odj_song_place_waveform(dir, t.song.entity_id)) << dir;
    const std::string id = t.song.entity_id;
    EXPECT_TRUE(exists("/etc/oxel_data/playback_waveform/" + id));
    EXPECT_TRUE(exists("/etc/oxel_data/thumb_waveform/" + id));
    EXPECT_FALSE(exists("/media/internal/library"));

    odj_pipeline_node_ptr read(odj_new_playback_waveform(nullptr, nullptr, ODJ_WAVEFORM_SYM, &t.song, 128, false, 1.0));
    EXPECT_TRUE(read);
    odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
    odj_pipeline_node_ptr elsewhere(
        odj_new_playback_waveform(nullptr, nullptr, ODJ_WAVEFORM_SYM, &t.song, 128, false, 1.0));
    EXPECT_FALSE(elsewhere);
}

}  // namespace
