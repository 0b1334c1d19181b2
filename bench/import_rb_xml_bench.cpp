// The collection reader at the size of a large collection: TRACKS tracks (tempo, marks, a playlist
// tree; 5,000 unless given, 100,000 for a collection of that size) over as many short WAV files in
// 50 folders, every tenth name longer than 48 characters, read into an empty library. The
// reference is the probe of those same files alone (FFmpeg open and stream probe of each), which
// every scan pays; the goals are the whole scan within 1.1 times it, and a peak resident size
// under 200 MB while a scan runs.
// Usage: import_rb_xml_bench [TRACKS [RUNS]]. Plain timing: after one unmeasured probe of every
// file (the file cache, FFmpeg's first-use costs), the scan and the probe run alternately RUNS
// times (3 unless given), so that both see the same machine; the figures are their medians.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "import/dj_add_music_import.h"
#include "import/dj_import_probe.h"
#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/library/odj_library_playlist.h"
#include "oxeldj/library/odj_library_song.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/ui/screen/odj_file_browser_view.h"

namespace {

constexpr int kDefaultTracks = 5000;
constexpr int kDefaultRuns = 3;
constexpr int kFolders = 50;
constexpr double kGoalRatio = 1.1;
constexpr double kGoalPeakMb = 200.0;

using clock_type = std::chrono::steady_clock;

double ms_since(clock_type::time_point t0) {
    return std::chrono::duration<double, std::milli>(clock_type::now() - t0).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A line of /proc/self/status in MB (VmRSS: resident now, VmHWM: the peak since the last reset).
double status_mb(const char *field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field, 0) == 0) return std::strtod(line.c_str() + std::strlen(field) + 1, nullptr) / 1024.0;
    }
    return 0;
}

// Starts the peak resident size afresh from what is resident now.
void reset_peak() {
    if (std::FILE *f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

// The work folder under the temporary folder, removed however the run ends.
class work_folder_t {
public:
    work_folder_t() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "odj-rb-xml-bench-XXXXXX").string();
        if (mkdtemp(tmpl.data())) path_ = tmpl;
    }
    ~work_folder_t() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    work_folder_t(const work_folder_t &) = delete;
    work_folder_t &operator=(const work_folder_t &) = delete;
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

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

// The file of track `i` as the system names it; made again where it is needed, so that the
// bench's own lists do not add to the peak it measures.
std::string file_path(int i) { return "/media/internal/music/f" + std::to_string(i % kFolders) + "/" + file_name(i); }

bool put_file(const std::string &system_path, const char *data, size_t size) {
    std::FILE *f = std::fopen(odj_path(system_path).c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && written;
}

// The audio files and the collection naming them, written as it goes.
bool make_collection(int tracks, const std::string &xml_path) {
    const std::vector<char> wav = wav_bytes();
    std::FILE *xml = std::fopen(odj_path(xml_path).c_str(), "wb");
    if (!xml) return false;
    std::fprintf(xml,
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DJ_PLAYLISTS Version=\"1.0.0\">"
                 "<PRODUCT Name=\"dj\"/><COLLECTION Entries=\"%d\">\n",
                 tracks);
    bool made = true;
    for (int i = 0; i < tracks && made; ++i) {
        std::filesystem::create_directories(std::filesystem::path(odj_path(file_path(i))).parent_path());
        made = put_file(file_path(i), wav.data(), wav.size());
        std::string location = "file://localhost/Users/dj/Music/" + file_name(i);
        for (size_t at = 0; (at = location.find(' ', at)) != std::string::npos;) location.replace(at, 1, "%20");
        std::fprintf(xml,
                     "<TRACK TrackID=\"%d\" Name=\"Title %d\" Artist=\"Artist %d\" Genre=\"House\" "
                     "AverageBpm=\"124.00\" SampleRate=\"44100\" Tonality=\"Am\" Location=\"%s\">"
                     "<TEMPO Inizio=\"0.1\" Bpm=\"124.00\" Metro=\"4/4\" Battito=\"2\"/>"
                     "<POSITION_MARK Name=\"\" Type=\"0\" Start=\"1.0\" Num=\"0\"/>"
                     "<POSITION_MARK Name=\"\" Type=\"4\" Start=\"2.0\" End=\"4.0\" Num=\"1\"/>"
                     "<POSITION_MARK Name=\"\" Type=\"0\" Start=\"3.0\" Num=\"-1\"/></TRACK>\n",
                     i + 1, i, i % 800, location.c_str());
    }
    std::fputs("</COLLECTION><PLAYLISTS><NODE Type=\"0\" Name=\"ROOT\" Count=\"1\"><NODE Type=\"1\" Name=\"All\">",
               xml);
    for (int i = 0; i < tracks; ++i) std::fprintf(xml, "<TRACK Key=\"%d\"/>", i + 1);
    std::fputs("</NODE></NODE></PLAYLISTS></DJ_PLAYLISTS>\n", xml);
    return std::fclose(xml) == 0 && made;
}

struct scan_result_t {
    int songs = 0, errors = 0, playlists = 0;
    double peak_mb = 0;  // the process's peak resident size while the scan ran
};

scan_result_t scan(const std::string &xml_path) {
    scan_result_t result;
    reset_peak();
    auto *import = new add_music_import_t;
    std::snprintf(import->path, sizeof import->path, "%s", xml_path.c_str());
    std::snprintf(import->scan_root, sizeof import->scan_root, "%s", "/media/internal/music");
    import->music_roots = odj_file_browser_resolved_roots();  // as the menu starts an import
    import->phase = ADD_MUSIC_PHASE_LIB_SCAN;
    add_music_rb_xml_scan(import);
    result.peak_mb = status_mb("VmHWM:");
    result.songs = import->song_count.load();
    result.errors = import->error_count.load();
    result.playlists = import->playlist_count.load();
    add_music_free_import(import);
    return result;
}

int probe(int tracks) {
    int errors = 0;
    for (int i = 0; i < tracks; ++i) {
        const odj_library_song_graph_ptr song(odj_library_create_rb_xml_import_song_graph());
        add_music_probe_file(song.get(), file_path(i).c_str(), nullptr, false);
        errors += song->has_error ? 1 : 0;
    }
    return errors;
}

int run(int tracks, int runs, std::FILE *out) {
    const std::string xml_path = "/media/internal/collection.xml";
    const auto t0 = clock_type::now();
    if (!make_collection(tracks, xml_path)) return 1;
    std::fprintf(out, "collection: %d tracks over %d files in %d folders (empty library), %.1f MB, made in %.0f ms\n",
                 tracks, tracks, kFolders, double(std::filesystem::file_size(odj_path(xml_path))) / 1e6, ms_since(t0));
    std::fflush(out);

    const int probe_errors = probe(tracks);  // unmeasured: the file cache and FFmpeg's first use
    std::vector<double> scan_ms, probe_ms;
    scan_result_t last;
    double peak_mb = 0, resident_mb = 0;
    for (int i = 0; i < runs; ++i) {
        // Memory a scan freed stays with the process: the first scan's start is the base.
        if (i == 0) resident_mb = status_mb("VmRSS:");
        auto t = clock_type::now();
        last = scan(xml_path);
        scan_ms.push_back(ms_since(t));
        peak_mb = std::max(peak_mb, last.peak_mb);
        t = clock_type::now();
        (void)probe(tracks);
        probe_ms.push_back(ms_since(t));
    }
    const double scan_median = median(scan_ms), probe_median = median(probe_ms), ratio = scan_median / probe_median;
    const bool time_met = ratio <= kGoalRatio, peak_met = peak_mb < kGoalPeakMb;
    // What the scan hands over stays with the import until it is stored: the song records (fixed in
    // size) of the newest songs, as many as the import looks at.
    const int held = std::min(last.songs, ADD_MUSIC_MAX_SCANNED);
    const double songs_mb = double(held) *
                            double(sizeof(odj_library_song_t) + sizeof(odj_library_audio_t) +
                                   sizeof(odj_library_catalog_t) + sizeof(odj_library_performance_t) +
                                   sizeof(odj_library_curation_t) + 2 * sizeof(odj_library_cuepoint_t)) /
                            (1024.0 * 1024.0);
    std::fprintf(out, "probing the files alone:  %10.1f ms median of %d  (min %.1f, max %.1f; %d errors)\n",
                 probe_median, runs, *std::min_element(probe_ms.begin(), probe_ms.end()),
                 *std::max_element(probe_ms.begin(), probe_ms.end()), probe_errors);
    std::fprintf(
        out,
        "scanning the collection:  %10.1f ms median of %d  (min %.1f, max %.1f; %d songs, %d errors, %d playlists)\n",
        scan_median, runs, *std::min_element(scan_ms.begin(), scan_ms.end()),
        *std::max_element(scan_ms.begin(), scan_ms.end()), last.songs, last.errors, last.playlists);
    std::fprintf(out, "ratio scan / probe:       %10.2f  (goal <= %.1fx): %s\n", ratio, kGoalRatio,
                 time_met ? "goal met" : "GOAL MISSED");
    std::fprintf(out, "peak resident in a scan:  %10.1f MB (goal < %.0f MB): %s\n", peak_mb, kGoalPeakMb,
                 peak_met ? "goal met" : "GOAL MISSED");
    std::fprintf(out,
                 "  resident before the first scan %4.1f MB; the records of the %d songs a scan hands over %.1f MB\n",
                 resident_mb, held, songs_mb);
    if (last.songs != tracks || last.errors != 0 || last.playlists != 1) return 1;
    return time_met && peak_met ? 0 : 2;
}

}  // namespace

int main(int argc, char **argv) {
    const int tracks = argc > 1 ? std::atoi(argv[1]) : kDefaultTracks;
    const int runs = argc > 2 ? std::atoi(argv[2]) : kDefaultRuns;
    if (tracks <= 0 || runs <= 0) {
        std::fprintf(stderr, "usage: %s [TRACKS [RUNS]]\n", argv[0]);
        return 1;
    }
    const work_folder_t work;
    if (work.path().empty()) return 1;
    odj_platform_set_root(work.path());
    // Quiet the probe's and the library's own printing: only the figures go out.
    std::fflush(stdout);
    std::FILE *out = fdopen(dup(fileno(stdout)), "w");
    if (!out || !std::freopen("/dev/null", "w", stdout)) return 1;
    std::setvbuf(out, nullptr, _IOLBF, 0);
    if (odj_library_open_db() != ODJ_HEALTH_STATUS_OKAY) return 1;
    const int status = run(tracks, runs, out);
    std::fclose(out);
    (void)odj_library_close_db();
    return status;
}
