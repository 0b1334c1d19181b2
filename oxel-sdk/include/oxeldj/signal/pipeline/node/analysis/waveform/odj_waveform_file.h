// Waveform files: every song has a playback waveform (one point per 256 samples, drawn under the
// play head) and a thumbnail waveform (a few hundred points for the whole song). A file is a
// 52-byte little-endian header followed by one byte per point; this is the one definition of the
// format for every writer and reader.
#pragma once

#include <cstddef>
#include <cstdint>

#include "oxeldj/system/odj_error.h"
#include "oxeldj/system/odj_stores.h"

// Folders of the finished files (named by the song's entity id); makers write into their `tmp`
// sub-folder and the owner copies the finished file up. The folders of the running generation are
// odj_stores()'s; these are the current generation's, for its tests and tools.
inline constexpr const char *ODJ_WAVEFORM_PLAYBACK_DIR = ODJ_STORES_CURRENT.playback_waveform_dir;
inline constexpr const char *ODJ_WAVEFORM_THUMB_DIR = ODJ_STORES_CURRENT.thumb_waveform_dir;
inline constexpr int ODJ_WAVEFORM_PLAYBACK_SAMPLES_PER_POINT = 256;
inline constexpr int ODJ_WAVEFORM_THUMB_POINT_COUNT = 300;
inline constexpr int ODJ_WAVEFORM_THUMB_MAX_SAMPLES_PER_POINT = 30000;

typedef struct {
    int32_t frame_count;        // number of points that follow the header
    int32_t norm_val;           // trunc(largest point level x 255): the loudest point
    int32_t samples_per_point;  // song samples summarised by one point
    char song_entity_id[37];    // NUL-terminated
    uint8_t padding[3];         // zero
} odj_waveform_header_t;

static_assert(sizeof(odj_waveform_header_t) == 52);
static_assert(offsetof(odj_waveform_header_t, frame_count) == 0);
static_assert(offsetof(odj_waveform_header_t, norm_val) == 4);
static_assert(offsetof(odj_waveform_header_t, samples_per_point) == 8);
static_assert(offsetof(odj_waveform_header_t, song_entity_id) == 12);
static_assert(offsetof(odj_waveform_header_t, padding) == 49);

inline constexpr size_t ODJ_WAVEFORM_HEADER_SIZE = sizeof(odj_waveform_header_t);

// Samples per point of a song's thumbnail: min(floor(song samples / 300), 30000), at least 1 so
// that a song shorter than 300 samples still gets one point per sample.
int32_t odj_waveform_thumb_samples_per_point(int64_t song_samples);

// Reads the header of an open waveform file and checks it against the file: ODJ_ERROR_OKAY, or
// ODJ_ERROR_BAD_FILESIZE when the file is shorter than its header or than the points the header
// announces (a negative count included). The entity id always comes back NUL-terminated.
odj_error_type_t odj_waveform_read_header(int fd, odj_waveform_header_t *header);

// Whether an open waveform file is whole: its header announces samples per point and exactly the
// points that follow it. A file that lost a write, or whose header was never filled in, is not.
bool odj_waveform_is_whole(int fd);

// Opens a finished waveform file for reading (a path starting with '/' is a system path, taken
// below the root) and reads its header: the descriptor, or -1 when the file is missing, its header
// does not hold (odj_waveform_read_header) or it announces no samples per point.
int odj_waveform_open(const char *filepath, odj_waveform_header_t *header);
// Reads `count` points from point `first` on into `points`. Points before 0, past the header's
// count or beyond a short read come back as 0.
void odj_waveform_read_points(int fd, const odj_waveform_header_t *header, int64_t first, int64_t count,
                              uint8_t *points);
