// The USB area's process state in one record: the published manager record and every one made,
// the attached-device lists kept while they are published or held, and the device database's
// connection.
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "oxeldj/system/usb/odj_usb.h"
#include "oxeldj/system/usb/odj_usb_device.h"

// An attached-device list with the records it holds and the count of its holds: the maker's until
// it publishes the list (the manager record's from then on, until a newer list replaces it) and
// each reader's (odj_usb_hold_attached_devices).
struct odj_usb_kept_list {
    odj_usb_attached_devices_t list{};
    std::vector<odj_usb_device_ptr> records;
    std::atomic<int> holds{1};
};

// The lists made and not yet freed. The scan (the USB thread) frees a list once nothing holds it
// and no reader can be about to: readers count themselves in `entering` while they load the
// published list and count their hold on it. The lock guards the owner itself (a tool may parse on
// a thread of its own); readers never take it.
struct odj_usb_list_keeper_t {
    std::mutex lock;
    std::vector<std::unique_ptr<odj_usb_kept_list>> lists;
    std::atomic<int> entering{0};
};

// The module's connection. The scan (USB thread) and a reset (UI thread) may meet here, so the
// connection is only opened, used for a look-up and closed under the lock.
struct odj_usb_device_db_t {
    std::mutex lock;
    sqlite3 *db = nullptr;
};

struct odj_usb_area_state_t {
    // The process's manager record (null before odj_usb_init): stored (release) by the thread that
    // calls odj_usb_init, loaded (acquire) by any thread.
    std::atomic<odj_usb_state_t *> published{nullptr};
    // Every manager record ever made, kept until the process ends: threads may still hold an
    // earlier one. Appended by odj_usb_init under the lock.
    std::mutex records_lock;
    std::vector<std::unique_ptr<odj_usb_state_t>> records;
    odj_usb_list_keeper_t kept_lists;  // made and freed by the scan (USB thread), held by readers
    odj_usb_device_db_t device_db;     // the scan (USB thread) and resets (UI thread), under its lock
};

// The one record, never destroyed: a thread still running at exit never meets a freed record, and a
// leak checker sees every kept one. No allocation or lock on any call, the first included.
odj_usb_area_state_t &odj_usb_area_state();
