// The view tree: deferred deletion and the animated push and pop with their control maps.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "oxeldj/controls/odj_control_id.h"
#include "oxeldj/controls/odj_control_map.h"
#include "oxeldj/system/odj_generation.h"
#include "oxeldj/ui/toolkit/odj_view.h"
#include "ui_test_support.h"

namespace {

// A screen that slides in and out, with a control map.
odj_view_t *screen(odj_control_map_id_t map) {
    // The frame fills the 128 by 64 screen at y 0, so a test can read from frame.y alone whether
    // an animation has moved the view.
    odj_view_t *v = odj_test_probe_view({0, 0, 128, 64});
    v->map = map;
    odj_set_anim(&v->in_anim, ODJ_ANIM_VIEW_SHOW);
    odj_set_anim(&v->out_anim, ODJ_ANIM_VIEW_HIDE);
    return v;
}

// FN 1 release is active in the image viewer map (12), TONE 1 adjust in the log view map (3).
constexpr int kImageViewerOnly = ODJ_UI_CONTROL_FN_1_RELEASE_0;
constexpr int kLogOnly = ODJ_UI_CONTROL_TONE_1_ADJUST_0;
// Each marker control stands for one map. After kLog takes over from kImageViewer, kLogOnly must
// be active and kImageViewerOnly must not be, so a pair of checks tells which map is in force.
constexpr odj_control_map_id_t kImageViewer = ODJ_CONTROL_MAP_IMAGE_VIEWER;
constexpr odj_control_map_id_t kLog = ODJ_CONTROL_MAP_LOG;

// Walks the next links from the bottom view to the top one, so comparing the result checks
// membership and order together. The prev links and top_subview are not covered by this and need
// checks of their own.
std::vector<odj_view_t *> subviews_of(odj_view_t *v) {
    std::vector<odj_view_t *> out;
    for (odj_view_t *s = v->subviews; s; s = s->next) out.push_back(s);
    return out;
}

}  // namespace

// Removal works in two stages: the call unlinks the parent and marks its whole subtree, and the
// end of the frame frees the states. The test looks at the tree between the two stages and again
// after the second.
TEST_F(OdjViewTreeTest, DeletedSubtreeIsFreedAtFrameEndParentFirstEachStateOnce) {
    odj_view_t *root = odj_root_view();
    odj_view_t *keep = odj_test_probe_view();
    odj_view_t *parent = odj_test_probe_view();
    odj_view_t *child_a = odj_test_probe_view();
    odj_view_t *child_b = odj_test_probe_view();
    odj_view_t *grandchild = odj_test_probe_view();
    odj_add_subview(root, keep);
    odj_add_subview(root, parent);
    odj_add_subview(parent, child_a);
    odj_add_subview(parent, child_b);
    odj_add_subview(child_a, grandchild);

    odj_remove_subview_of(root, parent);
    // The count drops from 2 to 1 during the call, although the removed views are still allocated.
    EXPECT_EQ(root->subview_count, 1);
    EXPECT_EQ(subviews_of(root), std::vector<odj_view_t *>{keep});
    for (odj_view_t *v : {parent, child_a, child_b, grandchild}) EXPECT_TRUE(v->is_deleting);
    EXPECT_FALSE(keep->is_deleting);
    EXPECT_TRUE(probe_free_order().empty()) << "nothing is freed before the frame ends";
    // The ids are copied while the views still exist. After the frame these four pointers dangle,
    // so the later checks may use only the copied numbers.
    const std::vector<int32_t> ids{parent->id, child_b->id, child_a->id, grandchild->id};

    frames(1);
    ASSERT_EQ(probe_free_order().size(), 4u);
    EXPECT_EQ(probe_free_order().front(), ids[0]) << "the parent is freed before its subviews";
    // Only the parent's place at the front is required. The other three may be freed in any order,
    // so both lists are sorted before they are compared, which still catches a view that is
    // missing or freed twice.
    std::vector<int32_t> freed = probe_free_order();
    std::sort(freed.begin(), freed.end());
    std::vector<int32_t> want = ids;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(freed, want);
    EXPECT_EQ(odj_view_delete_stack_head(), nullptr);
    // The surviving sibling is drawn exactly once in the frame that frees the others.
    EXPECT_EQ(probe(keep)->draws, 1);
}

// Deletion has to be idempotent until the frame ends. Three requests for b must unlink it once,
// count it once and free it once.
TEST_F(OdjViewTreeTest, DeletingTwiceFreesOnceAndKeepsTheParentsList) {
    odj_view_t *root = odj_root_view();
    odj_view_t *a = odj_test_probe_view(), *b = odj_test_probe_view(), *c = odj_test_probe_view();
    for (odj_view_t *v : {a, b, c}) odj_add_subview(root, v);

    const int32_t b_id = b->id;
    // The pointer to b stays valid through all three calls because freeing waits for the frame. If
    // a repeat were counted again, subview_count would fall below the 2 expected here.
    odj_remove_subview_of(root, b);
    odj_remove_subview_of(root, b);  // e.g. a second completion callback
    odj_delete_view(b);
    EXPECT_EQ(root->subview_count, 2);
    EXPECT_EQ(subviews_of(root), (std::vector<odj_view_t *>{a, c}));
    // The vector comparison follows next only, so the backward link that used to point at b is
    // checked separately.
    EXPECT_EQ(c->prev, a);

    frames(1);
    EXPECT_EQ(probe_free_order(), std::vector<int32_t>{b_id});
    EXPECT_EQ(subviews_of(root), (std::vector<odj_view_t *>{a, c}));
}

// A kind may keep views outside the tree and delete them when its own state is freed.
TEST_F(OdjViewTreeTest, ViewsDeletedWhileAStateIsFreedAreFreedInTheSameFrame) {
    // The lambda below captures nothing, so it reaches the held view through static storage.
    static odj_view_t *held;
    held = odj_test_probe_view();
    const int32_t held_id = held->id;
    // The owner is a bare view and not a probe, so its own release leaves no id in
    // probe_free_order and the expected list holds held_id alone.
    odj_view_t *owner = odj_new_view(nullptr);
    // This runs while deleted views are being freed, so held joins the delete stack during that
    // work. The same pass has to pick it up, or the stack head would not be null after one frame.
    owner->deinit_state = [](odj_view_t *) { odj_delete_view(held); };
    odj_add_subview(odj_root_view(), owner);
    odj_remove_subview_of(odj_root_view(), owner);

    frames(1);
    EXPECT_EQ(probe_free_order(), std::vector<int32_t>{held_id});
    EXPECT_EQ(odj_view_delete_stack_head(), nullptr);
}

// A view never given to the tree goes at once with its subviews; views deleted from the tree
// before it still wait for the end of the frame, and a view already deleted is left to it.
TEST_F(OdjViewTreeTest, AnOwnedViewOutsideTheTreeIsFreedAtOnceWithItsSubviews) {
    // This view goes through the tree and is then removed, so it sits on the delete stack while
    // the panel below is freed directly.
    odj_view_t *waiting = odj_test_probe_view();
    odj_add_subview(odj_root_view(), waiting);
    odj_remove_subview_of(odj_root_view(), waiting);
    const int32_t waiting_id = waiting->id;
    int32_t panel_id, part_id;
    {
        odj_view_ptr panel(odj_test_probe_view());
        odj_view_t *part = odj_test_probe_view();
        odj_add_subview(panel.get(), part);
        // Both ids are saved inside the block because panel and part are gone once the owning
        // pointer leaves scope.
        panel_id = panel->id;
        part_id = part->id;
    }
    EXPECT_EQ(probe_free_order(), (std::vector<int32_t>{panel_id, part_id}));
    // Freeing the panel must not drain the stack as a side effect: waiting is still its head, and
    // its id is not yet in the free order.
    EXPECT_EQ(odj_view_delete_stack_head(), waiting);
    // Freeing a view that is already on the stack leaves it there. Its id then appears once, after
    // the frame, and not a second time.
    odj_free_view(waiting);
    EXPECT_EQ(odj_view_delete_stack_head(), waiting);

    frames(1);
    EXPECT_EQ(probe_free_order(), (std::vector<int32_t>{panel_id, part_id, waiting_id}));
}

// Views are inserted at the top, at the bottom and in the middle, then removed from both ends, so
// each kind of link update is exercised.
TEST_F(OdjViewTreeTest, InsertAndRemoveKeepTheSiblingLinks) {
    odj_view_t *root = odj_root_view();
    odj_view_t *a = odj_test_probe_view(), *b = odj_test_probe_view(), *c = odj_test_probe_view();
    odj_view_t *d = odj_test_probe_view();
    odj_add_subview(root, b);
    odj_add_bottom_subview_to(root, a);
    odj_add_subview(root, d);
    // The existing sibling comes first and the new view second. The list grows from b to a b, then
    // a b d, and here to a b c d.
    odj_add_subview_behind(root, d, c);
    EXPECT_EQ(subviews_of(root), (std::vector<odj_view_t *>{a, b, c, d}));
    EXPECT_EQ(root->top_subview, d);
    EXPECT_EQ(root->subview_count, 4);
    EXPECT_TRUE(odj_subview_exists_in(root, a));

    odj_remove_subview_of(root, a);  // bottom
    odj_remove_subview_of(root, d);  // top
    // Removing null is accepted and changes nothing: b and c are still both there.
    odj_remove_subview_of(root, nullptr);
    EXPECT_EQ(subviews_of(root), (std::vector<odj_view_t *>{b, c}));
    // With a and d gone, b has become the first view and must have no prev, and c has become
    // top_subview.
    EXPECT_EQ(root->subviews->prev, nullptr);
    EXPECT_EQ(root->top_subview, c);
    EXPECT_FALSE(odj_subview_exists_in(root, a));

    odj_remove_all_subviews_of(root);
    EXPECT_EQ(root->subview_count, 0);
    EXPECT_EQ(root->subviews, nullptr);
    frames(1);
    // The four are a and d, removed one by one, plus b and c, removed together. They all wait for
    // the same frame end.
    EXPECT_EQ(probe_free_order().size(), 4u);
}

TEST_F(OdjViewTreeTest, UnanimatedPushShowsEndPointsAndActivatesTheMap) {
    odj_view_t *root = odj_root_view();
    odj_view_t *a = screen(kImageViewer), *b = screen(kLog);
    // Starting b below the 64 rows of the screen makes the later check for y 0 meaningful, since
    // the push itself has to bring it there. View a starts at 0 and must end at 65 for the same
    // reason.
    b->frame.y = 65;
    odj_push_subview(root, a, false);
    // Checked before any frame has run: the map changes inside the push call, while the positions
    // are checked after the next frame.
    EXPECT_TRUE(odj_control_is_active(kImageViewerOnly));
    odj_push_subview(root, b, false);
    EXPECT_TRUE(odj_control_is_active(kLogOnly));
    EXPECT_FALSE(odj_control_is_active(kImageViewerOnly));

    frames(1);
    EXPECT_EQ(b->frame.y, 0) << "the new view at its show animation's end";
    EXPECT_EQ(a->frame.y, 65) << "the old top at its hide animation's end";
    EXPECT_EQ(root->subview_count, 2) << "the old top stays in the tree";
}

TEST_F(OdjViewTreeTest, UnanimatedPopRemovesTopNextFrameAndActivatesMapAtOnce) {
    odj_view_t *root = odj_root_view();
    odj_view_t *a = screen(kImageViewer), *b = screen(kLog);
    odj_push_subview(root, a, false);
    odj_push_subview(root, b, false);
    frames(1);
    // The id is saved before the pop because b is freed by the frame that follows it.
    const int32_t b_id = b->id;

    odj_pop_subview_of(root, false);
    EXPECT_TRUE(odj_control_is_active(kImageViewerOnly)) << "the map changes with the pop itself";
    EXPECT_FALSE(odj_control_is_active(kLogOnly));
    // After the second push a was left at 65, its hide animation's end, so a value of 0 here shows
    // that the pop moved it back without waiting for a frame.
    EXPECT_EQ(a->frame.y, 0) << "the view below is back at once";
    // The popped view still counts as a subview at this point. The next frame both unlinks and
    // frees it.
    EXPECT_EQ(root->subview_count, 2);

    frames(1);
    EXPECT_EQ(subviews_of(root), std::vector<odj_view_t *>{a});
    EXPECT_EQ(probe_free_order(), std::vector<int32_t>{b_id});
}

TEST_F(OdjViewTreeTest, PopsThatWouldLeaveNothingOrFindNothingChangeNothing) {
    // The lambdas capture nothing and so convert to this plain function pointer. Root and stray
    // are passed in instead, and only the last case uses stray.
    struct pop_case {
        const char *name;
        void (*pop)(odj_view_t *root, odj_view_t *stray);
    };
    const pop_case cases[] = {
        {"pop the last view", [](odj_view_t *root, odj_view_t *) { odj_pop_subview_of(root, false); }},
        {"pop n = count", [](odj_view_t *root, odj_view_t *) { odj_pop_n_subviews_of(root, 1, false); }},
        {"pop n > count", [](odj_view_t *root, odj_view_t *) { odj_pop_n_subviews_of(root, 5, false); }},
        {"pop n < 0", [](odj_view_t *root, odj_view_t *) { odj_pop_n_subviews_of(root, -1, false); }},
        {"pop to a stranger", [](odj_view_t *root, odj_view_t *stray) { odj_pop_to_subview_of(root, stray, false); }},
    };
    odj_view_t *root = odj_root_view();
    odj_view_t *only = screen(kImageViewer);
    odj_view_t *stray = screen(kLog);
    odj_add_subview(odj_widget_view(), stray);  // in the tree, not a subview of root
    odj_push_subview(root, only, false);
    frames(1);
    for (const pop_case &c : cases) {
        // The push made the image viewer map active, so each case switches to the log map first. A
        // pop that wrongly activated the remaining view's map would then show up as kLogOnly going
        // inactive.
        EXPECT_EQ(odj_activate_control_map(kLog), ODJ_ERROR_OKAY);
        c.pop(root, stray);
        // An unanimated pop removes its view only in the next frame, so the list is checked after
        // frames have run and not straight after the call.
        frames(2);
        EXPECT_EQ(subviews_of(root), std::vector<odj_view_t *>{only}) << c.name;
        EXPECT_FALSE(only->is_deleting) << c.name;
        EXPECT_EQ(only->frame.y, 0) << c.name;
        EXPECT_TRUE(odj_control_is_active(kLogOnly)) << c.name << ": no map was activated";
    }
    EXPECT_TRUE(probe_free_order().empty());
}

// The earlier generation's pop says which views it moves: the parent, the leaving top and the view
// it reveals, each with its id; a pop with nothing below names none there. The current one is silent.
TEST_F(OdjViewTreeTest, PopTracesItsViewsInTheEarlierGenerationOnly) {
    // Builds the expected trace text from live views. With no view below, the id is written as -1,
    // because there is nothing to read it from.
    const auto line = [](const odj_view_t *parent, const odj_view_t *top, const odj_view_t *below) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "odj_pop_subview_of: %p/%d top: %p/%d prev: %p/%d\n",
                      static_cast<const void *>(parent), parent->id, static_cast<const void *>(top), top->id,
                      static_cast<const void *>(below), below ? below->id : -1);
        return std::string(buf);
    };
    const struct {
        odj_sdk_generation_t gen;
        bool traced;
    } cases[] = {{ODJ_SDK_GEN_CURRENT, false}, {ODJ_SDK_GEN_EARLIER, true}, {ODJ_SDK_GEN_EARLIEST, false}};
    for (const auto &c : cases) {
        odj_set_sdk_generation(c.gen);
        odj_view_t *root = odj_root_view();
        odj_view_t *a = screen(kImageViewer), *b = screen(kLog);
        odj_push_subview(root, a, false);
        odj_push_subview(root, b, false);
        frames(1);
        // Made before the pops: the popped view is freed by the time the output is compared. The
        // revealed screen's control map is activated between them, which the earlier generation
        // prints in its own words and the earliest as its log line (it has no subject logger).
        const std::string want =
            c.traced ? line(root, b, a) + "odj_activate_control_map: Image Viewer\n" + line(root, a, nullptr)
            : c.gen == ODJ_SDK_GEN_EARLIEST ? "Map: Image Viewer\n"
                                            : "";
        // Capture begins after both pushes, so the maps they activate print nothing into the
        // compared text.
        testing::internal::CaptureStdout();
        odj_pop_subview_of(root, false);
        // This frame completes the first pop and takes b out. The second pop then finds a alone,
        // so its trace has a as top and no view below, and no map line follows.
        frames(1);
        odj_pop_subview_of(root, false);  // the last view: nothing below, nothing moves
        EXPECT_EQ(testing::internal::GetCapturedStdout(), want) << c.gen;
        EXPECT_EQ(subviews_of(root), std::vector<odj_view_t *>{a}) << c.gen;
        // Emptying the root and running a frame gives the next generation in the table the same
        // empty start.
        odj_remove_all_subviews_of(root);
        frames(1);
    }
    odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
}

TEST_F(OdjViewTreeTest, PopToAndPopNRemoveTheViewsAboveAndReplayTheRevealedShow) {
    odj_view_t *root = odj_root_view();
    odj_view_t *a = screen(kImageViewer), *b = screen(kLog), *c = screen(kLog), *d = screen(kLog);
    // After the four pushes the order from the bottom is a, b, c, d, with d on top.
    for (odj_view_t *v : {a, b, c, d}) odj_push_subview(root, v, false);
    frames(1);

    odj_pop_n_subviews_of(root, 1, false);
    frames(1);
    EXPECT_EQ(subviews_of(root), (std::vector<odj_view_t *>{a, b, c}));
    EXPECT_EQ(c->frame.y, 0);

    // Drops b and c in one call. The map switches to that of a at once, while the animation still
    // has frames to run.
    odj_pop_to_subview_of(root, a, true);
    EXPECT_TRUE(odj_control_is_active(kImageViewerOnly));
    // The current animation is the view's own in_anim and not a copy. Its frame number starts
    // negative and counts up through the predelay before the movement begins.
    EXPECT_EQ(a->anim, &a->in_anim);
    EXPECT_LT(a->in_anim.frame, 0) << "the revealed view replays its show, predelay first";
    frames(40);
    EXPECT_EQ(subviews_of(root), std::vector<odj_view_t *>{a});
    EXPECT_EQ(a->frame.y, 0);
    // The three are d from the first pop, and c and b from the second.
    EXPECT_EQ(probe_free_order().size(), 3u);
}

// The new view goes in below the top, and the top is then popped away. From a, b the list passes
// through a, inserted, b to a, inserted, and the inserted screen's map becomes active during the
// call.
TEST_F(OdjViewTreeTest, PushBehindRevealsTheInsertedView) {
    odj_view_t *root = odj_root_view();
    odj_view_t *a = screen(kLog), *b = screen(kLog), *inserted = screen(kImageViewer);
    odj_push_subview(root, a, false);
    odj_push_subview(root, b, false);
    frames(1);
    odj_push_subview_behind(root, b, inserted, false);
    EXPECT_TRUE(odj_control_is_active(kImageViewerOnly));
    frames(1);
    EXPECT_EQ(subviews_of(root), (std::vector<odj_view_t *>{a, inserted}));
    EXPECT_EQ(inserted->frame.y, 0);
}

TEST_F(OdjViewTreeTest, UpdateSubviewsStopsAtTheRecurseLimit) {
    odj_view_t *parent = odj_test_probe_view();
    odj_add_subview(odj_root_view(), parent);
    int calls = 0;
    // The callbacks capture nothing, so they count through this static pointer, which is set to
    // the local counter.
    static int *counter;
    counter = &calls;
    // One subview more than the walk reaches: 2049 of the 2050 callbacks run, the last is left
    // out, and the limit is reported on standard output.
    for (int i = 0; i < 2050; ++i) {
        odj_view_t *v = odj_new_view(nullptr);
        v->update_subviews = [](odj_view_t *) { ++*counter; };
        odj_add_subview(parent, v);
    }
    testing::internal::CaptureStdout();
    odj_update_subviews(parent);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(calls, 2049);
    EXPECT_NE(out.find("view recurse limit: odj_update_subviews"), std::string::npos);
}
