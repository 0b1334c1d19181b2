/*
 * Turns one audio file into a stored library song, going from the cheapest check to the library
 * writes. The file's container is probed for its stream facts, which the analysis needs to scale
 * the thumbnail. The analysis then decodes the file into waveform files and measures its length,
 * and that length replaces the announced one. The caller's facts are added to the same song
 * records, and only then are the records, the library link and the cue points stored. A failing
 * step ends the import with its own result, so a file that cannot be decoded never reaches the
 * database.
 */
#include "demo_song_import.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdio>
#include <memory>

#include "oxeldj/library/odj_import_probe.h"
#include "oxeldj/library/odj_library_cuepoint.h"
#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/library/odj_library_library.h"
#include "oxeldj/library/odj_library_menu_query.h"
#include "oxeldj/library/odj_library_song.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/signal/pipeline/node/analysis/waveform/odj_song_waveforms.h"
#include "oxeldj/signal/pipeline/node/audio/odj_library_decode_node.h"
#include "oxeldj/system/odj_fs.h"
#include "oxeldj/system/odj_generation.h"
#include "oxeldj/system/odj_stores.h"

namespace {

// avformat_close_input wants the address of a pointer, which it sets to null; here that is the
// deleter's own copy.
struct format_closer {
    void operator()(AVFormatContext *ctx) const { avformat_close_input(&ctx); }
};

// What the file's audio stream says of itself; false when it has none.
bool probe(odj_library_audio_t *audio, const std::string &path) {
    // Must be null, so that avformat_open_input allocates the context itself. When opening fails
    // it leaves nothing to close, so the owner is set up only afterwards.
    AVFormatContext *raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return false;
    const std::unique_ptr<AVFormatContext, format_closer> ctx(raw);
    if (avformat_find_stream_info(ctx.get(), nullptr) < 0) return false;
    // The two -1 mean no particular stream is wanted and none is related; a negative result means
    // no audio stream was found.
    const int index = av_find_best_stream(ctx.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0) return false;
    const AVCodecParameters *par = ctx->streams[index]->codecpar;
    odj_library_audio_take_stream_facts(audio, ctx->streams[index], index);
    // The container's duration is in units of AV_TIME_BASE, a millionth of a second: 30000000
    // gives 30.0. An unknown duration is a negative number and becomes 0.0.
    audio->duration_sec = ctx->duration > 0 ? double(ctx->duration) / AV_TIME_BASE : 0.0;
    // A stream without a rate or channels counts as no audio, and the import stops before decoding
    // it.
    return par->sample_rate > 0 && par->ch_layout.nb_channels > 0;
}

// One decode of the whole file into both waveform files, moved into place; it also measures the
// true length. The thumbnail's scale comes from the length the container announces.
bool analyse(odj_library_song_t *song) {
    song->analysis_state.store(ODJ_LIBRARY_ANALYSIS_STATE_RUNNING);
    const int32_t thumb_spp = odj_song_thumb_samples_per_point(song->audio->duration_sec, song->audio->av_sample_rate);
    if (odj_song_make_waveforms(song, thumb_spp, nullptr) != ODJ_SONG_WAVEFORMS_OKAY) return false;
    // The decoded length has to be positive, since the song's stored duration and sample length
    // are both taken from it.
    if (song->has_error || song->audio->duration_pcm <= 0) return false;
    // The generation's own folders, where the makers wrote their work files.
    return odj_song_place_waveform(odj_stores().playback_waveform_dir, song->entity_id) &&
           odj_song_place_waveform(odj_stores().thumb_waveform_dir, song->entity_id);
}

// Cuts a text that is too long and still ends it with a zero: a field of 8 bytes keeps "Starlig"
// of "Starlight". The "%s" keeps percent signs in a title from being read as a format.
void put_text(char *dest, size_t size, const std::string &text) { std::snprintf(dest, size, "%s", text.c_str()); }

// The facts the caller knows go on the records before they are stored.
void take_facts(odj_library_song_t *song, const demo_song_facts_t &facts) {
    put_text(song->catalog->title, sizeof song->catalog->title, facts.title);
    put_text(song->catalog->artist, sizeof song->catalog->artist, facts.artist);
    put_text(song->catalog->genre, sizeof song->catalog->genre, facts.genre);
    odj_library_performance_t *p = song->performance;
    p->key = facts.key;
    // Without a tempo the grid fields stay as the new records have them, and first_beat_sample is
    // ignored.
    if (facts.bpm > 0.0f) {
        p->bpm = facts.bpm;
        p->has_beat_grid = true;
        p->beat_grid_start_sample = facts.first_beat_sample;
    }
}

// Cue points live in rows of their own under the performance record.
bool store_cues(const odj_library_song_t *song, const std::vector<int64_t> &samples, sqlite3 *db) {
    // An empty list succeeds without touching the database; the first cue that cannot be made or
    // stored ends the loop.
    for (size_t i = 0; i < samples.size(); ++i) {
        // The DTO is freed at the end of each pass and on both early returns.
        const std::unique_ptr<odj_library_cuepoint_t, decltype(&odj_library_free_cuepoint_dto)> cue(
            odj_library_create_cuepoint_dto(), odj_library_free_cuepoint_dto);
        if (!cue) return false;
        // This id ties the row to its performance record, which is why the song graph is stored
        // before the cues.
        put_text(cue->performance_entity_id, sizeof cue->performance_entity_id, song->performance->entity_id);
        cue->num = int(i);
        cue->sample = samples[i];
        if (odj_library_store_cuepoint(cue.get(), db) != ODJ_HEALTH_STATUS_OKAY) return false;
    }
    return true;
}

}  // namespace

demo_song_import_result_t demo_song_import(const char *file, const demo_song_facts_t &facts, std::string *id) {
    using enum demo_song_import_result_t;
    const odj_library_song_graph_ptr song(odj_library_create_file_import_song_graph(file));
    // Comes before the has_error test, which already reads through the song pointer.
    if (!song || !song->audio || !song->catalog || !song->performance) return no_memory;
    if (song->has_error) return file_missing;
    // The song graph is given the console path, while libavformat needs the real one that odj_path
    // gives.
    if (!probe(song->audio, odj_path(file))) return no_audio;
    if (!analyse(song.get())) return does_not_decode;
    // The measured length replaces the container's: 1323000 samples at 44100 give 30.0 seconds.
    // The cast keeps the fraction that an integer division would drop.
    song->audio->duration_sec = double(song->audio->duration_pcm) / song->audio->av_sample_rate;
    song->performance->sample_length = int(song->audio->duration_pcm);
    take_facts(song.get(), facts);
    sqlite3 *db = odj_library_db();
    // The || chain runs in order and stops at the first refusal: records, then the link to them,
    // then the cues.
    if (odj_library_store_song_graph(song.get(), db) != ODJ_ERROR_OKAY ||
        odj_library_add_song_link(odj_library_config_get_current_library_id(), song.get(), db) !=
            ODJ_HEALTH_STATUS_OKAY ||
        !store_cues(song.get(), facts.cue_samples, db))
        return not_stored;
    (void)odj_library_db_flush();
    // The earlier generation's browsers query the song tables themselves: it keeps no menu table.
    if (odj_sdk_generation() == ODJ_SDK_GEN_CURRENT) odj_library_refresh_menu_query_table();
    // Written only on success, so after a failure the caller's string is unchanged; a null pointer
    // is accepted.
    if (id) *id = song->entity_id;
    return stored;
}

const char *demo_song_import_result_text(demo_song_import_result_t result) {
    switch (result) {
    case demo_song_import_result_t::stored: return "";
    case demo_song_import_result_t::no_memory: return "out of memory";
    case demo_song_import_result_t::file_missing: return "no such file under the root";
    case demo_song_import_result_t::no_audio: return "no audio stream in";
    case demo_song_import_result_t::does_not_decode: return "the file does not decode";
    case demo_song_import_result_t::not_stored: return "the song cannot be stored";
    }
    // Reached only by a value outside the enumerators. With no default in the switch, a compiler
    // can warn when a new result has no text.
    return "unknown failure";
}
