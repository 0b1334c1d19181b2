// The display push: every frame of the 128 x 64 user interface is packed into the M7's display
// window, one byte per pixel (the grey level in the high nibble, the low nibble set), and then the
// message window's update_display_req is raised. The system area never draws: the UI (or a tool)
// hands over the pixels of its ARGB8888 surface with odj_display_set_source.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "oxeldj/platform/odj_m7_map.h"

// Rotates the picture by 180 degrees (the developer page's flip entry). False after
// odj_display_init.
std::atomic<bool> &odj_display_flip();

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

// Packs a whole frame into `window` (2048 aligned 32-bit words). Pure; the push uses it.
void odj_display_pack(const uint32_t *pixels, int pitch_bytes, bool flip, bool earliest, uint32_t *window);
