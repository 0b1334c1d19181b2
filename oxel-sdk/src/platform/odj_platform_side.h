// What each side of the platform layer (console, PC) supplies to the parts both share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Maps `size` bytes of the window at `phys_addr` (shared, read-write); nullptr when it cannot.
void *odj_platform_side_map_window(uint32_t phys_addr, size_t size);
// Every window mapping of the process is being dropped: forget what was cached from them.
void odj_platform_side_forget_windows();
// The calling thread asks to sleep `ns`. True when the side took care of it (on a PC in lockstep the
// sleep waits for the simulator's clock instead); false: sleep on the wall clock.
bool odj_platform_side_sleep(uint64_t ns);
// The side's clock when it keeps one (a PC in lockstep: the simulator's); false: the wall clock.
bool odj_platform_side_clock(uint64_t &now);
// A configfs folder was just made: add what the kernel would make with that item.
void odj_platform_side_configfs_item_made(const std::string &path);
// Returns what the side keeps to its start-up state (tests; the windows are forgotten already).
void odj_platform_side_reset_for_test();
