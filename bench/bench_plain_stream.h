// What the benchmarks measure against: the calling thread's CPU time, and plain FFmpeg decoding a
// file as a stream.
#pragma once

#include <time.h>

#include <cstdint>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace odj_bench {

inline double cpu_ns() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e9 + double(ts.tv_nsec);
}

// Plain FFmpeg as a stream: decodes packets in order until as many frames as asked for have come
// out (the surplus counts towards the next call).
class PlainStream {
public:
    explicit PlainStream(const std::string &path) {
        if (avformat_open_input(&fmt_, path.c_str(), nullptr, nullptr) < 0) return;
        avformat_find_stream_info(fmt_, nullptr);
        idx_ = av_find_best_stream(fmt_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        const AVCodec *codec = avcodec_find_decoder(fmt_->streams[idx_]->codecpar->codec_id);
        cc_ = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(cc_, fmt_->streams[idx_]->codecpar);
        avcodec_open2(cc_, codec, nullptr);
        pkt_ = av_packet_alloc();
        frame_ = av_frame_alloc();
    }
    ~PlainStream() {
        av_frame_free(&frame_);
        av_packet_free(&pkt_);
        avcodec_free_context(&cc_);
        avformat_close_input(&fmt_);
    }
    PlainStream(const PlainStream &) = delete;
    PlainStream &operator=(const PlainStream &) = delete;

    void decode(double frames) {
        owed_ += frames;
        while (owed_ > 0) {
            if (av_read_frame(fmt_, pkt_) < 0) {
                // The end: start again from the top.
                av_seek_frame(fmt_, idx_, 0, AVSEEK_FLAG_BACKWARD);
                avcodec_flush_buffers(cc_);
                continue;
            }
            if (pkt_->stream_index == idx_ && avcodec_send_packet(cc_, pkt_) >= 0)
                while (avcodec_receive_frame(cc_, frame_) == 0) {
                    owed_ -= frame_->nb_samples;
                    av_frame_unref(frame_);
                }
            av_packet_unref(pkt_);
        }
    }

private:
    AVFormatContext *fmt_ = nullptr;
    AVCodecContext *cc_ = nullptr;
    AVPacket *pkt_ = nullptr;
    AVFrame *frame_ = nullptr;
    int idx_ = 0;
    double owed_ = 0;
};

// Plain FFmpeg decoding of a whole file once: every packet of its audio stream through the decoder,
// frames received and dropped. The frames decoded, or -1 when the file does not open.
inline int64_t plain_decode_file(const std::string &path) {
    AVFormatContext *fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return -1;
    avformat_find_stream_info(fmt, nullptr);
    const int idx = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (idx < 0) {
        avformat_close_input(&fmt);
        return -1;
    }
    const AVCodec *dec = avcodec_find_decoder(fmt->streams[idx]->codecpar->codec_id);
    AVCodecContext *cc = avcodec_alloc_context3(dec);
    avcodec_parameters_to_context(cc, fmt->streams[idx]->codecpar);
    cc->request_sample_fmt = AV_SAMPLE_FMT_FLT;
    avcodec_open2(cc, dec, nullptr);
    AVPacket *pkt = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    int64_t frames = 0;
    while (av_read_frame(fmt, pkt) >= 0) {
        if (pkt->stream_index == idx && avcodec_send_packet(cc, pkt) >= 0)
            while (avcodec_receive_frame(cc, frame) >= 0) {
                frames += frame->nb_samples;
                av_frame_unref(frame);
            }
        av_packet_unref(pkt);
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&cc);
    avformat_close_input(&fmt);
    return frames;
}

}  // namespace odj_bench
