// The song editor: its record, its preview deck, its menu and the edits made from the menu.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/samplefmt.h>
}

#include <cstdio>
#include <utility>
#include <vector>

#include "app/dj_ui_state.h"
#include "editors/dj_mark_edit.h"
#include "editors/dj_song_edit.h"
#include "editors/dj_song_edit_state.h"
#include "oxeldj/library/odj_library_cuepoint.h"
#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/library/odj_library_menu_query.h"
#include "oxeldj/signal/deck/odj_deck_manager.h"
#include "oxeldj/signal/deck/odj_deck_song_share.h"
#include "oxeldj/ui/asset/odj_ui_assets.h"
#include "oxeldj/ui/deck/odj_waveform_view.h"
#include "oxeldj/ui/font/odj_font.h"
#include "oxeldj/ui/menu/odj_dialog_view.h"
#include "oxeldj/ui/menu/odj_menu_header_view.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_section_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/menu/odj_text_input_view.h"
#include "oxeldj/ui/toolkit/odj_asset_view.h"
#include "oxeldj/ui/toolkit/odj_label_view.h"
#include "oxeldj/ui/toolkit/odj_modal_view.h"
#include "oxeldj/ui/toolkit/odj_scroll_view.h"
#include "oxeldj/ui/toolkit/odj_view_record.h"
#include "oxeldj/ui/toolkit/odj_view_stack.h"

namespace dj_song_edit {

// Both the modal and the menu are made with this frame. Inside the modal a y of 64 would put the
// menu a whole frame height too low, so new_song_edit_view sets the menu's y to 0.
constexpr odj_rect_t kEditorFrame{0, 64, 128, 64};
constexpr int kEditorTag = 11;
// A preview deck's decode window: wider than a playing deck's, for the editors' zoomed-out views.
constexpr int kPreviewWindowBuffers = 30;
constexpr float kTextItemH = 15;
constexpr odj_rect_t kThumbFrame{12, 27, 115, 9};
// The x and width of kThumbFrame again, for placing the cue items: change one without the other
// and the cue points no longer line up with the waveform.
constexpr float kThumbX = 12, kThumbW = 115;
constexpr float kCueItemY = 24;
constexpr float kAddCueY = 27, kAddCueH = 10;
// Wide enough for "Add BPM" in the small font.
constexpr float kBpmItemY = 40, kBpmItemW = 36;
constexpr uint32_t kWhite = 0xFFFFFFFF;

// The open editor's record, kept in the program's state.
song_edit_view_state &editor() { return dj_state().song_editor; }

// Flushed at once, so the line shows when it is printed even where stdout is buffered.
void say(const char *line) {
    std::fputs(line, stdout);
    std::fflush(stdout);
}

// A song plays when its flags allow and its audio record was found.
bool song_plays(const odj_library_song_t *song) { return odj_library_song_can_play(song) && song->audio; }

// The preview deck goes, and the editor's keep of the graph with it.
void close_editor_record() {
    // Only a playable song has a deck. The manager drops it first, then the editor gives up its
    // own hold on it.
    if (editor().deck) {
        odj_deck_manager_remove_deck(editor().deck);
        odj_deck_let_go(editor().deck);
    }
    odj_deck_song_share_let_go(editor().share);
    // Emptying the record also nulls `modal`: song_edit_open_state then answers null, and the
    // closer hung on the modal finds no match and does not close a second time.
    editor() = {};
}

// Writes the whole graph, not just the field that changed. A failure is only printed; the edit
// stays in the graph in memory and the caller carries on.
void store_song() {
    if (!editor().song) return;
    if (odj_library_store_song_graph(editor().song, odj_library_db()) != ODJ_ERROR_OKAY)
        say("song editor: the song could not be stored\n");
}

// Counts from the top of the root's stack: 1 takes a dialog, a text input or the editor itself, 2
// takes the remove dialog and the editor under it.
void pop_root(int views) { odj_pop_n_subviews_of(odj_root_view(), views, true); }

// ---- leaving -------------------------------------------------------------------------------------
// The browse table the menus list songs from is built from the songs: it is rebuilt once the
// editor has stored its last change, before the menu under it lists them again.
void leave_editor(int views) {
    // Copied out first, because close_editor_record empties the record and the callback runs only
    // at the very end.
    void (*callback)() = editor().callback;
    close_editor_record();
    pop_root(views);
    odj_library_refresh_menu_query_table();
    if (callback) callback();
}

// With no editor open there is nothing to store, and the pop would take some other view, so the
// call ends here.
void editor_back(odj_view_t *) {
    if (!editor().modal) return;
    store_song();
    leave_editor(1);
}

void remove_dialog_exit(odj_view_t *, void *, bool okay) {
    if (!okay) {  // declined: back to the editor
        pop_root(1);
        return;
    }
    // Nothing is stored on this way out, unlike editor_back: a store after the removal would write
    // the deleted graph again. A failed removal is printed and the editor closes all the same.
    if (editor().song && odj_library_delete_song_graph(editor().song, odj_library_db()) != ODJ_HEALTH_STATUS_OKAY)
        say("song editor: the song could not be removed\n");
    leave_editor(2);
}

// ---- the text edits --------------------------------------------------------------------------------
// The catalog's artist or title.
using catalog_text_t = char (odj_library_catalog_t::*)[256];

// The text input's result for the artist or the title (`name` as the printed line calls it).
void text_edit_exit(odj_text_input_view_action_t action, const char *text, const char *name, catalog_text_t field) {
    if (action == ODJ_TEXT_INPUT_ACTION_OKAY) {
        std::printf("%s edit exit okay: %s\n", name, text ? text : "");
        if (editor().song && editor().song->catalog) {
            // sizeof sees the 256-byte array behind the member pointer, so a text longer than 255
            // bytes is cut. A null text is stored as an empty one, which the menu then shows as
            // "No Artist" or "No Title".
            std::snprintf(editor().song->catalog->*field, sizeof(editor().song->catalog->*field), "%s",
                          text ? text : "");
            store_song();
            refresh_song_edit_view();
        }
    } else {
        std::printf("%s edit exit cancel\n", name);
    }
    std::fflush(stdout);
    // Okay and cancel both end by taking the text input off, which uncovers the menu already
    // rebuilt.
    pop_root(1);
}

void artist_edit_exit(odj_text_input_view_action_t action, const char *text) {
    text_edit_exit(action, text, "artist", &odj_library_catalog_t::artist);
}

void title_edit_exit(odj_text_input_view_action_t action, const char *text) {
    say("_song_title_edit_cb\n");
    text_edit_exit(action, text, "name", &odj_library_catalog_t::title);
}

// A null view means it could not be made; the press then has no effect and the editor stays on
// top.
void push_on_root(odj_view_t *view) {
    if (view) odj_push_subview(odj_root_view(), view, true);
}

// ---- the menu's items ------------------------------------------------------------------------------
bool released(const odj_control_event_t *event) { return event->id == ODJ_UI_CONTROL_JOG_RELEASE_0; }

// Hands the input the field's present text and the function that takes its result. A song without
// a catalog record has no field to edit, so nothing opens.
void open_text_edit(odj_control_event_t *event, odj_text_input_callback_t done, catalog_text_t field) {
    if (released(event) && editor().song && editor().song->catalog)
        push_on_root(odj_new_text_input_view(done, editor().song->catalog->*field));
}
void open_artist_edit(odj_view_t *, odj_control_event_t *event) {
    open_text_edit(event, artist_edit_exit, &odj_library_catalog_t::artist);
}
void open_title_edit(odj_view_t *, odj_control_event_t *event) {
    open_text_edit(event, title_edit_exit, &odj_library_catalog_t::title);
}

// Both mark editors call this after a save. The refill reads the tempo from the graph and the cue
// points from the database, so either kind of edit shows. The parameter `editor` hides the
// function of that name in here.
void mark_edited(odj_view_t *editor, odj_library_song_t *song) {
    std::printf("_song_performance_edit_cb: %p %p\n", static_cast<void *>(editor), static_cast<void *>(song));
    refresh_song_edit_view();
}

void open_cuepoint_edit(odj_view_t *item, odj_control_event_t *event) {
    if (!released(event) || !editor().song) return;
    const odj_menu_item_view_state_t *s = odj_menu_item_state(item);
    // One handler serves the add icon and the cue points already there. Only the cue point layout
    // holds an id in `c_val`; any other layout gives null, which asks for a new cue point. The id
    // points into the item, so it is good no longer than the item is.
    const char *id = s && s->layout == ODJ_MENU_ITEM_LAYOUT_CUEPOINT ? s->data.c_val : nullptr;
    push_on_root(new_cuepoint_edit_view(editor().song, id, editor().deck, mark_edited));
}

void open_beatgrid_edit(odj_view_t *, odj_control_event_t *event) {
    // The tempo and the grid belong to the performance record, so a song without one opens
    // nothing.
    if (!released(event) || !editor().song || !editor().song->performance) return;
    push_on_root(new_beatgrid_edit_view(editor().song, editor().deck, mark_edited));
}

void open_key_menu(odj_view_t *, odj_control_event_t *event) {
    if (released(event)) push_on_root(new_song_edit_key_menu());
}

// Nothing is removed here: the dialog's answer goes to remove_dialog_exit, which counts on the
// dialog lying directly over the editor.
void open_remove_dialog(odj_view_t *, odj_control_event_t *event) {
    if (!released(event)) return;
    odj_view_t *dialog =
        odj_new_dialog_view(ODJ_DIALOG_VIEW_TYPE_OKAY_CANCEL, "Confirm", "Remove song from Library", "and Playlists?");
    if (!dialog) return;
    odj_dialog_view_state(dialog)->handle_dialog_exit = remove_dialog_exit;
    push_on_root(dialog);
}

// A null item is skipped, so a maker's result can be passed straight in and one row that fails
// leaves the others standing. Rows that only show something pass a null handler.
odj_view_t *add_item(odj_view_t *menu, odj_view_t *item, odj_view_event_fn handler) {
    if (!item) return nullptr;
    item->handle_control_event = handler;
    odj_menu_view_add_item(menu, item);
    return item;
}

// Lets null through, so it can stand between a maker and add_item.
odj_view_t *placed(odj_view_t *view, odj_rect_t frame) {
    if (view) view->frame = frame;
    return view;
}

// A row of a title and a text value, shown only (`inert`) or selectable.
void add_value_row(odj_view_t *menu, const char *title, const char *value, odj_view_event_fn handler = nullptr) {
    odj_view_t *item =
        odj_new_data_menu_item(title, handler ? ODJ_MENU_ITEM_LAYOUT_DATA_R : ODJ_MENU_ITEM_LAYOUT_INERT_DATA,
                               ODJ_MENU_ITEM_DATA_TYPE_CHAR, "", "");
    // The item is made with an empty value and filled here, where snprintf cuts the value to the
    // size of the item's own buffer.
    if (odj_menu_item_view_state_t *s = odj_menu_item_state(item))
        std::snprintf(s->data.c_val, sizeof s->data.c_val, "%s", value);
    add_item(menu, item, handler);
}

// An empty text counts as missing. The result is one of the two pointers, not a copy, so it lives
// only as long as what was passed.
const char *text_or(const char *text, const char *none) { return text && *text ? text : none; }

// The height of what the menu's scroll view holds so far, or 0 when the menu has no state.
float content_height(odj_view_t *menu) {
    odj_point_t size{};
    if (const odj_menu_view_state_t *m = odj_menu_view_state(menu)) odj_scroll_view_get_size(m->scroll_view, &size);
    return size.y;
}

void add_waveform_rows(odj_view_t *menu, odj_library_song_t *song) {
    if (odj_view_t *thumb = odj_new_thumb_waveform_view(&kThumbFrame, song)) odj_menu_view_add_item(menu, thumb);
    odj_view_t *add_cue = odj_new_asset_menu_item(ODJ_UI_ASSET_ADD_CUEPOINT, ODJ_UI_ASSET_ADD_CUEPOINT_HI, false);
    // The icon's width is kThumbX - 1 = 11, so it covers columns 0 to 10 and leaves column 11 free
    // before the thumbnail at 12.
    add_item(menu, placed(add_cue, {0, kAddCueY, kThumbX - 1, kAddCueH}), open_cuepoint_edit);
    // fill_menu comes here only when song_plays has found an audio record, so the 0 is just a
    // guard.
    const int64_t length = song->audio ? song->audio->duration_pcm : 0;
    if (song->performance) {
        for (odj_library_cuepoint_t *cue : odj_library_fetch_cuepoints_for_song(song, odj_library_db())) {
            if (!cue) continue;
            odj_view_t *item = odj_new_cuepoint_menu_item(cue->name, cue->entity_id);
            // The cue's sample and the song's length give its x along the thumbnail; its y of 24
            // is 3 above the thumbnail's top at 27.
            if (item) item->frame = {odj_thumb_waveform_x(kThumbX, kThumbW, cue->sample, length), kCueItemY, 0, 0};
            add_item(menu, item, open_cuepoint_edit);
            // The fetched records are this loop's to free, and each goes only after its item has
            // been made and placed from it.
            odj_library_free_cuepoint_dto(cue);
        }
    }
    char bpm[32] = "Add BPM";
    // A tempo of 0 or less counts as none and leaves "Add BPM" standing. Otherwise one decimal is
    // shown: 127.96 reads "128.0". The item opens the same editor in both cases.
    if (song->performance && song->performance->bpm > 0)
        std::snprintf(bpm, sizeof bpm, "%1.1f", double(song->performance->bpm));
    add_item(menu, placed(odj_new_menu_item(bpm, ODJ_MENU_ITEM_LAYOUT_BASIC_L), {0, kBpmItemY, kBpmItemW, 0}),
             open_beatgrid_edit);
}

void add_unplayable_rows(odj_view_t *menu) {
    odj_menu_view_add_padding(menu, 10);
    // Measured after the padding is added, so the alert row starts below it. The two icons share
    // this y, and the label between them sits one higher.
    const float y = content_height(menu);
    const auto &alert = odj_ui_assets[ODJ_UI_ASSET_ALERT];
    odj_view_t *label = odj_new_label_view("Song Can't Be Played.", ODJ_FONT_6, ODJ_JUSTIFY_RIGHT, kWhite);
    if (label) label->frame = {31, y - 1, label->frame.w, label->frame.h};
    for (odj_view_t *view :
         {odj_new_asset_view_at(alert, nullptr, {21, y}), label, odj_new_asset_view_at(alert, nullptr, {103, y})})
        if (view) odj_menu_view_add_item(menu, view);
    odj_menu_view_add_padding(menu, 8);
}

const char *channel_layout(int channels) { return channels == 2 ? "Stereo" : channels == 1 ? "Mono" : "Multi-channel"; }

// Also runs for a song whose audio record was not found: the rows still appear, with a blank path
// and "Unknown" as the codec.
void add_file_rows(odj_view_t *menu, const odj_library_audio_t *audio) {
    odj_menu_view_add_padding(menu, 4);
    odj_menu_view_add_section(menu, odj_new_menu_section("File Info"));
    add_item(menu, odj_new_menu_item(audio ? audio->filepath : "", ODJ_MENU_ITEM_LAYOUT_INERT), nullptr);
    char text[64];
    // The library keeps FFmpeg's enum values as plain numbers. One that FFmpeg does not know gives
    // null here and leaves the format's name empty; the codec lookup below works the same way.
    const char *format = audio ? av_get_sample_fmt_name(AVSampleFormat(audio->av_sample_format)) : nullptr;
    std::snprintf(text, sizeof text, "%s   %s", channel_layout(audio ? audio->av_channel_count : 0),
                  format ? format : "");
    add_value_row(menu, "Format", text);
    std::snprintf(text, sizeof text, "%d", audio ? audio->av_sample_rate : 0);
    add_value_row(menu, "Sample Rate", text);
    const AVCodecDescriptor *codec = audio ? avcodec_descriptor_get(AVCodecID(audio->av_codec_id)) : nullptr;
    add_value_row(menu, "Codec", codec && codec->name ? codec->name : "Unknown");
    odj_menu_view_add_padding(menu, 4);
}

// True as soon as one of the flags is set, so several causes can share one message.
bool has_any_flag(const odj_library_song_t *song, std::initializer_list<int> flags) {
    for (int flag : flags)
        if (odj_library_song_has_error_flag(song, flag)) return true;
    return false;
}

void add_error_rows(odj_view_t *menu, const odj_library_song_t *song) {
    // `has_error` decides alone whether the section appears. Below it, each message is shown at
    // most once however many of its flags are set, and flags outside both lists add no row.
    if (!song->has_error) return;
    odj_menu_view_add_section(menu, odj_new_menu_section("Errors:"));
    if (has_any_flag(song, {ODJ_LIBRARY_SONG_ERROR_FLAG_BAD_FORMAT, ODJ_LIBRARY_SONG_ERROR_FLAG_BAD_ENCODING,
                            ODJ_LIBRARY_SONG_ERROR_FLAG_DECODE_FAILED}))
        add_item(menu, odj_new_menu_item("Unplayable Format", ODJ_MENU_ITEM_LAYOUT_INERT), nullptr);
    if (has_any_flag(song, {ODJ_LIBRARY_SONG_ERROR_FLAG_COPY_FAILED, ODJ_LIBRARY_SONG_ERROR_FLAG_FILE_MISSING,
                            ODJ_LIBRARY_SONG_ERROR_FLAG_FILE_NOACCESS}))
        add_item(menu, odj_new_menu_item("File Can't Be Opened", ODJ_MENU_ITEM_LAYOUT_INERT), nullptr);
    odj_menu_view_add_padding(menu, 4);
}

// Only appends, from top to bottom, so the menu must hold no rows when it is called. The song must
// not be null, but its catalog, performance and audio records may be.
void fill_menu(odj_view_t *menu, odj_library_song_t *song) {
    const odj_library_catalog_t *catalog = song->catalog;
    const odj_library_performance_t *performance = song->performance;
    add_item(menu,
             placed(odj_new_menu_item(text_or(catalog ? catalog->artist : nullptr, "No Artist"),
                                      ODJ_MENU_ITEM_LAYOUT_BASIC_MED_L_EDIT),
                    {0, 0, 0, kTextItemH}),
             open_artist_edit);
    add_item(menu,
             odj_new_menu_item(text_or(catalog ? catalog->title : nullptr, "No Title"),
                               ODJ_MENU_ITEM_LAYOUT_BASIC_MED_L_EDIT),
             open_title_edit);
    if (song_plays(song))
        add_waveform_rows(menu, song);
    else
        add_unplayable_rows(menu);

    odj_menu_view_add_padding(menu, 4);
    const int key = performance ? int(performance->key) : ODJ_LIBRARY_KEY_NONE;
    // The stored key is checked before it indexes the name table: a value such as -1, or one at or
    // past the count, shows the first name instead of reading outside the table.
    add_value_row(menu, "Key", odj_library_key_name[key >= 0 && key < ODJ_LIBRARY_KEY_COUNT ? key : 0], open_key_menu);
    add_value_row(menu, "Genre", text_or(catalog ? catalog->genre : nullptr, "None"));
    add_value_row(menu, "Label", text_or(catalog ? catalog->label : nullptr, "None"));
    char year[16] = "None";
    // A year of 0 means none was recorded, and the row keeps "None".
    if (catalog && catalog->year != 0) std::snprintf(year, sizeof year, "%d", catalog->year);
    add_value_row(menu, "Release Date", year);
    add_file_rows(menu, song->audio);
    add_error_rows(menu, song);
    // Added last and for every song, so one that cannot be played can still be removed.
    add_item(menu, odj_new_menu_item("Remove Song", ODJ_MENU_ITEM_LAYOUT_BASIC_L), open_remove_dialog);
}

// Hung on the editor's modal, for when it goes some other way than its own back (the whole tree
// torn down): the record no longer names it.
struct editor_closer_t {
    // Null until new_song_edit_view sets it, and a closer without a modal does nothing.
    odj_view_t *modal = nullptr;
    editor_closer_t() = default;
    // A copy would close the record as soon as the copy was destroyed, with the modal still up.
    editor_closer_t(const editor_closer_t &) = delete;
    editor_closer_t &operator=(const editor_closer_t &) = delete;
    ~editor_closer_t() {
        // The comparison matters: after leave_editor the record is already empty, and once another
        // editor has opened it names that one's modal. In both cases the old modal goes without
        // touching the record.
        if (modal && modal == editor().modal) close_editor_record();
    }
};

}  // namespace dj_song_edit

song_edit_view_state *song_edit_open_state() {
    // The record itself exists all the time, so its address says nothing; `modal` is what marks an
    // editor as open.
    return dj_song_edit::editor().modal ? &dj_song_edit::editor() : nullptr;
}

void refresh_song_edit_view() {
    using namespace dj_song_edit;
    if (!editor().menu || !editor().song) return;
    // Emptied first because fill_menu only adds: without this every row would appear twice. Item
    // pointers kept from before the refresh must not be used after it.
    odj_menu_view_remove_all_subviews(editor().menu);
    fill_menu(editor().menu, editor().song);
}

odj_view_t *new_song_edit_view(const char *song_id, odj_deck_station_t station, void (*callback)()) {
    using namespace dj_song_edit;
    // A null id is treated like an unknown song: no graph, a printed line and a null result.
    odj_library_song_graph_ptr song(song_id ? odj_library_fetch_edit_song_graph(song_id, odj_library_db()) : nullptr);
    if (!song) {
        say("edit song error\n");
        return nullptr;
    }
    odj_view_ptr modal(odj_new_modal_view(&kEditorFrame));
    // Each step runs only if the one before it succeeded, so the single test of `share` below
    // covers the modal, the menu and the share. If the menu fails, `song` still owns the graph and
    // frees it.
    odj_view_t *menu = modal ? odj_new_menu_view(ODJ_VERTICAL, &kEditorFrame) : nullptr;
    odj_deck_song_share_t *share = menu ? odj_deck_song_share_new(std::move(song)) : nullptr;
    // These failures return before the record is touched, so an editor that is already open keeps
    // its deck and its song.
    if (!share) {
        // The menu is not in the modal yet, so it has to be freed by hand; the modal goes with its
        // own pointer.
        if (menu) odj_free_view(menu);
        return nullptr;
    }
    // A second editor cannot be open under this one; one left open is closed first.
    if (editor().modal) close_editor_record();

    modal->tag = kEditorTag;
    modal->map =
        station == ODJ_DECK_STATION_1 ? ODJ_CONTROL_MAP_STATION_1_EDIT_SONG : ODJ_CONTROL_MAP_STATION_2_EDIT_SONG;
    menu->map = modal->map;
    odj_add_subview(modal.get(), menu);
    menu->frame.y = 0;  // it rides on the modal, which brings it in
    const char *title = share->song->catalog ? share->song->catalog->title : nullptr;
    if (odj_view_t *header =
            odj_new_menu_header("Song", title, ODJ_MENU_HEADER_STYLE_NORMAL, ODJ_MENU_HEADER_BACK_STYLE_BACK)) {
        odj_menu_header_state(header)->handle_back = editor_back;
        odj_menu_view_add_header(menu, header);
    }

    // Filled only after any earlier record was closed, since closing empties it. The menu's
    // handlers find the song and the deck here, not through their items.
    editor().share = share;
    // A plain pointer into the share, good while the editor keeps the share; close_editor_record
    // drops the two together.
    editor().song = share->song.get();
    editor().modal = modal.get();
    editor().menu = menu;
    editor().callback = callback;
    // A playable song plays at `station` while the editor is open, in place of the deck there.
    if (song_plays(editor().song))
        editor().deck = odj_deck_manager_add_preview_deck(share, station, kPreviewWindowBuffers);
    // Hung once the record names this modal, so that the closer's comparison can match.
    if (editor_closer_t *closer = odj_view_hang_record<editor_closer_t>(modal.get())) closer->modal = modal.get();
    fill_menu(menu, editor().song);
    // Ownership passes to the caller here; until this line a return would have freed the modal.
    return modal.release();
}
