// The display push: packs the UI surface into the M7's display window and raises the update flag.
#include "oxeldj/system/odj_display.h"

#include <endian.h>

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_generation_profile.h"
#include "oxeldj/system/odj_m7.h"
#include "system/odj_system_state.h"

namespace {

uint32_t *display_window() {
    return static_cast<uint32_t *>(odj_platform_map_window(ODJ_DISPLAY_WINDOW_ADDR, ODJ_DISPLAY_WINDOW_SIZE));
}

}  // namespace

std::atomic<bool> &odj_display_flip() { return odj_system_state().display.flip; }

void odj_display_init() {
    display_window();
    odj_system_state_t::display_t &display = odj_system_state().display;
    display.flip.store(false, std::memory_order_relaxed);
    display.initialised.store(true, std::memory_order_release);
}

void odj_display_set_source(const uint32_t *pixels, int pitch_bytes) {
    // A row shorter than the display would make the push read past the surface.
    if (pitch_bytes < ODJ_DISPLAY_WIDTH * int(sizeof(uint32_t))) pixels = nullptr;
    odj_system_state_t::display_t &display = odj_system_state().display;
    display.source_pitch.store(pitch_bytes, std::memory_order_relaxed);
    display.source_pixels.store(pixels, std::memory_order_release);
}

void odj_display_pack(const uint32_t *pixels, int pitch_bytes, bool flip, bool earliest, uint32_t *window) {
    constexpr int words_per_row = ODJ_DISPLAY_WIDTH / 4;
    constexpr int last_word = ODJ_DISPLAY_PIXELS / 4 - 1;
    for (int y = 0; y < ODJ_DISPLAY_HEIGHT; ++y) {
        const auto *row = reinterpret_cast<const uint32_t *>(reinterpret_cast<const unsigned char *>(pixels) +
                                                             size_t(y) * size_t(pitch_bytes));
        for (int x = 0; x < words_per_row; ++x) {
            const uint32_t *p = row + 4 * x;
            uint32_t b0 = odj_display_pixel_byte(p[0], earliest), b1 = odj_display_pixel_byte(p[1], earliest),
                     b2 = odj_display_pixel_byte(p[2], earliest), b3 = odj_display_pixel_byte(p[3], earliest);
            int word = y * words_per_row + x;
            // One whole aligned store per word: the M7 may read the window while it is written.
            // Flipped (turned by 180 degrees) the four pixels go, reversed, to the mirrored word.
            if (flip)
                window[last_word - word] = htole32((b3 << 24) | (b2 << 16) | (b1 << 8) | b0);
            else
                window[word] = htole32((b0 << 24) | (b1 << 16) | (b2 << 8) | b3);
        }
    }
}

void odj_display_m7_push() {
    odj_system_state_t::display_t &display = odj_system_state().display;
    const uint32_t *pixels = display.source_pixels.load(std::memory_order_acquire);
    if (!pixels || !display.initialised.load(std::memory_order_acquire)) return;
    uint32_t *window = display_window();
    if (!window) return;
    const bool raw = odj_generation_profile().system.display_raw_pixel_bytes;
    bool flip = !raw && display.flip.load(std::memory_order_relaxed);
    odj_shared_msg_buffer_t *msg = odj_m7_shared_msg_buffer();
    odj_display_pack(pixels, display.source_pitch.load(std::memory_order_relaxed), flip, raw, window);
    // The flag goes up only after the whole frame is in the window (release store).
    if (msg) odj_m7_raise(&msg->update_display_req);
    if (msg) odj_platform_await_frame_taken(&msg->update_display_req);
}
