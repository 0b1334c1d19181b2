/*
 * Builds a settings page of developer tools from constant tables and carries out what its rows ask
 * for: wiping or replacing databases, switching debug settings, crashing or rebooting on purpose.
 * sections() picks the tables for the generation, build_menu walks them, and new_row turns each
 * entry into a menu item that carries its handler and the data the handler reads back. A handler
 * that changes a value shown on the page stores it first and then flags the page state, so that
 * the menu is made again from the stored values at draw time. Drops and resets go through a
 * confirmation dialog and installs through a file browser; their callbacks close that top page
 * themselves unless the application or the console goes down.
 */
#include "oxeldj/ui/panel/odj_settings_developer_panel.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <iterator>
#include <span>
#include <string>

#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/library/odj_library_library.h"
#include "oxeldj/library/odj_library_recordings.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/signal/soundcard/odj_soundcard.h"
#include "oxeldj/signal/soundcard/odj_soundcard_db.h"
#include "oxeldj/signal/soundcard/odj_soundcard_lifecycle.h"
#include "oxeldj/system/odj_display.h"
#include "oxeldj/system/odj_error.h"
#include "oxeldj/system/odj_fs.h"
#include "oxeldj/system/odj_generation_profile.h"
#include "oxeldj/system/odj_log.h"
#include "oxeldj/system/odj_settings.h"
#include "oxeldj/system/odj_stores.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_section_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/odj_screencap.h"
#include "oxeldj/ui/panel/odj_settings_page.h"
#include "oxeldj/ui/screen/odj_image_viewer.h"
#include "oxeldj/ui/toolkit/odj_view_kind.h"

namespace settings_developer_panel {
namespace {

// Shared by all three browsers this page opens: library, mixer database and images.
constexpr const char *kBrowserTitle = "Scan this dir";
constexpr const char *kStorage = "/media/internal";
constexpr const char *kImageFolder = "/media/internal/.developer/image_viewer";
constexpr int kSectionGap = 3;
constexpr int kStressTestSongs = 3000;

// The page must be one that new_page made, since that is where this state type is attached.
// Callers outside go through odj_settings_developer_panel_state, which tests for that first.
odj_settings_panel_state_t *state_of(odj_view_t *page) { return odj_view_state_of<odj_settings_panel_state_t>(page); }

// Not for confirmation rows: new_row puts a confirmation_t in the same pointer there, and this
// cast would read it as page state.
odj_settings_panel_state_t *page_of_row(odj_view_t *item) {
    odj_menu_item_view_state_t *is = odj_menu_item_state(item);
    return is ? static_cast<odj_settings_panel_state_t *>(is->data.ptr) : nullptr;
}

// Sets a flag and leaves the menu alone, because the caller is a handler of one of the menu's own
// rows. Building here would remove that row while its handler is still running.
void rebuild(odj_view_t *item) {
    if (odj_settings_panel_state_t *s = page_of_row(item)) s->page.needs_layout_update = true;
}

// The result can be null, and a record that exists can still be marked not valid, so callers test
// both before they use a value.
odj_setting_ptr read(int id) { return odj_setting_ptr(odj_setting_get(id)); }

// Closes the dialog or browser on top of the settings panel.
void pop_top() { odj_settings_panel_pop_page(); }

// ---- confirmations ------------------------------------------------------------------------------------

// What the OK of a confirmation does. The library reset ends the application, which starts again
// on the new library; the others close the dialog.
void reset_library() {
    // A take being recorded is stored before the library it would go into is made anew.
    odj_soundcard_finish_take_before_exit();
    odj_library_reset_db();
    // The sync comes after the reset and before the exit, so the new library has been handed to
    // storage when the process ends.
    odj_sys_sync();
    odj_exit(1);
}

void reset_mixer() {
    (void)odj_soundcard_reset_presets();  // a failure has printed its lines
    // The dialog closes whether or not the reset worked; the result changes nothing on screen.
    pop_top();
}

void reset_settings() {
    odj_drop_settings();
    pop_top();
}

void reset_recordings() {
    std::puts("removing recordings from lib");
    (void)odj_library_remove_all_recordings();  // nought recordings leave everything as it was
    pop_top();
}

void reset_logs() {
    std::puts("clearing logs folder");
    odj_reset_logs();
    pop_top();
}

void reset_screencaps() {
    std::puts("clearing screencaps folder");
    odj_reset_screencaps();
    pop_top();
}

// What one confirmation dialog says and does. A pointer to it travels through the menu item and
// the dialog as callback data, so an instance must outlive both; the constants below have static
// storage and do.
struct confirmation_t {
    const char *body;
    // Must close the dialog itself or end the application, as confirmation_answered does not pop
    // after calling it.
    void (*on_okay)();
};
constexpr confirmation_t kDropLibrary{"Remove all library data.", reset_library};
constexpr confirmation_t kDropMixer{"Remove all soundcard setups.", reset_mixer};
constexpr confirmation_t kDropSettings{"Reset all device settings.", reset_settings};
constexpr confirmation_t kResetRecordings{"Remove all recordings.", reset_recordings};
constexpr confirmation_t kResetLogs{"Remove all crash logs.", reset_logs};
constexpr confirmation_t kResetScreencaps{"Remove all screencaps.", reset_screencaps};

// Exactly one path closes the dialog: a cancel or missing data pops here, an OK leaves the pop to
// on_okay. A second pop would take away the page underneath.
void confirmation_answered(odj_view_t *, void *data, bool okay) {
    const auto *c = static_cast<const confirmation_t *>(data);
    if (okay && c)
        c->on_okay();
    else
        pop_top();
}

// The const_cast is there because the callback data is a plain void pointer; confirmation_answered
// casts it back to const, so the constant is not written to. Passing a temporary would leave the
// dialog with a dangling pointer.
void confirm(const confirmation_t &c) {
    odj_settings_panel_push_confirm(ODJ_DIALOG_VIEW_TYPE_OKAY_CANCEL, c.body, "Are you sure?", confirmation_answered,
                                    const_cast<confirmation_t *>(&c));
}

// ---- database installs ----------------------------------------------------------------------------------

// What the performer is told of a file refused for `why`; a refusal for a reason the row lists none
// for is a copy that could not be made.
struct refusal_t {
    // The key refuse searches by. The mixer and the library share ODJ_ERROR_CORRUPT but need
    // different words, which is why each caller brings its own list.
    odj_error_type_t why;
    const char *line_1;
    const char *line_2;  // null: one line
};
constexpr refusal_t kNotALibrary{ODJ_ERROR_CORRUPT, "Not a library database.", nullptr};
constexpr refusal_t kOtherLibraryLayout{ODJ_ERROR_LIBRARY_DB_ERROR, "A library of another", "layout: not installed."};
constexpr refusal_t kNotAMixerDb{ODJ_ERROR_CORRUPT, "Not a mixer database.", nullptr};
constexpr const char *kNotCopied = "The file could not be copied.";

// A refused file leaves everything as it was; the performer is told why nothing happened.
void refuse(std::span<const refusal_t> refusals, odj_error_type_t why) {
    // The first entry with the same reason wins. With the mixer's one-entry list,
    // ODJ_ERROR_CORRUPT gives "Not a mixer database.", while any other error finds no entry and
    // falls back to kNotCopied.
    const auto told =
        std::find_if(refusals.begin(), refusals.end(), [why](const refusal_t &r) { return r.why == why; });
    const bool known = told != refusals.end();
    // The browser has to go before the message is pushed. In the other order this pop would close
    // the message and leave the browser standing. The message's own callback then pops once more,
    // back to the settings page.
    pop_top();
    odj_settings_panel_push_confirm(
        ODJ_DIALOG_VIEW_TYPE_OKAY, known ? told->line_1 : kNotCopied, known ? told->line_2 : nullptr,
        [](odj_view_t *, void *, bool) { pop_top(); }, nullptr);
}

// False for a cancelled browser, an empty path and a path that does not exist. The context is read
// first, so rooted stays untouched in the first two cases and is filled in the third.
bool chose_existing_file(const odj_file_browser_exit_context_t *context, std::string &rooted) {
    if (context->status != ODJ_FILE_BROWSER_EXIT_STATUS_SELECT || context->filepath[0] == '\0') return false;
    rooted = odj_path(context->filepath);
    // F_OK asks whether the path exists and nothing more; judging the contents is left to the
    // install call that follows.
    return access(rooted.c_str(), F_OK) == 0;
}

// The library is checked, then installed with the waveforms that lie beside it, and the console
// restarts on it.
void library_chosen(odj_view_t *, odj_file_browser_exit_context_t *context) {
    std::string rooted;
    char parent[1024];
    // The order of the two tests matters: the parent directory is taken from rooted, which the
    // first one fills. Past this check both rooted and parent are set.
    if (!chose_existing_file(context, rooted) ||
        odj_fs_put_parent_dir(rooted.c_str(), parent) != ODJ_HEALTH_STATUS_OKAY) {
        // Nothing was chosen or the path is unusable, so the browser closes without a message and
        // the library stays.
        pop_top();
        return;
    }
    // Waveforms are copied only once the database is in place, so a refused file does not leave
    // another library's waveforms in the stores.
    if (const odj_error_type_t installed = odj_library_install_db(rooted.c_str()); installed != ODJ_ERROR_OKAY) {
        // The array is a temporary that lives until refuse returns, which is long enough for the
        // search. The texts it points to are string literals, so the dialog may keep them longer.
        refuse(std::array{kNotALibrary, kOtherLibraryLayout}, installed);
        return;
    }
    // Songs without their waveforms still play; a failed copy is not worth stopping the restart.
    const struct {
        // A directory name looked for beside the chosen file, while the destination is a store
        // path that odj_path roots. A library chosen in directory D brings D/playback_waveform and
        // D/thumb_waveform.
        const char *from;
        const char *to;
    } waveforms[] = {{"playback_waveform", odj_stores().playback_waveform_dir},
                     {"thumb_waveform", odj_stores().thumb_waveform_dir}};
    for (const auto &w : waveforms)
        (void)odj_fs_copy_dir_contents((std::string(parent) + "/" + w.from).c_str(), odj_path(w.to).c_str(), true);
    // Database and waveforms are synced together before the restart. The browser is not popped on
    // this path, since the reboot takes the whole interface with it.
    odj_sys_sync();
    odj_sys_reboot();
}

// The running mixer is stopped before its database is replaced and started again on the working
// preset of the new one, so the console keeps its sound.
void mixer_db_chosen(odj_view_t *, odj_file_browser_exit_context_t *context) {
    std::string rooted;
    if (chose_existing_file(context, rooted)) {
        // Set by the callback below and afterwards used just as a sign that a mixer was stopped;
        // it is not dereferenced once odj_soundcard_deinit has had it.
        odj_soundcard_t *stopped = nullptr;
        const odj_error_type_t installed = odj_soundcard_install_db(rooted.c_str(), [&] {
            stopped = odj_soundcard().load();
            if (stopped) odj_soundcard_deinit(stopped);
        });
        // Comes before the result is looked at, so a mixer that was stopped for an install that
        // then failed is started again too. If no mixer was running, or the install ended without
        // calling back, stopped is still null and nothing is started.
        if (stopped) (void)odj_soundcard_init(ODJ_SOUNDCARD_TEMP_ENTITY_ID);  // out of memory has printed its line
        if (installed != ODJ_ERROR_OKAY) {
            // refuse pops the browser itself, hence the return that skips the pop at the end.
            refuse(std::array{kNotAMixerDb}, installed);
            return;
        }
    }
    pop_top();
}

// The viewer goes behind the browser, so popping the browser reveals it.
void image_chosen(odj_view_t *browser, odj_file_browser_exit_context_t *context) {
    if (context->status == ODJ_FILE_BROWSER_EXIT_STATUS_SELECT && context->filepath[0] != '\0') {
        // An empty filename with a filled path means the choice was a directory, and the viewer is
        // then opened on the directory instead of on one file.
        const odj_image_viewer_type_t type =
            context->filename[0] == '\0' ? ODJ_IMAGE_VIEWER_TYPE_DIR : ODJ_IMAGE_VIEWER_TYPE_FILE;
        odj_view_t *root = odj_settings_panel();
        // Without a settings root, or when the viewer cannot be made, the step is skipped and the
        // browser simply closes onto the page below.
        if (odj_view_t *viewer = root ? odj_new_image_viewer(odj_path(context->filepath).c_str(), type) : nullptr)
            odj_add_subview_behind(root, browser, viewer);
    }
    pop_top();
}

// ---- row actions --------------------------------------------------------------------------------------

const confirmation_t *confirmation_of(odj_view_t *item) {
    // Valid for rows of kind confirm alone; on the others the pointer is the page state. new_row
    // keeps to this by giving ask to confirm rows and to no others.
    odj_menu_item_view_state_t *is = odj_menu_item_state(item);
    return is ? static_cast<const confirmation_t *>(is->data.ptr) : nullptr;
}

void ask(odj_view_t *item, odj_control_event_t *) {
    if (const confirmation_t *c = confirmation_of(item)) confirm(*c);
}

void install_library(odj_view_t *, odj_control_event_t *) {
    odj_settings_panel_push_file_browser(kStorage, ODJ_FILE_BROWSER_TYPE_SELECT_FILE, kBrowserTitle, library_chosen,
                                         nullptr);
}

void install_mixer_db(odj_view_t *, odj_control_event_t *) {
    odj_settings_panel_push_file_browser(kStorage, ODJ_FILE_BROWSER_TYPE_SELECT_FILE, kBrowserTitle, mixer_db_chosen,
                                         nullptr);
}

// Runs straight from the row, with no confirmation before it.
void make_test_library(odj_view_t *, odj_control_event_t *) {
    odj_library_generate_stress_test_library(kStressTestSongs);
}

void open_image_viewer(odj_view_t *, odj_control_event_t *) {
    std::puts("_viewer_btn");
    odj_settings_panel_push_file_browser(kImageFolder, ODJ_FILE_BROWSER_TYPE_SELECT_ANY, kBrowserTitle, image_chosen,
                                         nullptr);
}

void flip_display(odj_view_t *, odj_control_event_t *) {
    // With no valid stored value there is nothing to invert, so the first flip stores true.
    // Starting from nothing stored and a live flag of false, both end up true.
    const odj_setting_ptr stored = read(ODJ_SETTING_DISPLAY_FLIP);
    // A failed write is printed by the settings; the display flips all the same.
    if (stored && stored->valid)
        (void)odj_setting_flip_bool(ODJ_SETTING_DISPLAY_FLIP, nullptr);
    else
        (void)odj_setting_set_bool(ODJ_SETTING_DISPLAY_FLIP, true);
    // The stored setting and this live flag are changed separately; the store makes the flip last,
    // the flag makes it take effect now. Load and store are two steps, so this counts on no other
    // thread writing the flag in between.
    std::atomic<bool> &flip = odj_display_flip();
    flip.store(!flip.load());
    std::printf("display flip: %d\n", int(flip.load()));
}

void do_nothing(odj_view_t *, odj_control_event_t *) {}

// The row's title is derived from the flag when the row is made, so the rebuild is what renames it
// after the flag has been inverted.
void switch_relaunch(odj_view_t *item, odj_control_event_t *) {
    odj_setting_set_dev_oxeld_flag(!odj_setting_get_dev_oxeld_flag());
    rebuild(item);
}

void crash(odj_view_t *, odj_control_event_t *) {
    std::puts("segv btn");
    // A process killed by a signal does not flush its stdio buffers; without this the line above
    // could be lost.
    std::fflush(stdout);
    std::raise(SIGSEGV);
}

void reboot(odj_view_t *, odj_control_event_t *) {
    // A restart does not wait for data still in memory, so pending writes are pushed out first.
    odj_sys_sync();
    odj_sys_reboot();
}

// Switch rows keep their setting id in i_val.
void flip_switch(odj_view_t *item, odj_control_event_t *) {
    (void)odj_setting_flip_bool(odj_menu_item_state(item)->data.i_val, nullptr);  // a failure is printed
    // The toggle shows the value read when its row was made. Making the row anew reads the setting
    // back, so after a failed write it shows what is really stored.
    rebuild(item);
}

// The flip has to come first: the logger rereads the stored settings, and would pick up the old
// value otherwise.
void flip_log_switch(odj_view_t *item, odj_control_event_t *event) {
    flip_switch(item, event);
    odj_log_refresh_settings();
}

// ---- the log level ------------------------------------------------------------------------------------

constexpr const char *kLogLevels[] = {"0: Quiet", "1: Debug", "2: Messages", "3: Errors", "4: Crashes"};
// Ties the names to the levels, which run from 0 to ODJ_LOG_CRASH. A level added at the end
// without a name stops the build instead of indexing past the array.
static_assert(std::size(kLogLevels) == ODJ_LOG_CRASH + 1, "one name for each level");

// Guards every use of the value as an index into kLogLevels: present, valid and from 0 to 4.
bool is_log_level(const odj_setting_ptr &level) {
    return level && level->valid && level->i_val >= 0 && level->i_val < int(std::size(kLogLevels));
}

// The levels cycle; a stored value that is none of them stays as it is.
void step_log_level(odj_view_t *item, odj_control_event_t *) {
    // Level 2 becomes 3, and level 4 wraps to (4 + 1) % 5 = 0.
    if (const odj_setting_ptr level = read(ODJ_SETTING_LOG_LEVEL); is_log_level(level))
        (void)odj_setting_set_int(ODJ_SETTING_LOG_LEVEL, (level->i_val + 1) % int(std::size(kLogLevels)));
    odj_log_refresh_settings();
    rebuild(item);
}

// A stored 3 reads "3: Errors", a valid number outside the names such as 7 is shown as "7", and a
// missing or invalid setting as "---".
std::string log_level_text() {
    const odj_setting_ptr level = read(ODJ_SETTING_LOG_LEVEL);
    if (is_log_level(level)) return kLogLevels[level->i_val];
    return level && level->valid ? std::to_string(level->i_val) : "---";
}

// ---- the menu -----------------------------------------------------------------------------------------

enum class row_kind {
    plain,       // a row whose action is `action`
    confirm,     // asks `confirmation` first
    log_switch,  // flips `setting`, then the logger rereads its settings
    switch_row,  // flips `setting`
    log_level,   // the data row of setting 653
    relaunch,    // names and inverts the developer flag file
};

// One row of the page as data. The kind decides which of the later fields new_row reads: action
// for plain, setting for the two switch kinds, confirmation for confirm. The log level and
// relaunch rows need none of them.
struct row_t {
    // May be null for a relaunch row alone, whose title new_row makes up itself.
    const char *title;
    row_kind kind;
    odj_view_event_fn action = nullptr;
    int setting = ODJ_SETTING_UNKNOWN;
    const confirmation_t *confirmation = nullptr;
};

// Points at a static row array without owning it; the count is needed because the arrays differ in
// length.
struct section_t {
    const char *title;
    const row_t *rows;
    size_t count;
};

// The entries are filled by position, so a confirm row writes nullptr and 0 for the action and
// setting it does not use in order to reach its confirmation.
constexpr row_t kDatabaseRows[] = {
    {"Drop Library Tables", row_kind::confirm, nullptr, 0, &kDropLibrary},
    {"Install Library DB", row_kind::plain, install_library},
    {"Install Soundcard DB", row_kind::plain, install_mixer_db},
    {"Drop Soundcard Tables", row_kind::confirm, nullptr, 0, &kDropMixer},
    {"Drop Settings Tables", row_kind::confirm, nullptr, 0, &kDropSettings},
    {"Reset Recordings", row_kind::confirm, nullptr, 0, &kResetRecordings},
    {"Reset Logs", row_kind::confirm, nullptr, 0, &kResetLogs},
    {"Reset Screencaps", row_kind::confirm, nullptr, 0, &kResetScreencaps},
    {"Make Test Library", row_kind::plain, make_test_library},
};
constexpr row_t kLoggingRows[] = {
    {"Enable Log UI at Boot", row_kind::log_switch, nullptr, ODJ_SETTING_LOG_DEPLOY_AT_BOOT},
    {"Enable printf Logging", row_kind::log_switch, nullptr, ODJ_SETTING_LOG_PRINTF},
    {"Log Level", row_kind::log_level},
    {"Show Crash Dialog at Launch", row_kind::log_switch, nullptr, ODJ_SETTING_DEBUG_SHOW_CRASH},
};
// These are log_switch rows because the logger must reread its settings for a change to count at
// once.
constexpr row_t kLogSubjectRows[] = {
    {"Crashes", row_kind::log_switch, nullptr, ODJ_SETTING_LOG_CRASH},
    {"UI Activity", row_kind::log_switch, nullptr, ODJ_SETTING_LOG_UI},
    {"USB Activity", row_kind::log_switch, nullptr, ODJ_SETTING_LOG_USB},
    {"Library Info", row_kind::log_switch, nullptr, ODJ_SETTING_LOG_LIBRARY},
    {"Debug Info", row_kind::log_switch, nullptr, ODJ_SETTING_LOG_DEBUG},
    {"Playback System", row_kind::log_switch, nullptr, ODJ_SETTING_LOG_PLAYBACK},
    {"Init Messages", row_kind::log_switch, nullptr, ODJ_SETTING_LOG_INIT},
    {"Filesystem Activity", row_kind::log_switch, nullptr, ODJ_SETTING_LOG_FS},
    {"Recording", row_kind::log_switch, nullptr, ODJ_SETTING_LOG_RECORD},
    {"Mixer Activity", row_kind::log_switch, nullptr, ODJ_SETTING_LOG_MIXER},
};
constexpr row_t kQaRows[] = {
    {"USB -> Offline", row_kind::plain, do_nothing},
};
constexpr row_t kUtilityRows[] = {
    {"Image Viewer", row_kind::plain, open_image_viewer},
    {"Dovetone Flip", row_kind::plain, flip_display},
};
// Plain switch_row entries: the setting is flipped and the page redrawn, with no call to the
// logger.
constexpr row_t kDeckDebugRows[] = {
    {"Scratch Override", row_kind::switch_row, nullptr, ODJ_SETTING_DECK_SCRATCH_OVERRIDE},
    {"Disable Tempo Stretch", row_kind::switch_row, nullptr, ODJ_SETTING_DECK_STRETCH_OVERRIDE},
    {"[ ! DANGER ! ] Deck 1 DC Couple", row_kind::switch_row, nullptr, ODJ_SETTING_DECK_1_DC_COUPLE},
    {"[ ! DANGER ! ] Deck 2 DC Couple", row_kind::switch_row, nullptr, ODJ_SETTING_DECK_2_DC_COUPLE},
    {"[ ! DANGER ! ] Deck Ext. DC Couple", row_kind::switch_row, nullptr, ODJ_SETTING_DECK_EXT_DC_COUPLE},
};
constexpr row_t kSystemRows[] = {
    {nullptr, row_kind::relaunch},  // named after the flag file
    {"SIGSEGV", row_kind::plain, crash},
    {"Reboot", row_kind::plain, reboot},
};

// The earlier generation's shorter page: the three drops, the two utilities and the relaunch row.
constexpr row_t kEarlierDatabaseRows[] = {
    {"Drop Library Tables", row_kind::confirm, nullptr, 0, &kDropLibrary},
    {"Drop Soundcard Tables", row_kind::confirm, nullptr, 0, &kDropMixer},
    {"Drop Settings Tables", row_kind::confirm, nullptr, 0, &kDropSettings},
};
constexpr row_t kEarlierSystemRows[] = {
    {nullptr, row_kind::relaunch},
};

// Takes the array by reference so that its length is deduced; a row added to a table is counted
// without a number to keep in step.
template <size_t N>
constexpr section_t section(const char *title, const row_t (&rows)[N]) {
    return {title, rows, N};
}
// The order here, and of the rows inside each table, is the order on the page.
constexpr section_t kSections[] = {
    section("Database", kDatabaseRows),
    section("Logging System", kLoggingRows),
    section("Show Log Messages", kLogSubjectRows),
    section("QA", kQaRows),
    section("Utilities", kUtilityRows),
    section("Deck Debug", kDeckDebugRows),
    section("System", kSystemRows),
};
constexpr section_t kEarlierSections[] = {
    section("Database", kEarlierDatabaseRows),
    section("Utilities", kUtilityRows),
    section("System", kEarlierSystemRows),
};

// The sections of the generation's page, by its layout.
std::span<const section_t> sections() {
    // Any layout other than the earlier one gets the full page. The span refers to constant arrays
    // of static storage, so it stays good after the return.
    if (odj_generation_profile().ui.developer_rows == ODJ_GENERATION_LAYOUT_EARLIER) return kEarlierSections;
    return kSections;
}

// Works in two passes over the kind: the first picks the item's layout and title, the second fills
// in its data and handler. A new kind needs a case in both.
odj_view_t *new_row(const row_t &r, odj_settings_panel_state_t *s) {
    odj_view_t *item = nullptr;
    switch (r.kind) {
    case row_kind::plain:
    case row_kind::confirm: item = odj_new_menu_item(r.title, ODJ_MENU_ITEM_LAYOUT_BASIC_L); break;
    case row_kind::relaunch:
        item = odj_new_menu_item(odj_setting_get_dev_oxeld_flag() ? "Enable App Relaunch" : "Disable App Relaunch",
                                 ODJ_MENU_ITEM_LAYOUT_BASIC_L);
        break;
    case row_kind::log_switch:
    case row_kind::switch_row: item = odj_new_menu_item(r.title, ODJ_MENU_ITEM_LAYOUT_TOGGLE); break;
    case row_kind::log_level:
        item = odj_new_data_menu_item(r.title, ODJ_MENU_ITEM_LAYOUT_DATA_R, ODJ_MENU_ITEM_DATA_TYPE_CHAR, nullptr,
                                      nullptr);
        break;
    }
    // Null when the item could not be made or carries no menu item state. The function returns
    // early then, so the handlers set below are found only on items that have a state.
    odj_menu_item_view_state_t *is = item ? odj_menu_item_state(item) : nullptr;
    if (!is) return item;
    // A confirmation row carries its confirmation; the others the page they rebuild.
    is->data.ptr = r.kind == row_kind::confirm ? const_cast<confirmation_t *>(r.confirmation) : static_cast<void *>(s);
    switch (r.kind) {
    case row_kind::plain: item->handle_control_event = r.action; break;
    case row_kind::confirm: item->handle_control_event = ask; break;
    case row_kind::relaunch: item->handle_control_event = switch_relaunch; break;
    case row_kind::log_switch:
    case row_kind::switch_row: {
        // A setting that is missing or not valid shows as off.
        const odj_setting_ptr setting = read(r.setting);
        is->data.b_val = setting && setting->valid && setting->b_val;
        // The id goes beside the page pointer, not in its place: flip_switch reads the id from
        // here and then rebuild follows the pointer.
        is->data.i_val = r.setting;
        item->handle_control_event = r.kind == row_kind::log_switch ? flip_log_switch : flip_switch;
        break;
    }
    case row_kind::log_level:
        // The text is copied into the item's own buffer, since the string is gone after this
        // statement; a longer text would be cut to fit.
        std::snprintf(is->data.c_val, sizeof is->data.c_val, "%s", log_level_text().c_str());
        item->handle_control_event = step_log_level;
        break;
    }
    return item;
}

void build_menu(odj_settings_panel_state_t *s) {
    odj_view_t *menu = s->page.menu;
    // Emptied first because everything below is added anew; without this each rebuild would append
    // a second copy of the page.
    odj_menu_view_remove_all_subviews(menu);
    for (const section_t &sec : sections()) {
        odj_menu_view_add_padding(menu, kSectionGap);
        odj_menu_view_add_section(menu, odj_new_menu_section(sec.title));
        // A row that could not be made is left out and the rest of the section still appears.
        for (size_t i = 0; i < sec.count; ++i)
            if (odj_view_t *item = new_row(sec.rows[i], s)) odj_menu_view_add_item(menu, item);
    }
}

// ---- the page -----------------------------------------------------------------------------------------

void draw_page(odj_view_t *page, odj_view_clip_t *) {
    odj_settings_panel_state_t *s = state_of(page);
    // The builder captures s by reference, so it may be called during this draw but must not be
    // kept for later.
    odj_settings_page_draw(page, &s->page, [&] { build_menu(s); });
}

void handle_page(odj_view_t *page, odj_control_event_t *event) {
    // An event that something else has already taken is not passed to the menu.
    if (event->blocked) return;
    if (odj_view_t *menu = state_of(page)->page.menu) odj_view_handle_control_event(menu, event);
    // Marked as taken even if the menu did nothing with it or there is no menu, so the event ends
    // at this page.
    event->blocked = true;
}

odj_view_t *new_page(odj_settings_page_exit_fn exit_cb) {
    // The state type named here must be the one state_of asks for, and draw_page also serves as
    // the mark by which the page is recognised later.
    odj_view_t *page = odj_settings_new_common_page<odj_settings_panel_state_t>(draw_page, handle_page, exit_cb);
    return page;
}

}  // namespace
}  // namespace settings_developer_panel

odj_view_t *odj_new_settings_developer_panel(odj_settings_page_exit_fn exit_cb) {
    return settings_developer_panel::new_page(exit_cb);
}

odj_settings_panel_state_t *odj_settings_developer_panel_state(odj_view_t *page) {
    // The draw function tells this page from other views; for null or a foreign view the answer is
    // null, so the state is not read as the wrong type. Replacing a page's draw function would
    // make it unrecognisable here.
    return page && page->draw == settings_developer_panel::draw_page ? settings_developer_panel::state_of(page)
                                                                     : nullptr;
}
