#include "oxeldj/signal/pipeline/node/audio/odj_audio_record_remux.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
}

#include <unistd.h>

#include <cstdio>
#include <string>

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_fs.h"

namespace audio_record_remux {
namespace {

odj_audio_record_remux_result_t fail(odj_audio_record_remux_result_t result, const char *message) {
    av_log(nullptr, AV_LOG_ERROR, "%s", message);
    return result;
}

void tell(odj_audio_record_remux_progress_t progress, const char *step) {
    if (progress) progress(step);
}

// The output's context; its file (when the format has one) is closed apart, since that close is
// where a write of the last buffered bytes may still fail.
struct output_freer {
    void operator()(AVFormatContext *ctx) const {
        if (ctx->pb && !(ctx->oformat->flags & AVFMT_NOFILE)) avio_closep(&ctx->pb);
        avformat_free_context(ctx);
    }
};
using output_ptr = std::unique_ptr<AVFormatContext, output_freer>;

// ".<name>.part" in the folder of `path`.
std::string partial_path(const std::string &path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return folder + "." + name + ".part";
}

struct packet_freer {
    void operator()(AVPacket *p) const { av_packet_free(&p); }
};
using packet_ptr = std::unique_ptr<AVPacket, packet_freer>;

// Every packet of the input's audio stream into the output's stream 0. False at the first that
// cannot be written.
bool copy_packets(const odj_audio_record_input_t &in, AVFormatContext *out) {
    const packet_ptr pkt(av_packet_alloc());
    if (!pkt) return false;
    const AVStream *src = in.ctx->streams[in.stream];
    const AVStream *dst = out->streams[0];
    while (av_read_frame(in.ctx.get(), pkt.get()) >= 0) {
        if (pkt->stream_index != in.stream) {
            av_packet_unref(pkt.get());
            continue;
        }
        pkt->stream_index = 0;
        av_packet_rescale_ts(pkt.get(), src->time_base, dst->time_base);
        pkt->pos = -1;
        // Takes the packet's reference, written or not.
        if (av_interleaved_write_frame(out, pkt.get()) < 0) return false;
    }
    return true;
}

}  // namespace
}  // namespace audio_record_remux

void odj_av_input_closer::operator()(AVFormatContext *ctx) const { avformat_close_input(&ctx); }

odj_audio_record_remux_result_t odj_audio_record_open_input(odj_audio_record_input_t *in, const char *path) {
    using audio_record_remux::fail;
    AVFormatContext *ctx = nullptr;
    if (avformat_open_input(&ctx, path, nullptr, nullptr) < 0)
        return fail(ODJ_AUDIO_RECORD_REMUX_NO_INPUT, "Cannot open input file\n");
    in->ctx.reset(ctx);
    if (avformat_find_stream_info(ctx, nullptr) < 0)
        return fail(ODJ_AUDIO_RECORD_REMUX_NO_INPUT, "Cannot find stream information\n");
    in->stream = av_find_best_stream(ctx, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (in->stream < 0) return fail(ODJ_AUDIO_RECORD_REMUX_NO_AUDIO, "Cannot find an audio stream\n");
    return ODJ_AUDIO_RECORD_REMUX_OKAY;
}

odj_audio_record_remux_result_t odj_audio_record_remux(const char *input_path, const char *output_path,
                                                       std::span<const odj_audio_record_tag_t> tags,
                                                       odj_audio_record_remux_progress_t progress) {
    using namespace audio_record_remux;
    tell(progress, "0");
    odj_audio_record_input_t in;
    if (const auto opened = odj_audio_record_open_input(&in, input_path); opened != ODJ_AUDIO_RECORD_REMUX_OKAY)
        return opened;
    tell(progress, "0.1");

    AVFormatContext *raw = nullptr;
    // The format follows the name the copy will have, not the name it is written under.
    if (avformat_alloc_output_context2(&raw, nullptr, nullptr, output_path) < 0 || !raw)
        return fail(ODJ_AUDIO_RECORD_REMUX_NO_OUTPUT, "Could not create output context\n");
    output_ptr out(raw);
    tell(progress, "1");
    AVStream *stream = avformat_new_stream(out.get(), nullptr);
    if (!stream) return fail(ODJ_AUDIO_RECORD_REMUX_NO_OUTPUT, "Failed allocating output stream\n");
    tell(progress, "2");
    if (avcodec_parameters_copy(stream->codecpar, in.ctx->streams[in.stream]->codecpar) < 0)
        return fail(ODJ_AUDIO_RECORD_REMUX_NO_OUTPUT, "Failed to copy codec parameters\n");
    stream->codecpar->codec_tag = 0;
    tell(progress, "3");
    for (const odj_audio_record_tag_t &tag : tags) av_dict_set(&out->metadata, tag.key, tag.value, 0);
    tell(progress, "4");

    const bool has_file = !(out->oformat->flags & AVFMT_NOFILE);
    const std::string partial = partial_path(output_path);
    if (has_file && avio_open(&out->pb, partial.c_str(), AVIO_FLAG_WRITE) < 0) {
        char message[1100];
        std::snprintf(message, sizeof message, "Could not open output file '%s'\n", output_path);
        return fail(ODJ_AUDIO_RECORD_REMUX_NO_OUTPUT, message);
    }
    tell(progress, "5");
    // From here on a failure leaves a partial copy, which goes.
    auto drop = [&](odj_audio_record_remux_result_t result, const char *message) {
        out.reset();
        if (has_file) unlink(partial.c_str());
        return fail(result, message);
    };
    if (avformat_write_header(out.get(), nullptr) < 0)
        return drop(ODJ_AUDIO_RECORD_REMUX_NO_OUTPUT, "Error occurred when writing header\n");
    tell(progress, "6");
    if (!copy_packets(in, out.get())) return drop(ODJ_AUDIO_RECORD_REMUX_WRITE_FAILED, "Error writing packet\n");
    tell(progress, "7");
    if (av_write_trailer(out.get()) < 0) return drop(ODJ_AUDIO_RECORD_REMUX_WRITE_FAILED, "Error writing trailer\n");
    tell(progress, "8");
    if (has_file && avio_closep(&out->pb) < 0)
        return drop(ODJ_AUDIO_RECORD_REMUX_WRITE_FAILED, "Error closing output file\n");
    out.reset();
    in.ctx.reset();
    // The copy reaches the disk before it takes the name, and the name after it.
    odj_sys_sync();
    if (has_file) {
        // A file that has the name already is not the copy's to replace (a take that came
        // meanwhile, a file put there by hand): the copy is dropped, its input kept.
        if (odj_fs_move_no_replace(partial.c_str(), output_path) != 0) {
            unlink(partial.c_str());
            return fail(ODJ_AUDIO_RECORD_REMUX_WRITE_FAILED, "Error naming output file\n");
        }
        odj_fs_sync_parent_folder(output_path);
    }
    tell(progress, "9");
    return ODJ_AUDIO_RECORD_REMUX_OKAY;
}
