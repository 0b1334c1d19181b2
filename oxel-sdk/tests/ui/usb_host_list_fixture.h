// A USB manager's record in host mode for the UI's tests, published from start_host until the
// fixture goes, with a device list the test publishes as the manager's thread does and the update
// flag of the reader under test raised.
#pragma once

#include <atomic>
#include <cstdio>
#include <vector>

#include "oxeldj/system/usb/odj_usb.h"
#include "oxeldj/system/usb/odj_usb_device.h"

class UsbHostListFixture {
public:
    // `flag`: the reader's own update flag in the host status.
    explicit UsbHostListFixture(std::atomic<bool> odj_usb_host_status_t::*flag) : flag_(flag) {}
    ~UsbHostListFixture() { odj_usb_state().store(nullptr); }
    UsbHostListFixture(const UsbHostListFixture &) = delete;
    UsbHostListFixture &operator=(const UsbHostListFixture &) = delete;

    void start_host() {
        usb.mode_state.mode = ODJ_USB_MODE_HOST;
        odj_usb_state().store(&usb);
    }
    // Publishes `devices` (newest first) as the manager's list and flags the reader's update.
    void publish(std::vector<odj_usb_device_t *> devices) {
        for (size_t i = 0; i < devices.size(); ++i)
            devices[i]->next = i + 1 < devices.size() ? devices[i + 1] : nullptr;
        list_ = {int(devices.size()), devices.empty() ? nullptr : devices[0]};
        usb.host_status.attached.store(&list_, std::memory_order_release);
        (usb.host_status.*flag_).store(true, std::memory_order_release);
    }
    static odj_usb_device_t device(const char *name, const char *mount_path, bool msd, bool mounted) {
        odj_usb_device_t d{};
        std::snprintf(d.name_user, sizeof d.name_user, "%s", name);
        std::snprintf(d.mount_path, sizeof d.mount_path, "%s", mount_path);
        d.has_msd = msd;
        d.mount_path_valid = mounted;
        d.attached = true;
        return d;
    }

    odj_usb_state_t usb{};

private:
    std::atomic<bool> odj_usb_host_status_t::*flag_;
    odj_usb_attached_devices_t list_{};
};
