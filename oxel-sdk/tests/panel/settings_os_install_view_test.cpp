// The OS install view with its worker thread: what it shows, the controls it swallows, the dialog a
// success ends in (a restart once the file systems are synced) and the one a failure ends in (back
// to the settings root), reached from the OS page's confirmation. The tests wait for the worker by
// joining it, never by time.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "oxeldj/ui/toolkit/odj_progress_bar_view.h"
#include "settings_os_test_support.h"

namespace settings_os_install_view_test {
namespace {

using namespace os_update_fixture;

class SettingsOsInstall : public SettingsOsTest {
protected:
    // The OS page with the update accepted and its confirmation answered Okay: the install view,
    // its worker started. The worker is held in its first check (the first image it reads is a pipe
    // by then) until finish(), so the install lasts however long the test takes and what the worker
    // prints never mixes with what the test captures meanwhile.
    odj_view_t *confirm_install() {
        std::filesystem::create_directories(odj_path("/media/internal/installers"));
        open_os_page();
        choose_update(kImage);
        EXPECT_TRUE(os_state()->b);
        hold_worker(*static_cast<const odj_os_sysreg_t *>(os_state()->data));
        select_bottom_row();
        odj_view_t *dialog = dialog_on_top();
        EXPECT_NE(dialog, nullptr);
        if (!dialog) return nullptr;
        testing::internal::CaptureStdout();
        answer(dialog, true);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "_install_dialog_exit: 1\n");
        // Put behind the dialog, which leaves.
        odj_view_t *view = dialog->prev;
        EXPECT_NE(odj_settings_os_install_state(view), nullptr);
        return view;
    }
    void hold_worker(const odj_os_sysreg_t &accepted) {
        for (int i = 0; i < kImages && held_.empty(); ++i)
            if (accepted.installer_props.*kPresent[i]) held_ = on_update(accepted.*kNameField[i]);
        if (held_.empty()) return;
        held_bytes_ = file_bytes(held_);
        std::filesystem::remove(odj_path(held_));
        ASSERT_EQ(::mkfifo(odj_path(held_).c_str(), 0600), 0);
    }
    // Lets a held worker go on (it reads the image's bytes from the pipe) and waits for its end;
    // what it printed meanwhile.
    std::string finish(odj_view_t *view) {
        testing::internal::CaptureStdout();
        if (!held_.empty()) {
            const int fd = ::open(odj_path(held_).c_str(), O_WRONLY | O_CLOEXEC);  // once the worker reads
            EXPECT_GE(fd, 0);
            if (fd >= 0) {
                EXPECT_EQ(::write(fd, held_bytes_.data(), held_bytes_.size()), ssize_t(held_bytes_.size()));
                ::close(fd);
            }
            held_.clear();
        }
        odj_settings_os_install_state(view)->update_thread.join();
        return testing::internal::GetCapturedStdout();
    }
    std::string held_, held_bytes_;
    static std::string label_of(odj_view_t *label) { return label ? text_of(label) : "(none)"; }
};

TEST_F(SettingsOsInstall, ShowsTheVersionBeingInstalledAndItsFirstPhase) {
    const odj_os_sysreg_t update = lay_out_update();
    open_os_page();
    odj_view_t *view = odj_new_settings_os_install_view(&update);
    ASSERT_NE(view, nullptr);
    settings_os_install_state_t *s = odj_settings_os_install_state(view);
    EXPECT_EQ(view->map, ODJ_CONTROL_MAP_SETTINGS_PANEL);
    std::vector<std::string> labels;
    for (odj_view_t *v = view->subviews; v; v = v->next) {
        if (v->type == ODJ_VIEW_LABEL) labels.push_back(text_of(v));
        if (v->type == ODJ_VIEW_PROGRESS) {
            EXPECT_EQ(v->frame.y, 0);
            EXPECT_EQ(v->frame.w, view->frame.w);
            EXPECT_EQ(v->frame.h, 6);
            EXPECT_EQ(static_cast<odj_progress_bar_view_state_t *>(v->state)->type, ODJ_PROGRESS_BAR_VIEW_WAIT);
        }
        if (v->type == ODJ_VIEW_LABEL && text_of(v) == "1.2.0") {
            EXPECT_EQ(v->frame.x + v->frame.w, view->frame.w) << "right-aligned";
        }
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"1.2.0", "Installing", "Spring", "Initializing..."}));
    EXPECT_EQ(label_of(s->phase_label), "Initializing...");
    EXPECT_EQ(s->phase_label->frame.y, view->frame.h - 10);
    finish(view);
    odj_free_view(view);
}

// Whatever phase the worker publishes shows at the bottom once the view's flag is raised; a
// failure's phase shows above its text.
TEST_F(SettingsOsInstall, TheViewShowsThePhasePublished) {
    const odj_os_sysreg_t update = lay_out_update();
    open_os_page();
    odj_view_t *view = odj_new_settings_os_install_view(&update);
    ASSERT_NE(view, nullptr);
    finish(view);
    odj_push_subview(odj_settings_panel(), view, false);
    struct phase_case {
        settings_os_install_phase_t phase;
        const char *text;
    };
    const phase_case cases[] = {
        {SETTINGS_OS_INSTALL_PHASE_INIT, "Verifying Updates..."},
        {SETTINGS_OS_INSTALL_PHASE_BACKUP_BOOTLOADER, "Backing Up U-Boot..."},
        {SETTINGS_OS_INSTALL_PHASE_BACKUP_LINUX, "Backing Up Linux..."},
        {SETTINGS_OS_INSTALL_PHASE_BACKUP_ROOTFS, "Backing Up RootFS..."},
        {SETTINGS_OS_INSTALL_PHASE_COPY_BOOTLOADER, "Updating U-Boot..."},
        {SETTINGS_OS_INSTALL_PHASE_COPY_LINUX, "Updating Linux..."},
        {SETTINGS_OS_INSTALL_PHASE_COPY_ROOTFS, "Updating RootFS..."},
        {SETTINGS_OS_INSTALL_PHASE_ERROR_REVERT, "Error! Reverting..."},
        {SETTINGS_OS_INSTALL_PHASE_DONE, "Done"},
    };
    // The worker's final phase is not drawn: the test publishes in its place.
    settings_os_install_state_t *s = odj_settings_os_install_state(view);
    s->view_needs_refresh = false;
    std::snprintf(s->err_str, sizeof s->err_str, "what went wrong");
    for (const phase_case &c : cases) {
        SCOPED_TRACE(c.text);
        s->phase = c.phase;
        frames(1);
        EXPECT_NE(label_of(s->phase_label), c.text) << "not before the flag";
        s->view_needs_refresh = true;
        frames(1);
        EXPECT_FALSE(s->view_needs_refresh.load());
        EXPECT_EQ(label_of(s->phase_label), c.text);
        const bool failed = c.phase == SETTINGS_OS_INSTALL_PHASE_ERROR_REVERT;
        EXPECT_EQ(s->phase_label->frame.y, view->frame.h - (failed ? 20 : 11));
        EXPECT_EQ(label_of(s->error_label), failed ? "what went wrong" : "(none)");
    }
}

// Nothing reaches the pages below while the install runs: no back, no row chosen, no browser.
TEST_F(SettingsOsInstall, EveryControlIsSwallowedDuringTheInstall) {
    lay_out_update();
    odj_view_t *view = confirm_install();
    ASSERT_NE(view, nullptr);
    settle();
    ASSERT_EQ(top(), view);
    const odj_control_id_t controls[] = {
        ODJ_UI_CONTROL_NAV_RELEASE_0,   ODJ_UI_CONTROL_JOG_RELEASE_0,  ODJ_UI_CONTROL_JOG_ADJUST_0,
        ODJ_UI_CONTROL_FN_1_RELEASE_0,  ODJ_UI_CONTROL_FN_3_RELEASE_0, ODJ_UI_CONTROL_PLAY_RELEASE_0,
        ODJ_UI_CONTROL_TONE_1_ADJUST_0,
    };
    odj_menu_view_set_scroll_index(os_menu(), -1);
    for (const odj_control_id_t id : controls) {
        SCOPED_TRACE(id);
        testing::internal::CaptureStdout();
        EXPECT_TRUE(send(id, 1).blocked);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "os install _handle_control\nos install _handle_control done\n");
        EXPECT_EQ(top(), view);
        EXPECT_EQ(system_page_closings(), 0);
        EXPECT_EQ(odj_menu_view_state(os_menu())->scroll_index, -1);
    }
    finish(view);
}

// The worker's success: "Installation Complete.", and its Okay syncs the file systems and restarts
// the console. The OS page opened afterwards shows the version installed.
TEST_F(SettingsOsInstall, ASuccessEndsInTheRestartDialog) {
    lay_out_update();
    odj_view_t *view = confirm_install();
    ASSERT_NE(view, nullptr);
    const std::string printed = finish(view);
    EXPECT_NE(printed.find("reset image hashes okay"), std::string::npos) << printed;
    settle();
    odj_view_t *dialog = dialog_on_top();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog_texts(dialog), (std::vector<std::string>{"Installation Complete.", "Reboot now."}));
    EXPECT_EQ(odj_settings_os_install_state(view)->phase.load(), SETTINGS_OS_INSTALL_PHASE_DONE);
    EXPECT_EQ(file_bytes(in_recovery("update_fs")), std::string("true\0", 5));

    answer(dialog, true);
    const std::vector<std::string> commands = odj_platform_recorded_commands();
    ASSERT_GE(commands.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(commands.end() - 3, commands.end()),
              (std::vector<std::string>{kUnmount, "sync ", "reboot "}));

    open_os_page();
    const std::vector<std::string> texts = shown(os_menu());
    EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 3),
              (std::vector<std::string>{"VeltoOS", "Spring", "1.2.0 r57"}));
}

// A failure shows its phase over its text, then "Installation Failed." with the text; Okay pops the
// dialog, the view and the System page, back to the settings root.
TEST_F(SettingsOsInstall, AFailureShowsItsTextAndReturnsToTheSettingsRoot) {
    lay_out_update();
    odj_platform_set_exec_status("/root/boot/install_uboot.sh", 2);
    odj_view_t *view = confirm_install();
    ASSERT_NE(view, nullptr);
    const std::string printed = finish(view);
    EXPECT_NE(printed.find("Script exited with status 2\n"), std::string::npos) << printed;
    settle();
    settings_os_install_state_t *s = odj_settings_os_install_state(view);
    EXPECT_EQ(label_of(s->phase_label), "Error!");
    EXPECT_EQ(label_of(s->error_label), "Bootloader Update Failed.");
    EXPECT_EQ(s->phase.load(), SETTINGS_OS_INSTALL_PHASE_DONE);
    odj_view_t *dialog = dialog_on_top();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog_texts(dialog), (std::vector<std::string>{"Installation Failed.", "Bootloader Update Failed."}));
    EXPECT_FALSE(is_there(in_recovery("update_li")));

    answer(dialog, true);
    settle();
    EXPECT_EQ(system_page_closings(), 1);
    EXPECT_EQ(odj_settings_panel_state(odj_settings_panel())->page.event_target, nullptr);
    EXPECT_EQ(top()->type, ODJ_VIEW_OVERLAY) << "the settings root is in front";
    EXPECT_EQ(file_bytes(ODJ_REGISTRY_OS_SYSREG), record_bytes(lay_out_recovery()));
}

}  // namespace
}  // namespace settings_os_install_view_test
