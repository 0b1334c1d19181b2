#include "oxeldj/ui/panel/odj_recording_panel.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "oxeldj/signal/pipeline/node/audio/odj_audio_record_node.h"
#include "oxeldj/signal/soundcard/odj_soundcard.h"
#include "oxeldj/system/odj_generation_profile.h"
#include "oxeldj/system/odj_settings.h"
#include "oxeldj/ui/asset/odj_ui_assets.h"
#include "oxeldj/ui/deck/odj_soundcard_meter_view.h"
#include "oxeldj/ui/menu/odj_menu_header_view.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_section_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/toolkit/odj_label_view.h"
#include "oxeldj/ui/toolkit/odj_modal_view.h"
#include "oxeldj/ui/toolkit/odj_ui_colours.h"
#include "oxeldj/ui/toolkit/odj_view_kind.h"

namespace {

constexpr int64_t kFramesPerSecond = 44100;  // the record node's rate

constexpr const char *kTitle = "Recording";
constexpr const char *kInputSection = "Input";
constexpr const char *kInputName = "Main Bus LR";
constexpr const char *kTakeNameFormat = "recording_%03d.wav";

constexpr odj_rect_t kMenuFrame{0, 0, 128, 64};
constexpr odj_rect_t kRecordButton{6, 4, 18, 14};
constexpr float kTimeY = 2;
constexpr float kTimeRightMargin = 12;  // the clock ends, and the tenth begins, this far from the right
constexpr int kMeterGap = 2;
constexpr int kRowGap = 3;

// What the menu shows now. The menu is rebuilt when any of it changes rather than every frame: the
// panel's frame stays cheap (no settings read, no text rendered) while nothing moves.
struct shown_t {
    const odj_soundcard_t *soundcard;  // the meter names this mixer's node
    bool take_running;
    int64_t tenths;   // elapsed time in tenths of a second
    int take_number;  // the name the running take gets; read once per take
};

struct panel_state_t {
    odj_recording_panel_state_t pub;  // first: the deck and the pages see the common fields
    shown_t shown;
    bool built;
};

panel_state_t *state_of(odj_view_t *panel) { return odj_view_state_of<panel_state_t>(panel); }

odj_audio_record_node_state_t *recorder_of(odj_soundcard_t *soundcard) {
    return soundcard ? odj_audio_record_node_state(soundcard->recording_node) : nullptr;
}

// The recording counter counts the takes saved so far: the running one gets the number after it.
int upcoming_take_number() {
    const odj_setting_ptr counter(odj_setting_get(ODJ_SETTING_RECORDING_COUNTER));
    return (counter ? counter->i_val : 0) + 1;
}

shown_t read_out(odj_soundcard_t *soundcard, const shown_t &before) {
    shown_t now{soundcard, false, 0, before.take_number};
    if (const odj_audio_record_node_state_t *r = recorder_of(soundcard)) {
        now.take_running = r->status.load() == ODJ_AUDIO_RECORD_ACTIVE;
        now.tenths = r->sample_count.load(std::memory_order_relaxed) * 10 / kFramesPerSecond;
    }
    if (now.take_running && !before.take_running) now.take_number = upcoming_take_number();
    return now;
}

bool same(const shown_t &a, const shown_t &b) {
    return a.soundcard == b.soundcard && a.take_running == b.take_running && a.tenths == b.tenths &&
           a.take_number == b.take_number;
}

// ---- the menu ---------------------------------------------------------------------------------------

void toggle_record(odj_view_t *item, odj_control_event_t *) {
    odj_menu_item_view_state_t *is = odj_menu_item_state(item);
    auto *s = is ? static_cast<panel_state_t *>(is->data.ptr) : nullptr;
    if (!s) return;
    // Finishes a running take with saving, else starts one, as the record button on the deck does.
    odj_soundcard_toggle_record(odj_soundcard().load(std::memory_order_acquire));
    s->pub.page.needs_layout_update = true;
}

void adjust_record_gain(odj_view_t *meter, odj_control_event_t *event) {
    const odj_soundcard_meter_state_t *m = odj_soundcard_meter_state(meter);
    odj_soundcard_node_t *node = m && m->config_context ? m->config_context->node : nullptr;
    std::puts("adjusting record gain");
    odj_soundcard_node_adjust_gain(node, event->i_val);
}

void add_record_button(odj_view_t *menu, panel_state_t *s, bool take_running) {
    odj_view_t *button =
        take_running ? odj_new_asset_menu_item(ODJ_UI_ASSET_RECORD_PAUSE_BTN, ODJ_UI_ASSET_RECORD_PAUSE_BTN_HI, false)
                     : odj_new_asset_menu_item(ODJ_UI_ASSET_RECORD_BTN, ODJ_UI_ASSET_RECORD_BTN_HI, false);
    if (!button) return;
    button->frame.w = kRecordButton.w;
    button->frame.h = kRecordButton.h;
    odj_menu_item_state(button)->data.ptr = s;
    button->handle_control_event = toggle_record;
    odj_menu_view_add_item_at(menu, button, kRecordButton.x, kRecordButton.y);
}

void add_elapsed_time(odj_view_t *menu, int64_t frames) {
    char clock[16], tenth[8];
    odj_recording_panel_format_time(frames, clock, sizeof clock, tenth, sizeof tenth);
    const float right = kMenuFrame.w - kTimeRightMargin;
    if (odj_view_t *label = odj_new_label_view(clock, ODJ_FONT_12, ODJ_JUSTIFY_LEFT, kWhite))
        odj_menu_view_add_item_at(menu, label, right - label->frame.w, kTimeY);
    odj_menu_view_add_item_at(menu, odj_new_label_view(tenth, ODJ_FONT_12, ODJ_JUSTIFY_LEFT, kWhite), right, kTimeY);
}

void add_record_meter(odj_view_t *menu, odj_soundcard_t *soundcard) {
    odj_view_t *meter = odj_new_record_meter_view();
    if (!meter) return;
    odj_soundcard_node_t *bus = odj_soundcard_get_node_for_name(soundcard, ODJ_SOUNDCARD_NODE_NAME_RECORD_BUS);
    odj_meter_view_set_config_context(meter, odj_soundcard_new_node_config_context(soundcard, bus));
    // Selected, the meter is the record gain's fader: every control goes to it.
    if (odj_soundcard_meter_state_t *m = odj_soundcard_meter_state(meter)) m->item.captures_all_events = true;
    meter->handle_control_event = adjust_record_gain;
    odj_menu_view_add_item(menu, meter);
}

void add_take_name(odj_view_t *menu, int take_number) {
    char name[32];
    std::snprintf(name, sizeof name, kTakeNameFormat, take_number);
    odj_menu_view_add_item(menu, odj_new_menu_item(name, ODJ_MENU_ITEM_LAYOUT_BASIC_L));
}

void build_menu(panel_state_t *s, odj_soundcard_t *soundcard, const shown_t &now, int64_t frames) {
    odj_view_t *menu = s->pub.page.menu;
    odj_menu_view_remove_all_subviews(menu);
    add_record_button(menu, s, now.take_running);
    add_elapsed_time(menu, frames);
    odj_menu_view_add_padding(menu, kMeterGap);
    add_record_meter(menu, soundcard);
    odj_menu_view_add_padding(menu, kRowGap);
    if (now.take_running && odj_generation_profile().ui.recording_take_name) add_take_name(menu, now.take_number);
    odj_menu_view_add_padding(menu, kRowGap);
    odj_menu_view_add_section(menu, odj_new_menu_section(kInputSection));
    odj_menu_view_add_item(menu, odj_new_menu_item(kInputName, ODJ_MENU_ITEM_LAYOUT_BASIC_L));
    odj_menu_view_add_padding(menu, kRowGap);
}

// ---- the panel --------------------------------------------------------------------------------------

void draw_recording_panel(odj_view_t *panel, odj_view_clip_t *) {
    panel_state_t *s = state_of(panel);
    odj_ui_panel_draw_page(panel, &s->pub.page);
    odj_soundcard_t *soundcard = odj_soundcard().load(std::memory_order_acquire);
    if (!soundcard) return;  // the menu waits for a mixer
    const shown_t now = read_out(soundcard, s->shown);
    if (s->built && !s->pub.page.needs_layout_update && same(now, s->shown)) return;
    // Any frame count within the tenth it was keyed by reads the same.
    build_menu(s, soundcard, now, now.tenths * kFramesPerSecond / 10);
    s->shown = now;
    s->built = true;
    s->pub.page.needs_layout_update = false;
}

void handle_recording_panel(odj_view_t *panel, odj_control_event_t *event) {
    odj_ui_panel_forward_to_page(&state_of(panel)->pub.page, event);
}

// The deck's back action: the panel goes in with the deck.
void retract_deck(odj_view_t *) { odj_ui_panel_toggle(); }

}  // namespace

odj_view_t *odj_new_recording_panel() {
    odj_view_t *panel = odj_new_modal_view(odj_modal_rect());
    if (!panel) return nullptr;
    if (!odj_view_replace_state<panel_state_t>(panel)) {
        odj_free_view(panel);
        return nullptr;
    }
    panel->map = ODJ_CONTROL_MAP_RECORDING_PANEL;
    panel->draw = draw_recording_panel;
    panel->handle_control_event = handle_recording_panel;

    odj_view_t *menu = odj_ui_panel_new_page_menu(kTitle, ODJ_MENU_HEADER_BACK_STYLE_NONE, retract_deck);
    if (!menu) {
        odj_free_view(panel);
        return nullptr;
    }
    odj_view_t *overlay = nullptr;
    if (odj_generation_profile().ui.recording_title_overlay) {
        overlay = odj_ui_panel_new_overlay(kTitle);
        if (!odj_view_adopt_parts(panel, {menu, overlay})) return nullptr;
    } else if (!odj_view_adopt_parts(panel, {menu})) {
        return nullptr;
    }

    panel_state_t *s = state_of(panel);
    s->pub.page.menu = menu;
    s->pub.page.overlay = overlay;
    s->pub.page.needs_layout_update = true;
    return panel;
}

odj_recording_panel_state_t *odj_recording_panel_state(odj_view_t *panel) {
    return panel && panel->draw == draw_recording_panel ? &state_of(panel)->pub : nullptr;
}

void odj_recording_panel_format_time(long long frames, char *clock, size_t clock_size, char *tenth, size_t tenth_size) {
    // Whole tenths in integers: the first decimal of frames / 44100 taken from a double can fall
    // one short (59.96 s would read .8 or 59.9 as 59.8).
    const long long tenths = frames > 0 ? frames * 10 / kFramesPerSecond : 0;
    const long long seconds = tenths / 10;
    if (clock && clock_size)
        std::snprintf(clock, clock_size, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    if (tenth && tenth_size) std::snprintf(tenth, tenth_size, ".%lld", tenths % 10);
}
