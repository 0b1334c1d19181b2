// The import's phase machine. Each step, chosen by the phase from a table, runs on the UI thread; a
// step that waits for a thread or a button leaves the phase to them. Moves of the table are made
// only from the phase the step ran in (compare and exchange), so a thread that wrote its end in the
// meantime is never overwritten.
#include <algorithm>
#include <cstdio>
#include <iterator>

#include "app/lib_ui_state.h"
#include "import/lib_import_engine.h"
#include "oxeldj/library/odj_library_library.h"

namespace {

// A phase whose next move is a thread's or a button's.
constexpr int kStays = -1;

void import_say(const char *line) {
    std::fputs(line, stdout);
    std::fflush(stdout);
}

// Moves the phase from `from` to `to`, unless something else moved it first.
void import_move(import_engine_t *engine, int from, int to) { engine->phase.compare_exchange_strong(from, to); }

// Starts a thread of the import in the phase that waits for it; a thread that cannot start ends
// the stage in `failed`.
void import_run(import_engine_t *engine, int waiting, int failed, import_thread_body_t body) {
    engine->phase.store(waiting);
    if (!import_start_thread(&engine->thread, body, engine)) engine->phase.store(failed);
}

// ---- the steps -------------------------------------------------------------------------------------

void add_music_import_db_init_standup(import_engine_t *engine, import_screen_t *screen) {
    if (odj_library_close_db() != ODJ_HEALTH_STATUS_OKAY) {
        engine->phase.store(IMPORT_MODAL_STATE_DB_INIT_ERROR);
        return;
    }
    screen->show_scan();
    switch (engine->type) {
    case ODJ_LIBRARY_IMPORT_TYPE_AUDIO_FILE:
        import_say("ODJ_LIBRARY_IMPORT_TYPE_AUDIO_FILE\n");
        import_run(engine, IMPORT_MODAL_STATE_DB_INIT_PROCESSING, IMPORT_MODAL_STATE_DB_INIT_ERROR,
                   _audio_file_scan_thread_main);
        return;
    case ODJ_LIBRARY_IMPORT_TYPE_AUDIO_DIR:
        import_say("ODJ_LIBRARY_IMPORT_TYPE_AUDIO_DIR\n");
        import_run(engine, IMPORT_MODAL_STATE_DB_INIT_PROCESSING, IMPORT_MODAL_STATE_DB_INIT_ERROR,
                   _audio_dir_scan_thread_main);
        return;
    // No scan reads a library or an unknown path: the import ends at once, with nothing found.
    case ODJ_LIBRARY_IMPORT_TYPE_LIBRARY_FILE: import_say("ODJ_LIBRARY_IMPORT_TYPE_LIBRARY_FILE\n"); break;
    case ODJ_LIBRARY_IMPORT_TYPE_LIBRARY_DIR: import_say("ODJ_LIBRARY_IMPORT_TYPE_LIBRARY_DIR\n"); break;
    default: break;
    }
    engine->phase.store(IMPORT_MODAL_STATE_DB_INIT_ERROR);
}

void step_scan_processing(import_engine_t *engine, import_screen_t *screen) { screen->show_count(engine->song_tally); }

void step_scan_done(import_engine_t *engine, import_screen_t *screen) {
    screen->show_checking();
    engine->thread.join();
    import_run(engine, IMPORT_MODAL_STATE_DB_INIT_MERGING, IMPORT_MODAL_STATE_DB_INIT_ERROR,
               _library_merge_thread_main);
}

void step_merging(import_engine_t *engine, import_screen_t *screen) {
    import_say("add_music_import_db_init_merging\n");
    screen->show_count(engine->merge_tally);
    import_say("add_music_import_db_init_merging done\n");
}

void step_scan_success(import_engine_t *, import_screen_t *) { import_say("add_music_import_db_init_success\n"); }

// A failed scan or merge imports nothing: whatever it had loaded goes.
void step_scan_error(import_engine_t *engine, import_screen_t *) {
    import_say("add_music_import_db_init_error\n");
    engine->thread.join();
    engine->song_dtos.clear();
    engine->dto_count = 0;
}

void step_scan_teardown(import_engine_t *engine, import_screen_t *screen) {
    import_say("add_music_import_db_init_teardown\n");
    engine->thread.join();
    screen->clear_page();
}

void step_analyze_success(import_engine_t *engine, import_screen_t *) { add_music_import_analyze_success(engine); }
void step_analyze_error(import_engine_t *engine, import_screen_t *) { add_music_import_analyze_error(engine); }

void step_nothing(import_engine_t *, import_screen_t *) {}

// The summary reads the current library, which needs the library database for a moment.
bool import_library_readable() {
    if (odj_library_open_db() != ODJ_HEALTH_STATUS_OKAY) return false;
    odj_library_t *library = odj_library_get_current();
    odj_library_free_library_dto(library);
    return odj_library_close_db() == ODJ_HEALTH_STATUS_OKAY;
}

void add_music_import_post_standup(import_engine_t *engine, import_screen_t *screen) {
    import_say("IMPORT_MODAL_STATE_POST_STANDUP\n");
    std::printf("add_music_import_post_standup: %p\n", static_cast<void *>(engine));
    const int songs = engine->song_tally;
    screen->show_summary(songs);
    if (!import_library_readable()) {
        engine->phase.store(IMPORT_MODAL_STATE_POST_ERROR);
        return;
    }
    const int updated = engine->merge_tally;
    screen->show_details(std::max(0, songs - updated), updated, engine->error_tally);
}

void add_music_import_post_processing(import_engine_t *engine, import_screen_t *screen) {
    screen->show_commit(engine->song_tally);
}

void step_post_teardown(import_engine_t *engine, import_screen_t *screen) {
    engine->thread.join();
    (void)odj_library_close_import_db();  // printed on failure; the import is over either way
    if (odj_library_open_db() != ODJ_HEALTH_STATUS_OKAY) screen->library_lost();
}

void step_done(import_engine_t *, import_screen_t *screen) { screen->close(); }

struct import_step_t {
    void (*run)(import_engine_t *engine, import_screen_t *screen);
    int next;  // the phase after the step, or kStays
};

// Indexed by phase.
constexpr import_step_t kSteps[] = {
    {add_music_import_db_init_standup, kStays},                                 // 0 DB_INIT_STANDUP
    {step_scan_processing, kStays},                                             // 1 DB_INIT_PROCESSING
    {step_scan_done, kStays},                                                   // 2 DB_INIT_PROCESSING_DONE
    {step_merging, kStays},                                                     // 3 DB_INIT_MERGING
    {step_scan_success, IMPORT_MODAL_STATE_DB_INIT_TEARDOWN},                   // 4 DB_INIT_SUCCESS
    {step_scan_error, IMPORT_MODAL_STATE_DB_INIT_TEARDOWN},                     // 5 DB_INIT_ERROR
    {step_scan_teardown, IMPORT_MODAL_STATE_ANALYZE_STANDUP},                   // 6 DB_INIT_TEARDOWN
    {add_music_import_analyze_standup, IMPORT_MODAL_STATE_ANALYZE_PROCESSING},  // 7 ANALYZE_STANDUP
    {add_music_import_analyze_processing, kStays},                              // 8 ANALYZE_PROCESSING
    {step_analyze_success, IMPORT_MODAL_STATE_ANALYZE_TEARDOWN},                // 9 ANALYZE_SUCCESS
    {step_analyze_error, IMPORT_MODAL_STATE_ANALYZE_TEARDOWN},                  // 10 ANALYZE_ERROR
    {add_music_import_analyze_teardown, IMPORT_MODAL_STATE_POST_STANDUP},       // 11 ANALYZE_TEARDOWN
    {add_music_import_post_standup, IMPORT_MODAL_STATE_POST_OPTIONS},           // 12 POST_STANDUP
    {step_nothing, kStays},                                                     // 13 POST_OPTIONS
    {add_music_import_post_processing, kStays},                                 // 14 POST_PROCESSING
    {step_nothing, IMPORT_MODAL_STATE_POST_TEARDOWN},                           // 15 POST_SUCCESS
    {step_nothing, IMPORT_MODAL_STATE_POST_TEARDOWN},                           // 16 POST_ERROR
    {step_post_teardown, IMPORT_MODAL_STATE_DONE},                              // 17 POST_TEARDOWN
    {step_done, IMPORT_MODAL_STATE_IDLE},                                       // 18 DONE
    {step_nothing, kStays},                                                     // 19 IDLE
};
static_assert(std::size(kSteps) == IMPORT_MODAL_STATE_IDLE + 1);

}  // namespace

import_engine_t::~import_engine_t() {
    thread.join();
    if (workers)
        for (int i = 0; i < dto_count; ++i) workers[i].join();
}

bool import_start_thread(odj_joinable_thread_t *thread, import_thread_body_t body, void *arg) {
    if (const import_thread_runner_t runner = ui_state ? ui_state->import_thread_runner : nullptr)
        return runner(thread, body, arg);
    return thread->start(body, arg);
}

void import_set_thread_runner_for_test(import_thread_runner_t runner) {
    if (ui_state) ui_state->import_thread_runner = runner;
}

void import_engine_step(import_engine_t *engine, import_screen_t *screen) {
    import_screen_t none;
    const int phase = engine->phase.load();
    if (phase < 0 || phase > IMPORT_MODAL_STATE_IDLE) return;
    const import_step_t &step = kSteps[phase];
    step.run(engine, screen ? screen : &none);
    if (step.next != kStays) import_move(engine, phase, step.next);
}

void import_engine_commit(import_engine_t *engine) {
    // One commit: a second press while it runs (or after) does nothing.
    if (engine->phase.load() != IMPORT_MODAL_STATE_POST_OPTIONS) return;
    import_run(engine, IMPORT_MODAL_STATE_POST_PROCESSING, IMPORT_MODAL_STATE_POST_ERROR, _db_commit_thread_main);
}
