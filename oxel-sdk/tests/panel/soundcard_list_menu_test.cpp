// The mixer list: which presets it offers in each mode, loading one, storing the working mixer over
// one or as a new one (with DSP chains of its own), and names as typed.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/signal/soundcard/odj_soundcard_db.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/menu/odj_text_input_view.h"
#include "oxeldj/ui/panel/odj_soundcard_view.h"
#include "ui/mixer_ui_test_support.h"

namespace soundcard_list_menu_test {

namespace n = odj_test::names;

using Titles = std::vector<std::string>;

class SoundcardListTest : public OdjMixerUiTest {
protected:
    odj_view_t *panel_ = nullptr;

    void SetUp() override {
        OdjMixerUiTest::SetUp();
        // The mixer panel under the list, as the deck holds it.
        panel_ = odj_new_soundcard_view();
        ASSERT_NE(panel_, nullptr);
        odj_add_subview(odj_panel_view(), panel_);
        panel_->frame.y = 0;
        frames(1);
    }
    void TearDown() override {
        odj_remove_all_subviews_of(odj_panel_view());
        frames(1);
        OdjMixerUiTest::TearDown();
        odj_soundcard_reset_for_test();
    }

    static odj_view_t *front() { return odj_panel_view()->top_subview; }

    odj_view_t *open_list(bool is_load) {
        odj_view_t *list = odj_new_soundcard_list_menu(odj_soundcard_panel_state(), is_load);
        EXPECT_NE(list, nullptr);
        if (list) odj_push_subview(odj_panel_view(), list, false);
        return list;
    }
    static odj_view_t *menu_of(odj_view_t *list) { return list->top_subview; }

    static Titles titles(odj_view_t *list) {
        Titles all;
        odj_view_t *menu = menu_of(list);
        for (int i = 0; i < odj_menu_view_state(menu)->item_count; ++i)
            all.emplace_back(odj_menu_item_state(odj_menu_view_item_at_scroll_index(menu, i))->title);
        return all;
    }
    static odj_menu_item_view_state_t *item_titled(odj_view_t *list, const std::string &title) {
        odj_view_t *menu = menu_of(list);
        for (int i = 0; i < odj_menu_view_state(menu)->item_count; ++i) {
            odj_menu_item_view_state_t *is = odj_menu_item_state(odj_menu_view_item_at_scroll_index(menu, i));
            if (title == is->title) return is;
        }
        return nullptr;
    }
    // Jogs to the row and releases, as the deck hands the list the panel's controls.
    void select(odj_view_t *list, const std::string &title) {
        const odj_menu_item_view_state_t *is = item_titled(list, title);
        ASSERT_NE(is, nullptr) << title;
        odj_menu_view_set_scroll_index(menu_of(list), is->scroll_index);
        odj_control_event_t release = odj_test::event(ODJ_UI_CONTROL_JOG_RELEASE_0, 0);
        odj_view_handle_control_event(front(), &release);
    }
    // Lets the pops' animations run out.
    void settle() { frames(120); }

    static odj_soundcard_dto_ptr fetched(const std::string &entity_id) {
        odj_soundcard_dto_ptr dto(odj_soundcard_new_empty_dto());
        EXPECT_EQ(odj_soundcard_fetch_dto(entity_id.c_str(), dto.get()), ODJ_ERROR_OKAY) << entity_id;
        return dto;
    }
    static void store_preset(const char *name) {
        odj_soundcard_dto_ptr dto(odj_soundcard_create_dto());
        std::snprintf(dto->name, sizeof dto->name, "%s", name);
        ASSERT_EQ(odj_soundcard_store_dto(dto.get()), ODJ_ERROR_OKAY);
    }
    // The entity id listed under the title in load mode.
    std::string listed_id(const std::string &title) {
        odj_view_t *list = open_list(true);
        const odj_menu_item_view_state_t *is = item_titled(list, title);
        std::string id = is ? is->data.c_val : "";
        odj_pop_subview_of(odj_panel_view(), false);
        settle();
        return id;
    }
};

TEST_F(SoundcardListTest, EachModeOffersThePresetsItMayTouch) {
    store_preset("Default");
    struct Case {
        bool is_load;
        Titles want;
    };
    const Case cases[] = {
        {true, {"Headphone DJ", "Booth DJ", "DAWless 2x Stereo", "Default"}},
        {false, {"+ New Mixer", "Headphone DJ", "Booth DJ", "DAWless 2x Stereo"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.is_load ? "load" : "save");
        odj_view_t *list = open_list(c.is_load);
        EXPECT_EQ(titles(list), c.want);
        odj_pop_subview_of(odj_panel_view(), false);
        settle();
    }
}

// The earlier generation's list offers its one factory preset, "Default"; loading it stores the
// working preset with Default's wiring in that generation's own file.
TEST_F(SoundcardListTest, TheEarlierLoadListOffersDefaultAndStoresTheWorkingPresetInItsOwnFile) {
    const odj_test::generation_scope scope(ODJ_SDK_GEN_EARLIER);
    odj_view_t *list = open_list(true);
    EXPECT_EQ(titles(list), Titles{"Default"});
    testing::internal::CaptureStdout();
    select(list, "Default");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(sc_->state.load(), ODJ_SOUNDCARD_STATE_TEARDOWN) << "the load waits for the audio thread";
    settle();
    odj_soundcard_dto_ptr working = fetched(ODJ_SOUNDCARD_TEMP_ENTITY_ID);
    odj_soundcard_dto_ptr preset = odj_soundcard_make_factory_dto(ODJ_SOUNDCARD_FACTORY_DEFAULT);
    for (int name = 0; name < ODJ_SOUNDCARD_NODE_NAME_COUNT; ++name)
        EXPECT_EQ(odj_soundcard_dto_get_linkmap_for_node_name(working.get(), name),
                  odj_soundcard_dto_get_linkmap_for_node_name(preset.get(), name))
            << name;
    EXPECT_TRUE(std::filesystem::exists(odj_path("/etc/oxel_data/soundcard.db")));
    EXPECT_FALSE(std::filesystem::exists(odj_path("/media/internal/.system/soundcard.db")));
}

TEST_F(SoundcardListTest, BackLeavesTheList) {
    odj_view_t *list = open_list(true);
    odj_control_event_t nav = odj_test::event(ODJ_UI_CONTROL_NAV_RELEASE_0, 0);
    odj_view_handle_control_event(list, &nav);
    settle();
    EXPECT_EQ(front(), panel_);
}

TEST_F(SoundcardListTest, LoadingTearsTheStripDownAndRebuildsItOnceTheMixerRuns) {
    const std::string booth = listed_id("Booth DJ");
    ASSERT_FALSE(booth.empty());
    odj_view_t *list = open_list(true);
    testing::internal::CaptureStdout();
    select(list, "Booth DJ");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(sc_->state.load(), ODJ_SOUNDCARD_STATE_TEARDOWN) << "the load waits for the audio thread";
    EXPECT_STREQ(sc_->load_entity_id, booth.c_str());
    settle();
    EXPECT_EQ(front(), panel_);
    odj_soundcard_panel_state_t *panel = odj_soundcard_panel_state();
    const odj_menu_view_state_t *strip = odj_menu_view_state(panel->page.menu);
    EXPECT_EQ(strip->item_count, 1) << "only the spacer while the preset loads";
    EXPECT_TRUE(panel->page.needs_layout_update);

    sc_->state = ODJ_SOUNDCARD_STATE_RUNNING;  // the audio thread swapped the preset in
    frames(1);
    EXPECT_FALSE(panel->page.needs_layout_update);
    EXPECT_GT(odj_menu_view_state(panel->page.menu)->item_count, 1);
}

TEST_F(SoundcardListTest, ANewMixerIsProposedUnderTheNextNumber) {
    store_preset("Mine");  // five presets stored, "Current" among them
    ASSERT_EQ(odj_soundcard_count_stored_records(), 5);
    select(open_list(false), "+ New Mixer");
    odj_text_input_view_state_t *input = odj_text_input_view_state(front());
    ASSERT_NE(input, nullptr);
    EXPECT_STREQ(input->input_str, "Mixer 005");
}

TEST_F(SoundcardListTest, CancellingTheNameStoresNothingAndClosesBoth) {
    select(open_list(false), "+ New Mixer");
    odj_text_input_view_state_t *input = odj_text_input_view_state(front());
    ASSERT_NE(input, nullptr);
    input->cb(ODJ_TEXT_INPUT_ACTION_CANCEL, nullptr);
    settle();
    EXPECT_EQ(front(), panel_);
    EXPECT_EQ(odj_soundcard_count_stored_records(), 4);
}

// Stored over a preset or as a new one, the working mixer's wiring and values go under the chosen
// id and name, in DSP rows of their own: the working mixer's later edits, stored with NAV, leave
// the saved preset as it was.
TEST_F(SoundcardListTest, ASavedPresetKeepsItsIdAndNameAndSharesNoChain) {
    constexpr int kChain = n::kMain;
    struct Case {
        const char *what;
        const char *title;  // the row chosen in the save list
        const char *name;   // typed for a new preset
    };
    const Case cases[] = {
        {"over a preset", "Booth DJ", nullptr},
        {"as a new preset", "+ New Mixer", "After Hours"},
        {"as a new preset with quotes", "+ New Mixer", "Tom's \"Late\" Set"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        odj_test::wire(sc_->dto, n::kIn1, n::kMain);
        odj_soundcard_dto_get_dsp_for_node_name(&sc_->dto, kChain)->gain = 0.5f;
        const std::string name = c.name ? c.name : c.title;
        const std::string before_id = c.name ? "" : listed_id(c.title);

        select(open_list(false), c.title);
        if (c.name) {
            odj_text_input_view_state_t *input = odj_text_input_view_state(front());
            ASSERT_NE(input, nullptr);
            input->cb(ODJ_TEXT_INPUT_ACTION_OKAY, c.name);
        }
        settle();
        EXPECT_EQ(front(), panel_) << "the strip is in front again";

        const std::string id = listed_id(name);
        ASSERT_FALSE(id.empty()) << name << " is listed";
        if (!before_id.empty()) {
            EXPECT_EQ(id, before_id);
        }
        EXPECT_NE(id, sc_->dto.entity_id);
        odj_soundcard_dto_ptr saved = fetched(id);
        EXPECT_EQ(saved->name, name);
        EXPECT_EQ(odj_soundcard_dto_get_linkmap_for_node_name(saved.get(), n::kIn1),
                  odj_soundcard_dto_get_linkmap_for_node_name(&sc_->dto, n::kIn1));
        EXPECT_FLOAT_EQ(odj_soundcard_dto_get_dsp_for_node_name(saved.get(), kChain)->gain, 0.5f);

        odj_soundcard_dto_get_dsp_for_node_name(&sc_->dto, kChain)->gain = 0.125f;
        ASSERT_EQ(odj_soundcard_save_temp(sc_.get()), ODJ_ERROR_OKAY);
        EXPECT_FLOAT_EQ(odj_soundcard_dto_get_dsp_for_node_name(fetched(id).get(), kChain)->gain, 0.5f);
        for (int chain : odj_soundcard_dsp_chain_names)
            EXPECT_STRNE(odj_soundcard_dto_get_dsp_eid_for_node_name(saved.get(), chain),
                         odj_soundcard_dto_get_dsp_eid_for_node_name(&sc_->dto, chain))
                << "chain of node " << chain;
    }
}

// Each save over a preset gives it chains of its own; the rows it held go with that store.
TEST_F(SoundcardListTest, SavingOverAPresetAgainAndAgainKeepsOnlyTheChainsAPresetNames) {
    ASSERT_EQ(odj_soundcard_count_stored_records(), 4);
    const size_t fresh = odj_test::stored_chains().size();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        select(open_list(false), "Booth DJ");
        settle();
        EXPECT_EQ(odj_test::stored_chains().size(), fresh);
        odj_test::expect_rows_for_the_named_chains_only();
    }
}

// The editor changes mute, stereo and levels on the nodes; the preset the list stores is the mixer
// as the performer hears it, not the record as it was last stored.
TEST_F(SoundcardListTest, APresetSavedFromTheListCarriesTheNodesOwnSettings) {
    odj_soundcard_set_mute_for_node(sc_.get(), node(n::kIn1), 1);
    odj_soundcard_set_stereo_for_node(sc_.get(), node(n::kOut1), 1);
    odj_soundcard_cycle_pad_for_io_node(sc_.get(), node(n::kIn2));
    const int level = node(n::kIn2)->signal_type;

    select(open_list(false), "+ New Mixer");
    odj_text_input_view_state_t *input = odj_text_input_view_state(front());
    ASSERT_NE(input, nullptr);
    input->cb(ODJ_TEXT_INPUT_ACTION_OKAY, "Edited");
    settle();

    const std::string id = listed_id("Edited");
    ASSERT_FALSE(id.empty());
    odj_soundcard_dto_ptr saved = fetched(id);
    EXPECT_EQ(odj_soundcard_dto_get_mute_for_node_name(saved.get(), n::kIn1), 1);
    EXPECT_EQ(odj_soundcard_dto_get_stereo_for_node_name(saved.get(), n::kOut1), 1);
    EXPECT_EQ(odj_soundcard_dto_get_sigtype_for_node_name(saved.get(), n::kIn2), level);
}

}  // namespace soundcard_list_menu_test
