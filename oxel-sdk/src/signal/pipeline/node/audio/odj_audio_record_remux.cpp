#include "oxeldj/signal/pipeline/node/audio/odj_audio_record_remux.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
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

// The output's context; the copy's file is the partial_copy's (below), which outlives it.
struct output_freer {
    void operator()(AVFormatContext *ctx) const { avformat_free_context(ctx); }
};
using output_ptr = std::unique_ptr<AVFormatContext, output_freer>;

// ".<name>.part" in the folder of `path`.
std::string partial_path(const std::string &path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return folder + "." + name + ".part";
}

// FFmpeg's writer over a file descriptor: the copy is written only through the descriptor of the
// file it made, never by a name that could since lead elsewhere.
int fd_of(void *opaque) { return int(reinterpret_cast<intptr_t>(opaque)); }

int write_fd(void *opaque, uint8_t *buf, int size) {
    for (int done = 0; done < size;) {
        const ssize_t n = write(fd_of(opaque), buf + done, size_t(size - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return AVERROR(n < 0 ? errno : ENOSPC);
        done += int(n);
    }
    return size;
}

int64_t seek_fd(void *opaque, int64_t offset, int whence) {
    if (whence == AVSEEK_SIZE) {
        struct stat st;
        return fstat(fd_of(opaque), &st) == 0 ? int64_t(st.st_size) : AVERROR(errno);
    }
    const off_t at = lseek(fd_of(opaque), off_t(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : int64_t(at);
}

struct io_freer {
    void operator()(AVIOContext *io) const {
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
};

constexpr int kIoBufferBytes = 64 * 1024;

// The copy's own file under the hidden name beside the take's, and FFmpeg's writer over it.
class partial_copy {
public:
    partial_copy() = default;
    partial_copy(const partial_copy &) = delete;
    partial_copy &operator=(const partial_copy &) = delete;
    ~partial_copy() {
        io_.reset();
        if (fd_ >= 0) close(fd_);
    }

    // Makes the file anew: whatever lies under the name already is never opened, and a link is
    // never followed. Only a regular file of one name goes first, as a copy cut short (killed, the
    // power cut) leaves it; anything else there stays, and no copy is made. False then, or when the
    // file or its writer cannot be made.
    bool create(const std::string &path) {
        path_ = path;
        constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
        fd_ = open(path.c_str(), kFlags, 0644);
        if (fd_ < 0 && errno == EEXIST && left_by_a_copy_cut_short() && unlink(path.c_str()) == 0)
            fd_ = open(path.c_str(), kFlags, 0644);
        if (fd_ < 0) return false;
        auto *buffer = static_cast<unsigned char *>(av_malloc(kIoBufferBytes));
        if (buffer)
            io_.reset(avio_alloc_context(buffer, kIoBufferBytes, 1, reinterpret_cast<void *>(intptr_t(fd_)), nullptr,
                                         write_fd, seek_fd));
        if (!io_) av_free(buffer);
        return bool(io_);
    }
    AVIOContext *io() const { return io_.get(); }
    // Every byte written and on the disk.
    bool synced() const {
        avio_flush(io_.get());
        return io_->error == 0 && fsync(fd_) == 0;
    }
    // The hidden name still leads to this file, a regular one: only then is it named or removed.
    bool still_named() const {
        struct stat named, own;
        return lstat(path_.c_str(), &named) == 0 && fstat(fd_, &own) == 0 && S_ISREG(named.st_mode) &&
               named.st_dev == own.st_dev && named.st_ino == own.st_ino;
    }
    void remove() const {
        if (fd_ >= 0 && still_named()) unlink(path_.c_str());
    }

private:
    bool left_by_a_copy_cut_short() const {
        struct stat st;
        return lstat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1;
    }

    std::string path_;
    int fd_ = -1;
    std::unique_ptr<AVIOContext, io_freer> io_;
};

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

    // Outlives the output's context, which writes through it.
    partial_copy file;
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

    const std::string partial = partial_path(output_path);
    if ((out->oformat->flags & AVFMT_NOFILE) || !file.create(partial)) {
        char message[1100];
        std::snprintf(message, sizeof message, "Could not open output file '%s'\n", output_path);
        return fail(ODJ_AUDIO_RECORD_REMUX_NO_OUTPUT, message);
    }
    out->pb = file.io();
    out->flags |= AVFMT_FLAG_CUSTOM_IO;
    tell(progress, "5");
    // From here on a failure leaves a partial copy, which goes.
    auto drop = [&](odj_audio_record_remux_result_t result, const char *message) {
        file.remove();
        return fail(result, message);
    };
    if (avformat_write_header(out.get(), nullptr) < 0)
        return drop(ODJ_AUDIO_RECORD_REMUX_NO_OUTPUT, "Error occurred when writing header\n");
    tell(progress, "6");
    if (!copy_packets(in, out.get())) return drop(ODJ_AUDIO_RECORD_REMUX_WRITE_FAILED, "Error writing packet\n");
    tell(progress, "7");
    if (av_write_trailer(out.get()) < 0) return drop(ODJ_AUDIO_RECORD_REMUX_WRITE_FAILED, "Error writing trailer\n");
    tell(progress, "8");
    // The copy reaches the disk before it takes the name, and the name after it.
    if (!file.synced()) return drop(ODJ_AUDIO_RECORD_REMUX_WRITE_FAILED, "Error closing output file\n");
    out.reset();
    in.ctx.reset();
    odj_sys_sync();
    // Only the file made here is named: something put under the hidden name meanwhile stays there
    // as it is. A file that has the take's name already is not the copy's to replace (a take that
    // came meanwhile, a file put there by hand): the copy is dropped, its input kept.
    if (!file.still_named() || odj_fs_move_no_replace(partial.c_str(), output_path) != 0)
        return drop(ODJ_AUDIO_RECORD_REMUX_WRITE_FAILED, "Error naming output file\n");
    odj_fs_sync_parent_folder(output_path);
    tell(progress, "9");
    return ODJ_AUDIO_RECORD_REMUX_OKAY;
}
