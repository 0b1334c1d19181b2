// Where the running SDK generation keeps what it stores: the library and staging databases, the
// waveform folders, the settings and mixer preset databases. The current generation keeps them on
// the music partition; the earlier one (oxel-lib, oxel-drive) under /etc/oxel_data. Every component
// that opens one of these asks here, so that the two generations never share a file. Each
// generation's profile points at its table.
#pragma once

#include <string>
#include <string_view>

struct odj_stores_t {
    const char *library_dir;            // the library's folder
    const char *library_db;             // the library database
    const char *import_db;              // the import staging database
    const char *playback_waveform_dir;  // waveform files by song entity id; work files in "<dir>/tmp"
    const char *thumb_waveform_dir;
    const char *settings_db;
    const char *soundcard_db;  // the mixer presets
};

// Each generation's stores, named once. Code that runs in either generation asks odj_stores(); the
// tables are public so that the fixed names of one generation (the constants its tests and tools
// use) are these values and cannot drift from them.
inline constexpr odj_stores_t ODJ_STORES_CURRENT{
    "/media/internal/library/v1",
    "/media/internal/library/v1/oxel.db",
    "/media/internal/library/v1/oxel_import.db",
    "/media/internal/library/v1/playback_waveform",
    "/media/internal/library/v1/thumb_waveform",
    "/media/internal/.system/settings.db",
    "/media/internal/.system/soundcard.db",
};
inline constexpr odj_stores_t ODJ_STORES_EARLIER{
    "/etc/oxel_data",
    "/etc/oxel_data/oxel.db",
    "/etc/oxel_data/oxel_import.db",
    "/etc/oxel_data/playback_waveform",
    "/etc/oxel_data/thumb_waveform",
    "/etc/oxel_data/settings.db",
    "/etc/oxel_data/soundcard.db",
};

// The stores of the process's generation (its profile's).
const odj_stores_t &odj_stores();

// The work folder of a waveform folder, where makers write before the finished file moves up.
inline constexpr std::string_view ODJ_STORES_WORK_SUFFIX = "/tmp";
std::string odj_stores_work_dir(const char *waveform_dir);
// True when `work` names the work folder of `dir`: lets a fixed name be checked at compile time.
constexpr bool odj_stores_is_work_dir(std::string_view work, std::string_view dir) {
    return work.size() == dir.size() + ODJ_STORES_WORK_SUFFIX.size() && work.starts_with(dir) &&
           work.ends_with(ODJ_STORES_WORK_SUFFIX);
}
