// What the library menus share: a record that lives as long as its menu, the menus' shape and
// rows, the two places they open things (the menu stack and the root view), the library's artists
// with their songs, and the song edit menu.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "library/lib_menus.h"
#include "oxeldj/library/odj_library_song.h"
#include "oxeldj/ui/menu/odj_menu_header_view.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/toolkit/odj_view.h"

// A menu's own record of kind T, made with the menu and freed when the menu view goes (right after
// the view's own state, at the end of the frame that deleted it): a menu that slides out still
// draws what its record holds. One list per kind; a menu has at most one record of each kind.
template <typename T>
class lib_view_record {
public:
    // A new record for `view`, or null for no view.
    static T *attach(odj_view_t *view) {
        if (!view) return nullptr;
        forget(view);  // a record left by a view freed without its deinit (a test's fresh UI)
        entries().push_back({view, view->deinit_state, std::make_unique<T>()});
        view->deinit_state = release;
        return entries().back().record.get();
    }
    // The record of `view`, or null.
    static T *of(const odj_view_t *view) {
        for (entry_t &e : entries())
            if (e.view == view) return e.record.get();
        return nullptr;
    }
    // The record made last whose view is still there, or null.
    static T *latest() { return entries().empty() ? nullptr : entries().back().record.get(); }

private:
    struct entry_t {
        odj_view_t *view;
        odj_view_fn free_state;  // the view's own
        std::unique_ptr<T> record;
    };
    static std::vector<entry_t> &entries() {
        static std::vector<entry_t> list;
        return list;
    }
    // Takes the entry of `view` out of the list; an empty entry when there is none.
    static entry_t forget(const odj_view_t *view) {
        for (auto it = entries().begin(); it != entries().end(); ++it) {
            if (it->view != view) continue;
            entry_t e = std::move(*it);
            entries().erase(it);
            return e;
        }
        return {};
    }
    static void release(odj_view_t *view) {
        entry_t e = forget(view);
        if (e.free_state) e.free_state(view);
        // The record goes after the view's rows, which point into it.
    }
};

// A menu over `frame` (vertical unless `dir` says otherwise) headed `name` (subtitle `title`, " "
// for null) whose back glyph calls `back`. Null when it cannot be made.
odj_view_t *lib_new_menu(const odj_rect_t &frame, const char *name, const char *title,
                         odj_menu_view_header_back_style_t back_style, odj_view_fn back,
                         odj_ui_orient_t dir = ODJ_VERTICAL);
// Adds a row titled `title` whose selection calls `action`; returns it (null when it cannot be
// made).
odj_view_t *lib_add_row(odj_view_t *menu, const char *title, odj_menu_item_view_layout_t layout,
                        odj_view_event_fn action);
void lib_add_section(odj_view_t *menu, const char *title);
// A row's action runs on the jog's release only.
bool lib_released(const odj_control_event_t *event);

// The menu stack of the application (nothing without one); a menu that cannot be pushed is freed.
void lib_push_menu(odj_view_t *menu);
// Pops the menu stack's top, animated (a header's back).
void lib_pop_menu(odj_view_t * = nullptr);
// Pushes onto and pops from the root view, animated: text inputs, dialogs, the song edit menu.
void lib_push_on_root(odj_view_t *view);
void lib_pop_root();

// A name of nothing but blanks names nothing a menu could show.
bool lib_is_name(const char *text);

// One artist of a library with the menu graphs of its songs.
struct lib_artist_songs_t {
    std::string artist;
    std::vector<odj_library_song_graph_ptr> songs;
};
// The library's artists in the artist query's order, each with the songs that query matches (it
// ignores letter case, so two spellings of a name each list the songs of both). Empty when the
// library has none or the query fails.
std::vector<lib_artist_songs_t> lib_query_artist_songs(const char *library_id);

// The song edit menu of `song`, pushed onto the root view with `done` as its completion; without
// one, the failure line.
void lib_open_song_edit_view(odj_library_song_t *song, void (*done)());
