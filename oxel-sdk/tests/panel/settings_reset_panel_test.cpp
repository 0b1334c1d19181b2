// The reset page, on the System page: the button and the question that name the stores chosen, the
// resets carried out in order once confirmed and then the file systems flushed and the machine
// restarted, a cancel that changes nothing, and the controls that close it with the System page.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/signal/soundcard/odj_soundcard_db.h"
#include "oxeldj/system/usb/odj_usb.h"
#include "oxeldj/system/usb/odj_usb_device.h"
#include "oxeldj/ui/panel/odj_settings_reset_panel.h"
#include "oxeldj/ui/panel/odj_settings_system_panel.h"
#include "settings_pages_test_support.h"

namespace settings_reset_panel_test {
namespace {

// The switches as the page lists them.
enum reset_switch_t { kLibrary, kSettings, kMixer, kUsbState, kUsbDb };
const char *const kSwitchTitles[] = {"Library DB", "User Settings", "Mixer Settings", "USB State", "USB Device DB"};

// A setting no default holds: it is gone once the settings are reset.
constexpr int kMarkSetting = 12345;

class ResetPage : public SettingsPagesTest {
protected:
    // The System page opened from the root of the deployed panel, and the reset page from its row,
    // settled.
    odj_view_t *open_reset_page() {
        select(root_menu(), "System");
        settle();
        system_page_ = front();
        if (!odj_settings_system_panel_state(system_page_)) return nullptr;
        select(odj_settings_system_panel_state(system_page_)->page.menu, "Factory Reset");
        settle();
        odj_view_t *page = system_page_->top_subview;
        return odj_settings_reset_panel_state(page) ? page : nullptr;
    }
    static odj_view_t *menu_of(odj_view_t *page) { return odj_settings_reset_panel_state(page)->menu; }

    // Flips the switches named, from the page as it opened (the library chosen).
    void choose(odj_view_t *page, const std::vector<reset_switch_t> &wanted) {
        bool want[5] = {};
        for (reset_switch_t w : wanted) want[w] = true;
        const bool at_first[5] = {true, false, false, false, false};
        for (int i = 0; i < 5; ++i)
            if (want[i] != at_first[i]) select(menu_of(page), kSwitchTitles[i]);
    }
    static std::string button_value(odj_view_t *page) {
        odj_view_t *button = row(menu_of(page), "System Reset");
        EXPECT_NE(button, nullptr);
        return button ? odj_menu_item_state(button)->data.c_val : "";
    }

    bool exists(const std::string &abs_path) const { return std::filesystem::exists(rooted(abs_path)); }

    odj_view_t *system_page_ = nullptr;
};

// The button's summary and the question's text for each choice; the switches show the choice.
TEST_F(ResetPage, TheButtonAndTheQuestionNameTheStoresChosen) {
    struct choice_case {
        std::vector<reset_switch_t> chosen;
        const char *button;
        const char *question;
    };
    const choice_case cases[] = {
        {{kLibrary}, "Lib", "Reset:  Library Database"},
        {{}, "", "Reset: "},
        {{kUsbState}, "USB", "Reset:  USB Settings"},
        {{kUsbDb}, "USB", "Reset:  USB Settings"},
        {{kLibrary, kUsbState}, "Lib+USB", "Reset:  Library Database + USB Settings"},
        {{kSettings, kMixer}, "Prefs+Mix", "Reset:  All User Settings + Mixer Routing Setup"},
        {{kLibrary, kSettings, kMixer, kUsbState},
         "Lib+Prefs+Mix+USB",
         "Reset:  Library Database + All User Settings + Mixer Routing Setup + USB Settings"},
        {{kLibrary, kSettings, kMixer, kUsbState, kUsbDb}, "Factory Reset", "Perform Full Factory Reset"},
    };
    deploy_settings();
    for (const choice_case &c : cases) {
        SCOPED_TRACE(c.button);
        odj_view_t *page = open_reset_page();
        ASSERT_NE(page, nullptr);
        choose(page, c.chosen);
        EXPECT_EQ(button_value(page), c.button);
        const _odj_reset_panel_state_t *s = odj_settings_reset_panel_state(page);
        for (int i = 0; i < 5; ++i) {
            const bool want = std::find(c.chosen.begin(), c.chosen.end(), reset_switch_t(i)) != c.chosen.end();
            EXPECT_EQ(odj_menu_item_state(row(menu_of(page), kSwitchTitles[i]))->data.b_val, want) << kSwitchTitles[i];
            const bool flags[5] = {s->library, s->settings, s->mixer, s->usb, s->usb_db};
            EXPECT_EQ(flags[i], want) << kSwitchTitles[i];
        }
        // The lit button, its right end included, stays on the display.
        odj_view_t *button = row(menu_of(page), "System Reset");
        float right = 0;
        for (const odj_view_t *v = odj_menu_item_state(button)->hilite_view->subviews; v; v = v->next)
            right = std::max(right, v->frame.x + v->frame.w);
        EXPECT_GT(right, 0.0f);
        EXPECT_LE(button->frame.x + right, 128.0f);
        select(menu_of(page), "System Reset");
        settle();
        odj_view_t *dialog = front();
        ASSERT_TRUE(dialog && dialog->type == ODJ_VIEW_DIALOG);
        const std::vector<std::string> shown = texts(dialog);
        EXPECT_NE(std::find(shown.begin(), shown.end(), c.question), shown.end()) << testing::PrintToString(shown);
        EXPECT_NE(std::find(shown.begin(), shown.end(), "Are you sure?"), shown.end());
        // Cancel pops the question and resets nothing.
        const size_t commands_before = commands().size();
        answer(false);
        settle();
        EXPECT_EQ(front(), system_page_);
        EXPECT_EQ(commands().size(), commands_before) << testing::PrintToString(commands());
        send(ODJ_UI_CONTROL_NAV_RELEASE_0);
        settle();
        ASSERT_EQ(front(), nullptr);
    }
}

// Confirmed, the chosen stores are reset in their order (each leaves its mark: a database made
// anew, a setting gone, the stored USB mode offline), then the file systems are flushed and the
// machine restarts, even with nothing chosen. Each case starts from a fresh root.
struct reset_case {
    const char *name;
    std::vector<reset_switch_t> chosen;
    std::vector<std::string> printed;
};
const reset_case kResetCases[] = {
    {"Nothing", {}, {}},
    {"UsbStateAlone", {kUsbState}, {"resetting usb state"}},
    {"Everything",
     {kLibrary, kSettings, kMixer, kUsbState, kUsbDb},
     {"resetting lib", "resetting user settings", "resetting soundcard", "resetting usb state",
      "resetting usb device db"}},
};

class ResetConfirmed : public ResetPage, public testing::WithParamInterface<reset_case> {};

TEST_P(ResetConfirmed, ResetsTheChosenStoresInOrderThenSyncsAndReboots) {
    const reset_case &c = GetParam();
    deploy_settings();
    odj_view_t *page = open_reset_page();
    ASSERT_NE(page, nullptr);
    // The stores as the test leaves them: the library's folder without its database, no mixer or
    // device database yet, a setting of its own and the port last a host.
    std::filesystem::create_directories(std::filesystem::path(rooted(ODJ_LIBRARY_DB_PATH)).parent_path());
    ASSERT_FALSE(exists(ODJ_LIBRARY_DB_PATH));
    ASSERT_FALSE(exists(ODJ_SOUNDCARD_DB_PATH));
    ASSERT_FALSE(exists(ODJ_USB_DEVICE_DB_PATH));
    ASSERT_EQ(odj_setting_set_int(kMarkSetting, 7), ODJ_ERROR_OKAY);
    ASSERT_EQ(odj_setting_set_int(ODJ_SETTING_USB_PREV_MODE, ODJ_USB_MODE_HOST), ODJ_ERROR_OKAY);
    choose(page, c.chosen);
    select(menu_of(page), "System Reset");
    settle();
    const size_t commands_before = commands().size();

    testing::internal::CaptureStdout();
    answer(true);
    const std::string printed = testing::internal::GetCapturedStdout();
    // The lines of the reset, in order, after the answer's.
    const size_t answered = printed.find("_reset_exit: 1\n");
    ASSERT_NE(answered, std::string::npos) << printed;
    std::vector<std::string> lines;
    std::istringstream in(printed.substr(answered));
    for (std::string line; std::getline(in, line);)
        if (line.rfind("resetting ", 0) == 0) lines.push_back(line);
    EXPECT_EQ(lines, c.printed) << printed;
    // The databases flush as they are made; the restart comes last, after a flush of its own.
    const std::vector<std::string> after = commands();
    ASSERT_GE(after.size(), commands_before + 2);
    const std::vector<std::string> since(after.begin() + long(commands_before), after.end());
    EXPECT_EQ(std::vector<std::string>(since.end() - 2, since.end()), (std::vector<std::string>{"sync", "reboot"}));
    EXPECT_EQ(std::count(since.begin(), since.end(), "reboot"), 1);

    auto chose = [&](reset_switch_t w) { return std::find(c.chosen.begin(), c.chosen.end(), w) != c.chosen.end(); };
    EXPECT_EQ(exists(ODJ_LIBRARY_DB_PATH), chose(kLibrary));
    EXPECT_EQ(exists(ODJ_SOUNDCARD_DB_PATH), chose(kMixer));
    EXPECT_EQ(exists(ODJ_USB_DEVICE_DB_PATH), chose(kUsbDb));
    EXPECT_EQ(odj_setting_ptr(odj_setting_get(kMarkSetting))->valid, !chose(kSettings));
    const odj_setting_ptr prev_mode(odj_setting_get(ODJ_SETTING_USB_PREV_MODE));
    EXPECT_EQ(prev_mode->valid ? prev_mode->i_val : -1, chose(kUsbState) ? ODJ_USB_MODE_OFFLINE : ODJ_USB_MODE_HOST);
}

INSTANTIATE_TEST_SUITE_P(Choices, ResetConfirmed, testing::ValuesIn(kResetCases),
                         [](const testing::TestParamInfo<reset_case> &info) { return std::string(info.param.name); });

// Back leaves the reset page and the System page under it together, back to the settings root.
TEST_F(ResetPage, BackClosesItWithTheSystemPage) {
    struct back_case {
        odj_control_id_t id;
        int32_t selection;
        bool closes;
    };
    const back_case cases[] = {
        {ODJ_UI_CONTROL_NAV_RELEASE_0, 0, true},
        {ODJ_UI_CONTROL_JOG_RELEASE_0, -1, true},
        {ODJ_UI_CONTROL_JOG_RELEASE_0, 1, false},  // the first switch: it flips
    };
    deploy_settings();
    for (const back_case &c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " at " + std::to_string(c.selection));
        odj_view_t *page = open_reset_page();
        ASSERT_NE(page, nullptr);
        odj_menu_view_set_scroll_index(menu_of(page), c.selection);
        EXPECT_TRUE(send(c.id).blocked);
        settle();
        EXPECT_EQ(front() == nullptr, c.closes);
        EXPECT_EQ(odj_settings_panel_state(odj_settings_panel())->page.event_target == nullptr, c.closes);
        EXPECT_TRUE(deck()->deployed);
        if (!c.closes) {
            EXPECT_FALSE(odj_settings_reset_panel_state(page)->library) << "the selected switch flipped";
            send(ODJ_UI_CONTROL_NAV_RELEASE_0);
            settle();
        }
        ASSERT_EQ(front(), nullptr);
    }
}

}  // namespace
}  // namespace settings_reset_panel_test
