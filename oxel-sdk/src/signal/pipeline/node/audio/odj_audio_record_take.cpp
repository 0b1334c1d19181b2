#include "signal/pipeline/node/audio/odj_audio_record_take.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <memory>
#include <string>

#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/library/odj_library_library.h"
#include "oxeldj/library/odj_library_menu_query.h"
#include "oxeldj/library/odj_library_song.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/signal/deck/odj_deck_manager.h"
#include "oxeldj/signal/pipeline/node/analysis/waveform/odj_waveform_file.h"
#include "oxeldj/signal/pipeline/node/analysis/waveform/odj_waveform_maker.h"
#include "oxeldj/signal/pipeline/node/audio/odj_audio_record_node.h"
#include "oxeldj/signal/pipeline/node/audio/odj_library_decode_node.h"
#include "oxeldj/system/odj_fs.h"
#include "oxeldj/system/odj_log.h"

namespace {

struct input_closer {
    void operator()(AVFormatContext *c) const { avformat_close_input(&c); }
};
using input_ptr = std::unique_ptr<AVFormatContext, input_closer>;

struct output_closer {
    void operator()(AVFormatContext *c) const {
        if (!(c->oformat->flags & AVFMT_NOFILE)) avio_closep(&c->pb);
        avformat_free_context(c);
    }
};
using output_ptr = std::unique_ptr<AVFormatContext, output_closer>;

struct packet_freer {
    void operator()(AVPacket *p) const { av_packet_free(&p); }
};
using packet_ptr = std::unique_ptr<AVPacket, packet_freer>;

// Failures of the FFmpeg half are told through FFmpeg's own log, as its tools tell theirs.
bool fail(const char *message) {
    av_log(nullptr, AV_LOG_ERROR, "%s", message);
    return false;
}

// The cache opened with its stream information, and the index of its audio stream.
struct cache_input {
    input_ptr ctx;
    int stream = -1;
};

bool open_cache(cache_input &in) {
    AVFormatContext *ctx = nullptr;
    const std::string path = odj_path(ODJ_AUDIO_RECORD_CACHE_PATH);
    if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) < 0) return fail("Cannot open input file\n");
    in.ctx.reset(ctx);
    if (avformat_find_stream_info(ctx, nullptr) < 0) return fail("Cannot find stream information\n");
    in.stream = av_find_best_stream(ctx, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (in.stream < 0) return fail("Cannot find an audio stream\n");
    return true;
}

// Copies the cache's audio packets into a new file at `path` (rooted), in the container its
// name asks for.
bool remux(cache_input &in, const std::string &path) {
    AVFormatContext *made = nullptr;
    avformat_alloc_output_context2(&made, nullptr, nullptr, path.c_str());
    if (!made) return fail("Could not create output context\n");
    output_ptr out(made);
    AVStream *in_stream = in.ctx->streams[in.stream];
    AVStream *out_stream = avformat_new_stream(out.get(), nullptr);
    if (!out_stream) return fail("Failed allocating output stream\n");
    if (avcodec_parameters_copy(out_stream->codecpar, in_stream->codecpar) < 0)
        return fail("Failed to copy codec parameters\n");
    out_stream->codecpar->codec_tag = 0;
    if (!(out->oformat->flags & AVFMT_NOFILE) && avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) {
        av_log(nullptr, AV_LOG_ERROR, "Could not open output file '%s'\n", path.c_str());
        return false;
    }
    if (avformat_write_header(out.get(), nullptr) < 0) return fail("Error occurred when writing header\n");
    packet_ptr packet(av_packet_alloc());
    if (!packet) return fail("Error writing packet\n");
    while (av_read_frame(in.ctx.get(), packet.get()) >= 0) {
        if (packet->stream_index != in.stream) {
            av_packet_unref(packet.get());
            continue;
        }
        packet->stream_index = 0;
        av_packet_rescale_ts(packet.get(), in_stream->time_base, out_stream->time_base);
        packet->pos = -1;
        // A take with a hole is worth less than none: a failed write fails the take.
        if (av_interleaved_write_frame(out.get(), packet.get()) < 0) return fail("Error writing packet\n");
    }
    // The trailer is on disk only when the file also closes without error.
    if (av_write_trailer(out.get()) < 0) return fail("Error writing trailer\n");
    if (!(out->oformat->flags & AVFMT_NOFILE) && avio_closep(&out->pb) < 0) return fail("Error writing trailer\n");
    return true;
}

// What the cache's audio stream says about the take.
void fill_audio(odj_library_audio_t *audio, const AVStream *st, int index, int64_t frames) {
    const AVCodecParameters *par = st->codecpar;
    audio->av_codec_id = par->codec_id;
    audio->av_stream_index = index;
    audio->av_sample_rate = par->sample_rate;
    audio->av_sample_format = par->format;
    audio->av_channel_count = par->ch_layout.nb_channels;
    audio->timebase = st->time_base.den;
    // The cache's header leaves the length open, so the stream may not know it; the frames
    // written do.
    audio->duration_sec = st->duration > 0 && st->duration != AV_NOPTS_VALUE
                              ? double(st->time_base.num) / st->time_base.den * double(st->duration)
                              : double(frames) / (par->sample_rate > 0 ? par->sample_rate : 44100);
}

void fill_tags(odj_library_song_t *song, const char *title) {
    song->has_error = false;
    song->error_flags = 0;
    if (song->catalog) {
        std::snprintf(song->catalog->artist, sizeof song->catalog->artist, "%s", ODJ_AUDIO_RECORD_ARTIST);
        std::snprintf(song->catalog->title, sizeof song->catalog->title, "%s", title);
    }
    // Decks made the take in time with the global sync: it keeps that tempo.
    const odj_deck_manager_t *decks = _odj_deck_manager.load();
    if (song->performance && decks && decks->sync.active) {
        song->performance->has_beat_grid = true;
        song->performance->bpm = float(double(decks->sync.set_bpm));
    }
}

std::string waveform_path(const char *dir, const char *sub, const char *id) {
    return std::string(dir) + "/" + sub + (*sub ? "/" : "") + id;
}

void close_maker(odj_pipeline_node_ptr &maker, const char *what) {
    if (maker && odj_close_waveform_maker(maker.get()) != ODJ_ERROR_OKAY)
        odj_log(ODJ_LOG_RECORDING, ODJ_LOG_ERROR, "%s waveform not written", what);
}

// Decodes the whole take once into its two waveform files (in the makers' tmp folders).
void analyse(odj_library_song_t *song, int64_t frames) {
    song->analysis_state.store(ODJ_LIBRARY_ANALYSIS_STATE_RUNNING);
    odj_pipeline_node_ptr decoder(odj_new_library_decode_node(song));
    if (!decoder) {
        song->analysis_state.store(ODJ_LIBRARY_ANALYSIS_STATE_DONE);
        return;
    }
    odj_fs_mkdir_p(odj_path(ODJ_WAVEFORM_PLAYBACK_DIR + std::string("/tmp")).c_str());
    odj_fs_mkdir_p(odj_path(ODJ_WAVEFORM_THUMB_DIR + std::string("/tmp")).c_str());
    odj_pipeline_node_ptr playback(odj_new_waveform_maker(
        decoder.get(), waveform_path(ODJ_WAVEFORM_PLAYBACK_DIR, "tmp", song->entity_id).c_str(),
        ODJ_WAVEFORM_PLAYBACK_SAMPLES_PER_POINT, 0.0f));
    if (!playback) odj_log(ODJ_LOG_RECORDING, ODJ_LOG_ERROR, "playback waveform maker failed");
    odj_pipeline_node_ptr thumb(odj_new_waveform_maker(
        decoder.get(), waveform_path(ODJ_WAVEFORM_THUMB_DIR, "tmp", song->entity_id).c_str(),
        odj_waveform_thumb_samples_per_point(frames), 0.0f));
    if (!thumb) odj_log(ODJ_LOG_RECORDING, ODJ_LOG_ERROR, "thumb waveform maker failed");
    while (song->analysis_state.load() == ODJ_LIBRARY_ANALYSIS_STATE_RUNNING) {
        odj_pipeline_node_update_wait(decoder.get());
        if (playback) odj_pipeline_node_update_wait(playback.get());
        if (thumb) odj_pipeline_node_update_wait(thumb.get());
    }
    close_maker(playback, "playback");
    close_maker(thumb, "thumb");
}

// Moves a finished waveform file from the tmp folder to its place.
void place_waveform(const char *dir, const char *id) {
    const std::string from = odj_path(waveform_path(dir, "tmp", id));
    const std::string to = odj_path(waveform_path(dir, "", id));
    if (odj_fs_copy_file(from.c_str(), to.c_str(), true) == ODJ_HEALTH_STATUS_OKAY) {
        unlink(from.c_str());
    } else {
        odj_log(ODJ_LOG_RECORDING, ODJ_LOG_ERROR, "Record waveform not placed: %s", to.c_str());
    }
}

}  // namespace

std::string odj_audio_record_take_path(int number) {
    char title[32];
    odj_audio_record_put_take_title(title, sizeof title, number);
    return odj_path(std::string(ODJ_AUDIO_RECORD_FOLDER) + "/" + title + ".wav");
}

int odj_audio_record_first_free_take(int from) {
    struct stat st;
    int number = from;
    // lstat: a link counts as taken even when it leads nowhere.
    while (number < INT_MAX && lstat(odj_audio_record_take_path(number).c_str(), &st) == 0) ++number;
    return number;
}

bool odj_audio_record_store_take(int number, int64_t frames) {
    char title[32];
    odj_audio_record_put_take_title(title, sizeof title, number);
    const std::string take = std::string(ODJ_AUDIO_RECORD_FOLDER) + "/" + title + ".wav";
    const std::string take_file = odj_audio_record_take_path(number);

    cache_input in;
    if (!open_cache(in)) return false;
    if (!remux(in, take_file)) {
        unlink(take_file.c_str());
        return false;
    }
    odj_sys_sync();

    const odj_library_song_graph_ptr song(odj_library_create_file_import_song_graph(take.c_str()));
    if (!song || !song->audio) {
        odj_log(ODJ_LOG_RECORDING, ODJ_LOG_ERROR, "Record song not made");
        return false;
    }
    fill_tags(song.get(), title);
    fill_audio(song->audio, in.ctx->streams[in.stream], in.stream, frames);
    in.ctx.reset();

    analyse(song.get(), frames);

    sqlite3 *db = odj_library_db.load();
    if (odj_library_store_song_graph(song.get(), db) != ODJ_HEALTH_STATUS_OKAY)
        odj_log(ODJ_LOG_RECORDING, ODJ_LOG_ERROR, "Record song not stored");
    if (odj_library_add_song_link(odj_library_config_get_current_library_id(), song.get(), db) !=
        ODJ_HEALTH_STATUS_OKAY)
        odj_log(ODJ_LOG_RECORDING, ODJ_LOG_ERROR, "Record song not linked");
    place_waveform(ODJ_WAVEFORM_PLAYBACK_DIR, song->entity_id);
    place_waveform(ODJ_WAVEFORM_THUMB_DIR, song->entity_id);
    odj_library_db_flush();
    odj_library_refresh_menu_query_table();
    return true;
}
