// The live signal of a mixer node: the live waveform view (one waveform per node, fed while a
// view shows it, its line drawn from the node's points) and the "Signal Scope" modal that holds it.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "oxeldj/controls/odj_control_id.h"
#include "oxeldj/signal/pipeline/node/analysis/waveform/odj_live_waveform.h"
#include "oxeldj/ui/asset/odj_ui_assets.h"
#include "oxeldj/ui/deck/odj_live_waveform_view.h"
#include "oxeldj/ui/deck/odj_scope_view.h"
#include "oxeldj/ui/deck/odj_zoom_status_view.h"
#include "oxeldj/ui/menu/odj_menu_header_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "support/odj_alloc_hook.h"
#include "ui_test_support.h"

namespace {

constexpr odj_soundcard_node_name_t kInput = ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_0;
constexpr odj_soundcard_node_name_t kBus = ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS;

// A mixer with two nodes, installed as the process's soundcard; each node's live waveform, made by
// the views, is freed with the mixer as the mixer frees its nodes' waveforms.
class MixerNodeTest : public OdjUiTest {
protected:
    void SetUp() override {
        OdjUiTest::SetUp();
        start_ui();
        soundcard_ = std::make_unique<odj_soundcard_t>();
        for (size_t i = 0; i < nodes_.size(); ++i) {
            nodes_[i].name = i == 0 ? kInput : kBus;
            soundcard_->node_for_name[nodes_[i].name] = &nodes_[i];
        }
        odj_soundcard().store(soundcard_.get());
    }
    void TearDown() override {
        // Views still shown go first: each stops its node's feeding as it goes.
        odj_remove_all_subviews_of(odj_root_view());
        frames(1);
        odj_soundcard().store(nullptr);
        for (odj_soundcard_node_t &n : nodes_)
            if (odj_pipeline_node_t *w = n.live_waveform_node.load()) w->deinit(w);
        OdjUiTest::TearDown();
    }
    odj_soundcard_node_t &node(odj_soundcard_node_name_t name) { return nodes_[name == kInput ? 0 : 1]; }
    odj_live_waveform_state_t *waveform_of(odj_soundcard_node_name_t name) {
        return odj_live_waveform_state(node(name).live_waveform_node.load());
    }
    odj_view_t *show_live(odj_soundcard_node_name_t name, odj_rect_t frame = {4, 10, 119, 30}) {
        odj_view_t *v = odj_new_live_waveform_view(&frame, &node(name));
        odj_add_subview(odj_root_view(), v);
        return v;
    }
    // The mixer's step for one block of the node: every sample at `level`.
    void push_blocks(odj_soundcard_node_name_t name, float level, int blocks) {
        odj_pipeline_node_ptr block(odj_new_audio_buffer_node(ODJ_LIVE_WAVEFORM_BLOCK_FRAMES, ODJ_AUDIO_BUFFER_MONO));
        auto *b = static_cast<odj_audio_buffer_node_state_t *>(block->state);
        for (int i = 0; i < 2 * b->sample_count; ++i) b->buffer[i] = level;
        for (int n = 0; n < blocks; ++n) odj_live_waveform_push(node(name).live_waveform_node.load(), block.get(), 0);
    }
    // Rows of the screen rectangle that hold a lit pixel, and whether any lies outside it.
    struct Lit {
        int count = 0;
        int top = 1 << 30, bottom = -1, right = -1;
        int outside = 0;
    };
    static Lit lit_in(const odj_rect_t &r) {
        const SDL_Surface *s = odj_ui_surface();
        Lit lit;
        for (int y = 0; y < s->h; ++y)
            for (int x = 0; x < s->w; ++x) {
                if (odj_test_screen_pixel(x, y) == 0) continue;
                const bool inside = x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
                if (!inside) {
                    ++lit.outside;
                    continue;
                }
                ++lit.count;
                lit.top = std::min(lit.top, y - int(r.y));
                lit.bottom = std::max(lit.bottom, y - int(r.y));
                lit.right = std::max(lit.right, x - int(r.x));
            }
        return lit;
    }

    std::unique_ptr<odj_soundcard_t> soundcard_;
    std::array<odj_soundcard_node_t, 2> nodes_{};
};

using LiveWaveformViewTest = MixerNodeTest;

TEST_F(LiveWaveformViewTest, ANodeKeepsOneWaveformHoweverOftenAViewOpensAndCloses) {
    odj_pipeline_node_t *first = nullptr;
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        odj_view_t *v = show_live(kInput);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->type, ODJ_VIEW_WAVEFORM);
        odj_pipeline_node_t *w = node(kInput).live_waveform_node.load();
        ASSERT_NE(w, nullptr);
        if (round == 0) first = w;
        EXPECT_EQ(w, first) << "made once, kept by the node";
        EXPECT_TRUE(node(kInput).live_waveform_is_active);
        EXPECT_EQ(int(waveform_of(kInput)->point_count), 59) << "half the view's width";
        EXPECT_EQ(waveform_of(kInput)->samples_per_point, 400);
        frames(1);
        odj_remove_subview_of(odj_root_view(), v);
        frames(1);
        EXPECT_FALSE(node(kInput).live_waveform_is_active) << "feeding stops with the last view";
        EXPECT_EQ(node(kInput).live_waveform_node.load(), first) << "the node keeps its waveform";
    }
    EXPECT_EQ(node(kBus).live_waveform_node.load(), nullptr) << "the other node was never shown";
}

TEST_F(LiveWaveformViewTest, FeedingStaysOnWhileAnyViewShowsTheNode) {
    odj_view_t *station = show_live(kBus);
    odj_view_t *scope = show_live(kBus);
    frames(1);
    odj_remove_subview_of(odj_root_view(), scope);
    frames(1);
    EXPECT_TRUE(node(kBus).live_waveform_is_active) << "the other view still shows it";

    // A screen that replaces its view: the old one is freed at the end of the frame, after the new
    // one has started.
    odj_remove_subview_of(odj_root_view(), station);
    odj_view_t *replacement = show_live(kBus);
    frames(1);
    EXPECT_TRUE(node(kBus).live_waveform_is_active);
    odj_remove_subview_of(odj_root_view(), replacement);
    frames(1);
    EXPECT_FALSE(node(kBus).live_waveform_is_active);
}

TEST_F(LiveWaveformViewTest, TheLineFollowsTheSignalAndSilenceDrawsNothing) {
    const odj_rect_t frame{4, 10, 119, 30};
    struct Case {
        const char *what;
        float level;
        int top, bottom;  // rows of the view the line lies in (none: top > bottom)
    };
    // A steady level v averaged over 400 samples per point comes out a little above v (the kernel
    // sums 2 x 221 + 1 samples); the line lies at v x 15 + 15.
    const Case cases[] = {
        {"silence", 0.0f, 1, 0},
        {"a level of +0.5", 0.5f, 22, 24},
        {"a level of -0.5", -0.5f, 5, 7},
        {"a level below the threshold", 0.008f, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        odj_view_t *v = show_live(kInput, frame);
        push_blocks(kInput, c.level, 100);             // more than the ring holds
        for (int f = 0; f < 60; ++f) odj_ui_update();  // the rendered span has grown to its full width
        const Lit lit = lit_in(frame);
        EXPECT_EQ(lit.outside, 0);
        if (c.top > c.bottom) {
            EXPECT_EQ(lit.count, 0);
        } else {
            EXPECT_GT(lit.count, 100) << "a line along the view";
            EXPECT_GE(lit.top, c.top);
            EXPECT_LE(lit.bottom, c.bottom);
        }
        odj_remove_subview_of(odj_root_view(), v);
        frames(1);
    }
}

TEST_F(LiveWaveformViewTest, NoPointIsReadPastTheRenderBuffer) {
    const odj_rect_t frame{0, 0, 128, 64};
    show_live(kInput, frame);
    odj_live_waveform_state_t *lw = waveform_of(kInput);
    lw->render = nullptr;  // the points stay as set here
    for (int i = 0; i < ODJ_LIVE_WAVEFORM_MAX_POINTS; ++i) lw->render_buf[i] = 0.5f;
    lw->point_count = 1000;
    odj_ui_update();
    const Lit lit = lit_in(frame);
    EXPECT_GT(lit.count, 0);
    EXPECT_LE(lit.right, 2 * (ODJ_LIVE_WAVEFORM_MAX_POINTS - 2) + 1);
}

TEST_F(LiveWaveformViewTest, ANodeThatLeftTheMixerIsDrawnAsNothing) {
    const odj_rect_t frame{4, 10, 119, 30};
    odj_view_t *v = show_live(kInput, frame);
    push_blocks(kInput, 0.5f, 100);
    soundcard_->node_for_name[kInput] = nullptr;  // a preset load rebuilt the node set
    for (int f = 0; f < 10; ++f) odj_ui_update();
    EXPECT_EQ(lit_in(frame).count, 0);
    odj_remove_subview_of(odj_root_view(), v);
    frames(1);
    EXPECT_TRUE(node(kInput).live_waveform_is_active) << "a node no longer in the mixer is not reached";

    odj_view_t *unattached = odj_new_live_waveform_view(&frame, nullptr);
    ASSERT_NE(unattached, nullptr);
    odj_add_subview(odj_root_view(), unattached);
    odj_ui_update();
    EXPECT_EQ(lit_in(frame).count, 0);
}

TEST_F(LiveWaveformViewTest, DrawingGivesBackTheRenderTargetItFound) {
    show_live(kInput);
    push_blocks(kInput, 0.5f, 10);
    SDL_Texture *elsewhere =
        SDL_CreateTexture(odj_renderer(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, 128, 64);
    ASSERT_EQ(SDL_SetRenderTarget(odj_renderer(), elsewhere), 0);
    frames(1);
    EXPECT_EQ(SDL_GetRenderTarget(odj_renderer()), elsewhere);
    SDL_SetRenderTarget(odj_renderer(), nullptr);
    SDL_DestroyTexture(elsewhere);
}

class ScopeViewTest : public MixerNodeTest {
protected:
    // The scope over a screen, slid up.
    void open(odj_soundcard_node_name_t name) {
        below = odj_test_probe_view();
        odj_push_subview(odj_root_view(), below, false);
        scope = odj_new_scope_view(soundcard_.get(), name);
        ASSERT_NE(scope, nullptr);
        odj_push_subview(odj_root_view(), scope, true);
        frames(40);
    }
    odj_scope_view_state_t *st() { return static_cast<odj_scope_view_state_t *>(scope->state); }
    odj_view_t *below = nullptr;
    odj_view_t *scope = nullptr;
};

TEST_F(ScopeViewTest, TheScopeShowsTheNodesLineBetweenTwoMarksUnderItsHeader) {
    open(kInput);
    EXPECT_EQ(scope->type, ODJ_VIEW_MODAL);
    EXPECT_EQ(scope->frame.y, 0) << "slid up";
    EXPECT_EQ(scope->frame.w, 128);
    EXPECT_EQ(scope->frame.h, 64);
    ASSERT_NE(st()->menu, nullptr);
    EXPECT_EQ(st()->menu->frame.x, 0);
    EXPECT_EQ(st()->menu->frame.y, 0);
    EXPECT_EQ(st()->menu->frame.w, 128);
    EXPECT_EQ(st()->menu->frame.h, 64);

    odj_menu_view_state_t *menu = odj_menu_view_state(st()->menu);
    odj_menu_header_view_state_t *header = odj_menu_header_state(menu->header_view);
    ASSERT_NE(header, nullptr);
    EXPECT_STREQ(header->name, "Signal Scope");
    EXPECT_STREQ(header->title, "Analog In 1");
    EXPECT_EQ(header->style, ODJ_MENU_HEADER_STYLE_NORMAL);
    EXPECT_EQ(header->back_style, ODJ_MENU_HEADER_BACK_STYLE_EXIT);

    struct Piece {
        odj_rect_t frame;
        odj_view_type_t type;
    };
    const auto &cursor = odj_ui_assets[ODJ_UI_ASSET_TEXT_INPUT_CURSOR];
    const auto &cursor_r = odj_ui_assets[ODJ_UI_ASSET_TEXT_INPUT_CURSOR_R];
    const std::vector<Piece> want = {
        {{3, 28, 3, float(cursor.h)}, ODJ_VIEW_ASSET},  // cut to its edge
        {{124, 28, float(cursor_r.w), float(cursor_r.h)}, ODJ_VIEW_ASSET},
        {{6, 7, 119, 30}, ODJ_VIEW_WAVEFORM},
    };
    std::vector<Piece> got;
    for (odj_view_t *v = menu->scroll_view->subviews; v; v = v->next) got.push_back({v->frame, v->type});
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].frame.x, want[i].frame.x);
        EXPECT_EQ(got[i].frame.y, want[i].frame.y);
        EXPECT_EQ(got[i].frame.w, want[i].frame.w);
        EXPECT_EQ(got[i].frame.h, want[i].frame.h);
        EXPECT_EQ(got[i].type, want[i].type);
    }
    EXPECT_EQ(st()->waveform, menu->scroll_view->top_subview);
    EXPECT_TRUE(node(kInput).live_waveform_is_active);

    // Laid out once; asked again, it starts afresh with the same node and its one waveform.
    odj_pipeline_node_t *w = node(kInput).live_waveform_node.load();
    odj_view_t *first = st()->waveform;
    frames(3);
    EXPECT_EQ(st()->waveform, first);
    st()->needs_layout_update = true;
    frames(1);
    EXPECT_NE(st()->waveform, first);
    EXPECT_EQ(odj_menu_view_state(st()->menu)->scroll_view->subview_count, 3);
    EXPECT_EQ(node(kInput).live_waveform_node.load(), w);
    EXPECT_TRUE(node(kInput).live_waveform_is_active);
}

TEST_F(ScopeViewTest, BackLeavesTheScopeAndStopsTheFeeding) {
    open(kBus);
    EXPECT_STREQ(odj_menu_header_state(odj_menu_view_state(st()->menu)->header_view)->title, "Main L/R Bus");
    odj_test_post_ui_event(ODJ_UI_CONTROL_NAV_RELEASE_0);
    frames(60);
    EXPECT_EQ(odj_root_view()->top_subview, below);
    EXPECT_EQ(odj_root_view()->subview_count, 1);
    EXPECT_FALSE(node(kBus).live_waveform_is_active);
}

TEST_F(ScopeViewTest, AScopeOfANameOutsideTheMixerShowsNothing) {
    open(ODJ_SOUNDCARD_NODE_NAME_COUNT);
    EXPECT_STREQ(odj_menu_header_state(odj_menu_view_state(st()->menu)->header_view)->title, "");
    EXPECT_EQ(st()->waveform->type, ODJ_VIEW_WAVEFORM);
    for (odj_soundcard_node_t &n : nodes_) EXPECT_EQ(n.live_waveform_node.load(), nullptr);
}

// Whichever allocation fails, a constructor gives back nullptr or a whole view, and nothing it
// made outlives the view (but a live waveform, which the mixer node keeps).
TEST_F(OdjViewTreeTest, ViewsOfTheLiveSignalOnAMachineOutOfMemory) {
    if (!odj_test::kAllocHooked) GTEST_SKIP() << "allocations are failed in the plain build";
    struct Kind {
        const char *what;
        odj_view_t *(*make)(odj_soundcard_node_t *node);
    };
    const Kind kinds[] = {
        {"scope", [](odj_soundcard_node_t *) { return odj_new_scope_view(nullptr, kInput); }},
        {"live waveform",
         [](odj_soundcard_node_t *node) {
             const odj_rect_t frame{0, 0, 119, 30};
             return odj_new_live_waveform_view(&frame, node);
         }},
        {"zoom status",
         [](odj_soundcard_node_t *) {
             const odj_rect_t frame{0, 0, 100, 4};
             return odj_new_zoom_status_view(&frame);
         }},
    };
    testing::internal::CaptureStdout();  // the live view says when it could not make the waveform
    for (const Kind &k : kinds) {
        int nth = 1;
        bool made = false;
        for (; nth < 200; ++nth) {
            SCOPED_TRACE(testing::Message() << k.what << ", allocation " << nth << " failing");
            odj_soundcard_node_t node{};
            node.name = kInput;
            const odj_test::AllocCounts c = odj_test::count_calls(
                [&] {
                    odj_view_ptr view(k.make(&node));
                    made = view != nullptr;
                    view.reset();
                    if (odj_pipeline_node_t *w = node.live_waveform_node.exchange(nullptr)) w->deinit(w);
                },
                nth);
            EXPECT_EQ(c.allocs, c.frees);
            if (!c.failed) break;  // every allocation has failed once
        }
        EXPECT_LT(nth, 200) << k.what;
        EXPECT_TRUE(made) << k.what << " with nothing failing";
    }
    testing::internal::GetCapturedStdout();
}

}  // namespace
