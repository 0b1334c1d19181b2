#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "library/library_fixture.h"
#include "oxeldj/library/odj_library_menu_query.h"
#include "oxeldj/library/odj_library_playlist.h"

namespace {

// "S:<artist>" for a section row, "<title>" for a song row.
std::vector<std::string> describe(const odj_library_menu_row_t *head) {
    std::vector<std::string> out;
    const odj_library_menu_row_t *prev = nullptr;
    for (const odj_library_menu_row_t *r = head; r; prev = r, r = r->next) {
        EXPECT_EQ(r->prev, prev);
        out.push_back(r->is_section ? std::string("S:") + r->artist : std::string(r->title));
    }
    return out;
}

std::vector<std::string> titles(odj_library_menu_row_t **rows, int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) {
        out.push_back(rows[i] ? rows[i]->title : "(none)");
        odj_library_free_menu_row(rows[i]);
    }
    return out;
}

}  // namespace

TEST_F(LibraryTest, EmptyLibraryGivesEmptyMenus) {
    odj_library_refresh_menu_query_table();
    EXPECT_EQ(odj_library_query_count_all_songs(db()), 0);
    EXPECT_EQ(odj_library_query_count_all_genres(db()), 0);
    EXPECT_EQ(odj_library_query_count_all_artists(db()), 0);
    odj_library_menu_row_t *head = nullptr;
    EXPECT_EQ(odj_library_query_artist_menu(&head, db()), ODJ_ERROR_LIBRARY_QUERY_OKAY);
    EXPECT_EQ(head, nullptr);
    odj_library_menu_row_t *rows[1] = {};
    EXPECT_EQ(odj_library_query_bpm_menu(rows, 1, db()), ODJ_ERROR_LIBRARY_QUERY_OKAY);
    EXPECT_EQ(rows[0], nullptr);
}

TEST_F(LibraryTest, ArtistMenuPutsOneSectionBeforeEveryRunOfEqualArtists) {
    struct case_t {
        std::vector<std::pair<const char *, const char *>> songs;  // artist (nullptr: none), title
        std::vector<std::string> rows;
    };
    const case_t cases[] = {
        {{{"A", "a1"}, {"B", "b1"}, {"A", "a2"}}, {"S:A", "a1", "a2", "S:B", "b1"}},
        // A missing and an empty artist are both "No Artist" and sort first; the next artist still
        // gets its own section.
        {{{"B", "b1"}, {nullptr, "n1"}, {"", "e1"}, {"A", "a1"}}, {"S:", "n1", "e1", "S:A", "a1", "S:B", "b1"}},
        {{{nullptr, "n1"}}, {"S:", "n1"}},
    };
    for (const case_t &c : cases) {
        ASSERT_EQ(odj_sql_exec("DELETE FROM Song_Entity; DELETE FROM Catalog_Data_Entity;", db()), ODJ_SQL_OKAY);
        for (auto [artist, title] : c.songs) add_song(artist, title);
        odj_library_refresh_menu_query_table();
        odj_library_menu_row_t *head = nullptr;
        ASSERT_EQ(odj_library_query_artist_menu(&head, db()), ODJ_ERROR_LIBRARY_QUERY_OKAY);
        EXPECT_EQ(describe(head), c.rows);
        odj_library_free_menu_rows(head);
    }
}

TEST_F(LibraryTest, ArtistMenuRowsStopAtTheLimitWithSectionsCounted) {
    // Two artists of two songs, a third of one: "S:A a1 a2 S:B b1 b2 S:C c1" in full.
    for (auto [artist, title] : {std::pair{"B", "b1"}, {"A", "a1"}, {"C", "c1"}, {"A", "a2"}, {"B", "b2"}})
        add_song(artist, title);
    odj_library_refresh_menu_query_table();
    const struct {
        int limit;
        std::vector<std::string> rows;
    } cases[] = {
        {0, {}},
        {1, {"S:A"}},
        {2, {"S:A", "a1"}},
        // A limit that falls on a section keeps it, though no song of it follows.
        {4, {"S:A", "a1", "a2", "S:B"}},
        {5, {"S:A", "a1", "a2", "S:B", "b1"}},
        {8, {"S:A", "a1", "a2", "S:B", "b1", "b2", "S:C", "c1"}},
        {100, {"S:A", "a1", "a2", "S:B", "b1", "b2", "S:C", "c1"}},
    };
    for (const auto &c : cases) {
        odj_library_menu_row_t *head = nullptr;
        ASSERT_EQ(odj_library_query_artist_menu_rows(&head, c.limit, db()), ODJ_ERROR_LIBRARY_QUERY_OKAY);
        EXPECT_EQ(describe(head), c.rows) << "limit " << c.limit;
        odj_library_free_menu_rows(head);
    }
}

TEST_F(LibraryTest, BpmMenuOrdersByBpmWithUnknownFirstAndStopsAtTheArraySize) {
    add_song("A", "fast", "House", 174.0f);
    add_song("A", "slow", "House", 85.5f);
    const std::string bare = add_song("A", "bare");
    ASSERT_EQ(odj_sql_exec(("DELETE FROM Performance_Data_Entity WHERE song_entity_id = '" + bare + "'").c_str(), db()),
              ODJ_SQL_OKAY);
    odj_library_refresh_menu_query_table();
    ASSERT_EQ(odj_library_query_count_all_songs(db()), 3);
    odj_library_menu_row_t *rows[3] = {};
    (void)odj_library_query_bpm_menu(rows, 3, db());
    EXPECT_FLOAT_EQ(rows[1]->bpm, 85.5f);
    EXPECT_EQ(titles(rows, 3), (std::vector<std::string>{"bare", "slow", "fast"}));
    odj_library_menu_row_t *two[2] = {};
    (void)odj_library_query_bpm_menu(two, 2, db());
    EXPECT_EQ(titles(two, 2), (std::vector<std::string>{"bare", "slow"}));
}

TEST_F(LibraryTest, BpmAndArtistListsComeInTheDatabasesOwnOrder) {
    // Many equal values in a table order unlike any sorted one, missing and odd values, and artists
    // that differ only past what a row's field holds: both lists must give their songs exactly as
    // the database orders the browse table by that column, equal values in table order.
    const std::string long_b = std::string(300, 'x') + "b";
    const std::string long_a = std::string(300, 'x') + "a";
    const struct {
        const char *artist;
        float bpm;
    } songs[] = {
        {"b", 120},
        {"B", 120},
        {"a", 90},
        {"", 120},
        {nullptr, 90},
        {"ab", 128.5f},
        {"a", 128.5f},
        {"\xc3\xa9", 100},
        {"b", 90},
        {"Ab", 120},
        {nullptr, 128.5f},
        {"a", 120},
        {"", 90},
        {"b", 100},
        {long_b.c_str(), 100},
        {long_a.c_str(), 100},
        {"a ", 90},
        {"A", 120},
    };
    std::vector<std::string> ids;
    int n = 0;
    for (const auto &song : songs)
        ids.push_back(add_song(song.artist, ("t" + std::to_string(n++)).c_str(), "House", song.bpm));
    // A song without a performance row (no BPM) and one whose BPM was stored as text.
    ASSERT_EQ(
        odj_sql_exec(("DELETE FROM Performance_Data_Entity WHERE song_entity_id = '" + ids[3] + "'").c_str(), db()),
        ODJ_SQL_OKAY);
    ASSERT_EQ(
        odj_sql_exec(
            ("UPDATE Performance_Data_Entity SET bpm = 'fast' WHERE song_entity_id = '" + ids[5] + "'").c_str(), db()),
        ODJ_SQL_OKAY);
    odj_library_refresh_menu_query_table();
    auto titles_in_order = [&](const char *column) {
        std::vector<std::string> out;
        const std::string sql = std::string("SELECT title FROM Menu_Query ORDER BY ") + column;
        odj_sql_stmt_ptr stmt(odj_sql_prep_row_stepper(sql.c_str(), db()));
        while (stmt && sqlite3_step(stmt.get()) == SQLITE_ROW) out.push_back(odj_sql_column_text(stmt.get(), 0));
        return out;
    };

    std::vector<odj_library_menu_row_t *> rows(n, nullptr);
    (void)odj_library_query_bpm_menu(rows.data(), n, db());
    EXPECT_EQ(titles(rows.data(), n), titles_in_order("bpm"));

    odj_library_menu_row_t *head = nullptr;
    (void)odj_library_query_artist_menu(&head, db());
    std::vector<std::string> songs_listed;
    for (const odj_library_menu_row_t *r = head; r; r = r->next) {
        if (!r->is_section) songs_listed.push_back(r->title);
    }
    EXPECT_EQ(songs_listed, titles_in_order("artist"));
    odj_library_free_menu_rows(head);
}

TEST_F(LibraryTest, BpmKeysFollowTheBpmListAndNameItsRowsUntilTheTableIsBuiltAgain) {
    // Many equal BPMs with and without an error, and a BPM stored as text: the keys come in the
    // order of the BPM list, equal BPMs in table order (which the index alone does not give).
    struct song_t {
        float bpm;
        bool error;
    };
    std::vector<song_t> songs;
    for (int i = 0; i < 24; ++i) songs.push_back({i % 4 == 1 ? 100.0f : (i % 2 ? 90.0f : 120.0f), i % 3 == 0});
    std::vector<std::string> ids;
    for (size_t i = 0; i < std::size(songs); ++i) {
        ids.push_back(add_song("A", ("t" + std::to_string(i)).c_str(), "House", songs[i].bpm));
        // Songs stored from a missing file have an error: each is given its own flag.
        ASSERT_EQ(odj_sql_exec_bound(db(), "UPDATE Song_Entity SET has_error = ? WHERE entity_id = ?", songs[i].error,
                                     ids.back()),
                  ODJ_SQL_OKAY);
    }
    ids.push_back(add_song("A", "text", "House", 0));
    ASSERT_EQ(
        odj_sql_exec(
            ("UPDATE Performance_Data_Entity SET bpm = 'fast' WHERE song_entity_id = '" + ids.back() + "'").c_str(),
            db()),
        ODJ_SQL_OKAY);
    odj_library_refresh_menu_query_table();
    const int n = int(ids.size());
    std::vector<odj_library_menu_row_t *> rows(size_t(n), nullptr);
    (void)odj_library_query_bpm_menu(rows.data(), n, db());
    std::vector<std::string> want;
    std::vector<bool> want_errors;
    for (odj_library_menu_row_t *r : rows) want_errors.push_back(r->has_error);
    want = titles(rows.data(), n);

    // Every count, also those that end inside a run of equal BPMs, gives the start of that order.
    for (int count = 1; count <= n + 1; ++count) {
        SCOPED_TRACE(count);
        std::vector<odj_library_menu_key_t> keys(static_cast<size_t>(count));
        int filled = -1;
        ASSERT_EQ(odj_library_query_bpm_menu_keys(keys.data(), count, &filled, db()), ODJ_ERROR_LIBRARY_QUERY_OKAY);
        ASSERT_EQ(filled, std::min(count, n));
        for (int i = 0; i < filled; ++i) {
            odj_library_menu_row_t *row = odj_library_query_menu_row(keys[size_t(i)].key, db());
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(row->title, want[size_t(i)]) << i;
            EXPECT_EQ(keys[size_t(i)].has_error, want_errors[size_t(i)]) << i;
            EXPECT_FLOAT_EQ(keys[size_t(i)].bpm, row->bpm) << i;
            odj_library_free_menu_row(row);
        }
    }
    EXPECT_EQ(odj_library_query_menu_row(0, db()), nullptr);

    // Building the table again is counted; a refresh that finds it current is not.
    const uint64_t builds = odj_library_menu_query_builds();
    odj_library_refresh_menu_query_table();
    EXPECT_EQ(odj_library_menu_query_builds(), builds);
    add_song("B", "new");
    odj_library_refresh_menu_query_table();
    EXPECT_EQ(odj_library_menu_query_builds(), builds + 1);
}

TEST_F(LibraryTest, GenresCountEmptyButNotMissingGenres) {
    add_song("A", "t1", "House");
    add_song("A", "t2", "");
    add_song("A", "t3", "Rock 'n' Roll");
    const std::string bare = add_song("A", "t4", "House");
    ASSERT_EQ(odj_sql_exec(("DELETE FROM Catalog_Data_Entity WHERE song_entity_id = '" + bare + "'").c_str(), db()),
              ODJ_SQL_OKAY);
    odj_library_refresh_menu_query_table();
    EXPECT_EQ(odj_library_query_count_all_songs(db()), 4);
    const int n = odj_library_query_count_all_genres(db());
    ASSERT_EQ(n, 3);
    std::vector<char *> names(n + 1, nullptr);
    (void)odj_library_query_genres_menu(names.data(), db(), n);
    std::vector<std::string> got;
    for (char *s : names) {
        if (s) got.push_back(s);
        std::free(s);
    }
    EXPECT_EQ(got.size(), 3u);
    EXPECT_EQ(odj_library_query_count_songs_in_genre(db(), "Rock 'n' Roll"), 1);
    odj_library_menu_row_t *rows[1] = {};
    (void)odj_library_query_genre_menu(rows, "Rock 'n' Roll", 1, db());
    EXPECT_EQ(titles(rows, 1), std::vector<std::string>{"t3"});
    // A list sized for fewer genres than exist is filled only that far.
    char *one[2] = {nullptr, nullptr};
    (void)odj_library_query_genres_menu(one, db(), 1);
    EXPECT_NE(one[0], nullptr);
    EXPECT_EQ(one[1], nullptr);
    std::free(one[0]);
}

// Untagged songs store an empty genre, which is a genre of its own for the count and the list;
// only a song without a catalog row (a NULL genre) has none. The list names exactly what the
// count counts, so a caller that sizes the list by the count fills every slot.
TEST_F(LibraryTest, TheGenreCountAndTheGenreListAgreeOnEmptyAndMissingGenres) {
    constexpr const char *kNoCatalog = nullptr;
    const struct {
        const char *library;
        std::vector<const char *> genres;
        std::vector<std::string> listed;
    } cases[] = {
        {"only empty genres", {"", ""}, {""}},
        {"only songs without a catalog", {kNoCatalog, kNoCatalog}, {}},
        {"empty and missing", {"", kNoCatalog}, {""}},
        {"empty and named", {"Techno", "", "Techno"}, {"", "Techno"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.library);
        ASSERT_EQ(odj_sql_exec("DELETE FROM Song_Entity; DELETE FROM Catalog_Data_Entity;", db()), ODJ_SQL_OKAY);
        for (const char *genre : c.genres) {
            const std::string id = add_song("A", "t", genre ? genre : "");
            if (genre) continue;
            ASSERT_EQ(odj_sql_exec_bound(db(), "DELETE FROM Catalog_Data_Entity WHERE song_entity_id = ?", id.c_str()),
                      ODJ_SQL_OKAY);
        }
        odj_library_refresh_menu_query_table();
        const int n = odj_library_query_count_all_genres(db());
        EXPECT_EQ(n, int(c.listed.size()));
        std::vector<char *> names(c.listed.size() + 1, nullptr);
        (void)odj_library_query_genres_menu(names.data(), db(), int(names.size()));
        std::vector<std::string> got;
        for (char *name : names) {
            if (name) got.push_back(name);
            std::free(name);
        }
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.listed);
    }
}

TEST_F(LibraryTest, KeyMenuListsTheSongsOfOneKey) {
    add_song("A", "c1", "House", 120, ODJ_LIBRARY_KEY_C);
    add_song("A", "am", "House", 120, ODJ_LIBRARY_KEY_AM);
    add_song("A", "c2", "House", 120, ODJ_LIBRARY_KEY_C);
    odj_library_refresh_menu_query_table();
    EXPECT_EQ(odj_library_query_count_songs_in_key(db(), ODJ_LIBRARY_KEY_C), 2);
    odj_library_menu_row_t *rows[2] = {};
    (void)odj_library_query_key_menu(rows, ODJ_LIBRARY_KEY_C, 2, db());
    EXPECT_EQ(titles(rows, 2), (std::vector<std::string>{"c1", "c2"}));
}

TEST_F(LibraryTest, KeyMenuKeysNameOneKeysSongsInTableOrderWithTheirErrorFlags) {
    // Songs of C among others, the middle one with an error.
    const struct {
        const char *title;
        odj_library_key_t key;
        bool error;
    } songs[] = {
        {"c1", ODJ_LIBRARY_KEY_C, false}, {"am", ODJ_LIBRARY_KEY_AM, false}, {"c2", ODJ_LIBRARY_KEY_C, true},
        {"g", ODJ_LIBRARY_KEY_G, true},   {"c3", ODJ_LIBRARY_KEY_C, false},
    };
    for (const auto &song : songs) {
        const std::string id = add_song("A", song.title, "House", 120, song.key);
        ASSERT_EQ(odj_sql_exec_bound(db(), "UPDATE Song_Entity SET has_error = ? WHERE entity_id = ?", song.error, id),
                  ODJ_SQL_OKAY);
    }
    odj_library_refresh_menu_query_table();
    const std::vector<std::string> want_titles = {"c1", "c2", "c3"};
    const std::vector<bool> want_errors = {false, true, false};
    // The whole rows of the key come in the same order.
    odj_library_menu_row_t *rows[3] = {};
    ASSERT_EQ(odj_library_query_key_menu(rows, ODJ_LIBRARY_KEY_C, 3, db()), ODJ_ERROR_LIBRARY_QUERY_OKAY);
    EXPECT_EQ(titles(rows, 3), want_titles);
    // A count short of the key's songs gives the first of them; a larger one all of them.
    for (int count = 1; count <= 4; ++count) {
        SCOPED_TRACE(count);
        std::vector<odj_library_menu_key_t> keys(size_t(count), odj_library_menu_key_t{-1, -1.0f, false});
        int filled = -1;
        ASSERT_EQ(odj_library_query_key_menu_keys(keys.data(), ODJ_LIBRARY_KEY_C, count, &filled, db()),
                  ODJ_ERROR_LIBRARY_QUERY_OKAY);
        ASSERT_EQ(filled, std::min(count, 3));
        for (int i = 0; i < filled; ++i) {
            odj_library_menu_row_t *row = odj_library_query_menu_row(keys[size_t(i)].key, db());
            ASSERT_NE(row, nullptr) << i;
            EXPECT_EQ(row->title, want_titles[size_t(i)]) << i;
            EXPECT_EQ(row->key, ODJ_LIBRARY_KEY_C) << i;
            EXPECT_EQ(keys[size_t(i)].has_error, bool(want_errors[size_t(i)])) << i;
            odj_library_free_menu_row(row);
        }
        // Slots past the songs are left as they were.
        for (int i = filled; i < count; ++i) EXPECT_EQ(keys[size_t(i)].key, -1) << i;
    }
    // A key without songs, and nowhere to put any, fill nothing.
    odj_library_menu_key_t one{-1, 0.0f, false};
    int filled = -1;
    EXPECT_EQ(odj_library_query_key_menu_keys(&one, ODJ_LIBRARY_KEY_DB, 1, &filled, db()),
              ODJ_ERROR_LIBRARY_QUERY_OKAY);
    EXPECT_EQ(filled, 0);
    EXPECT_EQ(one.key, -1);
    filled = -1;
    EXPECT_EQ(odj_library_query_key_menu_keys(&one, ODJ_LIBRARY_KEY_C, 0, &filled, db()), ODJ_ERROR_LIBRARY_QUERY_OKAY);
    EXPECT_EQ(filled, 0);
    EXPECT_EQ(one.key, -1);
    filled = -1;
    EXPECT_EQ(odj_library_query_key_menu_keys(nullptr, ODJ_LIBRARY_KEY_C, 3, &filled, db()),
              ODJ_ERROR_LIBRARY_QUERY_OKAY);
    EXPECT_EQ(filled, 0);
}

TEST_F(LibraryTest, DuplicateTestMatchesATitleWithQuoteAndPercentOnlyItself) {
    add_song("It's Me", "50% Off");
    odj_library_song_t *probe = odj_library_create_file_import_song_graph("/x.mp3");
    struct case_t {
        const char *artist;
        const char *title;
        bool match;
    };
    const case_t cases[] = {
        {"It's Me", "50% Off", true}, {"it's me", "50% OFF", true},  // letter case does not tell songs apart
        {"It's Me", "50%", false},    {"It's Me", "50_ Off", false}, {"It's Me", "%", false}, {"%", "%", false},
    };
    for (const case_t &c : cases) {
        strcpy(probe->catalog->artist, c.artist);
        strcpy(probe->catalog->title, c.title);
        char match[ODJ_LIBRARY_ID_SIZE] = "";
        EXPECT_EQ(odj_library_query_import_song_match(probe, match, db()), c.match) << c.artist << " / " << c.title;
    }
    // and a song titled with a wildcard is not matched by one with text in its place
    add_song("X", "a%c");
    strcpy(probe->catalog->artist, "X");
    strcpy(probe->catalog->title, "abc");
    EXPECT_FALSE(odj_library_query_import_song_match(probe, nullptr, db()));
    odj_library_free_song_graph(probe);
}

TEST_F(LibraryTest, BrowseTableHoldsEverySongEvenWithoutDataRows) {
    add_song("A", "full");
    odj_library_song_t *bare = odj_library_create_song_dto();
    (void)odj_library_store_song(bare, db());
    odj_library_free_song_dto(bare);
    odj_library_refresh_menu_query_table();
    EXPECT_EQ(odj_library_query_count_all_songs(db()), 2);
    EXPECT_EQ(odj_library_count_songs_in_db(db()), 2);
    // A rebuild replaces the table rather than adding to it.
    odj_library_refresh_menu_query_table();
    EXPECT_EQ(odj_library_query_count_all_songs(db()), 2);
}

TEST_F(LibraryTest, EveryListGivesARowsTextsWholeInASmallRow) {
    // Texts at and past the old fixed fields' size, a missing and an empty artist, quotes, and a
    // song with an error, all of one genre and key so that every list holds them.
    const std::string long_artist = "It's \"quoted\" " + std::string(600, 'a');
    const struct {
        std::string artist;  // "-": none
        std::string title;
        bool has_error;
        int error_flags;
    } songs[] = {
        {"", std::string(255, 'T'), false, 0},
        {long_artist, std::string(1500, 't') + "'s end", true, 5},
        {"-", "Short", false, 0},
    };
    const char *genre = "Rock 'n' Roll";
    std::vector<std::string> ids;
    for (const auto &song : songs) {
        const std::string id = add_song(song.artist == "-" ? nullptr : "", "", genre, 120, ODJ_LIBRARY_KEY_C);
        ASSERT_EQ(
            odj_sql_exec_bound(db(), "UPDATE Catalog_Data_Entity SET title = ?, artist = ? WHERE song_entity_id = ?",
                               song.title, song.artist, id),
            ODJ_SQL_OKAY);
        if (song.artist == "-") {
            ASSERT_EQ(
                odj_sql_exec_bound(db(), "UPDATE Catalog_Data_Entity SET artist = NULL WHERE song_entity_id = ?", id),
                ODJ_SQL_OKAY);
        }
        ASSERT_EQ(odj_sql_exec_bound(db(), "UPDATE Song_Entity SET has_error = ?, error_flags = ? WHERE entity_id = ?",
                                     int(song.has_error), song.error_flags, id),
                  ODJ_SQL_OKAY);
        ids.push_back(id);
    }
    odj_library_refresh_menu_query_table();
    const int n = int(ids.size());

    using rows_t = std::vector<odj_library_menu_row_t *>;
    auto from_array = [&](auto query) {
        rows_t rows(size_t(n), nullptr);
        query(rows.data());
        return rows;
    };
    const struct {
        const char *name;
        bool has_genre;
        std::function<rows_t()> fetch;
    } lists[] = {
        {"artist", false,
         [&] {
             odj_library_menu_row_t *head = nullptr;
             (void)odj_library_query_artist_menu(&head, db());
             rows_t rows;
             for (odj_library_menu_row_t *r = head; r; r = r->next) rows.push_back(r);
             return rows;
         }},
        {"bpm", true,
         [&] { return from_array([&](auto **rows) { (void)odj_library_query_bpm_menu(rows, n, db()); }); }},
        {"genre", true,
         [&] { return from_array([&](auto **rows) { (void)odj_library_query_genre_menu(rows, genre, n, db()); }); }},
        {"key", true,
         [&] {
             return from_array(
                 [&](auto **rows) { (void)odj_library_query_key_menu(rows, ODJ_LIBRARY_KEY_C, n, db()); });
         }},
        {"playlist", true,
         [&] {
             odj_library_playlist_t *p = odj_library_create_playlist_dto();
             for (const std::string &id : ids) {
                 odj_library_menu_row_t fields{};
                 std::snprintf(fields.song_entity_id, sizeof fields.song_entity_id, "%s", id.c_str());
                 odj_library_playlist_append_row(p, &fields);
             }
             EXPECT_EQ(odj_library_store_playlist(nullptr, p, db()), ODJ_ERROR_OKAY);
             odj_library_playlist_t *fetched = odj_library_make_playlist_dto_for_table_name(p->table_name, db());
             odj_library_free_playlist_dto(p, true);
             rows_t rows;
             if (!fetched) return rows;
             // Each row is its own allocation: the list may be taken apart and freed row by row.
             for (odj_library_menu_row_t *r = fetched->row_head; r; r = r->next) rows.push_back(r);
             odj_library_free_playlist_dto(fetched, false);
             return rows;
         }},
    };
    for (const auto &list : lists) {
        SCOPED_TRACE(list.name);
        rows_t rows = list.fetch();
        int found = 0;
        for (odj_library_menu_row_t *row : rows) {
            ASSERT_NE(row, nullptr);
            ASSERT_NE(row->artist, nullptr);
            ASSERT_NE(row->title, nullptr);
            ASSERT_NE(row->genre, nullptr);
            ASSERT_NE(row->filepath, nullptr);
            if (row->is_section) continue;
            const size_t i = size_t(std::find(ids.begin(), ids.end(), row->song_entity_id) - ids.begin());
            ASSERT_LT(i, ids.size());
            ++found;
            const auto &song = songs[i];
            EXPECT_EQ(row->artist, song.artist == "-" ? "" : song.artist);
            EXPECT_EQ(row->title, song.title);
            EXPECT_EQ(row->genre, std::string(list.has_genre ? genre : ""));
            EXPECT_EQ(row->has_error, song.has_error);
            EXPECT_EQ(row->error_flags, song.error_flags);
            // A song of short texts takes a small row, not fixed fields sized for the longest.
            if (song.title == "Short") {
                EXPECT_LT(malloc_usable_size(row), 256u);
            }
        }
        EXPECT_EQ(found, n);
        for (odj_library_menu_row_t *row : rows) odj_library_free_menu_row(row);
    }
}

TEST_F(LibraryTest, TheBrowseTableIsRebuiltOnlyWhenTheSongsMayHaveChanged) {
    add_song("A", "a1");
    const std::string b = add_song("B", "b1");
    odj_library_refresh_menu_query_table();
    ASSERT_EQ(odj_library_query_count_all_songs(db()), 2);
    // Nothing written since: the table stays as it is (a rebuild would write every row again).
    const sqlite3_int64 written = sqlite3_total_changes64(db());
    odj_library_refresh_menu_query_table();
    EXPECT_EQ(sqlite3_total_changes64(db()), written);
    EXPECT_EQ(odj_library_query_count_all_songs(db()), 2);

    // Every way the songs can change is seen by the next refresh.
    const std::string path = sqlite3_db_filename(db(), "main");
    auto elsewhere = [&](const std::string &sql) {
        sqlite3 *other = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(other, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(other);
    };
    const struct {
        const char *how;
        std::function<void()> change;
        int songs;
    } changes[] = {
        {"stored on this connection", [&] { add_song("C", "c1"); }, 3},
        {"written on another connection", [&] { elsewhere("DELETE FROM Song_Entity WHERE entity_id = '" + b + "'"); },
         2},
        {"written while the library was closed",
         [&] {
             ASSERT_EQ(odj_library_close_db(), ODJ_HEALTH_STATUS_OKAY);
             elsewhere("DELETE FROM Song_Entity");
             ASSERT_EQ(odj_library_open_db(), ODJ_HEALTH_STATUS_OKAY);
         },
         0},
    };
    for (const auto &c : changes) {
        SCOPED_TRACE(c.how);
        c.change();
        odj_library_refresh_menu_query_table();
        EXPECT_EQ(odj_library_query_count_all_songs(db()), c.songs);
    }
}

namespace {

// The browse table's rows in its order, each value quoted with its type (120 and 120.0 differ).
std::vector<std::string> browse_rows(sqlite3 *db) {
    std::vector<std::string> rows;
    odj_sql_stmt_ptr stmt(odj_sql_prep_row_stepper(
        "SELECT quote(song_entity_id), quote(artist), quote(title), quote(genre), quote(year), quote(filepath), "
        "quote(bpm), quote(key), quote(has_error), quote(error_flags) FROM Menu_Query ORDER BY rowid",
        db));
    while (stmt && sqlite3_step(stmt.get()) == SQLITE_ROW) {
        std::string row;
        for (int c = 0; c < 10; ++c) row += odj_sql_column_text(stmt.get(), c) + "|";
        rows.push_back(row);
    }
    return rows;
}

}  // namespace

// After a change the refresh rewrites only the rows of the songs the change touched, and the table
// it leaves is the one a whole build gives: the same rows, in the same order, values of the same
// types. Changes it cannot place exactly (a song moved within its table, rows outgrowing their
// place) still end in that table.
TEST_F(LibraryTest, ARefreshAfterAChangeGivesWhatAWholeBuildGivesWritingOnlyTheSongsTouched) {
    constexpr int kSongs = 20;
    std::vector<std::string> ids;
    for (int i = 0; i < kSongs; ++i) {
        const std::string n = std::to_string(i);
        ids.push_back(add_song(("Artist " + std::to_string(i % 4)).c_str(), ("t" + n).c_str(),
                               i % 3 ? "House" : "Techno", 100.0f + float(i % 5),
                               i % 2 ? ODJ_LIBRARY_KEY_C : ODJ_LIBRARY_KEY_AM));
    }
    auto exec = [&](const std::string &sql) { ASSERT_EQ(odj_sql_exec(sql.c_str(), db()), ODJ_SQL_OKAY) << sql; };
    auto of = [&](const char *sql, int song) {
        std::string text = sql;
        text.replace(text.find('?'), 1, "'" + ids[size_t(song)] + "'");
        return text;
    };
    // A song's catalog row again, under a new id: the song then has two.
    auto second_catalog = [&](int song) {
        exec(
            of("INSERT INTO Catalog_Data_Entity SELECT entity_id || 'b', song_entity_id, data_source_entity_id, "
               "'second', artist, album, label, genre, year, error FROM Catalog_Data_Entity WHERE song_entity_id = ?",
               song));
    };
    constexpr int kAnyRows = -1;  // placed by a whole build: only the result is checked
    const struct {
        const char *change;
        std::function<void()> make;
        int songs_touched;  // the refresh writes at most four rows a song touched: old, new, its note
    } cases[] = {
        {"a title edited",
         [&] { exec(of("UPDATE Catalog_Data_Entity SET title = 'edited' WHERE song_entity_id = ?", 3)); }, 1},
        {"a BPM and key set",
         [&] { exec(of("UPDATE Performance_Data_Entity SET bpm = 99.5, key = 7 WHERE song_entity_id = ?", 4)); }, 1},
        {"a BPM stored as text",
         [&] { exec(of("UPDATE Performance_Data_Entity SET bpm = 'fast' WHERE song_entity_id = ?", 6)); }, 1},
        {"a song's error flags set",
         [&] { exec(of("UPDATE Song_Entity SET has_error = 1, error_flags = 4 WHERE entity_id = ?", 5)); }, 1},
        {"a song edited and stored whole, as the song editor does",
         [&] {
             odj_library_song_t *song = odj_library_fetch_edit_song_graph(ids[8].c_str(), db());
             ASSERT_NE(song, nullptr);
             ASSERT_NE(song->catalog, nullptr);
             ASSERT_NE(song->performance, nullptr);
             std::snprintf(song->catalog->title, sizeof song->catalog->title, "retitled");
             song->performance->bpm = 131.0f;
             EXPECT_EQ(odj_library_store_song_graph(song, db()), ODJ_ERROR_OKAY);
             odj_library_free_song_graph(song);
         },
         1},
        {"a song added", [&] { add_song("New", "n1", "Disco", 128.0f); }, 1},
        {"a song removed",
         [&] {
             for (const char *table : {"Audio_Data_Entity", "Catalog_Data_Entity", "Performance_Data_Entity"})
                 exec(of((std::string("DELETE FROM ") + table + " WHERE song_entity_id = ?").c_str(), 2));
             exec(of("DELETE FROM Song_Entity WHERE entity_id = ?", 2));
         },
         1},
        {"a song's catalog row removed",
         [&] { exec(of("DELETE FROM Catalog_Data_Entity WHERE song_entity_id = ?", 7)); }, 1},
        {"a song's row stored anew, which puts it last",
         [&] {
             exec(of("CREATE TEMP TABLE kept AS SELECT * FROM Song_Entity WHERE entity_id = ?", 1));
             exec(of("DELETE FROM Song_Entity WHERE entity_id = ?", 1));
             exec("INSERT INTO Song_Entity SELECT * FROM kept; DROP TABLE kept;");
         },
         1},
        // The song stored anew is the last: its rows may grow past the end.
        {"the last song given a second catalog row", [&] { second_catalog(1); }, 1},
        {"several songs at once",
         [&] {
             exec(of("UPDATE Catalog_Data_Entity SET artist = 'Artist 0' WHERE song_entity_id = ?", 9));
             exec(of("UPDATE Catalog_Data_Entity SET genre = 'Techno' WHERE song_entity_id = ?", 10));
             exec(of("UPDATE Song_Entity SET has_error = 1 WHERE entity_id = ?", 11));
             add_song("New", "n2");
         },
         4},
        // The song whose row a REPLACE puts aside is noted too.
        {"a catalog row replaced by one of no song",
         [&] {
             exec(
                 of("INSERT OR REPLACE INTO Catalog_Data_Entity SELECT entity_id, 'nobody', data_source_entity_id, "
                    "title, artist, album, label, genre, year, error FROM Catalog_Data_Entity WHERE song_entity_id = ?",
                    18));
         },
         2},
        {"a song in the middle given a second catalog row", [&] { second_catalog(12); }, kAnyRows},
        {"a song's row moved to the front of its table",
         [&] { exec(of("UPDATE Song_Entity SET rowid = -1 WHERE entity_id = ?", 13)); }, kAnyRows},
        {"a catalog row handed to another song",
         [&] {
             exec("UPDATE Catalog_Data_Entity SET song_entity_id = '" + ids[15] + "' WHERE song_entity_id = '" +
                  ids[14] + "'");
         },
         kAnyRows},
        {"a song's id changed",
         [&] { exec(of("UPDATE Song_Entity SET entity_id = 'renamed' WHERE entity_id = ?", 16)); }, kAnyRows},
        // Nothing the rows show: nothing is written, and the menus' keys stay good.
        {"an analysis's progress", [&] { exec("UPDATE Song_Entity SET analysis_progress = 0.5"); }, 0},
        {"a change rolled back",
         [&] { exec(of("BEGIN; UPDATE Catalog_Data_Entity SET title = 'x' WHERE song_entity_id = ?; ROLLBACK;", 17)); },
         0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.change);
        odj_library_refresh_menu_query_table();
        const size_t rows_before = browse_rows(db()).size();
        c.make();
        const uint64_t builds = odj_library_menu_query_builds();
        const sqlite3_int64 before = sqlite3_total_changes64(db());
        odj_library_refresh_menu_query_table();
        const sqlite3_int64 written = sqlite3_total_changes64(db()) - before;
        const std::vector<std::string> refreshed = browse_rows(db());
        if (c.songs_touched != kAnyRows) {
            EXPECT_LE(written, 4 * c.songs_touched);
            EXPECT_LT(size_t(written), rows_before);
            EXPECT_EQ(odj_library_menu_query_builds(), builds + (c.songs_touched ? 1 : 0));
        } else {
            EXPECT_EQ(odj_library_menu_query_builds(), builds + 1);
        }
        // A connection opened anew builds the table whole.
        ASSERT_EQ(odj_library_close_db(), ODJ_HEALTH_STATUS_OKAY);
        ASSERT_EQ(odj_library_open_db(), ODJ_HEALTH_STATUS_OKAY);
        odj_library_refresh_menu_query_table();
        EXPECT_EQ(refreshed, browse_rows(db()));
    }
}
