// What the earlier generation's USB tests share: a bounded wait on a condition, the threads of
// this process by name, and status files written as the outside service writes them.
#pragma once

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "oxeldj/gen2/usb/odj_usb_frontend.h"
#include "oxeldj/platform/odj_platform.h"

namespace gen2_usb_test {

// Generous: the threads under test may run late on a loaded machine or one shared core.
inline constexpr auto kBound = std::chrono::seconds(30);

// Waits until `holds` does, up to kBound; false when it never did.
inline bool eventually(const std::function<bool()> &holds) {
    const auto end = std::chrono::steady_clock::now() + kBound;
    while (!holds()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The threads of this process that carry `name`.
inline int threads_named(const char *name) {
    int n = 0;
    std::error_code ec;
    for (const auto &task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        if (std::getline(comm, line) && line == name) ++n;
    }
    return n;
}

// The status file's bytes for `status`, cut to `size` bytes when asked.
inline std::string status_image(const odj_gen2::odj_usb_status_t &status,
                                size_t size = odj_gen2::ODJ_USB_STATUS_IMAGE_SIZE) {
    uint8_t image[odj_gen2::ODJ_USB_STATUS_IMAGE_SIZE];
    odj_gen2::odj_usb_status_to_image(status, image);
    return std::string(reinterpret_cast<const char *>(image), size);
}

inline odj_gen2::odj_usb_status_t gadget_status(odj_gen2::odj_usb_submode_t submode,
                                                odj_gen2::odj_usb_gadget_config_t config) {
    odj_gen2::odj_usb_status_t s{};
    s.mode = odj_gen2::ODJ_USB_MODE_GADGET;
    s.submode = submode;
    s.gadget_config = config;
    s.switch_state = odj_gen2::ODJ_USB_SUBMODE_SWITCH_SUCCESS;
    return s;
}

// Sees the program's reads of the status file end: a close of the file without a write, as the
// outside service's stand-in watches for it. Set up before the write it waits after.
class status_reads {
public:
    status_reads() {
        fd_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        std::string folder = odj_path(odj_gen2::ODJ_USB_STATUS_PATH);
        folder.erase(folder.rfind('/'));
        std::filesystem::create_directories(folder);
        if (fd_ >= 0) ::inotify_add_watch(fd_, folder.c_str(), IN_CLOSE_NOWRITE);
    }
    ~status_reads() {
        if (fd_ >= 0) ::close(fd_);
    }
    status_reads(const status_reads &) = delete;
    status_reads &operator=(const status_reads &) = delete;

    // Waits, up to kBound, for a read of the status file to end; false when none did.
    bool wait() {
        const auto end = std::chrono::steady_clock::now() + kBound;
        alignas(inotify_event) char buf[4096];
        while (fd_ >= 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, int(left.count())) <= 0) continue;
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
                const auto *ev = reinterpret_cast<const inotify_event *>(buf + at);
                if (ev->len > 0 && std::string(ev->name) == "usb_status") return true;
                at += ssize_t(sizeof(inotify_event) + ev->len);
            }
        }
        return false;
    }

private:
    int fd_ = -1;
};

}  // namespace gen2_usb_test
