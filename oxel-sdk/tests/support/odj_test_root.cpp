#include "support/odj_test_root.h"

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/platform/odj_platform_pc.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {
[[noreturn]] void throwing_exit(int status) { throw OdjExitCalled{status}; }
}

void OdjRootTest::SetUp() {
    std::string tmpl = (fs::temp_directory_path() / "odj-test-XXXXXX").string();
    char *made = mkdtemp(tmpl.data());
    ASSERT_NE(made, nullptr);
    root_ = made;
    odj_platform_unmap_windows();
    odj_platform_set_root(root_);
    odj_platform_clear_popen_answers();
    odj_platform_set_exit_hook(throwing_exit);
}

void OdjRootTest::TearDown() {
    odj_platform_set_exit_hook(nullptr);
    odj_platform_use_manual_clock(false);
    std::error_code ec;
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
    std::ifstream in(rooted(abs_path), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string odj_test_source_dir() {
    const char *d = std::getenv("ODJ_SOURCE_DIR");
    return d ? d : ".";
}

std::string odj_test_binary_dir() {
    const char *d = std::getenv("ODJ_BINARY_DIR");
    return d ? d : ".";
}
