// The mixer list ("Select Mixer"): the stored presets, to load one into the running mixer or to
// store the working mixer over one or as a new one.
#include <cstdio>
#include <cstring>
#include <vector>

#include "oxeldj/signal/soundcard/odj_soundcard_db.h"
#include "oxeldj/signal/soundcard/odj_soundcard_lifecycle.h"
#include "oxeldj/system/odj_log.h"
#include "oxeldj/system/odj_util.h"
#include "oxeldj/ui/menu/odj_menu_header_view.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/menu/odj_text_input_view.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/panel/odj_soundcard_view.h"
#include "oxeldj/ui/toolkit/odj_modal_view.h"
#include "oxeldj/ui/toolkit/odj_view_kind.h"
#include "oxeldj/ui/toolkit/odj_view_stack.h"
#include "ui/panel/odj_panel_state.h"

// The list's record.
struct odj_soundcard_list_state_t {
    odj_soundcard_panel_state_t *panel;  // rebuilt after a load
    bool is_load;
};

namespace {

// Presets the list leaves out, by name: the working preset everywhere, and the fallback preset
// where the working mixer would be stored over it.
constexpr const char *kListDefaultName = "Default";
constexpr const char *kListNewMixerTitle = "+ New Mixer";
constexpr const char *kListNewMixerNameFormat = "Mixer %03d";

using soundcard_list_state_t = odj_soundcard_list_state_t;

// The open list: the text input's callback carries no context of its own.
soundcard_list_state_t *&open_list() { return odj_panel_area_state().soundcard_list; }

odj_soundcard_t *list_mixer() { return odj_soundcard().load(std::memory_order_acquire); }

bool list_released(const odj_control_event_t *event) { return event->id == ODJ_UI_CONTROL_JOG_RELEASE_0; }

void pop_soundcard_list(odj_view_t *) { odj_pop_subview_of(odj_panel_view(), true); }

// The working mixer, under the given id and name, with DSP rows of its own: the preset it was
// loaded from (or any other) keeps its chains when the working mixer is stored later.
bool store_working_mixer_as(const char *entity_id, const char *name) {
    odj_soundcard_t *soundcard = list_mixer();
    odj_soundcard_dto_ptr preset(odj_soundcard_new_empty_dto());
    if (!soundcard || !preset) return false;
    // Mute, stereo and signal levels are changed on the nodes; the record gets them first.
    odj_soundcard_put_node_settings_in_dto(soundcard);
    odj_soundcard_copy_dto(&soundcard->dto, preset.get());
    std::snprintf(preset->entity_id, sizeof preset->entity_id, "%s", entity_id);
    std::snprintf(preset->name, sizeof preset->name, "%s", name);
    odj_soundcard_dto_put_fresh_dsp_ids(preset.get());
    return odj_soundcard_store_dto(preset.get()) == ODJ_ERROR_OKAY;
}

void load_preset(odj_view_t *item, odj_control_event_t *event) {
    const odj_menu_item_view_state_t *is = odj_menu_item_state(item);
    if (!is || !list_released(event) || !open_list()) return;
    const char *entity_id = is->data.c_val;
    odj_log(ODJ_LOG_MIXER, ODJ_LOG_DEBUG, "Load: %s", entity_id);
    odj_soundcard_panel_state_t *panel = open_list()->panel;
    // The strip holds nodes the audio thread refreshes during the load: it is emptied now and
    // rebuilt once the mixer runs again.
    if (panel) panel->needs_layout_teardown = true;
    if (odj_soundcard_load_mixer(list_mixer(), entity_id) != ODJ_ERROR_OKAY)
        std::printf("soundcard: preset %s not loaded\n", entity_id);
    if (panel) panel->page.needs_layout_update = true;
    pop_soundcard_list(nullptr);
}

void save_over_preset(odj_view_t *item, odj_control_event_t *event) {
    const odj_menu_item_view_state_t *is = odj_menu_item_state(item);
    if (!is || !list_released(event)) return;
    odj_soundcard_dto_ptr chosen(odj_soundcard_new_empty_dto());
    if (chosen && odj_soundcard_fetch_dto(is->data.c_val, chosen.get()) == ODJ_ERROR_OKAY) {
        if (!store_working_mixer_as(chosen->entity_id, chosen->name))
            std::printf("soundcard: preset %s not stored\n", chosen->name);
    }
    pop_soundcard_list(nullptr);
}

void new_preset_named(odj_text_input_view_action_t action, const char *text) {
    if (action == ODJ_TEXT_INPUT_ACTION_OKAY && text) {
        char entity_id[sizeof(odj_soundcard_dto_t::entity_id)] = {};
        odj_put_uuid_no_dash(entity_id);
        if (!store_working_mixer_as(entity_id, text)) std::printf("soundcard: preset %s not stored\n", text);
    }
    // The text input and the list go together: the strip is in front again.
    odj_pop_n_subviews_of(odj_panel_view(), 2, true);
}

void open_new_preset(odj_view_t *, odj_control_event_t *event) {
    if (!list_released(event)) return;
    char name[32];
    std::snprintf(name, sizeof name, kListNewMixerNameFormat, odj_soundcard_count_stored_records());
    if (odj_view_t *input = odj_new_text_input_view(new_preset_named, name))
        odj_push_subview(odj_panel_view(), input, true);
}

bool list_is_listed(const odj_soundcard_dto_t *preset, bool is_load) {
    if (std::strcmp(preset->name, ODJ_SOUNDCARD_TEMP_NAME) == 0) return false;
    return is_load || std::strcmp(preset->name, kListDefaultName) != 0;
}

void list_add_item(odj_view_t *menu, const char *title, const char *entity_id, odj_view_event_fn on_select) {
    odj_view_t *item = odj_new_menu_item(title, ODJ_MENU_ITEM_LAYOUT_BASIC_L);
    odj_menu_item_view_state_t *is = odj_menu_item_state(item);
    if (!is) return;
    std::snprintf(is->data.c_val, sizeof is->data.c_val, "%s", entity_id);
    item->handle_control_event = on_select;
    odj_menu_view_add_item(menu, item);
}

void list_fill(odj_view_t *menu, bool is_load) {
    if (!is_load) list_add_item(menu, kListNewMixerTitle, "", open_new_preset);
    const int count = odj_soundcard_count_stored_records();
    std::vector<odj_soundcard_dto_ptr> presets(size_t(count > 0 ? count : 0));
    if (odj_soundcard_fetch_all_dtos(presets) != ODJ_ERROR_LIBRARY_QUERY_OKAY) return;
    for (const odj_soundcard_dto_ptr &preset : presets)
        if (preset && list_is_listed(preset.get(), is_load))
            list_add_item(menu, preset->name, preset->entity_id, is_load ? load_preset : save_over_preset);
}

void deinit_soundcard_list(odj_view_t *view) {
    if (open_list() == view->state) open_list() = nullptr;
    odj_view_free_state(view);
}

}  // namespace

odj_view_t *odj_new_soundcard_list_menu(odj_soundcard_panel_state_t *panel, bool is_load) {
    odj_view_ptr view(odj_new_modal_view(odj_modal_rect()));
    if (!view || !odj_view_replace_state<soundcard_list_state_t>(view.get())) return nullptr;
    view->deinit_state = deinit_soundcard_list;
    view->map = ODJ_CONTROL_MAP_SOUNDCARD_PANEL;
    auto *s = odj_view_state_of<soundcard_list_state_t>(view.get());
    s->panel = panel;
    s->is_load = is_load;

    odj_rect_t menu_frame = *odj_menu_rect_sm();
    menu_frame.y = 0;
    menu_frame.h = 64;
    odj_view_t *menu = odj_new_menu_view(ODJ_VERTICAL, &menu_frame);
    if (!menu) return nullptr;
    odj_add_subview(view.get(), menu);
    menu->frame.y = 0;  // it rides on the modal, which brings it in
    odj_view_t *header =
        odj_new_menu_header("Select Mixer", nullptr, ODJ_MENU_HEADER_STYLE_NORMAL, ODJ_MENU_HEADER_BACK_STYLE_BACK);
    if (!header) return nullptr;
    odj_menu_header_state(header)->handle_back = pop_soundcard_list;
    odj_menu_view_add_header(menu, header);
    list_fill(menu, is_load);
    open_list() = s;
    return view.release();
}
