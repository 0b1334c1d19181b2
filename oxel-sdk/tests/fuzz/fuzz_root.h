// The fuzzers' root: every input runs in one folder (ODJ_FUZZ_ROOT, else ./fuzz-root) that plays
// the console's file system. After each input the tree is checked: a file anywhere but where the
// system may write, or a guard file outside those places gone or changed, aborts the run, so a
// write that escapes is reported like a crash.
#pragma once

#include <string>
#include <vector>

// Makes the root and its guard files and points the path root at it.
void fuzz_root_init();
// Writes `size` bytes to a system path below the root (its folder made).
void fuzz_root_put(const char *abs_path, const void *data, size_t size);
// Aborts unless every file below the root lies under one of `allowed` (system paths ending in '/')
// and every guard file is whole.
void fuzz_root_check(const std::vector<std::string> &allowed);
// Empties the folders an input may have filled (system paths) and puts the guard files back.
void fuzz_root_clean(const std::vector<std::string> &folders);
