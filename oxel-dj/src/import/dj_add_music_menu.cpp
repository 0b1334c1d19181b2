/*
 * Builds the three entries of the add-music menu and runs the chains of dialogs and browsers
 * behind them. The dialog and browser callbacks first pop the view that answered from the root
 * view, then push the next one or start an import. The XML chain spans several callbacks and keeps
 * its choices between them in dj_state().rb_xml_selection; the other chains carry nothing along.
 * Chains that end in a choice meet in menu_start_import, which puts the import's modal on the
 * library browser and not on the root view.
 */
#include "import/dj_add_music_menu.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/dj_ui_state.h"
#include "import/dj_add_music_import.h"
#include "library/dj_browser_menu.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_fs.h"
#include "oxeldj/system/usb/odj_usb.h"
#include "oxeldj/ui/menu/odj_dialog_view.h"
#include "oxeldj/ui/menu/odj_menu_header_view.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/screen/odj_file_browser_view.h"
#include "oxeldj/ui/screen/odj_usb_drive_view.h"
#include "oxeldj/ui/toolkit/odj_view_stack.h"

namespace {

constexpr odj_rect_t kAddMusicMenuFrame{70, 0, 58, 40};
constexpr const char *kMusicFolder = "/media/internal/music";
// The parent of the music folder. Both browsers of the XML chain start here, so the collection and
// its audio files may lie outside the music folder.
constexpr const char *kMediaFolder = "/media/internal";
constexpr const char *kRescanFolder = "/media/internal/music/";

// Writes the text as it is, so the caller brings the newline. The flush gets it out at once even
// when stdout is buffered.
void menu_say(const char *line) {
    std::fputs(line, stdout);
    std::fflush(stdout);
}

// An entry acts on the jog's release alone; the handlers ignore other control events.
bool menu_selected(const odj_control_event_t *event) { return event->id == ODJ_UI_CONTROL_JOG_RELEASE_0; }

// A null view is dropped here, so a view that could not be made may be passed straight in, as
// Drive Mode does.
void menu_push_on_root(odj_view_t *view) {
    if (view) odj_push_subview(odj_root_view(), view, true);
}
// Takes off the top view, so a callback has to call it before it pushes anything: afterwards it
// would remove the new view and leave the answered one.
void menu_pop_root() { odj_pop_subview_of(odj_root_view(), true); }

// Starts an import and shows its modal on the library browser.
void menu_start_import(odj_library_import_type_t type, const char *path, const char *scan_root) {
    dj_browser_push_menu(new_add_music_import(type, path, scan_root), "Unable to start import...");
}

// A dialog with the answer going to `on_exit`; null when it cannot be made.
void menu_push_dialog(odj_dialog_view_type_t type, const char *body_1, const char *body_2, odj_dialog_exit_fn on_exit) {
    odj_view_t *dialog = odj_new_dialog_view(type, "Confirm", body_1, body_2);
    odj_dialog_view_state_t *s = odj_dialog_view_state(dialog);
    // Without its state the dialog has no place for `on_exit`, and no callback would ever pop it,
    // so it is not shown.
    if (!s) return;
    s->handle_dialog_exit = on_exit;
    menu_push_on_root(dialog);
}

// A file browser on `path`, its choice going to `on_exit`. A missing music folder is made first, so
// that a console whose partition holds none yet still browses.
void menu_push_browser(const char *path, odj_file_browser_type_t type, const char *action,
                       odj_file_browser_exit_fn on_exit) {
    // Only the file system call goes through odj_path; the browser gets the plain path. The
    // callbacks below map its choice in the same way before they look at the file.
    odj_fs_mkdir_p(odj_path(path).c_str());
    odj_view_t *browser = odj_new_file_browser_view(odj_modal_rect(), path, false, true, type, action, false);
    odj_file_browser_view_state_t *s = odj_file_browser_view_state(browser);
    if (!s) {
        // The performer stays in the menu: a browser that cannot be made ends nothing else.
        menu_say("Unable to open browser\n");
        // The browser has not been pushed yet, so it is still this function's to free.
        odj_free_view(browser);
        return;
    }
    s->handle_file_browser_exit = on_exit;
    menu_push_on_root(browser);
}

// ---- Browse Files ----------------------------------------------------------------------------------

void menu_files_chosen(odj_view_t *, odj_file_browser_exit_context_t *context) {
    // Popped before the status is looked at, so that a cancel also returns to the menu.
    menu_pop_root();
    if (context->status != ODJ_FILE_BROWSER_EXIT_STATUS_SELECT || !context->filepath[0]) return;
    const std::string rooted = odj_path(context->filepath);
    // The type is judged on the mapped path, while the import itself takes the plain one. There is
    // no scan root, since only a collection has a separate folder of audio files.
    menu_start_import(odj_library_get_import_type_for_path(rooted.c_str()), context->filepath, nullptr);
}

void menu_browse_files(odj_view_t *, odj_control_event_t *event) {
    if (menu_selected(event))
        menu_push_browser(kMusicFolder, ODJ_FILE_BROWSER_TYPE_SELECT_ANY, "Scan this dir", menu_files_chosen);
}

// ---- Rekordbox XML ---------------------------------------------------------------------------------

void menu_rb_folder_chosen(odj_view_t *, odj_file_browser_exit_context_t *context) {
    menu_pop_root();
    if (context->status != ODJ_FILE_BROWSER_EXIT_STATUS_SELECT || !context->filepath[0]) return;
    // The buffer also holds the closing zero: with 512 bytes, a path of 511 characters passes and
    // one of 512 is refused. A shortened path would name another folder.
    if (std::strlen(context->filepath) >= sizeof dj_state().rb_xml_selection.scan_root) return;
    // The precision repeats the limit checked above, so it never cuts anything here.
    std::snprintf(dj_state().rb_xml_selection.scan_root, sizeof dj_state().rb_xml_selection.scan_root, "%.*s",
                  int(sizeof dj_state().rb_xml_selection.scan_root - 1), context->filepath);
    // xml_path was stored by menu_rb_file_chosen, two views earlier in the chain.
    menu_start_import(ODJ_LIBRARY_IMPORT_TYPE_LIBRARY_FILE, dj_state().rb_xml_selection.xml_path,
                      dj_state().rb_xml_selection.scan_root);
}

void menu_rb_folder_answered(odj_view_t *, void *, bool okay) {
    menu_pop_root();
    // After a cancel the stored xml_path simply stays until the next chosen collection replaces
    // it.
    if (okay)
        menu_push_browser(kMediaFolder, ODJ_FILE_BROWSER_TYPE_SELECT_DIR, "Select this dir", menu_rb_folder_chosen);
}

void menu_rb_error_answered(odj_view_t *, void *, bool) { menu_pop_root(); }

void menu_rb_file_chosen(odj_view_t *, odj_file_browser_exit_context_t *context) {
    menu_pop_root();
    if (context->status != ODJ_FILE_BROWSER_EXIT_STATUS_SELECT || !context->filepath[0]) return;
    const std::string rooted = odj_path(context->filepath);
    // A path the selection cannot hold whole is refused like a file that is no collection.
    if (std::strlen(context->filepath) < sizeof dj_state().rb_xml_selection.xml_path &&
        odj_fs_path_is_rb_xml_library(rooted.c_str())) {
        // Both paths are cleared, so a folder chosen for an earlier collection cannot be paired
        // with this file.
        dj_state().rb_xml_selection = {};
        std::snprintf(dj_state().rb_xml_selection.xml_path, sizeof dj_state().rb_xml_selection.xml_path, "%.*s",
                      int(sizeof dj_state().rb_xml_selection.xml_path - 1), context->filepath);
        menu_push_dialog(ODJ_DIALOG_VIEW_TYPE_OKAY_CANCEL_DEFAULT_YES, "Choose a folder to scan",
                         "for Rekordbox's files.", menu_rb_folder_answered);
        return;
    }
    menu_say("not a library, show error dialog\n");
    menu_push_dialog(ODJ_DIALOG_VIEW_TYPE_CANCEL, "Oops, can't read the XML file:", context->filepath,
                     menu_rb_error_answered);
}

void menu_rb_intro_answered(odj_view_t *, void *, bool okay) {
    std::printf("_rekordbox_dialog_exit: %d\n", okay ? 1 : 0);
    std::fflush(stdout);
    menu_pop_root();
    if (okay) menu_push_browser(kMediaFolder, ODJ_FILE_BROWSER_TYPE_SELECT_FILE, "Scan this dir", menu_rb_file_chosen);
}

void menu_rekordbox(odj_view_t *, odj_control_event_t *event) {
    if (menu_selected(event))
        menu_push_dialog(ODJ_DIALOG_VIEW_TYPE_OKAY_CANCEL_DEFAULT_YES, "Choose the Rekordbox", "XML file to import.",
                         menu_rb_intro_answered);
}

// ---- Drive Mode ------------------------------------------------------------------------------------

void menu_rescan_answered(odj_view_t *, void *, bool okay) {
    menu_pop_root();
    if (!okay) return;
    menu_say("_rescan_dialog_exit\n");
    menu_start_import(ODJ_LIBRARY_IMPORT_TYPE_AUDIO_DIR, kRescanFolder, nullptr);
}

// The drive view has closed: when the computer wrote to the partition, offer a rescan.
void menu_drive_closed() {
    odj_usb_state_t *usb = odj_usb_state().load(std::memory_order_acquire);
    // Without a USB state there is nothing to ask about, and the answer is no rescan.
    const bool rescan = usb && usb->gadget_status.should_show_lib_rescan.load();
    std::printf("_drive_dialog_cb: show rescan: %d\n", rescan ? 1 : 0);
    std::fflush(stdout);
    if (!rescan) return;
    // Cleared before the question is asked, so a "no" settles it too: the next offer needs the
    // flag to be set again.
    usb->gadget_status.should_show_lib_rescan = false;
    menu_push_dialog(ODJ_DIALOG_VIEW_TYPE_OKAY_CANCEL, "Would you like to", "re-scan your library?",
                     menu_rescan_answered);
}

void menu_drive_mode(odj_view_t *, odj_control_event_t *event) {
    if (!menu_selected(event)) return;
    odj_usb_state_t *usb = odj_usb_state().load(std::memory_order_acquire);
    if (!usb) return;
    // The drive and the serial consoles alone; a switch in progress refuses the request.
    odj_usb_mode_state_t request{};
    // The empty mode has to come first; the two functions wanted are then switched on in it.
    odj_usb_put_empty_gadget_mode(&request);
    request.gadget_config.mass_storage = true;
    request.gadget_config.shell = true;
    // The drive view is pushed only after the request has been accepted, so a refusal leaves the
    // menu as it was.
    if (!odj_usb_request_mode(usb, &request)) return;
    menu_push_on_root(odj_new_usb_drive_view(odj_root_view(), menu_drive_closed));
}

// ---- The menu --------------------------------------------------------------------------------------

void menu_draw(odj_view_t *menu, odj_view_clip_t *clip) {
    odj_menu_view_state_t *s = odj_menu_view_state(menu);
    if (s && s->needs_layout_update) {
        // Clearing first keeps a repeated layout from adding the entries twice. The flag is reset
        // below, so later frames only draw.
        odj_menu_view_remove_all_subviews(menu);
        odj_menu_view_add_padding(menu, 1);
        dj_browser_add_entry(menu, "Browse Files", menu_browse_files);
        dj_browser_add_entry(menu, "Rekordbox XML", menu_rekordbox);
        dj_browser_add_entry(menu, "Drive Mode", menu_drive_mode);
        s->needs_layout_update = false;
    }
    odj_menu_draw(menu, clip);
}

}  // namespace

odj_view_t *new_add_music_menu() {
    odj_view_t *menu = odj_new_menu_view(ODJ_VERTICAL, &kAddMusicMenuFrame);
    if (!menu) return nullptr;
    menu->map = ODJ_CONTROL_MAP_MENU_DJ_ROOT;
    // Replaces the menu's own draw step; menu_draw hands over to odj_menu_draw once the entries
    // stand.
    menu->draw = menu_draw;
    // A header that cannot be made costs the menu its back handler, not its entries.
    if (odj_view_t *header =
            odj_new_menu_header(" ", " ", ODJ_MENU_HEADER_STYLE_NORMAL, ODJ_MENU_HEADER_BACK_STYLE_BACK)) {
        odj_menu_header_state(header)->handle_back = dj_browser_pop_menu;
        odj_menu_view_add_header(menu, header);
    }
    odj_menu_view_state(menu)->needs_layout_update = true;
    return menu;
}
