// The front end's start-up and its watcher: the status file is read at start-up and again after
// every rewrite, each time published whole on the status board.
#include "oxeldj/gen2/usb/odj_usb_frontend.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "oxeldj/platform/odj_platform.h"
#include "usb/odj_usb_frontend_state.h"
#include "usb/odj_usb_port_state.h"
#include "usb/odj_usb_status_board.h"

namespace odj_gen2 {
namespace usb_frontend {
namespace {

constexpr const char *kStatusFileName = "usb_status";
// A rewrite in place ends with a close after writing; a file written beside and renamed over the
// old one arrives as a move.
constexpr uint32_t kRewriteEvents = IN_CLOSE_WRITE | IN_MOVED_TO;

// The watcher and what stops it. Only the thread that starts the front end (and the tests' reset)
// touches this record; the watcher thread gets its descriptors as arguments.
struct watcher_t {
    std::thread thread;
    int stop_fd = -1;  // an eventfd: written to stop the watcher (tests only; programs never stop it)
};

// Never destroyed: exit() with the watcher still running meets a live record.
watcher_t &watcher() {
    static watcher_t *const w = new watcher_t;
    return *w;
}

struct fd_owner {
    int fd;
    explicit fd_owner(int f) : fd(f) {}
    fd_owner(const fd_owner &) = delete;
    fd_owner &operator=(const fd_owner &) = delete;
    ~fd_owner() {
        if (fd >= 0) ::close(fd);
    }
    int release() {
        const int f = fd;
        fd = -1;
        return f;
    }
};

std::string status_path() { return odj_path(ODJ_USB_STATUS_PATH); }

std::string status_folder() {
    std::string path = status_path();
    path.erase(path.rfind('/'));
    return path;
}

// The file's first bytes, whole; false when it ends short or cannot be read.
bool read_image(int fd, uint8_t (&image)[ODJ_USB_STATUS_IMAGE_SIZE]) {
    size_t got = 0;
    while (got < sizeof image) {
        const ssize_t n = ::read(fd, image + got, sizeof image - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += size_t(n);
    }
    return true;
}

// One rewrite of the status file: read, published, then closed. A file that is gone, short or
// unreadable leaves the status as it was; the service's next rewrite is read as usual.
void read_rewritten_status() {
    std::printf("usb_status inotify\n");
    fd_owner file(::open(status_path().c_str(), O_RDONLY | O_CLOEXEC));
    uint8_t image[ODJ_USB_STATUS_IMAGE_SIZE];
    if (file.fd < 0 || !read_image(file.fd, image)) {
        std::printf("usb_status unreadable: the status stays as it was\n");
        return;
    }
    odj_usb_status_t status = odj_usb_status_from_image(image);
    status.gadget_config = odj_usb_read_gadget_functions();  // the functions that are really up
    // Published while the file is still open: whoever waits for this read to end (the service's
    // stand-in) then finds the new status out.
    odj_usb_status_publish(status);
    ::close(file.release());
    std::printf("usb front-end got update: %s, %s, %d\n", odj_usb_mode_name(status.mode),
                odj_usb_submode_name(status.submode), int(status.requires_reboot));
    const odj_usb_gadget_config_t &c = status.gadget_config;
    std::printf("gadget_config: au:%d mid:%d msd:%d hid:%d shl:%d\n", int(c.uac2), int(c.midi), int(c.mass_storage),
                int(c.hid), int(c.shell));
}

// Calls `on_rewrite` once for each rewrite of the status file in a batch of events (the folder's
// other files are not ours).
template <typename Fn>
void for_each_rewrite(const char *buf, ssize_t len, Fn &&on_rewrite) {
    for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= len;) {
        const auto *ev = reinterpret_cast<const inotify_event *>(buf + at);
        if ((ev->mask & kRewriteEvents) && ev->len > 0 && std::strcmp(ev->name, kStatusFileName) == 0) on_rewrite();
        at += ssize_t(sizeof(inotify_event) + ev->len);
    }
}

void watch_loop(int inotify_fd, int stop_fd) {
    fd_owner inotify(inotify_fd);
    alignas(inotify_event) char buf[4096];
    for (;;) {
        pollfd fds[2] = {{inotify_fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            std::printf("usb_status watch failed: %s\n", std::strerror(errno));
            return;
        }
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        const ssize_t n = ::read(inotify_fd, buf, sizeof buf);
        if (n <= 0) continue;  // interrupted: poll again
        for_each_rewrite(buf, n, read_rewritten_status);
    }
}

void stop_watcher() {
    watcher_t &w = watcher();
    if (w.stop_fd >= 0) {
        const uint64_t one = 1;
        (void)!::write(w.stop_fd, &one, sizeof one);
    }
    if (w.thread.joinable()) w.thread.join();
    if (w.stop_fd >= 0) ::close(w.stop_fd);
    w.stop_fd = -1;
}

// Watches the status file's folder (so a file removed and written again is still followed) and
// starts the watcher on it; false when the folder cannot be watched.
bool start_watcher() {
    stop_watcher();  // one watcher on the one board
    fd_owner inotify(::inotify_init1(IN_CLOEXEC));
    if (inotify.fd < 0 || ::inotify_add_watch(inotify.fd, status_folder().c_str(), kRewriteEvents) < 0) {
        std::printf("usb_status cannot be watched: %s\n", std::strerror(errno));
        return false;
    }
    fd_owner stop(::eventfd(0, EFD_CLOEXEC));
    if (stop.fd < 0) return false;
    watcher_t &w = watcher();
    w.stop_fd = stop.release();
    w.thread = std::thread(watch_loop, inotify.release(), w.stop_fd);
    pthread_setname_np(w.thread.native_handle(), ODJ_USB_FRONTEND_WATCHER_THREAD_NAME);
    return true;
}

}  // namespace
}  // namespace usb_frontend

odj_error_type_t odj_usb_init_frontend() {
    using namespace usb_frontend;
    odj_usb_status_publish(odj_usb_status_t{});  // the board, mode UNKNOWN until the file says more
    fd_owner file(::open(status_path().c_str(), O_RDONLY | O_CLOEXEC));
    if (file.fd < 0) return ODJ_ERROR_BAD_STATUS;
    // Watched before it is read: a rewrite that comes while it is read is still followed.
    (void)start_watcher();
    uint8_t image[ODJ_USB_STATUS_IMAGE_SIZE];
    if (!read_image(file.fd, image)) return ODJ_ERROR_BAD_STATUS;  // the file is there: its rewrites count
    odj_usb_status_publish(odj_usb_status_from_image(image));
    return ODJ_ERROR_OKAY;
}

void odj_usb_gen2_reset_for_test() {
    usb_frontend::stop_watcher();
    odj_usb_port_reset_for_test();
    odj_usb_status_reset_for_test();
}

}  // namespace odj_gen2
