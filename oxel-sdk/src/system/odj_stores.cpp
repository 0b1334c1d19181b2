#include "oxeldj/system/odj_stores.h"

#include "oxeldj/system/odj_generation.h"

namespace {

constexpr odj_stores_t kCurrentStores{
    "/media/internal/library/v1",
    "/media/internal/library/v1/oxel.db",
    "/media/internal/library/v1/oxel_import.db",
    "/media/internal/library/v1/playback_waveform",
    "/media/internal/library/v1/thumb_waveform",
    "/media/internal/.system/settings.db",
    "/media/internal/.system/soundcard.db",
};

constexpr odj_stores_t kEarlierStores{
    "/etc/oxel_data",
    "/etc/oxel_data/oxel.db",
    "/etc/oxel_data/oxel_import.db",
    "/etc/oxel_data/playback_waveform",
    "/etc/oxel_data/thumb_waveform",
    "/etc/oxel_data/settings.db",
    "/etc/oxel_data/soundcard.db",
};

}  // namespace

const odj_stores_t &odj_stores() {
    return odj_sdk_generation() == ODJ_SDK_GEN_CURRENT ? kCurrentStores : kEarlierStores;
}
