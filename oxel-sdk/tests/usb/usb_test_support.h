// The kernel's USB files as the console shows them, laid out under a test's root: the controller's
// debugfs folder and role, configfs with its overlay and gadget folders, the UDC class, the type-C
// port, and the two overlay files. Each test builds the machine it needs from these pieces.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/platform/odj_platform_pc.h"
#include "oxeldj/platform/odj_platform_test_hooks.h"
#include "oxeldj/system/odj_fs.h"
#include "oxeldj/system/odj_log.h"
#include "oxeldj/system/odj_settings.h"
#include "oxeldj/system/usb/odj_usb.h"
#include "oxeldj/system/usb/odj_usb_test_hooks.h"
#include "support/odj_test_root.h"

class UsbTest : public OdjRootTest {
protected:
    void SetUp() override {
        OdjRootTest::SetUp();
        odj_platform_test_hooks().manual_clock.store(true);  // the steps' sleeps pass at once
    }
    void TearDown() override {
        odj_platform_test_hooks().manual_clock.store(false);
        OdjRootTest::TearDown();
    }

    static void mkdirs(const std::string &abs_path) { odj_fs_mkdir_p(odj_path(abs_path).c_str()); }
    static bool exists(const std::string &abs_path) {
        struct stat st;
        return ::lstat(odj_path(abs_path).c_str(), &st) == 0;
    }

    // The controller with the role it reports ("gadget", "host", "none").
    void controller(const std::string &role) const { write_file(std::string(ODJ_USB_ROLE_FILE), role + "\n"); }
    // configfs with the overlay folder and the gadget subsystem, the port controller in the UDC
    // class, and the two overlay files on the root file system.
    void kernel_ready() const {
        mkdirs(ODJ_USB_OVERLAY_DIR);
        mkdirs(ODJ_USB_GADGET_ROOT);
        mkdirs(std::string(ODJ_USB_UDC_CLASS_DIR) + "/" + ODJ_USB_CONTROLLER_NAME);
        mkdirs(ODJ_USB_TYPEC_DIR);
        write_file(ODJ_USB_GADGET_OVERLAY, "gadget-overlay");
        write_file(ODJ_USB_HOST_OVERLAY, "host-overlay");
    }
    // A gadget that is up with the given functions (folder names such as "acm.ttyGS0"), each
    // linked into configuration c.1, bound to the controller.
    void gadget_up(const std::vector<std::string> &functions) const {
        kernel_ready();
        controller("gadget");
        const std::string g = ODJ_USB_GADGET_DIR;
        odj_configfs_mkdir(odj_path(g).c_str(), 0755);
        odj_configfs_mkdir(odj_path(g + "/strings/0x409").c_str(), 0755);
        odj_configfs_mkdir(odj_path(g + "/configs/c.1/strings/0x409").c_str(), 0755);
        for (auto &f : functions) {
            odj_configfs_mkdir(odj_path(g + "/functions/" + f).c_str(), 0755);
            (void)!::symlink(odj_path(g + "/functions/" + f).c_str(), odj_path(g + "/configs/c.1/" + f).c_str());
        }
        write_file(g + "/UDC", std::string(ODJ_USB_CONTROLLER_NAME) + "\n");
    }
    // A host that is up: the overlay folder and the "host" role.
    void host_up() const {
        kernel_ready();
        controller("host");
    }
    // The type-C class with a port, and its partner when one is plugged in.
    void typec(bool partner) const {
        mkdirs(std::string(ODJ_USB_TYPEC_DIR) + "/port0");
        if (partner)
            mkdirs(std::string(ODJ_USB_TYPEC_DIR) + "/port0-partner");
        else
            ::rmdir(odj_path(std::string(ODJ_USB_TYPEC_DIR) + "/port0-partner").c_str());
    }

    // The recorded command lines that start with `prefix` ("exec modprobe", "tty ", ...).
    static std::vector<std::string> commands(const std::string &prefix) {
        std::vector<std::string> out;
        for (auto &line : odj_platform_recorded_commands())
            if (line.rfind(prefix, 0) == 0) out.push_back(line);
        return out;
    }
};

// A UsbTest with settings and the USB log lines kept (every level), as the steps report them.
class UsbLoggedTest : public UsbTest {
protected:
    void SetUp() override {
        UsbTest::SetUp();
        rooted("/media/internal/.system/settings.db", true);
        testing::internal::CaptureStdout();
        ASSERT_EQ(odj_settings_init(), ODJ_ERROR_OKAY);
        ASSERT_EQ(odj_setting_set_int(ODJ_SETTING_LOG_LEVEL, ODJ_LOG_DEBUG), ODJ_ERROR_OKAY);
        ASSERT_EQ(odj_setting_set_bool(ODJ_SETTING_LOG_USB, true), ODJ_ERROR_OKAY);
        testing::internal::GetCapturedStdout();
        clear_lines();
        odj_log_set_line_sink(keep_line);
        odj_log_init();
    }
    void TearDown() override {
        odj_log_set_line_sink(nullptr);
        UsbTest::TearDown();
    }

    static void clear_lines() {
        std::lock_guard lock(lines_lock());
        lines().clear();
    }
    // A line logged with the USB subject, as given (without its "[USB] " tag).
    static bool logged(const std::string &text) {
        std::lock_guard lock(lines_lock());
        return std::find(lines().begin(), lines().end(), "[USB] " + text) != lines().end();
    }
    // The USB lines that begin with `prefix`, without their tag, oldest first.
    static std::vector<std::string> lines_starting(const std::string &prefix) {
        std::lock_guard lock(lines_lock());
        std::vector<std::string> out;
        for (auto &l : lines())
            if (l.rfind("[USB] " + prefix, 0) == 0) out.push_back(l.substr(6));
        return out;
    }

private:
    static std::mutex &lines_lock() {
        static std::mutex m;
        return m;
    }
    static std::vector<std::string> &lines() {
        static std::vector<std::string> kept;
        return kept;
    }
    static void keep_line(const char *line) {
        std::lock_guard lock(lines_lock());
        lines().emplace_back(line);
    }
};
