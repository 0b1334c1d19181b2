/*
 * Gives each test a temporary folder as its system root and takes it away afterwards. Set-up
 * resets the linked areas, points the platform at the folder and turns a program's exit into an
 * exception. The file helpers all map their paths through rooted(). Small disks are tmpfs mounts
 * recorded in mounts_, which tear-down uses to unmount them and fill_small_disk uses to recognise
 * the test's own disks.
 */
#include "support/odj_test_root.h"
#include "support/odj_test_reset.h"

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/platform/odj_platform_pc.h"
#include "oxeldj/platform/odj_platform_test_hooks.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {
// Throwing unwinds to odj_test_exit_status_of and keeps the test process alive, while still never
// returning to the code that asked to exit.
[[noreturn]] void throwing_exit(int status) { throw OdjExitCalled{status}; }
}  // namespace

void OdjRootTest::SetUp() {
    std::string tmpl = (fs::temp_directory_path() / "odj-test-XXXXXX").string();
    // mkdtemp replaces the X's in place and returns the same buffer, so root_ takes a copy before
    // `tmpl` goes out of scope.
    char *made = mkdtemp(tmpl.data());
    ASSERT_NE(made, nullptr);
    root_ = made;
    // Every area as a fresh process finds it (no windows, no canned answers), then this test's root.
    odj_reset_areas_for_test();
    odj_platform_set_root(root_);
    odj_platform_set_exit_hook(throwing_exit);
}

void OdjRootTest::TearDown() {
    // Unmounted before the root is removed, which would otherwise stop at them.
    for (auto mount = mounts_.rbegin(); mount != mounts_.rend(); ++mount) {
        // A plain unmount fails while a file on the disk is still open; detaching takes it out of
        // the tree at once.
        if (umount2(mount->c_str(), 0) != 0) umount2(mount->c_str(), MNT_DETACH);
    }
    mounts_.clear();
    odj_platform_set_exit_hook(nullptr);
    odj_platform_test_hooks().manual_clock.store(false);
    std::error_code ec;
    // Any value of the variable keeps the folder, even an empty one.
    if (!std::getenv("ODJ_KEEP_TEST_ROOT")) fs::remove_all(root_, ec);
}

std::string OdjRootTest::rooted(const std::string &abs_path, bool make_parent) const {
    std::string p = odj_path(abs_path);
    if (make_parent) {
        std::error_code ec;
        fs::create_directories(fs::path(p).parent_path(), ec);
    }
    return p;
}

void OdjRootTest::write_file(const std::string &abs_path, const std::string &content) const {
    std::string p = rooted(abs_path, true);
    std::ofstream out(p, std::ios::binary);
    out << content;
}

std::string OdjRootTest::read_file(const std::string &abs_path) const {
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(rooted(abs_path), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string odj_test_source_dir() {
    const char *d = std::getenv("ODJ_SOURCE_DIR");
    return d ? d : ".";
}

std::string OdjRootTest::mount_small_disk(const std::string &abs_path, size_t bytes) {
    const std::string at = rooted(abs_path);
    std::error_code ec;
    fs::create_directories(at, ec);
    // Counted in whole pages, never in huge ones, so that a disk filled stays full to the byte.
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755,huge=never";
    if (mount("odj-test-disk", at.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        return "a tmpfs cannot be mounted here (" + std::string(std::strerror(errno)) + ")";
    }
    // Recorded only after a successful mount, so tear-down never unmounts a folder that is not a
    // mount.
    mounts_.push_back(at);
    return {};
}

namespace {
constexpr const char *kFiller = "/.filler";
}

bool OdjRootTest::fill_small_disk(const std::string &abs_path) const {
    // Only a disk of the test's own is ever filled.
    const std::string at = rooted(abs_path);
    if (std::find(mounts_.begin(), mounts_.end(), at) == mounts_.end()) return false;
    // Appending lets a second fill continue the existing filler and take up space freed since the
    // first.
    const int fd = open((at + kFiller).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const std::string block(64 * 1024, 'f');
    ssize_t written = 0;
    do {
        // With 100 KiB left, the writes return 64 KiB, then 36 KiB, then fail with ENOSPC; a short
        // write is therefore progress and not the end.
        written = write(fd, block.data(), block.size());
    } while (written > 0 || (written < 0 && errno == EINTR));
    // Decided before close, which may change errno.
    const bool full = written < 0 && errno == ENOSPC;
    close(fd);
    struct statvfs vfs;
    return full && statvfs(at.c_str(), &vfs) == 0 && vfs.f_bavail == 0;
}

void OdjRootTest::free_small_disk(const std::string &abs_path) const {
    std::error_code ec;
    fs::remove(rooted(abs_path) + kFiller, ec);
}
