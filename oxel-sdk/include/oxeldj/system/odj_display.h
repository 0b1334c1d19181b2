// The display push: every frame of the 128 x 64 user interface is packed into the M7's display
// window, one byte per pixel (the grey level in the high nibble, the low nibble set), and then the
// message window's update_display_req is raised. The system area never draws: the UI (or a tool)
// hands over the pixels of its ARGB8888 surface with odj_display_set_source.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

inline constexpr uint32_t ODJ_DISPLAY_WINDOW_ADDR = 0x55A31000;
inline constexpr size_t ODJ_DISPLAY_WINDOW_SIZE = 8192;
inline constexpr int ODJ_DISPLAY_WIDTH = 128;
inline constexpr int ODJ_DISPLAY_HEIGHT = 64;
inline constexpr int ODJ_DISPLAY_PIXELS = ODJ_DISPLAY_WIDTH * ODJ_DISPLAY_HEIGHT;
static_assert(ODJ_DISPLAY_PIXELS == int(ODJ_DISPLAY_WINDOW_SIZE));

// Rotates the picture by 180 degrees (the developer page's flip entry). False after
// odj_display_init.
extern std::atomic<bool> odj_display_flip;

// Maps the display window and clears the flip flag. When the window cannot be mapped every push
// is a no-op.
void odj_display_init();

// The surface whose pixels the push reads: 128 x 64 32-bit pixels, `pitch_bytes` apart per row
// (at least 512). nullptr (or a pitch too small) makes the push do nothing.
void odj_display_set_source(const uint32_t *pixels, int pitch_bytes);

// Packs the source's current pixels into the display window (honouring the flip flag) and then
// raises update_display_req. Does nothing without a source or a window.
void odj_display_m7_push();

// The window byte of one source pixel's 32-bit value: (low byte AND 0xF0) OR 0x0F; the earliest
// SDK generation copies the low byte whole.
constexpr uint8_t odj_display_pixel_byte(uint32_t pixel, bool earliest = false) {
    return earliest ? uint8_t(pixel & 0xFF) : uint8_t((pixel & 0xF0) | 0x0F);
}

// The window byte that shows surface pixel `pixel` (y * 128 + x), unflipped: four pixels per
// 32-bit little-endian word, the first pixel in the most significant byte. The mapping is its own
// inverse, so it also gives the surface pixel a window byte shows (as the M7 reads the window).
constexpr int odj_display_window_byte(int pixel) { return 4 * (pixel / 4) + 3 - pixel % 4; }
static_assert(odj_display_window_byte(0) == 3);
static_assert(odj_display_window_byte(odj_display_window_byte(5)) == 5);

// Packs a whole frame into `window` (2048 aligned 32-bit words). Pure; the push uses it.
void odj_display_pack(const uint32_t *pixels, int pitch_bytes, bool flip, bool earliest,
                      uint32_t *window);
