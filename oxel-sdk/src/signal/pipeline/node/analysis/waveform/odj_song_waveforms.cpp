#include "oxeldj/signal/pipeline/node/analysis/waveform/odj_song_waveforms.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/signal/pipeline/node/analysis/waveform/odj_waveform_file.h"
#include "oxeldj/signal/pipeline/node/analysis/waveform/odj_waveform_maker.h"
#include "oxeldj/signal/pipeline/node/audio/odj_library_decode_node.h"
#include "oxeldj/system/odj_fs.h"
#include "oxeldj/system/odj_stores.h"
#include "oxeldj/system/odj_unique_fd.h"

namespace {

// Closes a maker's file; false when it was never made or its file is not whole.
bool close_maker(odj_pipeline_node_ptr &maker) {
    return maker && odj_close_waveform_maker(maker.get()) == ODJ_ERROR_OKAY;
}

bool stop_raised(const std::atomic<bool> *stop) { return stop && stop->load(std::memory_order_acquire); }

bool file_is_whole_waveform(const std::string &path) {
    const odj_unique_fd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    return fd.valid() && odj_waveform_is_whole(fd.get());
}

}  // namespace

std::string odj_song_waveform_path(const char *dir, const char *entity_id, bool work) {
    return (work ? odj_stores_work_dir(dir) : std::string(dir)) + "/" + entity_id;
}

int32_t odj_song_thumb_samples_per_point(double duration_sec, int sample_rate) {
    const double samples = duration_sec * double(sample_rate);
    // NaN, a negative length or rate, and a length past any real song all count as unknown.
    const bool usable = std::isfinite(samples) && samples > 0 && samples < 9.0e15;
    return odj_waveform_thumb_samples_per_point(usable ? int64_t(std::trunc(samples)) : 0);
}

odj_song_waveforms_result_t odj_song_make_waveforms(odj_library_song_t *song, int64_t thumb_samples_per_point,
                                                    const std::atomic<bool> *stop) {
    odj_pipeline_node_ptr decoder(odj_new_library_decode_node(song));
    if (!decoder) {
        song->analysis_state.store(ODJ_LIBRARY_ANALYSIS_STATE_DONE);
        return ODJ_SONG_WAVEFORMS_NO_DECODER;
    }
    const odj_stores_t &stores = odj_stores();
    odj_fs_mkdir_p(odj_path(odj_stores_work_dir(stores.playback_waveform_dir)).c_str());
    odj_fs_mkdir_p(odj_path(odj_stores_work_dir(stores.thumb_waveform_dir)).c_str());
    const std::string playback_file =
        odj_path(odj_song_waveform_path(stores.playback_waveform_dir, song->entity_id, true));
    const std::string thumb_file = odj_path(odj_song_waveform_path(stores.thumb_waveform_dir, song->entity_id, true));
    odj_pipeline_node_ptr playback(
        odj_new_waveform_maker(decoder.get(), playback_file.c_str(), ODJ_WAVEFORM_PLAYBACK_SAMPLES_PER_POINT, 0.0f));
    odj_pipeline_node_ptr thumb(
        odj_new_waveform_maker(decoder.get(), thumb_file.c_str(), thumb_samples_per_point, 0.0f));
    // One decode step feeds both makers: the song is decoded exactly once.
    while (song->analysis_state.load() == ODJ_LIBRARY_ANALYSIS_STATE_RUNNING && !stop_raised(stop)) {
        odj_pipeline_node_update_wait(decoder.get());
        if (playback) odj_pipeline_node_update_wait(playback.get());
        if (thumb) odj_pipeline_node_update_wait(thumb.get());
    }
    const bool stopped = song->analysis_state.load() == ODJ_LIBRARY_ANALYSIS_STATE_RUNNING;
    const bool playback_written = close_maker(playback);
    const bool thumb_written = close_maker(thumb);
    playback.reset();
    thumb.reset();
    decoder.reset();
    if (stopped) return ODJ_SONG_WAVEFORMS_STOPPED;
    return playback_written && thumb_written ? ODJ_SONG_WAVEFORMS_OKAY : ODJ_SONG_WAVEFORMS_NOT_WRITTEN;
}

bool odj_song_place_waveform(const char *dir, const char *entity_id) {
    const std::string from = odj_path(odj_song_waveform_path(dir, entity_id, true));
    const std::string to = odj_path(odj_song_waveform_path(dir, entity_id, false));
    // The file in place stays unless its replacement is whole; a broken work file is of no use.
    if (!file_is_whole_waveform(from)) {
        unlink(from.c_str());
        return false;
    }
    // A rename replaces the old file whole; a copy only where the folders lie apart.
    if (std::rename(from.c_str(), to.c_str()) == 0) {
        odj_fs_sync_parent_folder(to.c_str());
        return true;
    }
    if (errno != EXDEV || odj_fs_copy_file(from.c_str(), to.c_str(), true) != ODJ_HEALTH_STATUS_OKAY) return false;
    unlink(from.c_str());
    return true;
}
