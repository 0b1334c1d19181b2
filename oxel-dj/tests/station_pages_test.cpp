// The station pages: what each one shows of the mixer's channel and of the deck, read through the
// sprites and label texts a performer sees.
#include "oxeldj/signal/deck/odj_deck_manager.h"
#include "oxeldj/signal/deck/odj_deck_test_hooks.h"
#include "oxeldj/signal/soundcard/odj_soundcard_dsp.h"
#include "oxeldj/ui/toolkit/odj_knob_view.h"
#include "playback/dj_station_pages.h"
#include "signal/soundcard_test_support.h"
#include "station_test_support.h"

namespace dj_station_test {

// A running mixer whose channels have an EQ and a filter after their pre-fader (or none, as some
// presets have), and one page of a deck at station 1 on screen.
class DjStationPagesTest : public DjUiTest {
protected:
    void SetUp() override {
        DjUiTest::SetUp();
        odj_deck_test_hooks().manager_launcher = nullptr;
        // The station only borrows the deck, which belongs to the fixture.
        state->station_1.deck = deck.get();
    }
    void TearDown() override {
        // The order matters: the pages go first, with a frame to finish their removal, while the
        // mixer they draw from still exists. Then the global pointer is cleared, and only after
        // that is the mixer freed, so nothing is left pointing at it.
        odj_remove_all_subviews_of(odj_root_view());
        ui_frames(1);
        odj_soundcard().store(nullptr);
        mixer.reset();
        DjUiTest::TearDown();
    }

    void bring_up_mixer(bool tone_stages = true) {
        // The callback edits the mixer's description before the mixer is built from it. With
        // tone_stages false the channels get neither an EQ nor a filter.
        mixer = odj_test::make_soundcard([tone_stages](odj_soundcard_dto_t &dto) {
            if (tone_stages) {
                for (int name : {ODJ_SOUNDCARD_NODE_NAME_DECK_1_PREFADE, ODJ_SOUNDCARD_NODE_NAME_DECK_2_PREFADE,
                                 ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_PREFADE}) {
                    odj_soundcard_dsp_dto_t *pre = odj_soundcard_dto_get_dsp_for_node_name(&dto, name);
                    // EQ first, filter second. The tests look the stages up by type through
                    // stage(), so they don't depend on these positions.
                    pre->stages[0].type = ODJ_SOUNDCARD_DSP_STAGE_TYPE_EQ;
                    pre->stages[0].id = ODJ_SOUNDCARD_DSP_STAGE_ID_EQ_3_4P;
                    pre->stages[1].type = ODJ_SOUNDCARD_DSP_STAGE_TYPE_FILTER;
                    pre->stages[1].id = ODJ_SOUNDCARD_DSP_STAGE_ID_FILT_BI;
                }
            }
            // Runs for every chain and after the stage types are written, so the DSP state is made
            // for the stages chosen above.
            for (int name : odj_soundcard_dsp_chain_names)
                odj_soundcard_put_dsp_state_for_dto(odj_soundcard_dto_get_dsp_for_node_name(&dto, name));
        });
        // A failed assertion leaves only this helper, not the test that called it.
        ASSERT_TRUE(mixer);
        // No audio runs here: the state is set by hand, and before the pointer is published, so
        // that a page finding the mixer finds it running.
        mixer->state = ODJ_SOUNDCARD_STATE_RUNNING;
        odj_soundcard().store(mixer.get());
    }
    // Gives the live settings of a chain; a test changes them in place and the page picks them up
    // on the next frame.
    odj_soundcard_dsp_dto_t *chain(int name) { return odj_soundcard_get_node_for_name(mixer.get(), name)->dsp_dto; }
    // Null when deck 1's channel has no stage of that type.
    odj_soundcard_dsp_stage_dto_t *stage(int type) {
        return odj_soundcard_node_stage_for_type(
            odj_soundcard_get_node_for_name(mixer.get(), ODJ_SOUNDCARD_NODE_NAME_DECK_1_PREFADE), type);
    }

    // The page on screen (pages draw only where they can be seen), drawn once.
    odj_view_t *show(odj_view_t *page) {
        EXPECT_NE(page, nullptr);
        if (!page) return nullptr;
        EXPECT_EQ(page->type, ODJ_VIEW_DJ_DECK_PAGE);
        // A new page waits to the left of the screen. It has to be moved to x 0 before the frame
        // is run, or it would not draw.
        EXPECT_LT(page->frame.x, -100) << "made out of sight";
        page->frame.x = 0;
        odj_add_subview(odj_root_view(), page);
        ui_frames(1);
        return page;
    }
    std::vector<float> knob_values(odj_view_t *page) {
        std::vector<odj_view_t *> knobs;
        for (odj_view_t *v : live_subviews(page))
            if (v->type == ODJ_VIEW_KNOB) knobs.push_back(v);
        // Sorted from left to right, so the values compare by place on screen and not by the order
        // in which the knobs were added.
        std::sort(knobs.begin(), knobs.end(), [](odj_view_t *a, odj_view_t *b) { return a->frame.x < b->frame.x; });
        std::vector<float> out;
        for (odj_view_t *k : knobs) out.push_back(static_cast<odj_knob_state_t *>(k->state)->val);
        return out;
    }

    // Tests write this deck's fields directly, in place of a deck that plays.
    StationDeck deck{ODJ_DECK_STATION_1};
    // Owns the mixer; odj_soundcard() holds just a plain pointer to it.
    odj_test::soundcard_ptr mixer;
};

TEST_F(DjStationPagesTest, TheTrimPageShowsTheChannelAndCueGainsInDecibelsAndTheCueMute) {
    bring_up_mixer();
    odj_view_t *page = show(new_trim_page_view(deck.get()));
    struct Case {
        float pre_gain, cue_gain;
        bool cue_muted;
        const char *pre_text, *cue_text;
    };
    // Gains are linear and shown as 20 * log10(gain): 0.5 gives -6.02, shown as "-6.0", and 2
    // gives "6.0". Gain 0 has no finite decibel value and 0.000001 would be -120, so both show the
    // floor of "-24.0".
    const Case cases[] = {
        {0, 1, false, "-24.0", "0.0"},
        {1, 0.5f, true, "0.0", "-6.0"},
        {0.000001f, 2, false, "-24.0", "6.0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.pre_gain << " / " << c.cue_gain);
        chain(ODJ_SOUNDCARD_NODE_NAME_DECK_1_PREFADE)->gain = c.pre_gain;
        chain(ODJ_SOUNDCARD_NODE_NAME_DECK_1_CUE)->gain = c.cue_gain;
        chain(ODJ_SOUNDCARD_NODE_NAME_DECK_1_CUE)->mute = c.cue_muted;
        ui_frames(1);
        // The channel's gain comes first, then the cue's. The muted case still shows its cue gain,
        // so muting changes the sprite and not the number.
        EXPECT_EQ(label_texts(page), (std::vector<std::string>{c.pre_text, c.cue_text}));
        EXPECT_NE(sprite_in(page, c.cue_muted ? ODJ_UI_ASSET_DJ_CUE_MUTE : ODJ_UI_ASSET_DJ_CUE), nullptr);
        // The two cue sprites exclude each other; one left over from the previous case would be
        // found here.
        EXPECT_EQ(sprite_in(page, c.cue_muted ? ODJ_UI_ASSET_DJ_CUE : ODJ_UI_ASSET_DJ_CUE_MUTE), nullptr);
    }
}

TEST_F(DjStationPagesTest, TheLoopPageShowsTheLoopTheQuantizeAndTheSkip) {
    struct Case {
        const char *what;
        bool grid, quantize, looping;
        double bars, samples, offset;
        odj_ui_asset_t length;  // ERROR_TEX: shown as a label
        std::vector<std::string> labels;
        bool star, tri;
        odj_ui_asset_t skip;  // ERROR_TEX: none
    };
    // With quantize on, the length is in bars, as a sprite for 0.125 and as text for 1 and 2; with
    // it off, it is a time, so 2.5 * kRate samples read "0:02.50". A second label comes with a
    // playing loop or a skip offset other than 0. A negative offset shows the left arrow, a
    // positive one the right arrow, and 0 the plain skip sprite, but only with a beat grid.
    const Case cases[] = {
        {"an eighth-bar loop length",
         true,
         true,
         false,
         0.125,
         0,
         0,
         ODJ_UI_ASSET_DJ_EIGHTH,
         {},
         true,
         true,
         ODJ_UI_ASSET_DJ_SKIP},
        {"a two-bar loop, playing",
         true,
         true,
         true,
         2,
         0,
         0,
         ODJ_UI_ASSET_ERROR_TEX,
         {"2", "0.000"},
         true,
         true,
         ODJ_UI_ASSET_DJ_SKIP},
        {"skipped back half a bar",
         true,
         true,
         false,
         1,
         0,
         -0.5,
         ODJ_UI_ASSET_ERROR_TEX,
         {"1", "-0.500"},
         true,
         true,
         ODJ_UI_ASSET_ARROW_L_SM_1},
        {"skipped on a quarter bar",
         true,
         true,
         false,
         1,
         0,
         0.25,
         ODJ_UI_ASSET_ERROR_TEX,
         {"1", "0.250"},
         true,
         true,
         ODJ_UI_ASSET_ARROW_R_SM_1},
        {"no quantize: lengths in time",
         true,
         false,
         false,
         1,
         2.5 * kRate,
         0,
         ODJ_UI_ASSET_ERROR_TEX,
         {"0:02.50"},
         true,
         true,
         ODJ_UI_ASSET_DJ_SKIP},
        {"no beat grid",
         false,
         false,
         false,
         1,
         0,
         0,
         ODJ_UI_ASSET_ERROR_TEX,
         {"0:00.00"},
         false,
         false,
         ODJ_UI_ASSET_ERROR_TEX},
        {"no beat grid, a loop playing",
         false,
         false,
         true,
         1,
         0,
         0,
         ODJ_UI_ASSET_ERROR_TEX,
         {"0:00.00", "0:00.00"},
         true,
         false,
         ODJ_UI_ASSET_ERROR_TEX},
    };
    // One page serves all the cases, so each also checks that the page drops what the case before
    // it showed. No mixer is needed, since this page shows the deck alone.
    odj_view_t *page = show(new_loop_page_view(deck.get()));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // All fields are set before the readout is published; one published earlier would still
        // hold values of the previous case.
        deck.performance.has_beat_grid = c.grid;
        deck.deck.controls.discon_quantize = c.quantize;
        deck.deck.controls.discon_quantize_val = 0.125;
        odj_deck_control_loop_state_t &loop = deck.deck.controls.loop_state;
        loop.is_enabled = c.looping;
        loop.beatgrid_len = c.bars;
        loop.pcm_len = c.samples;
        loop.start_origin_d = 0.0;
        deck.deck.controls.skip_state.current_offset = c.offset;
        odj_dj_deck_publish_readout(deck.get());  // as the deck's pipeline thread would
        ui_frames(1);

        EXPECT_NE(sprite_in(page, c.looping ? ODJ_UI_ASSET_DJ_LOOP : ODJ_UI_ASSET_DJ_NOLOOP), nullptr);
        if (c.length != ODJ_UI_ASSET_ERROR_TEX) {
            odj_view_t *length = sprite_in(page, c.length);
            ASSERT_NE(length, nullptr);
            // The quantize step can show the same eighth sprite, so the position is checked too:
            // 15 is where the length is drawn.
            EXPECT_EQ(length->frame.x, 15);
        }
        EXPECT_EQ(label_texts(page), c.labels);
        // The star and triangle marks stay on the page and are moved to a negative x when they
        // don't apply, so their position is tested, not their presence. The star needs a grid or a
        // playing loop, the triangle a grid.
        EXPECT_EQ(sprite_in(page, ODJ_UI_ASSET_DJ_PAGE_STAR)->frame.x >= 0, c.star);
        EXPECT_EQ(sprite_in(page, ODJ_UI_ASSET_DJ_PAGE_TRI)->frame.x >= 0, c.tri);
        if (c.skip != ODJ_UI_ASSET_ERROR_TEX) {
            EXPECT_NE(sprite_in(page, c.skip), nullptr);
        }
        // Looks for skip sprites the case does not expect, such as an arrow left from an earlier
        // offset.
        for (odj_ui_asset_t other : {ODJ_UI_ASSET_DJ_SKIP, ODJ_UI_ASSET_ARROW_L_SM_1, ODJ_UI_ASSET_ARROW_R_SM_1})
            if (other != c.skip) {
                EXPECT_EQ(sprite_in(page, other), nullptr);
            }
        // The quantize value is an eighth in every case, so a grid alone is enough for this sprite
        // to appear, even with quantize off.
        EXPECT_EQ(sprite_in(page, ODJ_UI_ASSET_DJ_EIGHTH) != nullptr, c.grid || c.length == ODJ_UI_ASSET_DJ_EIGHTH)
            << "the quantize step shows with a grid";
    }
}

TEST_F(DjStationPagesTest, TheSyncPageShowsTheMultiplierAndWhetherTheDeckFollowsSync) {
    struct Case {
        double factor;
        bool can_sync, sync_on;
        odj_ui_asset_t mult, sync;
    };
    // Factors 0.5 and 2 have sprites of their own, while 0.8 and 1.8 show the normal one. The
    // flags go through all four combinations, and the deck counts as synced only when it can sync
    // and sync is on.
    const Case cases[] = {
        {0.5, false, false, ODJ_UI_ASSET_DJ_SYNC_HALF, ODJ_UI_ASSET_DJ_NOSYNC},
        {0.8, true, false, ODJ_UI_ASSET_DJ_SYNC_NORM, ODJ_UI_ASSET_DJ_NOSYNC},
        {1.8, false, true, ODJ_UI_ASSET_DJ_SYNC_NORM, ODJ_UI_ASSET_DJ_NOSYNC},
        {2, true, true, ODJ_UI_ASSET_DJ_SYNC_DOUBLE, ODJ_UI_ASSET_DJ_SYNC},
    };
    odj_view_t *page = show(new_sync_page_view(deck.get()));
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "factor " << c.factor);
        deck.deck.sync_factor = c.factor;
        deck.deck.can_sync = c.can_sync;
        // The manager is not asked for while sync is off and it hasn't started, so the first cases
        // can draw without it. Once it has started, "off" must be written too, or an earlier "on"
        // would remain.
        if (c.sync_on || odj_deck_manager_started()) odj_deck_manager()->sync.active = c.sync_on;
        ui_frames(1);
        odj_view_t *mult = sprite_in(page, c.mult);
        odj_view_t *tri = sprite_in(page, ODJ_UI_ASSET_DJ_PAGE_TRI);
        ASSERT_NE(mult, nullptr);
        ASSERT_NE(sprite_in(page, c.sync), nullptr);
        // The multiplier starts 8 pixels to the right of the triangle's right edge, whichever
        // sprite is shown.
        EXPECT_EQ(mult->frame.x, tri->frame.x + tri->frame.w + 8);
    }
}

TEST_F(DjStationPagesTest, TheEqAndFilterPagesFollowTheirStagesKnobs) {
    bring_up_mixer();
    odj_view_t *eq = show(new_eq_page_view(deck.get()));
    odj_view_t *filt = show(new_filt_page_view(deck.get()));
    odj_soundcard_dsp_stage_dto_t *bands = stage(ODJ_SOUNDCARD_DSP_STAGE_TYPE_EQ);
    ASSERT_NE(bands, nullptr);
    const float set[] = {0.25f, 1.0f, 2.0f};
    // The knob reference points into the stage, so writing through it changes the band the page
    // reads.
    for (int i = 0; i < 3; ++i) *odj_soundcard_dsp_knob(bands, i).value = set[i];
    struct Case {
        float cutoff, resonance;
        odj_ui_asset_t sprite;
    };
    // The cutoff is expected on the knob unchanged, negative values included. The resonances 0.1,
    // 0.3, 0.6 and 0.9 each select a different one of the four sprites.
    const Case cases[] = {
        {-0.4f, 0.1f, ODJ_UI_ASSET_DJ_KNOB_FILT_RES_0},
        {0.3f, 0.3f, ODJ_UI_ASSET_DJ_KNOB_FILT_RES_1},
        {0.0f, 0.6f, ODJ_UI_ASSET_DJ_KNOB_FILT_RES_2},
        {0.9f, 0.9f, ODJ_UI_ASSET_DJ_KNOB_FILT_RES_3},
    };
    odj_soundcard_dsp_stage_dto_t *filter = stage(ODJ_SOUNDCARD_DSP_STAGE_TYPE_FILTER);
    ASSERT_NE(filter, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.cutoff << ", " << c.resonance);
        // In the filter stage, knob_0 is the cutoff and knob_2 the resonance.
        filter->knob_0 = c.cutoff;
        filter->knob_2 = c.resonance;
        ui_frames(1);
        // Comparing the whole list also checks that the filter page has exactly one knob.
        EXPECT_EQ(knob_values(filt), std::vector<float>{c.cutoff});
        odj_view_t *res = sprite_in(filt, c.sprite);
        ASSERT_NE(res, nullptr);
        EXPECT_EQ(res->frame.x, 40);
    }
    std::vector<float> want;
    for (int i = 0; i < 3; ++i) {
        const odj_soundcard_dsp_knob_ref_t k = odj_soundcard_dsp_knob(bands, i);
        // The expected bar comes from the knob's own display model, capped at 1, so it follows a
        // change to the model. The cap keeps a boosted band from going past a full bar.
        want.push_back(float(std::fmin(odj_soundcard_dsp_get_knob_display_val(*k.model, set[i]), 1.0)));
    }
    EXPECT_EQ(knob_values(eq), want);
    // If the model gave all bands the same value, the comparison above could not notice swapped
    // bars; this makes sure that the first two differ.
    EXPECT_LT(want[0], want[1]) << "each bar shows its own band";
}

TEST_F(DjStationPagesTest, AChannelWithoutEqOrFilterLeavesThePagesAsTheyAre) {
    bring_up_mixer(false);
    // Makes sure the channel really has no EQ, or the unchanged knobs below would prove nothing.
    ASSERT_EQ(stage(ODJ_SOUNDCARD_DSP_STAGE_TYPE_EQ), nullptr);
    odj_view_t *eq = show(new_eq_page_view(deck.get()));
    odj_view_t *filt = show(new_filt_page_view(deck.get()));
    ui_frames(2);
    // With no stage to read, the three EQ bars and the filter's knob stay at 0, and the resonance
    // keeps its lowest sprite, even after more frames.
    EXPECT_EQ(knob_values(eq), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(knob_values(filt), std::vector<float>{0});
    EXPECT_NE(sprite_in(filt, ODJ_UI_ASSET_DJ_KNOB_FILT_RES_0), nullptr);
}

}  // namespace dj_station_test
