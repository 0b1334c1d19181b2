/*
 * Runs songs and their records through the library's store, fetch, merge and delete calls and
 * checks what comes out. A typical test adds a song or builds a graph, changes its records, stores
 * it through db(), then reads it back by entity id or looks at the rows with plain SQL. Cue points
 * are stored apart from the graph, through make_cue and store_cue, under the id of a performance
 * record. The later tests repeat such steps under both SDK generations, a shared setting that
 * generation_scope changes and puts back.
 */
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "library/library_fixture.h"
#include "oxeldj/library/odj_library_cuepoint.h"
#include "oxeldj/library/odj_library_menu_query.h"
#include "oxeldj/library/odj_library_song_data.h"
#include "oxeldj/platform/odj_platform_pc.h"
#include "oxeldj/system/odj_generation.h"

namespace {

// Fills a fresh cue point whose num counts from 0. Both strings are cut to the size of their
// fields. The caller owns the result and normally hands it to store_cue, which frees it.
odj_library_cuepoint_t *make_cue(const char *performance_id, const char *name, int num, int64_t sample,
                                 bool is_loop = false, int64_t loop_len = 0) {
    odj_library_cuepoint_t *cue = odj_library_create_cuepoint_dto();
    snprintf(cue->performance_entity_id, sizeof cue->performance_entity_id, "%s", performance_id);
    snprintf(cue->name, sizeof cue->name, "%s", name);
    cue->num = num;
    cue->sample = sample;
    cue->is_loop = is_loop;
    cue->loop_len = loop_len;
    return cue;
}

// Takes ownership of the cue, so the caller must not touch it afterwards. The check is an EXPECT
// and not an ASSERT, so the cue is freed even when the store fails.
void store_cue(odj_library_cuepoint_t *cue, sqlite3 *db) {
    EXPECT_EQ(odj_library_store_cuepoint(cue, db), ODJ_HEALTH_STATUS_OKAY);
    odj_library_free_cuepoint_dto(cue);
}

}  // namespace

// Stores a graph with a distinct value in each field under test, then fetches it into a second
// object, so that the comparisons read what went through the database and not the memory that was
// filled in.
TEST_F(LibraryTest, SongGraphRoundTripsWithItsCuePoints) {
    write_file("/media/internal/music/a.wav", "RIFF");
    const odj_library_song_graph_ptr song(odj_library_create_file_import_song_graph("/media/internal/music/a.wav"));
    ASSERT_NE(song, nullptr);
    EXPECT_FALSE(song->has_error);
    // The apostrophe, the percent sign and, below, the double quotes have a meaning in SQL or in
    // format strings. They must come back as plain characters.
    strcpy(song->catalog->title, "Don't Stop 100%");
    strcpy(song->catalog->artist, "O'Neil \"DJ\"");
    strcpy(song->catalog->genre, "Drum n' Bass");
    song->catalog->year = 1999;
    song->audio->av_sample_rate = 44100;
    song->audio->duration_pcm = 3000000000LL;  // past 32 bits; stored whole
    song->audio->duration_sec = 180.5;
    song->performance->bpm = 128.5f;
    song->performance->key = ODJ_LIBRARY_KEY_FSM;
    song->performance->has_beat_grid = true;
    song->performance->beat_grid_start_sample = 1234;
    song->analysis_state = ODJ_LIBRARY_ANALYSIS_STATE_IDLE;
    ASSERT_EQ(odj_library_store_song_graph(song.get(), db()), ODJ_ERROR_OKAY);
    EXPECT_FALSE(song->has_db_error);
    const std::string perf_id = song->performance->entity_id;
    // Cue points are stored after the graph, as rows of their own that point at its performance
    // record by id.
    store_cue(make_cue(perf_id.c_str(), "Drop", 0, 44100), db());
    store_cue(make_cue(perf_id.c_str(), "", 3, 88200, true, 22050), db());

    // Loading takes two steps: the first fetch finds the song by id, and the playback fetch then
    // fills in its records and cue points in place.
    const odj_library_song_graph_ptr loaded(odj_library_fetch_song_dto_for_entity_id(song->entity_id, db()));
    ASSERT_NE(loaded, nullptr);
    odj_library_fetch_playback_song_graph(loaded.get(), db());
    ASSERT_TRUE(loaded->audio && loaded->catalog && loaded->curation && loaded->performance);
    EXPECT_STREQ(loaded->catalog->title, "Don't Stop 100%");
    EXPECT_STREQ(loaded->catalog->artist, "O'Neil \"DJ\"");
    EXPECT_STREQ(loaded->catalog->genre, "Drum n' Bass");
    EXPECT_EQ(loaded->catalog->year, 1999);
    EXPECT_STREQ(loaded->audio->filepath, "/media/internal/music/a.wav");
    EXPECT_EQ(loaded->audio->av_sample_rate, 44100);
    EXPECT_DOUBLE_EQ(loaded->audio->duration_sec, 180.5);
    EXPECT_EQ(loaded->audio->duration_pcm, 3000000000LL);
    EXPECT_STREQ(loaded->audio->song_entity_id, song->entity_id);
    EXPECT_STREQ(loaded->curation->parent_entity_id, song->entity_id);
    EXPECT_FLOAT_EQ(loaded->performance->bpm, 128.5f);
    EXPECT_EQ(loaded->performance->key, ODJ_LIBRARY_KEY_FSM);
    EXPECT_TRUE(loaded->performance->has_beat_grid);
    EXPECT_EQ(loaded->performance->beat_grid_start_sample, 1234);
    EXPECT_EQ(loaded->analysis_state.load(), ODJ_LIBRARY_ANALYSIS_STATE_IDLE);
    // This must be an ASSERT, since the next two lines index the array at 0 and 1.
    ASSERT_EQ(loaded->performance->cuepoint_count, 2);
    const odj_library_cuepoint_t *drop = loaded->performance->cuepoints[0];
    const odj_library_cuepoint_t *loop = loaded->performance->cuepoints[1];
    // The test relies on no order among the loaded cue points. If the first one is not number 0,
    // the two pointers trade places.
    if (drop->num != 0) std::swap(drop, loop);
    EXPECT_STREQ(drop->name, "Drop");
    EXPECT_EQ(drop->sample, 44100);
    EXPECT_STREQ(loop->name, "4");  // unnamed cue 3 is named by its number from 1
    EXPECT_TRUE(loop->is_loop);
    EXPECT_EQ(loop->loop_len, 22050);
}

// Both stores use the same audio object and so the same entity id. The second must therefore
// overwrite the row of the first and not add another.
TEST_F(LibraryTest, StoringTwiceKeepsOneRowWithTheSecondValues) {
    odj_library_audio_t *audio = odj_library_create_audio_dto();
    strcpy(audio->filepath, "/first");
    ASSERT_EQ(odj_library_store_audio(audio, db()), ODJ_HEALTH_STATUS_OKAY);
    strcpy(audio->filepath, "/second");
    ASSERT_EQ(odj_library_store_audio(audio, db()), ODJ_HEALTH_STATUS_OKAY);
    EXPECT_EQ(count("select count(*) from Audio_Data_Entity"), 1);
    EXPECT_EQ(scalar("select filepath from Audio_Data_Entity"), "/second");
    odj_library_free_audio_dto(audio);
}

TEST_F(LibraryTest, MissingFileMarksTheSongUnplayable) {
    const odj_library_song_graph_ptr song(odj_library_create_file_import_song_graph("/media/internal/music/gone.mp3"));
    EXPECT_TRUE(song->has_error);
    // The value 8 is bit 3 alone (1 << 3), one of the flags that keep a song from playing.
    EXPECT_EQ(song->error_flags, 8);
    EXPECT_FALSE(odj_library_song_can_play(song.get()));
}

// The flags count only while has_error is set: {false, 8} plays and {true, 8} does not. With it
// set, 1, 2, 8 and 32 each stop playback, while 4, 16 and 0x100 do not. The value 20 is 4 + 16,
// two harmless flags together, and still plays.
TEST(LibrarySongRules, CanPlayDependsOnTheFlagsThatMatter) {
    struct case_t {
        bool has_error;
        int flags;
        bool can_play;
    };
    const case_t cases[] = {
        {false, 0, true}, {true, 4, true},  {true, 16, true},  {true, 20, true}, {true, 1, false},
        {true, 2, false}, {true, 8, false}, {true, 32, false}, {false, 8, true}, {true, 0x100, true},
    };
    for (const case_t &c : cases) {
        odj_library_song_t song{};
        song.has_error = c.has_error;
        song.error_flags = c.flags;
        EXPECT_EQ(odj_library_song_can_play(&song), c.can_play) << c.has_error << " " << c.flags;
    }
    // The second argument is a bit number, not a mask: flags of 8 have bit 3 set, so 3 is found
    // and 2 is not. The number 35 gets the same answer as 3, and 35 is 32 + 3.
    odj_library_song_t song{};
    song.error_flags = 8;
    EXPECT_TRUE(odj_library_song_has_error_flag(&song, 35));
    EXPECT_TRUE(odj_library_song_has_error_flag(&song, 3));
    EXPECT_FALSE(odj_library_song_has_error_flag(&song, 2));
}

TEST(LibrarySongRules, RawPcmIsFfmpegsPcmRange) {
    odj_library_audio_t audio{};
    // 0x10805 and 0x10806 sit on either side of the upper edge, so the last codec inside the range
    // counts as raw and the next one does not. The value 86 lies below the range.
    const std::pair<int, bool> cases[] = {
        {0x10000, true}, {0x10805, true}, {0x10806, false}, {0x15001, false}, {86, false}};
    for (auto [codec, raw] : cases) {
        audio.av_codec_id = codec;
        EXPECT_EQ(odj_library_audio_is_raw_pcm(&audio), raw) << codec;
    }
}

// A graph is stored whole or not at all: whichever record fails, no row of it is left, and a song
// the store would have rewritten keeps every row it had.
TEST_F(LibraryTest, GraphStoreIsWholeOrNothing) {
    // The list serves twice: each table in turn is the one that refuses the write, and after each
    // failed insert all five are counted.
    const char *tables[] = {"Audio_Data_Entity", "Catalog_Data_Entity", "Curation_Data_Entity",
                            "Performance_Data_Entity", "Song_Entity"};
    for (const char *broken : tables) {
        SCOPED_TRACE(broken);
        // Every pass starts from empty tables, because the counts of 1 below hold only for the
        // single song this pass adds.
        ASSERT_EQ(odj_sql_exec("DELETE FROM Song_Entity; DELETE FROM Audio_Data_Entity; DELETE FROM "
                               "Catalog_Data_Entity; DELETE FROM Curation_Data_Entity; DELETE FROM "
                               "Performance_Data_Entity;",
                               db()),
                  ODJ_SQL_OKAY);
        // This song is already stored, so storing its edited graph again updates rows. That is why
        // the first trigger fires on UPDATE.
        const std::string id = add_song("Artist", "Before");
        odj_library_song_graph_ptr song(odj_library_fetch_edit_song_graph(id.c_str(), db()));
        ASSERT_TRUE(song && song->catalog && song->performance);
        std::snprintf(song->catalog->title, sizeof song->catalog->title, "After");
        song->performance->bpm = 90;
        // A trigger stands for the disk that fails this one table's write.
        const std::string trigger = std::string("CREATE TEMP TRIGGER refuse BEFORE UPDATE ON main.") + broken +
                                    " BEGIN SELECT RAISE(ABORT, 'refused'); END;";
        // A temporary trigger belongs to this connection and is not written into the library's own
        // schema. RAISE(ABORT) undoes only the statement that fired it, so rows written earlier by
        // the same graph store go back only if the store itself rolls them back.
        ASSERT_EQ(odj_sql_exec(trigger.c_str(), db()), ODJ_SQL_OKAY);
        EXPECT_EQ(odj_library_store_song_graph(song.get(), db()), ODJ_ERROR_LIBRARY_DB_ERROR);
        EXPECT_TRUE(song->has_db_error);
        // The trigger has to go before the next one is created, since both are named refuse and
        // the creation has no IF NOT EXISTS.
        ASSERT_EQ(odj_sql_exec("DROP TRIGGER refuse", db()), ODJ_SQL_OKAY);
        // Title and bpm are in different tables, and both are checked whichever table refused.
        // With Performance_Data_Entity broken, for example, a title of "After" would show that the
        // catalog write had been kept.
        EXPECT_EQ(scalar("select title from Catalog_Data_Entity"), "Before");
        EXPECT_EQ(scalar("select bpm from Performance_Data_Entity"), "120.0");
        EXPECT_EQ(count("select count(*) from Song_Entity"), 1);

        // A new song whose table fails leaves no row at all.
        const odj_library_song_graph_ptr fresh(odj_library_create_file_import_song_graph("/nowhere.mp3"));
        // The fresh graph has no rows yet, so its store inserts, and the refusal has to sit on
        // INSERT this time.
        const std::string insert_trigger = std::string("CREATE TEMP TRIGGER refuse BEFORE INSERT ON main.") + broken +
                                           " BEGIN SELECT RAISE(ABORT, 'refused'); END;";
        ASSERT_EQ(odj_sql_exec(insert_trigger.c_str(), db()), ODJ_SQL_OKAY);
        EXPECT_EQ(odj_library_store_song_graph(fresh.get(), db()), ODJ_ERROR_LIBRARY_DB_ERROR);
        ASSERT_EQ(odj_sql_exec("DROP TRIGGER refuse", db()), ODJ_SQL_OKAY);
        // The one row in each table is that of the first song. A count of 2 would be a leftover of
        // the failed graph.
        for (const char *table : tables) EXPECT_EQ(count(std::string("select count(*) from ") + table), 1) << table;
    }
}

// With the audio row gone, the delete still removes the catalog record but leaves the song row
// behind. The second half deletes a complete graph, whose song row does go.
TEST_F(LibraryTest, DeletingAGraphWithoutAudioKeepsTheSongRow) {
    const std::string id = add_song("A", "Song");
    ASSERT_EQ(odj_sql_exec("DELETE FROM Audio_Data_Entity", db()), ODJ_SQL_OKAY);
    odj_library_song_graph_ptr song(odj_library_fetch_edit_song_graph(id.c_str(), db()));
    ASSERT_NE(song, nullptr);
    // A missing record does not make the fetch return null: the graph comes back with has_db_error
    // set, so callers have to look at the flag as well as the pointer.
    EXPECT_TRUE(song->has_db_error);
    (void)odj_library_delete_song_graph(song.get(), db());
    EXPECT_EQ(count("select count(*) from Song_Entity"), 1);
    EXPECT_EQ(count("select count(*) from Catalog_Data_Entity"), 0);

    const std::string whole = add_song("B", "Other");
    song.reset(odj_library_fetch_edit_song_graph(whole.c_str(), db()));
    (void)odj_library_delete_song_graph(song.get(), db());
    // Two songs were in the table before this delete. The one left is the row that the first
    // delete kept.
    EXPECT_EQ(count("select count(*) from Song_Entity"), 1);
}

// One song is stored, so a string taken as SQL or as a pattern could match it and return
// something. The last string has the 32 characters of an id but uses capital letters. A null id is
// answered with null as well.
TEST_F(LibraryTest, IdsFromOutsideAreCheckedBeforeAnyQuery) {
    add_song("A", "Song");
    for (const char *bad : {"x' OR '1'='1", "%", "", "0123456789ABCDEF0123456789ABCDEF"}) {
        EXPECT_EQ(odj_library_fetch_song_dto_for_entity_id(bad, db()), nullptr) << bad;
        EXPECT_EQ(odj_library_fetch_edit_song_graph(bad, db()), nullptr) << bad;
        EXPECT_FALSE(odj_library_query_song_eid_exists(bad, db())) << bad;
    }
    EXPECT_EQ(odj_library_fetch_song_dto_for_entity_id(nullptr, db()), nullptr);
    EXPECT_EQ(count("select count(*) from Song_Entity"), 1);
}

// Two graphs made without any input must not share an id, or storing the second would overwrite
// the first. Within each graph the records have to carry the id of their own song; the curation
// record holds it in parent_entity_id, the other two in song_entity_id.
TEST_F(LibraryTest, EveryCollectionGraphTakesAFreshEntityId) {
    const odj_library_song_graph_ptr first(odj_library_create_rb_xml_import_song_graph());
    const odj_library_song_graph_ptr second(odj_library_create_rb_xml_import_song_graph());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    for (const odj_library_song_t *song : {first.get(), second.get()}) {
        EXPECT_TRUE(odj_library_is_entity_id(song->entity_id));
        EXPECT_STREQ(song->catalog->song_entity_id, song->entity_id);
        EXPECT_STREQ(song->curation->parent_entity_id, song->entity_id);
        EXPECT_STREQ(song->performance->song_entity_id, song->entity_id);
        EXPECT_FALSE(song->has_error);
    }
    EXPECT_STRNE(first->entity_id, second->entity_id);
}

// Both calls give the new graph the id of the existing song, so that storing it rewrites the old
// rows. They differ in whose values win: the merge brings in the stored artist and 126 bpm, while
// the replacement keeps "File Artist" and 90.
TEST_F(LibraryTest, MergeTakesOverTheExistingSongAndItsEdits) {
    const std::string existing = add_song("Edited Artist", "Edited Title", "Techno", 126.0f, ODJ_LIBRARY_KEY_AM);
    // The merge has to come first. Its store leaves the edited values in the rows, whereas the
    // replacement writes the file's values over them, and a merge after that would find nothing of
    // the edits.
    for (bool merge : {true, false}) {
        const odj_library_song_graph_ptr song(odj_library_create_file_import_song_graph("/x.mp3"));
        strcpy(song->catalog->artist, "File Artist");
        song->performance->bpm = 90.0f;
        if (merge) {
            odj_library_merge_song_with_entity_id(song.get(), existing.c_str(), db());
        } else {
            odj_library_replace_entity_id_with_song(song.get(), existing.c_str(), db());
        }
        EXPECT_EQ(song->entity_id, existing);
        EXPECT_EQ(song->audio->song_entity_id, existing);
        // The song also names its current catalog record by id, and this link has to follow when
        // the ids change.
        EXPECT_STREQ(song->current_catalog_entity_id, song->catalog->entity_id);
        EXPECT_STREQ(song->catalog->artist, merge ? "Edited Artist" : "File Artist");
        EXPECT_FLOAT_EQ(song->performance->bpm, merge ? 126.0f : 90.0f);
        EXPECT_EQ(odj_library_store_song_graph(song.get(), db()), ODJ_ERROR_OKAY);
        EXPECT_EQ(count("select count(*) from Song_Entity"), 1);
        // A count of 2 would mean that the catalog record was stored under a new id beside the old
        // row.
        EXPECT_EQ(count("select count(*) from Catalog_Data_Entity"), 1);
    }
}

TEST_F(LibraryTest, CuePointQueriesStayWithinTheirPerformance) {
    const std::string id = add_song("A", "One");
    const odj_library_song_graph_ptr song(odj_library_fetch_edit_song_graph(id.c_str(), db()));
    ASSERT_NE(song->performance, nullptr);
    // The pointer reaches into the song's performance record, so it is valid only while song is
    // alive.
    const char *perf = song->performance->entity_id;
    for (int i = 0; i < 3; ++i) store_cue(make_cue(perf, "c", i, i * 100), db());
    // This cue belongs to a performance id that no song here uses. It must stay out of the counts
    // and survive the removal below.
    store_cue(make_cue("ffffffffffffffffffffffffffffffff", "other", 0, 5), db());

    EXPECT_EQ(odj_library_query_count_cuepoints_for_song(song.get(), db()), 3);
    char *ids[3] = {};
    // Room for two ids is offered although three cues exist. The query fills two slots, still
    // reports success and leaves the third null.
    EXPECT_EQ(odj_library_query_cuepoints_for_song(song.get(), ids, 2, db()), ODJ_ERROR_LIBRARY_QUERY_OKAY);
    EXPECT_NE(ids[0], nullptr);
    EXPECT_NE(ids[1], nullptr);
    EXPECT_EQ(ids[2], nullptr);
    // The id strings belong to the caller. Freeing the third entry does no harm, as free accepts
    // null.
    for (char *s : ids) std::free(s);

    EXPECT_EQ(odj_library_remove_cuepoints_for_performance_eid(perf), ODJ_ERROR_OKAY);
    EXPECT_EQ(odj_library_query_count_cuepoints_for_song(song.get(), db()), 0);
    // The row left is the cue of the other performance.
    EXPECT_EQ(count("select count(*) from Cuepoint_Entity"), 1);
    // A string that is not an id is refused with an error, and the count after it shows that no
    // row was removed.
    EXPECT_NE(odj_library_remove_cuepoints_for_performance_eid("' OR 1=1 --"), ODJ_ERROR_OKAY);
    EXPECT_EQ(count("select count(*) from Cuepoint_Entity"), 1);
}

// The fetches differ in which records they attach, and callers have to expect null for the rest:
// the migration fetch brings neither curation nor performance, the menu fetch no curation. An
// absent record of this kind is not a database error.
TEST_F(LibraryTest, FetchVariantsLoadTheirRecords) {
    const std::string id = add_song("A", "Song");
    struct case_t {
        const char *name;
        std::function<odj_library_song_t *()> fetch;
        bool audio, catalog, curation, performance;
    };
    const case_t cases[] = {
        {"file import", [&] { return odj_library_fetch_file_import_song_graph(id.c_str(), db()); }, true, true, true,
         true},
        {"edit", [&] { return odj_library_fetch_edit_song_graph(id.c_str(), db()); }, true, true, true, true},
        {"migration", [&] { return odj_library_fetch_migration_song_graph(id.c_str(), db()); }, true, true, false,
         false},
        {"menu",
         [&] {
             // The menu fetch returns no song of its own. It fills one that was fetched before, so
             // the two calls are wrapped to fit the case table.
             odj_library_song_t *s = odj_library_fetch_song_dto_for_entity_id(id.c_str(), db());
             odj_library_fetch_menu_song_graph(s, db());
             return s;
         },
         true, true, false, true},
    };
    for (const case_t &c : cases) {
        const odj_library_song_graph_ptr song(c.fetch());
        ASSERT_NE(song, nullptr) << c.name;
        EXPECT_EQ(song->audio != nullptr, c.audio) << c.name;
        EXPECT_EQ(song->catalog != nullptr, c.catalog) << c.name;
        EXPECT_EQ(song->curation != nullptr, c.curation) << c.name;
        EXPECT_EQ(song->performance != nullptr, c.performance) << c.name;
        EXPECT_FALSE(song->has_db_error) << c.name;
    }
    // This is checked before the unknown id is tried, so it covers the complete fetches alone:
    // none of them may have claimed the error marker.
    EXPECT_EQ(odj_error_state()->marker.load(), ODJ_ERROR_MARKER_UNCLAIMED);
    // The id is well formed but belongs to no song, and that gives null and not an empty graph.
    EXPECT_EQ(odj_library_fetch_file_import_song_graph("ffffffffffffffffffffffffffffffff", db()), nullptr);
}

// A damaged or foreign database may hold any number where an enum belongs: such a value reads as
// the enum's "none", through every fetch that reads it.
TEST_F(LibraryTest, OutOfRangeEnumColumnsReadAsNone) {
    const std::string id = add_song("A", "Song", "House", 120.0f, ODJ_LIBRARY_KEY_C);
    // -1 calls for a lower bound as well as an upper one. The low 32 bits of 1LL << 40 are all
    // zero, so a value cut to 32 bits before the range check would pass as 0.
    for (long long bad : {99LL, 26LL, -1LL, 1LL << 40}) {
        SCOPED_TRACE(bad);
        ASSERT_EQ(odj_sql_exec_bound(db(), "UPDATE Song_Entity SET analysis_state = ?", bad), ODJ_SQL_OKAY);
        ASSERT_EQ(odj_sql_exec_bound(db(), "UPDATE Performance_Data_Entity SET key = ?", bad), ODJ_SQL_OKAY);
        odj_library_song_t *song = odj_library_fetch_edit_song_graph(id.c_str(), db());
        ASSERT_NE(song, nullptr);
        ASSERT_NE(song->performance, nullptr);
        EXPECT_EQ(song->analysis_state.load(), ODJ_LIBRARY_ANALYSIS_STATE_NONE);
        EXPECT_EQ(song->performance->key, ODJ_LIBRARY_KEY_NONE);
        odj_library_free_song_graph(song);

        // The merge reads the key by another path. The graph starts with the key G so that the
        // NONE expected afterwards must have come from the damaged row.
        odj_library_song_t *merged = odj_library_create_file_import_song_graph("/x.mp3");
        merged->performance->key = ODJ_LIBRARY_KEY_G;
        odj_library_merge_song_with_entity_id(merged, id.c_str(), db());
        EXPECT_EQ(merged->performance->key, ODJ_LIBRARY_KEY_NONE);
        odj_library_free_song_graph(merged);
    }
}

// ---- What the earlier generation stores and reads differently ----------------------------------------

namespace {

// Runs the rest of the scope in `generation`, and in the current one after it.
class generation_scope {
public:
    // The generation is set for the whole program, not for one connection. The destructor restores
    // it even when an ASSERT leaves the test early, so that later tests do not run in the wrong
    // one.
    explicit generation_scope(odj_sdk_generation_t generation) { odj_set_sdk_generation(generation); }
    // The end of the scope sets the current generation, not the one found at the start, so an
    // inner scope would also end an outer one.
    ~generation_scope() { odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT); }
    // A copy would run the destructor a second time and could switch the generation back too
    // early.
    generation_scope(const generation_scope &) = delete;
    generation_scope &operator=(const generation_scope &) = delete;
};

const char *name_of(odj_sdk_generation_t generation) {
    return generation == ODJ_SDK_GEN_EARLIER ? "earlier" : "current";
}

// Counts the recorded platform commands that contain "sync", each comparison adding 0 or 1. The
// total covers everything recorded so far, so callers compare it before and after a step.
int sync_count() {
    int n = 0;
    for (const std::string &c : odj_platform_recorded_commands()) n += c.find("sync") != std::string::npos;
    return n;
}

}  // namespace

// The earlier rows number the analysis states without SKIP, so its IDLE is 6; each generation reads
// back what it stores, and a number it does not use reads as NONE.
TEST_F(LibraryTest, AnalysisStatesAreNumberedByTheGeneration) {
    const std::string id = add_song("A", "Song");
    struct case_t {
        odj_sdk_generation_t generation;
        odj_library_analysis_state_t state;
        int row;                            // what the row holds for it
        odj_library_analysis_state_t read;  // and what that row reads back as
    };
    // In the last case the state does not survive: the earlier generation stores SKIP as 6, the
    // number it uses for IDLE, and so reads it back as IDLE.
    const case_t cases[] = {
        {ODJ_SDK_GEN_CURRENT, ODJ_LIBRARY_ANALYSIS_STATE_DONE, 5, ODJ_LIBRARY_ANALYSIS_STATE_DONE},
        {ODJ_SDK_GEN_CURRENT, ODJ_LIBRARY_ANALYSIS_STATE_SKIP, 6, ODJ_LIBRARY_ANALYSIS_STATE_SKIP},
        {ODJ_SDK_GEN_CURRENT, ODJ_LIBRARY_ANALYSIS_STATE_IDLE, 7, ODJ_LIBRARY_ANALYSIS_STATE_IDLE},
        {ODJ_SDK_GEN_EARLIER, ODJ_LIBRARY_ANALYSIS_STATE_DONE, 5, ODJ_LIBRARY_ANALYSIS_STATE_DONE},
        {ODJ_SDK_GEN_EARLIER, ODJ_LIBRARY_ANALYSIS_STATE_IDLE, 6, ODJ_LIBRARY_ANALYSIS_STATE_IDLE},
        {ODJ_SDK_GEN_EARLIER, ODJ_LIBRARY_ANALYSIS_STATE_SKIP, 6, ODJ_LIBRARY_ANALYSIS_STATE_IDLE},
    };
    for (const case_t &c : cases) {
        SCOPED_TRACE(testing::Message() << name_of(c.generation) << " state " << int(c.state));
        const generation_scope in(c.generation);
        const odj_library_song_graph_ptr song(odj_library_fetch_song_dto_for_entity_id(id.c_str(), db()));
        ASSERT_NE(song, nullptr);
        song->analysis_state = c.state;
        ASSERT_EQ(odj_library_store_song(song.get(), db()), ODJ_HEALTH_STATUS_OKAY);
        // The helper count returns the first number of any query, here the raw column. This works
        // because the table holds a single song.
        EXPECT_EQ(count("select analysis_state from Song_Entity"), c.row);
        const odj_library_song_graph_ptr read(odj_library_fetch_song_dto_for_entity_id(id.c_str(), db()));
        EXPECT_EQ(read->analysis_state.load(), c.read);
    }
    // A row numbered past the earlier states (a current IDLE) is none of them.
    ASSERT_EQ(odj_sql_exec("UPDATE Song_Entity SET analysis_state = 7", db()), ODJ_SQL_OKAY);
    // The row was changed by plain SQL, outside any scope; only this read runs in the earlier
    // generation.
    const generation_scope in(ODJ_SDK_GEN_EARLIER);
    const odj_library_song_graph_ptr read(odj_library_fetch_song_dto_for_entity_id(id.c_str(), db()));
    EXPECT_EQ(read->analysis_state.load(), ODJ_LIBRARY_ANALYSIS_STATE_NONE);
}

// A graph store that fails stores nothing in either generation; the current one marks the graph's
// database error, the earlier one the song's own error (with no flag, so the song still plays). Only
// the current generation flushes and syncs after a stored graph.
TEST_F(LibraryTest, GraphStoreMarksAndFlushesByTheGeneration) {
    // The file must exist. A missing one would set has_error on import, and the error could then
    // not be traced to the failed store.
    write_file("/media/internal/music/a.wav", "RIFF");
    struct case_t {
        odj_sdk_generation_t generation;
        bool has_db_error;
        bool has_error;
        bool syncs;
    };
    const case_t cases[] = {
        {ODJ_SDK_GEN_CURRENT, true, false, true},
        {ODJ_SDK_GEN_EARLIER, false, true, false},
    };
    for (const case_t &c : cases) {
        SCOPED_TRACE(name_of(c.generation));
        const generation_scope in(c.generation);
        const odj_library_song_graph_ptr song(odj_library_create_file_import_song_graph("/media/internal/music/a.wav"));
        ASSERT_FALSE(song->has_error);
        ASSERT_EQ(odj_sql_exec("CREATE TEMP TRIGGER refuse BEFORE INSERT ON main.Song_Entity BEGIN SELECT "
                               "RAISE(ABORT, 'refused'); END;",
                               db()),
                  ODJ_SQL_OKAY);
        EXPECT_EQ(odj_library_store_song_graph(song.get(), db()), ODJ_ERROR_LIBRARY_DB_ERROR);
        ASSERT_EQ(odj_sql_exec("DROP TRIGGER refuse", db()), ODJ_SQL_OKAY);
        EXPECT_EQ(song->has_db_error, c.has_db_error);
        EXPECT_EQ(song->has_error, c.has_error);
        EXPECT_EQ(song->error_flags, 0);
        EXPECT_TRUE(odj_library_song_can_play(song.get()));
        // The count is limited to this song's id because the second pass finds the rows that the
        // first pass stored successfully.
        EXPECT_EQ(count("select count(*) from Audio_Data_Entity where song_entity_id = '" +
                        std::string(song->entity_id) + "'"),
                  0)
            << "nothing of the graph";

        const odj_library_song_graph_ptr fresh(
            odj_library_create_file_import_song_graph("/media/internal/music/a.wav"));
        // Taken right before the successful store, so that commands recorded earlier do not count
        // towards it.
        const int before = sync_count();
        EXPECT_EQ(odj_library_store_song_graph(fresh.get(), db()), ODJ_ERROR_OKAY);
        EXPECT_EQ(sync_count() > before, c.syncs);
        EXPECT_EQ(count("select count(*) from Song_Entity where entity_id = '" + std::string(fresh->entity_id) + "'"),
                  1);
    }
}

// A deck's fetch attaches the song's cue points in the current generation only.
TEST_F(LibraryTest, PlaybackFetchLoadsCuePointsByTheGeneration) {
    const std::string id = add_song("A", "Song");
    {
        // The cues are stored in the current generation, before any scope begins, so both cases
        // look at the same two rows.
        const odj_library_song_graph_ptr song(odj_library_fetch_edit_song_graph(id.c_str(), db()));
        ASSERT_NE(song->performance, nullptr);
        store_cue(make_cue(song->performance->entity_id, "Drop", 0, 44100), db());
        store_cue(make_cue(song->performance->entity_id, "Out", 1, 88200), db());
    }
    struct case_t {
        odj_sdk_generation_t generation;
        int cuepoints;
    };
    for (const case_t &c : {case_t{ODJ_SDK_GEN_CURRENT, 2}, case_t{ODJ_SDK_GEN_EARLIER, 0}}) {
        SCOPED_TRACE(name_of(c.generation));
        const generation_scope in(c.generation);
        const odj_library_song_graph_ptr song(odj_library_fetch_song_dto_for_entity_id(id.c_str(), db()));
        odj_library_fetch_playback_song_graph(song.get(), db());
        ASSERT_NE(song->performance, nullptr);
        EXPECT_EQ(song->performance->cuepoint_count, c.cuepoints);
        // With no cue points loaded the array itself is null, so code that reads it must go by the
        // count.
        EXPECT_EQ(song->performance->cuepoints != nullptr, c.cuepoints > 0);
        EXPECT_EQ(odj_library_query_count_cuepoints_for_song(song.get(), db()), 2) << "the rows are there";
    }
}

// The earlier cue point rows have no number: its store leaves it out, so it stores into its own
// tables (which have none) and into a library made with the number alike; its fetch reads every
// value in its place in both, and an unnamed cue keeps its empty name. The current rows are numbered,
// and an unnamed cue is named by its number from 1.
TEST_F(LibraryTest, CuePointRowsFollowTheGeneration) {
    struct case_t {
        odj_sdk_generation_t generation;
        bool numbered_table;  // the table has the num column
        const char *name;
        const char *read_name;
        int read_num;
    };
    const case_t cases[] = {
        {ODJ_SDK_GEN_CURRENT, true, "", "4", 3}, {ODJ_SDK_GEN_CURRENT, true, "Drop", "Drop", 3},
        {ODJ_SDK_GEN_EARLIER, false, "", "", 0}, {ODJ_SDK_GEN_EARLIER, false, "Drop", "Drop", 0},
        {ODJ_SDK_GEN_EARLIER, true, "", "", 0},  {ODJ_SDK_GEN_EARLIER, true, "Drop", "Drop", 0},
    };
    // The two layouts differ only in num, which stands between name and sample. A fetch that went
    // by fixed positions would be off by one column from there on in one of them, taking num for
    // the sample, for example.
    const std::string numbered =
        "CREATE TABLE Cuepoint_Entity (entity_id TEXT NOT NULL, performance_entity_id TEXT, name TEXT, num INT, "
        "sample INT, is_loop INT, loop_len INT, PRIMARY KEY(entity_id))";
    const std::string unnumbered =
        "CREATE TABLE Cuepoint_Entity (entity_id TEXT NOT NULL, performance_entity_id TEXT, name TEXT, sample INT, "
        "is_loop INT, loop_len INT, PRIMARY KEY(entity_id))";
    // An id in the right form is enough here, as the test stores no performance record for it.
    const std::string perf(32, 'a');
    for (const case_t &c : cases) {
        SCOPED_TRACE(testing::Message() << name_of(c.generation) << (c.numbered_table ? " numbered" : " unnumbered")
                                        << " '" << c.name << "'");
        ASSERT_EQ(odj_sql_exec("DROP TABLE Cuepoint_Entity", db()), ODJ_SQL_OKAY);
        ASSERT_EQ(odj_sql_exec((c.numbered_table ? numbered : unnumbered).c_str(), db()), ODJ_SQL_OKAY);
        const generation_scope in(c.generation);
        // Every case passes the number 3. Where the row does not keep it, it reads back as 0;
        // where it does, an empty name comes back as "4", that is 3 + 1.
        odj_library_cuepoint_t *cue = make_cue(perf.c_str(), c.name, 3, 88200, true, 22050);
        // The id is copied first because store_cue frees the cue.
        const std::string id = cue->entity_id;
        store_cue(cue, db());
        // Looks at the columns by name, apart from the fetch, so that a store and a fetch which
        // mix up the same two columns cannot hide each other.
        EXPECT_EQ(count("select count(*) from Cuepoint_Entity where sample = 88200 and loop_len = 22050"), 1);

        odj_library_cuepoint_t *read = odj_library_fetch_cuepoint_dto_for_entity_id(id.c_str(), db());
        ASSERT_NE(read, nullptr);
        EXPECT_STREQ(read->performance_entity_id, perf.c_str());
        EXPECT_STREQ(read->name, c.read_name);
        EXPECT_EQ(read->num, c.read_num);
        EXPECT_EQ(read->sample, 88200);
        EXPECT_TRUE(read->is_loop);
        EXPECT_EQ(read->loop_len, 22050);
        odj_library_free_cuepoint_dto(read);
    }
}
