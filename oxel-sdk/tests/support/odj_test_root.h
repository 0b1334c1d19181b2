// Test support: every test runs in a fresh root of its own, so nothing it does reaches the
// machine (windows, databases, recorded commands all land below the root).
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

class OdjRootTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // The root folder of this test.
    const std::string &root() const { return root_; }
    // odj_path of an absolute system path; creates the parent folder when asked.
    std::string rooted(const std::string &abs_path, bool make_parent = false) const;
    // Writes a file (below the root when `abs_path` starts with '/').
    void write_file(const std::string &abs_path, const std::string &content) const;
    std::string read_file(const std::string &abs_path) const;
    // Mounts a tmpfs of `bytes` at `abs_path` (made below the root), unmounted again in TearDown: a
    // small disk of the test's own that it may fill. Returns why it could not be mounted (that
    // needs root), or an empty text.
    std::string mount_small_disk(const std::string &abs_path, size_t bytes);
    // Writes a filler file on the small disk mounted at `abs_path` until the disk is full; false
    // when no disk of this test is mounted there or it did not fill up.
    bool fill_small_disk(const std::string &abs_path) const;
    // Removes what fill_small_disk wrote there.
    void free_small_disk(const std::string &abs_path) const;

private:
    std::string root_;
    std::vector<std::string> mounts_;  // rooted, in the order they were mounted
};

// Where the source tree is (for resources and fixtures that ship with it).
std::string odj_test_source_dir();

// Thrown by the exit hook that OdjRootTest installs, so a test can catch a program's exit.
struct OdjExitCalled {
    int status;
};

// Runs `gesture`: the status the program ended with in it, or nothing when it went on.
template <typename F>
std::optional<int> odj_test_exit_status_of(F &&gesture) {
    try {
        gesture();
    } catch (const OdjExitCalled &e) {
        return e.status;
    }
    return std::nullopt;
}
