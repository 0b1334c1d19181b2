// The library manager's music import on screen: the add-music browser, and the modal that shows an
// import. The modal's draw asks the import's engine (lib_import_engine.h) to step once a frame and
// shows what the engine tells its page: progress, the summary and its "Import" question. UI thread.
#pragma once

#include <vector>

#include "import/lib_import_engine.h"
#include "oxeldj/ui/screen/odj_file_browser_view.h"
#include "oxeldj/ui/toolkit/odj_view.h"

// The modal's page: a menu under a header, showing one import's stages.
class import_page_t final : public import_screen_t {
public:
    import_page_t() = default;
    import_page_t(odj_view_t *menu, odj_view_t *header) : menu_view(menu), header_view(header) {}

    void show_scan() override;
    void show_count(int songs) override;
    void show_checking() override;
    void clear_page() override;
    void show_analysis() override;
    void show_analysis_songs(const std::vector<odj_library_song_graph_ptr> &songs) override;
    void show_song_running(const odj_library_song_t *song) override;
    void show_song_done(const odj_library_song_t *song) override;
    void show_analysed(float share) override;
    void show_summary(int songs) override;
    void show_details(int added, int updated, int errors) override;
    void show_commit(int songs) override;
    void library_lost() override;
    void close() override;

    import_engine_t *engine = nullptr;  // the import the summary's "Import" commits
    odj_view_t *menu_view = nullptr;    // the page of each stage
    odj_view_t *header_view = nullptr;  // "Scanning", the path below
    odj_view_t *progress_bar = nullptr;
    odj_view_t *status_item = nullptr;
};

// The add-music browser over /media/internal/music (made when missing), its choice going to
// _add_music_handle_browser_exit; null when it cannot be made.
odj_view_t *new_add_music_browser();
void _add_music_handle_browser_exit(odj_view_t *browser, odj_file_browser_exit_context_t *context);
// A new import of `path` with its modal (the previous import's threads joined and its record freed
// first); returns the modal for the caller to push, null when it cannot be made.
odj_view_t *new_add_music_import(odj_library_import_type_t type, const char *path);
// The page of an import's modal, or null for another view.
import_page_t *import_page_of(odj_view_t *modal);
// The modal's draw: one step of the current import, when `view` is its modal, then the modal.
void _import_draw(odj_view_t *view, odj_view_clip_t *clip);
void _handle_import_cancel(odj_view_t *header);
// Frees the current import, joining its threads (tests, and the application's end).
void import_release_for_test();
