#include "oxeldj/ui/odj_ui.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL2_gfxPrimitives.h>
#include <SDL2/SDL_ttf.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "oxeldj/controls/odj_control_map.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_display.h"
#include "oxeldj/system/odj_generation_profile.h"
#include "oxeldj/system/odj_refresh.h"
#include "oxeldj/system/odj_settings.h"
#include "oxeldj/ui/asset/odj_ui_asset.h"
#include "oxeldj/ui/font/odj_font.h"
#include "oxeldj/ui/odj_debug.h"
#include "oxeldj/ui/odj_ui_task.h"
#include "oxeldj/ui/odj_ui_test_hooks.h"
#include "oxeldj/ui/toolkit/odj_view_record.h"
#include "oxeldj/ui/toolkit/odj_view_stack.h"
#include "ui/odj_ui_state.h"

namespace {

void fill_black() { boxColor(odj_ui_state().renderer, 0, 0, 128, 64, 0xFF000000); }

// The software renderer may queue its commands; the push must see the finished frame.
void push_frame() {
    SDL_RenderFlush(odj_ui_state().renderer);
    odj_display_m7_push();
}

// The message goes out whole before the process ends (the exit may not flush, e.g. in a test).
[[noreturn]] void fail(int status) {
    std::fflush(stdout);
    odj_exit(status);
}

// A second start-up in one process: nothing may keep pointing at the old surface or at the
// textures that went with the old renderer.
void drop_graphics() {
    odj_ui_state_t &s = odj_ui_state();
    odj_display_set_source(nullptr, 0);
    odj_ui_asset_forget();
    if (s.renderer) SDL_DestroyRenderer(s.renderer);
    if (s.surface) SDL_FreeSurface(s.surface);
    s.renderer = nullptr;
    s.surface = nullptr;
}

void start_graphics() {
    odj_display_init();
    // The UI never opens a window: it draws into its own surface. Unless the environment names a
    // video driver, take the one that needs no display.
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "dummy", SDL_HINT_DEFAULT);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::printf("Oxel failed to init graphics lib: %s\n", SDL_GetError());
        fail(11);
    }
    drop_graphics();
    odj_ui_state_t &s = odj_ui_state();
    s.surface = SDL_CreateRGBSurface(0, 128, 64, 32, 0, 0, 0, 0);
    if (s.surface && odj_generation_profile().trace.surface_format)
        std::printf("Surface format: %s\n", SDL_GetPixelFormatName(s.surface->format->format));
    s.renderer = s.surface ? SDL_CreateSoftwareRenderer(s.surface) : nullptr;
    if (!s.renderer || !s.surface->pixels) {
        // The earliest generation ends each of its messages with a newline.
        std::fputs(odj_generation_profile().ui.renderer_failure_newline ? "Oxel failed to init renderer... exiting\n"
                                                                        : "Oxel failed to init renderer... exiting",
                   stdout);
        fail(11);
    }
    odj_display_set_source(static_cast<const uint32_t *>(s.surface->pixels), s.surface->pitch);
    // The path says where the files were looked for: on a PC that is under the root, where a
    // fresh root has none until they are put there.
    if (odj_font_init()) {
        std::printf("Oxel failed to init system fonts... exiting (tried %s)\n",
                    odj_path(ODJ_FONT_MAIN_FACE_PATH).c_str());
        fail(12);
    }
    if (odj_ui_asset_init()) {
        std::printf("Oxel failed to init system assets... exiting (tried %s)\n",
                    odj_path(ODJ_UI_ASSET_ATLAS_PATH).c_str());
        fail(12);
    }
    s.view_count = 0;
    s.screencap_armed.store(false);
}

bool crash_log_wanted() {
    if (!odj_setting_get_crash_flag()) return false;
    const odj_setting_ptr setting(odj_setting_get(ODJ_SETTING_DEBUG_SHOW_CRASH));
    return setting && setting->b_val;
}

}  // namespace

void odj_ui_init() {
    start_graphics();
    const odj_ui_state_t &s = odj_ui_state();
    if (odj_generation_profile().ui.overlay_panels) {
        // No panel or widget layer, no widgets and no crash log: that generation's own panels,
        // made by the panel hook, lie over the root layer (odj_view_stack_set_overlay_panels).
        odj_view_stack_min_init();
        if (s.panel_init_hook) s.panel_init_hook();
        return;
    }
    odj_view_stack_init();
    if (s.panel_init_hook) s.panel_init_hook();
    if (s.widget_init_hook) s.widget_init_hook();
    // The crash notice is one of the diagnostic widgets: a generation without them never looks.
    if (s.crash_log_hook && odj_generation_profile().ui.debug_widgets && crash_log_wanted()) s.crash_log_hook();
}

void odj_ui_min_init() {
    start_graphics();
    odj_view_stack_min_init();
}

void odj_ui_update() {
    odj_ui_task_run_pending();
    odj_apply_requested_control_map();
    fill_black();
    odj_view_stack_update();
    push_frame();
}

void odj_ui_deinit() {
    if (!odj_ui_state().renderer) return;
    fill_black();
    odj_ui_asset_draw(ODJ_UI_ASSET_SNOOZE, {60, 29, 7, 7});
    push_frame();
    SDL_Quit();
}

SDL_Renderer *odj_renderer() { return odj_ui_state().renderer; }
SDL_Surface *odj_ui_surface() { return odj_ui_state().surface; }
int32_t odj_ui_view_count() { return odj_ui_state().view_count; }
void odj_ui_set_view_count(int32_t count) { odj_ui_state().view_count = count; }

void odj_ui_set_panel_init_hook(odj_ui_hook_fn fn) { odj_ui_state().panel_init_hook = fn; }
void odj_ui_set_widget_init_hook(odj_ui_hook_fn fn) { odj_ui_state().widget_init_hook = fn; }
void odj_ui_set_crash_log_hook(odj_ui_hook_fn fn) { odj_ui_state().crash_log_hook = fn; }
void odj_ui_set_screencap_hook(odj_ui_hook_fn fn) { odj_ui_state().screencap_hook = fn; }

bool odj_ui_screencap_armed() { return odj_ui_state().screencap_armed.load(std::memory_order_acquire); }
void odj_ui_set_screencap_armed(bool armed) { odj_ui_state().screencap_armed.store(armed, std::memory_order_release); }
void odj_ui_save_screencap() {
    if (const odj_ui_hook_fn hook = odj_ui_state().screencap_hook)
        hook();
    else
        odj_ui_set_screencap_armed(false);
}

uint64_t odj_ui_get_frame_nanos() {
    const int hz = odj_ui_get_refresh_hz();
    return hz > 0 ? uint64_t(1000000000LL / hz) : 0;
}

int odj_ui_msec_to_frames(int ms) {
    const uint64_t nanos = odj_ui_get_frame_nanos();
    // No frame length (a rate of 0): nothing can be counted, and nothing is divided by it.
    if (nanos == 0) return 0;
    return int(std::round(double(ms) * 1000000.0 / double(nanos)));
}

// Each shared rectangle lives as long as the process: callers keep the pointer.
odj_rect_t *odj_screen_rect() {
    static odj_rect_t rect{0, 0, 128, 64};
    return &rect;
}
odj_rect_t *odj_modal_rect() {
    static odj_rect_t rect{0, 0, 128, 64};
    return &rect;
}
odj_rect_t *odj_dialog_rect() {
    static odj_rect_t rect{0, 0, 100, 48};
    return &rect;
}
odj_rect_t *odj_menu_rect() {
    static odj_rect_t rect{16, 0, 112, 59};
    return &rect;
}
odj_rect_t *odj_menu_rect_sm() {
    static odj_rect_t rect{63, 14, 65, 49};
    return &rect;
}
odj_rect_t *odj_menu_rect_med() {
    static odj_rect_t rect{40, 14, 88, 60};
    return &rect;
}
odj_rect_t *odj_dj_deck_page_rect() {
    static odj_rect_t rect{0, 0, 120, 9};
    return &rect;
}
odj_rect_t *odj_debug_panel_rect() {
    static odj_rect_t rect{0, 0, 100, 20};
    return &rect;
}
odj_rect_t *odj_perf_panel_rect() {
    static odj_rect_t rect{0, 0, 100, 50};
    return &rect;
}

bool odj_ui_intersect(const odj_rect_t *a, const odj_rect_t *b) {
    return !(a->x + a->w < b->x || b->x + b->w < a->x || a->y + a->h < b->y || b->y + b->h < a->y);
}

void odj_ui_reset_for_test() {
    odj_ui_state_t &s = odj_ui_state();
    // The views first: freeing a view may still read the record (a live waveform its count).
    odj_view_stack_set_overlay_panels({});
    for (odj_view_t *layer : {s.widget_layer, s.panel_layer, s.root_layer}) odj_free_view(layer);
    (void)odj_view_free_deleted();  // how many is of no interest here
    odj_view_records_release_all();
    drop_graphics();
    for (TTF_Font *font : s.fonts)
        if (font) TTF_CloseFont(font);
    odj_debug_deinit();
    std::free(s.widgets);
    new (&s) odj_ui_state_t();
    odj_ui_test_hooks() = {};
}

SDL_Texture *odj_ui_texture_from_bmp(const char *path) {
    SDL_RWops *rw = SDL_RWFromFile(path, "rb");
    if (!rw) return nullptr;
    SDL_Surface *bmp = SDL_LoadBMP_RW(rw, 1);
    if (!bmp) return nullptr;
    SDL_Renderer *renderer = odj_ui_state().renderer;
    SDL_Texture *tex = renderer ? SDL_CreateTextureFromSurface(renderer, bmp) : nullptr;
    SDL_FreeSurface(bmp);
    return tex;
}
