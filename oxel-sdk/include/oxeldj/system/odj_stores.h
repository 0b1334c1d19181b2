// Where the running SDK generation keeps what it stores: the library and staging databases, the
// waveform folders, the settings and mixer preset databases. The current generation keeps them on
// the music partition; the earlier one (oxel-lib, oxel-drive) under /etc/oxel_data. Every component
// that opens one of these asks here, so that the two generations never share a file.
#pragma once

struct odj_stores_t {
    const char *library_dir;            // the library's folder
    const char *library_db;             // the library database
    const char *import_db;              // the import staging database
    const char *playback_waveform_dir;  // waveform files by song entity id; work files in "<dir>/tmp"
    const char *thumb_waveform_dir;
    const char *settings_db;
    const char *soundcard_db;  // the mixer presets
};

// The stores of the process's generation (odj_sdk_generation()).
const odj_stores_t &odj_stores();
