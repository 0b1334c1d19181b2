// The decode test page: a fixed song on a library deck at station 1, its platter drawn as two dots
// and four numbers every frame, and a record capture running until FN 3 is released. Nothing in
// the shell opens it.
#include <SDL2/SDL_render.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include "oxeldj/controls/odj_control_map.h"
#include "oxeldj/gen1/deck/odj_deck_platter_readout.h"
#include "oxeldj/library/odj_import_probe.h"
#include "oxeldj/library/odj_library_song.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/signal/deck/odj_deck_manager.h"
#include "oxeldj/signal/pipeline/node/audio/odj_audio_record_node.h"
#include "oxeldj/signal/soundcard/odj_soundcard.h"
#include "oxeldj/system/odj_fs.h"
#include "oxeldj/ui/font/odj_font.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/toolkit/odj_label_view.h"
#include "oxeldj/ui/toolkit/odj_view_stack.h"
#include "sdk_test_app.h"

namespace {

constexpr uint32_t kDecodeWhite = 0xFFFFFFFF;
// The deck reads the song through a window of this many decode buffers.
constexpr int kDecodeWindowBuffers = 160;

// The page's own: its song (a library deck keeps none of its own) and the deck it made, held while
// the page draws it. Both go with the page.
struct decode_page_state_t {
    odj_library_song_graph_ptr song;
    odj_deck_t *deck = nullptr;
};

decode_page_state_t *decode_page_of(odj_view_t *page) {
    return page ? static_cast<decode_page_state_t *>(page->state) : nullptr;
}

void decode_page_free_state(odj_view_t *page) {
    decode_page_state_t *s = decode_page_of(page);
    if (!s) return;
    if (s->deck) {
        odj_deck_manager_remove_deck(s->deck);
        odj_deck_let_go(s->deck);
    }
    delete s;
    page->state = nullptr;
}

}  // namespace

odj_library_song_t *sdk_test_decode_song_from_file(const char *path) {
    odj_library_song_graph_ptr song(odj_library_create_file_import_song_graph(path));
    if (!song || !song->audio) return nullptr;
    odj_import_ffmpeg_ptr input = odj_import_open_ffmpeg(path);
    if (!input || avformat_find_stream_info(input.get(), nullptr) < 0) return nullptr;
    if (odj_import_take_audio_streams(input.get(), song->audio, odj_import_duration_source::stream_or_container) == 0)
        return nullptr;
    const AVDictionary *tags = input->metadata;
    if (odj_library_catalog_t *catalog = song->catalog) {
        const char *title = odj_import_tag(tags, {"title"});
        odj_import_copy_text(catalog->title, title ? title : odj_import_base_name(path));
        odj_import_copy_text(catalog->artist, odj_import_tag(tags, {"artist"}));
        odj_import_copy_text(catalog->album, odj_import_tag(tags, {"album"}));
        odj_import_copy_text(catalog->label, odj_import_tag(tags, {"publisher"}));
        // The grouping tag is written into the same field after the publisher, so it wins.
        odj_import_copy_text(catalog->label, odj_import_tag(tags, {"TIT1", "grouping"}));
        odj_import_copy_text(catalog->genre, odj_import_tag(tags, {"genre"}));
        if (const char *date = odj_import_tag(tags, {"TDOR"})) {
            char year[5] = {};
            std::snprintf(year, sizeof year, "%s", date);
            catalog->year = std::atoi(year);
        }
    }
    if (odj_library_performance_t *performance = song->performance)
        if (const char *bpm = odj_import_tag(tags, {"TBPM"})) performance->bpm = float(std::atoi(bpm));
    (void)odj_import_tag(tags, {"TKEY"});  // read, and not used yet
    return song.release();
}

namespace {

void decode_text(const char *text, int y) {
    SDL_Texture *tex = nullptr;
    int32_t w = 0, h = 0;
    if (!odj_render_text(text, ODJ_FONT_6, kDecodeWhite, &tex, &w, &h) || !tex) return;
    const SDL_Rect at{0, y, w, h};
    SDL_RenderCopy(odj_renderer(), tex, nullptr, &at);
    SDL_DestroyTexture(tex);
}

void decode_page_draw(odj_view_t *page, odj_view_clip_t *clip) {
    SDL_Renderer *r = odj_renderer();
    const SDL_Rect visible{int(clip->dst.x), int(clip->dst.y), int(clip->dst.w), int(clip->dst.h)};
    SDL_SetRenderDrawColor(r, 0, 0, 0, 0xFF);
    SDL_RenderFillRect(r, &visible);
    // No deck, or one without this generation's platter: every value reads 0.
    const odj_gen1::odj_deck_platter_readout_t p = odj_gen1::odj_deck_platter_readout(decode_page_of(page)->deck);
    SDL_SetRenderDrawColor(r, 0xFF, 0xFF, 0xFF, 0xFF);
    auto column = [](double head) { return int(std::fmod(std::trunc(head / 1000.0), 128.0)); };
    SDL_RenderDrawPoint(r, column(p.needle_head), 30);
    SDL_RenderDrawPoint(r, column(p.motor_head), 32);
    const double values[] = {p.needle_head, p.slip_offset, p.slip_instant_val, p.slip_set_val};
    const int rows[] = {0, 32, 40, 48};
    for (int i = 0; i < 4; ++i) {
        char text[32];
        std::snprintf(text, sizeof text, "%1.1f", values[i]);
        decode_text(text, rows[i]);
    }
}

void decode_page_control(odj_view_t *, odj_control_event_t *event) {
    std::printf("_handle_control: %d\n", int(event->id));
    if (event->blocked) return;
    event->blocked = true;
    if (event->id != ODJ_UI_CONTROL_FN_3_RELEASE_0) return;
    if (odj_soundcard_t *soundcard = odj_soundcard().load(std::memory_order_acquire))
        odj_finish_audio_record_capture(soundcard->recording_node, true, false);
}

// A folder that may be there already, with the folders above it.
void decode_make_folder(const char *path) { (void)odj_fs_mkdir_p(odj_path(path).c_str()); }

}  // namespace

odj_view_t *add_decode_tests_view() {
    av_log_set_level(AV_LOG_VERBOSE);
    odj_view_t *page = odj_new_view(odj_screen_rect());
    if (!page) return nullptr;
    auto *state = new (std::nothrow) decode_page_state_t;
    if (!state) {
        odj_free_view(page);
        return nullptr;
    }
    page->state = state;
    page->deinit_state = decode_page_free_state;
    page->draw = decode_page_draw;
    page->handle_control_event = decode_page_control;
    odj_push_subview(odj_root_view(), page, false);
    decode_make_folder("/etc/oxel_data/playback_waveform/tmp");
    decode_make_folder("/etc/oxel_data/thumb_waveform/tmp");

    state->song.reset(sdk_test_decode_song_from_file(SDK_TEST_DECODE_SONG_PATH));
    if (!state->song) return page;  // nothing to play: the labels show the empty platter
    state->deck =
        odj_deck_manager_add_deck(ODJ_DECK_TYPE_LIB, ODJ_DECK_STATION_1, state->song.get(), kDecodeWindowBuffers);
    // The page reads the deck every frame: it keeps it even after another deck takes the station.
    if (state->deck) odj_deck_hold(state->deck);
    (void)odj_activate_control_map(ODJ_CONTROL_MAP_SDK_TEST);
    if (odj_soundcard_t *soundcard = odj_soundcard().load(std::memory_order_acquire))
        odj_new_audio_record_capture(soundcard->recording_node, false);
    return page;
}

odj_deck_t *sdk_test_decode_deck(odj_view_t *page) {
    const decode_page_state_t *s = decode_page_of(page);
    return s ? s->deck : nullptr;
}
