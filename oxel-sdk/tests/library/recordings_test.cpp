/*
 * Checks the removal of all recordings through what it leaves in the song tables, the recordings
 * folder and the recording counter. The fixture starts the settings with the counter at 3. Each
 * test then adds songs and a file, refreshes the menu query table, calls the removal and compares
 * all three. The songs that go are those added under the artist "Oxel Recording".
 */
#include <cstdlib>
#include <filesystem>
#include <string>

#include "library/library_fixture.h"
#include "oxeldj/library/odj_library_menu_query.h"
#include "oxeldj/library/odj_library_recordings.h"
#include "oxeldj/system/odj_settings.h"

namespace fs = std::filesystem;

class RecordingsTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        rooted("/media/internal/.system/settings.db", true);
        ASSERT_EQ(odj_settings_init(), ODJ_ERROR_OKAY);
        // A nonzero start lets a counter reset to 0 be told from one left alone.
        ASSERT_EQ(odj_setting_set_int(ODJ_SETTING_RECORDING_COUNTER, 3), ODJ_ERROR_OKAY);
    }
    int recording_counter() {
        odj_setting_t *s = odj_setting_get(ODJ_SETTING_RECORDING_COUNTER);
        // A missing setting reads as -1, which matches neither the 3 nor the 0 the tests expect.
        int v = s ? s->i_val : -1;
        std::free(s);
        return v;
    }
};

TEST_F(RecordingsTest, NothingToRemoveTouchesNothing) {
    add_song("Someone", "Song");
    write_file("/media/internal/recordings/take.wav", "x");
    odj_library_refresh_menu_query_table();
    // With no take among the songs the call reports an error and leaves the folder's file in
    // place.
    EXPECT_EQ(odj_library_remove_all_recordings(), ODJ_ERROR_UNKNOWN);
    EXPECT_TRUE(fs::exists(rooted("/media/internal/recordings/take.wav")));
    EXPECT_EQ(recording_counter(), 3);
    EXPECT_EQ(odj_library_count_songs_in_db(db()), 1);
}

TEST_F(RecordingsTest, TakesAreRemovedWithTheFolderAndTheCounter) {
    for (int i = 0; i < 3; ++i) add_song("Oxel Recording", ("Take " + std::to_string(i)).c_str());
    const std::string keep = add_song("Someone", "In the recordings folder");
    write_file("/media/internal/recordings/take1.wav", "x");
    odj_library_refresh_menu_query_table();

    EXPECT_EQ(odj_library_remove_all_recordings(), ODJ_ERROR_OKAY);

    EXPECT_EQ(odj_library_count_songs_in_db(db()), 1);
    EXPECT_TRUE(odj_library_query_song_eid_exists(keep.c_str(), db()));
    EXPECT_EQ(count("select count(*) from Catalog_Data_Entity"), 1);
    EXPECT_EQ(count("select count(*) from Audio_Data_Entity"), 1);
    EXPECT_TRUE(fs::is_directory(rooted("/media/internal/recordings")));
    EXPECT_TRUE(fs::is_empty(rooted("/media/internal/recordings")));
    EXPECT_EQ(recording_counter(), 0);
}
