/*
 * Exercises playlist storage against a real library database: in-memory lists of rows are built,
 * stored, fetched back and compared by title, while SQL counts check what reached the tables. Each
 * playlist has a table of its own plus one entry in Playlist_Links, so the tests look at both
 * sides. The fixture stores three songs before each test, and rows refer to songs by entity id.
 * Two tests plant a trigger that refuses one insert, to show that a failing store undoes its own
 * rows and nothing else.
 */
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "library/library_fixture.h"
#include "oxeldj/library/odj_library_playlist.h"

namespace {

// Only the id and position are set; the rest, title included, stays zeroed. Titles seen after a
// fetch therefore come from the database and not from the row that was appended.
odj_library_menu_row_t row_for(const std::string &id, int num = 0) {
    odj_library_menu_row_t row{};
    snprintf(row.song_entity_id, sizeof row.song_entity_id, "%s", id.c_str());
    row.num = num;
    return row;
}

// Follows the next links from row_head, so the result reflects the linked order and not the num
// values. An empty list gives an empty vector.
std::vector<std::string> titles_of(const odj_library_playlist_t *p) {
    std::vector<std::string> out;
    for (const odj_library_menu_row_t *r = p->row_head; r; r = r->next) out.push_back(r->title);
    return out;
}

}  // namespace

class PlaylistTest : public LibraryTest {
protected:
    // The base SetUp has to run first, since add_song writes to the database it prepares. The
    // returned ids are what row_for takes.
    void SetUp() override {
        LibraryTest::SetUp();
        a = add_song("A", "Alpha");
        b = add_song("B", "Beta");
        c = add_song("C", "Gamma");
    }
    std::string a, b, c;
};

TEST_F(PlaylistTest, CreateFillFetchReplaceAndDelete) {
    odj_library_playlist_t *p = odj_library_create_playlist_dto();
    ASSERT_TRUE(odj_library_is_playlist_table_name(p->table_name));
    // The apostrophe would end an SQL string literal and the percent sign would start a printf
    // conversion, so this title only comes back intact if it is escaped or bound properly.
    strcpy(p->title, "Friday's 100% set");
    // The middle id belongs to no song, so three rows are appended but two are stored. Positions
    // run against append order: Alpha has 1 and Beta 0, hence Beta first after the fetch.
    for (const auto &row : {row_for(a, 1), row_for("ffffffffffffffffffffffffffffffff"), row_for(b, 0)}) {
        odj_library_playlist_append_row(p, &row);
    }
    ASSERT_EQ(odj_library_store_playlist(nullptr, p, db()), ODJ_ERROR_OKAY);
    const std::string table = p->table_name;
    EXPECT_EQ(count("select count(*) from " + table), 2);
    EXPECT_EQ(count("select count(*) from Playlist_Links"), 1);

    odj_library_playlist_t *fetched = odj_library_make_playlist_dto_for_table_name(table.c_str(), db());
    ASSERT_NE(fetched, nullptr);
    EXPECT_STREQ(fetched->title, "Friday's 100% set");
    EXPECT_EQ(fetched->row_count, 2);
    EXPECT_EQ(titles_of(fetched), (std::vector<std::string>{"Beta", "Alpha"}));  // by position
    EXPECT_STREQ(fetched->row_tail->title, "Alpha");

    // Storing again with a new title and a song already present.
    strcpy(fetched->title, "Saturday");
    const odj_library_menu_row_t again = row_for(a);
    // Alpha is already in the list, so storing must neither fail on the duplicate nor add a third
    // row.
    odj_library_playlist_append_row(fetched, &again);
    ASSERT_EQ(odj_library_store_playlist(nullptr, fetched, db()), ODJ_ERROR_OKAY);
    EXPECT_EQ(count("select count(*) from Playlist_Links"), 1);
    EXPECT_EQ(scalar("select display_name from Playlist_Links"), "Saturday");
    EXPECT_EQ(count("select count(*) from " + table), 2);

    char found[256] = "";
    EXPECT_TRUE(odj_library_playlist_title_exists_in_db("Saturday", found, db()));
    EXPECT_EQ(found, table);
    // The old title is gone after the rename. The same buffer is passed on this miss, and the
    // replace step below still needs the table name it holds.
    EXPECT_FALSE(odj_library_playlist_title_exists_in_db("Friday's 100% set", found, db()));
    // A buffer just large enough for a table name takes it whole and nothing past its end.
    char exact[42];
    // A table name has 41 characters, plus one for the terminator. The assert stops the test
    // before the next call could write past a buffer that has become too short.
    ASSERT_EQ(table.size() + 1, sizeof exact);
    EXPECT_TRUE(odj_library_playlist_title_exists_in_db("Saturday", exact, db()));
    EXPECT_EQ(exact, table);

    // An imported playlist of the same name replaces the existing one under its table name.
    odj_library_playlist_t *imported = odj_library_create_playlist_dto();
    strcpy(imported->title, "Saturday");
    const odj_library_menu_row_t only = row_for(c);
    odj_library_playlist_append_row(imported, &only);
    // Replacing comes before storing: it gives the imported playlist the existing table name, so
    // the store writes there. Afterwards Gamma is the only row, which shows that the old Beta and
    // Alpha rows are gone.
    EXPECT_EQ(odj_library_replace_playlist(imported, found, db()), ODJ_ERROR_OKAY);
    ASSERT_EQ(odj_library_store_playlist(nullptr, imported, db()), ODJ_ERROR_OKAY);
    EXPECT_EQ(count("select count(*) from Playlist_Links"), 1);
    EXPECT_EQ(scalar("select table_name from Playlist_Links"), table);
    EXPECT_EQ(scalar("select group_concat(entity_id) from " + table), c);

    odj_library_delete_playlist(imported, db());
    EXPECT_EQ(count("select count(*) from Playlist_Links"), 0);
    EXPECT_EQ(count("select count(*) from sqlite_master where name = '" + table + "'"), 0);
    // Deleting from the database leaves the in-memory playlist alive, so each of the three still
    // has to be freed.
    odj_library_free_playlist_dto(imported, true);
    odj_library_free_playlist_dto(fetched, true);
    odj_library_free_playlist_dto(p, true);
}

TEST_F(PlaylistTest, RemovingAndMovingRowsKeepsTheProcessAndTheOrder) {
    odj_library_playlist_t *p = odj_library_create_playlist_dto();
    // All three rows carry position 0, so the order expected after the fetch is the order of
    // appending.
    for (const std::string &id : {a, b, c}) {
        const odj_library_menu_row_t row = row_for(id);
        odj_library_playlist_append_row(p, &row);
    }
    ASSERT_EQ(odj_library_store_playlist(nullptr, p, db()), ODJ_ERROR_OKAY);
    odj_library_playlist_t *fetched = odj_library_make_playlist_dto_for_table_name(p->table_name, db());
    ASSERT_EQ(fetched->row_count, 3);

    odj_library_menu_row_t *beta = fetched->row_head->next;
    ASSERT_STREQ(beta->title, "Beta");
    // The table count below drops to 2 without another store, so removal changes the database as
    // well as the list.
    EXPECT_TRUE(odj_library_playlist_remove_row(fetched, beta, db()));
    EXPECT_EQ(fetched->row_count, 2);
    EXPECT_EQ(titles_of(fetched), (std::vector<std::string>{"Alpha", "Gamma"}));
    EXPECT_EQ(count(std::string("select count(*) from ") + p->table_name), 2);
    // A row that is not linked into the list must be refused.
    odj_library_menu_row_t stranger{};
    EXPECT_FALSE(odj_library_playlist_remove_row(fetched, &stranger, db()));

    EXPECT_TRUE(odj_library_playlist_move_row(fetched, fetched->row_tail, 0));
    EXPECT_EQ(titles_of(fetched), (std::vector<std::string>{"Gamma", "Alpha"}));
    ASSERT_EQ(odj_library_store_playlist(nullptr, fetched, db()), ODJ_ERROR_OKAY);
    // A fresh fetch shows that the moved order reached the table and not just the list in memory.
    odj_library_playlist_t *again = odj_library_make_playlist_dto_for_table_name(p->table_name, db());
    EXPECT_EQ(titles_of(again), (std::vector<std::string>{"Gamma", "Alpha"}));
    odj_library_free_playlist_dto(again, true);
    odj_library_free_playlist_dto(fetched, true);
    odj_library_free_playlist_dto(p, true);
}

TEST_F(PlaylistTest, AFailedStoreRollsBackItsRows) {
    odj_library_playlist_t *p = odj_library_create_playlist_dto();
    for (const std::string &id : {a, b}) {
        const odj_library_menu_row_t row = row_for(id);
        odj_library_playlist_append_row(p, &row);
    }
    const std::string table = p->table_name;
    // The table is created in advance under the playlist's own name so that the trigger can sit on
    // it. Alpha goes in first, then Beta is refused. RAISE(ABORT) undoes only the failing
    // statement, so the store itself must roll back Alpha's row for the count to be 0.
    ASSERT_EQ(odj_sql_exec(("CREATE TABLE \"" + table +
                            "\" (\"entity_id\" TEXT NOT NULL, \"num\" INTEGER, PRIMARY KEY(\"entity_id\"));"
                            "CREATE TRIGGER refuse BEFORE INSERT ON \"" +
                            table + "\" WHEN NEW.entity_id = '" + b + "' BEGIN SELECT RAISE(ABORT, 'refused'); END;")
                               .c_str(),
                           db()),
              ODJ_SQL_OKAY);
    EXPECT_EQ(odj_library_store_playlist(nullptr, p, db()), ODJ_ERROR_LIBRARY_DB_ERROR);
    EXPECT_TRUE(sqlite3_get_autocommit(db()));  // no transaction left open
    EXPECT_EQ(count("select count(*) from " + table), 0);
    // The connection still takes other writes.
    add_song("D", "Delta");
    // Three songs from SetUp plus Delta.
    EXPECT_EQ(odj_library_count_songs_in_db(db()), 4);
    odj_library_free_playlist_dto(p, true);
}

TEST_F(PlaylistTest, TableNamesFromOutsideAreChecked) {
    // The list type is spelled out because string literals and nullptr give no common type to
    // deduce.
    for (const char *bad : std::initializer_list<const char *>{"Song_Entity", "Playlist_x; DROP TABLE Song_Entity",
                                                               "Playlist_", nullptr}) {
        EXPECT_EQ(odj_library_make_playlist_dto_for_table_name(bad, db()), nullptr);
        odj_library_playlist_t *p = odj_library_create_playlist_dto();
        const std::string before = p->table_name;
        // A bad name must leave the playlist with its own table name, and must not surface as a
        // database error.
        EXPECT_NE(odj_library_replace_playlist(p, bad, db()), ODJ_ERROR_LIBRARY_DB_ERROR);
        EXPECT_EQ(p->table_name, before);
        odj_library_free_playlist_dto(p, true);
        (void)odj_library_delete_playlist_named(bad, db());
    }
    // The result of the delete is ignored above; this count is what shows that no bad name reached
    // the song table.
    EXPECT_EQ(count("select count(*) from Song_Entity"), 3);
}

TEST_F(PlaylistTest, OnlyRowsNamingSongsByTheirEntityIdsAreStored) {
    odj_library_song_t *song = odj_library_create_rb_xml_import_song_graph();
    strcpy(song->catalog->title, "Imported");
    ASSERT_EQ(odj_library_store_song_graph(song, db()), ODJ_ERROR_OKAY);
    // The id is copied because the song graph is freed on the next line.
    const std::string imported = song->entity_id;
    odj_library_free_song_graph(song);

    // Track ids as a collection names them are no song ids, and neither is a path.
    odj_library_playlist_t *p = odj_library_create_playlist_dto();
    // Positions 0 and 2 belong to ids that are dropped, so the stored rows keep 1 and 3 and the
    // order survives the gaps.
    for (const auto &row : {row_for("4711", 0), row_for(imported, 1), row_for("../../x", 2), row_for(a, 3)}) {
        odj_library_playlist_append_row(p, &row);
    }
    ASSERT_EQ(odj_library_store_playlist(nullptr, p, db()), ODJ_ERROR_OKAY);
    odj_library_playlist_t *fetched = odj_library_make_playlist_dto_for_table_name(p->table_name, db());
    EXPECT_EQ(titles_of(fetched), (std::vector<std::string>{"Imported", "Alpha"}));
    odj_library_free_playlist_dto(fetched, true);
    odj_library_free_playlist_dto(p, true);
}

TEST_F(PlaylistTest, ARolledBackStoreNeverTakesAnotherThreadsWritesWithIt) {
    // Playlist stores that fail at their last row, while another thread keeps storing songs on the
    // same connection: every song stored by that thread must survive the rollbacks.
    std::vector<std::string> ids;
    for (int i = 0; i < 40; ++i) ids.push_back(add_song("P", ("p" + std::to_string(i)).c_str()));
    odj_library_playlist_t *p = odj_library_create_playlist_dto();
    for (const std::string &id : ids) {
        const odj_library_menu_row_t row = row_for(id);
        odj_library_playlist_append_row(p, &row);
    }
    const std::string table = p->table_name;
    // The trigger refuses the last id, so every store has 39 inserts to undo and its transaction
    // stays open long enough to overlap the writer.
    ASSERT_EQ(
        odj_sql_exec(("CREATE TABLE \"" + table +
                      "\" (\"entity_id\" TEXT NOT NULL, \"num\" INTEGER, PRIMARY KEY(\"entity_id\"));"
                      "CREATE TRIGGER refuse BEFORE INSERT ON \"" +
                      table + "\" WHEN NEW.entity_id = '" + ids.back() + "' BEGIN SELECT RAISE(ABORT, 'refused'); END;")
                         .c_str(),
                     db()),
        ODJ_SQL_OKAY);
    const int before = odj_library_count_songs_in_db(db());
    constexpr int kStored = 60;
    // The thread shares the connection but never touches the playlist, which stays with the main
    // thread. Store results are dropped here because a lost song shows up in the final count.
    std::thread writer([&] {
        for (int i = 0; i < kStored; ++i) {
            odj_library_song_t *song = odj_library_create_song_dto();
            (void)odj_library_store_song(song, db());
            odj_library_free_song_dto(song);
        }
    });
    for (int i = 0; i < 30; ++i) EXPECT_EQ(odj_library_store_playlist(nullptr, p, db()), ODJ_ERROR_LIBRARY_DB_ERROR);
    // The join must come before counting, and before the locals captured by reference go away. The
    // total then has to be exactly 60 above the starting count.
    writer.join();
    EXPECT_EQ(odj_library_count_songs_in_db(db()), before + kStored);
    EXPECT_EQ(count("select count(*) from " + table), 0);
    odj_library_free_playlist_dto(p, true);
}
