// Fixture of the OS page and install view tests: the deck's settings panel deployed, a stand-in for
// the System page pushed on it as the settings root pushes its pages, and the OS page pushed on that
// stand-in as the System page's "VeltoOS" row does; the installed system and its recovery partition
// laid out under the test's root.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os_update_fixture.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/platform/odj_platform_pc.h"
#include "oxeldj/system/odj_settings.h"
#include "oxeldj/system/registry/odj_registry.h"
#include "oxeldj/ui/menu/odj_dialog_view.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/panel/odj_settings_os_install_view.h"
#include "oxeldj/ui/panel/odj_settings_os_panel.h"
#include "oxeldj/ui/panel/odj_settings_panel.h"
#include "oxeldj/ui/toolkit/odj_label_view.h"
#include "oxeldj/ui/toolkit/odj_modal_view.h"
#include "oxeldj/ui/toolkit/odj_ticker_view.h"
#include "settings_pages_test_support.h"

// The System page as far as the OS page sees it: a page of the settings root that passes every
// control to the page pushed on it. Its closings are counted here (it is gone after one).
struct system_page_stand_in_t {
    odj_panel_page_state_t page;
};
inline int &odj_test_system_page_closings() {
    static int closings = 0;
    return closings;
}

inline odj_view_t *odj_test_new_system_page_stand_in() {
    odj_view_t *view = odj_new_modal_view(odj_modal_rect());
    if (!view || !odj_view_replace_state<system_page_stand_in_t>(view)) return nullptr;
    view->map = ODJ_CONTROL_MAP_SETTINGS_PANEL;
    view->draw = [](odj_view_t *, odj_view_clip_t *clip) { odj_view_fill_black(clip); };
    view->handle_control_event = [](odj_view_t *v, odj_control_event_t *event) {
        odj_ui_panel_forward_to_page(&odj_view_state_of<system_page_stand_in_t>(v)->page, event);
    };
    // The settings root's exit for its pages.
    odj_view_state_of<system_page_stand_in_t>(view)->page.exit_cb = [](odj_view_t *page) {
        odj_test_system_page_closings()++;
        if (odj_settings_panel_state_t *root = odj_settings_panel_state(odj_settings_panel()))
            root->page.event_target = nullptr;
    };
    return view;
}

class SettingsOsTest : public SettingsPagesTest {
protected:
    void SetUp() override {
        SettingsPagesTest::SetUp();
        odj_registry_reset_for_test();
        os_update_fixture::lay_out_recovery();
    }
    void TearDown() override {
        odj_registry_reset_for_test();
        SettingsPagesTest::TearDown();
    }

    // The settings panel deployed (once a test), the System page on it, the OS page on that, settled.
    void open_os_page() {
        if (!deployed_) {
            deploy_settings();
            deployed_ = true;
        }
        odj_test_system_page_closings() = 0;
        system_page_ = odj_test_new_system_page_stand_in();
        ASSERT_NE(system_page_, nullptr);
        odj_settings_panel_state(odj_settings_panel())->page.event_target = system_page_;
        odj_push_subview(odj_settings_panel(), system_page_, true);
        os_page_ = odj_new_settings_os_panel(nullptr);
        ASSERT_NE(os_page_, nullptr);
        system_state()->page.event_target = os_page_;
        odj_push_subview(system_page_, os_page_, true);
        settle();
    }
    system_page_stand_in_t *system_state() const { return odj_view_state_of<system_page_stand_in_t>(system_page_); }
    static int system_page_closings() { return odj_test_system_page_closings(); }
    odj_settings_panel_state_t *os_state() const { return odj_settings_os_panel_state(os_page_); }
    odj_view_t *os_menu() const { return os_state()->page.menu; }

    // What is on top of the settings root.
    static odj_view_t *top() { return odj_settings_panel()->top_subview; }
    static odj_view_t *browser_on_top() { return top() && top()->type == ODJ_VIEW_BROWSER ? top() : nullptr; }
    static odj_view_t *dialog_on_top() { return top() && top()->type == ODJ_VIEW_DIALOG ? top() : nullptr; }

    // The texts a menu's scroll view shows, top to bottom as added: labels by their text, items by
    // title (with " = value" for a data row).
    static std::vector<std::string> shown(odj_view_t *menu) {
        std::vector<std::string> out;
        for (odj_view_t *v = odj_menu_view_state(menu)->scroll_view->subviews; v; v = v->next) {
            if (const odj_menu_item_view_state_t *is = odj_menu_item_state(v)) {
                std::string row = is->title;
                if (is->data_view) row += " = " + text_of(is->data_view);
                out.push_back(row);
            } else if (v->type == ODJ_VIEW_LABEL) {
                out.push_back(text_of(v));
            }
        }
        return out;
    }
    // The dialog's two lines.
    static std::vector<std::string> dialog_texts(odj_view_t *dialog) {
        std::vector<std::string> out;
        std::vector<odj_view_t *> todo{dialog};
        while (!todo.empty()) {
            odj_view_t *v = todo.back();
            todo.pop_back();
            if (v->type == ODJ_VIEW_TICKER) out.push_back(static_cast<const odj_ticker_state_t *>(v->state)->str);
            if (v->type == ODJ_VIEW_MENU_ITEM) continue;  // the buttons
            for (odj_view_t *s = v->top_subview; s; s = s->prev) todo.push_back(s);
        }
        return out;
    }

    // Selects the OS page's row at the bottom, as the jog does.
    void select_bottom_row() {
        odj_menu_view_set_scroll_index(os_menu(), 0);
        send(ODJ_UI_CONTROL_JOG_RELEASE_0);
        settle();
    }
    // The browser's answer for a chosen file.
    static void choose(odj_view_t *browser, const std::string &path) {
        odj_file_browser_exit_context_t context{};
        context.status = ODJ_FILE_BROWSER_EXIT_STATUS_SELECT;
        std::snprintf(context.filepath, sizeof context.filepath, "%s", path.c_str());
        odj_file_browser_view_state(browser)->handle_file_browser_exit(browser, &context);
    }
    // Opens the browser, chooses `path` and settles: what was printed.
    std::string choose_update(const std::string &path) {
        select_bottom_row();
        odj_view_t *browser = browser_on_top();
        EXPECT_NE(browser, nullptr);
        if (!browser) return "";
        testing::internal::CaptureStdout();
        choose(browser, path);
        const std::string printed = testing::internal::GetCapturedStdout();
        settle();
        return printed;
    }
    // The dialog's answer.
    static void answer(odj_view_t *dialog, bool okay) {
        odj_dialog_view_state_t *ds = odj_dialog_view_state(dialog);
        ds->handle_dialog_exit(dialog, ds->selection_data, okay);
    }

    // The platform scripts run, in order.
    static std::vector<std::string> scripts() {
        std::vector<std::string> out;
        for (const std::string &line : odj_platform_recorded_commands())
            if (line.rfind("exec /root/boot/", 0) == 0) out.push_back(line);
        return out;
    }

    static inline const std::string kImage = "/media/internal/installers/velto-1.2.0.img";
    static inline const std::string kMount = "exec /root/boot/mount_reset_partition.sh ";
    static inline const std::string kUnmount = "exec /root/boot/unmount_reset_partition.sh";

    bool deployed_ = false;
    odj_view_t *system_page_ = nullptr;
    odj_view_t *os_page_ = nullptr;
};
