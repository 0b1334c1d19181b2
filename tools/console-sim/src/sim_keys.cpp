#include "sim_keys.h"

namespace {

struct KeyBinding {
    SDL_Keycode key;
    const char *input;  // a panel input name
    int turn;           // encoders: detents per press, signed (0: the key presses the switch)
    int fader;          // faders: change per press
};

// A channel fader's position 0 is the top of its travel, where it gives full gain: its "up" key
// moves towards 0. The crossfader's 0 is its left end.
constexpr int UP = -SIM_KEYS_FADER_STEP, DOWN = +SIM_KEYS_FADER_STEP;
constexpr int LEFT = -SIM_KEYS_FADER_STEP, RIGHT = +SIM_KEYS_FADER_STEP;

constexpr KeyBinding key_map[] = {
    {SDLK_q, "VOL", -1, 0},   {SDLK_w, "VOL", 0, 0},    {SDLK_e, "VOL", +1, 0},     {SDLK_a, "JOG", -1, 0},
    {SDLK_s, "JOG", 0, 0},    {SDLK_d, "JOG", +1, 0},   {SDLK_LEFT, "JOG", -1, 0},  {SDLK_RIGHT, "JOG", +1, 0},
    {SDLK_1, "TONE1", -1, 0}, {SDLK_2, "TONE1", 0, 0},  {SDLK_3, "TONE1", +1, 0},   {SDLK_4, "TONE2", -1, 0},
    {SDLK_5, "TONE2", 0, 0},  {SDLK_6, "TONE2", +1, 0}, {SDLK_7, "TONE3", -1, 0},   {SDLK_8, "TONE3", 0, 0},
    {SDLK_9, "TONE3", +1, 0}, {SDLK_h, "HOTCUE", 0, 0}, {SDLK_SPACE, "PLAY", 0, 0}, {SDLK_n, "NAV", 0, 0},
    {SDLK_z, "FN1", 0, 0},    {SDLK_x, "FN2", 0, 0},    {SDLK_c, "FN3", 0, 0},      {SDLK_r, "CH1", 0, DOWN},
    {SDLK_t, "CH1", 0, UP},   {SDLK_f, "CH2", 0, DOWN}, {SDLK_g, "CH2", 0, UP},     {SDLK_v, "XF", 0, LEFT},
    {SDLK_b, "XF", 0, RIGHT},
};

}  // namespace

bool sim_keys_handle(const SDL_Event &ev, SimPanel &panel) {
    if (ev.type == SDL_QUIT) return true;
    if (ev.type != SDL_KEYDOWN && ev.type != SDL_KEYUP) return false;
    if (ev.type == SDL_KEYDOWN && ev.key.keysym.sym == SDLK_ESCAPE) return true;
    bool down = ev.type == SDL_KEYDOWN;
    bool shift = ev.key.keysym.mod & KMOD_SHIFT;
    for (const KeyBinding &k : key_map) {
        if (k.key != ev.key.keysym.sym) continue;
        SimPanelInput in = *sim_panel_find(k.input);
        if (in.kind == SimPanelInput::FADER) {
            if (down)
                panel.set_fader(in.index, panel.fader(in.index) + (shift ? k.fader / SIM_KEYS_FADER_STEP : k.fader));
        } else if (k.turn != 0) {
            // A held key keeps turning, as fast as the lines can show the states: a repeat while the
            // last detent is still being played would only pile up turns that go on after release.
            if (down && (!ev.key.repeat || panel.pending(in.index) == 0))
                panel.turn(in.index, k.turn * SIM_KEYS_DETENT_STEPS * (shift ? SIM_KEYS_SHIFT_DETENTS : 1));
        } else if (!ev.key.repeat) {
            panel.set_pressed(in, down);
        }
    }
    return false;
}
