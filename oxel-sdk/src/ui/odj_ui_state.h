// The UI area's process state in one record: what the toolkit, the views, the widgets and the
// UI's services keep between calls. Each field says which thread writes it; the UI thread is the
// one that runs odj_ui_init and the frames. Private to the area: its components reach the record
// through odj_ui_state(), everything else through their functions.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "oxeldj/signal/soundcard/odj_soundcard.h"
#include "oxeldj/system/odj_mpsc_ring.h"
#include "oxeldj/ui/anim/odj_anim.h"
#include "oxeldj/ui/menu/odj_text_input_keyboard_view.h"
#include "oxeldj/ui/odj_debug.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/odj_ui_task.h"
#include "oxeldj/ui/screen/odj_usb_drive_view.h"
#include "oxeldj/ui/screen/odj_usb_screen_sources.h"
#include "oxeldj/ui/toolkit/odj_view.h"
#include "oxeldj/ui/toolkit/odj_view_stack.h"
#include "oxeldj/ui/widget/odj_log_widget.h"
#include "oxeldj/ui/widget/odj_widget.h"
#include "ui/widget/odj_widget_handover.h"

struct SDL_Surface;
struct odj_view_hung_t;
struct SDL_Renderer;
struct SDL_Texture;
typedef struct _TTF_Font TTF_Font;

// The font faces opened at start-up (odj_font.cpp names them).
inline constexpr int ODJ_UI_FONT_FACE_COUNT = 7;

// A task another thread handed to the UI thread (odj_ui_task.h).
struct odj_ui_task_t {
    odj_ui_task_fn fn;
    void *arg;
};

// A log line on its way to the log widget.
struct odj_ui_log_ring_line_t {
    char text[sizeof(odj_log_line_t::buf)];
};

// The notification widget's one-slot mailbox. A caller may be the control cycle (real time), so it
// takes the mailbox with one compare-exchange, copies its lines into it and publishes it (release);
// the widget's draw builds it (acquire). The mailbox stays taken while the notification shows, so
// one asked for meanwhile is dropped, and it is closed while no widget exists.
inline constexpr int ODJ_NOTIFY_MAILBOX_LINES = 3;
inline constexpr size_t ODJ_NOTIFY_MAILBOX_LINE_SIZE = 128;
enum odj_notify_mailbox_phase_t : int {
    ODJ_NOTIFY_MAILBOX_CLOSED,
    ODJ_NOTIFY_MAILBOX_EMPTY,
    ODJ_NOTIFY_MAILBOX_FILLING,
    ODJ_NOTIFY_MAILBOX_PENDING,
    ODJ_NOTIFY_MAILBOX_SHOWN,
};
struct odj_notify_mailbox_t {
    std::atomic<int> phase{ODJ_NOTIFY_MAILBOX_CLOSED};
    char lines[ODJ_NOTIFY_MAILBOX_LINES][ODJ_NOTIFY_MAILBOX_LINE_SIZE];
    bool present[ODJ_NOTIFY_MAILBOX_LINES];
};

struct odj_ui_state_t {
    // ---- start-up and frames (odj_ui.cpp) ----
    SDL_Surface *surface = nullptr;            // UI thread: start-up makes it, a second start-up replaces it
    SDL_Renderer *renderer = nullptr;          // UI thread, with the surface
    int32_t view_count = 0;                    // UI thread: views the last frame's draw pass visited
    std::atomic<bool> screencap_armed{false};  // any thread raises it; the UI thread lowers it
    // Registration points the layers above the toolkit fill before odj_ui_init (main thread).
    odj_ui_hook_fn panel_init_hook = nullptr;
    odj_ui_hook_fn widget_init_hook = nullptr;
    odj_ui_hook_fn crash_log_hook = nullptr;
    odj_ui_hook_fn screencap_hook = nullptr;
    // Where the file browser's drives and the drive view's port come from when not the USB
    // manager (main thread, before odj_ui_init; read by the UI thread).
    const odj_browser_drive_source_t *browser_drive_source = nullptr;
    const odj_usb_drive_port_t *usb_drive_port = nullptr;

    // Tasks posted by any thread, run by the UI thread at the start of a frame.
    odj_mpsc_ring<odj_ui_task_t, ODJ_UI_TASK_CAPACITY> tasks;

    // ---- resources ----
    SDL_Texture *atlas = nullptr;                            // UI thread: the sprite atlas, made with the renderer
    std::array<TTF_Font *, ODJ_UI_FONT_FACE_COUNT> fonts{};  // UI thread

    // ---- the toolkit ----
    int32_t next_view_id = 0;            // UI thread
    odj_view_t *delete_stack = nullptr;  // UI thread: deleted views, the most recent first
    odj_view_t *root_layer = nullptr;    // UI thread: the view stack's layers
    odj_view_t *panel_layer = nullptr;
    odj_view_t *widget_layer = nullptr;
    odj_view_stack_overlays_t overlays{};  // UI thread: the earliest generation's panels, owned here
    int32_t drawn_views = 0;               // UI thread: views visited by the draw pass so far
    // UI thread: the view a menu header's back and close animations move; set by the header.
    odj_anim_header_glyph_fn header_glyph_lookup = nullptr;
    odj_view_hung_t *hung_records = nullptr;  // UI thread: programs' records hung on views, newest first

    // ---- views with a process-wide part (UI thread) ----
    odj_text_input_keyboard_state_t keyboard{};            // the one on-screen keyboard
    odj_usb_drive_view_state_t *usb_drive_view = nullptr;  // the drive view on screen, if any
    // The live waveform views showing each mixer node. The feeding stops only when the last of them
    // goes: a screen that replaces its view frees the old one at the end of the frame, after the
    // new one has started, and a scope may be open over a station that shows the same node.
    int live_waveform_views[ODJ_SOUNDCARD_NODE_NAME_COUNT] = {};

    // ---- the debug overlay and the widgets ----
    odj_debug_state_t *debug = nullptr;     // UI thread: made by odj_debug_init
    odj_widget_state_t *widgets = nullptr;  // UI thread: made by each widget start-up
    // Raised by any thread (the mixer's hooks among them), taken by the widgets' draws.
    std::atomic<bool> widget_flags[ODJ_WIDGET_FLAG_COUNT] = {};
    odj_notify_mailbox_t notify_mail;  // any thread fills it, the UI thread shows it
    // Lines logged since the log widget's last draw: any thread posts (the real-time ones too; a
    // full ring drops the line), the UI thread takes them.
    odj_mpsc_ring<odj_ui_log_ring_line_t, ODJ_LOG_WIDGET_RING_LINES> log_lines;
    std::atomic<bool> log_shown{false};  // UI thread: whether writers' lines are kept
};

// Threads that outlive main (the logger's writer posts log lines) may reach the record at exit:
// nothing of it is torn down.
static_assert(std::is_trivially_destructible_v<odj_ui_state_t>);

odj_ui_state_t &odj_ui_state();
