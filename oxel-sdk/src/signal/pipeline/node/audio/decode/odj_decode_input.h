// Opening a library song's file for decoding, shared by the deck's decode node and the library
// decode node, so that both judge a file, mark its song and size their buffers alike.
#pragma once

#include <cstdint>

#include "oxeldj/library/odj_library_song.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;

// Marks the song's error: has_error and the flag's bit, and FFmpeg's code when there is one (not 0).
void odj_decode_mark_song(odj_library_song_t *song, odj_library_song_error_t flag, int libav_error);

// Opens the audio record's file (below the root) and finds its audio stream; every other stream
// (cover art, video, subtitles) is discarded. Returns the stream's index, or -1 with the song
// marked: FILE_MISSING when the file does not open (*fmt_ctx stays NULL), BAD_FORMAT when it holds
// no audio stream (*fmt_ctx stays open for the caller to close).
int odj_decode_open_audio_stream(odj_library_song_t *song, AVFormatContext **fmt_ctx);

// The channels per frame of a decoded buffer for a song of `count` channels: 1 or 2. Any other
// count (unknown, surround, a damaged record) decodes as stereo, the first two channels, so that
// no record or file can size a buffer beyond two channels a frame.
int32_t odj_decode_buffer_channels(int count);

// The frame format whose samples an opened PCM decoder's packets already hold, in this machine's
// byte order, so that a packet's bytes are the frame the decoder would make of them: -1
// (AV_SAMPLE_FMT_NONE) for every other codec, and for a channel layout a frame cannot carry as a
// plain value.
int odj_decode_pcm_packet_format(const AVCodecContext *cc);

// Sets `frame` to a packet of such a codec (`format` is odj_decode_pcm_packet_format's) as the
// decoder would make it, its data the packet's bytes: it owns no buffer, so the caller moves the
// packet's over or uses the frame only while the packet holds its bytes. False leaves the packet to
// the decoder: shorter than one frame, with side data (samples to skip), or marked to discard.
bool odj_decode_view_pcm_packet(const AVCodecContext *cc, int format, const AVPacket *pkt, AVFrame *frame);
