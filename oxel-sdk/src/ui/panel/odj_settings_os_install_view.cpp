/*
 * Shows an OS install while a worker thread carries it out. The worker and the drawing code share
 * one state object: the worker publishes its phase and a refresh flag through atomics, and each
 * draw turns them into labels. A draw that finds success or failure swaps the phase for DONE and
 * pushes the closing dialog, whose exit either reboots or returns to the settings root. The view
 * owns the state and joins the thread before deleting it, so the worker can use the state until it
 * ends.
 */
#include "oxeldj/ui/panel/odj_settings_os_install_view.h"

#include <cstdio>
#include <new>
#include <system_error>

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/panel/odj_settings_panel.h"
#include "oxeldj/ui/toolkit/odj_label_view.h"
#include "oxeldj/ui/toolkit/odj_modal_view.h"
#include "oxeldj/ui/toolkit/odj_progress_bar_view.h"
#include "oxeldj/ui/toolkit/odj_view_kind.h"
#include "ui/panel/odj_os_install_worker.h"

namespace settings_os_install_view {
namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr float kPhaseY = 10;       // above the bottom: the label made with the view
constexpr float kRefreshedY = 11;   // above the bottom: the label of a phase
constexpr float kErrorPhaseY = 20;  // above the bottom: the phase over the failure text
// The views the failure dialog's exit pops: the dialog, this view and the System page that holds
// the OS page; the settings root shows again.
constexpr int kViewsAboveTheRoot = 3;

settings_os_install_state_t *state_of(odj_view_t *view) { return odj_view_state_of<settings_os_install_state_t>(view); }

odj_view_t *add_label(odj_view_t *view, const char *text, odj_font_t font, float x, float y) {
    odj_view_t *label = odj_new_label_view(text, font, ODJ_JUSTIFY_LEFT, kWhite);
    if (!label) return nullptr;
    label->frame.x = x;
    label->frame.y = y;
    odj_add_subview(view, label);
    return label;
}

// The pointer is taken by reference and cleared, so a later call cannot remove the same label
// twice.
void remove_label(odj_view_t *view, odj_view_t *&label) {
    if (label) odj_remove_subview_of(view, label);
    label = nullptr;
}

// Replaces the labels rather than editing them. In a view 64 high, a normal phase sits at y 53; a
// failed one moves up to 44 and leaves 53 to the error text.
void show_phase(odj_view_t *view, settings_os_install_state_t *s, settings_os_install_phase_t phase) {
    remove_label(view, s->phase_label);
    remove_label(view, s->error_label);
    const float h = view->frame.h;
    const bool failed = phase == SETTINGS_OS_INSTALL_PHASE_ERROR || phase == SETTINGS_OS_INSTALL_PHASE_ERROR_REVERT;
    s->phase_label = add_label(view, odj_settings_os_install_phase_text(phase), ODJ_FONT_6, 0,
                               h - (failed ? kErrorPhaseY : kRefreshedY));
    // The worker wrote the text before it published the failure.
    if (failed) s->error_label = add_label(view, s->err_str, ODJ_FONT_6, 0, h - kRefreshedY);
}

void restart(odj_view_t *, void *, bool) {
    // Sync comes first so that written data still in memory reaches the storage before the
    // restart.
    odj_sys_sync();
    odj_sys_reboot();
}

// Back to the settings root, closing the page the root pushed as the root's own pop does.
void leave(odj_view_t *, void *, bool) {
    odj_view_t *root = odj_settings_panel();
    odj_settings_panel_state_t *rs = odj_settings_panel_state(root);
    if (!rs) return;
    odj_view_t *page = root->top_subview;
    // Found before the pop, while the chain is whole: it starts at the dialog, and two steps of
    // prev lead past this view to the page the root pushed.
    for (int i = 1; i < kViewsAboveTheRoot && page; ++i) page = page->prev;
    odj_pop_n_subviews_of(root, kViewsAboveTheRoot, true);
    // The exit callback belongs only to the page the root pushed, so another view found here gets
    // none.
    if (!page || page != rs->page.event_target) return;
    const auto *ps = static_cast<const odj_panel_page_state_t *>(page->state);
    if (ps && ps->exit_cb) ps->exit_cb(page);
}

void draw_view(odj_view_t *view, odj_view_clip_t *clip) {
    odj_view_fill_black(clip);
    settings_os_install_state_t *s = state_of(view);
    // The flag first: the phase read after it is at least as new as the change it announced.
    const bool refresh = s->view_needs_refresh.exchange(false, std::memory_order_acq_rel);
    const settings_os_install_phase_t phase = s->phase.load(std::memory_order_acquire);
    // ERROR_REVERT is not an end: the worker is still reverting, so the label changes but no
    // dialog opens yet.
    const bool ended = phase == SETTINGS_OS_INSTALL_PHASE_SUCCESS || phase == SETTINGS_OS_INSTALL_PHASE_ERROR;
    // An ended phase is shown even if its flag has not been seen yet, since the phase is
    // overwritten just below.
    if (refresh || ended) show_phase(view, s, phase);
    if (!ended) return;
    // The phase is final: the worker writes no more of the state.
    s->phase.store(SETTINGS_OS_INSTALL_PHASE_DONE, std::memory_order_release);
    if (phase == SETTINGS_OS_INSTALL_PHASE_SUCCESS)
        odj_settings_panel_push_confirm(ODJ_DIALOG_VIEW_TYPE_OKAY, "Installation Complete.", "Reboot now.", restart,
                                        nullptr);
    else
        odj_settings_panel_push_confirm(ODJ_DIALOG_VIEW_TYPE_OKAY, "Installation Failed.", s->err_str, leave, nullptr);
}

// Nothing may interrupt an install.
void handle_view(odj_view_t *, odj_control_event_t *event) {
    std::puts("os install _handle_control");
    if (event->blocked) return;
    // Marked as handled without any action, so neither the navigation button nor the jog can close
    // the view.
    event->blocked = true;
    std::puts("os install _handle_control done");
}

void deinit_view(odj_view_t *view) {
    settings_os_install_state_t *s = state_of(view);
    // The worker holds a reference to the state, so deleting must wait for it; this blocks until
    // the install ends. A view that failed before its thread started has nothing to join.
    if (s && s->update_thread.joinable()) s->update_thread.join();
    delete s;
    view->state = nullptr;
}

bool add_parts(odj_view_t *view, const odj_os_sysreg_t &r) {
    const odj_rect_t bar{0, 0, view->frame.w, 6};
    odj_view_t *progress = odj_new_progress_bar_view(&bar, ODJ_PROGRESS_BAR_VIEW_WAIT);
    if (!progress) return false;
    odj_add_subview(view, progress);
    char version[32];
    // Each field is cut to 7 characters: at most 3 * 7 + 2 dots + the terminator = 24 bytes,
    // within the 32.
    std::snprintf(version, sizeof version, "%.7s.%.7s.%.7s", r.version_major, r.version_minor, r.version_hotfix);
    odj_view_t *shown_version = add_label(view, version, ODJ_FONT_12_CAPS, 0, 11);
    if (!shown_version) return false;
    // Right-aligned only now, because the label's width is known once it has been made.
    shown_version->frame.x = view->frame.w - shown_version->frame.w;
    // The first label that cannot be made ends the chain and fails the view. The last is kept in
    // the state so that show_phase can replace it.
    return add_label(view, "Installing", ODJ_FONT_6_CAPS, 0, 10) &&
           add_label(view, r.version_build_desc, ODJ_FONT_6, 0, 18) &&
           (state_of(view)->phase_label = add_label(view, "Initializing...", ODJ_FONT_6, 0, view->frame.h - kPhaseY));
}

odj_view_t *new_view(const odj_os_sysreg_t *sysreg) {
    if (!sysreg) return nullptr;
    odj_view_ptr view(odj_new_modal_view(odj_modal_rect()));
    if (!view) return nullptr;
    auto *s = new (std::nothrow) settings_os_install_state_t;
    if (!s) return nullptr;
    // The modal view's own state is released only once its replacement exists; from the next two
    // lines on, deinit_view owns the new one.
    odj_view_deinit_state(view.get());
    view->state = s;
    view->deinit_state = deinit_view;
    // A private copy, so the install does not depend on how long the caller keeps its record.
    s->sysreg.reset(new (std::nothrow) odj_os_sysreg_t(*sysreg));
    if (!s->sysreg) return nullptr;
    view->map = ODJ_CONTROL_MAP_SETTINGS_PANEL;
    view->draw = draw_view;
    view->handle_control_event = handle_view;
    if (!add_parts(view.get(), *s->sysreg)) return nullptr;
    try {
        // Started last, when state and labels are complete: an earlier failure then frees the view
        // without waiting for a worker.
        s->update_thread = std::thread([s] { odj_os_install_worker(*s).run(); });
    } catch (const std::system_error &e) {
        std::printf("os install: the worker cannot start: %s\n", e.what());
        return nullptr;
    }
    return view.release();
}

}  // namespace
}  // namespace settings_os_install_view

// The caller mounts the update volume beforehand and, on a null result, unmounts it itself, as no
// worker has run.
odj_view_t *odj_new_settings_os_install_view(const odj_os_sysreg_t *sysreg) {
    return settings_os_install_view::new_view(sysreg);
}

settings_os_install_state_t *odj_settings_os_install_state(odj_view_t *view) {
    return view && view->draw == settings_os_install_view::draw_view ? settings_os_install_view::state_of(view)
                                                                     : nullptr;
}

const char *odj_settings_os_install_phase_text(settings_os_install_phase_t phase) {
    switch (phase) {
    case SETTINGS_OS_INSTALL_PHASE_INIT: return "Verifying Updates...";
    case SETTINGS_OS_INSTALL_PHASE_BACKUP_BOOTLOADER: return "Backing Up U-Boot...";
    case SETTINGS_OS_INSTALL_PHASE_BACKUP_LINUX: return "Backing Up Linux...";
    case SETTINGS_OS_INSTALL_PHASE_BACKUP_ROOTFS: return "Backing Up RootFS...";
    case SETTINGS_OS_INSTALL_PHASE_COPY_BOOTLOADER: return "Updating U-Boot...";
    case SETTINGS_OS_INSTALL_PHASE_COPY_LINUX: return "Updating Linux...";
    case SETTINGS_OS_INSTALL_PHASE_COPY_ROOTFS: return "Updating RootFS...";
    case SETTINGS_OS_INSTALL_PHASE_ERROR_REVERT: return "Error! Reverting...";
    case SETTINGS_OS_INSTALL_PHASE_ERROR: return "Error!";
    case SETTINGS_OS_INSTALL_PHASE_DONE: return "Done";
    // SUCCESS ends up here: its label is empty and the dialog carries the message.
    default: return "";
    }
}
