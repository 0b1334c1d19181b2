/*
 * Fetches the stores record through the generation profile on each call, and builds work paths by
 * suffix.
 */
#include "oxeldj/system/odj_stores.h"

#include "oxeldj/system/odj_generation_profile.h"

const odj_stores_t &odj_stores() { return *odj_generation_profile().system.stores; }

std::string odj_stores_work_dir(const char *waveform_dir) {
    return std::string(waveform_dir) + std::string(ODJ_STORES_WORK_SUFFIX);
}
