#include "oxeldj/signal/pipeline/node/analysis/waveform/odj_waveform_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

int32_t odj_waveform_thumb_samples_per_point(int64_t song_samples) {
    const int64_t spp = song_samples / ODJ_WAVEFORM_THUMB_POINT_COUNT;
    return int32_t(std::clamp<int64_t>(spp, 1, ODJ_WAVEFORM_THUMB_MAX_SAMPLES_PER_POINT));
}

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
    if (header->frame_count < 0 ||
        int64_t(ODJ_WAVEFORM_HEADER_SIZE) + header->frame_count > int64_t(st.st_size))
        return ODJ_ERROR_BAD_FILESIZE;
    return ODJ_ERROR_OKAY;
}
