// The fetch statements the library keeps for its connections: a connection still closes, resets and
// opens again after fetches kept them, each answer comes from the connection asked, and a fetch
// made inside another fetch's row gets a statement of its own.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "library/library_fixture.h"
#include "library/odj_library_statement_cache.h"
#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/library/odj_library_song.h"
#include "oxeldj/system/odj_sql.h"

namespace {

constexpr odj_health_status_t kOkay = ODJ_HEALTH_STATUS_OKAY;

class LibraryKeptStatementsTest : public LibraryTest {
protected:
    // Stores a song graph titled `title` on `db`; returns its id.
    static std::string store_song(sqlite3 *db, const char *title) {
        odj_library_song_graph_ptr song(odj_library_create_file_import_song_graph("/media/internal/music/none.mp3"));
        snprintf(song->catalog->title, sizeof song->catalog->title, "%s", title);
        EXPECT_EQ(odj_library_store_song_graph(song.get(), db), ODJ_ERROR_OKAY);
        return song->entity_id;
    }
    // The title of the song's whole graph (every record fetched) on `db`; "" when it is not found.
    static std::string title_of(const std::string &id, sqlite3 *db) {
        odj_library_song_graph_ptr song(odj_library_fetch_edit_song_graph(id.c_str(), db));
        return song && song->catalog ? song->catalog->title : "";
    }
};

// Every way one of the library's connections is closed or put in another's place, after fetches
// that kept its statements. SQLite refuses to close a connection with a statement left, and the SQL
// layer prints so: nothing may be printed. The fetches after read the connection now in place.
TEST_F(LibraryKeptStatementsTest, ConnectionsCloseAndAnswersFollowTheConnectionInPlace) {
    struct case_t {
        const char *what;
        sqlite3 *(*connection)();
        void (*replace)();
        bool song_kept;  // the song fetched before is still found
    };
    const case_t cases[] = {
        {"library closed and opened", odj_library_db,
         [] {
             EXPECT_EQ(odj_library_close_db(), kOkay);
             EXPECT_EQ(odj_library_open_db(), kOkay);
         },
         true},
        {"library opened again", odj_library_db, [] { EXPECT_EQ(odj_library_open_db(), kOkay); }, true},
        {"library reset", odj_library_db, odj_library_reset_db, false},
        {"staging closed and opened", odj_library_import_db,
         [] {
             EXPECT_EQ(odj_library_close_import_db(), kOkay);
             EXPECT_EQ(odj_library_open_import_db(), kOkay);
         },
         true},
        {"staging made anew", odj_library_import_db, [] { EXPECT_EQ(odj_library_new_import_db(), kOkay); }, false},
    };
    ASSERT_EQ(odj_library_open_import_db(), kOkay);
    for (const case_t &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string before = store_song(c.connection(), "Before");
        ASSERT_EQ(title_of(before, c.connection()), "Before");

        testing::internal::CaptureStderr();
        c.replace();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

        ASSERT_NE(c.connection(), nullptr);
        EXPECT_EQ(title_of(before, c.connection()), c.song_kept ? "Before" : "");
        const std::string after = store_song(c.connection(), "After");
        EXPECT_EQ(title_of(after, c.connection()), "After");
    }
    EXPECT_EQ(odj_library_close_db(), kOkay);
    EXPECT_EQ(odj_library_close_import_db(), kOkay);
}

// A connection that is not one of the library's keeps nothing: whoever opened it closes it at once.
TEST_F(LibraryKeptStatementsTest, OtherConnectionsKeepNothing) {
    const std::string id = store_song(db(), "Song");
    sqlite3 *own = odj_sql_open(rooted(ODJ_LIBRARY_DB_PATH).c_str());
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(title_of(id, own), "Song");
    EXPECT_EQ(odj_sql_close(own), ODJ_SQL_OKAY);
}

// A fetch made while the same statement is stepping another fetch's row: the inner one gets a
// statement of its own, the outer row stays as it was, and the kept statement serves again after.
TEST_F(LibraryKeptStatementsTest, AFetchInsideAnotherGetsItsOwnStatement) {
    const std::string first = store_song(db(), "First"), second = store_song(db(), "Second");
    auto lock = odj_library_lock();
    {
        odj_library_fetch_statement_t outer(db(), "select * from Song_Entity where entity_id = ?");
        ASSERT_NE(outer.get(), nullptr);
        ASSERT_EQ(odj_sql_bind_all(outer.get(), first), ODJ_SQL_OKAY);
        ASSERT_EQ(sqlite3_step(outer.get()), SQLITE_ROW);

        EXPECT_EQ(title_of(second, db()), "Second");
        EXPECT_EQ(odj_sql_column_text(outer.get(), 0), first);
    }
    EXPECT_EQ(title_of(first, db()), "First");
}

}  // namespace
