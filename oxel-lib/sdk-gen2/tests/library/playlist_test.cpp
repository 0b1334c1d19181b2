/*
 * Tests the earlier generation's playlists, first as records in memory and then as tables in a
 * library database. A record is a doubly linked list of song records, and the playlist owns what
 * is added to it; removal matches by song id, not by pointer. Storing writes the entries to the
 * table the record names and the title to the library's Playlist_Links_<id> table, and loading by
 * table name builds a new record from both. The stored tests run with the SDK set to the earlier
 * generation and set it back when they end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gen2_library_fixture.h"
#include "oxeldj/gen2/library/odj_library_playlist.h"
#include "oxeldj/library/odj_library_song.h"
#include "oxeldj/system/odj_generation.h"
#include "support/odj_test_root.h"

namespace gen2_library_playlist {
namespace {

using namespace odj_gen2;

class Gen2PlaylistTest : public OdjRootTest {
protected:
    void SetUp() override {
        OdjRootTest::SetUp();
        playlist.reset(odj_library_create_playlist_dto());
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use the
        // playlist without checking it.
        ASSERT_NE(playlist, nullptr);
    }

    // A new song record (no data records) whose id is `id`, or a new one.
    static odj_library_song_t *song(const char *id = nullptr) {
        odj_library_song_t *s = odj_library_create_song_dto();
        // The id must fit entity_id, terminator included; the callers here pass ids taken from
        // other song records.
        if (id) std::strcpy(s->entity_id, id);
        return s;
    }

    // The entries' ids head to tail, after checking that every link agrees with its neighbour's.
    std::vector<std::string> ids() const {
        std::vector<std::string> found;
        const odj_library_song_t *prev = nullptr;
        // prev trails one entry behind s, so the head must have a null prev and each later entry
        // must point back at the one just visited. For a, b the checks are a->prev == null, then
        // b->prev == a.
        for (const odj_library_song_t *s = playlist->songs; s; prev = s, s = s->next) {
            EXPECT_EQ(s->prev, prev) << "entry " << found.size();
            found.push_back(s->entity_id);
        }
        // The stored count must agree with the walk, so an add or a removal that forgets to adjust
        // it fails in whichever test calls ids().
        EXPECT_EQ(int(found.size()), playlist->song_count);
        return found;
    }

    odj_library_playlist_ptr playlist;
};

TEST_F(Gen2PlaylistTest, AddingAppendsAtTheTail) {
    odj_library_song_t *a = song(), *b = song(), *c = song();
    // The records are handed over to the playlist, so nothing here frees them. They can still be
    // read below because the playlist lives until the end of the test.
    for (odj_library_song_t *s : {a, b, c}) odj_library_playlist_add_song(playlist.get(), s);
    EXPECT_EQ(ids(), (std::vector<std::string>{a->entity_id, b->entity_id, c->entity_id}));
    EXPECT_EQ(std::strncmp(playlist->table_name, "Playlist_", 9), 0);
    // "Playlist_" is 9 characters long, so the id starts at offset 9.
    EXPECT_TRUE(odj_library_is_entity_id(playlist->table_name + 9));
}

TEST_F(Gen2PlaylistTest, RemovingOneOfThreeLinksTheOthers) {
    // Positions 0, 1 and 2 are the head, the middle and the tail, which need different links
    // mended. Each pass starts with a new playlist, and replacing the old one frees it with its
    // entries.
    for (int removed = 0; removed < 3; ++removed) {
        playlist.reset(odj_library_create_playlist_dto());
        std::vector<std::string> added;
        for (int i = 0; i < 3; ++i) {
            odj_library_song_t *s = song();
            added.push_back(s->entity_id);
            odj_library_playlist_add_song(playlist.get(), s);
        }
        odj_library_song_graph_ptr given(song(added[removed].c_str()));  // the caller's own graph of that song
        // No database is given: removing entries from a record in memory does not need one.
        odj_library_playlist_remove_song(playlist.get(), given.get(), nullptr);
        EXPECT_EQ(given->entity_id, added[removed]);  // still the caller's, not freed
        // The expected list drops the same position: with removed = 1, the first and third ids
        // stay, in that order.
        added.erase(added.begin() + removed);
        EXPECT_EQ(ids(), added) << "removed entry " << removed;
    }
}

TEST_F(Gen2PlaylistTest, RemovingASongInTwiceRemovesBothEntries) {
    odj_library_song_t *first = song();
    // Copied before the removal, which frees the record that first points to; the id is needed
    // again afterwards.
    const std::string twice = first->entity_id;
    odj_library_song_t *other = song();
    odj_library_playlist_add_song(playlist.get(), first);
    odj_library_playlist_add_song(playlist.get(), other);
    // The list is now twice, other, twice, so the song removed is at both ends and other must
    // become head and tail at once.
    odj_library_playlist_add_song(playlist.get(), song(twice.c_str()));
    odj_library_song_graph_ptr given(song(twice.c_str()));
    odj_library_playlist_remove_song(playlist.get(), given.get(), nullptr);
    EXPECT_EQ(ids(), std::vector<std::string>{other->entity_id});
    // A song with an id that no entry has removes nothing and leaves the count at 1.
    odj_library_song_graph_ptr unknown(song());
    odj_library_playlist_remove_song(playlist.get(), unknown.get(), nullptr);
    EXPECT_EQ(ids(), std::vector<std::string>{other->entity_id});
}

// The entry given is freed as it is found; the entries after it are still compared with its id.
TEST_F(Gen2PlaylistTest, RemovingThroughAnEntryRemovesEveryEntryOfItsSong) {
    odj_library_song_t *entry = song();
    // Copied while the entry is alive, to make the other entries of the same song.
    const std::string id = entry->entity_id;
    odj_library_song_t *other = song();
    // The song stands at the head and twice in a row at the tail, so the removal must go on past
    // its first match and also handle two matches side by side. Of four entries only other is
    // left.
    for (odj_library_song_t *s : {entry, other, song(id.c_str()), song(id.c_str())}) {
        odj_library_playlist_add_song(playlist.get(), s);
    }
    // From here on entry points to freed memory and must not be read; the check uses other, which
    // is still in the list.
    odj_library_playlist_remove_song(playlist.get(), entry, nullptr);
    EXPECT_EQ(ids(), std::vector<std::string>{other->entity_id});
}

TEST_F(Gen2PlaylistTest, RemovingTheLastEntryEmptiesTheList) {
    odj_library_song_t *only = song();
    odj_library_playlist_add_song(playlist.get(), only);
    odj_library_playlist_remove_song(playlist.get(), only, nullptr);
    EXPECT_EQ(playlist->songs, nullptr);
    EXPECT_EQ(ids(), std::vector<std::string>{});
    // Adding after the list was emptied shows that no link to the freed entry remains: the new
    // song must become the head, with a null prev and a count of 1.
    odj_library_song_t *again = song();
    odj_library_playlist_add_song(playlist.get(), again);
    EXPECT_EQ(ids(), std::vector<std::string>{again->entity_id});
}

// ---- stored playlists ---------------------------------------------------------------------------

class Gen2StoredPlaylistTest : public gen2_library_test::Gen2LibraryTest {
protected:
    void SetUp() override {
        Gen2LibraryTest::SetUp();
        odj_set_sdk_generation(ODJ_SDK_GEN_EARLIER);
        // This makes the library's row and its song table but no Playlist_Links_<id> table; that
        // one first appears when a playlist is stored in the library.
        library = add_library("Library 0");
        a = add_song(library, "a", "A", "House");
        b = add_song(library, "b", "B", "House");
    }
    void TearDown() override {
        odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
        Gen2LibraryTest::TearDown();
    }
    // A record titled `title` whose entries are graphs of the songs given, in order.
    odj_library_playlist_ptr playlist_of(const char *title, const std::vector<std::string> &songs) {
        odj_library_playlist_ptr p(odj_library_create_playlist_dto());
        std::snprintf(p->title, sizeof p->title, "%s", title);
        for (const std::string &id : songs) {
            // An entry made here carries only its id. That is enough for storing, and the titles
            // seen after a load therefore come from the database, not from this record.
            odj_library_song_t *song = odj_library_create_song_dto();
            std::snprintf(song->entity_id, sizeof song->entity_id, "%s", id.c_str());
            odj_library_playlist_add_song(p.get(), song);
        }
        return p;
    }
    // Needs a playlist to have been stored in the library already: without the links table the
    // statement cannot be prepared, and column() reports that as a failure.
    std::vector<std::string> links() const {
        return column("SELECT table_name || '=' || display_name FROM \"Playlist_Links_" + library +
                      "\" ORDER BY rowid");
    }
    std::vector<std::string> rows_of(const std::string &table) const {
        return column("SELECT entity_id FROM \"" + table + "\" ORDER BY rowid");
    }
    // Asks the schema instead of reading the table, because a read of a missing table would itself
    // fail the test.
    bool table_exists(const std::string &table) const {
        return !column("SELECT name FROM sqlite_master WHERE name = '" + table + "'").empty();
    }
    // A loaded record's entries as "<id>:<catalog title>".
    static std::vector<std::string> entries(const odj_library_playlist_t *p) {
        std::vector<std::string> out;
        // An entry loaded without a catalog record shows as "(none)" instead of being read through
        // a null pointer.
        for (const odj_library_song_t *s = p->songs; s; s = s->next)
            out.push_back(std::string(s->entity_id) + ":" + (s->catalog ? s->catalog->title : "(none)"));
        EXPECT_EQ(int(out.size()), p->song_count);
        return out;
    }

    // The ids of the library and of its two songs; the songs are titled "a" and "b" like their
    // variables.
    std::string library, a, b;
};

TEST_F(Gen2StoredPlaylistTest, AStoredPlaylistReadsBackInOrderWithASongTwice) {
    // The title holds both kinds of SQL quote, so it comes back unchanged only if it is stored as
    // a value and not spliced into a statement. The repeated song means that the playlist's table
    // must accept the same entity_id twice.
    odj_library_playlist_ptr stored = playlist_of("it's \"mine\"", {a, b, a});
    ASSERT_EQ(odj_library_store_playlist(library.c_str(), stored.get(), db()), ODJ_ERROR_OKAY);
    const std::string table = stored->table_name;
    EXPECT_EQ(links(), std::vector<std::string>{table + "=it's \"mine\""});
    EXPECT_EQ(rows_of(table), (std::vector<std::string>{a, b, a}));

    // Loading prints one line, and the test fixes its exact text. The capture surrounds only the
    // load, so output from the store above is not part of it.
    testing::internal::CaptureStdout();
    odj_library_playlist_ptr loaded(odj_library_make_playlist_dto_for_table_name(library.c_str(), table.c_str(), db()));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "odj_library_make_playlist_dto_for_table_name: " + table + "\n");
    ASSERT_NE(loaded, nullptr);
    EXPECT_STREQ(loaded->table_name, table.c_str());
    EXPECT_STREQ(loaded->title, "it's \"mine\"");
    EXPECT_EQ(entries(loaded.get()), (std::vector<std::string>{a + ":a", b + ":b", a + ":a"}));
    ASSERT_NE(loaded->songs->audio, nullptr) << "a menu graph";
    ASSERT_NE(loaded->songs->performance, nullptr);
}

TEST_F(Gen2StoredPlaylistTest, StoringAgainWritesTheRecordAsItStands) {
    odj_library_playlist_ptr p = playlist_of("P", {a, b, a});
    ASSERT_EQ(odj_library_store_playlist(library.c_str(), p.get(), db()), ODJ_ERROR_OKAY);
    // The entries go from a, b, a to a, b, a, unknown, and the removal through probe then leaves
    // b, unknown. The second store keeps only b, because the unknown id has no song in the
    // database.
    odj_library_song_t *unknown = odj_library_create_song_dto();  // no such song in the database
    odj_library_playlist_add_song(p.get(), unknown);
    odj_library_song_graph_ptr probe(odj_library_create_song_dto());
    std::snprintf(probe->entity_id, sizeof probe->entity_id, "%s", a.c_str());
    odj_library_playlist_remove_song(p.get(), probe.get(), db());
    std::snprintf(p->title, sizeof p->title, "Q");
    ASSERT_EQ(odj_library_store_playlist(library.c_str(), p.get(), db()), ODJ_ERROR_OKAY);
    // One row with the new title: storing under the same table name replaces the link and does not
    // add a second one.
    EXPECT_EQ(links(), std::vector<std::string>{std::string(p->table_name) + "=Q"});
    EXPECT_EQ(rows_of(p->table_name), std::vector<std::string>{b}) << "removed entries and unknown songs are gone";
}

TEST_F(Gen2StoredPlaylistTest, DeletingDropsTheTableAndItsLinkOnly) {
    odj_library_playlist_ptr doomed = playlist_of("Doomed", {a});
    odj_library_playlist_ptr kept = playlist_of("Kept", {b});
    ASSERT_EQ(odj_library_store_playlist(library.c_str(), doomed.get(), db()), ODJ_ERROR_OKAY);
    ASSERT_EQ(odj_library_store_playlist(library.c_str(), kept.get(), db()), ODJ_ERROR_OKAY);
    EXPECT_EQ(odj_library_delete_playlist(library.c_str(), doomed.get(), db()), ODJ_ERROR_OKAY);
    EXPECT_EQ(links(), std::vector<std::string>{std::string(kept->table_name) + "=Kept"});
    EXPECT_FALSE(table_exists(doomed->table_name));
    EXPECT_EQ(rows_of(kept->table_name), std::vector<std::string>{b});
    // Both songs made in SetUp are still there, so deleting a playlist does not delete the songs
    // it listed.
    EXPECT_EQ(column("SELECT count(*) FROM Song_Entity"), std::vector<std::string>{"2"});
}

TEST_F(Gen2StoredPlaylistTest, EachLibraryListsItsOwnPlaylists) {
    const std::string other = add_library("Library 1");
    odj_library_playlist_ptr p = playlist_of("Mine", {a});
    ASSERT_EQ(odj_library_store_playlist(other.c_str(), p.get(), db()), ODJ_ERROR_OKAY);
    EXPECT_EQ(column("SELECT display_name FROM \"Playlist_Links_" + other + "\""), std::vector<std::string>{"Mine"});
    // The links table is made for the library stored into and for no other.
    EXPECT_FALSE(table_exists("Playlist_Links_" + library));
    // The entries' table is found by its name alone, so the load succeeds, while the title is
    // looked up in the links of the library given, which has none for it.
    odj_library_playlist_ptr loaded(odj_library_make_playlist_dto_for_table_name(library.c_str(), p->table_name, db()));
    ASSERT_NE(loaded, nullptr);
    EXPECT_STREQ(loaded->title, "") << "another library's playlist has no title here";
}

// Identifiers become part of the statements: any that is not this generation's is refused before
// it reaches one, and nothing changes.
TEST_F(Gen2StoredPlaylistTest, IdentifiersThatAreNotTheCodesOwnAreRefused) {
    // Ends a double-quoted identifier and begins a statement of its own. If it ever ran as part of
    // one, Song_Entity would be gone and the checks after the loop would fail.
    const std::string drop = "\"; DROP TABLE Song_Entity; --";
    const std::vector<std::string> schema = column("SELECT name FROM sqlite_master ORDER BY name");
    // The first two cases have a bad library id and the last three a bad table name: a well-formed
    // name with text after it, a real table without the prefix, and an id of 31 characters instead
    // of 32.
    const struct {
        std::string library_id;
        std::string table_name;
    } cases[] = {
        {library + drop, ""},
        {"", ""},
        {library, "Playlist_" + std::string(32, 'a') + drop},
        {library, "Song_Entity"},
        {library, "Playlist_" + std::string(31, 'a')},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.library_id + " / " + c.table_name);
        odj_library_playlist_ptr p = playlist_of("P", {a});
        // An empty table_name keeps the name the record was created with, so in those cases the
        // library id is the only thing to refuse.
        if (!c.table_name.empty()) std::snprintf(p->table_name, sizeof p->table_name, "%s", c.table_name.c_str());
        EXPECT_EQ(odj_library_store_playlist(c.library_id.c_str(), p.get(), db()), ODJ_ERROR_LIBRARY_DB_ERROR);
        EXPECT_EQ(odj_library_delete_playlist(c.library_id.c_str(), p.get(), db()), ODJ_ERROR_LIBRARY_DB_ERROR);
        EXPECT_EQ(odj_library_make_playlist_dto_for_table_name(c.library_id.c_str(), p->table_name, db()), nullptr);
    }
    EXPECT_EQ(odj_library_store_playlist(library.c_str(), nullptr, db()), ODJ_ERROR_LIBRARY_DB_ERROR);
    EXPECT_EQ(column("SELECT count(*) FROM Song_Entity"), std::vector<std::string>{"2"});
    // Compared with the list taken before the loop, so a table that a refused call made and left
    // behind would show as well as one it dropped.
    EXPECT_EQ(column("SELECT name FROM sqlite_master ORDER BY name"), schema);
}

}  // namespace
}  // namespace gen2_library_playlist
