#include "oxeldj/system/odj_stores.h"

#include "oxeldj/system/odj_generation.h"

const odj_stores_t &odj_stores() {
    return odj_sdk_generation() == ODJ_SDK_GEN_CURRENT ? ODJ_STORES_CURRENT : ODJ_STORES_EARLIER;
}

std::string odj_stores_work_dir(const char *waveform_dir) {
    return std::string(waveform_dir) + std::string(ODJ_STORES_WORK_SUFFIX);
}
