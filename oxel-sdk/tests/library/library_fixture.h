// A fresh library database below the test's own root, and small helpers to fill it.
#pragma once

#include <sqlite3.h>

#include <string>

#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/library/odj_library_library.h"
#include "oxeldj/library/odj_library_song.h"
#include "oxeldj/library/odj_library_song_data.h"
#include "oxeldj/system/odj_sql.h"
#include "support/odj_test_root.h"

class LibraryTest : public OdjRootTest {
protected:
    void SetUp() override {
        OdjRootTest::SetUp();
        ASSERT_EQ(odj_library_open_db(), ODJ_HEALTH_STATUS_OKAY);
    }
    void TearDown() override {
        (void)odj_library_close_db();
        (void)odj_library_close_import_db();
        odj_library_drop_config();
        OdjRootTest::TearDown();
    }
    sqlite3 *db() const { return odj_library_db(); }

    // Stores a complete song graph with the given tags; returns its song id.
    std::string add_song(const char *artist, const char *title, const char *genre = "House", float bpm = 120.0f,
                         odj_library_key_t key = ODJ_LIBRARY_KEY_C);
    // The first column of the first row of a statement, as text ("" when no row).
    std::string scalar(const std::string &sql) const;
    int count(const std::string &sql) const;
};

inline std::string LibraryTest::add_song(const char *artist, const char *title, const char *genre, float bpm,
                                         odj_library_key_t key) {
    odj_library_song_t *song = odj_library_create_file_import_song_graph("/media/internal/music/none.mp3");
    if (artist) {
        snprintf(song->catalog->artist, sizeof song->catalog->artist, "%s", artist);
    }
    snprintf(song->catalog->title, sizeof song->catalog->title, "%s", title);
    snprintf(song->catalog->genre, sizeof song->catalog->genre, "%s", genre);
    song->performance->bpm = bpm;
    song->performance->key = key;
    EXPECT_EQ(odj_library_store_song_graph(song, db()), ODJ_ERROR_OKAY);
    std::string id = song->entity_id;
    if (!artist) {
        // A catalog row without an artist tag.
        EXPECT_EQ(odj_sql_exec_bound(db(), "UPDATE Catalog_Data_Entity SET artist = NULL WHERE entity_id = ?",
                                     song->catalog->entity_id),
                  ODJ_SQL_OKAY);
    }
    odj_library_free_song_graph(song);
    return id;
}

inline std::string LibraryTest::scalar(const std::string &sql) const {
    odj_sql_stmt_ptr stmt(odj_sql_prep_row_stepper(sql.c_str(), db()));
    if (!stmt || sqlite3_step(stmt.get()) != SQLITE_ROW) return "";
    return odj_sql_column_text(stmt.get(), 0);
}

inline int LibraryTest::count(const std::string &sql) const { return std::stoi("0" + scalar(sql)); }
