// The attached-device list: parsed from the kernel's device list into a private list, given the
// ALSA cards' capabilities, then published whole.
//
// Freeing a replaced list. Every list counts its holds: the manager record's while it is published
// there, and each reader's. A reader counts itself in `entering`, loads the published list and
// counts its hold on it, then leaves `entering`. The scan, having swapped in a new list, frees the
// lists no one holds, but only when it sees no reader entering: the swap is a store followed by a
// load of `entering`, a reader's entry a store followed by a load of the list, all sequentially
// consistent, so either the scan sees the reader (and waits for a later rebuild) or the reader
// loads the new list. A reader that has left `entering` did so with release after counting its
// hold, so the scan's acquire load sees the hold. Readers never take a lock nor free anything: the
// audio thread may read the list.
#include "oxeldj/system/usb/odj_usb_device.h"

#include <mhash.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_fs.h"
#include "oxeldj/system/usb/odj_usb.h"
#include "oxeldj/system/usb/odj_usb_driver.h"
#include "oxeldj/system/usb/odj_usb_test_hooks.h"
#include "system/usb/odj_usb_area_state.h"
#include "system/usb/odj_usb_device_db_lookup.h"
#include "system/usb/odj_usb_files.h"

namespace {

const odj_usb_attached_devices_t kEmptyList{};

constexpr size_t kLineMax = 255;  // longer lines are cut
constexpr uint64_t kMsdSettleNs = 1'000'000'000;

// The text after `key` in `line`, at most `n` characters ("" when the key is missing).
std::string after(std::string_view line, std::string_view key, size_t n = std::string_view::npos) {
    size_t at = line.find(key);
    if (at == std::string_view::npos) return {};
    return std::string(line.substr(at + key.size(), n));
}

// What the device list says of one device.
using collected_t = odj_usb_listed_device_t;

// A string line ("S:") gives the one key it starts with; the key found first wins, so a device's
// own strings can never pass for another key, an id or a class.
void take_string(std::string_view line, collected_t &dev) {
    struct key_t {
        std::string_view key;
        std::string collected_t::*field;
    };
    static constexpr key_t kKeys[] = {{"Manufacturer=", &collected_t::manufacturer},
                                      {"Product=", &collected_t::product},
                                      {"SerialNumber=", &collected_t::serial}};
    const key_t *first = nullptr;
    size_t first_at = std::string_view::npos;
    for (const key_t &k : kKeys) {
        size_t at = line.find(k.key);
        if (at < first_at) first_at = at, first = &k;
    }
    if (first) dev.*(first->field) = std::string(line.substr(first_at + first->key.size()));
}

void take_line(std::string_view line, collected_t &dev) {
    if (line.starts_with("S:")) {
        take_string(line, dev);
        return;
    }
    if (line.find("Vendor=") != std::string_view::npos) {
        dev.vendor = after(line, "Vendor=", 4);
        dev.product_id = after(line, "ProdID=", 4);
    }
    if (line.find("Cls=01(audio)") != std::string_view::npos) dev.has_audio = true;
    if (line.find("Cls=03(HID  )") != std::string_view::npos) dev.has_hid = true;
    if (line.find("Cls=08(stor.)") != std::string_view::npos) dev.has_msd = true;
}

void add_attached_device(odj_usb_kept_list &kept, const collected_t &c) {
    std::printf("_add_attached_device: %s, %s, %s, %s, %s\n", c.vendor.c_str(), c.product_id.c_str(),
                c.manufacturer.c_str(), c.product.c_str(), c.serial.c_str());
    if (c.serial == ODJ_USB_CONTROLLER_NAME) return;  // the controller's own root hub

    char hash[16];
    odj_usb_device_put_hash(c.vendor.c_str(), c.product_id.c_str(), c.manufacturer.c_str(), c.product.c_str(),
                            c.serial.c_str(), hash);
    char name_user[sizeof(odj_usb_device_t::name_user)];
    std::snprintf(name_user, sizeof name_user, "%s %s", c.manufacturer.c_str(), c.product.c_str());
    odj_usb_device_ptr rec =
        odj_usb_device_record_for_hash(hash, c.vendor.c_str(), c.product_id.c_str(), c.manufacturer.c_str(),
                                       c.product.c_str(), c.serial.c_str(), name_user);
    rec->has_midi = false;
    rec->has_audio = c.has_audio;
    rec->has_hid = c.has_hid;
    rec->has_msd = c.has_msd;
    if (rec->has_msd) {
        odj_sleep_ns(kMsdSettleNs);  // the drive's partitions take a moment to be mounted
        odj_usb_device_put_mount_path(rec.get());
    }
    rec->attached = true;

    rec->next = kept.list.devices;
    kept.list.devices = rec.get();
    kept.list.count++;
    kept.records.push_back(std::move(rec));
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// findmnt's raw output writes a space and other special characters as \xHH.
std::string unescape_findmnt(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x') {
            int hi = hex_value(s[i + 2]), lo = hex_value(s[i + 3]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(char(hi * 16 + lo));
                i += 3;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

// udev's short serial of /dev/sda, read from each of its "E: ID_SERIAL_SHORT" lines in turn; false
// when udevadm cannot be run.
template <typename Fn>
bool for_each_udev_short_serial(Fn &&fn) {
    std::string out;
    const bool ran = odj_sys_exec_capture({"udevadm", "info", "-n", "/dev/sda"}, out) >= 0;
    if (ran) {
        odj_usb_for_each_line(out, std::string_view::npos, [&](std::string_view line) {
            if (!line.starts_with("E: ID_SERIAL_SHORT")) return;
            size_t eq = line.find('=');
            if (eq != std::string_view::npos) fn(line.substr(eq + 1, 128));
        });
    }
    std::printf("udev lines done\n");
    return ran;
}

odj_usb_list_keeper_t &keeper() { return odj_usb_area_state().kept_lists; }

// Frees the lists no one holds, unless a reader may be taking a hold on one of them right now
// (they wait for the next rebuild). The scan's thread, after its swap.
void free_unheld_lists() {
    odj_usb_list_keeper_t &k = keeper();
    std::lock_guard<std::mutex> hold(k.lock);
    if (k.entering.load(std::memory_order_seq_cst) != 0) return;
    std::erase_if(k.lists, [](const std::unique_ptr<odj_usb_kept_list> &kept) {
        return kept->holds.load(std::memory_order_acquire) == 0;
    });
}

// `list` in the record in place of the one published there, whose record's hold goes.
void publish(odj_usb_state_t *state, odj_usb_attached_devices_t *list) {
    const odj_usb_attached_devices_t *old = state->host_status.attached.exchange(list, std::memory_order_seq_cst);
    odj_usb_let_go_attached_devices(old);
}

}  // namespace

const odj_usb_attached_devices_t *odj_usb_hold_attached_devices(const odj_usb_state_t *state) {
    if (!state) return &kEmptyList;
    odj_usb_list_keeper_t &k = keeper();
    k.entering.fetch_add(1, std::memory_order_seq_cst);
    const odj_usb_attached_devices_t *list = state->host_status.attached.load(std::memory_order_seq_cst);
    if (list && list->kept) list->kept->holds.fetch_add(1, std::memory_order_relaxed);
    k.entering.fetch_sub(1, std::memory_order_release);
    return list ? list : &kEmptyList;
}

void odj_usb_let_go_attached_devices(const odj_usb_attached_devices_t *list) {
    // Release: the holder's reads of the list come before the scan sees the count fall.
    if (list && list->kept) list->kept->holds.fetch_sub(1, std::memory_order_release);
}

const odj_usb_device_t *odj_usb_first_device_with_audio_in(const odj_usb_attached_devices_t *list) {
    for (const odj_usb_device_t *d = list ? list->devices : nullptr; d; d = d->next)
        if (d->has_audio_in) return d;
    return nullptr;
}

bool odj_usb_read_devices_list(std::string &out) {
    char *text = odj_fs_read_buffer(odj_path(ODJ_USB_DEVICES_FILE).c_str());
    out = text ? text : "";
    std::free(text);
    if (!text) std::printf("couldn't open usb devices\n");
    return text != nullptr;
}

void odj_usb_for_each_listed_device(const std::string &text,
                                    const std::function<void(const odj_usb_listed_device_t &)> &fn) {
    collected_t dev;
    bool collecting = false;
    odj_usb_for_each_line(text, kLineMax, [&](std::string_view line) {
        if (line.starts_with("T:")) {
            if (collecting) fn(dev);
            dev = collected_t{};
            collecting = true;
            return;
        }
        if (collecting) take_line(line, dev);
    });
    if (collecting) fn(dev);
}

odj_usb_attached_devices_t *odj_usb_parse_devices_list(const std::string &text) {
    auto kept = std::make_unique<odj_usb_kept_list>();
    kept->list.kept = kept.get();
    odj_usb_for_each_listed_device(text, [&](const collected_t &dev) { add_attached_device(*kept, dev); });

    odj_usb_attached_devices_t *list = &kept->list;
    odj_usb_list_keeper_t &k = keeper();
    std::lock_guard<std::mutex> hold(k.lock);
    k.lists.push_back(std::move(kept));
    return list;
}

void odj_usb_update_attached_devices(odj_usb_state_t *state) {
    std::string text;
    odj_usb_read_devices_list(text);
    odj_usb_update_attached_devices(state, text);
}

void odj_usb_update_attached_devices(odj_usb_state_t *state, const std::string &devices_list) {
    odj_usb_attached_devices_t *list = odj_usb_parse_devices_list(devices_list);
    if (list->count > 0) odj_usb_update_alsa_profiles(state, list->devices);
    if (state)
        publish(state, list);  // the record takes the parse's hold
    else
        odj_usb_let_go_attached_devices(list);
    free_unheld_lists();
}

int odj_usb_kept_list_count() {
    odj_usb_list_keeper_t &k = keeper();
    std::lock_guard<std::mutex> hold(k.lock);
    return int(k.lists.size());
}

void odj_usb_device_put_mount_path(odj_usb_device_t *device) {
    std::printf("_msd_device_put_mount_path\n");
    (void)odj_usb_device_find_mount_path(device);  // a drive without a path is shown as such
}

bool odj_usb_for_each_sda_mount(const std::function<bool(const std::string &, const std::string &)> &fn) {
    std::string mounts;
    if (odj_sys_exec_capture({"findmnt", "-rn", "--output=SOURCE,TARGET"}, mounts) < 0) {
        std::printf("couldn't list mounted drives\n");
        return false;
    }
    bool going = true;
    odj_usb_for_each_line(mounts, std::string_view::npos, [&](std::string_view line) {
        if (!going || !line.starts_with("/dev/sda")) return;
        size_t space = line.find(' ');
        const std::string source(line.substr(0, space));
        std::printf("dev_path: %s\n", source.c_str());
        if (space == std::string_view::npos) return;
        going = fn(source, unescape_findmnt(line.substr(space + 1)));
    });
    return true;
}

bool odj_usb_device_find_mount_path(odj_usb_device_t *device) {
    std::snprintf(device->mount_path, sizeof device->mount_path, "/");
    device->mount_path_valid = false;

    bool ran = true;
    const bool listed = odj_usb_for_each_sda_mount([&](const std::string &, const std::string &target) {
        const bool udev_ran = for_each_udev_short_serial([&](std::string_view serial) {
            // A drive without a serial cannot be told from another one.
            if (!device->serial[0] || serial != device->serial) return;
            std::snprintf(device->mount_path, sizeof device->mount_path, "%s", target.c_str());
            device->mount_path_valid = true;
            std::printf("mount_path: %s\n", device->mount_path);
        });
        if (!udev_ran) ran = false;
        return true;
    });
    return listed && ran;
}

void odj_usb_device_put_hash(const char *vendor, const char *product_id, const char *manufacturer, const char *product,
                             const char *serial, char *out) {
    auto text = [](const char *s) { return s ? s : ""; };
    char buf[256] = {};
    std::snprintf(buf, sizeof buf, "%s:%s:%s:%s:%s", text(vendor), text(product_id), text(manufacturer), text(product),
                  text(serial));
    out[0] = '\0';
    MHASH td = mhash_init(MHASH_CRC32B);
    if (td == MHASH_FAILED) return;
    mhash(td, buf, sizeof buf);
    unsigned char digest[4];
    mhash_deinit(td, digest);
    for (size_t i = 0; i < sizeof digest; ++i) std::snprintf(out + 2 * i, 3, "%.2x", digest[i]);
}
