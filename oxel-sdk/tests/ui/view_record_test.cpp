// A program's records hung on views: found from their view, freed after the view's own state when
// the view goes, and never left behind by the UI's reset.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "oxeldj/ui/odj_ui_test_hooks.h"
#include "oxeldj/ui/toolkit/odj_view.h"
#include "oxeldj/ui/toolkit/odj_view_record.h"
#include "ui_test_support.h"

namespace {

// What the records' ends saw: their names, in order.
std::vector<std::string> &ended() {
    // The list outlives a single test, so a name left by one test would show up in the next unless
    // the fixture cleared it.
    static std::vector<std::string> list;
    return list;
}

// The destructor logs the name held at that moment, so a test can name the record after hanging it
// and still recognise its end.
struct menu_record_t {
    std::string name;
    std::vector<int> rows;
    ~menu_record_t() { ended().push_back(name); }
};
// A second type lets one view carry two records at once and lets a lookup by the wrong type come
// back null.
struct other_record_t {
    std::string name;
    ~other_record_t() { ended().push_back(name); }
};

}  // namespace

class OdjViewRecordTest : public OdjViewTreeTest {
protected:
    void SetUp() override {
        OdjViewTreeTest::SetUp();
        // Cleared after the base set-up, so records that end during that set-up are not counted
        // against the test.
        ended().clear();
    }
};

TEST_F(OdjViewRecordTest, RecordIsFoundFromItsViewAndEndsAfterTheViewsOwnState) {
    odj_view_t *menu = odj_test_probe_view();
    odj_view_t *other = odj_test_probe_view();
    menu_record_t *record = odj_view_hang_record<menu_record_t>(menu);
    ASSERT_NE(record, nullptr);
    record->name = "menu";
    record->rows = {1, 2, 3};

    EXPECT_EQ(odj_view_record_of<menu_record_t>(menu), record);
    EXPECT_EQ(odj_view_record_of<menu_record_t>(other), nullptr) << "a view without one";
    EXPECT_EQ(odj_view_record_of<other_record_t>(menu), nullptr) << "another type of record";
    EXPECT_EQ(odj_view_hang_record<menu_record_t>(nullptr), nullptr);

    // The id is copied while the view exists, because `menu` must not be read once
    // `odj_view_free_deleted` has run.
    const int menu_id = menu->id;
    // Deleting puts the view off until `odj_view_free_deleted`, so until then the record is still
    // found and its destructor has not run.
    odj_delete_view(menu);
    EXPECT_EQ(odj_view_record_of<menu_record_t>(menu), record) << "kept until the end of the frame";
    EXPECT_TRUE(ended().empty());
    (void)odj_view_free_deleted();
    EXPECT_EQ(probe_free_order(), std::vector<int>{menu_id}) << "the view's own state is still freed";
    EXPECT_EQ(ended(), std::vector<std::string>{"menu"});
    EXPECT_EQ(odj_view_latest_record<menu_record_t>(), nullptr);
    odj_free_view(other);
}

TEST_F(OdjViewRecordTest, RecordsOfOneViewEndNewestFirstAndASecondOfOneTypeReplacesTheFirst) {
    odj_view_t *menu = odj_test_probe_view();
    odj_view_hang_record<menu_record_t>(menu)->name = "first menu record";
    odj_view_hang_record<other_record_t>(menu)->name = "other";
    odj_view_hang_record<menu_record_t>(menu)->name = "second menu record";
    // Hanging a second record of the same type ends the first at once, without waiting for the
    // view to go.
    EXPECT_EQ(ended(), std::vector<std::string>{"first menu record"});
    EXPECT_EQ(odj_view_record_of<menu_record_t>(menu)->name, "second menu record");

    odj_free_view(menu);
    // The second menu record was hung after `other` yet ends after it: a replacement ends in the
    // turn of the record it replaced, here the oldest one.
    EXPECT_EQ(ended(), (std::vector<std::string>{"first menu record", "other", "second menu record"}));
    EXPECT_EQ(probe_free_order().size(), 1u) << "the view's own state is freed once";
}

TEST_F(OdjViewRecordTest, LatestIsTheNewestRecordWhoseViewIsStillThere) {
    odj_view_t *older = odj_test_probe_view();
    odj_view_t *newer = odj_test_probe_view();
    odj_view_hang_record<menu_record_t>(older)->name = "older";
    odj_view_hang_record<menu_record_t>(newer)->name = "newer";
    // The lookup takes no view: it searches across views, and falls back to the older record once
    // the newer view is freed.
    EXPECT_EQ(odj_view_latest_record<menu_record_t>()->name, "newer");
    odj_free_view(newer);
    EXPECT_EQ(odj_view_latest_record<menu_record_t>()->name, "older");
    odj_free_view(older);
    EXPECT_EQ(odj_view_latest_record<menu_record_t>(), nullptr);
}

TEST_F(OdjViewRecordTest, TheUiResetEndsRecordsWhoseViewsWereNeverFreed) {
    odj_view_t *lost = odj_test_probe_view();
    odj_view_hang_record<menu_record_t>(lost)->name = "lost";
    // A kind that replaced its deinit after the hanging (freeing its own state itself).
    delete probe(lost);
    // With the probe's state already deleted by hand, both fields must be null, or `odj_free_view`
    // would free that state again. It also means that freeing the view does not end the record.
    lost->state = nullptr;
    lost->deinit_state = nullptr;
    odj_free_view(lost);
    EXPECT_TRUE(ended().empty());
    // The view is gone by now, so the reset has to reach the record without going through it.
    odj_ui_reset_for_test();
    EXPECT_EQ(ended(), std::vector<std::string>{"lost"});
}
