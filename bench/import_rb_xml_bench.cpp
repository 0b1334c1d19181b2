// The collection reader at the size of a large collection: 5,000 tracks (tempo, marks, a playlist
// tree) over 5,000 short WAV files in 50 folders, every tenth name longer than 48 characters, read
// into an empty library. The reference is the probe of those same files alone (FFmpeg open and
// stream probe of each), which every scan pays; the goal is the whole scan within 1.5 times it.
// Plain timing: the median of several runs, after one unmeasured run of each for the file cache.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "import/dj_add_music_import.h"
#include "import/dj_import_probe.h"
#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/library/odj_library_playlist.h"
#include "oxeldj/library/odj_library_song.h"
#include "oxeldj/platform/odj_platform.h"

namespace {

constexpr int kTracks = 5000;
constexpr int kFolders = 50;
constexpr int kRuns = 3;
constexpr double kGoal = 1.5;

using clock_type = std::chrono::steady_clock;

double median_ms(int runs, const std::function<void()> &fn) {
    fn();  // the file cache and FFmpeg's first-use costs stay out of the figures
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = clock_type::now();
        fn();
        times.push_back(std::chrono::duration<double, std::milli>(clock_type::now() - t0).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// A tenth of a second of 16-bit stereo silence at 44100 Hz.
std::vector<char> wav_bytes() {
    const uint32_t frames = 4410, data = frames * 4;
    std::vector<char> out(44 + data, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + i] = char(v >> (8 * i));
    };
    auto put16 = [&](size_t at, uint16_t v) {
        out[at] = char(v);
        out[at + 1] = char(v >> 8);
    };
    std::copy_n("RIFF", 4, out.begin());
    put32(4, 36 + data);
    std::copy_n("WAVEfmt ", 8, out.begin() + 8);
    put32(16, 16);
    put16(20, 1);
    put16(22, 2);
    put32(24, 44100);
    put32(28, 44100 * 4);
    put16(32, 4);
    put16(34, 16);
    std::copy_n("data", 4, out.begin() + 36);
    put32(40, data);
    return out;
}

std::string file_name(int i) {
    const std::string title = "Artist " + std::to_string(i % 800) + " - Title " + std::to_string(i);
    return (i % 10 ? title : title + " (Extended Club Mix With A Long Long Name)") + ".wav";
}

}  // namespace

int main() {
    char tmpl[] = "/tmp/odj-rb-xml-bench-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const std::string root = tmpl;
    odj_platform_set_root(root);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (odj_library_open_db() != ODJ_HEALTH_STATUS_OKAY) return 1;

    const std::vector<char> wav = wav_bytes();
    std::vector<std::string> paths;  // as the system names them
    std::string tracks, rows;
    for (int i = 0; i < kTracks; ++i) {
        const std::string folder = "/media/internal/music/f" + std::to_string(i % kFolders);
        const std::string path = folder + "/" + file_name(i);
        std::filesystem::create_directories(odj_path(folder));
        if (std::FILE *f = std::fopen(odj_path(path).c_str(), "wb")) {
            std::fwrite(wav.data(), 1, wav.size(), f);
            std::fclose(f);
        }
        paths.push_back(path);
        std::string location = "file://localhost/Users/dj/Music/" + file_name(i);
        for (size_t at = 0; (at = location.find(' ', at)) != std::string::npos;) location.replace(at, 1, "%20");
        tracks += "<TRACK TrackID=\"" + std::to_string(i + 1) + "\" Name=\"Title " + std::to_string(i) +
                  "\" Artist=\"Artist " + std::to_string(i % 800) +
                  "\" Genre=\"House\" AverageBpm=\"124.00\" SampleRate=\"44100\" Tonality=\"Am\" Location=\"" +
                  location +
                  "\"><TEMPO Inizio=\"0.1\" Bpm=\"124.00\" Metro=\"4/4\" Battito=\"2\"/>"
                  "<POSITION_MARK Name=\"\" Type=\"0\" Start=\"1.0\" Num=\"0\"/>"
                  "<POSITION_MARK Name=\"\" Type=\"4\" Start=\"2.0\" End=\"4.0\" Num=\"1\"/>"
                  "<POSITION_MARK Name=\"\" Type=\"0\" Start=\"3.0\" Num=\"-1\"/></TRACK>\n";
        rows += "<TRACK Key=\"" + std::to_string(i + 1) + "\"/>";
    }
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DJ_PLAYLISTS Version=\"1.0.0\">"
        "<PRODUCT Name=\"dj\"/><COLLECTION Entries=\"" +
        std::to_string(kTracks) + "\">\n" + tracks +
        "</COLLECTION><PLAYLISTS><NODE Type=\"0\" Name=\"ROOT\" Count=\"1\">"
        "<NODE Type=\"1\" Name=\"All\">" +
        rows + "</NODE></NODE></PLAYLISTS></DJ_PLAYLISTS>\n";
    const std::string xml_path = "/media/internal/collection.xml";
    if (std::FILE *f = std::fopen(odj_path(xml_path).c_str(), "wb")) {
        std::fwrite(xml.data(), 1, xml.size(), f);
        std::fclose(f);
    }

    // Quiet the probe's and the library's own printing while measuring.
    std::fflush(stdout);
    std::FILE *out = fdopen(dup(fileno(stdout)), "w");
    if (!out || !std::freopen("/dev/null", "w", stdout)) return 1;

    int probe_errors = 0;
    const double probe_ms = median_ms(kRuns, [&] {
        probe_errors = 0;
        for (const std::string &path : paths) {
            const odj_library_song_graph_ptr song(odj_library_create_rb_xml_import_song_graph());
            add_music_probe_file(song.get(), path.c_str(), nullptr, false);
            probe_errors += song->has_error ? 1 : 0;
        }
    });
    int songs = 0, errors = 0, playlists = 0;
    const double scan_ms = median_ms(kRuns, [&] {
        auto *import = new add_music_import_t;
        std::snprintf(import->path, sizeof import->path, "%s", xml_path.c_str());
        std::snprintf(import->scan_root, sizeof import->scan_root, "%s", "/media/internal/music");
        import->phase = ADD_MUSIC_PHASE_LIB_SCAN;
        add_music_rb_xml_scan(import);
        songs = import->song_count.load();
        errors = import->error_count.load();
        playlists = import->playlist_count.load();
        add_music_free_import(import);
    });

    const double ratio = scan_ms / probe_ms;
    std::fprintf(out, "collection: %d tracks over %d files in %d folders (empty library)\n", kTracks, kTracks,
                 kFolders);
    std::fprintf(out, "probing the files alone:  %10.1f ms median of %d  (%d errors)\n", probe_ms, kRuns, probe_errors);
    std::fprintf(out, "scanning the collection:  %10.1f ms median of %d  (%d songs, %d errors, %d playlists)\n",
                 scan_ms, kRuns, songs, errors, playlists);
    std::fprintf(out, "ratio scan / probe:       %10.2f  (goal %.1f: %s)\n", ratio, kGoal,
                 ratio <= kGoal ? "met" : "MISSED");
    std::fclose(out);
    (void)odj_library_close_db();
    std::filesystem::remove_all(root);
    return songs == kTracks && errors == 0 ? 0 : 1;
}
