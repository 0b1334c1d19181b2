// A database of this generation's library below the test's own root: the tables, libraries with
// their Song_Links_<id> tables, and songs stored as whole graphs with their catalog rows.
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

#include "oxeldj/gen2/library/odj_library_db.h"
#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/library/odj_library_song.h"
#include "oxeldj/library/odj_library_song_data.h"
#include "oxeldj/system/odj_sql.h"
#include "support/odj_test_root.h"

namespace gen2_library_test {

class Gen2LibraryTest : public OdjRootTest {
protected:
    void SetUp() override {
        OdjRootTest::SetUp();
        db_ = odj_sql_open(rooted("/etc/oxel_data/oxel.db", true).c_str());
        ASSERT_NE(db_, nullptr);
        odj_gen2::_odj_library_create_db_tables(db_);
    }
    void TearDown() override {
        if (db_) {
            EXPECT_EQ(odj_sql_close(db_), ODJ_SQL_OKAY);
        }
        OdjRootTest::TearDown();
    }
    sqlite3 *db() const { return db_; }

    // A library row and its membership table; returns the library's id.
    std::string add_library(const char *name) {
        char id[ODJ_LIBRARY_ID_SIZE];
        odj_library_put_uuid(id);
        const std::string links = std::string("Song_Links_") + id;
        EXPECT_EQ(odj_sql_exec_bound(db_, "INSERT INTO Library_Entity VALUES(?, ?, ?, ?, '', '')", id, name, links,
                                     std::string("Playlist_Links_") + id),
                  ODJ_SQL_OKAY);
        const std::string create =
            "CREATE TABLE \"" + links + "\" (\"entity_id\" TEXT NOT NULL, PRIMARY KEY(\"entity_id\"))";
        EXPECT_EQ(odj_sql_exec(create.c_str(), db_), ODJ_SQL_OKAY);
        return id;
    }

    // Stores a song graph titled `title` in `library`; a NULL artist or genre is stored as NULL.
    std::string add_song(const std::string &library, const char *title, const char *artist, const char *genre) {
        odj_library_song_graph_ptr song(odj_library_create_file_import_song_graph("/etc/oxel_data/none.mp3"));
        snprintf(song->catalog->title, sizeof song->catalog->title, "%s", title);
        snprintf(song->catalog->artist, sizeof song->catalog->artist, "%s", artist ? artist : "");
        snprintf(song->catalog->genre, sizeof song->catalog->genre, "%s", genre ? genre : "");
        EXPECT_EQ(odj_library_store_song_graph(song.get(), db_), ODJ_ERROR_OKAY);
        const char *catalog = song->catalog->entity_id;
        if (!artist) set_null("artist", catalog);
        if (!genre) set_null("genre", catalog);
        const std::string insert = "INSERT INTO \"Song_Links_" + library + "\" VALUES(?)";
        EXPECT_EQ(odj_sql_exec_bound(db_, insert.c_str(), song->entity_id), ODJ_SQL_OKAY);
        return song->entity_id;
    }

    // The texts of the first column of every row.
    std::vector<std::string> column(const std::string &sql) const {
        std::vector<std::string> values;
        odj_sql_stmt_ptr stmt(odj_sql_prep_row_stepper(sql.c_str(), db_));
        EXPECT_NE(stmt, nullptr) << sql;
        while (stmt && sqlite3_step(stmt.get()) == SQLITE_ROW) values.push_back(odj_sql_column_text(stmt.get(), 0));
        return values;
    }

private:
    void set_null(const std::string &field, const char *catalog_id) {
        const std::string sql = "UPDATE Catalog_Data_Entity SET " + field + " = NULL WHERE entity_id = ?";
        EXPECT_EQ(odj_sql_exec_bound(db_, sql.c_str(), catalog_id), ODJ_SQL_OKAY);
    }

    sqlite3 *db_ = nullptr;
};

}  // namespace gen2_library_test
