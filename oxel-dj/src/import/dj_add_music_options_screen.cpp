// The import options screens: the batch options after a scan (songs with errors, songs that exist
// already, playlists whose names exist, and the sources of cue points, BPM and key, gated by the
// free space of the music partition) and the single-file options. UI thread only.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <span>
#include <string>

#include "app/dj_ui_state.h"
#include "import/dj_add_music_import.h"
#include "import/dj_import_probe.h"
#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/library/odj_library_key.h"
#include "oxeldj/library/odj_library_menu_query.h"
#include "oxeldj/system/odj_fs.h"
#include "oxeldj/ui/asset/odj_ui_assets.h"
#include "oxeldj/ui/font/odj_font.h"
#include "oxeldj/ui/menu/odj_menu_item_layouts.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/toolkit/odj_asset_view.h"
#include "oxeldj/ui/toolkit/odj_label_view.h"
#include "oxeldj/ui/toolkit/odj_ticker_view.h"

namespace {

// White is for texts on the plain screen, black for those on the filled bar of the highlighted
// row.
constexpr uint32_t opts_white = 0xFFFFFFFF;
constexpr uint32_t opts_black = 0xFF000000;
constexpr float opts_screen_w = 128;
// Views moved here are past the display's right edge.
constexpr float opts_hidden_x = opts_screen_w;
// The width of 128 - 4 = 124 leaves 2 free on either side of the row.
constexpr odj_rect_t opts_begin_frame{2, 3, opts_screen_w - 4, 20};
// The line starts out of sight; opts_update_space moves it to x = 1 when the import does not fit,
// where its width of 126 leaves 1 free on either side.
constexpr odj_rect_t opts_space_frame{opts_hidden_x, 11, opts_screen_w - 2, 7};
constexpr float opts_begin_text_gap = 3;
// Where the texts of "Begin Import" sit in the row. The large count's letters fill rows 6 to 17; a
// small text on its line sits within them, and two small lines beside it match its top and its
// bottom. "START" takes rows 1 to 5, level with the caption beside the row, above every count.
constexpr float opts_counts_x = 2;
constexpr float opts_count_y = 4;
constexpr float opts_word_y = 9;
constexpr float opts_upper_line_y = 4;
constexpr float opts_lower_line_y = 11;
constexpr float opts_start_y = -1;
constexpr float opts_start_margin = 2;
// Megabytes are decimal here: 1,500,000 bytes show as 1.5MB.
constexpr double opts_bytes_per_mb = 1000000.0;

// ---- options: values, labels, cycles ---------------------------------------------------------------

enum class opts_kind_t : int32_t { errors, existing, playlists, cuepoints, bpm, key };

// The text an option row shows for one value of its field.
struct opts_label_t {
    int value;
    const char *label;
};
// One move of an option's cycle. The table alone sets the order in which a row runs through its
// values, and a value may have a way out without any way in.
struct opts_step_t {
    int from;
    int to;
};

// The field is skip_errors, so 1 leaves the songs with errors out and 0 brings them in.
constexpr opts_label_t opts_error_labels[] = {{1, "Skip"}, {0, "Import"}};
constexpr opts_label_t opts_existing_labels[] = {{ADD_MUSIC_EXISTING_OVERWRITE, "Overwrite"},
                                                 {ADD_MUSIC_EXISTING_CREATE_NEW, "Create New"},
                                                 {ADD_MUSIC_EXISTING_MERGE, "Merge"},
                                                 {ADD_MUSIC_EXISTING_SKIP, "Skip"}};
constexpr opts_label_t opts_playlist_labels[] = {{ADD_MUSIC_PLAYLIST_SKIP_EXISTING, "Skip Existing"},
                                                 {ADD_MUSIC_PLAYLIST_UPDATE_EXISTING, "Update Existing"},
                                                 {ADD_MUSIC_PLAYLIST_CREATE_NEW, "Create New"}};
constexpr opts_label_t opts_cuepoint_labels[] = {
    {ADD_MUSIC_SOURCE_MERGE, "Merge"}, {ADD_MUSIC_SOURCE_FILE, "XML"}, {ADD_MUSIC_SOURCE_LIBRARY, "Library"}};
// A collection's own values are its XML; a folder's are the files' tags.
constexpr opts_label_t opts_collection_source_labels[] = {{ADD_MUSIC_SOURCE_FILE, "XML"},
                                                          {ADD_MUSIC_SOURCE_LIBRARY, "Library"},
                                                          {ADD_MUSIC_SOURCE_ID3, "ID3 Tag"},
                                                          {ADD_MUSIC_SOURCE_ANALYZE, "Analyze (Not Avail.)"}};
constexpr opts_label_t opts_tag_source_labels[] = {{ADD_MUSIC_SOURCE_FILE, "ID3 Tag"},
                                                   {ADD_MUSIC_SOURCE_LIBRARY, "Library"},
                                                   {ADD_MUSIC_SOURCE_ID3, "ID3 Tag"},
                                                   {ADD_MUSIC_SOURCE_ANALYZE, "Analyze (Not Avail.)"}};

constexpr opts_step_t opts_error_steps[] = {{1, 0}, {0, 1}};
constexpr opts_step_t opts_existing_steps[] = {{ADD_MUSIC_EXISTING_OVERWRITE, ADD_MUSIC_EXISTING_CREATE_NEW},
                                               {ADD_MUSIC_EXISTING_CREATE_NEW, ADD_MUSIC_EXISTING_MERGE},
                                               {ADD_MUSIC_EXISTING_MERGE, ADD_MUSIC_EXISTING_SKIP},
                                               {ADD_MUSIC_EXISTING_SKIP, ADD_MUSIC_EXISTING_OVERWRITE}};
constexpr opts_step_t opts_playlist_steps[] = {{ADD_MUSIC_PLAYLIST_SKIP_EXISTING, ADD_MUSIC_PLAYLIST_UPDATE_EXISTING},
                                               {ADD_MUSIC_PLAYLIST_UPDATE_EXISTING, ADD_MUSIC_PLAYLIST_CREATE_NEW},
                                               {ADD_MUSIC_PLAYLIST_CREATE_NEW, ADD_MUSIC_PLAYLIST_SKIP_EXISTING}};
// Only a collection brings cue points to merge with the library's.
constexpr opts_step_t opts_collection_cuepoint_steps[] = {{ADD_MUSIC_SOURCE_MERGE, ADD_MUSIC_SOURCE_FILE},
                                                          {ADD_MUSIC_SOURCE_FILE, ADD_MUSIC_SOURCE_LIBRARY},
                                                          {ADD_MUSIC_SOURCE_LIBRARY, ADD_MUSIC_SOURCE_MERGE}};
// MERGE has a way out but none back: a folder import that stands there goes to FILE on the first
// step and from then on alternates between FILE and LIBRARY.
constexpr opts_step_t opts_folder_cuepoint_steps[] = {{ADD_MUSIC_SOURCE_MERGE, ADD_MUSIC_SOURCE_FILE},
                                                      {ADD_MUSIC_SOURCE_FILE, ADD_MUSIC_SOURCE_LIBRARY},
                                                      {ADD_MUSIC_SOURCE_LIBRARY, ADD_MUSIC_SOURCE_FILE}};
// ADD_MUSIC_SOURCE_ID3 has a label but no step, so it can be shown as a starting value and is not
// reached again by stepping.
constexpr opts_step_t opts_source_steps[] = {{ADD_MUSIC_SOURCE_FILE, ADD_MUSIC_SOURCE_LIBRARY},
                                             {ADD_MUSIC_SOURCE_LIBRARY, ADD_MUSIC_SOURCE_ANALYZE},
                                             {ADD_MUSIC_SOURCE_ANALYZE, ADD_MUSIC_SOURCE_FILE}};
// A single file offers the library's values only when the library holds the song.
constexpr opts_step_t opts_new_song_source_steps[] = {{ADD_MUSIC_SOURCE_FILE, ADD_MUSIC_SOURCE_ANALYZE},
                                                      {ADD_MUSIC_SOURCE_LIBRARY, ADD_MUSIC_SOURCE_ANALYZE},
                                                      {ADD_MUSIC_SOURCE_ANALYZE, ADD_MUSIC_SOURCE_FILE}};

// A value without a label gives an empty text and never null, so the result can go straight into a
// "%s".
const char *opts_label_of(std::span<const opts_label_t> labels, int value) {
    for (const opts_label_t &l : labels)
        if (l.value == value) return l.label;
    return "";
}

// The value after `value`; a value off the cycle starts it again at its first step.
int opts_step_of(std::span<const opts_step_t> steps, int value) {
    for (const opts_step_t &s : steps)
        if (s.from == value) return s.to;
    // For example, ADD_MUSIC_SOURCE_ID3 is not in opts_source_steps, so it steps to
    // ADD_MUSIC_SOURCE_FILE, the table's first `from`. The table must not be empty; opts_steps has
    // a filled one for each kind.
    return steps.front().from;
}

bool opts_is_single(const add_music_import_t *import) {
    return import->import_type == ODJ_LIBRARY_IMPORT_TYPE_AUDIO_FILE;
}
bool opts_is_collection(const add_music_import_t *import) {
    return import->import_type == ODJ_LIBRARY_IMPORT_TYPE_LIBRARY_FILE;
}
// Whether the library already holds the song of a single-file import. False while no song has been
// read.
bool opts_song_matches(const add_music_import_t *import) {
    return import->song && import->song->import_context.can_merge;
}

// Gives the address of the field, so that one handler can read and step whichever option a row
// stands for. The callers use the result unchecked: the kind has to be one of the enum's, as
// opts_add_option stores it in the row.
int *opts_field(add_music_import_t *import, opts_kind_t kind) {
    switch (kind) {
    case opts_kind_t::errors: return &import->skip_errors;
    case opts_kind_t::existing: return &import->existing_option;
    case opts_kind_t::playlists: return &import->playlist_option;
    case opts_kind_t::cuepoints: return &import->cuepoint_source;
    case opts_kind_t::bpm: return &import->bpm_source;
    case opts_kind_t::key: return &import->key_source;
    }
    return nullptr;
}

// The address of the slot, so that opts_add_option can fill it. The slot itself is null while the
// screen has no row for the option.
odj_view_t **opts_item_slot(add_music_screen_t &screen, opts_kind_t kind) {
    switch (kind) {
    case opts_kind_t::errors: return &screen.errors_option;
    case opts_kind_t::existing: return &screen.existing_option;
    case opts_kind_t::playlists: return &screen.playlists_option;
    case opts_kind_t::cuepoints: return &screen.cuepoint_option;
    case opts_kind_t::bpm: return &screen.bpm_option;
    case opts_kind_t::key: return &screen.key_option;
    }
    return nullptr;
}

// The choice of table matters for BPM and key alone: the same stored value reads "XML" for a
// collection and "ID3 Tag" for files.
std::span<const opts_label_t> opts_labels(const add_music_import_t *import, opts_kind_t kind) {
    switch (kind) {
    case opts_kind_t::errors: return opts_error_labels;
    case opts_kind_t::existing: return opts_existing_labels;
    case opts_kind_t::playlists: return opts_playlist_labels;
    case opts_kind_t::cuepoints: return opts_cuepoint_labels;
    case opts_kind_t::bpm:
    case opts_kind_t::key:
        return opts_is_collection(import) ? std::span<const opts_label_t>(opts_collection_source_labels)
                                          : std::span<const opts_label_t>(opts_tag_source_labels);
    }
    return {};
}

std::span<const opts_step_t> opts_steps(const add_music_import_t *import, opts_kind_t kind) {
    switch (kind) {
    case opts_kind_t::errors: return opts_error_steps;
    case opts_kind_t::existing: return opts_existing_steps;
    case opts_kind_t::playlists: return opts_playlist_steps;
    case opts_kind_t::cuepoints:
        return opts_is_collection(import) ? std::span<const opts_step_t>(opts_collection_cuepoint_steps)
                                          : std::span<const opts_step_t>(opts_folder_cuepoint_steps);
    case opts_kind_t::bpm:
    case opts_kind_t::key:
        // A batch keeps the library on the cycle, since it can mix known and new songs; only a
        // single file can be asked whether its song matches.
        if (!opts_is_single(import) || opts_song_matches(import)) return opts_source_steps;
        return opts_new_song_source_steps;
    }
    return {};
}

// _update_options_ui goes through this list, so a kind left out of it would keep its old label
// after a change.
constexpr opts_kind_t opts_all_kinds[] = {opts_kind_t::errors,    opts_kind_t::existing, opts_kind_t::playlists,
                                          opts_kind_t::cuepoints, opts_kind_t::bpm,      opts_kind_t::key};

// ---- free space ------------------------------------------------------------------------------------

int64_t opts_free_bytes() {
    const int64_t forced = dj_state().free_space_for_test.load(std::memory_order_relaxed);
    // Zero counts as a forced value, so a test can play a full partition; only a negative number
    // asks the real one.
    if (forced >= 0) return forced;
    const uint64_t available = odj_fs_media_space();
    // Capped before the cast, as a count above INT64_MAX would otherwise turn negative and make
    // every import look too large.
    return int64_t(std::min<uint64_t>(available, uint64_t(INT64_MAX)));
}

bool opts_import_fits(const add_music_import_t *import, int64_t free_bytes) {
    // Strictly less: an import that needs exactly the free bytes does not fit, and on a full
    // partition not even one that needs 0 bytes does.
    return import->needed_bytes < free_bytes;
}

// ---- pieces ----------------------------------------------------------------------------------------

// The menu places a part with a zero coordinate after the others; these parts have their own.
odj_view_t *opts_add_at(odj_view_t *menu, odj_view_t *part, float x, float y) {
    // Null goes back to the caller, which can store the result in its screen slot without a check
    // of its own.
    if (!part) return nullptr;
    // The position is set before the part is added, because the menu looks at the coordinates when
    // it places the part.
    part->frame.x = x;
    part->frame.y = y;
    odj_menu_view_add_item(menu, part);
    return part;
}

odj_view_t *opts_add_label(odj_view_t *menu, const char *text, odj_font_t font, float x, float y) {
    return opts_add_at(menu, odj_new_label_view(text, font, ODJ_JUSTIFY_LEFT, opts_white), x, y);
}

// The divider takes 8 of the menu's height: 3 above, the line's 1, and 4 below.
void opts_add_separator(odj_view_t *menu) {
    odj_menu_view_add_padding(menu, 3);
    odj_menu_view_add_item(menu, odj_new_asset_view_in(ODJ_UI_ASSET_WIDE_H_DIV, {0, 0, opts_screen_w, 1}));
    odj_menu_view_add_padding(menu, 4);
}

// A text of the "Begin Import" row, made before it is placed so that the row can be arranged by
// the texts' measured widths.
odj_view_ptr opts_new_text(const char *text, odj_font_t font, uint32_t colour) {
    return odj_view_ptr(odj_new_label_view(text, font, ODJ_JUSTIFY_LEFT, colour));
}

// Places `label` in `look` at (x, y), cut at `right` (a long text is not drawn over what follows
// it); null when nothing of it fits.
odj_view_t *opts_put(odj_view_t *look, odj_view_ptr label, float x, float y, float right) {
    // A label turned away here is freed with the owning pointer, so callers need no clean-up.
    if (!look || !label || x >= right) return nullptr;
    // From here on the label belongs to the view tree it is added to.
    odj_view_t *view = label.release();
    view->frame.x = x;
    view->frame.y = y;
    // With x = 100 and right = 110, a label 20 wide is cut to 10. The check above has ruled out x
    // >= right, so the remaining width stays above zero.
    view->frame.w = std::min(view->frame.w, right - x);
    odj_add_subview(look, view);
    return view;
}

odj_view_t *opts_place_label(odj_view_t *look, const char *text, odj_font_t font, uint32_t colour, float x, float y,
                             float right) {
    return opts_put(look, opts_new_text(text, font, colour), x, y, right);
}

// Makes a label only to read the width the font gives it; it is freed on return, and its colour
// plays no part.
float opts_label_w(const char *text, odj_font_t font) {
    odj_view_ptr label = opts_new_text(text, font, opts_white);
    return label ? label->frame.w : 0;
}

// The width of the filled bar's body in a row `w` wide: the texts of both looks stay within it, so
// that selecting the row changes their colour and nothing else.
float opts_bar_body_w(float w) { return std::max(w - float(odj_ui_assets[ODJ_UI_ASSET_BIG_ACTION_R].w), 0.0f); }

// The filled bar of the highlighted "Begin Import" with "START" in its top right corner, on the
// line of the caption the row has on its left: the counts or the song below keep the bar's width,
// however long they are.
void opts_add_start_bar(odj_view_t *look, float w) {
    if (!look) return;
    // The body runs from 0 to body_w and the cap takes the rest of the width, so the two pieces
    // meet without a gap.
    const float body_w = opts_bar_body_w(w);
    if (odj_view_t *body = odj_new_asset_view_in(ODJ_UI_ASSET_BIG_ACTION_L, {0, 0, body_w, opts_begin_frame.h}))
        odj_add_subview(look, body);
    if (odj_view_t *cap = odj_new_asset_view_in(ODJ_UI_ASSET_BIG_ACTION_R, {body_w, 0, w - body_w, opts_begin_frame.h}))
        odj_add_subview(look, cap);
    // Sets the word against the right end of the body: with a body 110 wide and "START" 20 wide,
    // it begins at 110 - 20 - 2 = 88.
    const float start_x = body_w - opts_label_w("START", ODJ_FONT_6) - opts_start_margin;
    opts_place_label(look, "START", ODJ_FONT_6, opts_black, start_x, opts_start_y, body_w);
}

// "<count> SONGS" and, when the collection brought playlists, "<count> PLAYLISTS", within `room`.
// On one line while they fit it; otherwise the playlists go under "SONGS", in the small font beside
// the large song count, which keeps any count a collection brings whole.
void opts_add_counts(odj_view_t *look, const add_music_import_t *import, uint32_t colour, float room) {
    // 16 bytes hold any 32-bit int: the longest takes 11 characters and the closing zero.
    char songs[16], playlists[16];
    std::snprintf(songs, sizeof songs, "%d", import->import_count.load());
    std::snprintf(playlists, sizeof playlists, "%d", import->playlist_count.load());
    odj_view_ptr count = opts_new_text(songs, ODJ_FONT_12_CAPS, colour);
    odj_view_ptr songs_word = opts_new_text("SONGS", ODJ_FONT_6, colour);
    // The positions come from the measured widths, so both texts are needed before the first one
    // is placed.
    if (!count || !songs_word) return;
    const float gap = opts_begin_text_gap;
    // A count 30 wide puts "SONGS" at 2 + 30 + 3 = 35.
    const float word_x = opts_counts_x + count->frame.w + gap;
    // The count's width had to be read before this line: the move hands the label over and leaves
    // `count` empty.
    opts_put(look, std::move(count), opts_counts_x, opts_count_y, room);
    if (import->playlist_count.load() <= 0) {
        opts_put(look, std::move(songs_word), word_x, opts_word_y, room);
        return;
    }
    odj_view_ptr lists = opts_new_text(playlists, ODJ_FONT_12_CAPS, colour);
    odj_view_ptr lists_word = opts_new_text("PLAYLISTS", ODJ_FONT_6, colour);
    if (!lists || !lists_word) return;
    const float lists_x = word_x + songs_word->frame.w + gap;
    const float lists_word_x = lists_x + lists->frame.w + gap;
    // Take room = 110, word_x = 35, "SONGS" 20 wide and "PLAYLISTS" 34 wide. A playlist count 14
    // wide starts at 58, its word at 75 and ends at 109, which fits. A count 22 wide moves the
    // word to 83 and its end to 117, so the two-line form is used.
    if (lists_word_x + lists_word->frame.w <= room) {
        opts_put(look, std::move(songs_word), word_x, opts_word_y, room);
        opts_put(look, std::move(lists), lists_x, opts_count_y, room);
        opts_put(look, std::move(lists_word), lists_word_x, opts_word_y, room);
        return;
    }
    // The large label served only for measuring; the assignment frees it and puts the small one in
    // its place. "PLAYLISTS" is in the small font already and is used as it is.
    lists = opts_new_text(playlists, ODJ_FONT_6, colour);
    if (!lists) return;
    // Worked out again, because the small count is not as wide as the one measured before.
    const float under_word_x = word_x + lists->frame.w + gap;
    opts_put(look, std::move(songs_word), word_x, opts_upper_line_y, room);
    opts_put(look, std::move(lists), word_x, opts_lower_line_y, room);
    opts_put(look, std::move(lists_word), under_word_x, opts_lower_line_y, room);
}

// The rows keep their import in data.ptr. It has to be stored as an add_music_import_t pointer,
// since the cast from void pointer cannot adjust or check it.
add_music_import_t *opts_import_of(odj_view_t *item) {
    const odj_menu_item_view_state_t *s = odj_menu_item_state(item);
    return s ? static_cast<add_music_import_t *>(s->data.ptr) : nullptr;
}

// Lays out the batch's row in both looks at once. They get the same `room`, so the counts stand at
// the same places in white and in black.
void opts_batch_begin_layout(odj_view_t *item) {
    odj_menu_item_view_state_t *s = odj_menu_item_state(item);
    const add_music_import_t *import = opts_import_of(item);
    item->frame.h = opts_begin_frame.h;
    odj_menu_item_prepare_looks(item);
    if (import) {
        const float room = opts_bar_body_w(item->frame.w);
        opts_add_counts(s->normal_view, import, opts_white, room);
        // The bar goes in before the counts, so that the black texts lie on top of it.
        opts_add_start_bar(s->hilite_view, item->frame.w);
        opts_add_counts(s->hilite_view, import, opts_black, room);
    }
    // The layout is done until _update_options_ui sets the flag again, which it does after each
    // change because the counts are part of the row.
    s->needs_layout_init = false;
}

// "<artist> - <title>", scrolling when it is wider than the room it has.
void opts_add_song_ticker(odj_view_t *look, const char *text, uint32_t colour, float w) {
    // In a very narrow row the callers' subtraction can leave no width at all; then there is no
    // ticker.
    if (!look || w <= 0) return;
    odj_view_t *ticker = odj_new_ticker_view(text, ODJ_FONT_12_CAPS, ODJ_JUSTIFY_LEFT, colour);
    if (!ticker) return;
    ticker->frame = {opts_counts_x, opts_count_y, w, 18};
    odj_add_subview(look, ticker);
}

void opts_single_begin_layout(odj_view_t *item) {
    odj_menu_item_view_state_t *s = odj_menu_item_state(item);
    // The most the ticker takes. In a row 124 wide the normal look could offer 124 - 2 = 122, so
    // the limit of 118 applies; the highlighted look takes less when the bar's body ends sooner.
    constexpr float ticker_w = 118;
    item->frame.h = opts_begin_frame.h;
    odj_menu_item_prepare_looks(item);
    // The text is the row's subtitle, which add_music_build_single_file_options_ui fills in after
    // this row has been made and before it goes on.
    opts_add_song_ticker(s->normal_view, s->subtitle, opts_white, std::min(ticker_w, item->frame.w - opts_counts_x));
    opts_add_start_bar(s->hilite_view, item->frame.w);
    // Black letters on the bar's body only: its rounded end is black around its edge.
    opts_add_song_ticker(s->hilite_view, s->subtitle, opts_black,
                         std::min(ticker_w, opts_bar_body_w(item->frame.w) - opts_counts_x));
    s->needs_layout_init = false;
}

void opts_handle_begin(odj_view_t *item, odj_control_event_t *event) {
    if (event->id != ODJ_UI_CONTROL_JOG_RELEASE_0) return;
    add_music_import_t *import = opts_import_of(item);
    if (!import) return;
    // Set before the space check, so a release that is refused for lack of space is used up as
    // well.
    event->blocked = true;
    const bool single = opts_is_single(import);
    // The free space may have shrunk since the screen was built; an import that does not fit never starts.
    if (!single && !opts_import_fits(import, opts_free_bytes())) return;
    // The test's function stands in for both kinds of analysis, but only after the space check, so
    // a batch that does not fit does not reach it either.
    if (dj_state().begin_import_for_test)
        dj_state().begin_import_for_test(import);
    else if (single)
        add_music_start_single_file_analyze_ui(import);
    else
        add_music_start_batch_analyze_ui(import);
}

// Makes the row for both options screens; `layout` decides whether it shows the counts or the
// song. Null when it cannot be made.
odj_view_t *opts_add_begin_item(odj_view_t *menu, add_music_import_t *import, odj_view_fn layout) {
    odj_view_t *item = odj_new_menu_item("Begin Import", ODJ_MENU_ITEM_LAYOUT_CUSTOM);
    odj_menu_item_view_state_t *s = odj_menu_item_state(item);
    if (!s) {
        // The item is in no menu yet, so nothing else would free it.
        if (item) odj_free_view(item);
        return nullptr;
    }
    s->data.ptr = import;
    s->init_layout = layout;
    // A custom row swaps nothing by itself: without this both looks would show at once.
    s->handles_hmi = true;
    item->handle_control_event = opts_handle_begin;
    item->frame = opts_begin_frame;
    odj_menu_view_add_item(menu, item);
    return item;
}

void _update_options_ui(add_music_import_t *import);

// The one handler of all option rows. The row's data says which import and which option it stands
// for; the field is stepped and the screen brought up to date from it.
void opts_handle_option(odj_view_t *item, odj_control_event_t *event) {
    if (event->id != ODJ_UI_CONTROL_JOG_RELEASE_0) return;
    add_music_import_t *import = opts_import_of(item);
    if (!import) return;
    event->blocked = true;
    const auto kind = opts_kind_t(odj_menu_item_state(item)->data.i_val);
    // The step is written straight into the import: existing_option at "Skip" becomes "Overwrite",
    // as that cycle closes on itself.
    int *value = opts_field(import, kind);
    *value = opts_step_of(opts_steps(import, kind), *value);
    _update_options_ui(import);
}

void opts_set_value_text(odj_view_t *item, const char *text) {
    odj_menu_item_view_state_t *s = odj_menu_item_state(item);
    if (!s) return;
    // A text longer than the row's buffer is cut, and it is closed with a zero in either case.
    std::snprintf(s->data.c_val, sizeof s->data.c_val, "%s", text);
    // The row has already been laid out with the old text; without the flag it would go on showing
    // it.
    s->needs_layout_init = true;
}

// An option row: its title left, the option's label right; selecting it steps the option.
void opts_add_option(odj_view_t *menu, add_music_import_t *import, opts_kind_t kind, const char *title) {
    odj_view_t *item = odj_new_data_menu_item(title, ODJ_MENU_ITEM_LAYOUT_DATA_R, ODJ_MENU_ITEM_DATA_TYPE_CHAR, "", "");
    odj_menu_item_view_state_t *s = odj_menu_item_state(item);
    // On failure the option's slot in import->screen stays null, and _update_options_ui passes
    // over it.
    if (!s) {
        if (item) odj_free_view(item);
        return;
    }
    s->data.ptr = import;
    // data.ptr, data.i_val and data.c_val are in use together: the import, the option's kind and
    // the text shown. opts_handle_option needs the first two to find the field.
    s->data.i_val = int32_t(kind);
    item->handle_control_event = opts_handle_option;
    // The row shows the import's present value from the start, before anything has been stepped.
    opts_set_value_text(item, opts_label_of(opts_labels(import, kind), *opts_field(import, kind)));
    odj_menu_view_add_item(menu, item);
    *opts_item_slot(import->screen, kind) = item;
}

// Views are hidden by moving them sideways and not by removing them, so the pointers in
// import->screen stay good and a later change of option can bring them back.
void opts_place(odj_view_t *view, float x) {
    if (view) view->frame.x = x;
}

// The space line, and which of "Begin Import" and the no-space notice shows.
void opts_update_space(add_music_import_t *import) {
    add_music_screen_t &screen = import->screen;
    // Read once, so that the figure shown and the decision below rest on the same number.
    const int64_t free_bytes = opts_free_bytes();
    const bool fits = opts_import_fits(import, free_bytes);
    if (odj_menu_item_view_state_t *s = odj_menu_item_state(screen.space_item)) {
        // 2,500,000 bytes free and 3,000,000 needed give "Available:2.5MB / Needed:3.0MB". Both
        // are rounded to one decimal, so a narrow miss can show two equal figures; the decision
        // uses the exact bytes.
        std::snprintf(s->title, sizeof s->title, "Available:%1.1fMB / Needed:%1.1fMB",
                      double(free_bytes) / opts_bytes_per_mb, double(import->needed_bytes) / opts_bytes_per_mb);
        s->needs_layout_init = true;
    }
    // The four views form two pairs, the caption with "Begin Import" and the notice with the space
    // line. `fits` brings one pair in and sends the other out, so the two never share the place.
    opts_place(screen.import_label, fits ? 4 : opts_hidden_x);
    opts_place(screen.begin_item, fits ? opts_begin_frame.x : opts_hidden_x);
    opts_place(screen.no_space_label, fits ? opts_hidden_x : 4);
    opts_place(screen.space_item, fits ? opts_hidden_x : 1);
}

// After an option changes: the count, the space and every option's label.
void _update_options_ui(add_music_import_t *import) {
    add_music_screen_t &screen = import->screen;
    if (!opts_is_single(import)) {
        // The count comes first, because opts_update_space decides on the import's figures as they
        // stand after it.
        add_music_compute_import_count(import);
        opts_update_space(import);
    }
    if (odj_menu_item_view_state_t *s = odj_menu_item_state(screen.begin_item)) s->needs_layout_init = true;
    // All rows are written again, not only the one that changed. On the single-file screen the
    // first change of either option therefore replaces both texts that carry a value, such as "ID3
    // Tag (128.0)", with the bare labels.
    for (opts_kind_t kind : opts_all_kinds)
        if (odj_view_t *item = *opts_item_slot(screen, kind))
            opts_set_value_text(item, opts_label_of(opts_labels(import, kind), *opts_field(import, kind)));
}

// ---- single file -----------------------------------------------------------------------------------

void opts_fail(add_music_import_t *import, add_music_failure_t failure) {
    import->failure = failure;
    import->phase.store(ADD_MUSIC_PHASE_FAILED);
}

// The song's BPM or key as the option shows it before the first change.
void opts_single_source_text(const odj_library_song_t *song, opts_kind_t kind, int source, char *out, size_t size) {
    // The tag labels fit here because a single file is never a collection.
    const char *label = opts_label_of(opts_tag_source_labels, source);
    // An analysis still to come has no value to show, and a song without performance data has none
    // either. Past this point song->performance is not null.
    if (source == ADD_MUSIC_SOURCE_ANALYZE || !song->performance) {
        std::snprintf(out, size, "%s", label);
        return;
    }
    if (kind == opts_kind_t::bpm) {
        // A BPM of 127.96 under the file's own source reads "ID3 Tag (128.0)".
        std::snprintf(out, size, "%s (%1.1f)", label, double(song->performance->bpm));
        return;
    }
    const int key = song->performance->key;
    // The key is an index into odj_library_key_name, so both ends are checked before it is used.
    // An unknown key leaves the brackets empty.
    const bool known = key >= 0 && key < ODJ_LIBRARY_KEY_COUNT;
    std::snprintf(out, size, "%s (%s)", label, known ? odj_library_key_name[key] : "");
}

}  // namespace

void add_music_set_free_space_for_test(int64_t bytes) {
    // Relaxed is enough, since the number stands alone and orders no other data. A screen already
    // shown keeps its figures until an option changes or "Begin Import" asks for the space again.
    dj_state().free_space_for_test.store(bytes, std::memory_order_relaxed);
}

void add_music_set_begin_import_for_test(void (*start)(add_music_import_t *import)) {
    // The function stays in place for later imports too, until it is set to null.
    dj_state().begin_import_for_test = start;
}

// Builds the screen from what the scan counted. Rows for errors, existing songs, playlists and cue
// points appear only when there are some; BPM and key are always offered. An option without a row
// keeps the value the import already has.
void add_music_build_batch_options_ui(add_music_import_t *import) {
    if (!import || !import->menu_view) return;
    std::printf("songs:%d merge:%d errors:%d\n", import->song_count.load(), import->existing_count.load(),
                import->error_count.load());
    odj_view_t *menu = import->menu_view;
    // The screen's pointers refer to views of this menu, so they are cleared together with it and
    // then filled again one by one.
    odj_menu_view_remove_all_subviews(menu);
    import->screen = {};
    add_music_screen_t &screen = import->screen;

    screen.no_space_label = opts_add_label(menu, "NOT ENOUGH SPACE FOR IMPORT", ODJ_FONT_6_CAPS, opts_hidden_x, 3);
    // The line has no text of its own yet; opts_update_space writes it at the end of the build.
    if (odj_view_t *space = odj_new_menu_item("", ODJ_MENU_ITEM_LAYOUT_INERT)) {
        space->frame = opts_space_frame;
        odj_menu_view_add_item(menu, space);
        screen.space_item = space;
    }
    screen.import_label = opts_add_label(menu, "IMPORT:", ODJ_FONT_6, 4, 2);
    screen.begin_item = opts_add_begin_item(menu, import, opts_batch_begin_layout);
    opts_add_separator(menu);

    char title[64];
    if (import->error_count.load() > 0) {
        std::snprintf(title, sizeof title, "%d Errors", import->error_count.load());
        opts_add_option(menu, import, opts_kind_t::errors, title);
    }
    if (import->existing_count.load() > 0) {
        std::snprintf(title, sizeof title, "%d Existing", import->existing_count.load());
        opts_add_option(menu, import, opts_kind_t::existing, title);
    }
    if (import->playlist_count.load() > 0) {
        std::snprintf(title, sizeof title, "%d Playlists", import->playlist_count.load());
        opts_add_option(menu, import, opts_kind_t::playlists, title);
    }
    if (import->cuepoint_count.load() > 0) opts_add_option(menu, import, opts_kind_t::cuepoints, "Cuepoint Source");
    opts_add_option(menu, import, opts_kind_t::bpm, "BPM Source");
    opts_add_option(menu, import, opts_kind_t::key, "Key Source");
    // Does the first count and space check with the options as they stand, and so settles which
    // pair of views shows before the screen is first drawn.
    _update_options_ui(import);
}

void add_music_build_single_file_options_ui(add_music_import_t *import) {
    if (!import || !import->menu_view) return;
    odj_view_t *menu = import->menu_view;
    odj_menu_view_remove_all_subviews(menu);
    import->screen = {};
    add_music_screen_t &screen = import->screen;

    // The probe has to run before any row is made: the caption, the song's text and the cycles of
    // the sources all depend on import->song.
    if (const add_music_failure_t failure = dj_import_probe_single_file(import); failure != ADD_MUSIC_FAILURE_NONE) {
        // opts_fail writes the failure before it stores the phase, so whoever sees the failed
        // phase finds its reason. The menu stays empty.
        opts_fail(import, failure);
        return;
    }
    const odj_library_song_t *song = import->song;

    // The same can_merge decides in opts_steps whether the rows below offer the library's values.
    screen.import_label =
        opts_add_label(menu, song->import_context.can_merge ? "UPDATE:" : "IMPORT:", ODJ_FONT_6, 4, 2);
    screen.begin_item = opts_add_begin_item(menu, import, opts_single_begin_layout);
    if (odj_menu_item_view_state_t *s = odj_menu_item_state(screen.begin_item); s && song->catalog) {
        // The first part is made a std::string so that + joins the texts.
        const std::string name = std::string(song->catalog->artist) + " - " + song->catalog->title;
        std::snprintf(s->subtitle, sizeof s->subtitle, "%s", name.c_str());
    }
    opts_add_separator(menu);

    char text[64];
    opts_add_option(menu, import, opts_kind_t::bpm, "BPM Source");
    opts_single_source_text(song, opts_kind_t::bpm, import->bpm_source, text, sizeof text);
    // Replaces the bare label opts_add_option has just set with one that carries the song's value.
    // The text is copied into the row, so the buffer is free for the key below.
    opts_set_value_text(screen.bpm_option, text);
    opts_add_option(menu, import, opts_kind_t::key, "Key Source");
    opts_single_source_text(song, opts_kind_t::key, import->key_source, text, sizeof text);
    opts_set_value_text(screen.key_option, text);
}

void add_music_show_import_error(add_music_import_t *, int) {}

void add_music_build_free_space_error_ui(add_music_import_t *import) {
    if (import && import->menu_view) odj_menu_view_remove_all_subviews(import->menu_view);
}
