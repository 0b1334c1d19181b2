// Which generation of the SDK this process runs. There is one SDK; where the earlier generation
// (oxel-lib, oxel-drive) or the earliest (oxel-sdk-test) behaves differently, components ask here.
// The program sets it once at start, before any other SDK call.
#pragma once

typedef enum {
    ODJ_SDK_GEN_EARLIEST = 1,  // oxel-sdk-test
    ODJ_SDK_GEN_EARLIER = 2,   // oxel-lib, oxel-drive
    ODJ_SDK_GEN_CURRENT = 3,   // every other program
} odj_sdk_generation_t;

void odj_set_sdk_generation(odj_sdk_generation_t gen);
odj_sdk_generation_t odj_sdk_generation();
