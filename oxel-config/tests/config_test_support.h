// Fixture of oxel-config's in-process tests: a fresh root, the settings, the panel deck and the UI
// up headless, the mixer running without its threads, and the launcher shown on the root view as
// its start-up shows it. Gestures go through the UI's event ring and whole frames, as the control
// thread's do.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "config_app.h"
#include "config_ui_state.h"
#include "oxeldj/platform/odj_platform_pc.h"
#include "oxeldj/signal/deck/odj_deck_test_hooks.h"
#include "oxeldj/signal/pipeline/odj_pipeline_test_hooks.h"
#include "oxeldj/signal/soundcard/odj_soundcard.h"
#include "oxeldj/signal/soundcard/odj_soundcard_lifecycle.h"
#include "oxeldj/signal/soundcard/odj_soundcard_test_hooks.h"
#include "oxeldj/system/odj_settings.h"
#include "oxeldj/system/registry/odj_registry.h"
#include "oxeldj/ui/menu/odj_dialog_view.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_section_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/panel/odj_panel_deck.h"
#include "oxeldj/ui/screen/odj_file_browser_view.h"
#include "oxeldj/ui/toolkit/odj_label_view.h"
#include "oxeldj/ui/toolkit/odj_ticker_view.h"
#include "support/odj_test_package.h"
#include "ui/menu_test_reading.h"
#include "ui/ui_test_support.h"

class ConfigUiTest : public OdjUiTest {
public:  // the rows of case tables reach these
    using OdjRootTest::read_file;
    using OdjRootTest::rooted;
    using OdjRootTest::write_file;

protected:
    // The launcher on a UI started here, its services without their threads.
    void SetUp() override {
        OdjUiTest::SetUp();
        odj_deck_test_hooks().manager_launcher = nullptr;
        odj_pipeline_test_hooks().analog_thread_launcher = nullptr;
        odj_pipeline_test_hooks().record_thread_launcher = nullptr;
        odj_soundcard_test_hooks().admin_launcher = nullptr;
        ASSERT_EQ(odj_settings_init(), ODJ_ERROR_OKAY);
        odj_panel_deck_install();
        start_ui();
        ASSERT_EQ(odj_soundcard_init(nullptr), ODJ_ERROR_OKAY);
        config_app_show();
        settle();
        commands_before = odj_platform_recorded_commands().size();
    }

    // ---- frames and gestures ----
    static void frames(int n) {
        for (int i = 0; i < n; ++i) (void)config_app_frame();
    }
    // Frames until nothing on the root view moves.
    static void settle() {
        for (int i = 0; i < 400 && odj_test_view_moving(odj_root_view()); ++i) frames(1);
        frames(2);
    }
    // One gesture, taken at the next frame.
    static void send(odj_control_id_t id) {
        odj_test_post_ui_event(id);
        frames(1);
        settle();
    }

    // ---- what is in front ----
    static odj_view_t *stack() { return ui_state->menu_stack; }
    static odj_view_t *stack_top() { return stack()->top_subview; }
    static odj_view_t *root_top() { return odj_root_view()->top_subview; }
    static odj_file_browser_view_state_t *browser() { return odj_file_browser_view_state(stack_top()); }
    // The menu of the browser's front folder.
    static odj_view_t *listing() { return browser() ? browser()->menu_container->top_subview : nullptr; }

    // ---- menus ----
    static odj_view_t *row(odj_view_t *menu, const std::string &title) { return odj_test_menu_row(menu, title); }
    // The rows as a menu lists them: sections as [Title], items by title.
    static std::vector<std::string> rows(odj_view_t *menu) { return odj_test_menu_rows(menu); }
    // Selects a row of a menu as the jog does: the selection moves there and the jog is released.
    static void select(odj_view_t *menu, const std::string &title) {
        ASSERT_NE(menu, nullptr) << title;
        odj_view_t *r = row(menu, title);
        ASSERT_NE(r, nullptr) << title << " in " << testing::PrintToString(rows(menu));
        odj_menu_view_set_scroll_index(menu, odj_menu_item_state(r)->scroll_index);
        send(ODJ_UI_CONTROL_JOG_RELEASE_0);
    }
    // Chooses a row of the browser's front folder (a file, or a folder to enter).
    static void choose(const std::string &title) {
        ASSERT_NE(browser(), nullptr) << "no browser in front";
        select(listing(), title);
    }

    // ---- dialogs ----
    static std::optional<std::vector<std::string>> dialog_lines(odj_view_t *dialog) {
        if (!odj_dialog_view_state(dialog)) return std::nullopt;
        std::vector<std::string> lines;
        for (odj_view_t *v = odj_menu_view_state(dialog->top_subview)->scroll_view->subviews; v; v = v->next)
            if (v->type == ODJ_VIEW_TICKER) lines.push_back(static_cast<odj_ticker_state_t *>(v->state)->str);
        return lines;
    }
    // Answers a dialog with its right-hand button (Okay) or its left-hand one.
    static void answer(odj_view_t *dialog, bool okay) {
        ASSERT_NE(odj_dialog_view_state(dialog), nullptr) << "no dialog there";
        odj_view_t *buttons = dialog->top_subview;
        odj_menu_view_set_scroll_index(buttons, okay ? odj_menu_view_state(buttons)->item_count - 1 : 0);
        send(ODJ_UI_CONTROL_JOG_RELEASE_0);
    }
    template <typename F>
    static std::optional<int> exit_status_of(F &&gesture) {
        return odj_test_exit_status_of(std::forward<F>(gesture));
    }

    // ---- texts ----
    static std::string text_of(const odj_view_t *v) { return odj_test_text_of(v); }
    // Every text a view and its subviews show, in tree order.
    static std::vector<std::string> texts(const odj_view_t *view) { return odj_test_texts(view); }
    static bool shows(const odj_view_t *view, const std::string &text) {
        const std::vector<std::string> all = texts(view);
        return std::find(all.begin(), all.end(), text) != all.end();
    }

public:
    // ---- the machine ----
    // The commands recorded since the launcher was shown, without the blank a bare command ends with.
    std::vector<std::string> commands() const {
        std::vector<std::string> all = odj_platform_recorded_commands();
        all.erase(all.begin(), all.begin() + std::ptrdiff_t(std::min(commands_before, all.size())));
        for (std::string &line : all)
            while (!line.empty() && line.back() == ' ') line.pop_back();
        return all;
    }
    // A registry record of `name` in `category`, written as the installer writes it.
    static void install_record(const std::string &name, const std::string &display, const std::string &category,
                               odj_version_t version = {1, 0, 0, 1, "1.0.0"}) {
        odj_install_t record = odj_test_install_record(name, "/usr/bin/" + name, category);
        std::snprintf(record.display_name, sizeof record.display_name, "%s", display.c_str());
        record.version = version;
        ASSERT_EQ(odj_registry_write_install(&record), 1);
        odj_registry_reset_for_test();
    }

protected:
    size_t commands_before = 0;
};
