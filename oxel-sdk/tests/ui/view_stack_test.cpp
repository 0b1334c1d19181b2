// The view stack: event dispatch order and `blocked`, the clip of a view from its parent's, and the
// draw pass around views that leave the tree during the frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "oxeldj/controls/odj_control_id.h"
#include "ui_test_support.h"

namespace {

// The handlers capture nothing and share this log instead. It survives from test to test, so each
// test that reads it clears it first.
std::vector<std::string> &seen_events() {
    static std::vector<std::string> s;
    return s;
}

// Records "<tag>:<id>[:blocked]" for every event a view's handler receives.
void record(odj_view_t *view, odj_control_event_t *event) {
    std::string line = std::to_string(view->tag) + ":" + std::to_string(event->id);
    // The suffix shows the flag as the handler found it. A handler that records first and blocks
    // afterwards logs the event without the suffix.
    if (event->blocked) line += ":blocked";
    seen_events().push_back(line);
}

}  // namespace

// The expected list fixes two orders: special handlers, panel, widget, then root views from the
// top, and within that, a view gets both queued events before the next view gets its first.
// Blocking does not end the dispatch; it is a mark that later views receive with the event.
TEST_F(OdjViewTreeTest, EventsGoToSpecialPanelWidgetThenRootViewsTopDown) {
    seen_events().clear();
    odj_register_special_control_handler(0, ODJ_UI_CONTROL_JOG_ADJUST_0, [](odj_control_event_t *e) {
        seen_events().push_back("special:" + std::to_string(e->id));
    });
    odj_view_t *panel = odj_panel_view();
    panel->handle_control_event = [](odj_view_t *v, odj_control_event_t *e) {
        record(v, e);
        if (e->id == ODJ_UI_CONTROL_NAV_RELEASE_0) e->blocked = true;  // the panel consumes it
    };
    odj_widget_view()->tag = 2;
    odj_widget_view()->handle_control_event = record;
    odj_view_t *bottom = odj_test_probe_view(), *top = odj_test_probe_view();
    bottom->tag = 10;
    top->tag = 11;
    bottom->handle_control_event = top->handle_control_event = record;
    odj_add_subview(odj_root_view(), bottom);
    // Added last, `top` lies above `bottom` and so hears events first.
    odj_add_subview(odj_root_view(), top);

    odj_test_post_ui_event(ODJ_UI_CONTROL_JOG_ADJUST_0, 1);
    odj_test_post_ui_event(ODJ_UI_CONTROL_NAV_RELEASE_0);
    frames(1);

    const std::string jog = std::to_string(ODJ_UI_CONTROL_JOG_ADJUST_0);
    const std::string nav = std::to_string(ODJ_UI_CONTROL_NAV_RELEASE_0);
    // The 33 is the panel's own tag, which the test does not set. Its release event has no suffix
    // because the panel records before it blocks; the widget and both root views then see the
    // event blocked.
    const std::vector<std::string> want{
        "special:" + jog,
        "33:" + jog,
        "33:" + nav,
        "2:" + jog,
        "2:" + nav + ":blocked",
        "11:" + jog,
        "11:" + nav + ":blocked",
        "10:" + jog,
        "10:" + nav + ":blocked",
    };
    EXPECT_EQ(seen_events(), want);
    // Equal indices mean that the frame has used up the queue; the second frame below must leave
    // the read index where it is.
    EXPECT_EQ(odj_ui_event_read_ind(), odj_ui_event_write_ind());

    seen_events().clear();
    const int read_before = odj_ui_event_read_ind();
    frames(1);
    EXPECT_TRUE(seen_events().empty()) << "no new events, no handler";
    EXPECT_EQ(odj_ui_event_read_ind(), read_before);
    *odj_special_control_handler(0) = {};
}

// The control thread goes on while a slow frame handles an event: a whole ring of jog steps
// arrives meanwhile. The slot of the event being handled is not filled again, so the views below
// see that event as the view above left it (blocked), and the steps that found room come next frame.
TEST_F(OdjViewTreeTest, EventsArrivingDuringAFrameLeaveTheEventsBeingHandledAlone) {
    seen_events().clear();
    odj_view_t *bottom = odj_test_probe_view(), *top = odj_test_probe_view();
    bottom->tag = 10;
    top->tag = 11;
    bottom->handle_control_event = record;
    top->handle_control_event = [](odj_view_t *v, odj_control_event_t *e) {
        record(v, e);
        e->blocked = true;
        // The check on the id keeps the refill to a single time. Without it, the jog steps handled
        // in the next frame would post further steps of their own.
        if (e->id == ODJ_UI_CONTROL_NAV_RELEASE_0)
            for (int i = 0; i < ODJ_CONTROL_RING_SLOTS; ++i) odj_test_post_ui_event(ODJ_UI_CONTROL_JOG_ADJUST_0, i);
    };
    odj_add_subview(odj_root_view(), bottom);
    odj_add_subview(odj_root_view(), top);

    odj_test_post_ui_event(ODJ_UI_CONTROL_NAV_RELEASE_0);
    frames(1);
    const std::string jog = std::to_string(ODJ_UI_CONTROL_JOG_ADJUST_0);
    const std::string nav = std::to_string(ODJ_UI_CONTROL_NAV_RELEASE_0);
    // One line per view shows that the steps posted by `top` wait for the next frame, although
    // they were queued before `bottom` had its turn.
    EXPECT_EQ(seen_events(), (std::vector<std::string>{"11:" + nav, "10:" + nav + ":blocked"}));

    // The ring held the one event being handled; 22 more steps found room.
    seen_events().clear();
    frames(1);
    // `top` takes all 22 steps before `bottom` sees the first, and since it blocks whatever it
    // gets, `bottom` finds each of them blocked.
    std::vector<std::string> want(22, "11:" + jog);
    want.insert(want.end(), 22, "10:" + jog + ":blocked");
    EXPECT_EQ(seen_events(), want);
}

// A special handler may turn the event into another control: the later slots match the new id.
// The slots' active flags play no part here.
TEST_F(OdjViewTreeTest, SpecialHandlersMatchTheIdAsEachSlotFindsIt) {
    seen_events().clear();
    odj_register_special_control_handler(0, ODJ_UI_CONTROL_JOG_ADJUST_0, [](odj_control_event_t *e) {
        seen_events().push_back("turn");
        e->id = ODJ_UI_CONTROL_NAV_RELEASE_0;
    });
    odj_register_special_control_handler(1, ODJ_UI_CONTROL_NAV_RELEASE_0,
                                         [](odj_control_event_t *) { seen_events().push_back("nav"); });
    odj_register_special_control_handler(2, ODJ_UI_CONTROL_JOG_ADJUST_0,
                                         [](odj_control_event_t *) { seen_events().push_back("jog again"); });
    // Slot 1 must still run with its flag down, as "nav" in the expected list shows.
    odj_special_control_handler(1)->active = false;
    odj_test_post_ui_event(ODJ_UI_CONTROL_JOG_ADJUST_0);
    frames(1);
    // Slot 0 changes the jog id to the release id, so slot 1 now matches. Slot 2 waits for the jog
    // id, which the event no longer has when its turn comes.
    EXPECT_EQ(seen_events(), (std::vector<std::string>{"turn", "nav"}));
    // The slots are not tied to a view, so they are emptied here to keep these handlers out of
    // later tests.
    for (int i = 0; i < 3; ++i) *odj_special_control_handler(i) = {};
}

// Both events are queued for the same frame, so the new handler has to take over between two
// events and not just at the next frame.
TEST_F(OdjViewTreeTest, AHandlerThatReplacesItselfTakesEffectForTheNextEvent) {
    seen_events().clear();
    odj_view_t *v = odj_test_probe_view();
    odj_add_subview(odj_root_view(), v);
    v->handle_control_event = [](odj_view_t *view, odj_control_event_t *e) {
        seen_events().push_back("first");
        view->handle_control_event = [](odj_view_t *, odj_control_event_t *) { seen_events().push_back("second"); };
    };
    odj_test_post_ui_event(ODJ_UI_CONTROL_JOG_ADJUST_0);
    odj_test_post_ui_event(ODJ_UI_CONTROL_JOG_ADJUST_0);
    frames(1);
    EXPECT_EQ(seen_events(), (std::vector<std::string>{"first", "second"}));
}

TEST_F(OdjViewTreeTest, ViewsDeletedInAHandlerAreNotDrawnAndFreedAtFrameEnd) {
    static odj_view_t *victim;
    static int victim_draws, victim_events;
    // Statics keep their values if the test is repeated in one process, so the counts start from
    // zero here.
    victim_draws = victim_events = 0;
    odj_view_t *killer = odj_test_probe_view();
    victim = odj_test_probe_view();
    victim->draw = [](odj_view_t *, odj_view_clip_t *) { ++victim_draws; };
    victim->handle_control_event = [](odj_view_t *, odj_control_event_t *) { ++victim_events; };
    odj_add_subview(odj_root_view(), victim);
    // The killer goes in last and so lies on top: it gets the event first and removes the victim
    // before the victim's turn.
    odj_add_subview(odj_root_view(), killer);
    killer->handle_control_event = [](odj_view_t *, odj_control_event_t *) {
        odj_remove_subview_of(odj_root_view(), victim);
    };
    odj_test_post_ui_event(ODJ_UI_CONTROL_JOG_ADJUST_0);
    // Saved before the frame, since the victim is freed at its end and its id could not be read
    // afterwards.
    const int32_t victim_id = victim->id;
    frames(1);
    EXPECT_EQ(victim_draws, 0);
    EXPECT_EQ(victim_events, 0) << "a deleted view reacts to nothing more";
    EXPECT_EQ(probe(killer)->draws, 1);
    EXPECT_EQ(probe_free_order(), std::vector<int32_t>{victim_id});
}

// The view that leaves sits in the middle of the child list while the draw pass walks it. Once
// removed, its link leads into the delete stack instead of to `above`, so the pass must not follow
// that link after the animation step.
TEST_F(OdjViewTreeTest, DrawGoesOnAboveAViewItsOwnAnimationRemoved) {
    odj_view_t *root = odj_root_view();
    odj_view_t *already_deleted = odj_test_probe_view();
    odj_view_t *bottom = odj_test_probe_view(), *leaving = odj_test_probe_view(), *above = odj_test_probe_view();
    for (odj_view_t *v : {already_deleted, bottom, leaving, above}) odj_add_subview(root, v);
    // A view deleted earlier in the frame heads the delete stack, where the removed view's link
    // will point; its animation must never run from this frame's draw pass.
    static int stray_steps;
    stray_steps = 0;
    // A live animation with 100 frames to go makes a wrong turn visible: if the draw pass strayed
    // onto this deleted view, `stray_steps` would rise.
    already_deleted->anim = &already_deleted->in_anim;
    already_deleted->in_anim.alive = true;
    already_deleted->in_anim.frames = 100;
    already_deleted->in_anim.update_fn = [](odj_anim_t *, odj_view_t *) { ++stray_steps; };
    odj_remove_subview_of(root, already_deleted);

    // `leaving` completes its hide on its next step and its callback removes it.
    odj_set_anim(&leaving->out_anim, ODJ_ANIM_VIEW_HIDE);
    leaving->out_anim.init_fn(&leaving->out_anim, leaving);
    // Starting at the last frame makes the hide finish on the first step, so the removal happens
    // inside the draw pass of the single frame below.
    leaving->out_anim.frame = int32_t(leaving->out_anim.frames);
    // The parent and the view are filled in by hand because the completion callback is
    // `odj_remove_subview_of`, which needs both.
    leaving->out_anim.superview = root;
    leaving->out_anim.view = leaving;
    leaving->out_anim.cb_fn = odj_remove_subview_of;
    leaving->anim = &leaving->out_anim;

    frames(1);
    EXPECT_EQ(stray_steps, 0);
    EXPECT_EQ(probe(bottom)->draws, 1);
    EXPECT_EQ(probe(above)->draws, 1) << "the view above the removed one is still drawn";
    // Four views were added and two have left, `already_deleted` before the frame and `leaving`
    // during it; the next line expects those two to be freed.
    EXPECT_EQ(root->subview_count, 2);
    EXPECT_EQ(probe_free_order().size(), 2u);
    frames(1);
    EXPECT_EQ(probe(above)->draws, 2);
}

TEST_F(OdjViewTreeTest, ASubtreeOutsideItsParentIsNotDrawn) {
    odj_view_t *outside = odj_test_probe_view({200, 0, 10, 10});
    // Its left edge is 200 - 150 = 50 on screen, so its own position would not hide it. It stays
    // undrawn because its parent is out of view.
    odj_view_t *reaching_back = odj_test_probe_view({-150, 0, 100, 10});  // would land on screen
    odj_add_subview(odj_root_view(), outside);
    odj_add_subview(outside, reaching_back);
    frames(1);
    EXPECT_FALSE(outside->is_visible);
    EXPECT_EQ(probe(outside)->draws, 0);
    EXPECT_EQ(probe(reaching_back)->draws, 0);
    EXPECT_EQ(odj_ui_view_count(), 1);
}

// ---- clip cases ----------------------------------------------------------------------------------

struct clip_case {
    const char *name;
    odj_view_clip_t parent;
    odj_rect_t frame;
    bool visible;
    // The unclipped position, which may be negative or outside the parent. Unlike `src` and `dst`,
    // it is checked for hidden cases too.
    odj_point_t screen;
    // The part of the view that remains, measured from the view's own corner; `dst` is the same
    // part in screen coordinates.
    odj_rect_t src;  // checked only where the case is visible
    odj_rect_t dst;
};

// Describes a parent that is not itself cut: its source starts at zero and has the full size of
// `dst`.
odj_view_clip_t clip_of(odj_point_t screen, odj_rect_t dst, float scroll_x = 0, float scroll_y = 0) {
    odj_view_clip_t c{};
    c.screen = screen;
    c.dst = dst;
    c.src = {0, 0, dst.w, dst.h};
    c.scroll_offset = {scroll_x, scroll_y, scroll_x, scroll_y};
    return c;
}

const odj_view_clip_t kScreen = clip_of({0, 0}, {0, 0, 128, 64});
// Covers x from 10 to 60 and y from 10 to 30. A child at x 45 starts at 55 on screen, so 5 of its
// 10 units of width remain.
const odj_view_clip_t kBox = clip_of({10, 10}, {10, 10, 50, 20});

// A cut on the left moves the source: x -5 with width 10 gives source x 5, width 5, drawn at 0. A
// cut on the right just shortens it: 120 + 20 passes 128 by 12, leaving 8. Touching the parent's
// top edge still counts as visible, with height 0, while a view ending above that edge is hidden.
// Positions round half away from zero (2.5 to 3, -0.5 to -1), but a height of 9.3 becomes 10.
// Scroll is added to the position: 30 - 20 = 10.
const clip_case kClipCases[] = {
    {"inside", kScreen, {5, 5, 10, 10}, true, {5, 5}, {0, 0, 10, 10}, {5, 5, 10, 10}},
    {"cut on the left", kScreen, {-5, 0, 10, 10}, true, {-5, 0}, {5, 0, 5, 10}, {0, 0, 5, 10}},
    {"runs out on the right", kScreen, {120, 0, 20, 10}, true, {120, 0}, {0, 0, 8, 10}, {120, 0, 8, 10}},
    {"wider than the parent", kScreen, {-10, 0, 200, 10}, true, {-10, 0}, {10, 0, 128, 10}, {0, 0, 128, 10}},
    {"wholly right", kScreen, {130, 0, 10, 10}, false, {130, 0}, {}, {}},
    {"wholly below", kScreen, {0, 70, 10, 10}, false, {0, 70}, {}, {}},
    {"bottom edge on the parent's top", kScreen, {0, -10, 10, 10}, true, {0, -10}, {0, 10, 10, 0}, {0, 0, 10, 0}},
    {"height rounded up", kScreen, {0, 0.4f, 10, 9.3f}, true, {0, 0}, {0, 0, 10, 10}, {0, 0, 10, 10}},
    {"position rounded half away", kScreen, {2.5f, -0.5f, 4, 4}, true, {3, -1}, {0, 1, 4, 3}, {3, 0, 4, 3}},
    {"scrolled parent",
     clip_of({0, 0}, {0, 0, 128, 64}, 0, -20),
     {0, 30, 10, 10},
     true,
     {0, 10},
     {0, 0, 10, 10},
     {0, 10, 10, 10}},
    {"small parent, out on the right", kBox, {45, 0, 10, 5}, true, {55, 10}, {0, 0, 5, 5}, {55, 10, 5, 5}},
    {"small parent, out at the bottom", kBox, {0, 15, 10, 10}, true, {10, 25}, {0, 0, 10, 5}, {10, 25, 10, 5}},
    {"small parent, above it", kBox, {0, -12, 10, 1}, false, {10, -2}, {}, {}},
};

// GoogleTest finds this overload by the argument's type and prints the case name on a failure
// instead of the raw bytes of the struct.
void PrintTo(const clip_case &c, std::ostream *os) { *os << c.name; }

// Needs no view tree: each case calls the clip function directly on a single view with a parent
// clip made by hand.
class OdjClipTest : public testing::TestWithParam<clip_case> {};

TEST_P(OdjClipTest, ClipFollowsFromTheParentClip) {
    const clip_case &c = GetParam();
    const odj_view_ptr view(odj_new_view(&c.frame));
    odj_view_t *v = view.get();
    // A copy, because the parameter is const and the function takes a pointer to a clip that it
    // could change.
    odj_view_clip_t parent = c.parent;
    odj_view_stack_update_subview_clip(v, &parent);
    EXPECT_EQ(v->is_visible, c.visible);
    EXPECT_EQ(v->subview_clip.screen.x, c.screen.x);
    EXPECT_EQ(v->subview_clip.screen.y, c.screen.y);
    // Hidden cases leave both rectangles empty in the table, so comparing them would test values
    // that nobody chose.
    if (c.visible) {
        const odj_rect_t &s = v->subview_clip.src, &d = v->subview_clip.dst;
        // Compared as whole vectors so that a failure prints all four numbers together. Exact
        // equality works because the expected values are whole numbers.
        EXPECT_EQ((std::vector<float>{s.x, s.y, s.w, s.h}), (std::vector<float>{c.src.x, c.src.y, c.src.w, c.src.h}));
        EXPECT_EQ((std::vector<float>{d.x, d.y, d.w, d.h}), (std::vector<float>{c.dst.x, c.dst.y, c.dst.w, c.dst.h}));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, OdjClipTest, testing::ValuesIn(kClipCases),
                         [](const testing::TestParamInfo<clip_case> &info) {
                             std::string n = info.param.name;
                             // GoogleTest accepts letters, digits and underscores in these names,
                             // so "cut on the left" becomes "cut_on_the_left". Case names must
                             // still differ after the replacement, since duplicates are rejected.
                             for (char &ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });
