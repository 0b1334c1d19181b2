/*
 * Runs the library calls against a fresh database for each test: settings, song links, playlists,
 * the current library, the stress generator and the playlist links of the earlier SDK generation.
 * The tests write through the library calls, then look at the returned status and at the stored
 * rows, often with the fixture's count and scalar. The current library's id comes from the
 * configuration and is also part of table names such as Song_Links_ plus the id. Objects that are
 * created or fetched are freed by the test with the call for their type.
 */
#include <cstdlib>
#include <string>

#include "library/library_fixture.h"
#include "oxeldj/library/odj_library_playlist.h"
#include "oxeldj/system/odj_generation.h"

TEST_F(LibraryTest, SettersKeepOneRowPerLibraryAndType) {
    char lib[ODJ_LIBRARY_ID_SIZE];
    odj_library_config_put_current_library_id(lib);
    EXPECT_EQ(odj_library_set_bool_setting(lib, ODJ_LIBRARY_SETTING_SHOW_ALBUMS_MENU, true), ODJ_HEALTH_STATUS_OKAY);
    EXPECT_EQ(odj_library_set_bool_setting(lib, ODJ_LIBRARY_SETTING_SHOW_ALBUMS_MENU, false), ODJ_HEALTH_STATUS_OKAY);
    // The second write has to replace the first row. The count does not filter by library, which
    // is enough because the test writes settings for one library only.
    EXPECT_EQ(count("select count(*) from Setting_Entity where type = 2"), 1);
    odj_library_setting_t *s = odj_library_get_setting(lib, ODJ_LIBRARY_SETTING_SHOW_ALBUMS_MENU);
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->b_val);
    odj_library_free_setting(s);

    odj_library_set_int_setting(lib, ODJ_LIBRARY_SETTING_SCREENSHOT_COUNTER, 41);
    odj_library_set_int_setting(lib, ODJ_LIBRARY_SETTING_SCREENSHOT_COUNTER, 42);
    s = odj_library_get_setting(lib, ODJ_LIBRARY_SETTING_SCREENSHOT_COUNTER);
    EXPECT_EQ(s->i_val, 42);
    odj_library_free_setting(s);

    // Text with both kinds of quote must come back unchanged. The float is then written to the
    // same setting and must leave the text alone, so one setting can hold a c_val and an f_val
    // side by side.
    EXPECT_EQ(odj_library_set_char_setting(lib, ODJ_LIBRARY_SETTING_SHOW_LABELS_MENU, "it's \"x\""),
              ODJ_HEALTH_STATUS_OKAY);
    EXPECT_EQ(odj_library_set_float_setting(lib, ODJ_LIBRARY_SETTING_SHOW_LABELS_MENU, 0.25f), ODJ_HEALTH_STATUS_OKAY);
    s = odj_library_get_setting(lib, ODJ_LIBRARY_SETTING_SHOW_LABELS_MENU);
    EXPECT_STREQ(s->c_val, "it's \"x\"");
    EXPECT_FLOAT_EQ(s->f_val, 0.25f);
    odj_library_free_setting(s);

    // A setting that was not written reads as null rather than as a default, so callers have to
    // check before using it.
    EXPECT_EQ(odj_library_get_setting(lib, ODJ_LIBRARY_SETTING_SHOW_PLAYLISTS_MENU), nullptr);
    // An id that carries a quote and SQL text is refused with an error.
    EXPECT_EQ(odj_library_set_bool_setting("x' OR '1'='1", ODJ_LIBRARY_SETTING_SHOW_PLAYLISTS_MENU, true),
              ODJ_HEALTH_STATUS_LIBRARY_DB_ERROR);
}

TEST_F(LibraryTest, SongLinksHoldEachSongOnce) {
    char lib[ODJ_LIBRARY_ID_SIZE];
    odj_library_config_put_current_library_id(lib);
    // The song is not stored first: a link can be added without a Song_Entity row.
    odj_library_song_t *song = odj_library_create_song_dto();
    EXPECT_EQ(odj_library_add_song_link(lib, song, db()), ODJ_HEALTH_STATUS_OKAY);
    // Adding the same song again reports success too, but leaves the one row.
    EXPECT_EQ(odj_library_add_song_link(lib, song, db()), ODJ_HEALTH_STATUS_OKAY);
    EXPECT_EQ(count(std::string("select count(*) from Song_Links_") + lib), 1);
    // The name of an existing table is no library id and is refused as well.
    EXPECT_EQ(odj_library_add_song_link("Song_Entity", song, db()), ODJ_HEALTH_STATUS_LIBRARY_DB_ERROR);
    EXPECT_EQ(odj_library_add_song_link("ffffffffffffffffffffffffffffffff", song, db()),
              ODJ_HEALTH_STATUS_LIBRARY_DB_ERROR);  // no such library table
    odj_library_free_song_dto(song);
}

TEST_F(LibraryTest, CurrentLibraryListsItsPlaylists) {
    odj_library_playlist_t *p = odj_library_create_playlist_dto();
    snprintf(p->title, sizeof p->title, "Warm-up");
    // With null as the first argument, the playlist is still listed by the current library below.
    ASSERT_EQ(odj_library_store_playlist(nullptr, p, db()), ODJ_ERROR_OKAY);
    odj_library_t *lib = odj_library_get_current();
    ASSERT_NE(lib, nullptr);
    EXPECT_STREQ(lib->name, "Library 0");
    ASSERT_EQ(lib->playlist_count, 1);
    // The two arrays run in parallel: the same index gives a playlist's table name and its title.
    EXPECT_STREQ(lib->playlist_table_names[0], p->table_name);
    EXPECT_STREQ(lib->playlist_titles[0], "Warm-up");
    odj_library_free_library_dto(lib);
    odj_library_free_playlist_dto(p, true);
}

TEST_F(LibraryTest, ANewLibraryIsNumberedAndBecomesCurrent) {
    // Kept as a copy, because odj_library_new changes the current id.
    const std::string first = odj_library_config_get_current_library_id();
    EXPECT_EQ(odj_library_new(), ODJ_HEALTH_STATUS_OKAY);
    const std::string second = odj_library_config_get_current_library_id();
    EXPECT_NE(first, second);
    EXPECT_EQ(odj_library_count_libraries(), 2);
    odj_library_t *all[4] = {};
    ASSERT_EQ(odj_library_get_all_libraries(all, 4), 2);
    // Numbering starts at 0, so the second library is "Library 1".
    EXPECT_STREQ(all[1]->name, "Library 1");
    // The loop also passes on the two unused slots, which start as null, so the free call has to
    // accept null.
    for (odj_library_t *l : all) odj_library_free_library_dto(l);
    // The choice survives a fresh read of the configuration.
    odj_library_drop_config();
    EXPECT_EQ(odj_library_config_get_current_library_id(), second);
    // The library removed here is the current one.
    EXPECT_EQ(odj_library_remove_library(second.c_str()), ODJ_HEALTH_STATUS_OKAY);
    EXPECT_EQ(odj_library_count_libraries(), 1);
}

TEST_F(LibraryTest, StressGeneratorFillsTheLibraryFromTheTemplate) {
    write_file("/media/internal/music/template.wav", "RIFF");
    odj_library_song_t *tmpl = odj_library_create_file_import_song_graph("/media/internal/music/template.wav");
    // The generator finds its template by this id; without such a song it makes nothing, as the
    // next test shows.
    snprintf(tmpl->entity_id, sizeof tmpl->entity_id, "7110bef7094a4bd1a5d7d6184b38878b");
    ASSERT_EQ(odj_library_store_song_graph(tmpl, db()), ODJ_ERROR_OKAY);
    odj_library_free_song_graph(tmpl);

    odj_library_generate_stress_test_library(100);

    // 100 generated songs and the template itself.
    EXPECT_EQ(odj_library_count_songs_in_db(db()), 101);
    char lib[ODJ_LIBRARY_ID_SIZE];
    odj_library_config_put_current_library_id(lib);
    // Storing the template's graph adds no link, so only the generated songs are counted here.
    EXPECT_EQ(count(std::string("select count(*) from Song_Links_") + lib), 100);
    // A NULL genre would not be counted, as NOT IN is not true for NULL.
    EXPECT_EQ(count("select count(*) from Catalog_Data_Entity where genre not in ('House', 'Tech House', "
                    "'Drum n'' Bass', 'Techno', 'Hip Hop', 'Electronic', 'RnB', 'Tech Trance')"),
              1);  // the template only
    EXPECT_EQ(count("select count(*) from Performance_Data_Entity where key < 0 or key > 24"), 0);
    // Only a lower bound is checked, since not every song needs a beat grid.
    EXPECT_GT(count("select count(*) from Performance_Data_Entity where has_beat_grid = 1"), 70);
}

TEST_F(LibraryTest, StressGeneratorWithoutTemplateMakesNothing) {
    odj_library_generate_stress_test_library(5);
    EXPECT_EQ(odj_library_count_songs_in_db(db()), 0);
}

// The earlier generation gives each library a playlist-links table of its own and lists a
// library's playlists from it; the shared table is the current generation's.
TEST_F(LibraryTest, EarlierGenerationLibrariesHaveTheirOwnPlaylistLinks) {
    // Has to come before odj_library_new, as the generation in force decides whether the new
    // library gets its own links table.
    odj_set_sdk_generation(ODJ_SDK_GEN_EARLIER);
    EXPECT_EQ(odj_library_new(), ODJ_HEALTH_STATUS_OKAY);
    const std::string id = odj_library_config_get_current_library_id();
    const std::string links = "Playlist_Links_" + id;
    EXPECT_EQ(odj_library_playlist_links_table(id.c_str()), links);
    EXPECT_EQ(scalar("select playlist_links from Library_Entity where entity_id = '" + id + "'"), links);
    // One playlist goes into each table, so finding only "Mine" shows that the shared table is not
    // read. The table name is quoted into the SQL because only values can be bound.
    ASSERT_EQ(odj_sql_exec_bound(db(), ("INSERT INTO \"" + links + "\" VALUES(?, ?)").c_str(), "Playlist_x", "Mine"),
              ODJ_SQL_OKAY);
    ASSERT_EQ(odj_sql_exec("INSERT INTO Playlist_Links VALUES('Playlist_y', 'Shared')", db()), ODJ_SQL_OKAY);
    odj_library_t *lib = odj_library_get_current();
    ASSERT_NE(lib, nullptr);
    ASSERT_EQ(lib->playlist_count, 1);
    EXPECT_STREQ(lib->playlist_titles[0], "Mine");
    odj_library_free_library_dto(lib);
    // An id that is not well formed gives an empty name instead of a table name built from it.
    EXPECT_EQ(odj_library_playlist_links_table("x\"; DROP TABLE Song_Entity; --"), "");
    // The name follows the generation in force at the time of the call, not the one the library
    // was made under: the same id now gives the shared table.
    odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
    EXPECT_EQ(odj_library_playlist_links_table(id.c_str()), "Playlist_Links");
}
