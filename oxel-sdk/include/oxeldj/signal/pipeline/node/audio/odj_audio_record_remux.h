// A recorded take read back with FFmpeg, and copied into a file of another name with tags: the
// audio stream's packets go unchanged into a container chosen from the output's name. The copy is
// written beside the output's name and given that name only once it is complete, so a failure (a
// full disk midway) never leaves a file that looks finished; the input is never touched. Failures
// are told through FFmpeg's own log at error level, as its tools tell theirs.
#pragma once

extern "C" {
struct AVFormatContext;
}

#include <memory>
#include <span>

typedef enum {
    ODJ_AUDIO_RECORD_REMUX_OKAY = 0,
    ODJ_AUDIO_RECORD_REMUX_NO_INPUT,      // the input cannot be opened or its streams read
    ODJ_AUDIO_RECORD_REMUX_NO_AUDIO,      // the input has no audio stream
    ODJ_AUDIO_RECORD_REMUX_NO_OUTPUT,     // the output could not be made or begun
    ODJ_AUDIO_RECORD_REMUX_WRITE_FAILED,  // the copy failed midway (a packet, the trailer, the naming)
} odj_audio_record_remux_result_t;

// ---- Reading a take -------------------------------------------------------------------------------
struct odj_av_input_closer {
    void operator()(AVFormatContext *ctx) const;
};
using odj_av_input_ptr = std::unique_ptr<AVFormatContext, odj_av_input_closer>;

// A take opened with its stream information, and the index of its audio stream.
struct odj_audio_record_input_t {
    odj_av_input_ptr ctx;
    int stream = -1;
};

// Opens `path` into `in`: OKAY, NO_INPUT ("Cannot open input file", "Cannot find stream
// information") or NO_AUDIO ("Cannot find an audio stream"); `in->ctx` stays open after NO_AUDIO.
[[nodiscard]] odj_audio_record_remux_result_t odj_audio_record_open_input(odj_audio_record_input_t *in,
                                                                          const char *path);

// ---- Copying a take -------------------------------------------------------------------------------
// One metadata entry of the output ("artist", "title", ...).
typedef struct {
    const char *key;
    const char *value;
} odj_audio_record_tag_t;

// Told the steps as they pass ("0", "0.1", "1" ... "9"); null: nothing told.
typedef void (*odj_audio_record_remux_progress_t)(const char *step);

// Copies the audio stream of `input_path` into `output_path` (a rooted path; its format guessed from
// its name) with `tags`. The copy is made in a hidden file beside it (".<name>.part"), created anew
// and written only through its own descriptor: a link there is never followed, and anything under
// that name but a regular file of one name (a copy cut short, which goes) stays as it is and stops
// the copy (NO_OUTPUT). The copy is given the name `output_path` only when every packet and the
// trailer are written and synced, only while the hidden name still leads to it, and only when no
// file has that name (a file there is never replaced: WRITE_FAILED); on any failure that file is
// removed and nothing is named `output_path` by this call.
[[nodiscard]] odj_audio_record_remux_result_t odj_audio_record_remux(const char *input_path, const char *output_path,
                                                                     std::span<const odj_audio_record_tag_t> tags,
                                                                     odj_audio_record_remux_progress_t progress);
