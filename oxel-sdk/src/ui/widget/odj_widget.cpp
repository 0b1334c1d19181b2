/*
 * Builds the widgets on the widget layer and keeps their pointers in one record in the UI state.
 * The installed hooks bring in work from elsewhere: mixer changes and clips only raise atomic
 * flags, which the widgets' draws later take and clear. Control events go to the handler, which
 * toggles the debug widgets and gives a shown crash box first claim. A slot in the record may be
 * null, so its readers test it first.
 */
#include "oxeldj/ui/widget/odj_widget.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "odj_widget_handover.h"
#include "oxeldj/controls/odj_control_id.h"
#include "oxeldj/signal/deck/odj_deck_manager.h"
#include "oxeldj/signal/pipeline/node/audio/odj_audio_record_node.h"
#include "oxeldj/signal/soundcard/odj_soundcard.h"
#include "oxeldj/signal/soundcard/odj_soundcard_lifecycle.h"
#include "oxeldj/system/odj_generation_profile.h"
#include "oxeldj/system/odj_log.h"
#include "oxeldj/ui/deck/odj_soundcard_meter_view.h"
#include "oxeldj/ui/odj_screencap.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/toolkit/odj_view_stack.h"
#include "oxeldj/ui/widget/odj_crash_widget.h"
#include "oxeldj/ui/widget/odj_debug_widget.h"
#include "oxeldj/ui/widget/odj_log_widget.h"
#include "oxeldj/ui/widget/odj_notify_widget.h"
#include "oxeldj/ui/widget/odj_perf_widget.h"
#include "oxeldj/ui/widget/odj_recording_widget.h"
#include "oxeldj/ui/widget/odj_volume_widget.h"
#include "oxeldj/ui/widget/odj_widget_kit.h"
#include "ui/odj_ui_state.h"

namespace {

// Made once per UI start-up; the widgets live as long as the widget layer.
odj_widget_state_t *&widgets() { return odj_ui_state().widgets; }
auto &flags() { return odj_ui_state().widget_flags; }

// The slot is written even when the constructor failed, so it reads as null and the other widgets
// are still built.
void add_widget(odj_view_t *layer, odj_view_t *&slot, odj_view_t *widget) {
    slot = widget;
    if (widget) odj_add_subview(layer, widget);
}

// False while an earlier notification is pending or on display: the line is then dropped, not
// queued.
bool show_record_line(const char *line) { return odj_show_notify_widget(line, nullptr, nullptr); }

}  // namespace

// Hands back the meter it was given, so a constructor call can be nested as the argument; a null
// result passes straight through.
odj_view_t *odj_widget_bind_meter(odj_view_t *meter, odj_soundcard_t *soundcard, odj_soundcard_node_t *node) {
    if (!meter) return nullptr;
    odj_meter_view_set_config_context(meter, odj_soundcard_new_node_config_context(soundcard, node));
    odj_soundcard_meter_state(meter)->item.is_hilite = true;
    return meter;
}

// Reading and clearing are one atomic step, so a flag raised meanwhile is either taken now or left
// for the next draw.
bool odj_widget_take_flag(odj_widget_flag_t flag) { return flags()[flag].exchange(false, std::memory_order_acq_rel); }

bool odj_widget_take_control_change(odj_control_id_t id) {
    // Asking first: the widgets read the flags, they never start the manager.
    if (!odj_deck_manager_started()) return false;
    odj_deck_manager_t *decks = odj_deck_manager();
    // One flag per control, not a count: ten changes between two draws give true once, then false.
    // The first taker clears it, so two widgets cannot share a control.
    if (!decks->control_change_flags[id]) return false;
    decks->control_change_flags[id] = 0;
    return true;
}

void odj_ui_widget_init() {
    odj_view_t *layer = odj_widget_view();
    if (!layer) return;
    // Frees only the record of pointers, not the views it names.
    std::free(widgets());
    // Zero-filled, so the debug slots stay null when the profile leaves those widgets out.
    widgets() = static_cast<odj_widget_state_t *>(std::calloc(1, sizeof(odj_widget_state_t)));
    if (!widgets()) return;
    // The new widgets hold no meters yet, so an earlier mixer change has nothing to rebuild.
    for (auto &f : flags()) f.store(false, std::memory_order_relaxed);
    if (odj_generation_profile().ui.debug_widgets) {
        layer->handle_control_event = odj_ui_widget_handle_control;
        add_widget(layer, widgets()->crash_widget, odj_new_crash_widget());
        add_widget(layer, widgets()->debug_widget, odj_new_debug_widget());
        add_widget(layer, widgets()->log_widget, odj_new_log_widget());
        add_widget(layer, widgets()->notify_widget, odj_new_notify_widget());
        add_widget(layer, widgets()->perf_widget, odj_new_perf_widget());
    }
    add_widget(layer, widgets()->volume_widget, odj_new_volume_widget());
    add_widget(layer, widgets()->recording_widget, odj_new_recording_widget());
}

// Only registers the callbacks; the record is made when the init hook runs.
void odj_ui_widget_install_hooks() {
    odj_ui_set_widget_init_hook(odj_ui_widget_init);
    odj_ui_set_crash_log_hook(odj_ui_widget_show_crash_log);
    odj_ui_set_screencap_hook(odj_update_screencap);
    odj_log_set_line_sink(odj_log_widget_append_line);
    odj_soundcard_set_changed_hook(odj_ui_widget_update_soundcard);
    odj_soundcard_set_record_clip_hook(odj_ui_recording_widget_add_clip);
    odj_audio_record_set_notify_hook(show_record_line);
}

odj_widget_state_t *odj_ui_widget_state() { return widgets(); }

odj_view_t *odj_ui_get_notify_widget() { return widgets() ? widgets()->notify_widget : nullptr; }
odj_view_t *odj_ui_get_log_widget() { return widgets() ? widgets()->log_widget : nullptr; }
odj_view_t *odj_ui_get_recording_widget() { return widgets() ? widgets()->recording_widget : nullptr; }

void odj_ui_widget_handle_control(odj_view_t *, odj_control_event_t *event) {
    if (!widgets()) return;
    if (widgets()->crash_widget && odj_crash_widget_shown(widgets()->crash_widget)) {
        // Marked before the dismissal below, so the release that closes the box is blocked too.
        // The switch still runs, so the debug toggles work while the box is up.
        event->blocked = true;
        if (event->id == ODJ_UI_CONTROL_NAV_RELEASE_0 || event->id == ODJ_UI_CONTROL_JOG_RELEASE_0)
            odj_crash_widget_toggle(widgets()->crash_widget);
    }
    switch (event->id) {
    case ODJ_UI_CONTROL_TOGGLE_DEBUG_WIDGET:
        if (widgets()->debug_widget) odj_debug_widget_toggle(widgets()->debug_widget);
        break;
    case ODJ_UI_CONTROL_TOGGLE_PERF_WIDGET:
        if (widgets()->perf_widget) odj_perf_widget_toggle(widgets()->perf_widget);
        break;
    case ODJ_UI_CONTROL_TOGGLE_LOG_WIDGET:
        std::printf("Toggle Log widget\n");
        if (widgets()->log_widget) odj_log_widget_toggle(widgets()->log_widget);
        break;
    default: break;
    }
}

void odj_ui_recording_widget_add_clip() { flags()[ODJ_WIDGET_FLAG_RECORD_CLIP].store(true, std::memory_order_release); }

// One flag for each meter's widget: with a shared one, the first draw to take it would hide the
// change from the other.
void odj_ui_widget_update_soundcard() {
    flags()[ODJ_WIDGET_FLAG_VOLUME_SOUNDCARD_UPDATE].store(true, std::memory_order_release);
    flags()[ODJ_WIDGET_FLAG_RECORDING_SOUNDCARD_UPDATE].store(true, std::memory_order_release);
}

// Call this while the box is hidden: it toggles, so a shown box would be dismissed and the crash
// flag cleared.
void odj_ui_widget_show_crash_log() {
    if (widgets() && widgets()->crash_widget) odj_crash_widget_toggle(widgets()->crash_widget);
}
