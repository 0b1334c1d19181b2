// UI start-up, the per-frame update, frame timing and the shared rectangles. The UI draws with a
// software renderer into a 128 x 64 32-bit surface whose pixels the display push packs into the
// M7's display window; no window is ever opened. UI thread only, except where said.
#pragma once

#include <cstdint>

#include "oxeldj/ui/toolkit/odj_geometry.h"

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;

// ---- start-up and frames -------------------------------------------------------------------------
// Maps the display window, starts SDL video, creates the surface and its renderer, the fonts, the
// atlas, the view stack's three layers, the panel deck and the widgets (through the hooks below),
// and opens the crash-log widget after a crash when setting 600 asks for it. Exits the process on
// failure: 11 for the graphics library or the renderer, 12 for fonts or assets. The earliest
// generation makes the root layer alone and runs only the panel hook (its own panels, laid over the
// root through odj_view_stack_set_overlay_panels): no widgets, no crash-log check.
void odj_ui_init();
// The same with only the root layer: no panels, widgets or crash-log check.
void odj_ui_min_init();
// One frame: run the tasks other threads posted (odj_ui_task.h), fill black, run the view stack,
// push the surface to the display window.
void odj_ui_update();
// The shutdown screen (the snooze sprite on black), pushed, then SDL_Quit.
void odj_ui_deinit();

SDL_Renderer *odj_renderer();
SDL_Surface *odj_ui_surface();
// Views visited by the draw pass of the last frame.
int32_t odj_ui_view_count();
void odj_ui_set_view_count(int32_t count);

// ---- hooks filled by the layers built on the toolkit -------------------------------------------
// Start-up calls these when set; the panel deck, the widgets and the screen capture install them
// before odj_ui_init, so start-up never changes when they arrive.
typedef void (*odj_ui_hook_fn)();
void odj_ui_set_panel_init_hook(odj_ui_hook_fn fn);   // odj_ui_panel_init
void odj_ui_set_widget_init_hook(odj_ui_hook_fn fn);  // odj_ui_widget_init
void odj_ui_set_crash_log_hook(odj_ui_hook_fn fn);    // odj_ui_widget_show_crash_log
void odj_ui_set_screencap_hook(odj_ui_hook_fn fn);    // odj_update_screencap

// The screen-capture armed flag: raised by a capture gesture (any thread), consumed by the view
// stack after the next frame's drawing, which calls the screencap hook.
bool odj_ui_screencap_armed();
void odj_ui_set_screencap_armed(bool armed);
// The view stack's step after drawing an armed frame: runs the screencap hook (which saves the
// picture and disarms); without a hook it only disarms.
void odj_ui_save_screencap();

// ---- frame timing ----------------------------------------------------------------------------------
// The rate itself is held by oxeldj/system/odj_refresh.h (odj_ui_set_refresh_hz / _get_refresh_hz).
// 1e9 / rate in integer arithmetic; 0 for a rate of 0 or less.
uint64_t odj_ui_get_frame_nanos();
// ms * 1e6 / frame nanos, rounded half away from zero; 0 when a frame has no length.
int odj_ui_msec_to_frames(int ms);

// ---- shared rectangles (allocated on first use, never freed; callers must not free them) ------
odj_rect_t *odj_screen_rect();
odj_rect_t *odj_modal_rect();
odj_rect_t *odj_dialog_rect();
odj_rect_t *odj_menu_rect();
odj_rect_t *odj_menu_rect_sm();
odj_rect_t *odj_menu_rect_med();
odj_rect_t *odj_dj_deck_page_rect();
odj_rect_t *odj_debug_panel_rect();
odj_rect_t *odj_perf_panel_rect();

// True unless one rectangle lies wholly left, right, above or below the other (touching counts).
bool odj_ui_intersect(const odj_rect_t *a, const odj_rect_t *b);
// A texture of a BMP file made with the UI renderer (the caller owns it); NULL when the file cannot
// be loaded. `path` is already rooted.
SDL_Texture *odj_ui_texture_from_bmp(const char *path);
