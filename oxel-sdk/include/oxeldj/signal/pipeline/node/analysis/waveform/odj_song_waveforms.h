// A song's two waveform files from one decode: a library decode node feeds a playback maker and a
// thumbnail maker, each writing a work file named by the song's entity id in its folder's `tmp`;
// once finished, a work file is moved up to its folder. Used by the recorder's takes and the
// music importer's workers, on their own threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "oxeldj/library/odj_library_song.h"

typedef enum {
    ODJ_SONG_WAVEFORMS_OKAY = 0,         // both work files written and closed
    ODJ_SONG_WAVEFORMS_STOPPED = 1,      // the stop flag came first: the work files are incomplete
    ODJ_SONG_WAVEFORMS_NO_DECODER = 2,   // nothing decoded (out of memory); the song is set DONE
    ODJ_SONG_WAVEFORMS_NOT_WRITTEN = 3,  // a maker could not be made or its file not finished whole
                                         // (a disk full for a moment): that work file is removed
} odj_song_waveforms_result_t;

// The system path of a song's waveform file in `dir` (ODJ_WAVEFORM_PLAYBACK_DIR or _THUMB_DIR),
// or of its work file when `work`.
std::string odj_song_waveform_path(const char *dir, const char *entity_id, bool work);

// Samples per thumbnail point for a song of `duration_sec` at `sample_rate`: the song's samples
// (truncated) over 300, at most 30000, at least 1. An unknown or unusable length counts as 0.
int32_t odj_song_thumb_samples_per_point(double duration_sec, int sample_rate);

// Decodes the song once into both work files, in the waveform folders of the process's generation
// (odj_stores(); their work folders made first): playback at 256 samples per point, thumbnail at
// `thumb_samples_per_point`. The caller sets the song RUNNING first; the decode steps until the
// song leaves RUNNING (the decode node sets DONE at the end of the file or on a failure) or `stop`
// (may be null) is raised. The makers are closed and the decode node freed
// before it returns, so a caller that lets go of the song afterwards leaves nothing reading it.
[[nodiscard]] odj_song_waveforms_result_t odj_song_make_waveforms(odj_library_song_t *song,
                                                                  int64_t thumb_samples_per_point,
                                                                  const std::atomic<bool> *stop);

// Moves the finished work file of the song into `dir`, replacing the file there. False when there
// is no work file, it is not whole (it is then removed), or it cannot be moved (it then stays); the
// file in `dir` is left as it was.
[[nodiscard]] bool odj_song_place_waveform(const char *dir, const char *entity_id);
