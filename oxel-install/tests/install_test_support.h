// Fixture of oxel-install's in-process tests: a fresh root with the folders a console has, the UI up
// headless, the launcher's applications in the registry, a fresh UI state, and the install worker
// stepped by the test on its own thread (_install_thread_main) instead of a thread of its own.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "install_ui_state.h"
#include "install_view.h"
#include "install_worker.h"
#include "oxeldj/system/installer/odj_installer.h"
#include "oxeldj/system/registry/odj_registry.h"
#include "oxeldj/ui/menu/odj_menu_header_view.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_section_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/toolkit/odj_label_view.h"
#include "oxeldj/ui/toolkit/odj_view_stack.h"
#include "support/odj_test_package.h"
#include "ui/menu_test_reading.h"
#include "ui/ui_test_support.h"

inline const std::string kInstallPackage = std::string(ODJ_INSTALLER_PACKAGE_DIR) + "/app.pkg";

// A package of "App" ("app" in /usr/bin/app), version 1.2.3 ("1.2.3 beta"), with these files.
inline odj_test_package install_test_app(std::vector<odj_test_package_file> files) {
    odj_test_package package = odj_test_package_of("app", "/usr/bin/app", std::move(files));
    std::snprintf(package.install.display_name, sizeof package.install.display_name, "App");
    package.install.version = {1, 2, 3, 45, "1.2.3 beta"};
    return package;
}

class InstallTest : public OdjUiTest {
protected:
    // A fixture whose test starts the UI itself (the application's start-up) says so here.
    explicit InstallTest(bool start_ui_in_setup = true) : start_ui_in_setup_(start_ui_in_setup) {}

    void SetUp() override {
        OdjUiTest::SetUp();
        if (start_ui_in_setup_) {
            start_ui();
        } else {
            install_resources();
        }
        odj_registry_reset_for_test();
        install_worker_hooks().launcher = nullptr;
        // The system partition the space check reads, and the folder of the install request.
        for (const char *dir : {"/usr/bin", "/etc/oxel-sdk"}) std::filesystem::create_directories(rooted(dir));
        install_record("oxel-config");
        install_record("oxel-install");
    }
    void TearDown() override {
        install_worker_hooks().launcher = install_worker_launch_thread;
        odj_registry_reset_for_test();
        OdjUiTest::TearDown();
    }

    // Writes the package and the install request naming it.
    void request(const odj_test_package &package, const std::string &path = kInstallPackage) {
        ASSERT_TRUE(odj_test_package_write(rooted(path), odj_test_package_bytes(package)));
        ASSERT_TRUE(odj_install_req_write(path.c_str()));
    }
    // An application in the registry, version 1.0.0.
    static void install_record(const char *name) {
        odj_install_t record = odj_test_install_record(name, std::string("/usr/bin/") + name);
        ASSERT_EQ(odj_registry_write_install(&record), 1);
        odj_registry_reset_for_test();
    }

    // The install view for a fresh UI state, pushed on the root view and settled.
    odj_view_t *open_view() {
        install_new_ui_state();
        odj_view_t *view = new_install_view();
        EXPECT_NE(view, nullptr);
        if (view) odj_push_subview(odj_root_view(), view, true);
        settle();
        return view;
    }
    // The worker, run to its end on the test's thread, and a frame for the view to see it.
    void run_worker() {
        ASSERT_TRUE(ui_state->installer);
        _install_thread_main(ui_state);
        frame();
    }

    // One UI frame; the status of the application's exit when it ended in it.
    static std::optional<int> frame() {
        try {
            odj_ui_update();
        } catch (const OdjExitCalled &e) {
            return e.status;
        }
        return std::nullopt;
    }
    void settle() {
        for (int i = 0; i < 400 && odj_test_view_moving(odj_root_view()); ++i)
            ASSERT_FALSE(frame()) << "ended while settling";
        ASSERT_FALSE(frame());
    }
    // One control event through the UI's ring, and the frame that handles it.
    static std::optional<int> press(odj_control_id_t id) {
        odj_test_post_ui_event(id);
        return frame();
    }
    // Chooses a row of the install menu as the jog does.
    static std::optional<int> choose(const std::string &title) {
        odj_view_t *r = row(title);
        EXPECT_NE(r, nullptr) << title;
        if (!r) return std::nullopt;
        odj_menu_view_set_scroll_index(ui_state->menu, odj_menu_item_state(r)->scroll_index);
        return press(ODJ_UI_CONTROL_JOG_RELEASE_0);
    }

    static odj_view_t *row(const std::string &title) { return odj_test_menu_row(ui_state->menu, title); }
    static std::string data_of(const std::string &title) {
        odj_view_t *r = row(title);
        return r ? odj_menu_item_state(r)->data.c_val : "(no row)";
    }
    // The menu's rows as a reader sees them: sections as [Title], rows by title.
    static std::vector<std::string> rows() { return odj_test_menu_rows(ui_state->menu); }
    static std::string header_title() {
        return odj_menu_header_state(odj_menu_view_state(ui_state->menu)->header_view)->title;
    }

    bool exists(const std::string &abs_path) const { return std::filesystem::exists(rooted(abs_path)); }
    // The application the launcher was asked for and its fallback, or "" when none was asked for.
    std::pair<std::string, std::string> launch_requested() const {
        odj_launch_req_t *req = odj_registry_load_launch_req(ODJ_REGISTRY_NEW_LAUNCH_REQ);
        if (!req) return {};
        return {req->app_install.registry_name, req->fallback_install.registry_name};
    }

private:
    bool start_ui_in_setup_;
};
