// Test support: application packages built in memory, whole or damaged on purpose. Free of
// GoogleTest, so that a fuzzer can build its seeds with it too.
#pragma once

#include "oxeldj/system/installer/odj_installer.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct odj_test_package_file {
    std::string dest;  // the manifest's path: below the application's folder, or absolute
    std::string content;
};

struct odj_test_package {
    odj_install_t install{};                   // the record at ODJ_PACKAGE_INSTALL_OFFSET
    std::vector<odj_test_package_file> files;  // their blobs lie one after another in the blob area
    // Statements that make the manifest instead of the usual table of `files` (the blobs are laid
    // out all the same; odj_test_package_blob_start says where).
    std::vector<std::string> manifest_sql;
    // The header's fields as the package states them; those not set describe the real layout.
    std::optional<int32_t> manifest_offset, manifest_length, binary_offset, binary_length;
    std::optional<size_t> truncate_to;  // the package cut to this many bytes
};

// A record of the application `name` living in `bin_dir`, version 1 ("1.0.0").
odj_install_t odj_test_install_record(const std::string &name, const std::string &bin_dir,
                                      const std::string &category = "util");

// The launch request a program committed (new_launch_req) as {application, fallback}; two empty
// names when there is none. The registry's cache is dropped first: another process wrote it.
std::pair<std::string, std::string> odj_test_committed_launch_request();
odj_test_package odj_test_package_of(const std::string &name, const std::string &bin_dir,
                                     std::vector<odj_test_package_file> files);
// Where the blob of files[index] starts in the blob area.
int32_t odj_test_package_blob_start(const odj_test_package &package, size_t index);
// The package's bytes; empty when its manifest could not be built.
std::vector<unsigned char> odj_test_package_bytes(const odj_test_package &package);
// Writes the bytes to `path` (a real path), making its folder; false when that fails.
bool odj_test_package_write(const std::string &path, const std::vector<unsigned char> &bytes);
