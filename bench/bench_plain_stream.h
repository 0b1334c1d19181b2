// What the benchmarks measure against: the calling thread's CPU time, and plain FFmpeg decoding a
// file as a stream.
#pragma once

#include <time.h>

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

}  // namespace odj_bench
