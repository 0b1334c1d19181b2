// The port as the program sees it while the outside service owns it: a partner poll on a thread of
// its own, the host list's line count, and the attached devices with their database records.
#include "oxeldj/gen2/usb/odj_usb_port.h"

#include <pthread.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "oxeldj/gen2/usb/odj_usb_frontend.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_sql.h"
#include "oxeldj/system/odj_util.h"
#include "usb/odj_usb_port_state.h"

namespace odj_gen2 {
namespace usb_port {
namespace {

constexpr auto kPollPeriod = std::chrono::seconds(1);

// The partner poll. The flags are written by the poll thread and read (the update taken) by the UI
// thread. `thread` and the stop's wake-up belong to the thread that starts and stops the poll.
struct partner_poll_t {
    std::atomic<bool> run{false};
    std::atomic<bool> has_update{false};
    std::atomic<bool> has_partner{false};
    std::mutex wake_lock;  // only for the condition variable: a stop cuts the poll's sleep short
    std::condition_variable wake;
    std::thread thread;
};

// The attached list and the device database: the UI thread's alone (tests reset them between runs).
struct attached_t {
    odj_usb_attached_list_t list{};
    std::vector<odj_usb_device_ptr> records;  // every record handed out, kept for the process
    sqlite3 *db = nullptr;                    // opened on first use and kept (read only)
};

struct port_state_t {
    partner_poll_t poll;
    attached_t attached;
    // The line count kept while no status board exists (the board keeps it once there is one).
    std::atomic<int32_t> devices_line_count{0};
};

// Made on first use and never destroyed: a poll thread still running at exit meets a live record.
port_state_t &state() {
    static port_state_t *const s = new port_state_t;
    return *s;
}

void poll_loop(partner_poll_t *poll) {
    while (poll->run.load(std::memory_order_acquire)) {
        odj_usb_port_partner_poll_step();
        std::unique_lock<std::mutex> hold(poll->wake_lock);
        poll->wake.wait_for(hold, kPollPeriod, [poll] { return !poll->run.load(std::memory_order_acquire); });
    }
}

// Clears `run` and wakes the poll from its sleep.
void request_stop(partner_poll_t &poll) {
    {
        // Cleared under the sleep's lock, so the wake-up cannot fall between its check and its wait.
        std::lock_guard<std::mutex> hold(poll.wake_lock);
        poll.run.store(false, std::memory_order_release);
    }
    poll.wake.notify_all();
}

// Stops the poll thread, if one was started, and joins it.
void stop_and_join(partner_poll_t &poll) {
    request_stop(poll);
    if (poll.thread.joinable()) poll.thread.join();
}

sqlite3 *device_db() {
    attached_t &a = state().attached;
    // This generation's system keeps the file; the program only looks devices up in it, and never
    // makes one where there is none.
    if (!a.db) a.db = odj_sql_open_readonly(odj_path(ODJ_USB_GEN2_DEVICE_DB_PATH).c_str());
    return a.db;
}

bool kind_matches(const odj_usb_listed_device_t &dev, odj_usb_device_type_t kind) {
    switch (kind) {
    case ODJ_USB_TYPE_ANY: return true;
    case ODJ_USB_TYPE_AUDIO: return dev.has_audio;
    case ODJ_USB_TYPE_HID: return dev.has_hid;
    case ODJ_USB_TYPE_MSD: return dev.has_msd;
    }
    return false;
}

void add_attached_device(const odj_usb_listed_device_t &dev) {
    std::printf("_odj_usb_add_attached_device: %s, %s, %s, %s, %s\n", dev.vendor.c_str(), dev.product_id.c_str(),
                dev.manufacturer.c_str(), dev.product.c_str(), dev.serial.c_str());
    if (dev.serial == ODJ_USB_CONTROLLER_NAME) return;  // the controller's own root hub

    char hash[16];
    odj_usb_device_put_hash(dev.vendor.c_str(), dev.product_id.c_str(), dev.manufacturer.c_str(), dev.product.c_str(),
                            dev.serial.c_str(), hash);
    odj_usb_device_ptr rec = odj_usb_device_fetch_dto_for_hash(hash, device_db());
    if (!rec)
        rec = odj_usb_device_create_dto(hash, dev.vendor.c_str(), dev.product_id.c_str(), dev.manufacturer.c_str(),
                                        dev.product.c_str(), dev.serial.c_str(), dev.product.c_str());
    rec->has_audio = dev.has_audio;
    rec->has_hid = dev.has_hid;
    rec->has_msd = dev.has_msd;
    if (rec->has_msd) (void)odj_usb_msd_device_set_mount_path(rec.get());  // a drive without a path shows none
    rec->attached = true;

    attached_t &a = state().attached;
    rec->next = a.list.devices;
    a.list.devices = rec.get();
    a.list.count++;
    a.records.push_back(std::move(rec));
}

// Asks udev about the mounted `source` itself and gives the drive `target` when the source's short
// serial is the drive's serial, printing every line udev answers. False, with "couldn't list
// mounted drives", when udevadm cannot run.
bool match_source_serial(odj_usb_device_t *device, const std::string &source, const std::string &target) {
    const std::vector<std::string> command{"udevadm", "info", "-n", source};
    std::printf("udev_cmd: udevadm info -n %s\n", source.c_str());
    std::string answer;
    if (odj_sys_exec_capture(command, answer) < 0) {
        std::printf("couldn't list mounted drives\n");
        return false;
    }
    std::printf("udev lines:\n");
    std::istringstream lines(answer);
    for (std::string line; std::getline(lines, line);) {
        std::printf("udev_line: %s\n", line.c_str());
        if (!line.starts_with("E: ID_SERIAL_SHORT")) continue;
        const size_t eq = line.find('=');
        const std::string serial = eq == std::string::npos ? std::string() : line.substr(eq + 1);
        std::printf("looking for serial %s/%s\n", serial.c_str(), device->serial);
        // A drive without a serial cannot be told from another one.
        if (!device->serial[0] || serial != device->serial) continue;
        std::snprintf(device->mount_path, sizeof device->mount_path, "%s", target.c_str());
        device->mount_path_valid = true;
        std::printf("mount_path: %s\n", device->mount_path);
    }
    std::printf("udev lines done\n");
    return true;
}

}  // namespace
}  // namespace usb_port

using usb_port::state;

// ---- the port partner ---------------------------------------------------------------------------

odj_error_type_t odj_usb_start_port_partner_poll() {
    usb_port::partner_poll_t &poll = state().poll;
    usb_port::stop_and_join(poll);  // one poll thread at a time on the one state
    poll.has_update.store(false, std::memory_order_relaxed);
    poll.has_partner.store(false, std::memory_order_relaxed);
    poll.run.store(true, std::memory_order_release);
    poll.thread = std::thread(usb_port::poll_loop, &poll);
    // Named here, not by the thread itself, so the poll carries its name once the start returns.
    pthread_setname_np(poll.thread.native_handle(), ODJ_USB_PARTNER_POLL_THREAD_NAME);
    return ODJ_ERROR_OKAY;
}

odj_error_type_t odj_usb_stop_port_partner_poll() {
    usb_port::request_stop(state().poll);  // joined by the next start
    return ODJ_ERROR_OKAY;
}

bool odj_usb_has_port_partner() { return state().poll.has_partner.load(std::memory_order_acquire); }

bool odj_usb_has_port_partner_update() { return state().poll.has_update.exchange(false, std::memory_order_acq_rel); }

void odj_usb_port_partner_poll_step() {
    usb_port::partner_poll_t &poll = state().poll;
    const bool present = odj_usb_port_has_partner();
    // The partner is stored before the update is raised: a reader that takes the update sees it.
    const bool had = poll.has_partner.exchange(present, std::memory_order_acq_rel);
    if (had != present) poll.has_update.store(true, std::memory_order_release);
}

// ---- the host's device list ---------------------------------------------------------------------

int odj_usb_count_devices_lines() {
    std::string text;
    if (!odj_usb_read_devices_list(text)) return 0;  // it has said so
    // The reader leaves the last line's newline off.
    return text.empty() ? 0 : int(std::count(text.begin(), text.end(), '\n')) + 1;
}

bool odj_usb_host_has_devices_update() {
    const int32_t count = odj_usb_count_devices_lines();
    odj_usb_status_board_t *board = odj_usb_status.load(std::memory_order_acquire);
    std::atomic<int32_t> &kept = board ? board->devices_line_count : state().devices_line_count;
    return kept.exchange(count, std::memory_order_acq_rel) != count;
}

// ---- the attached devices -----------------------------------------------------------------------

const odj_usb_attached_list_t *odj_usb_get_attached_devices(odj_usb_device_type_t kind) {
    _odj_usb_clear_attached_devices();
    std::string text;
    if (odj_usb_read_devices_list(text)) {
        odj_usb_for_each_listed_device(text, [kind](const odj_usb_listed_device_t &dev) {
            if (usb_port::kind_matches(dev, kind)) usb_port::add_attached_device(dev);
        });
    }
    return &state().attached.list;
}

void _odj_usb_clear_attached_devices() { state().attached.list = {}; }

char *odj_usb_device_get_uuid() {
    char *id = static_cast<char *>(std::malloc(33));
    if (id) odj_put_uuid_no_dash(id);
    return id;
}

odj_error_type_t odj_usb_msd_device_set_mount_path(odj_usb_device_t *device) {
    std::printf("odj_usb_msd_device_set_mount_path\n");
    std::snprintf(device->mount_path, sizeof device->mount_path, "/");
    device->mount_path_valid = false;
    bool udev_ran = true;
    const bool listed = odj_usb_for_each_sda_mount([&](const std::string &source, const std::string &target) {
        udev_ran = usb_port::match_source_serial(device, source, target);
        return udev_ran;
    });
    return listed && udev_ran ? ODJ_ERROR_OKAY : ODJ_ERROR_SYS_ERROR;
}

void odj_usb_port_reset_for_test() {
    usb_port::port_state_t &s = state();
    usb_port::stop_and_join(s.poll);
    s.poll.has_update.store(false);
    s.poll.has_partner.store(false);
    s.attached.list = {};
    s.attached.records.clear();
    if (s.attached.db) (void)odj_sql_close(s.attached.db);
    s.attached.db = nullptr;
    s.devices_line_count.store(0);
}

}  // namespace odj_gen2
