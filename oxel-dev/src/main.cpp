// oxel-dev: a hardware bring-up tool. One live page shows every front-panel input (encoder phases,
// switches and positions, the six buttons, the three faders) and the rate at which a thread of its
// own scans the panel multiplexer, flat out and without the control cycle. Holding the OUT
// encoder's switch for more than 100 frames quits.
#include <SDL.h>
#include <SDL2_gfxPrimitives.h>
#include <SDL_ttf.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <thread>

#include "oxeldj/controls/hmi/odj_hmi_input.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_display.h"

namespace {

constexpr uint32_t WHITE = 0xFFFFFFFF;
constexpr uint32_t GREY = 0xFF555555;
constexpr int TRACK_X0 = 25, TRACK_X1 = 85, TRACK_SPAN = 60;
constexpr int EXIT_FRAMES = 100;  // frames of held OUT switch that do not yet quit

enum Page { PAGE_HMI = 0, PAGE_AUDIO = 1, PAGE_USB = 2 };

// What the scan thread found, read by the main thread every frame.
struct PanelScan {
    // Per multiplexer address the three lines (phase A, phase B, switch / three buttons), 1 when
    // the line read "0".
    std::array<std::array<std::atomic<int>, 3>, 8> line{};
    // Encoder positions for the life of the program, by encoder (0 OUT, 1 JOG, 2-4 TONE 1-3).
    std::array<std::atomic<int>, ODJ_HMI_ENCODER_COUNT> position{};
    std::atomic<uint64_t> loop_ns{0}, loop_min_ns{UINT64_MAX}, loop_max_ns{0};
    std::atomic<uint64_t> last_loop_end_ns{0}, loops{0};
    std::atomic<bool> stop{false};
};

PanelScan scan;
std::unique_ptr<odj_hmi_enco_scan_model_t[]> enco_scan;  // the scan thread's own
int page = PAGE_HMI;
int exit_counter = 0;

void scan_address(const odj_hmi_scan_step_t &step) {
    for (int k = 0; k < 3; ++k) odj_gpio_write(odj_hmi_gpio_address_lines[k], step.address[k]);
    odj_sleep_ns(1);
    int row = odj_hmi_scan_step_row(step);
    int c[3];
    for (int k = 0; k < 3; ++k) {
        c[k] = odj_gpio_read(odj_hmi_gpio_input_lines[k]);
        scan.line[row][k].store(c[k] == '0', std::memory_order_relaxed);
    }
    if (step.enco < 0) return;  // a row of buttons
    odj_hmi_enco_scan_model_t &e = enco_scan[step.enco];
    e.cursam = 2 * (c[0] == '1') + (c[1] == '1');
    int delta = odj_hmi_quadrature_step(e.presam, e.cursam);
    e.presam = e.cursam;
    e.upval += delta;
    scan.position[step.enco].store(e.upval, std::memory_order_relaxed);
}

// One loop over the seven wired addresses, timed from the end of the previous loop.
void scan_once() {
    for (const odj_hmi_scan_step_t &step : odj_hmi_scan_steps) scan_address(step);
    uint64_t now = odj_clock_ns();
    uint64_t d = now - scan.last_loop_end_ns.load(std::memory_order_relaxed);
    scan.loop_ns.store(d, std::memory_order_relaxed);
    if (d < scan.loop_min_ns.load(std::memory_order_relaxed)) scan.loop_min_ns.store(d, std::memory_order_relaxed);
    if (d > scan.loop_max_ns.load(std::memory_order_relaxed)) scan.loop_max_ns.store(d, std::memory_order_relaxed);
    scan.last_loop_end_ns.store(now, std::memory_order_relaxed);
    scan.loops.fetch_add(1, std::memory_order_relaxed);
    odj_platform_note_panel_scan(0);  // flat out: a scan here stands for no time
}

void box(SDL_Renderer *r, int x0, int x1, int y, bool active) {
    boxColor(r, int16_t(x0), int16_t(y), int16_t(x1), int16_t(y + 4), active ? WHITE : GREY);
}

void track(SDL_Renderer *r, int y, int marker_x) {
    box(r, TRACK_X0, TRACK_X1, y, false);
    vlineColor(r, int16_t(marker_x), int16_t(y), int16_t(y + 4), WHITE);
}

bool line_active(int address, int k) { return scan.line[address][k].load(std::memory_order_relaxed) != 0; }

void draw_hmi_page(SDL_Renderer *r) {
    for (const odj_hmi_scan_step_t &step : odj_hmi_scan_steps) {
        int address = odj_hmi_scan_step_row(step);
        if (step.enco >= 0) {
            int y = 5 * step.enco;  // OUT, JOG, TONE 1, TONE 2, TONE 3
            box(r, 0, 5, y, line_active(address, 0));
            box(r, 7, 12, y, line_active(address, 1));
            box(r, 14, 19, y, line_active(address, 2));
            // The remainder keeps the position's sign: a position below 0 draws left of the track.
            track(r, y, TRACK_X0 + scan.position[step.enco].load(std::memory_order_relaxed) % TRACK_SPAN);
        } else {
            int y0 = address == 3 ? 25 : 40;  // FN 1-3, then HOTCUE, PLAY, NAV
            for (int k = 0; k < 3; ++k) box(r, 0, 5, y0 + 5 * k, line_active(address, k));
        }
    }
    constexpr int OUT_ADDRESS = 2, SWITCH = 2;
    exit_counter = line_active(OUT_ADDRESS, SWITCH) ? exit_counter + 1 : 0;
}

void draw_scan_rate(SDL_Renderer *r, TTF_Font *font) {
    if (!font) return;
    char text[32];
    double loop_ms = double(scan.loop_ns.load(std::memory_order_relaxed)) / 1e6;
    std::snprintf(text, sizeof text, "%1.3f", 1000.0 / loop_ms);
    std::unique_ptr<SDL_Surface, void (*)(SDL_Surface *)> s(
        TTF_RenderText_Solid(font, text, SDL_Color{255, 255, 255, 255}), SDL_FreeSurface);
    if (!s) return;
    std::unique_ptr<SDL_Texture, void (*)(SDL_Texture *)> t(SDL_CreateTextureFromSurface(r, s.get()),
                                                            SDL_DestroyTexture);
    SDL_Rect dst{90, 0, s->w, s->h};
    if (t) SDL_RenderCopy(r, t.get(), nullptr, &dst);
}

void draw_faders(SDL_Renderer *r, odj_hmi_m7_state_model_t *hmi) {
    for (int f = 0; f < 3; ++f) {
        int field = odj_hmi_input_fields[ODJ_HMI_FIRST_FADER + f].value_field;
        int pos = hmi ? odj_hmi_window_field(hmi, field).load(std::memory_order_relaxed) : 0;
        track(r, 30 + 5 * f, TRACK_X0 + int(std::lround(pos / 255.0 * TRACK_SPAN)));
    }
}

[[noreturn]] void quit(int status, std::thread &scanner) {
    // The scan thread goes first: it must not read the panel while the process tears down.
    scan.stop = true;
    if (scanner.joinable()) scanner.join();
    odj_exit(status);
}

}  // namespace

int main() {
    odj_display_init();
    // No event loop reads SDL's quit events here, so SIGINT and SIGTERM keep their usual effect.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        printf("Oxel failed to init graphics lib: %s\n", SDL_GetError());
        odj_exit(1);
    }
    SDL_Surface *surface =
        SDL_CreateRGBSurfaceWithFormat(0, ODJ_DISPLAY_WIDTH, ODJ_DISPLAY_HEIGHT, 32, SDL_PIXELFORMAT_ARGB8888);
    if (surface) printf("Surface format: %s\n", SDL_GetPixelFormatName(surface->format->format));
    SDL_Renderer *renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    if (!renderer || !surface->pixels) {
        printf("Oxel failed to init renderer... exiting\n");
        odj_exit(1);
    }
    odj_display_set_source(static_cast<const uint32_t *>(surface->pixels), surface->pitch);

    TTF_Font *font = nullptr;
    if (TTF_Init() == 0) font = TTF_OpenFont(odj_path("/root/res/fonts/pixelated.ttf").c_str(), 8);
    if (!font) printf("oxel-dev: no font (%s), the scan rate is not shown\n", TTF_GetError());

    odj_control_prepare_hmi_input_scan();

    exit_counter = 0;
    enco_scan = std::make_unique<odj_hmi_enco_scan_model_t[]>(ODJ_HMI_ENCODER_COUNT);
    auto *hmi = static_cast<odj_hmi_m7_state_model_t *>(
        odj_platform_map_window(ODJ_HMI_STATE_WINDOW_ADDR, ODJ_HMI_STATE_WINDOW_SIZE));

    printf("\n\n DEV START \n\n");
    fflush(stdout);
    scan.last_loop_end_ns = odj_clock_ns();
    std::thread scanner([] {
        while (!scan.stop.load(std::memory_order_relaxed)) scan_once();
    });

    for (;;) {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        if (page == PAGE_HMI) draw_hmi_page(renderer);  // the audio and USB pages draw nothing
        draw_scan_rate(renderer, font);
        draw_faders(renderer, hmi);
        SDL_RenderFlush(renderer);  // the push reads the surface: queued drawing must be on it
        odj_display_m7_push();
        if (exit_counter > EXIT_FRAMES) quit(0, scanner);
        odj_sleep_ns(8'000'000);
    }
}
