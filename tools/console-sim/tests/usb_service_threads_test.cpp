// The script plays the USB service against a stand-in for the program's front end: a thread that
// reads the status file after each rewrite, as the program's watcher does, and asks for a mode once
// it has read the first status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "oxeldj/gen2/usb/odj_usb_frontend.h"
#include "oxeldj/platform/odj_platform.h"
#include "sim_display.h"
#include "sim_panel.h"
#include "sim_script.h"
#include "sim_usb_service.h"
#include "sim_windows.h"
#include "support/odj_test_root.h"

namespace sim_usb_service_threads_test {
namespace {

using namespace odj_gen2;
namespace fs = std::filesystem;

// Reads the status file after each rewrite and keeps what it read; after its first read it writes
// `request` (when given), as a program asks for a mode.
class FakeFrontEnd {
public:
    // The watch is on the folder, since the status file may not exist yet and may be put in place
    // by a rename, which arrives as IN_MOVED_TO. A folder has to exist to be watched, so it is
    // made first. Rewrites from here on queue up in fd_ even before the thread gets to read them.
    explicit FakeFrontEnd(std::optional<odj_usb_mode_request_t> request) : request_(request) {
        std::string folder = odj_path(ODJ_USB_STATUS_PATH);
        folder.erase(folder.rfind('/'));
        fs::create_directories(folder);
        fd_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        ::inotify_add_watch(fd_, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO);
        // Started last, because run() uses fd_ at once.
        thread_ = std::thread([this] { run(); });
    }
    ~FakeFrontEnd() {
        // The order matters: the loop looks at stop_ again after at most one poll timeout, and fd_
        // may be closed only when the joined thread can no longer poll it.
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    std::vector<std::string> reads() {
        std::lock_guard<std::mutex> hold(lock_);
        return reads_;
    }

private:
    void run() {
        // Aligned because the event records are read in place through a cast pointer.
        alignas(inotify_event) char buf[4096];
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            // The 10 ms timeout brings the loop back to stop_ when no event comes.
            if (::poll(&p, 1, 10) <= 0) continue;
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            // One read can return several records of different lengths. The sizes are cast to
            // signed, so a failed read (n = -1) ends the loop before its first pass instead of
            // comparing as a huge number.
            for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
                const auto *ev = reinterpret_cast<const inotify_event *>(buf + at);
                if (ev->len > 0 && std::string_view(ev->name) == "usb_status") read_status();
                // len counts the name's padding zeros as well: "usb_status" padded to 16 bytes
                // after the 16-byte header makes a step of 32.
                at += ssize_t(sizeof(inotify_event) + ev->len);
            }
        }
    }
    void read_status() {
        const int fd = ::open(odj_path(ODJ_USB_STATUS_PATH).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        std::string bytes;
        char chunk[64];
        for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) bytes.append(chunk, size_t(n));
        bool first;
        {
            std::lock_guard<std::mutex> hold(lock_);
            // Stored before the descriptor is closed, so by the time the service goes on, reads()
            // already holds this status.
            reads_.push_back(bytes);
            first = reads_.size() == 1;
        }
        ::close(fd);  // kept until now: the service goes on once this read ends
        // Only the first read asks. The answer comes back as a second status, and a request sent
        // for that one too would start another round.
        if (first && request_) {
            uint8_t image[ODJ_USB_REQUEST_IMAGE_SIZE];
            odj_usb_request_to_image(*request_, image);
            const int out = ::open(odj_path(ODJ_USB_REQUEST_PATH).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            (void)!::write(out, image, sizeof image);
            ::close(out);
        }
    }

    std::optional<odj_usb_mode_request_t> request_;
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::vector<std::string> reads_;
    std::thread thread_;
};

class SimUsbServiceRun : public OdjRootTest {
protected:
    void SetUp() override {
        OdjRootTest::SetUp();
        ASSERT_TRUE(sim_windows_map(windows_));
    }
    // Runs `script` (read as <root>/scripts/run.script) in real time to its end.
    bool run(const std::string &script) {
        std::vector<SimCommand> commands;
        if (!sim_script_parse(root() + "/scripts/run.script", script, commands)) return false;
        // The runner is given both of these, so they are declared before it and destroyed after
        // it.
        SimPanel panel(windows_);
        SimDisplay display(windows_, nullptr);
        SimScriptRunner runner(std::move(commands), panel, display, nullptr, root());
        runner.start();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!runner.done() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // Taken before stop(), so a run cut off by the 60 second limit counts as failed whatever
        // done() says afterwards.
        const bool finished = runner.done();
        runner.stop();
        return finished && runner.ok();
    }

    SimWindows windows_;
};

TEST_F(SimUsbServiceRun, TheServiceWritesTheStatusAndAnswersTheProgramsRequest) {
    odj_usb_status_t host{};
    host.mode = ODJ_USB_MODE_HOST;
    uint8_t host_image[ODJ_USB_STATUS_IMAGE_SIZE];
    odj_usb_status_to_image(host, host_image);
    // The length is given because the image may hold zero bytes, which would end a plain C string
    // early.
    const std::string host_bytes(reinterpret_cast<const char *>(host_image), sizeof host_image);
    write_file(root() + "/scripts/host.status", host_bytes);
    // This function is up before the run, so the later check of !up.hid shows that the switch took
    // it down.
    fs::create_directories(odj_path(std::string(ODJ_USB_GADGET_FUNCTIONS_DIR) + "/hid.usb0"));

    const odj_usb_mode_request_t drive{
        ODJ_USB_MODE_GADGET, ODJ_USB_SUBMODE_GADGET_SHELL_DRIVE, {false, false, true, false, true}};
    // Made before the script starts, so the watch is in place for the first status write.
    FakeFrontEnd program(drive);
    ASSERT_TRUE(run("usb-status host.status\nusb-answer\nusb-status-remove\n"));

    const std::vector<std::string> reads = program.reads();
    // One read for the host status and one for the answer; removing the file raises neither of the
    // watched events. It is an ASSERT because both entries are indexed below.
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[0], host_bytes);
    // Checked before the copy, which goes into an array of exactly this size.
    ASSERT_EQ(reads[1].size(), size_t(ODJ_USB_STATUS_IMAGE_SIZE));
    uint8_t answer[ODJ_USB_STATUS_IMAGE_SIZE];
    std::copy(reads[1].begin(), reads[1].end(), answer);
    const odj_usb_status_t s = odj_usb_status_from_image(answer);
    EXPECT_EQ(s.mode, ODJ_USB_MODE_GADGET);
    EXPECT_EQ(s.submode, ODJ_USB_SUBMODE_GADGET_SHELL_DRIVE);
    EXPECT_EQ(s.switch_state, ODJ_USB_SUBMODE_SWITCH_SUCCESS);
    EXPECT_TRUE(s.gadget_config.mass_storage && s.gadget_config.shell);

    const odj_usb_gadget_config_t up = odj_usb_read_gadget_functions();
    EXPECT_TRUE(up.mass_storage && up.shell && !up.hid && !up.uac2 && !up.midi);
    // The front end here writes the request file but never deletes it, so its absence shows that
    // the service's side took it. The status file goes with the script's last command.
    EXPECT_FALSE(fs::exists(odj_path(ODJ_USB_REQUEST_PATH)));
    EXPECT_FALSE(fs::exists(odj_path(ODJ_USB_STATUS_PATH)));
}

}  // namespace
}  // namespace sim_usb_service_threads_test
