// Support of the station view and page tests: a DJ deck as the stations read it (a song with a
// tempo, a beat grid and optionally a playback waveform file; a decode node that knows the song's
// length; a status the test sets), with no decoder and no threads behind it, and ways to look at a
// view's live subviews.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dj_test_support.h"
#include "oxeldj/signal/deck/odj_deck.h"
#include "oxeldj/signal/deck/odj_dj_deck.h"
#include "oxeldj/signal/pipeline/node/analysis/waveform/odj_waveform_file.h"
#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_node.h"
#include "oxeldj/ui/asset/odj_ui_assets.h"
#include "oxeldj/ui/toolkit/odj_asset_view.h"
#include "oxeldj/ui/toolkit/odj_label_view.h"

namespace dj_station_test {

inline constexpr double kRate = 44100;

struct SongShape {
    float bpm = 120;
    bool performance = true;  // the song has a performance record
    bool grid = true;
    double length = kRate * 60;  // samples, as the decode node knows it
    bool song = true;            // the deck has a song and a decode node at all
};

// Owned by the test; outlives the views built on it.
struct StationDeck {
    odj_deck_t deck{};
    odj_dj_deck_state_t dj{};
    odj_library_song_t song{};
    odj_library_performance_t performance{};
    odj_library_audio_t audio{};
    odj_decode_node_state_t decoded{};
    odj_pipeline_node_t decode{};

    explicit StationDeck(odj_deck_station_t station, const SongShape &shape = {},
                         const char *entity_id = "00112233445566778899aabbccddeeff") {
        deck.type = ODJ_DECK_TYPE_DJ;
        deck.station = station;
        deck.status = ODJ_DECK_STATUS_RUNNING;
        deck.state = &dj;
        deck.sync_factor = 1.0;
        std::strcpy(song.entity_id, entity_id);
        song.audio = &audio;
        audio.av_sample_rate = int(kRate);
        performance.bpm = shape.bpm;
        performance.has_beat_grid = shape.grid;
        song.performance = shape.performance ? &performance : nullptr;
        decoded.song_pcm_duration = shape.length;
        decode.state = &decoded;
        if (shape.song) {
            dj.song = &song;
            dj.decode_node = &decode;
        }
        dj.set_bpm = shape.bpm;
    }
    odj_deck_t *get() { return &deck; }
    int holds() const { return deck.hold_count.load(); }
};

// The views of `view` that are not on their way out, bottom first.
inline std::vector<odj_view_t *> live_subviews(odj_view_t *view) {
    std::vector<odj_view_t *> out;
    for (odj_view_t *v = view ? view->subviews : nullptr; v; v = v->next)
        if (!v->is_deleting) out.push_back(v);
    return out;
}

inline bool shows_sprite(const odj_view_t *view, odj_ui_asset_t id) {
    if (!view || view->type != ODJ_VIEW_ASSET) return false;
    const odj_rect_t r = static_cast<const odj_asset_view_state_t *>(view->state)->asset_rect;
    const odj_ui_asset_rect_t &a = odj_ui_assets[id];
    return r.x == a.x && r.y == a.y && r.w == a.w && r.h == a.h;
}

// The live sprite of `view` showing `id`, or null.
inline odj_view_t *sprite_in(odj_view_t *view, odj_ui_asset_t id) {
    for (odj_view_t *v : live_subviews(view))
        if (shows_sprite(v, id)) return v;
    return nullptr;
}

// The texts of the live labels of `view`, left to right.
inline std::vector<std::string> label_texts(odj_view_t *view) {
    std::vector<odj_view_t *> labels;
    for (odj_view_t *v : live_subviews(view))
        if (v->type == ODJ_VIEW_LABEL) labels.push_back(v);
    std::sort(labels.begin(), labels.end(), [](odj_view_t *a, odj_view_t *b) { return a->frame.x < b->frame.x; });
    std::vector<std::string> out;
    for (odj_view_t *v : labels) out.emplace_back(static_cast<odj_label_state_t *>(v->state)->str);
    return out;
}

}  // namespace dj_station_test

namespace dj_station_test {

// A playback waveform file's bytes: a header and `points` quiet points.
inline std::string waveform_file(const char *entity_id, int points = 4000) {
    odj_waveform_header_t h{};
    h.frame_count = points;
    h.norm_val = 1;
    h.samples_per_point = ODJ_WAVEFORM_PLAYBACK_SAMPLES_PER_POINT;
    std::strcpy(h.song_entity_id, entity_id);
    return std::string(reinterpret_cast<const char *>(&h), sizeof h) + std::string(size_t(points), '\0');
}

}  // namespace dj_station_test
