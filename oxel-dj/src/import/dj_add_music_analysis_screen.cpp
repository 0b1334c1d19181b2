// The analysis screens of the add-music modal: the batch screen (the count to import, the stored
// count, a bar and a row a song), the playlists screen and the single file's screen. Each frame
// steps the engine's analysis (dj_import.h) and shows where it stands. UI thread only.
#include <cstdio>

#include "import/dj_add_music_import.h"
#include "oxeldj/library/odj_library_song.h"
#include "oxeldj/ui/asset/odj_ui_assets.h"
#include "oxeldj/ui/font/odj_font.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/toolkit/odj_asset_view.h"
#include "oxeldj/ui/toolkit/odj_label_view.h"
#include "oxeldj/ui/toolkit/odj_progress_bar_view.h"
#include "oxeldj/ui/toolkit/odj_scroll_view.h"
#include "oxeldj/ui/toolkit/odj_ticker_view.h"

namespace {

constexpr uint32_t ana_white = 0xFFFFFFFF;
constexpr float ana_screen_w = 128;

// The menu places a part with a zero coordinate after the others (x 0 stays at the left edge).
void ana_add_at(odj_view_t *menu, odj_view_t *part, float x, float y) {
    if (!part) return;
    part->frame.x = x;
    part->frame.y = y;
    odj_menu_view_add_item(menu, part);
}

// The first row of a screen: the selection rests on it, so no button is lit until the jog moves.
void ana_add_spacer(odj_view_t *menu, float size) {
    odj_view_t *spacer = odj_new_asset_menu_item(ODJ_UI_ASSET_BLACK, ODJ_UI_ASSET_BLACK, false);
    if (!spacer) return;
    spacer->frame.w = spacer->frame.h = size;
    ana_add_at(menu, spacer, 0, 0);
}

void ana_cancel_selected(odj_view_t *item, odj_control_event_t *event) {
    odj_menu_item_view_state_t *s = odj_menu_item_state(item);
    if (event->id != ODJ_UI_CONTROL_JOG_RELEASE_0 || !s || !s->data.ptr) return;
    add_music_request_cancel(static_cast<add_music_import_t *>(s->data.ptr));
}

void ana_add_cancel(add_music_import_t *import, float x, float y) {
    odj_view_t *item = odj_new_asset_menu_item(ODJ_UI_ASSET_BIG_X, ODJ_UI_ASSET_BIG_X, false);
    if (!item) return;
    odj_menu_item_state(item)->data.ptr = import;
    item->handle_control_event = ana_cancel_selected;
    item->frame.w = item->frame.h = 12;
    ana_add_at(import->menu_view, item, x, y);
    import->screen.cancel_item = item;
}

odj_view_t *ana_add_bar(add_music_import_t *import, odj_rect_t frame) {
    odj_view_t *bar = odj_new_progress_bar_view(&frame, ODJ_PROGRESS_BAR_VIEW_NORMAL);
    ana_add_at(import->menu_view, bar, frame.x, frame.y);
    import->screen.progress_view = bar;
    return bar;
}

// Shows `value` in the screen's counter, replacing its label when the number changed (a label's
// text is fixed).
void ana_show_count(add_music_import_t *import, int value) {
    if (value == import->analysis_shown_count && import->screen.stored_label) return;
    if (import->screen.stored_label) odj_menu_view_remove_subview(import->menu_view, import->screen.stored_label);
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    odj_view_t *label = odj_new_label_view(text, ODJ_FONT_18, ODJ_JUSTIFY_CENTER, ana_white);
    import->screen.stored_label = label;
    const bool first = import->analysis_shown_count < 0;
    import->analysis_shown_count = value;
    if (!label) return;
    const odj_point_t at = import->analysis_counter_at;
    // The list's length stays that of the rows, not of the label added after them.
    odj_view_t *scroll = odj_menu_view_state(import->menu_view)->scroll_view;
    odj_point_t size{};
    odj_scroll_view_get_size(scroll, &size);
    ana_add_at(import->menu_view, label, import->analysis_counter_centred ? at.x - label->frame.w / 2 : at.x, at.y);
    if (!first) odj_scroll_view_set_size(scroll, size);
}

void ana_set_progress(add_music_import_t *import, int done, int total) {
    // No songs or playlists show an empty bar.
    if (import->screen.progress_view)
        odj_progress_bar_view_set_val(import->screen.progress_view, total > 0 ? float(done) / float(total) : 0.0f);
}

void ana_clear_screen(add_music_import_t *import) {
    odj_menu_view_remove_all_subviews(import->menu_view);
    import->screen = add_music_screen_t{};
    import->analysis_shown_count = -1;
}

void ana_build_batch_screen(add_music_import_t *import) {
    odj_view_t *menu = import->menu_view;
    ana_clear_screen(import);
    ana_add_spacer(menu, 3);
    char text[16];
    std::snprintf(text, sizeof text, "%d", import->import_count.load());
    odj_view_t *count = odj_new_label_view(text, ODJ_FONT_18, ODJ_JUSTIFY_CENTER, ana_white);
    const float w = count ? count->frame.w : 0;
    const float h = count ? count->frame.h : 0;
    const float bar_x = (w + 6) * 2 + 16;
    const float mid_y = 11 - h / 2;
    ana_add_at(menu, count, bar_x * 3 / 4 - w / 2, mid_y);
    import->screen.count_label = count;
    ana_add_at(menu, odj_new_asset_view(odj_ui_assets[ODJ_UI_ASSET_DJ_NUDGE_ARROW_R], nullptr), bar_x / 2 - 4, 8);
    import->analysis_counter_at = {bar_x / 4, mid_y};
    import->analysis_counter_centred = true;
    ana_show_count(import, 0);
    const float bar_w = ana_screen_w - 4 - bar_x;
    ana_add_bar(import, {bar_x, 6, bar_w > 1 ? bar_w : 1, 10});
    ana_add_cancel(import, bar_x + (bar_w - 12) / 2, 5);
    odj_menu_view_add_padding(menu, 5);
    ana_add_at(menu, odj_new_asset_view_in(ODJ_UI_ASSET_NAR_H_DIV, {0, 0, ana_screen_w, 1}), 0, 0);
    odj_menu_view_add_padding(menu, 4);
}

void ana_build_playlist_screen(add_music_import_t *import) {
    odj_view_t *menu = import->menu_view;
    ana_clear_screen(import);
    ana_add_spacer(menu, 1);
    ana_add_at(menu, odj_new_label_view("Importing Playlists:", ODJ_FONT_6_CAPS, ODJ_JUSTIFY_LEFT, ana_white), 3, 2);
    import->analysis_counter_at = {3, 12};
    import->analysis_counter_centred = false;
    ana_show_count(import, 0);
    ana_add_bar(import, {28, 17, 96, 10});
    ana_add_cancel(import, 70, 16);
}

// The song rows, made on the UI thread once the list thread has handed the list over.
void ana_make_song_rows(add_music_import_t *import) {
    import->analysis_rows_made = true;
    int rows = 0;
    for (odj_library_song_t *song = import->song_head; song && rows < ADD_MUSIC_MAX_SCANNED;
         song = song->next, ++rows) {
        const char *title = song->catalog ? song->catalog->title : "no title";
        odj_view_t *item = odj_new_menu_item(title, ODJ_MENU_ITEM_LAYOUT_SONG_IMPORT);
        if (!item) continue;
        odj_menu_item_state(item)->data.ptr = song;
        odj_menu_view_add_item(import->menu_view, item);
    }
}

void ana_remove_song_row(add_music_import_t *import, odj_library_song_t *song) {
    odj_view_t *item = odj_menu_view_get_item_for_data_ptr(import->menu_view, song);
    if (odj_menu_item_view_state_t *s = odj_menu_item_state(item))
        odj_menu_view_remove_item_at_scroll_index(import->menu_view, s->scroll_index);
}

// The rows of the songs being analysed show their progress.
void ana_mark_running_rows(add_music_import_t *import, const odj_library_song_t *stop) {
    int examined = 0;
    for (odj_library_song_t *song = import->song_head; song && song != stop && examined < DJ_IMPORT_EXAMINED_PER_STEP;
         song = song->next, ++examined) {
        if (song->analysis_state.load() != ODJ_LIBRARY_ANALYSIS_STATE_RUNNING) continue;
        if (odj_menu_item_view_state_t *s =
                odj_menu_item_state(odj_menu_view_get_item_for_data_ptr(import->menu_view, song)))
            s->needs_layout_update = true;
    }
}

// A song whose storing has ended loses its row and is freed.
void ana_drop_stored_song(add_music_import_t *import) {
    odj_library_song_t *song = dj_import_take_stored_song(import);
    if (!song) return;
    ana_remove_song_row(import, song);
    odj_library_free_song_graph(song);
}

void ana_step_songs(add_music_import_t *import) {
    if (!import->analysis_rows_made) ana_make_song_rows(import);
    if (dj_import_songs_left(import)) {
        // Songs that could not be stored are done with too.
        ana_set_progress(import, import->stored_count.load() + import->failed_count, import->import_count.load());
        ana_show_count(import, import->stored_count.load());
        dj_import_fill_slots(import);
        ana_drop_stored_song(import);
        // One song is stored at a time, off this thread; its row goes once it is stored.
        odj_library_song_t *finished = dj_import_can_store(import) ? dj_import_finished_song(import) : nullptr;
        ana_mark_running_rows(import, finished);
        if (!finished) return;
        dj_import_store_song(import, finished);
        // Stored already when there is no store thread.
        ana_drop_stored_song(import);
        return;
    }
    dj_import_end_songs(import);
    ana_build_playlist_screen(import);
}

void ana_step_playlists(add_music_import_t *import) {
    ana_set_progress(import, import->stored_count.load(), import->playlist_count.load());
    if (dj_import_store_next_playlist(import)) ana_show_count(import, import->playlist_progress);
}

}  // namespace

void add_music_start_batch_analyze_ui(add_music_import_t *import) {
    ana_build_batch_screen(import);
    import->analysis_rows_made = false;
    odj_menu_view_set_scroll_index(import->menu_view, 0);
    dj_import_start_batch_analysis(import);
}

void add_music_update_batch_analyze_ui(add_music_import_t *import) {
    switch (import->analysis_step.load(std::memory_order_acquire)) {
    case ADD_MUSIC_STEP_SONGS: ana_step_songs(import); break;
    case ADD_MUSIC_STEP_PLAYLISTS: ana_step_playlists(import); break;
    case ADD_MUSIC_STEP_DONE: import->phase = ADD_MUSIC_PHASE_FINISH; break;
    default: break;  // the list thread is still sorting
    }
}

void add_music_start_single_file_analyze_ui(add_music_import_t *import) {
    odj_view_t *menu = import->menu_view;
    ana_clear_screen(import);
    odj_library_song_t *song = import->song;
    char text[600];
    const odj_library_catalog_t *catalog = song ? song->catalog : nullptr;
    std::snprintf(text, sizeof text, "%s - %s", catalog ? catalog->artist : "", catalog ? catalog->title : "");
    odj_view_t *ticker = odj_new_ticker_view(text, ODJ_FONT_12_CAPS, ODJ_JUSTIFY_LEFT, ana_white);
    if (ticker) {
        ticker->frame.w = 124;
        ticker->frame.h = 16;
    }
    ana_add_at(menu, ticker, 2, 10);
    import->screen.ticker_view = ticker;
    ana_add_bar(import, {10, 32, 108, 10});
    ana_add_spacer(menu, 1);
    ana_add_cancel(import, 59, 31);
    dj_import_start_single_analysis(import);
}

void add_music_update_single_file_analyze_ui(add_music_import_t *import) {
    odj_library_song_t *song = import->song;
    if (!song) {
        import->phase = ADD_MUSIC_PHASE_FINISH;
        return;
    }
    if (import->screen.progress_view)
        odj_progress_bar_view_set_val(import->screen.progress_view,
                                      song->analysis_progress.load(std::memory_order_acquire));
    dj_import_finish_single(import);
}
