/*
 * Runs the song, artist and genre queries against two small libraries in one database, checking
 * both what they return and which SQL they run. The fixture fills the libraries, and two helpers
 * turn the C arrays a query fills into string vectors, freeing the contents and checking a guard
 * slot past the limit. The earlier tests cover matching, limits and malformed ids without creating
 * the query indexes. The last two create them: one compares a text dump of the answers from before
 * and after, so its baseline has to come first, and the other traces the statements SQLite runs
 * and searches them for index names.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "gen2_library_fixture.h"
#include "oxeldj/gen2/library/odj_library_query.h"
#include "oxeldj/library/odj_library_song.h"

namespace gen2_library_query {
namespace {

using namespace odj_gen2;
using gen2_library_test::Gen2LibraryTest;

// Library A holds every song below but the last two, which only library B holds.
struct song_row {
    const char *title;
    const char *artist;  // NULL: no artist
    const char *genre;   // NULL: no genre
};
// The rows are picked so that treating a name as a LIKE pattern would show: "A_B" would also match
// "AxB", and "100%" would also match "1000". Two spellings of one artist and genre separate the
// case-blind song lookups from the lists, which keep spellings apart.
constexpr song_row library_a_songs[] = {
    {"One More", "Daft Punk", "House"}, {"Around", "daft punk", "house"}, {"Disco Song", "Don't Stop", "Disco"},
    {"Full", "100%", "Techno"},         {"Thousand", "1000", "Techno"},   {"Under", "A_B", "Ambient"},
    {"Ex", "AxB", "Ambient"},           {"Slash", "AC\\DC", "Rock"},      {"Nameless", nullptr, "Jazz"},
    {"Genreless", "Nobody", nullptr},
};
// "Daft Punk" is in both libraries, so a query that forgot to restrict itself to one library would
// return "Elsewhere" among library A's songs.
constexpr song_row library_b_songs[] = {
    {"Elsewhere", "Daft Punk", "House"},
    {"Only There", "Elsewhere Only", "Pop"},
};

class Gen2LibraryQueryTest : public Gen2LibraryTest {
protected:
    // The ids returned by add_library are kept, since they are what the tests pass to the queries
    // to choose a library. Library A gets ten songs and library B two, a difference the index
    // tests rely on.
    void SetUp() override {
        Gen2LibraryTest::SetUp();
        library_a = add_library("Library 0");
        library_b = add_library("Library 1");
        for (const song_row &s : library_a_songs) add_song(library_a, s.title, s.artist, s.genre);
        for (const song_row &s : library_b_songs) add_song(library_b, s.title, s.artist, s.genre);
    }

    // The titles of the songs the query gives (at most `limit`), sorted; the graphs are freed.
    template <typename Query>
    std::vector<std::string> titles(Query query, const char *library, const char *name, int limit = 16) {
        // One slot more than the query is told about. It starts as null and has to stay null,
        // which shows that the query respects the limit.
        std::vector<odj_library_song_t *> songs(limit + 1, nullptr);
        EXPECT_EQ(query(library, name, songs.data(), limit, db()), ODJ_ERROR_LIBRARY_QUERY_OKAY);
        EXPECT_EQ(songs[limit], nullptr) << "a slot past the count was written";
        std::vector<std::string> found;
        for (odj_library_song_t *song : songs) {
            if (!song) continue;
            // A whole menu graph: the catalog, audio and performance records are loaded.
            EXPECT_NE(song->audio, nullptr);
            EXPECT_NE(song->performance, nullptr);
            // The title is copied into a std::string here because the graph that holds it is freed
            // on the next line.
            found.push_back(song->catalog ? song->catalog->title : "(no catalog)");
            odj_library_free_song_graph(song);
        }
        // Sorting makes the comparison independent of the order in which the query returns songs,
        // so expected titles must be listed in sorted order too.
        std::sort(found.begin(), found.end());
        return found;
    }

    // The names the list query gives for `limit` slots, in order; the strings are freed. Slots the
    // query leaves alone read as "(untouched)".
    template <typename Query>
    std::vector<std::string> names(Query query, const char *library, int limit) {
        // The marker is recognised by its address, not its text, which tells a slot the query left
        // alone from one it set to NULL or to a string. It is a writable array because the slots
        // are plain char pointers.
        static char untouched[] = "(untouched)";
        // As in titles, the extra last slot is a guard. With a limit of 0 it is the only slot, so
        // data() still points at real storage.
        std::vector<char *> slots(limit + 1, untouched);
        EXPECT_EQ(query(library, slots.data(), limit, db()), ODJ_ERROR_LIBRARY_QUERY_OKAY);
        EXPECT_EQ(slots[limit], untouched) << "a slot past the count was written";
        std::vector<std::string> listed;
        for (int i = 0; i < limit; ++i) {
            listed.push_back(slots[i] ? slots[i] : "(NULL)");
            // The marker is static storage and must not reach free. A NULL slot may, since free
            // ignores it.
            if (slots[i] != untouched) std::free(slots[i]);
        }
        return listed;
    }

    std::string library_a, library_b;
};

// The names of library A, in the lists' order (byte order: case and spelling kept apart).
std::vector<std::string> expected_artists() {
    std::vector<std::string> v = {"Daft Punk", "daft punk", "Don't Stop", "100%",  "1000",
                                  "A_B",       "AxB",       "AC\\DC",     "Nobody"};
    // Byte order puts digits before capitals and capitals before small letters: "100%" comes
    // before "1000" because '%' is 0x25 and '0' is 0x30, and "daft punk" comes last.
    std::sort(v.begin(), v.end());
    return v;
}
std::vector<std::string> expected_genres() {
    std::vector<std::string> v = {"House", "house", "Disco", "Techno", "Ambient", "Rock", "Jazz"};
    std::sort(v.begin(), v.end());
    return v;
}

// One name to look up and the titles it should find in library A. The titles must be sorted to
// match what the titles helper returns, and their number doubles as the expected count.
struct match_case {
    const char *name;
    std::vector<std::string> titles;
};

TEST_F(Gen2LibraryQueryTest, SongsByArtistMatchTheNameLiterallyIgnoringCase) {
    const match_case cases[] = {
        {"Daft Punk", {"Around", "One More"}},  // both spellings, not library B's song
        {"daft punk", {"Around", "One More"}},
        {"DAFT PUNK", {"Around", "One More"}},
        {"Don't Stop", {"Disco Song"}},
        {"100%", {"Full"}},
        {"1000", {"Thousand"}},
        {"A_B", {"Under"}},
        {"AxB", {"Ex"}},
        {"AC\\DC", {"Slash"}},
        {"%", {}},
        {"_", {}},
        {"Daft%", {}},
        {"", {}},
        {"Elsewhere Only", {}},  // library B's artist
    };
    for (const match_case &c : cases) {
        EXPECT_EQ(titles(odj_library_query_songs_by_artist, library_a.c_str(), c.name), c.titles) << c.name;
        // The count query has to agree with the song query for the same name, including 0 for the
        // wildcards and the empty name.
        EXPECT_EQ(odj_library_query_count_songs_by_artist(library_a.c_str(), c.name, db()), int(c.titles.size()))
            << c.name;
    }
}

TEST_F(Gen2LibraryQueryTest, SongsInGenreMatchTheNameLiterallyIgnoringCase) {
    const match_case cases[] = {
        {"house", {"Around", "One More"}},
        {"Techno", {"Full", "Thousand"}},
        {"Pop", {}},  // library B's genre
        {"%", {}},
    };
    for (const match_case &c : cases) {
        EXPECT_EQ(titles(odj_library_query_songs_in_genre, library_a.c_str(), c.name), c.titles) << c.name;
    }
}

// Library A's ten songs give nine artists, as one has none and the two spellings of Daft Punk
// count separately. Nine songs have a genre, but Techno and Ambient occur twice, which leaves
// seven names. The count is used as the limit for the list, the way a caller would size its array.
TEST_F(Gen2LibraryQueryTest, ListsHoldEveryNamedArtistAndGenreOfTheLibraryOnly) {
    const int artists = odj_library_query_count_all_artists(library_a.c_str(), db());
    EXPECT_EQ(artists, int(expected_artists().size()));
    EXPECT_EQ(names(odj_library_query_all_artists, library_a.c_str(), artists), expected_artists());
    const int genres = odj_library_query_count_all_genres(library_a.c_str(), db());
    EXPECT_EQ(genres, int(expected_genres().size()));
    EXPECT_EQ(names(odj_library_query_all_genres, library_a.c_str(), genres), expected_genres());
    EXPECT_EQ(odj_library_query_count_all_artists(library_b.c_str(), db()), 2);
    // Every member counts, named or not.
    EXPECT_EQ(odj_library_query_count_songs(library_a.c_str(), db()), int(std::size(library_a_songs)));
    // Songs are counted as members of the library, so A gives 10 even though one song lacks an
    // artist and another a genre.
    EXPECT_EQ(odj_library_query_count_songs(library_b.c_str(), db()), int(std::size(library_b_songs)));
}

TEST_F(Gen2LibraryQueryTest, ListsFillAtMostTheSlotsAskedFor) {
    const std::vector<std::string> all = expected_artists();
    const int n = int(all.size());
    // With nine artists and eight slots the list is cut at its end, so "daft punk" is the name
    // left out.
    EXPECT_EQ(names(odj_library_query_all_artists, library_a.c_str(), n - 1),
              std::vector<std::string>(all.begin(), all.end() - 1));
    std::vector<std::string> more = all;
    more.push_back("(untouched)");
    // With ten slots the tenth is left as the caller had it and is not set to NULL.
    EXPECT_EQ(names(odj_library_query_all_artists, library_a.c_str(), n + 1), more);
    EXPECT_EQ(names(odj_library_query_all_artists, library_a.c_str(), 0), std::vector<std::string>{});
    // Two songs match, but only one slot is offered. Which of them comes back is left open, so
    // just the number is checked.
    EXPECT_EQ(titles(odj_library_query_songs_by_artist, library_a.c_str(), "Daft Punk", 1).size(), 1u);
}

TEST_F(Gen2LibraryQueryTest, IdsThatAreNotEntityIdsFindNothing) {
    // The same id in capitals: ids are matched exactly, unlike artist and genre names.
    const std::string upper = [&] {
        std::string s = library_a;
        std::transform(s.begin(), s.end(), s.begin(), ::toupper);
        return s;
    }();
    const std::string unknown(32, 'a');
    // Besides the empty and upper-case ids, these are one character too long, one too short, and
    // of the right length but ending in a letter that is no hex digit.
    const std::string cases[] = {
        "", upper, library_a + "0", library_a.substr(0, 31), library_a.substr(0, 31) + "g",
        // Would name both libraries' members if it reached the statement's text.
        library_a + "\" UNION SELECT entity_id FROM \"Song_Links_" + library_b,
        unknown,  // the form of an id, but no such library
    };
    // A bad id is not an error to the caller: the helpers still expect the OKAY code, with counts
    // of 0 and the caller's slots left unwritten.
    for (const std::string &id : cases) {
        EXPECT_EQ(odj_library_query_count_songs(id.c_str(), db()), 0) << id;
        EXPECT_EQ(odj_library_query_count_all_artists(id.c_str(), db()), 0) << id;
        EXPECT_EQ(odj_library_query_count_all_genres(id.c_str(), db()), 0) << id;
        EXPECT_EQ(odj_library_query_count_songs_by_artist(id.c_str(), "Daft Punk", db()), 0) << id;
        EXPECT_EQ(names(odj_library_query_all_artists, id.c_str(), 2),
                  (std::vector<std::string>{"(untouched)", "(untouched)"}))
            << id;
        EXPECT_EQ(names(odj_library_query_all_genres, id.c_str(), 2),
                  (std::vector<std::string>{"(untouched)", "(untouched)"}))
            << id;
        EXPECT_EQ(titles(odj_library_query_songs_by_artist, id.c_str(), "Daft Punk"), std::vector<std::string>{}) << id;
    }
    // A null library id is handled like the malformed ones, giving nothing found instead of a
    // crash.
    EXPECT_EQ(odj_library_query_count_all_artists(nullptr, db()), 0);
    EXPECT_EQ(odj_library_query_count_songs(nullptr, db()), 0);
    EXPECT_EQ(titles(odj_library_query_songs_by_artist, nullptr, "Daft Punk"), std::vector<std::string>{});
}

// "Nameless" is stored with a NULL artist. Neither a null nor an empty name may find it, so songs
// without an artist cannot be looked up this way.
TEST_F(Gen2LibraryQueryTest, NoArtistIsNoName) {
    EXPECT_EQ(titles(odj_library_query_songs_by_artist, library_a.c_str(), nullptr), std::vector<std::string>{});
    EXPECT_EQ(odj_library_query_count_songs_by_artist(library_a.c_str(), nullptr, db()), 0);
    EXPECT_EQ(odj_library_query_count_songs_by_artist(library_a.c_str(), "", db()), 0);
}

// ---- With the indexes an open of the library makes ----------------------------------------------

// Every answer the queries give for a library, in the order given: the counts, the lists, and each
// name's songs (titles in the order of the array), for the names of both libraries and a few that
// are none.
std::string answers(sqlite3 *db, const std::string &library) {
    const char *id = library.c_str();
    std::string text;
    // Appends one line such as "artists 2: [Daft Punk] [Elsewhere Only] [-]" for library B. The
    // list query is offered one slot more than the count, so a list longer than its count would
    // show a name where the "-" belongs.
    auto add_list = [&](const char *what, int count, auto query) {
        text += std::string(what) + " " + std::to_string(count) + ":";
        std::vector<char *> names(size_t(count) + 1, nullptr);
        EXPECT_EQ(query(id, names.data(), count + 1, db), ODJ_ERROR_LIBRARY_QUERY_OKAY);
        for (char *name : names) {
            text += std::string(" [") + (name ? name : "-") + "]";
            std::free(name);
        }
        text += "\n";
    };
    add_list("artists", odj_library_query_count_all_artists(id, db), odj_library_query_all_artists);
    add_list("genres", odj_library_query_count_all_genres(id, db), odj_library_query_all_genres);
    std::vector<const char *> names = {"DAFT PUNK", "A_B", "AC\\DC", "%", "", "Nobody", "no such artist"};
    // This also adds the null artist of "Nameless", which the loop below has to skip because a
    // std::string cannot be built from a null pointer.
    for (const song_row &s : library_a_songs) names.push_back(s.artist);
    for (const song_row &s : library_b_songs) names.push_back(s.artist);
    for (const char *name : names) {
        if (!name) continue;
        std::vector<odj_library_song_t *> songs(16, nullptr);
        EXPECT_EQ(odj_library_query_songs_by_artist(id, name, songs.data(), int(songs.size()), db),
                  ODJ_ERROR_LIBRARY_QUERY_OKAY);
        text += std::string("by [") + name + "] " +
                std::to_string(odj_library_query_count_songs_by_artist(id, name, db)) + ":";
        // Titles are appended in array order, without sorting, so a mere change of order between
        // two dumps makes them differ.
        for (odj_library_song_t *song : songs) {
            if (!song) continue;
            text += std::string(" ") + (song->catalog ? song->catalog->title : "(no catalog)");
            odj_library_free_song_graph(song);
        }
        text += "\n";
    }
    return text;
}

// The statements run while `call` runs, as prepared.
template <typename Call>
std::vector<std::string> statements_run(sqlite3 *db, Call call) {
    std::vector<std::string> run;
    // A lambda without captures converts to the plain function pointer SQLite wants, so the vector
    // travels through the context argument. For this event the third argument is the prepared
    // statement, and sqlite3_sql gives its text with the parameters still unbound.
    auto trace = [](unsigned, void *context, void *stmt, void *) -> int {
        static_cast<std::vector<std::string> *>(context)->push_back(sqlite3_sql(static_cast<sqlite3_stmt *>(stmt)));
        return 0;
    };
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, trace, &run);
    call();
    // Tracing has to end before the function returns, because the callback writes into the local
    // vector.
    sqlite3_trace_v2(db, 0, nullptr, nullptr);
    return run;
}

// Plain substring search. An empty text would be found in any statement, so cases that expect no
// index need a check of their own.
bool any_names(const std::vector<std::string> &statements, const std::string &text) {
    return std::any_of(statements.begin(), statements.end(),
                       [&](const std::string &s) { return s.find(text) != std::string::npos; });
}

// Library A holds most of the songs, so its lists step from name to name; library B holds few and
// is gone through member by member. Either way the answers are those of the member-led statements
// a library without the indexes runs, in the same order.
TEST_F(Gen2LibraryQueryTest, TheIndexesChangeNoAnswer) {
    const std::string before_a = answers(db(), library_a), before_b = answers(db(), library_b);
    odj_library_create_query_indexes(db());
    EXPECT_EQ(answers(db(), library_a), before_a);
    EXPECT_EQ(answers(db(), library_b), before_b);
    // Two equally empty dumps would compare equal, so this makes sure the baseline holds real
    // answers: "daft punk" finds two songs, one for each spelling.
    EXPECT_NE(before_a.find("by [daft punk] 2:"), std::string::npos) << before_a;
}

TEST_F(Gen2LibraryQueryTest, WithTheIndexesTheQueriesAreLedByThem) {
    odj_library_create_query_indexes(db());
    const char *a = library_a.c_str(), *b = library_b.c_str();
    char *names[16] = {};
    odj_library_song_t *songs[16] = {};
    auto free_all = [&] {
        // Exchanging each pointer for null clears the shared arrays between cases, so nothing is
        // freed twice and the next query starts with empty slots.
        for (char *&n : names) std::free(std::exchange(n, nullptr));
        for (odj_library_song_t *&s : songs) odj_library_free_song_graph(std::exchange(s, nullptr));
    };
    struct case_t {
        const char *what;
        std::function<void()> call;
        const char *index;  // the index the statement run names; empty: member by member
    };
    // The space ending each index name matters: without it "Catalog_Data_Entity_artist" would also
    // be found inside "Catalog_Data_Entity_artist_nocase". SQLite refuses to prepare a statement
    // whose INDEXED BY index it cannot use, so a statement that ran with the clause did use that
    // index.
    const case_t cases[] = {
        {"artists of A", [&] { (void)odj_library_query_all_artists(a, names, 16, db()); },
         "INDEXED BY Catalog_Data_Entity_artist "},
        {"artist count of A", [&] { (void)odj_library_query_count_all_artists(a, db()); },
         "INDEXED BY Catalog_Data_Entity_artist "},
        {"genres of A", [&] { (void)odj_library_query_all_genres(a, names, 16, db()); },
         "INDEXED BY Catalog_Data_Entity_genre "},
        {"an artist's songs in A", [&] { (void)odj_library_query_songs_by_artist(a, "Daft Punk", songs, 16, db()); },
         "INDEXED BY Catalog_Data_Entity_artist_nocase "},
        {"an artist's song count in A", [&] { (void)odj_library_query_count_songs_by_artist(a, "Daft Punk", db()); },
         "INDEXED BY Catalog_Data_Entity_artist_nocase "},
        {"an artist's songs in B", [&] { (void)odj_library_query_songs_by_artist(b, "Daft Punk", songs, 16, db()); },
         "INDEXED BY Catalog_Data_Entity_artist_nocase "},
        {"artists of B", [&] { (void)odj_library_query_all_artists(b, names, 16, db()); }, ""},
        {"genres of B", [&] { (void)odj_library_query_all_genres(b, names, 16, db()); }, ""},
    };
    for (const case_t &c : cases) {
        const std::vector<std::string> run = statements_run(db(), c.call);
        free_all();
        if (*c.index) {
            // A call may run several statements, so it is enough that one of them names the index.
            EXPECT_TRUE(any_names(run, c.index)) << c.what;
        } else {
            // For the small library both halves are needed: no statement may force an index, and
            // one must select through the library's own Song_Links_ table.
            EXPECT_FALSE(any_names(run, "INDEXED BY")) << c.what;
            EXPECT_TRUE(any_names(run, "IN (SELECT entity_id FROM \"Song_Links_")) << c.what;
        }
    }
}

}  // namespace
}  // namespace gen2_library_query
