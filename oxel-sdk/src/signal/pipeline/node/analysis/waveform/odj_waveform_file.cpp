/*
 * Reads waveform files: a fixed header followed by one byte per point. odj_waveform_open admits a
 * file only if its header passes the checks, and odj_waveform_read_points then relies on that
 * header to stay within the stored points. Reads use pread, so they leave the descriptor's file
 * offset alone.
 */
#include "oxeldj/signal/pipeline/node/analysis/waveform/odj_waveform_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "oxeldj/platform/odj_platform.h"

// A song with fewer samples than points divides to 0 and is raised to 1, since readers divide by
// this value.
int32_t odj_waveform_thumb_samples_per_point(int64_t song_samples) {
    const int64_t spp = song_samples / ODJ_WAVEFORM_THUMB_POINT_COUNT;
    return int32_t(std::clamp<int64_t>(spp, 1, ODJ_WAVEFORM_THUMB_MAX_SAMPLES_PER_POINT));
}

// Trailing bytes beyond the announced points are accepted here; odj_waveform_is_whole is the
// stricter test and wants the exact size.
odj_error_type_t odj_waveform_read_header(int fd, odj_waveform_header_t *header) {
    *header = {};
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) return ODJ_ERROR_FILE_MISSING;
    if (pread(fd, header, sizeof *header, 0) != ssize_t(sizeof *header)) {
        *header = {};
        return ODJ_ERROR_BAD_FILESIZE;
    }
    header->song_entity_id[sizeof header->song_entity_id - 1] = '\0';
    // Readers index points by the header's count: it must not promise more than the file holds.
    if (header->frame_count < 0 || int64_t(ODJ_WAVEFORM_HEADER_SIZE) + header->frame_count > int64_t(st.st_size))
        return ODJ_ERROR_BAD_FILESIZE;
    return ODJ_ERROR_OKAY;
}

bool odj_waveform_is_whole(int fd) {
    odj_waveform_header_t header;
    struct stat st {};
    return odj_waveform_read_header(fd, &header) == ODJ_ERROR_OKAY && header.samples_per_point > 0 &&
           fstat(fd, &st) == 0 && int64_t(ODJ_WAVEFORM_HEADER_SIZE) + header.frame_count == int64_t(st.st_size);
}

// On success the caller owns the descriptor and must close it; on failure the header is left
// zeroed.
int odj_waveform_open(const char *filepath, odj_waveform_header_t *header) {
    *header = {};
    if (!filepath || !filepath[0]) return -1;
    const std::string path = filepath[0] == '/' ? odj_path(filepath) : std::string(filepath);
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    // Every position a reader works out divides by samples_per_point.
    if (odj_waveform_read_header(fd, header) != ODJ_ERROR_OKAY || header->samples_per_point <= 0) {
        close(fd);
        *header = {};
        return -1;
    }
    return fd;
}

// Points outside the file read as 0. With first = -3, count = 10 and 5 stored points, the file's
// bytes land in points[3] to points[7] and the rest stay 0. The buffer must hold count bytes.
void odj_waveform_read_points(int fd, const odj_waveform_header_t *header, int64_t first, int64_t count,
                              uint8_t *points) {
    if (count <= 0) return;
    std::memset(points, 0, size_t(count));
    const int64_t from = std::max<int64_t>(first, 0);
    const int64_t to = std::min<int64_t>(first + count, header->frame_count);
    for (int64_t at = from; at < to;) {
        const ssize_t got = pread(fd, points + (at - first), size_t(to - at), off_t(ODJ_WAVEFORM_HEADER_SIZE + at));
        if (got < 0 && errno == EINTR) continue;
        // An error or an early end of file is not reported: the remaining points stay 0.
        if (got <= 0) break;
        at += got;
    }
}
