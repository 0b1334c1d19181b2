// The dialog: its buttons by type and which one it opens on, one answer per choice (also without
// selection data), the events it keeps from the screen below, and its body lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "oxeldj/controls/odj_control_id.h"
#include "oxeldj/system/odj_generation.h"
#include "oxeldj/ui/menu/odj_dialog_view.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "ui_test_support.h"

namespace {

// Runs dialogs both on their own and under the real root view. Tests of layout make a dialog, read
// its menu through the static helpers and let the owning pointer free it. Tests of behaviour go
// through open(), which pushes a counting probe screen and then the dialog; press() posts a
// control event and runs one frame, and the exit callback appends to a static list that the test
// reads back. That list and the SDK generation outlive a test, so the fixture resets them.
struct Answer {
    odj_view_t *dialog;
    void *data;
    bool okay;
};

// The record sits in static storage because the exit callback is a plain function without access
// to the fixture. SetUp empties it, or answers from one test would count in the next.
std::vector<Answer> &answers() {
    static std::vector<Answer> a;
    return a;
}

void record_answer(odj_view_t *dialog, void *data, bool okay) { answers().push_back({dialog, data, okay}); }

// Stands for an owner that closes the dialog from inside its own callback. The answer is recorded
// first, while the dialog is still in front.
void record_and_pop(odj_view_t *dialog, void *data, bool okay) {
    record_answer(dialog, data, okay);
    odj_pop_subview_of(odj_root_view(), true);
}

class DialogTest : public OdjUiTest {
protected:
    void SetUp() override {
        OdjUiTest::SetUp();
        start_ui();
        answers().clear();
    }
    void TearDown() override {
        // Done here and not at the end of the test that changes it, so that a fatal assertion
        // there still leaves the current generation to the next test.
        odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
        OdjUiTest::TearDown();
    }
    // A screen under the dialog that counts the events it is left to handle.
    void open(odj_view_t *d, odj_dialog_exit_fn cb = record_answer, void *data = &owner_data_) {
        ASSERT_NE(d, nullptr);
        below = odj_test_probe_view();
        // An event already marked blocked is not counted. A count of zero therefore holds both
        // when an event never arrives and when it arrives blocked.
        below->handle_control_event = [](odj_view_t *v, odj_control_event_t *e) {
            if (!e->blocked) probe(v)->events++;
        };
        odj_push_subview(odj_root_view(), below, false);
        dialog = d;
        // Callback and data are set before the push, so the dialog is never in front without them.
        odj_dialog_view_state(dialog)->handle_dialog_exit = cb;
        odj_dialog_view_state(dialog)->selection_data = data;
        odj_push_subview(odj_root_view(), dialog, true);
        frames(40);  // slid up
    }
    // One frame delivers the posted event. Movement it starts may need more, which the caller runs
    // itself.
    void press(odj_control_id_t id, int32_t i_val = 0) {
        odj_test_post_ui_event(id, i_val);
        frames(1);
    }
    // The dialog's first subview is its menu; the helpers below all reach the buttons and the body
    // through it.
    static odj_view_t *menu_of(odj_view_t *d) { return d->subviews; }
    // Walks the scroll indices, so it sees what the jog can select. Labels and tickers lie in the
    // same scroll view but are not items, and do not show up here.
    static std::vector<std::string> buttons(odj_view_t *d) {
        std::vector<std::string> titles;
        for (int32_t i = 0; i < odj_menu_view_state(menu_of(d))->item_count; ++i)
            titles.push_back(odj_menu_item_state(odj_menu_view_item_at_scroll_index(menu_of(d), i))->title);
        return titles;
    }
    static std::string selected(odj_view_t *d) {
        const odj_menu_item_view_state_t *s =
            odj_menu_item_state(odj_menu_view_item_at_current_scroll_index(menu_of(d)));
        // A menu without items gives no state, and the empty string then matches the case past the
        // last type.
        return s ? s->title : "";
    }
    static std::vector<odj_view_t *> of_type(odj_view_t *d, odj_view_type_t type) {
        std::vector<odj_view_t *> found;
        // Follows the sibling list in its own order, which BodyLines relies on to compare the
        // tickers from the top down.
        for (odj_view_t *v = odj_menu_view_state(menu_of(d))->scroll_view->subviews; v; v = v->next)
            if (v->type == type) found.push_back(v);
        return found;
    }

    // Static because a default argument of open() cannot name a non-static member. The tests
    // compare its address; the value plays no part.
    static inline int owner_data_ = 7;
    odj_view_t *below = nullptr;
    odj_view_t *dialog = nullptr;
};

TEST_F(DialogTest, ButtonsByTypeAndTheOneSelectedFirst) {
    using B = std::vector<std::string>;
    const struct {
        odj_dialog_view_type_t type;
        B buttons;
        std::string selected;
    } cases[] = {
        {ODJ_DIALOG_VIEW_TYPE_OKAY_CANCEL, B{"Cancel", "Okay"}, "Cancel"},
        {ODJ_DIALOG_VIEW_TYPE_OKAY_CANCEL_DEFAULT_YES, B{"Cancel", "Okay"}, "Okay"},
        {ODJ_DIALOG_VIEW_TYPE_SAVE_DISCARD, B{"Discard", "Save"}, "Discard"},
        {ODJ_DIALOG_VIEW_TYPE_OKAY, B{"Okay"}, "Okay"},
        {ODJ_DIALOG_VIEW_TYPE_GULP, B{"Cancel", "GULP"}, "Cancel"},
        {ODJ_DIALOG_VIEW_TYPE_CANCEL, B{"Cancel"}, "Cancel"},
        {ODJ_DIALOG_VIEW_TYPE_PROCESSING, B{"Cancel"}, "Cancel"},
        {odj_dialog_view_type_t(7), B{}, ""},  // past the last type
    };
    for (const auto &c : cases) {
        odj_view_ptr d(odj_new_dialog_view(c.type, "Delete?", "Body", nullptr));
        ASSERT_NE(d, nullptr) << c.type;
        EXPECT_EQ(buttons(d.get()), c.buttons) << c.type;
        EXPECT_EQ(selected(d.get()), c.selected) << c.type;
        for (int32_t i = 0; i < int32_t(c.buttons.size()); ++i) {
            odj_view_t *item = odj_menu_view_item_at_scroll_index(menu_of(d.get()), i);
            EXPECT_EQ(odj_menu_item_state(item)->is_hilite, c.buttons[i] == c.selected) << c.type << " " << i;
            // The answering button stands right, the refusing one left.
            const bool right = c.buttons[i] == "Okay" || c.buttons[i] == "Save" || c.buttons[i] == "GULP";
            // The place follows the button's meaning and not its number: a lone Okay still stands
            // at 73 and a lone Cancel at 40.
            EXPECT_EQ(item->frame.x, right ? 73 : 40) << c.type << " " << c.buttons[i];
        }
    }
}

TEST_F(DialogTest, TheEarlierGenerationAsksOkayWithCancelAndShowsNoLoneCancel) {
    // Set before the dialogs are made, since the buttons are checked straight after creation,
    // without a frame in between.
    odj_set_sdk_generation(ODJ_SDK_GEN_EARLIER);
    using B = std::vector<std::string>;
    const struct {
        odj_dialog_view_type_t type;
        B buttons;
    } cases[] = {
        {ODJ_DIALOG_VIEW_TYPE_OKAY, B{"Cancel", "Okay"}},
        {ODJ_DIALOG_VIEW_TYPE_OKAY_CANCEL, B{"Cancel", "Okay"}},
        {ODJ_DIALOG_VIEW_TYPE_SAVE_DISCARD, B{"Discard", "Save"}},
        {ODJ_DIALOG_VIEW_TYPE_CANCEL, B{}},
        {ODJ_DIALOG_VIEW_TYPE_PROCESSING, B{}},
    };
    for (const auto &c : cases) {
        odj_view_ptr d(odj_new_dialog_view(c.type, "Title", nullptr, nullptr));
        ASSERT_NE(d, nullptr) << c.type;
        EXPECT_EQ(buttons(d.get()), c.buttons) << c.type;
    }
}

TEST_F(DialogTest, EachButtonAnswersOnceWithItsOwnFlag) {
    const struct {
        odj_dialog_view_type_t type;
        bool okay;
    } cases[] = {
        {ODJ_DIALOG_VIEW_TYPE_OKAY, true},          {ODJ_DIALOG_VIEW_TYPE_CANCEL, false},
        {ODJ_DIALOG_VIEW_TYPE_OKAY_CANCEL, false},  {ODJ_DIALOG_VIEW_TYPE_OKAY_CANCEL_DEFAULT_YES, true},
        {ODJ_DIALOG_VIEW_TYPE_SAVE_DISCARD, false},
    };
    // The callback does not pop, so each pass stacks its dialog on those before it. Exactly one
    // answer, from the newest dialog, also shows that the covered ones stay silent.
    for (const auto &c : cases) {
        answers().clear();
        open(odj_new_dialog_view(c.type, "Title", "Body", nullptr));
        press(ODJ_UI_CONTROL_JOG_RELEASE_0);
        ASSERT_EQ(answers().size(), 1u) << c.type;
        EXPECT_EQ(answers()[0].dialog, dialog);
        EXPECT_EQ(answers()[0].data, &owner_data_);
        EXPECT_EQ(answers()[0].okay, c.okay) << c.type;
    }
}

TEST_F(DialogTest, TheJogReachesTheOtherButton) {
    open(odj_new_dialog_view(ODJ_DIALOG_VIEW_TYPE_SAVE_DISCARD, "Save edits?", nullptr, nullptr));
    // Opens on Discard, so a turn of 3 has to end on Save. The selection is read after thirty more
    // frames, when the scroll has had time to move.
    press(ODJ_UI_CONTROL_JOG_ADJUST_0, 3);
    frames(30);
    EXPECT_EQ(selected(dialog), "Save");
    press(ODJ_UI_CONTROL_JOG_RELEASE_0);
    ASSERT_EQ(answers().size(), 1u);
    EXPECT_TRUE(answers()[0].okay);
}

TEST_F(DialogTest, AnswersWithoutSelectionDataToo) {
    open(odj_new_dialog_view(ODJ_DIALOG_VIEW_TYPE_OKAY, "Error", "This song can't be played.", nullptr), record_answer,
         nullptr);
    press(ODJ_UI_CONTROL_JOG_RELEASE_0);
    ASSERT_EQ(answers().size(), 1u);
    EXPECT_EQ(answers()[0].data, nullptr);
    EXPECT_TRUE(answers()[0].okay);
}

TEST_F(DialogTest, WithoutACallbackItStaysOpen) {
    open(odj_new_dialog_view(ODJ_DIALOG_VIEW_TYPE_OKAY, "Error", nullptr, nullptr), nullptr);
    press(ODJ_UI_CONTROL_JOG_RELEASE_0);
    EXPECT_EQ(odj_root_view()->top_subview, dialog);
    // The release is kept from the screen below even though nobody was there to answer it.
    EXPECT_EQ(probe(below)->events, 0);
}

TEST_F(DialogTest, NothingBelowAnOpenDialogReacts) {
    open(odj_new_dialog_view(ODJ_DIALOG_VIEW_TYPE_OKAY_CANCEL, "Delete?", "Song", nullptr));
    // The jog release is left out of this list because it would answer Cancel and the last check
    // would fail.
    for (odj_control_id_t id :
         {ODJ_UI_CONTROL_JOG_ADJUST_0, ODJ_UI_CONTROL_JOG_ADJUST_1, ODJ_UI_CONTROL_NAV_RELEASE_0,
          ODJ_UI_CONTROL_TONE_1_ADJUST_0, ODJ_UI_CONTROL_PLAY_RELEASE_0, ODJ_UI_CONTROL_FN_3_RELEASE_0})
        press(id, 1);
    EXPECT_EQ(probe(below)->events, 0);
    EXPECT_TRUE(answers().empty());
}

// The owner pops the dialog from its callback; while it slides away the screen below, in front
// again, takes the events, and a second release cannot answer (and pop) a second time.
TEST_F(DialogTest, APoppedDialogAnswersNoMore) {
    open(odj_new_dialog_view(ODJ_DIALOG_VIEW_TYPE_OKAY, "Done", nullptr, nullptr), record_and_pop);
    press(ODJ_UI_CONTROL_JOG_RELEASE_0);
    press(ODJ_UI_CONTROL_JOG_RELEASE_0);
    EXPECT_EQ(answers().size(), 1u);
    // One and not two: the release that answered stayed with the dialog, and the second one
    // reached the probe.
    EXPECT_EQ(probe(below)->events, 1);
    frames(40);
    EXPECT_EQ(odj_root_view()->top_subview, below);
}

// The second line's place depends on the first: below a first line at 4 it stands at 13, but alone
// it moves up to 0, not to 4.
TEST_F(DialogTest, BodyLines) {
    const struct {
        const char *body_1;
        const char *body_2;
        std::vector<float> ys;  // of the tickers, top down
    } cases[] = {
        {"First", "Second", {4, 13}},
        {nullptr, "Second", {0}},
        {"First", nullptr, {4}},
        {nullptr, nullptr, {}},
    };
    for (const auto &c : cases) {
        odj_view_ptr d(odj_new_dialog_view(ODJ_DIALOG_VIEW_TYPE_OKAY, "Title", c.body_1, c.body_2));
        ASSERT_NE(d, nullptr);
        std::vector<float> ys;
        for (odj_view_t *t : of_type(d.get(), ODJ_VIEW_TICKER)) {
            ys.push_back(t->frame.y);
            EXPECT_EQ(t->frame.x, 7);
            EXPECT_EQ(t->frame.w, 92);
        }
        EXPECT_EQ(ys, c.ys) << (c.body_1 ? c.body_1 : "NULL") << " / " << (c.body_2 ? c.body_2 : "NULL");
    }
}

TEST_F(DialogTest, ProcessingShowsAWaitingBarInPlaceOfTheBody) {
    odj_view_ptr d(odj_new_dialog_view(ODJ_DIALOG_VIEW_TYPE_PROCESSING, "Import", "ignored", "ignored"));
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(of_type(d.get(), ODJ_VIEW_TICKER).empty());
    // Both body strings are given, yet they may produce neither tickers nor a second label.
    EXPECT_EQ(of_type(d.get(), ODJ_VIEW_LABEL).size(), 1u);
    ASSERT_EQ(of_type(d.get(), ODJ_VIEW_PROGRESS).size(), 1u);
    EXPECT_EQ(of_type(d.get(), ODJ_VIEW_PROGRESS)[0]->frame.y, 15);
}

TEST_F(DialogTest, SlidesUpOverTheScreenWithTheMenuMap) {
    odj_view_t *d = odj_new_dialog_view(ODJ_DIALOG_VIEW_TYPE_OKAY, "Title", nullptr, nullptr);
    ASSERT_NE(d, nullptr);
    // Read before the push: the dialog is made at y 66 and the slide in open() carries it up 57 to
    // y 9.
    EXPECT_EQ(d->frame.y, 66);
    open(d);
    EXPECT_EQ(d->frame.x, 15);
    EXPECT_EQ(d->frame.y, 9);
    // A subview's frame is relative to its parent, so the menu stays at 0 while the dialog stands
    // at 9.
    EXPECT_EQ(menu_of(d)->frame.y, 0);
    EXPECT_TRUE(odj_control_is_active(ODJ_UI_CONTROL_JOG_ADJUST_0));
    EXPECT_TRUE(odj_control_is_active(ODJ_UI_CONTROL_JOG_ADJUST_1));
}

}  // namespace
