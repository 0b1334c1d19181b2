// demo-song: puts an audio file into the library under the root, as the decks need a song there:
// its song records with the stream's rate, channels and true length, linked to the current
// library, and its playback and thumbnail waveform files. Then it prints the song's entity id,
// the argument of deck-demo and waveform-demo. A tempo, when given, is the song's beat grid from
// its first sample (the waveform's beat ticks).
//
//   ODJ_ROOT=DIR demo-song FILE [BPM]
//
// FILE is the console's path of the file (on a PC it lies under the root), for example
// /media/internal/music/tone.wav. The library and its folders are made when the root has none.
// The id is the only line on standard output, so that a shell can take it: what the SDK says
// along the way goes to standard error.
extern "C" {
#include <libavformat/avformat.h>
}

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/library/odj_library_library.h"
#include "oxeldj/library/odj_library_menu_query.h"
#include "oxeldj/library/odj_library_song.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/signal/pipeline/node/analysis/waveform/odj_waveform_file.h"
#include "oxeldj/signal/pipeline/node/analysis/waveform/odj_waveform_maker.h"
#include "oxeldj/signal/pipeline/node/audio/odj_library_decode_node.h"
#include "oxeldj/system/odj_fs.h"
#include "oxeldj/system/odj_settings.h"

namespace {

int fail(const char *why, const char *what) {
    std::fprintf(stderr, "demo-song: %s: %s\n", why, what);
    return 1;
}

struct format_closer {
    void operator()(AVFormatContext *ctx) const { avformat_close_input(&ctx); }
};

// What the file's audio stream says of itself; false when it has none.
bool probe(odj_library_audio_t *audio, const std::string &path) {
    AVFormatContext *raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return false;
    const std::unique_ptr<AVFormatContext, format_closer> ctx(raw);
    if (avformat_find_stream_info(ctx.get(), nullptr) < 0) return false;
    const int index = av_find_best_stream(ctx.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0) return false;
    const AVCodecParameters *par = ctx->streams[index]->codecpar;
    odj_library_audio_take_stream_facts(audio, ctx->streams[index], index);
    audio->duration_sec = ctx->duration > 0 ? double(ctx->duration) / AV_TIME_BASE : 0.0;
    return par->sample_rate > 0 && par->ch_layout.nb_channels > 0;
}

std::string waveform_file(const char *dir, const char *id) { return odj_path(std::string(dir) + "/" + id); }

// One decode of the whole file into both waveform files; it also measures the true length.
bool analyse(odj_library_song_t *song) {
    odj_fs_mkdir_p(odj_path(ODJ_WAVEFORM_PLAYBACK_DIR).c_str());
    odj_fs_mkdir_p(odj_path(ODJ_WAVEFORM_THUMB_DIR).c_str());
    song->analysis_state.store(ODJ_LIBRARY_ANALYSIS_STATE_RUNNING);
    const odj_pipeline_node_ptr decoder(odj_new_library_decode_node(song));
    if (!decoder) return false;
    // The thumbnail's scale comes from the length the container announces.
    const auto frames = int64_t(song->audio->duration_sec * song->audio->av_sample_rate);
    const odj_pipeline_node_ptr playback(
        odj_new_waveform_maker(decoder.get(), waveform_file(ODJ_WAVEFORM_PLAYBACK_DIR, song->entity_id).c_str(),
                               ODJ_WAVEFORM_PLAYBACK_SAMPLES_PER_POINT, 0.0f));
    const odj_pipeline_node_ptr thumb(
        odj_new_waveform_maker(decoder.get(), waveform_file(ODJ_WAVEFORM_THUMB_DIR, song->entity_id).c_str(),
                               odj_waveform_thumb_samples_per_point(frames), 0.0f));
    if (!playback || !thumb) return false;
    while (song->analysis_state.load() == ODJ_LIBRARY_ANALYSIS_STATE_RUNNING) {
        odj_pipeline_node_update_wait(decoder.get());
        odj_pipeline_node_update_wait(playback.get());
        odj_pipeline_node_update_wait(thumb.get());
    }
    const bool written = odj_close_waveform_maker(playback.get()) == ODJ_ERROR_OKAY &&
                         odj_close_waveform_maker(thumb.get()) == ODJ_ERROR_OKAY;
    return written && !song->has_error && song->audio->duration_pcm > 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2 || argc > 3 || argv[1][0] != '/') {
        std::fprintf(stderr, "usage: ODJ_ROOT=DIR demo-song /PATH/OF/FILE [BPM]\n");
        return 2;
    }
    std::fflush(stdout);
    const int id_out = dup(STDOUT_FILENO);
    if (id_out < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) return fail("standard output", "cannot be set aside");
    const char *file = argv[1];
    const float bpm = argc > 2 ? std::strtof(argv[2], nullptr) : 0.0f;
    if (odj_settings_init() != ODJ_ERROR_OKAY) std::fprintf(stderr, "demo-song: settings database unusable\n");
    if (odj_library_open_db() != ODJ_HEALTH_STATUS_OKAY) return fail("the library cannot be opened", file);
    const odj_library_song_graph_ptr song(odj_library_create_file_import_song_graph(file));
    if (!song || !song->audio || !song->catalog || !song->performance) return fail("out of memory", file);
    if (song->has_error) return fail("no such file under the root", file);
    if (!probe(song->audio, odj_path(file))) return fail("no audio stream in", file);
    const std::string name = std::string(file).substr(std::string(file).rfind('/') + 1);
    std::snprintf(song->catalog->title, sizeof song->catalog->title, "%s", name.c_str());
    std::snprintf(song->catalog->artist, sizeof song->catalog->artist, "demo-song");
    if (!analyse(song.get())) return fail("the file does not decode", file);
    song->audio->duration_sec = double(song->audio->duration_pcm) / song->audio->av_sample_rate;
    song->performance->sample_length = int(song->audio->duration_pcm);
    if (bpm > 0.0f) {
        song->performance->bpm = bpm;
        song->performance->has_beat_grid = true;
        song->performance->beat_grid_start_sample = 0;
    }
    sqlite3 *db = odj_library_db();
    if (odj_library_store_song_graph(song.get(), db) != ODJ_ERROR_OKAY ||
        odj_library_add_song_link(odj_library_config_get_current_library_id(), song.get(), db) !=
            ODJ_HEALTH_STATUS_OKAY)
        return fail("the song cannot be stored", file);
    (void)odj_library_db_flush();
    odj_library_refresh_menu_query_table();
    std::fflush(stdout);
    const std::string line = std::string(song->entity_id) + "\n";
    if (write(id_out, line.data(), line.size()) != ssize_t(line.size())) return fail("the id cannot be printed", file);
    return 0;
}
