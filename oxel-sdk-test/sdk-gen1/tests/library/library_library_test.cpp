// Reading one earliest library record by entity id: the id is matched whole, never as a pattern.
#include <gtest/gtest.h>

#include <string>

#include "oxeldj/gen1/library/odj_library_library.h"
#include "oxeldj/gen1/odj_gen1.h"
#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/library/odj_library_library.h"
#include "oxeldj/system/odj_sql.h"
#include "support/odj_test_root.h"

namespace {

// Each test starts from an open database that holds two library records: the one the opening made,
// whose id is kept in first_, and a second one inserted under kSecond. The tests look records up
// by id and expect either the one record of that id or a null pointer, whether the id is a near
// miss, empty or null, or the database is closed.
class Gen1LibraryTest : public OdjRootTest {
protected:
    void SetUp() override {
        OdjRootTest::SetUp();
        odj_gen1::odj_gen1_install();
        (void)odj_library_open_db();
        ASSERT_NE(odj_library_db(), nullptr);
        // The first library the new database made, and a second one of our own.
        first_ = odj_library_config_get_current_library_id();
        ASSERT_FALSE(first_.empty());
        // The values differ from column to column, so a field filled from a neighbouring column
        // shows up as a wrong string.
        ASSERT_EQ(
            odj_sql_exec_bound(odj_library_db(), "INSERT INTO Library_Entity VALUES(?, ?, ?, ?, ?, ?)", kSecond,
                               "Second", "Song_Links_2", "Playlist_Links", "Curation_Data_Links_2", "Setting_Links_2"),
            ODJ_SQL_OKAY);
    }
    void TearDown() override {
        (void)odj_library_close_db();
        OdjRootTest::TearDown();
    }
    static constexpr const char *kSecond = "0b0b0b0b-1111-2222-3333-444444444444";
    std::string first_;
};

TEST_F(Gen1LibraryTest, TheRowOfTheExactIdGivesEachFieldItsOwnColumn) {
    const std::unique_ptr<odj_gen1::odj_library_t> library = odj_gen1::odj_library_get_library_for_entity_id(kSecond);
    ASSERT_NE(library, nullptr);
    EXPECT_STREQ(library->entity_id, kSecond);
    EXPECT_EQ(library->name, "Second");
    EXPECT_EQ(library->song_links, "Song_Links_2");
    EXPECT_EQ(library->curation_data_links, "Curation_Data_Links_2");
    EXPECT_EQ(library->setting_links, "Setting_Links_2");
}

// Pasted into a LIKE, "%" or "_" matched any library, and a quote changed the statement.
TEST_F(Gen1LibraryTest, AnIdMatchesOnlyItself) {
    // As a LIKE pattern this id would match kSecond, since the underscore stands for its first
    // character, 0.
    std::string one_off = kSecond;
    one_off[0] = '_';
    // The upper-case id is here because LIKE ignores ASCII case in SQLite, while an exact
    // comparison does not.
    for (const std::string &id :
         {std::string("%"), one_off, std::string("0B0B0B0B-1111-2222-3333-444444444444"), std::string("' or '1'='1"),
          std::string("00000000-0000-0000-0000-000000000000"), std::string()}) {
        EXPECT_EQ(odj_gen1::odj_library_get_library_for_entity_id(id.c_str()), nullptr) << id;
    }
    EXPECT_EQ(odj_gen1::odj_library_get_library_for_entity_id(nullptr), nullptr);
    // A lookup that refused everything would pass the cases above, so a stored id must still be
    // found.
    const auto first = odj_gen1::odj_library_get_library_for_entity_id(first_.c_str());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->entity_id, first_);
}

TEST_F(Gen1LibraryTest, WithoutAConnectionThereIsNoRecord) {
    (void)odj_library_close_db();
    EXPECT_EQ(odj_gen1::odj_library_get_library_for_entity_id(kSecond), nullptr);
}

}  // namespace
