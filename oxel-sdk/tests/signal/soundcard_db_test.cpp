// The mixer preset database and the factory presets, each test in a fresh root.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "oxeldj/signal/soundcard/odj_soundcard.h"
#include "oxeldj/signal/soundcard/odj_soundcard_db.h"
#include "oxeldj/signal/soundcard/odj_soundcard_presets.h"
#include "oxeldj/system/odj_sql.h"
#include "oxeldj/system/odj_stores.h"
#include "signal/soundcard_test_support.h"
#include "support/odj_test_root.h"

namespace {

using bitmap = odj_soundcard_link_bitmap_t;

// The four factory presets, "Current" among them, each with 32 DSP rows of its own.
constexpr int kFactoryDspRows = 4 * ODJ_SOUNDCARD_DSP_CHAIN_COUNT;

// Sets one bit per listed number, so bits({2, 3}) is 4 + 8 = 12. The 1 is widened to the bitmap
// type before the shift because node numbers go up to 46, past the width of an int. An empty list
// gives 0 and a repeated number changes nothing.
bitmap bits(std::initializer_list<int> names) {
    bitmap m = 0;
    for (int n : names) m |= bitmap{1} << n;
    return m;
}

// Reaches the preset database in two ways: through the mixer's own calls and through separate
// SQLite connections to the same file. The second way shows what is really on the disk, which a
// store followed by a fetch cannot show alone. The path is looked up in odj_stores() at each open,
// so it follows the generation a test has switched to.
class SoundcardDb : public OdjRootTest {
protected:
    // The database file as another program sees it.
    struct Connection {
        // Owned by this struct and closed once by the destructor. A Connection must not be copied,
        // since both copies would close the same handle; open() returns one without a copy.
        sqlite3 *db;
        // A close that fails, fails the test. Declare statements after their Connection, so that
        // they are destroyed, and finalized, before the handle closes.
        ~Connection() { EXPECT_EQ(odj_sql_close(db), ODJ_SQL_OKAY); }
    };
    Connection open() const { return {odj_sql_open(rooted(odj_stores().soundcard_db).c_str())}; }

    // The first column of the first row, as text ("" when there is none).
    template <typename... Args>
    std::string query(const char *sql, const Args &...args) const {
        // Each query has a connection of its own, closed on return, so no open handle stays behind
        // to disturb the mixer's next call. The arguments bind to ?1, ?2 and so on, in order. SQL
        // that cannot be prepared also gives "", which then shows as a mismatch in the caller's
        // comparison.
        Connection c = open();
        odj_sql_stmt_ptr stmt = odj_sql_prepare_bound(c.db, sql, args...);
        return stmt && sqlite3_step(stmt.get()) == SQLITE_ROW ? odj_sql_column_text(stmt.get(), 0) : "";
    }
    // A table name cannot be bound as a parameter, so it is joined into the text. If the table is
    // missing, query() gives "" and std::stoi throws, which fails the test rather than passing for
    // zero rows.
    int rows(const std::string &table) const { return std::stoi(query(("SELECT count(*) FROM " + table).c_str())); }

    // Builds a factory preset in memory; nothing reaches the database until a test stores it. Each
    // call gives the preset and its chains new ids, so storing four made from the same factory
    // preset adds four Linkage rows and 4 * 32 DSP rows.
    static odj_soundcard_dto_ptr factory(odj_soundcard_factory_preset_t which) {
        odj_soundcard_dto_ptr dto = odj_soundcard_make_factory_dto(which);
        EXPECT_TRUE(dto);
        return dto;
    }
    // gtest's ASSERT macros need a function returning void, so a failed fetch is recorded here and
    // the caller carries on with the empty record.
    static odj_soundcard_dto_ptr fetched(const char *entity_id) {
        odj_soundcard_dto_ptr dto(odj_soundcard_new_empty_dto());
        EXPECT_EQ(odj_soundcard_fetch_dto(entity_id, dto.get()), ODJ_ERROR_OKAY) << entity_id;
        return dto;
    }
};

// Everything a preset stores, compared node by node and chain by chain.
void expect_same_preset(odj_soundcard_dto_t *a, odj_soundcard_dto_t *b) {
    EXPECT_STREQ(a->entity_id, b->entity_id);
    EXPECT_STREQ(a->name, b->name);
    // Goes through each node name, not just the ones a test changed, so a value stored in a
    // neighbouring column shows up as a difference on some node.
    for (int n = 0; n < ODJ_SOUNDCARD_NODE_NAME_COUNT; ++n) {
        SCOPED_TRACE("node " + std::to_string(n));
        EXPECT_EQ(odj_soundcard_dto_get_linkmap_for_node_name(a, n), odj_soundcard_dto_get_linkmap_for_node_name(b, n));
        EXPECT_EQ(odj_soundcard_dto_get_sigtype_for_node_name(a, n), odj_soundcard_dto_get_sigtype_for_node_name(b, n));
        EXPECT_EQ(odj_soundcard_dto_get_stereo_for_node_name(a, n), odj_soundcard_dto_get_stereo_for_node_name(b, n));
        EXPECT_EQ(odj_soundcard_dto_get_mute_for_node_name(a, n), odj_soundcard_dto_get_mute_for_node_name(b, n));
        EXPECT_EQ(odj_soundcard_dto_get_source_for_node_name(a, n), odj_soundcard_dto_get_source_for_node_name(b, n));
        EXPECT_EQ(odj_soundcard_dto_get_val_for_node_name(a, n), odj_soundcard_dto_get_val_for_node_name(b, n));
        EXPECT_EQ(odj_soundcard_dto_get_sync_for_node_name(a, n), odj_soundcard_dto_get_sync_for_node_name(b, n));
        odj_soundcard_dsp_dto_t *da = odj_soundcard_dto_get_dsp_for_node_name(a, n);
        odj_soundcard_dsp_dto_t *db = odj_soundcard_dto_get_dsp_for_node_name(b, n);
        // A node without a chain gives null. Two nulls are equal and pass; one null against a
        // chain is a failure. Either way the loop must move on before the pointers are used.
        if (!da || !db) {
            EXPECT_EQ(da, db);
            continue;
        }
        EXPECT_STREQ(odj_soundcard_dto_get_dsp_eid_for_node_name(a, n),
                     odj_soundcard_dto_get_dsp_eid_for_node_name(b, n));
        EXPECT_STREQ(da->entity_id, db->entity_id);
        // The comparison is exact although reals are stored to six decimals, so the tests set
        // values that six decimals hold whole, such as 0.25, -0.5 and 2.5.
        EXPECT_EQ(float(da->gain), float(db->gain));
        EXPECT_EQ(float(da->pan), float(db->pan));
        EXPECT_EQ(da->has_stages, db->has_stages);
        // The stages' `data` and `fn` and the last-block values ending in _n1 are left out on
        // purpose: they are bound or set when a record is loaded, and two equal presets hold
        // different state pointers.
        for (int s = 0; s < ODJ_SOUNDCARD_DSP_STAGE_COUNT; ++s) {
            EXPECT_EQ(da->stages[s].type, db->stages[s].type);
            EXPECT_EQ(da->stages[s].id, db->stages[s].id);
            for (int k = 0; k < ODJ_SOUNDCARD_DSP_KNOB_COUNT; ++k)
                EXPECT_EQ(float(*odj_soundcard_dsp_knob(&da->stages[s], k).value),
                          float(*odj_soundcard_dsp_knob(&db->stages[s], k).value))
                    << "stage " << s << " knob " << k;
        }
    }
}

// ---- Tables and the factory rows --------------------------------------------------------------------

TEST_F(SoundcardDb, AFreshDatabaseHoldsBothTablesAndTheFactoryPresets) {
    // Any call finds no file and makes it, as the mixer's start-up would.
    EXPECT_EQ(odj_soundcard_count_stored_records(), 4);
    // Four presets with 32 chains each make 128 DSP rows, so no chain is shared between factory
    // presets.
    EXPECT_EQ(rows("Linkage"), 4);
    EXPECT_EQ(rows("DSP"), kFactoryDspRows);
    EXPECT_EQ(query("SELECT count(*) FROM pragma_table_info('Linkage')"), "141");
    EXPECT_EQ(query("SELECT count(*) FROM pragma_table_info('DSP')"), "83");
    struct Column {
        const char *table, *name, *type, *dflt;
        int notnull, pk;
    };
    const Column columns[] = {
        {"Linkage", "entity_id", "TEXT", "", 1, 1},
        {"Linkage", "name", "TEXT", "", 1, 0},
        {"Linkage", "ana_out_0_stereo", "INT", "1", 1, 0},
        {"Linkage", "deck_1_edge_link_map", "INT", "0", 1, 0},
        {"Linkage", "clock_3_val", "REAL", "0", 1, 0},
        {"Linkage", "usb_in_1_mute", "INT", "0", 1, 0},
        {"Linkage", "cv_2_dsp_eid", "TEXT", "", 1, 0},
        {"DSP", "gain", "REAL", "1.0", 0, 0},
        {"DSP", "pan", "REAL", "0.0", 0, 0},
        {"DSP", "stg_4_id", "INT", "0", 0, 0},
        {"DSP", "stg_7_knob_7", "REAL", "0.0", 0, 0},
    };
    for (const Column &c : columns) {
        // Joins the four properties into one text so that a single query checks a column: DSP.gain
        // must read "REAL|1.0|0|0". The name notnull is quoted because it is also an SQL keyword.
        // A column that does not exist returns no row, so query() gives "" and the comparison
        // fails.
        EXPECT_EQ(query("SELECT type || '|' || ifnull(dflt_value, '') || '|' || \"notnull\" || '|' || pk "
                        "FROM pragma_table_info(?1) WHERE name=?2",
                        c.table, c.name),
                  std::string(c.type) + "|" + c.dflt + "|" + std::to_string(c.notnull) + "|" + std::to_string(c.pk))
            << c.table << "." << c.name;
    }
    // Rows are numbered as they are inserted, so sorting by rowid gives the order in which the
    // presets were written. FetchAllFillsTheSlotsInRowOrder relies on the same order.
    EXPECT_EQ(query("SELECT group_concat(name, ',') FROM (SELECT name FROM Linkage ORDER BY rowid)"),
              "Headphone DJ,Current,Booth DJ,DAWless 2x Stereo");
    // The working preset has the wiring of "Headphone DJ" and chains of its own, so saving the
    // working mixer never rewrites the factory preset.
    EXPECT_EQ(query("SELECT count(*) FROM Linkage a JOIN Linkage b ON a.main_bus_link_map = b.main_bus_link_map "
                    "AND a.deck_1_prefade_link_map = b.deck_1_prefade_link_map "
                    "WHERE a.name='Current' AND b.name='Headphone DJ'"),
              "1");
    EXPECT_EQ(
        query("SELECT count(*) FROM Linkage a JOIN Linkage b ON a.deck_1_prefade_dsp_eid = b.deck_1_prefade_dsp_eid "
              "OR a.xfade_b_dsp_eid = b.xfade_b_dsp_eid WHERE a.name='Current' AND b.name='Headphone DJ'"),
        "0");
}

TEST_F(SoundcardDb, DroppingMakesTheFactoryPresetsAnew) {
    odj_soundcard_dto_ptr mine = factory(ODJ_SOUNDCARD_FACTORY_BOOTH_DJ);
    std::strcpy(mine->name, "Mine");
    ASSERT_EQ(odj_soundcard_store_dto(mine.get()), ODJ_ERROR_OKAY);
    EXPECT_EQ(odj_soundcard_count_stored_records(), 5);
    // The stored preset has an id made for it, while the working preset has a fixed one. After the
    // drop the first must be unknown and the second present again.
    ASSERT_EQ(odj_drop_soundcard(), ODJ_ERROR_OKAY);
    EXPECT_EQ(odj_soundcard_count_stored_records(), 4);
    EXPECT_FALSE(odj_soundcard_check_dto_exists_in_db(mine->entity_id));
    EXPECT_TRUE(odj_soundcard_check_dto_exists_in_db(ODJ_SOUNDCARD_TEMP_ENTITY_ID));
    // Back at 128 rows: the stored preset's 32 chains went with it, and not just its Linkage row.
    EXPECT_EQ(rows("DSP"), kFactoryDspRows);
}

TEST_F(SoundcardDb, ADamagedOrForeignFileIsKeptAsideAndMadeAnew) {
    struct Case {
        const char *what;
        std::string content;
    };
    const Case cases[] = {
        {"not a database", std::string(4096, 'x')},
        {"an empty file", ""},
    };
    // The second case writes its content over the database the first case left, so both start from
    // a file already in place when the mixer's call opens it.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        write_file(ODJ_SOUNDCARD_DB_PATH, c.content);
        EXPECT_EQ(odj_soundcard_count_stored_records(), 4);
    }
    // Checked after both cases: the first bad file is still whole under this name, so the empty
    // file that followed did not replace it. SQLite itself takes a file of zero length as an empty
    // database.
    EXPECT_EQ(read_file(std::string(ODJ_SOUNDCARD_DB_PATH) + ".damaged-1"), std::string(4096, 'x'));

    // A file of the earlier generation, whose Linkage table lacks the USB columns.
    std::remove(rooted(ODJ_SOUNDCARD_DB_PATH).c_str());
    {
        Connection c = open();
        // Both table names are right and only the layout is wrong, so finding the tables by name
        // is not enough to accept the file. The connection closes at the end of the block, before
        // the mixer's call looks at the file.
        ASSERT_EQ(
            odj_sql_exec("CREATE TABLE Linkage (entity_id TEXT, name TEXT); CREATE TABLE DSP (entity_id TEXT)", c.db),
            ODJ_SQL_OKAY);
    }
    EXPECT_EQ(odj_soundcard_count_stored_records(), 4);
    // 141 columns in place of the two just created show that the table was built again.
    EXPECT_EQ(query("SELECT count(*) FROM pragma_table_info('Linkage')"), "141");
}

// Each generation keeps its presets in its own file, in its own layout: the earlier one's
// `Linkage` ends at the crossfader sides (no USB columns), so each of its presets has 30 chains.
TEST_F(SoundcardDb, EachGenerationMakesItsOwnTablesInItsOwnFile) {
    // The expected paths are written out instead of being read from odj_stores(), so a changed
    // path for either generation fails here.
    struct Case {
        odj_sdk_generation_t gen;
        const char *path;
        int linkage_columns;
        const char *last_column;
        int chains;
    };
    const Case cases[] = {
        {ODJ_SDK_GEN_CURRENT, "/media/internal/.system/soundcard.db", 141, "usb_in_1_mute", 32},
        {ODJ_SDK_GEN_EARLIER, "/etc/oxel_data/soundcard.db", 131, "xfade_b_dsp_eid", 30},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        // Holds until the end of this pass of the loop. It has to come before the first database
        // call, because the path, the table layout and the number of chains all follow the
        // generation.
        const odj_test::generation_scope scope(c.gen);
        ASSERT_GT(odj_soundcard_count_stored_records(), 0);
        EXPECT_TRUE(std::filesystem::exists(rooted(c.path)));
        EXPECT_EQ(query("SELECT count(*) FROM pragma_table_info('Linkage')"), std::to_string(c.linkage_columns));
        // The highest cid belongs to the last column, which shows where this generation's table
        // ends.
        EXPECT_EQ(query("SELECT name FROM pragma_table_info('Linkage') ORDER BY cid DESC LIMIT 1"), c.last_column);
        EXPECT_EQ(query("SELECT count(*) FROM pragma_table_info('DSP')"), "83");
        EXPECT_EQ(odj_soundcard_dsp_chain_count(), c.chains);
        // Works out as 4 * 32 = 128 for the current generation and 2 * 30 = 60 for the earlier
        // one, which starts with two presets.
        EXPECT_EQ(rows("DSP"), rows("Linkage") * c.chains) << "every preset has its own rows";
    }
}

// Made, stored, fetched and listed in the earlier generation's table, a preset comes back as it
// was; its USB inputs have no chain to store.
TEST_F(SoundcardDb, APresetRoundTripsThroughTheEarlierTable) {
    const odj_test::generation_scope scope(ODJ_SDK_GEN_EARLIER);
    odj_soundcard_dto_ptr made(odj_soundcard_create_dto());
    ASSERT_TRUE(made);
    // The apostrophe would end an SQL string early if the name were pasted in unescaped, so the
    // name tests the quoting along with the values.
    std::strcpy(made->name, "Gig's");
    // The maps are given by node name. The deck channels and the crossfader have other numbers in
    // this generation's table, so the values pass through a conversion on the way out and another
    // on the way back.
    made->main_bus_link_map = bits(
        {ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_2, ODJ_SOUNDCARD_NODE_NAME_RECORD_BUS, ODJ_SOUNDCARD_NODE_NAME_USB_OUT_0});
    made->deck_1_prefade_link_map = bits({ODJ_SOUNDCARD_NODE_NAME_DECK_1_POSTFADE, ODJ_SOUNDCARD_NODE_NAME_DECK_1_CUE});
    made->xfade_b_link_map = bits({ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS});
    made->ana_in_2_mute = 1;
    made->cv_3_source = 1;
    made->clock_0_val = 128.0;
    made->xfade_b_dsp.gain = 0.25f;
    made->deck_2_prefade_dsp.stages[0].type = ODJ_SOUNDCARD_DSP_STAGE_TYPE_EQ;
    made->deck_2_prefade_dsp.stages[0].id = ODJ_SOUNDCARD_DSP_STAGE_ID_EQ_3_4P;
    made->deck_2_prefade_dsp.stages[0].knob_1 = 2.5f;
    // The stage was set by hand, and expect_same_preset also compares has_stages, so this record
    // must be bound like the fetched one before the two are compared.
    odj_soundcard_put_dsp_state_for_dto(&made->deck_2_prefade_dsp);  // as a fetch binds it
    ASSERT_EQ(odj_soundcard_store_dto(made.get()), ODJ_ERROR_OKAY);

    odj_soundcard_dto_ptr back = fetched(made->entity_id);
    expect_same_preset(made.get(), back.get());
    EXPECT_EQ(odj_soundcard_dto_get_dsp_for_node_name(back.get(), ODJ_SOUNDCARD_NODE_NAME_USB_IN_0), nullptr);
    // ?1 appears twice but is bound once. UNION drops duplicates, so a count of 2 shows both that
    // the two chains have different ids and that each has a row.
    EXPECT_EQ(query("SELECT count(*) FROM DSP WHERE entity_id IN (SELECT deck_2_prefade_dsp_eid FROM Linkage WHERE "
                    "name=?1 UNION SELECT xfade_b_dsp_eid FROM Linkage WHERE name=?1)",
                    "Gig's"),
              "2");

    // The number of slots limits how many presets are listed, so the vector is sized from the
    // stored count.
    std::vector<odj_soundcard_dto_ptr> listed(static_cast<size_t>(odj_soundcard_count_stored_records()));
    ASSERT_EQ(odj_soundcard_fetch_all_dtos(listed), ODJ_ERROR_LIBRARY_QUERY_OKAY);
    int found = 0;
    for (const odj_soundcard_dto_ptr &p : listed)
        if (p && std::strcmp(p->name, "Gig's") == 0) {
            ++found;
            expect_same_preset(made.get(), p.get());
        }
    // Exactly one match: the preset is neither missing from the list nor listed twice.
    EXPECT_EQ(found, 1);
}

// A link bitmap goes to the disk with a bit per node number of the generation, and comes back with
// a bit per node name: the earlier generation's deck channels sit two numbers lower.
TEST_F(SoundcardDb, LinkBitmapsAreStoredInTheGenerationsNumbering) {
    // The bit numbers as the database column holds them, against `names` below, which is the same
    // for both generations.
    struct Case {
        odj_sdk_generation_t gen;
        bitmap deck_1;  // Fader 1 and Deck 1 Cue, as the column holds them
        bitmap deck_2;  // Fader 2 and Deck 2 Cue
    };
    // Worked through: bits 33 and 34 make 25769803776, while bits 31 and 32 make 6442450944. The
    // same two nodes therefore give different numbers on the disk.
    const Case cases[] = {{ODJ_SDK_GEN_CURRENT, bits({33, 34}), bits({38, 39})},
                          {ODJ_SDK_GEN_EARLIER, bits({31, 32}), bits({36, 37})}};
    const bitmap names = bits({ODJ_SOUNDCARD_NODE_NAME_DECK_1_POSTFADE, ODJ_SOUNDCARD_NODE_NAME_DECK_1_CUE});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.gen);
        const odj_test::generation_scope scope(c.gen);
        odj_soundcard_dto_ptr dto(odj_soundcard_create_dto());
        ASSERT_TRUE(dto);
        dto->deck_1_prefade_link_map = names;
        ASSERT_EQ(odj_soundcard_store_dto(dto.get()), ODJ_ERROR_OKAY);
        const std::string id = dto->entity_id;
        // Reads the column directly. A round trip alone would still pass if the store and the
        // fetch were wrong in the same way and cancelled out.
        EXPECT_EQ(query("SELECT deck_1_prefade_link_map FROM Linkage WHERE entity_id=?1", id),
                  std::to_string(c.deck_1));
        EXPECT_EQ(bitmap(fetched(id.c_str())->deck_1_prefade_link_map), names);
        // Written by another program in the generation's numbering, read by name.
        {
            // Tests the reading side by itself: the value is written in the generation's numbers
            // without going through the mixer's store. The block ends the statement and the
            // connection before the fetch.
            Connection db = open();
            odj_sql_stmt_ptr stmt =
                odj_sql_prepare_bound(db.db, "UPDATE Linkage SET deck_2_prefade_link_map=?1 WHERE entity_id=?2",
                                      static_cast<long long>(c.deck_2), id);
            // The bitmap is bound as a 64-bit integer, since its highest bit, 39, does not fit in
            // 32 bits.
            ASSERT_TRUE(stmt);
            EXPECT_EQ(sqlite3_step(stmt.get()), SQLITE_DONE);
        }
        EXPECT_EQ(bitmap(fetched(id.c_str())->deck_2_prefade_link_map),
                  bits({ODJ_SOUNDCARD_NODE_NAME_DECK_2_POSTFADE, ODJ_SOUNDCARD_NODE_NAME_DECK_2_CUE}));
    }
}

// The earlier generation's chains keep no last-block gain and pan: a new record, a fetch and a gain
// step leave them alone there, and set them where the chains keep them.
TEST_F(SoundcardDb, OnlyChainsThatKeepTheLastBlockTakeAPreviousGainAndPan) {
    // Differs from the defaults (1 and 0) and from the stored values (0.5 and -0.25), so finding
    // it afterwards proves that nothing was written there.
    constexpr float kUntouched = 3.0f;
    const std::pair<odj_sdk_generation_t, bool> cases[] = {{ODJ_SDK_GEN_CURRENT, true}, {ODJ_SDK_GEN_EARLIER, false}};
    for (const auto &[gen, keeps] : cases) {
        SCOPED_TRACE(gen);
        const odj_test::generation_scope scope(gen);
        odj_soundcard_dto_ptr made(odj_soundcard_create_dto());
        ASSERT_TRUE(made);
        // A new record starts with a last-block gain of 1 where the chains keep one; elsewhere the
        // field stays at zero.
        EXPECT_EQ(float(made->main_bus_dsp.gain_n1), keeps ? 1.0f : 0.0f);
        made->main_bus_dsp.gain = 0.5f;
        made->main_bus_dsp.pan = -0.25f;
        ASSERT_EQ(odj_soundcard_store_dto(made.get()), ODJ_ERROR_OKAY);

        odj_soundcard_dto_ptr back(odj_soundcard_new_empty_dto());
        // Marks both fields before the fetch, so that a fetch which sets them can be told from one
        // which leaves them alone.
        back->main_bus_dsp.gain_n1 = back->main_bus_dsp.pan_n1 = kUntouched;
        ASSERT_EQ(odj_soundcard_fetch_dto(made->entity_id, back.get()), ODJ_ERROR_OKAY);
        EXPECT_EQ(float(back->main_bus_dsp.gain), 0.5f);
        // Where it is kept, the last-block gain takes the fetched gain itself, so both are 0.5 and
        // the first block after a load has no ramp.
        EXPECT_EQ(float(back->main_bus_dsp.gain_n1), keeps ? 0.5f : kUntouched);
        EXPECT_EQ(float(back->main_bus_dsp.pan_n1), keeps ? -0.25f : kUntouched);

        // A node made by hand, zeroed except for the name and the chain, so the gain step runs
        // without a mixer.
        odj_soundcard_node_t node{};
        node.name = ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS;
        node.dsp_dto = &back->main_bus_dsp;
        back->main_bus_dsp.gain_n1 = kUntouched;
        odj_soundcard_node_adjust_gain(&node, 1);
        EXPECT_GT(float(back->main_bus_dsp.gain), 0.5f);
        // The step raises the gain above 0.5 and leaves the old 0.5 as the last-block value, which
        // is where a ramp to the new gain begins.
        EXPECT_EQ(float(back->main_bus_dsp.gain_n1), keeps ? 0.5f : kUntouched);
    }
}

// A file the other generation made, found where this generation keeps its presets, is never read
// as this one's: it is kept aside whole and this generation's file is made anew.
TEST_F(SoundcardDb, TheOtherGenerationsFileIsKeptAsideAndMadeAnew) {
    // `maker` writes the file and `reader` finds it at its own path; `reader_columns` is the width
    // of the Linkage table the reader must end up with.
    struct Case {
        odj_sdk_generation_t maker, reader;
        const char *reader_columns;
    };
    const Case cases[] = {{ODJ_SDK_GEN_CURRENT, ODJ_SDK_GEN_EARLIER, "131"},
                          {ODJ_SDK_GEN_EARLIER, ODJ_SDK_GEN_CURRENT, "141"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reader_columns);
        std::string made;
        {
            // The maker's generation applies only inside this block. Its file is read as raw bytes
            // and removed, and the scope ends before the reader's begins.
            const odj_test::generation_scope scope(c.maker);
            ASSERT_GT(odj_soundcard_count_stored_records(), 0);
            made = read_file(odj_stores().soundcard_db);
            std::filesystem::remove(rooted(odj_stores().soundcard_db));
        }
        const odj_test::generation_scope scope(c.reader);
        const std::string path = odj_stores().soundcard_db;
        // Frees the first name for a set-aside file, so this case's copy is sure to be called
        // .damaged-1. Removing a file that is not there is no error.
        std::filesystem::remove(rooted(path + ".damaged-1"));
        write_file(path, made);
        EXPECT_GT(odj_soundcard_count_stored_records(), 0);
        EXPECT_EQ(query("SELECT count(*) FROM pragma_table_info('Linkage')"), c.reader_columns);
        // Byte for byte the maker's file, so its presets could still be recovered from the copy.
        EXPECT_EQ(read_file(path + ".damaged-1"), made) << "kept whole";
        // The next case's maker is this case's reader and uses the same path, so it has to start
        // without a file there.
        std::filesystem::remove(rooted(path));
    }
}

// The earliest generation keeps its presets in a table of its own in the earlier generation's
// file: a file that holds only that table (or any other) gains the preset tables beside it, and is
// never set aside as a damaged one.
TEST_F(SoundcardDb, AFileWithoutThePresetTablesGainsThemAndKeepsTheRest) {
    for (odj_sdk_generation_t gen : {ODJ_SDK_GEN_EARLIER, ODJ_SDK_GEN_CURRENT}) {
        SCOPED_TRACE(gen);
        const odj_test::generation_scope scope(gen);
        const std::string path = odj_stores().soundcard_db;
        {
            // SQLite creates a missing database file but not the folders above it, and this runs
            // before the mixer has made them.
            std::filesystem::create_directories(std::filesystem::path(rooted(path)).parent_path());
            Connection c = open();
            // A table the preset code does not use, with one row whose value can be checked
            // afterwards.
            ASSERT_EQ(odj_sql_exec("CREATE TABLE Preset (entity_id TEXT, level INT); "
                                   "INSERT INTO Preset VALUES('kept', 7)",
                                   c.db),
                      ODJ_SQL_OKAY);
        }
        EXPECT_GT(odj_soundcard_count_stored_records(), 0);
        // The row still reads 7 after the preset tables were added, so they were created in this
        // same file and not in a replacement.
        EXPECT_EQ(query("SELECT level FROM Preset WHERE entity_id='kept'"), "7");
        EXPECT_FALSE(std::filesystem::exists(rooted(path + ".damaged-1")));
        EXPECT_TRUE(odj_soundcard_check_dto_exists_in_db(ODJ_SOUNDCARD_TEMP_ENTITY_ID));
    }
}

// A generation's own presets, kept in memory: each registered call says it was made.
struct OwnPresets {
    // Shared by the static functions below and not tied to an instance. The test clears it before
    // each step it checks, so entries from an earlier step cannot count.
    static inline std::vector<std::string> calls;
    static odj_error_type_t reset() { return said("reset"); }
    static odj_error_type_t write_factory() { return said("write_factory"); }
    // said() reports success each time, so this answers true for whatever id it is given.
    static bool exists(const char *id) { return said(std::string("exists ") + id) == ODJ_ERROR_OKAY; }
    static odj_error_type_t fetch(const char *id, odj_soundcard_dto_t *) { return said(std::string("fetch ") + id); }
    static odj_error_type_t store(const odj_soundcard_dto_t *dto) { return said(std::string("store ") + dto->name); }
    // Three ids, unlike the four presets of the mixer's own database, so a count of 3 can only
    // have come from here.
    static std::vector<std::string> entity_ids() {
        calls.push_back("entity_ids");
        return {"a", "b", "c"};
    }
    // Writes a fixed id within the caller's size, which lets the test see that the id really
    // travels back through the caller's buffer.
    static odj_error_type_t find_by_name(const char *name, char *id, size_t size) {
        std::snprintf(id, size, "found");
        return said(std::string("find_by_name ") + name);
    }
    // Logs the call and its argument as one text and reports success. The texts in the test's
    // table must match these exactly.
    static odj_error_type_t said(const std::string &call) {
        calls.push_back(call);
        return ODJ_ERROR_OKAY;
    }
    // Has static storage, so the pointer handed to odj_soundcard_set_presets stays valid for the
    // whole program run.
    static constexpr odj_soundcard_presets_t kRecord{.reset = reset,
                                                     .write_factory = write_factory,
                                                     .exists = exists,
                                                     .fetch = fetch,
                                                     .store = store,
                                                     .entity_ids = entity_ids,
                                                     .find_by_name = find_by_name};
};

// With a generation's own presets registered, every call of the preset database goes to them and
// the mixer's own tables are never made, read or dropped.
TEST_F(SoundcardDb, ARegisteredGenerationsPresetsTakeEveryCall) {
    // The registration is global and stays until the last line of this test takes it back.
    odj_soundcard_set_presets(&OwnPresets::kRecord);
    OwnPresets::calls.clear();
    odj_soundcard_dto_ptr dto(odj_soundcard_new_empty_dto());
    std::strcpy(dto->name, "Mine");
    char id[64] = {};
    bool stopped = false;
    // `call` is the text said() must have logged; `run` makes the public call and checks its
    // result.
    struct Case {
        const char *call;
        std::function<bool()> run;  // true when the result is the registered call's
    };
    const Case cases[] = {
        {"reset", [] { return odj_drop_soundcard() == ODJ_ERROR_OKAY; }},
        {"write_factory", [] { return odj_soundcard_reset_db_defaults() == ODJ_ERROR_OKAY; }},
        {"exists __temp__", [] { return odj_soundcard_check_dto_exists_in_db(ODJ_SOUNDCARD_TEMP_ENTITY_ID); }},
        {"fetch __temp__",
         [&] { return odj_soundcard_fetch_dto(ODJ_SOUNDCARD_TEMP_ENTITY_ID, dto.get()) == ODJ_ERROR_OKAY; }},
        {"store Mine", [&] { return odj_soundcard_store_dto(dto.get()) == ODJ_ERROR_OKAY; }},
        {"entity_ids", [] { return odj_soundcard_count_stored_records() == 3; }},
        {"find_by_name Default",
         [&] {
             return odj_soundcard_put_default_entity_id(id, sizeof id) == ODJ_ERROR_OKAY && std::string(id) == "found";
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.call);
        // Emptied for each case and then compared as a whole list, so a second, unexpected call
        // fails as surely as a missing one.
        OwnPresets::calls.clear();
        EXPECT_TRUE(c.run());
        EXPECT_EQ(OwnPresets::calls, std::vector<std::string>{c.call});
    }
    // Listing the presets fetches each of the ids the generation lists, up to the slots given.
    OwnPresets::calls.clear();
    // Two slots for three ids: "a" and "b" are fetched, while "c" is listed but never fetched.
    std::vector<odj_soundcard_dto_ptr> listed(2);
    EXPECT_EQ(odj_soundcard_fetch_all_dtos(listed), ODJ_ERROR_LIBRARY_QUERY_OKAY);
    EXPECT_EQ(OwnPresets::calls, (std::vector<std::string>{"entity_ids", "fetch a", "fetch b"}));
    // A picked file in the tables' layout is no preset of the generation's: refused untouched.
    write_file("/tmp/picked.db", "");
    // The callback would set `stopped`. It stays false, so the refusal comes before anything that
    // is running is told to stop.
    EXPECT_EQ(odj_soundcard_install_db(rooted("/tmp/picked.db").c_str(), [&] { stopped = true; }), ODJ_ERROR_CORRUPT);
    EXPECT_FALSE(stopped);
    EXPECT_FALSE(std::filesystem::exists(rooted(odj_stores().soundcard_db))) << "no table of the mixer's own made";
    // Takes the registration back; otherwise later tests would call OwnPresets instead of the
    // database. The checks above are EXPECTs and not ASSERTs, so a failed one still gets here.
    odj_soundcard_set_presets(nullptr);
}

// The earlier generation's database starts with "Default" and the working preset made from it:
// its cue on Analog Out 1/2, its main bus on Analog Out 3/4 and the recording bus, each deck
// channel through its prefade and fader to a crossfader side, stored in that generation's numbers.
TEST_F(SoundcardDb, TheEarlierGenerationStartsWithDefaultAndTheWorkingPreset) {
    const odj_test::generation_scope scope(ODJ_SDK_GEN_EARLIER);
    EXPECT_EQ(odj_soundcard_factory_working_preset(), ODJ_SOUNDCARD_FACTORY_DEFAULT);
    EXPECT_EQ(odj_soundcard_count_stored_records(), 2);
    EXPECT_EQ(query("SELECT group_concat(name, ',') FROM (SELECT name FROM Linkage ORDER BY rowid)"),
              "Default,Current");
    // Two presets with 30 chains each make 60 rows, as the USB inputs have no chain in this
    // generation.
    EXPECT_EQ(rows("DSP"), 2 * 30);
    // A Linkage column and the bitmap it must hold, in the numbers of this generation's table.
    struct Column {
        const char *name;
        bitmap stored;
    };
    // The buses and outputs up to 13 have the same numbers as by name, and the deck channels and
    // what follows sit two lower. By name Deck 1's prefade feeds 33 and 34 and its fader 45; here
    // they are 31, 32 and 43. FactoryPresetsWireTheStandardSignalFlow has the same preset by name.
    const Column columns[] = {
        {"cue_bus_link_map", bits({2, 3})},
        {"main_bus_link_map", bits({4, 5, 13})},
        {"deck_1_edge_link_map", bits({30})},
        {"deck_1_prefade_link_map", bits({31, 32})},
        {"deck_1_postfade_link_map", bits({43})},
        {"deck_2_postfade_link_map", bits({44})},
        {"deck_2_prefade_link_map", bits({36, 37})},
        {"deck_ext_postfade_link_map", bits({10})},
        {"xfade_a_link_map", bits({10})},
        {"xfade_b_link_map", bits({10})},
        {"deck_1_cue_link_map", bits({11})},
        {"ana_in_0_link_map", bits({38})},
    };
    for (const char *preset : {"Default", "Current"})
        for (const Column &c : columns)
            EXPECT_EQ(query((std::string("SELECT ") + c.name + " FROM Linkage WHERE name=?1").c_str(), preset),
                      std::to_string(c.stored))
                << preset << "." << c.name;
    char id[64] = {};
    ASSERT_EQ(odj_soundcard_put_default_entity_id(id, sizeof id), ODJ_ERROR_OKAY);
    odj_soundcard_dto_ptr stored = fetched(id);
    // A new in-memory preset has ids of its own, so the stored ids are copied into it first. What
    // expect_same_preset then finds is a real difference in content.
    odj_soundcard_dto_ptr made = factory(ODJ_SOUNDCARD_FACTORY_DEFAULT);
    std::strcpy(made->entity_id, id);
    // A chain name without an id in this record gives null and is skipped. For the others the id
    // stands in two places, the preset's column and the chain's own entity_id. Both are compared,
    // so both must be copied.
    for (int name : odj_soundcard_dsp_chain_names)
        if (char *eid = odj_soundcard_dto_get_dsp_eid_for_node_name(made.get(), name)) {
            std::strcpy(eid, odj_soundcard_dto_get_dsp_eid_for_node_name(stored.get(), name));
            std::strcpy(odj_soundcard_dto_get_dsp_for_node_name(made.get(), name)->entity_id, eid);
        }
    expect_same_preset(made.get(), stored.get());
    EXPECT_EQ(query("SELECT count(*) FROM Linkage a JOIN Linkage b ON a.deck_1_prefade_dsp_eid = "
                    "b.deck_1_prefade_dsp_eid WHERE a.name='Current' AND b.name='Default'"),
              "0")
        << "the working preset has chains of its own";
}

// ---- Store and fetch --------------------------------------------------------------------------------

TEST_F(SoundcardDb, EveryFactoryPresetRoundTripsWithItsChainsBound) {
    // Starts from a newly made database, so the only rows beside the factory presets are the ones
    // stored below.
    ASSERT_EQ(odj_drop_soundcard(), ODJ_ERROR_OKAY);
    for (auto which : {ODJ_SOUNDCARD_FACTORY_HEADPHONE_DJ, ODJ_SOUNDCARD_FACTORY_BOOTH_DJ,
                       ODJ_SOUNDCARD_FACTORY_DAWLESS_2X_STEREO}) {
        odj_soundcard_dto_ptr made = factory(which);
        // Values away from their defaults in every kind of column.
        made->ana_in_2_mute = 1;
        made->cv_3_source = 1;
        // One bit below 32 and one above, so a link map cut to 32 bits anywhere between the record
        // and the column would lose bit 46.
        made->aux_bus_1_link_map = bits({2, 46});
        made->usb_in_1_dsp.gain = 0.25f;
        made->usb_in_1_dsp.pan = -0.5f;
        made->deck_2_prefade_dsp.stages[0].knob_1 = 2.5f;
        ASSERT_EQ(odj_soundcard_store_dto(made.get()), ODJ_ERROR_OKAY);
        odj_soundcard_dto_ptr back = fetched(made->entity_id);
        SCOPED_TRACE(made->name);
        expect_same_preset(made.get(), back.get());
        // The states and functions are not stored; the fetch has to bind them from each stage's
        // type and id. Without them a loaded preset would have its numbers but nothing to process
        // the audio with.
        odj_soundcard_dsp_dto_t &prefade = back->deck_1_prefade_dsp;
        EXPECT_NE(prefade.stages[0].data, nullptr);
        EXPECT_NE(prefade.stages[1].fn, nullptr);
        EXPECT_TRUE(prefade.has_stages);
        EXPECT_NE(back->main_bus_dsp.set_gain, nullptr);
        EXPECT_EQ(float(back->deck_2_prefade_dsp.stages[0].knob_1_n1), 2.5f);  // no ramp from what was there
    }
}

TEST_F(SoundcardDb, StoringTwiceKeepsOneRowWithTheSecondValues) {
    odj_soundcard_dto_ptr dto = factory(ODJ_SOUNDCARD_FACTORY_HEADPHONE_DJ);
    ASSERT_EQ(odj_soundcard_store_dto(dto.get()), ODJ_ERROR_OKAY);
    // The ids stay as they were, so this second store must update the same Linkage row and the
    // same 32 chain rows.
    std::strcpy(dto->name, "Renamed");
    dto->main_bus_link_map = bits({ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_0});
    dto->deck_1_postfade_dsp.gain = 0.5f;
    ASSERT_EQ(odj_soundcard_store_dto(dto.get()), ODJ_ERROR_OKAY);
    const std::string id = dto->entity_id;
    EXPECT_EQ(query("SELECT count(*) FROM Linkage WHERE entity_id=?1", id), "1");
    // 128 + 32 = 160. Had the second store inserted its chains again, there would be 192.
    EXPECT_EQ(rows("DSP"), kFactoryDspRows + 32);  // the factory rows and this preset's, updated in place
    odj_soundcard_dto_ptr back = fetched(id.c_str());
    EXPECT_STREQ(back->name, "Renamed");
    EXPECT_EQ(bitmap(back->main_bus_link_map), bits({ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_0}));
    EXPECT_EQ(float(back->deck_1_postfade_dsp.gain), 0.5f);
}

// A load and a save-over store a preset with chains of its own. The rows it named before go with
// that store unless another preset still names them (earlier versions stored the working preset
// over the chains of "Headphone DJ"), and rows an earlier version left behind go with the next one.
TEST_F(SoundcardDb, AStoreKeepsExactlyTheChainsSomePresetNames) {
    // Each case sets up one way in which DSP rows and the presets naming them can be out of step,
    // then stores `restored` with new chains and looks at what is left.
    struct Case {
        const char *what;
        bool shared;            // the working preset names the chains of "Headphone DJ"
        bool left_behind;       // DSP rows no preset names
        const char *restored;   // the preset stored again with chains of its own
        const char *untouched;  // whose chains must all stay
    };
    const Case cases[] = {
        {"the working preset leaves the chains it shared", true, false, "Current", "Headphone DJ"},
        {"a preset is saved over while the working preset shares its chains", true, false, "Headphone DJ", "Current"},
        {"rows an earlier version left behind", false, true, "Current", "Booth DJ"},
    };
    // The chain that carries a marker gain, so the untouched preset can be recognised by its
    // content and not only by its row count.
    constexpr int kMarked = ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS;
    // Looks a preset's id up by its name in the full list and gives an empty string when there is
    // none. Factory presets get generated ids, so a test cannot write them down beforehand.
    auto id_named = [](const char *name) {
        std::vector<odj_soundcard_dto_ptr> presets(static_cast<size_t>(odj_soundcard_count_stored_records()));
        EXPECT_EQ(odj_soundcard_fetch_all_dtos(presets), ODJ_ERROR_LIBRARY_QUERY_OKAY);
        for (const odj_soundcard_dto_ptr &p : presets)
            if (p && std::strcmp(p->name, name) == 0) return std::string(p->entity_id);
        return std::string();
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(odj_drop_soundcard(), ODJ_ERROR_OKAY);
        // Rebuilds the shared state: the record takes the working preset's id and name but keeps
        // the chain ids of "Headphone DJ". Once stored, both presets name the same 32 rows.
        if (c.shared) {
            odj_soundcard_dto_ptr working = fetched(id_named("Headphone DJ").c_str());
            std::strcpy(working->entity_id, ODJ_SOUNDCARD_TEMP_ENTITY_ID);
            std::strcpy(working->name, ODJ_SOUNDCARD_TEMP_NAME);
            ASSERT_EQ(odj_soundcard_store_dto(working.get()), ODJ_ERROR_OKAY);
        }
        const std::string untouched = id_named(c.untouched);
        {
            odj_soundcard_dto_ptr dto = fetched(untouched.c_str());
            // Changes one gain of the preset that must not be touched. If the later store removed
            // or rewrote its chains, 0.25 would not come back.
            odj_soundcard_dto_get_dsp_for_node_name(dto.get(), kMarked)->gain = 0.25f;
            ASSERT_EQ(odj_soundcard_store_dto(dto.get()), ODJ_ERROR_OKAY);
        }
        if (c.left_behind) {
            // Put in directly, since these rows must exist without a preset that names them.
            Connection db = open();
            ASSERT_EQ(odj_sql_exec("INSERT INTO DSP(entity_id) VALUES('left behind 1'), ('left behind 2')", db.db),
                      ODJ_SQL_OKAY);
        }

        odj_soundcard_dto_ptr restored = fetched(id_named(c.restored).c_str());
        // New chain ids on the same preset, which is what a load and a save-over do. The ids it
        // had before are now unnamed unless another preset still uses them.
        odj_soundcard_dto_put_fresh_dsp_ids(restored.get());
        ASSERT_EQ(odj_soundcard_store_dto(restored.get()), ODJ_ERROR_OKAY);

        odj_test::expect_rows_for_the_named_chains_only();
        // Four presets with 32 chains each again make 128. With sharing, the new ids bring back
        // the 32 that were missing; in the last case the 32 replaced rows and the two left-behind
        // ones are gone.
        EXPECT_EQ(rows("DSP"), kFactoryDspRows);
        odj_soundcard_dto_ptr kept(odj_soundcard_new_empty_dto());
        // Fetched from the database again, so the marker is read from the disk and not from the
        // record that set it.
        ASSERT_EQ(odj_soundcard_fetch_dto(untouched.c_str(), kept.get()), ODJ_ERROR_OKAY);
        EXPECT_FLOAT_EQ(odj_soundcard_dto_get_dsp_for_node_name(kept.get(), kMarked)->gain, 0.25f);
    }
}

TEST_F(SoundcardDb, RealValuesAreStoredToSixDecimals) {
    struct Case {
        double set;        // through the record's setter, which keeps single precision
        const char *text;  // as stored
        double fetched;
    };
    // 123.456 in single precision is about 123.45600128, which rounds to 123.456001 at six
    // decimals, and that is what comes back as a double. For 0.1 the single-precision error lies
    // beyond the sixth decimal, so exactly 0.1 returns.
    const Case cases[] = {{0.1, "0.100000", 0.1}, {123.456, "123.456001", 123.456001}, {120.0, "120.000000", 120.0}};
    odj_soundcard_dto_ptr dto = factory(ODJ_SOUNDCARD_FACTORY_HEADPHONE_DJ);
    for (const Case &c : cases) {
        odj_soundcard_dto_set_val_for_node_name(dto.get(), ODJ_SOUNDCARD_NODE_NAME_XPORT_0, c.set);
        // A knob of a stage without a law keeps any finite value (a gain is held to 0 ... 4).
        *odj_soundcard_dsp_knob(&dto->cue_bus_dsp.stages[7], 7).value = float(c.set);
        ASSERT_EQ(odj_soundcard_store_dto(dto.get()), ODJ_ERROR_OKAY);
        const std::string id = dto->entity_id;
        // Prints nine decimals and expects the last three to be zeros, which shows that the value
        // was rounded when it was written and not just when it was shown.
        EXPECT_EQ(query("SELECT printf('%.9f', clock_0_val) FROM Linkage WHERE entity_id=?1", id),
                  std::string(c.text) + "000");
        EXPECT_EQ(query("SELECT printf('%.9f', stg_7_knob_7) FROM DSP WHERE entity_id=?1", dto->cue_bus_dsp_eid),
                  std::string(c.text) + "000");
        odj_soundcard_dto_ptr back = fetched(id.c_str());
        EXPECT_EQ(back->clock_0_val, c.fetched) << c.text;
        // The knob is compared in single precision because that is what the record keeps; the
        // clock value above is compared as a double.
        EXPECT_EQ(float(*odj_soundcard_dsp_knob(&back->cue_bus_dsp.stages[7], 7).value), float(c.fetched)) << c.text;
    }
}

// A row damaged on the disk (an infinite gain, a knob of 1e30) reads as the chain's operations would
// have left it: not a finite number gives the default, anything else is held to its law's range.
// The working preset is loaded at every start, so one bad value there would silence every start.
TEST_F(SoundcardDb, DamagedValuesOfTheWorkingPresetReadAsTheOperationsKeepThem) {
    // One damaged column and the value the fetch must give for it. The chain is named by its
    // Linkage column because the chain ids are generated.
    struct Case {
        const char *chain;   // the Linkage column naming the chain
        const char *column;  // of the DSP row
        const char *stored;  // SQL literal (9e999 is an infinity)
        int node;
        int stage;  // -1: the chain's gain or pan, as `column` says
        int knob;
        float read;
    };
    // The ranges show in the results: a gain of 1e30 becomes 4 and one of -2 becomes 0, and a pan
    // of 7 becomes 1. An infinity gives the default of that very field: 1 for a gain, 0 for a pan,
    // 0.25 for the EQ's knob 3 and 0.8 for the crossfader.
    const Case cases[] = {
        {"deck_1_postfade_dsp_eid", "gain", "9e999", ODJ_SOUNDCARD_NODE_NAME_DECK_1_POSTFADE, -1, 0, 1.0f},
        {"main_bus_dsp_eid", "gain", "1e30", ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS, -1, 0, 4.0f},
        {"cue_bus_dsp_eid", "gain", "-2", ODJ_SOUNDCARD_NODE_NAME_CUE_BUS, -1, 0, 0.0f},
        {"record_bus_dsp_eid", "pan", "-9e999", ODJ_SOUNDCARD_NODE_NAME_RECORD_BUS, -1, 0, 0.0f},
        {"deck_2_postfade_dsp_eid", "pan", "7", ODJ_SOUNDCARD_NODE_NAME_DECK_2_POSTFADE, -1, 0, 1.0f},
        {"deck_1_prefade_dsp_eid", "stg_0_knob_0", "1e30", ODJ_SOUNDCARD_NODE_NAME_DECK_1_PREFADE, 0, 0, 4.0f},
        {"deck_1_prefade_dsp_eid", "stg_0_knob_3", "9e999", ODJ_SOUNDCARD_NODE_NAME_DECK_1_PREFADE, 0, 3, 0.25f},
        {"deck_2_prefade_dsp_eid", "stg_0_knob_1", "-9e999", ODJ_SOUNDCARD_NODE_NAME_DECK_2_PREFADE, 0, 1, 1.0f},
        {"deck_2_prefade_dsp_eid", "stg_0_knob_2", "-5", ODJ_SOUNDCARD_NODE_NAME_DECK_2_PREFADE, 0, 2, 0.0f},
        {"xfade_a_dsp_eid", "stg_0_knob_0", "9e999", ODJ_SOUNDCARD_NODE_NAME_XFADE_A, 0, 0, 0.8f},
        {"xfade_b_dsp_eid", "stg_0_knob_0", "3", ODJ_SOUNDCARD_NODE_NAME_XFADE_B, 0, 0, 1.0f},
    };
    ASSERT_EQ(odj_soundcard_count_stored_records(), 4);  // made with the factory presets
    {
        Connection c = open();
        for (const Case &k : cases) {
            // Column names and SQL literals cannot be bound, so the statement is joined from the
            // table's constants. The subquery finds the DSP row through the working preset's
            // Linkage row.
            const std::string sql = std::string("UPDATE DSP SET ") + k.column + "=" + k.stored +
                                    " WHERE entity_id=(SELECT " + k.chain + " FROM Linkage WHERE entity_id='__temp__')";
            ASSERT_EQ(odj_sql_exec(sql.c_str(), c.db), ODJ_SQL_OKAY) << sql;
        }
    }
    // One fetch reads all eleven damaged values, so it also shows that one bad value does not stop
    // the others from loading.
    odj_soundcard_dto_ptr dto = fetched(ODJ_SOUNDCARD_TEMP_ENTITY_ID);
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.chain) + " " + k.column + " = " + k.stored);
        odj_soundcard_dsp_dto_t *dsp = odj_soundcard_dto_get_dsp_for_node_name(dto.get(), k.node);
        ASSERT_NE(dsp, nullptr);
        if (k.stage < 0) {
            const bool gain = std::strcmp(k.column, "gain") == 0;
            const float value = gain ? dsp->gain : dsp->pan;
            // The last-block value must be corrected along with the value itself; otherwise the
            // first block would ramp from the damaged number.
            const float n1 = gain ? dsp->gain_n1 : dsp->pan_n1;
            EXPECT_EQ(value, k.read);
            EXPECT_EQ(n1, k.read);
            continue;
        }
        // The reference points into the chain's stage and gives both the knob and its last-block
        // value.
        const odj_soundcard_dsp_knob_ref_t knob = odj_soundcard_dsp_knob(&dsp->stages[k.stage], k.knob);
        EXPECT_EQ(float(*knob.value), k.read);
        EXPECT_EQ(float(*knob.n1), k.read);
    }
}

// A clock node's tempo damaged on the disk reads as a tempo the transport can run: not a finite
// number gives its starting 120 BPM, anything else is held to 0 ... 999 BPM (0 being what a clock
// without a tempo stores). SQLite keeps a NaN only as text, which reads as 0.
TEST_F(SoundcardDb, DamagedClockTemposReadAsTemposTheTransportCanRun) {
    struct Case {
        const char *stored;  // SQL literal (9e999 is an infinity)
        double read;
    };
    // Out of range is held to the nearer end: -30 gives 0, and 1000 gives 999. 133.5 and 0 are
    // valid and come back unchanged, so the check does not alter a good tempo.
    const Case cases[] = {
        {"9e999", 120.0}, {"-9e999", 120.0}, {"'NaN'", 0.0},   {"-30", 0.0},
        {"1e30", 999.0},  {"1000", 999.0},   {"133.5", 133.5}, {"0", 0.0},
    };
    ASSERT_EQ(odj_soundcard_count_stored_records(), 4);  // made with the factory presets
    for (const Case &c : cases) {
        // Each value goes through all four clocks, because each clock has a column of its own. The
        // node name is found by adding the clock number to the first one, which needs the four
        // names to be consecutive.
        for (int clock = 0; clock < 4; ++clock) {
            SCOPED_TRACE(std::string("clock_") + std::to_string(clock) + "_val = " + c.stored);
            {
                // Closed before the fetch below, so the mixer reads a finished write.
                Connection db = open();
                const std::string sql = "UPDATE Linkage SET clock_" + std::to_string(clock) + "_val=" + c.stored +
                                        " WHERE entity_id='__temp__'";
                ASSERT_EQ(odj_sql_exec(sql.c_str(), db.db), ODJ_SQL_OKAY) << sql;
            }
            odj_soundcard_dto_ptr dto = fetched(ODJ_SOUNDCARD_TEMP_ENTITY_ID);
            EXPECT_EQ(odj_soundcard_dto_get_val_for_node_name(dto.get(), ODJ_SOUNDCARD_NODE_NAME_XPORT_0 + clock),
                      c.read);
        }
    }
}

TEST_F(SoundcardDb, AMissingPresetLeavesTheRecordAsItWas) {
    ASSERT_EQ(odj_drop_soundcard(), ODJ_ERROR_OKAY);
    odj_soundcard_dto_ptr dto = factory(ODJ_SOUNDCARD_FACTORY_DAWLESS_2X_STEREO);
    odj_soundcard_dto_ptr before = factory(ODJ_SOUNDCARD_FACTORY_DAWLESS_2X_STEREO);
    // Two factory records get different ids, so they are made equal first. A difference found at
    // the end was then caused by the fetches.
    odj_soundcard_copy_dto(dto.get(), before.get());
    // Kept separately because expect_same_preset does not compare the bound states.
    void *eq_state = dto->deck_1_prefade_dsp.stages[0].data;
    // An unknown id, a text with quotes and an empty one. Pasted into a statement, the second
    // would match every row; it must be treated as plain text and find none.
    for (const char *id : {"0123456789abcdef0123456789abcdef", "x' OR '1'='1", ""}) {
        EXPECT_EQ(odj_soundcard_fetch_dto(id, dto.get()), ODJ_ERROR_SOUNDCARD_DB_NO_RECORD) << id;
        EXPECT_FALSE(odj_soundcard_check_dto_exists_in_db(id)) << id;
    }
    // A null id counts as a preset that does not exist.
    EXPECT_EQ(odj_soundcard_fetch_dto(nullptr, dto.get()), ODJ_ERROR_SOUNDCARD_DB_NO_RECORD);
    EXPECT_FALSE(odj_soundcard_check_dto_exists_in_db(nullptr));
    expect_same_preset(before.get(), dto.get());
    EXPECT_EQ(dto->deck_1_prefade_dsp.stages[0].data, eq_state);  // still bound, not released
}

// A fetch into a bound record binds it anew; the states it held are freed (the sanitizer build
// sees a leak) and a stage that is no longer there keeps nothing.
TEST_F(SoundcardDb, AFetchReplacesTheStatesTheRecordHeld) {
    odj_soundcard_dto_ptr plain = factory(ODJ_SOUNDCARD_FACTORY_BOOTH_DJ);
    // Clears type and id, so this chain is stored without stages while the rest of the preset
    // keeps its own.
    for (odj_soundcard_dsp_stage_dto_t &s : plain->deck_1_prefade_dsp.stages) s.type = s.id = 0;
    ASSERT_EQ(odj_soundcard_store_dto(plain.get()), ODJ_ERROR_OKAY);
    odj_soundcard_dto_ptr dto = factory(ODJ_SOUNDCARD_FACTORY_HEADPHONE_DJ);
    // Makes sure the record holds a state beforehand; without one there would be nothing for the
    // fetch to release.
    ASSERT_NE(dto->deck_1_prefade_dsp.stages[0].data, nullptr);
    ASSERT_EQ(odj_soundcard_fetch_dto(plain->entity_id, dto.get()), ODJ_ERROR_OKAY);
    // The stage is gone from the stored preset, so its state and function must go as well. Left in
    // place, the old filter would still act on a chain that no longer has one.
    EXPECT_EQ(dto->deck_1_prefade_dsp.stages[0].data, nullptr);
    EXPECT_EQ(dto->deck_1_prefade_dsp.stages[0].fn, nullptr);
    EXPECT_FALSE(dto->deck_1_prefade_dsp.has_stages);
    // The other deck's stage exists in the stored preset and is bound again.
    EXPECT_NE(dto->deck_2_prefade_dsp.stages[1].data, nullptr);
    // Fetches once more into the record just bound, so states made by a fetch are released in the
    // same way as those made by the factory call.
    ASSERT_EQ(odj_soundcard_fetch_dto(plain->entity_id, dto.get()), ODJ_ERROR_OKAY);
}

TEST_F(SoundcardDb, NamesWithQuotesRoundTripAndChangeNothingElse) {
    ASSERT_EQ(odj_drop_soundcard(), ODJ_ERROR_OKAY);
    // Each name would change the meaning of a statement it was pasted into: the second would drop
    // the DSP table and the last would widen a search for "Default".
    for (const char *name : {"Bob's booth", "'; DROP TABLE DSP; --", "\"quoted\" 'both'", "Default' OR name='x"}) {
        odj_soundcard_dto_ptr dto = factory(ODJ_SOUNDCARD_FACTORY_BOOTH_DJ);
        std::snprintf(dto->name, sizeof dto->name, "%s", name);
        ASSERT_EQ(odj_soundcard_store_dto(dto.get()), ODJ_ERROR_OKAY) << name;
        EXPECT_STREQ(fetched(dto->entity_id)->name, name);
    }
    // The four factory presets and one for each name make 8, and their chains 128 + 4 * 32 = 256.
    EXPECT_EQ(odj_soundcard_count_stored_records(), 8);
    EXPECT_EQ(rows("DSP"), kFactoryDspRows + 4 * 32);
    char id[64] = "unchanged";
    // A name that merely begins with "Default" is not the default preset, and a failed search
    // leaves the caller's buffer alone.
    EXPECT_EQ(odj_soundcard_put_default_entity_id(id, sizeof id), ODJ_ERROR_SOUNDCARD_DB_NO_RECORD);
    EXPECT_STREQ(id, "unchanged");
}

TEST_F(SoundcardDb, TheDefaultPresetIsTheLastOneNamedDefault) {
    char id[64] = "";
    // None of this generation's factory presets is called "Default", so the first search finds
    // nothing.
    EXPECT_EQ(odj_soundcard_put_default_entity_id(id, sizeof id), ODJ_ERROR_SOUNDCARD_DB_NO_RECORD);
    std::string last;
    // Names need not be unique: both presets stay in the table under their own ids, and the one
    // stored later wins.
    for (int i = 0; i < 2; ++i) {
        odj_soundcard_dto_ptr dto = factory(ODJ_SOUNDCARD_FACTORY_BOOTH_DJ);
        std::strcpy(dto->name, "Default");
        ASSERT_EQ(odj_soundcard_store_dto(dto.get()), ODJ_ERROR_OKAY);
        last = dto->entity_id;
    }
    EXPECT_EQ(odj_soundcard_put_default_entity_id(id, sizeof id), ODJ_ERROR_OKAY);
    EXPECT_EQ(id, last);
    // Room for eight characters and the terminator: the id is cut to its first eight characters,
    // and the call still reports success.
    char small[9];
    EXPECT_EQ(odj_soundcard_put_default_entity_id(small, sizeof small), ODJ_ERROR_OKAY);
    EXPECT_EQ(std::string(small), last.substr(0, 8));
}

TEST_F(SoundcardDb, FetchAllFillsTheSlotsInRowOrder) {
    // Six slots for four presets, so the last two show what happens to slots without a row.
    std::vector<odj_soundcard_dto_ptr> records(6);
    records[5] = factory(ODJ_SOUNDCARD_FACTORY_BOOTH_DJ);  // a slot's earlier record goes
    ASSERT_EQ(odj_soundcard_fetch_all_dtos(records), ODJ_ERROR_LIBRARY_QUERY_OKAY);
    const char *names[] = {"Headphone DJ", "Current", "Booth DJ", "DAWless 2x Stereo"};
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(records[size_t(i)]) << i;
        EXPECT_STREQ(records[size_t(i)]->name, names[i]);
        EXPECT_NE(records[size_t(i)]->deck_ext_prefade_dsp.stages[0].data, nullptr);
    }
    EXPECT_FALSE(records[4]);
    // This slot held a record before the call. It is emptied, so a caller never takes an old
    // record for a listed preset.
    EXPECT_FALSE(records[5]);
    // With fewer slots than presets the first rows win, and the working preset is the second row.
    std::vector<odj_soundcard_dto_ptr> two(2);
    ASSERT_EQ(odj_soundcard_fetch_all_dtos(two), ODJ_ERROR_LIBRARY_QUERY_OKAY);
    EXPECT_STREQ(two[1]->entity_id, ODJ_SOUNDCARD_TEMP_ENTITY_ID);
}

TEST_F(SoundcardDb, ADatabaseThatCannotBeOpenedIsReportedAndNothingChanges) {
    // A plain file stands where the database's folder belongs, so neither the folder nor the
    // database can be created.
    write_file("/media/internal/.system", "a file where the folder should be");
    odj_soundcard_dto_ptr dto = factory(ODJ_SOUNDCARD_FACTORY_HEADPHONE_DJ);
    odj_soundcard_dto_ptr before = factory(ODJ_SOUNDCARD_FACTORY_HEADPHONE_DJ);
    // Gives both records the same ids, so the comparison at the end shows whether a failed call
    // changed `dto`.
    odj_soundcard_copy_dto(dto.get(), before.get());
    std::vector<odj_soundcard_dto_ptr> records(2);
    char id[64] = "unchanged";

    // Standard output is captured in two parts because the store prints a different message from
    // the other calls.
    testing::internal::CaptureStdout();
    EXPECT_EQ(odj_drop_soundcard(), ODJ_ERROR_SOUNDCARD_DB_ERROR);
    EXPECT_FALSE(odj_soundcard_check_dto_exists_in_db(ODJ_SOUNDCARD_TEMP_ENTITY_ID));
    EXPECT_EQ(odj_soundcard_put_default_entity_id(id, sizeof id), ODJ_ERROR_SOUNDCARD_DB_ERROR);
    EXPECT_EQ(odj_soundcard_fetch_dto(ODJ_SOUNDCARD_TEMP_ENTITY_ID, dto.get()), ODJ_ERROR_LIBRARY_DB_ERROR);
    // The count has no way to return an error code, so a database that cannot be opened reads as
    // zero presets.
    EXPECT_EQ(odj_soundcard_count_stored_records(), 0);
    EXPECT_EQ(odj_soundcard_fetch_all_dtos(records), ODJ_ERROR_UNKNOWN);
    const std::string fetch_lines = testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    EXPECT_EQ(odj_soundcard_store_dto(dto.get()), ODJ_ERROR_LIBRARY_DB_ERROR);
    const std::string store_lines = testing::internal::GetCapturedStdout();

    std::string six;
    // One line for each of the six calls above: drop, existence check, default search, fetch,
    // count and list. A call that tried twice or kept silent would change the text.
    for (int i = 0; i < 6; ++i) six += "failed to open soundcard db\n";
    EXPECT_EQ(fetch_lines, six);
    EXPECT_EQ(store_lines, "failed to open oxel db\n");
    EXPECT_STREQ(id, "unchanged");
    EXPECT_FALSE(records[0]);
    expect_same_preset(before.get(), dto.get());
}

// ---- Factory presets --------------------------------------------------------------------------------

TEST_F(SoundcardDb, FactoryPresetsWireTheStandardSignalFlow) {
    using N = odj_soundcard_node_name_t;
    // `feeds` is the complete link map of `source`, in node-name numbers; 0 means that the node
    // feeds nothing.
    struct Case {
        odj_soundcard_factory_preset_t which;
        N source;
        bitmap feeds;
    };
    constexpr auto kHeadphone = ODJ_SOUNDCARD_FACTORY_HEADPHONE_DJ, kBooth = ODJ_SOUNDCARD_FACTORY_BOOTH_DJ,
                   kDawless = ODJ_SOUNDCARD_FACTORY_DAWLESS_2X_STEREO, kDefault = ODJ_SOUNDCARD_FACTORY_DEFAULT;
    // One path followed through the Default preset: Deck 1's prefade feeds 33 and 34, its fader
    // and its cue; the fader feeds 45, a crossfader side; and that side feeds 10, the main bus.
    // The DAWless preset differs most: there Deck 2's prefade goes straight to output 2 as well as
    // to its cue.
    const Case cases[] = {
        {kHeadphone, ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS, bits({2, 3, 4, 5, 13, 26, 27})},
        {kHeadphone, ODJ_SOUNDCARD_NODE_NAME_CUE_BUS, bits({4, 5})},
        {kHeadphone, ODJ_SOUNDCARD_NODE_NAME_DECK_1_PREFADE, bits({33, 34})},
        {kHeadphone, ODJ_SOUNDCARD_NODE_NAME_DECK_2_PREFADE, bits({38, 39})},
        {kHeadphone, ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_PREFADE, bits({43, 44})},
        {kHeadphone, ODJ_SOUNDCARD_NODE_NAME_DECK_1_POSTFADE, bits({45})},
        {kHeadphone, ODJ_SOUNDCARD_NODE_NAME_DECK_2_POSTFADE, bits({46})},
        {kHeadphone, ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_POSTFADE, bits({10})},
        {kHeadphone, ODJ_SOUNDCARD_NODE_NAME_XFADE_B, bits({10})},
        {kHeadphone, ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_3, bits({40})},
        {kHeadphone, ODJ_SOUNDCARD_NODE_NAME_USB_IN_1, bits({40})},
        {kHeadphone, ODJ_SOUNDCARD_NODE_NAME_ANNOT_BUS, bits({11})},
        {kHeadphone, ODJ_SOUNDCARD_NODE_NAME_DECK_2_EDGE, bits({37})},
        {kHeadphone, ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_CUE, bits({11})},
        {kHeadphone, ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_0, 0},
        {kHeadphone, ODJ_SOUNDCARD_NODE_NAME_XPORT_1, 0},
        {kBooth, ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS, bits({4, 5, 13, 26, 27})},
        {kBooth, ODJ_SOUNDCARD_NODE_NAME_CUE_BUS, bits({2, 3})},
        {kBooth, ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_PREFADE, bits({43, 44})},
        {kDawless, ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS, bits({4, 5, 13, 26, 27})},
        {kDawless, ODJ_SOUNDCARD_NODE_NAME_CUE_BUS, bits({2})},
        {kDawless, ODJ_SOUNDCARD_NODE_NAME_DECK_2_PREFADE, bits({2, 39})},
        {kDawless, ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_PREFADE, bits({38, 44})},
        {kDawless, ODJ_SOUNDCARD_NODE_NAME_XPORT_1, bits({3})},
        {kDawless, ODJ_SOUNDCARD_NODE_NAME_DECK_1_INPUT, bits({32})},
        // The booth wiring without the USB ports.
        {kDefault, ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS, bits({4, 5, 13})},
        {kDefault, ODJ_SOUNDCARD_NODE_NAME_CUE_BUS, bits({2, 3})},
        {kDefault, ODJ_SOUNDCARD_NODE_NAME_DECK_1_EDGE, bits({32})},
        {kDefault, ODJ_SOUNDCARD_NODE_NAME_DECK_1_PREFADE, bits({33, 34})},
        {kDefault, ODJ_SOUNDCARD_NODE_NAME_DECK_2_PREFADE, bits({38, 39})},
        {kDefault, ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_PREFADE, bits({43, 44})},
        {kDefault, ODJ_SOUNDCARD_NODE_NAME_DECK_1_POSTFADE, bits({45})},
        {kDefault, ODJ_SOUNDCARD_NODE_NAME_DECK_2_POSTFADE, bits({46})},
        {kDefault, ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_POSTFADE, bits({10})},
        {kDefault, ODJ_SOUNDCARD_NODE_NAME_XFADE_A, bits({10})},
        {kDefault, ODJ_SOUNDCARD_NODE_NAME_DECK_2_CUE, bits({11})},
        {kDefault, ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_0, bits({40})},
        {kDefault, ODJ_SOUNDCARD_NODE_NAME_ANNOT_BUS, bits({11})},
        {kDefault, ODJ_SOUNDCARD_NODE_NAME_USB_IN_0, 0},
        {kDefault, ODJ_SOUNDCARD_NODE_NAME_XPORT_1, 0},
    };
    for (const Case &c : cases) {
        odj_soundcard_dto_ptr dto = factory(c.which);
        // Whole maps are compared, so a link too many fails just as a missing one does.
        EXPECT_EQ(odj_soundcard_dto_get_linkmap_for_node_name(dto.get(), c.source), c.feeds)
            << dto->name << ": node " << c.source;
    }
}

TEST_F(SoundcardDb, FactoryPresetsSetPortsClocksAndChains) {
    struct Port {
        odj_soundcard_node_name_t name;
        int sig, stereo;
    };
    // Holds just what differs between the factory presets. Whatever they have in common is checked
    // with fixed values in the loop below.
    struct Case {
        odj_soundcard_factory_preset_t which;
        const char *title;
        Port out_1, out_2;
        int clock_in_source;
        int clock_out_sig;
        int usb_stereo;
    };
    // The DAWless preset is the odd one: its first two outputs are mono and the second has signal
    // type 8, the same as its clock output. Default is the only one with mono USB ports.
    const Case cases[] = {
        {ODJ_SOUNDCARD_FACTORY_HEADPHONE_DJ,
         "Headphone DJ",
         {ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_0, 2, 1},
         {ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_1, 2, 1},
         1,
         0,
         1},
        {ODJ_SOUNDCARD_FACTORY_BOOTH_DJ,
         "Booth DJ",
         {ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_0, 2, 1},
         {ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_1, 2, 1},
         1,
         0,
         1},
        {ODJ_SOUNDCARD_FACTORY_DAWLESS_2X_STEREO,
         "DAWless 2x Stereo",
         {ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_0, 2, 0},
         {ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_1, 8, 0},
         0,
         8,
         1},
        {ODJ_SOUNDCARD_FACTORY_DEFAULT,
         "Default",
         {ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_0, 2, 1},
         {ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_1, 2, 1},
         1,
         0,
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        odj_soundcard_dto_ptr p = factory(c.which);
        EXPECT_STREQ(p->name, c.title);
        for (const Port &port : {c.out_1, c.out_2}) {
            EXPECT_EQ(odj_soundcard_dto_get_sigtype_for_node_name(p.get(), port.name), port.sig);
            EXPECT_EQ(odj_soundcard_dto_get_stereo_for_node_name(p.get(), port.name), port.stereo);
        }
        EXPECT_EQ(p->ana_out_2_sig, ODJ_SOUNDCARD_SIGNAL_HEADPHONE_HI);
        EXPECT_EQ(p->ana_out_3_stereo, 1);
        EXPECT_EQ(p->ana_in_1_sig, ODJ_SOUNDCARD_SIGNAL_MINUS_10_DBV);
        EXPECT_EQ(p->ana_in_1_stereo, 1);
        EXPECT_EQ(p->usb_out_1_stereo, c.usb_stereo);
        EXPECT_EQ(p->usb_in_0_stereo, c.usb_stereo);
        EXPECT_EQ(p->annot_bus_stereo, 0);
        EXPECT_EQ(p->record_bus_stereo, 1);
        EXPECT_EQ(p->aux_bus_2_stereo, 0);
        EXPECT_EQ(p->clock_0_sig, ODJ_SOUNDCARD_SIGNAL_XPORT_ANALOG_PPQN_4);
        EXPECT_EQ(p->clock_0_source, c.clock_in_source);
        EXPECT_EQ(p->clock_0_val, 120.0);
        EXPECT_EQ(p->clock_1_sig, c.clock_out_sig);
        // The second clock has a tempo only where it has a signal: 120 with signal type 8, and 0
        // when it is off.
        EXPECT_EQ(p->clock_1_val, c.clock_out_sig ? 120.0 : 0.0);
        EXPECT_EQ(p->clock_2_sig, 0);

        // A list of pointers, so the checks look at the preset's own chains and not at copies.
        for (odj_soundcard_dsp_dto_t *prefade :
             {&p->deck_1_prefade_dsp, &p->deck_2_prefade_dsp, &p->deck_ext_prefade_dsp}) {
            const odj_soundcard_dsp_stage_dto_t &eq = prefade->stages[0];
            EXPECT_EQ(eq.type, ODJ_SOUNDCARD_DSP_STAGE_TYPE_EQ);
            EXPECT_EQ(eq.id, ODJ_SOUNDCARD_DSP_STAGE_ID_EQ_3_4P);
            EXPECT_EQ(float(eq.knob_3), 0.25f);
            EXPECT_EQ(float(eq.knob_4), 1.0f);
            // The last-block value already equals the knob's starting value of 1, so a new preset
            // does not begin with a ramp.
            EXPECT_EQ(float(eq.knob_0_n1), 1.0f);
            EXPECT_EQ(prefade->stages[1].id, ODJ_SOUNDCARD_DSP_STAGE_ID_FILT_BI);
            EXPECT_NE(prefade->stages[1].data, nullptr);
        }
        EXPECT_EQ(p->xfade_a_dsp.stages[0].id, ODJ_SOUNDCARD_DSP_STAGE_ID_XFADE);
        EXPECT_EQ(float(p->xfade_b_dsp.stages[0].knob_0), 0.8f);
        // A crossfader stage has an id and a knob but does not count towards has_stages, so this
        // flag alone does not say that a chain's stages are empty.
        EXPECT_FALSE(p->xfade_b_dsp.has_stages);
        EXPECT_FALSE(p->main_bus_dsp.has_stages);
        EXPECT_EQ(float(p->cv_0_dsp.gain), 1.0f);
    }
    // 4 is one past the last factory preset; a value that names none gives a null record.
    EXPECT_FALSE(odj_soundcard_make_factory_dto(static_cast<odj_soundcard_factory_preset_t>(4)));
}

}  // namespace
