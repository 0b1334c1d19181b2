// The M7 message window (its layout and the flag helpers are in the M7 memory map): the request
// flags that the Linux side raises for the co-processor. Flags are stored with release ordering so
// that the data a flag announces is visible before the flag itself.
#pragma once

#include "oxeldj/platform/odj_m7_map.h"

// The message window, mapped on the first call; the platform layer keeps that one mapping, and
// every call returns the mapping in force. nullptr when it cannot be mapped: callers then skip
// their request (the M7 never hears of it).
odj_shared_msg_buffer_t *odj_m7_shared_msg_buffer();
