/*
 * Plays the outside USB service against files and folders under the platform root. A status write
 * sets an inotify watch on the folder, replaces the file, then polls until a reader closes it, the
 * caller stops the wait or time runs out. For a mode request, the caller reads the request image,
 * has it carried out on the gadget's function folders, and gets back the status to write. No state
 * is kept between calls: what the two sides share is on disk.
 */
#include "sim_usb_service.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_unique_fd.h"

namespace sim_usb_service {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kStatusFileName = "usb_status";
// Bounds how late a stop or the timeout is noticed, since the wait sleeps in poll for at most this
// long.
constexpr int kPollSliceMs = 20;  // how often a wait looks whether it was stopped

// Loops because write may take only part of the bytes; a signal before any byte is written just
// retries.
bool write_all(int fd, const std::string &bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

// Whether a batch of events holds the end of a read of the status file.
bool has_status_read(const char *buf, ssize_t len) {
    // Events are packed one after another and vary in length, so each step adds the header and
    // that event's own name field.
    for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= len;) {
        const auto *ev = reinterpret_cast<const inotify_event *>(buf + at);
        // The name is padded with NULs and len counts the padding, so it is compared as a C
        // string. Other files in the watched folder raise events too.
        if (ev->len > 0 && std::string_view(ev->name) == kStatusFileName) return true;
        at += ssize_t(sizeof(inotify_event) + ev->len);
    }
    return false;
}

}  // namespace
}  // namespace sim_usb_service

SimUsbRead sim_usb_write_status(const std::string &bytes, int timeout_ms, const std::function<bool()> &stopped) {
    using namespace sim_usb_service;
    const std::string path = odj_path(odj_gen2::ODJ_USB_STATUS_PATH);
    const std::string folder = fs::path(path).parent_path().string();
    std::error_code ec;
    // The error is not looked at here: without a folder, adding the watch below fails and reports
    // it.
    fs::create_directories(folder, ec);

    odj_unique_fd reads(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
    // Only closes of files not open for writing are watched, so the write-only descriptor below
    // does not count as the program's read.
    if (!reads.valid() || ::inotify_add_watch(reads.get(), folder.c_str(), IN_CLOSE_NOWRITE) < 0) {
        std::fprintf(stderr, "console-sim: cannot watch %s: %s\n", folder.c_str(), std::strerror(errno));
        return SimUsbRead::FAILED;
    }
    {
        odj_unique_fd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        if (!file.valid() || !write_all(file.get(), bytes)) {
            std::fprintf(stderr, "console-sim: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
            return SimUsbRead::FAILED;
        }
    }  // closed: the program's watcher reads it now

    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    alignas(inotify_event) char buf[4096];
    for (;;) {
        if (stopped && stopped()) return SimUsbRead::STOPPED;
        pollfd p{reads.get(), POLLIN, 0};
        if (::poll(&p, 1, kPollSliceMs) > 0) {
            const ssize_t n = ::read(reads.get(), buf, sizeof buf);
            if (n > 0 && has_status_read(buf, n)) return SimUsbRead::READ;
        }
        // Checked after the poll, so even a timeout of 0 gets one slice and a read seen in the
        // last slice still counts.
        if (std::chrono::steady_clock::now() >= end) return SimUsbRead::TIMED_OUT;
    }
}

bool sim_usb_remove_status() {
    std::error_code ec;
    std::filesystem::remove(odj_path(odj_gen2::ODJ_USB_STATUS_PATH), ec);
    // Removing a missing file sets no error, so that counts as success.
    return !ec;
}

std::optional<odj_gen2::odj_usb_mode_request_t> sim_usb_read_request() {
    using namespace sim_usb_service;
    odj_unique_fd file(::open(odj_path(odj_gen2::ODJ_USB_REQUEST_PATH).c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid()) return std::nullopt;
    uint8_t image[odj_gen2::ODJ_USB_REQUEST_IMAGE_SIZE];
    size_t got = 0;
    while (got < sizeof image) {
        const ssize_t n = ::read(file.get(), image + got, sizeof image - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;  // not written whole yet
        got += size_t(n);
    }
    return odj_gen2::odj_usb_request_from_image(image);
}

odj_gen2::odj_usb_status_t sim_usb_carry_out(const odj_gen2::odj_usb_mode_request_t &request) {
    namespace fs = std::filesystem;
    const odj_gen2::odj_usb_gadget_config_t &c = request.gadget_config;
    const bool wanted[] = {c.uac2, c.midi, c.mass_storage, c.hid, c.shell};
    // Compares the counts only: the order of the flags must follow the folder list by hand, as the
    // loop pairs them by index.
    static_assert(std::size(wanted) == std::size(odj_gen2::ODJ_USB_GADGET_FUNCTION_FOLDERS));
    const std::string functions = odj_path(odj_gen2::ODJ_USB_GADGET_FUNCTIONS_DIR);
    std::error_code ec;
    for (size_t i = 0; i < std::size(wanted); ++i) {
        const fs::path folder = fs::path(functions) / odj_gen2::ODJ_USB_GADGET_FUNCTION_FOLDERS[i];
        if (wanted[i])
            fs::create_directories(folder, ec);
        else
            fs::remove_all(folder, ec);
    }
    // Goes last, so the request disappears only after the folders have been worked through.
    fs::remove(odj_path(odj_gen2::ODJ_USB_REQUEST_PATH), ec);

    odj_gen2::odj_usb_status_t status{};
    status.mode = request.mode;
    status.submode = request.submode;
    status.gadget_config = request.gadget_config;
    status.switch_state = odj_gen2::ODJ_USB_SUBMODE_SWITCH_SUCCESS;
    status.requires_reboot = false;
    return status;
}
