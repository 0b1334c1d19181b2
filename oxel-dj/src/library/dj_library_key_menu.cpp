#include "library/dj_library_key_menu.h"

#include <iterator>
#include <vector>

#include "app/dj_ui_state.h"
#include "library/dj_browser_menu.h"
#include "library/dj_library_song_rows.h"
#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/library/odj_library_key.h"
#include "oxeldj/library/odj_library_menu_query.h"
#include "oxeldj/signal/deck/odj_deck_manager.h"
#include "oxeldj/ui/menu/odj_menu_view.h"

namespace {

constexpr int32_t kKeyMenuTag = 22;
// The padding that follows each part of the list.
constexpr int kPartPadding = 3;

// One titled part of the list: the songs of up to two keys under one section.
struct key_part_t {
    const char *title;
    int keys[2];  // 0: none
};

// The parts for a current key, from its row of the Camelot menu table: the related keys under
// their relations' names, then every unrelated key under its own name.
std::vector<key_part_t> parts_for(odj_library_key_t current) {
    const auto &row = odj_library_camelot_menu[current];
    // Groups in the table's order: EQUAL, PLUS, PLUS_PLUS, MINUS, MINUS_MINUS, TILDA, DELTA.
    constexpr struct {
        const char *title;
        int keys;  // read from the front of the group
    } kRelated[] = {
        {"Perfect Match", 2}, {"Energy +", 2},   {"Energy ++", 1},   {"Energy -", 2},
        {"Energy --", 1},     {"Energy ???", 1}, {"Mood Change", 1},
    };
    std::vector<key_part_t> parts;
    for (size_t group = 0; group < std::size(kRelated); ++group)
        parts.push_back({kRelated[group].title, {row[group][0], kRelated[group].keys > 1 ? row[group][1] : 0}});
    constexpr int kUnrelated = ODJ_LIBRARY_CAMELOT_MENU_GROUPS - 1;
    for (int key : row[kUnrelated])
        if (key > ODJ_LIBRARY_KEY_NONE && key < ODJ_LIBRARY_KEY_ANY)
            parts.push_back({odj_library_key_name[key], {key, 0}});
    return parts;
}

// Every key that can have songs, by value, each under its name.
std::vector<key_part_t> parts_by_key() {
    std::vector<key_part_t> parts;
    for (int key = ODJ_LIBRARY_KEY_A; key <= ODJ_LIBRARY_KEY_GM; ++key)
        parts.push_back({odj_library_key_name[key], {key, 0}});
    return parts;
}

int songs_in_key(sqlite3 *db, int key) {
    return key > ODJ_LIBRARY_KEY_NONE && key < ODJ_LIBRARY_KEY_ANY ? odj_library_query_count_songs_in_key(db, key) : 0;
}

// The key's songs as keys of the browse table: their rows are read only as they come into view.
void _add_songs_for_key(dj_song_list_t *list, sqlite3 *db, int key, int count) {
    if (count <= 0) return;
    std::vector<odj_library_menu_key_t> keys(static_cast<size_t>(count));
    int filled = 0;
    if (odj_library_query_key_menu_keys(keys.data(), key, count, &filled, db) != ODJ_ERROR_LIBRARY_QUERY_OKAY) return;
    for (int i = 0; i < filled; ++i) {
        const odj_library_menu_key_t &song = keys[size_t(i)];
        if (dj_song_list_shows(list, song.has_error)) dj_song_list_add_song_key(list, song.key);
    }
}

// Lists the parts for the key playing now; false when no part has a song.
bool key_menu_fill(odj_view_t *menu) {
    sqlite3 *db = odj_library_db();
    const odj_library_key_t current = odj_deck_manager_get_current_key();
    const bool by_key = current <= ODJ_LIBRARY_KEY_NONE || current >= ODJ_LIBRARY_KEY_ANY;
    dj_song_list_t *list = dj_new_song_list(true, dj_read_song_row_settings(), DJ_SONG_ROW_OTHER_MENU);
    bool added = false;
    for (const key_part_t &part : by_key ? parts_by_key() : parts_for(current)) {
        const int counts[2] = {songs_in_key(db, part.keys[0]), songs_in_key(db, part.keys[1])};
        if (counts[0] + counts[1] <= 0) continue;
        // The padding after a part is the gap above the next one's section; the last part's
        // follows the list.
        dj_song_list_add_section(list, part.title, nullptr, added ? kPartPadding : 0);
        for (int i = 0; i < 2; ++i) _add_songs_for_key(list, db, part.keys[i], counts[i]);
        added = true;
    }
    if (list) {
        dj_song_list_show(list, menu);
        if (added) odj_menu_view_add_padding(menu, kPartPadding);
    } else {
        odj_menu_view_remove_all_subviews(menu);
    }
    return added;
}

// Built whenever the menu comes up on top of the browser, so it follows the key playing then.
void key_menu_build(odj_view_t *menu) {
    dj_browser_say("library_key_menu init");
    menu->needs_layout_init = false;
    odj_menu_view_remove_all_subviews(menu);
    // An empty menu leaves the selection alone: the header's back row takes it.
    if (key_menu_fill(menu)) odj_menu_view_set_scroll_index(menu, 0);
}

// A key menu open while the browse table is built again lists its songs anew (the old keys would
// name other rows); the selection stays where it was.
void key_menu_draw(odj_view_t *menu, odj_view_clip_t *clip) {
    if (!menu->needs_layout_init && dj_song_list_outdated(menu)) (void)key_menu_fill(menu);
    odj_menu_draw(menu, clip);
}

}  // namespace

odj_view_t *new_library_key_menu(const char *library_id) {
    if (!library_id) {
        dj_browser_say("Couldn't retrieve lib id");
        return nullptr;
    }
    odj_view_t *menu = dj_browser_new_song_menu();
    if (!menu) return nullptr;
    menu->tag = kKeyMenuTag;
    menu->init_layout = key_menu_build;
    menu->needs_layout_init = true;
    menu->draw = key_menu_draw;
    return menu;
}
