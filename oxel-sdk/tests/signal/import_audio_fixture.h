// Audio files for the importers' tests: a short stereo tone at any rate, encoded by the ffmpeg tool
// into the format its extension names, with the container tags given; and what a scan's probe
// reads of such a file.
#pragma once

#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "decode_fixture_files.h"
#include "oxeldj/library/odj_import_probe.h"
#include "oxeldj/platform/odj_platform.h"

namespace odj_import_test {

using Tags = std::vector<std::pair<std::string, std::string>>;

// The encoder arguments for a file extension ("" for none known).
inline std::vector<std::string> codec_for(const std::string &path) {
    const std::string ext = std::filesystem::path(path).extension().string();
    std::string lower;
    for (char c : ext) lower += char(std::tolower(static_cast<unsigned char>(c)));
    if (lower == ".mp3") return {"-c:a", "libmp3lame", "-b:a", "128k", "-id3v2_version", "4"};
    if (lower == ".flac") return {"-c:a", "flac"};
    if (lower == ".wav") return {"-c:a", "pcm_s16le"};
    if (lower == ".ogg") return {"-c:a", "flac", "-f", "ogg"};
    if (lower == ".m4a") return {"-c:a", "aac", "-b:a", "128k"};
    if (lower == ".aif" || lower == ".aiff") return {"-c:a", "pcm_s16be", "-f", "aiff"};
    return {};
}

// Writes `seconds` of a stereo tone at `rate` Hz as `path` (its folder made first), tagged with
// `tags` (an empty list writes no tags at all). False when the file could not be made.
inline bool write_audio_file(const std::string &path, double seconds, int rate = 44100, const Tags &tags = {}) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const std::string raw = path + ".source.raw";
    {
        const int64_t frames = int64_t(seconds * rate);
        std::vector<int16_t> s(size_t(frames) * 2);
        for (int64_t i = 0; i < frames; ++i) {
            const double t = double(i) / rate;
            s[2 * i] = int16_t(9000 * std::sin(2 * M_PI * 220 * t));
            s[2 * i + 1] = int16_t(9000 * std::sin(2 * M_PI * 330 * t));
        }
        std::FILE *f = std::fopen(raw.c_str(), "wb");
        if (!f) return false;
        std::fwrite(s.data(), sizeof(int16_t), s.size(), f);
        std::fclose(f);
    }
    std::vector<std::string> args = {"-f", "s16le", "-ar", std::to_string(rate), "-ac",
                                     "2",  "-i",    raw,   "-map_metadata",      "-1"};
    for (const auto &[key, value] : tags) {
        args.push_back("-metadata");
        args.push_back(key + "=" + value);
    }
    if (tags.empty()) {
        // No tag block at all: no encoder name either.
        args.insert(args.end(), {"-fflags", "+bitexact", "-flags:a", "+bitexact"});
        if (std::filesystem::path(path).extension() == ".mp3")
            args.insert(args.end(), {"-write_xing", "0", "-id3v2_version", "0"});
    }
    const std::vector<std::string> codec = codec_for(path);
    args.insert(args.end(), codec.begin(), codec.end());
    args.push_back(path);
    const bool ok = odj_decode_test::run_ffmpeg(args);
    std::filesystem::remove(raw);
    return ok;
}

// The stream facts of the file at `rooted_path` into `audio`, as a scan leaves them: codec,
// stream, rate, sample format, channels, and the length in seconds (the stream's, else the
// container's). False when the file has no audio stream.
inline bool take_stream_facts(const std::string &rooted_path, odj_library_audio_t *audio) {
    odj_import_ffmpeg_ptr input = odj_import_open_ffmpeg(odj_path_unroot(rooted_path.c_str()).c_str());
    if (!input || avformat_find_stream_info(input.get(), nullptr) < 0) return false;
    return odj_import_take_audio_streams(input.get(), audio, odj_import_duration_source::stream_or_container) > 0;
}

}  // namespace odj_import_test
