// The simulator's keys work the panel the way the README's key map says. A channel fader's "up" key
// moves it towards 0, the top of its travel, where the channel is heard at full gain. Every key,
// pressed once, gives a program the gesture the README names for it, as the program's own control
// cycle (the panel scan and the input state machines) decodes it; one press of an encoder key is one
// detent of the console's encoders, so one press of the jog key moves a menu one row.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "oxeldj/controls/hmi/odj_hmi_input.h"
#include "oxeldj/controls/odj_controls.h"
#include "oxeldj/platform/odj_platform_test_hooks.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "sim_keys.h"
#include "sim_windows.h"
#include "support/odj_test_root.h"
#include "ui/ui_test_support.h"

namespace {

// The simulator's windows and panel in this process; the program's side maps the same files.
class KeyedPanel {
public:
    bool map() {
        if (!sim_windows_map(windows_)) return false;
        panel_.emplace(windows_);
        return true;
    }
    // A key going down or up, with Shift when asked; true when it ends the run.
    bool key(SDL_Keycode key, bool down, bool shift, bool repeat = false) {
        SDL_Event ev{};
        ev.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        ev.key.keysym.sym = key;
        ev.key.keysym.mod = shift ? KMOD_LSHIFT : KMOD_NONE;
        ev.key.repeat = repeat ? 1 : 0;
        return sim_keys_handle(ev, *panel_);
    }
    SimPanel &panel() { return *panel_; }
    int fader(const char *name) { return panel_->fader(sim_panel_find(name)->index); }
    void set_fader(const char *name, int value) { panel_->set_fader(sim_panel_find(name)->index, value); }

private:
    SimWindows windows_;
    std::optional<SimPanel> panel_;
};

class SimulatorKeys : public OdjRootTest {
protected:
    void SetUp() override {
        OdjRootTest::SetUp();
        ASSERT_TRUE(keyed_.map());
    }
    // One press and release of `key`, with Shift when asked.
    void press(SDL_Keycode key, bool shift) {
        for (bool down : {true, false}) EXPECT_FALSE(keyed_.key(key, down, shift)) << "a fader key never ends the run";
    }
    int fader(const char *name) { return keyed_.fader(name); }

    KeyedPanel keyed_;
};

TEST_F(SimulatorKeys, FaderKeysMoveOnlyTheirFaderTheWayTheyAreNamed) {
    constexpr int MIDDLE = 128;
    struct Case {
        const char *what;
        SDL_Keycode key;
        bool shift;
        const char *fader;
        int from, to;
    };
    const Case cases[] = {
        {"CH 1 up, towards full gain", SDLK_t, false, "CH1", MIDDLE, MIDDLE - 16},
        {"CH 1 down", SDLK_r, false, "CH1", MIDDLE, MIDDLE + 16},
        {"CH 2 up, towards full gain", SDLK_g, false, "CH2", MIDDLE, MIDDLE - 16},
        {"CH 2 down", SDLK_f, false, "CH2", MIDDLE, MIDDLE + 16},
        {"CH 1 up by one step", SDLK_t, true, "CH1", MIDDLE, MIDDLE - 1},
        {"CH 2 down by one step", SDLK_f, true, "CH2", MIDDLE, MIDDLE + 1},
        {"CH 2 up stops at the top", SDLK_g, false, "CH2", 5, 0},
        {"CH 1 down stops at the bottom", SDLK_r, false, "CH1", 250, 255},
        {"crossfader left", SDLK_v, false, "XF", MIDDLE, MIDDLE - 16},
        {"crossfader right", SDLK_b, false, "XF", MIDDLE, MIDDLE + 16},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (const char *f : {"CH1", "CH2", "XF"}) keyed_.set_fader(f, MIDDLE);
        keyed_.set_fader(c.fader, c.from);
        press(c.key, c.shift);
        EXPECT_EQ(fader(c.fader), c.to);
        for (const char *f : {"CH1", "CH2", "XF"}) {
            if (std::string_view(f) == c.fader) continue;
            EXPECT_EQ(fader(f), MIDDLE) << f << " stays";
        }
    }
}

TEST_F(SimulatorKeys, EscapeEndsTheRunAndNoOtherKeyDoes) {
    EXPECT_TRUE(keyed_.key(SDLK_ESCAPE, true, false));
    EXPECT_FALSE(keyed_.key(SDLK_d, true, false));
    EXPECT_FALSE(keyed_.key(SDLK_n, true, false));
}

// ---- what a program makes of a key ------------------------------------------------------------------

// The control cycles a quadrature state stays on the lines while the stepping thread plays a turn.
constexpr int kCyclesPerState = int(SimPanel::STEP_MS * 1'000'000 / ODJ_CONTROL_CYCLE_SLEEP_NS);
static_assert(kCyclesPerState == 15);

// The inputs by id, as the README's tables name them.
constexpr const char *kInputNames[ODJ_HMI_CONTROL_ID_COUNT] = {
    "VOL", "JOG", "TONE1", "TONE2", "TONE3", "HOTCUE", "PLAY", "FN1", "FN2", "FN3", "NAV", "CH1", "CH2", "XF"};

// A key's gesture as the program sees it, in words: "JOG turn +4" (the steps of one turn added up),
// "PLAY press", "PLAY release", "CH1 move 112".
std::vector<std::string> gesture_words(const std::vector<odj_hmi_input_event_t> &events) {
    std::vector<std::string> out;
    int turn = 0, turning = -1;
    auto end_turn = [&] {
        if (turning >= 0)
            out.push_back(std::string(kInputNames[turning]) + " turn " + (turn > 0 ? "+" : "") + std::to_string(turn));
        turning = -1;
        turn = 0;
    };
    for (const odj_hmi_input_event_t &e : events) {
        const std::string name = kInputNames[e.id];
        const bool fader = e.id >= ODJ_HMI_POT_0_CH_1;
        if (e.type == ODJ_HMI_EVENT_ADJUST && !fader) {
            if (turning != int(e.id)) end_turn();
            turning = e.id;
            turn += e.i_val;
            continue;
        }
        end_turn();
        if (fader && e.type == ODJ_HMI_EVENT_ADJUST)
            out.push_back(name + " move " + std::to_string(e.i_val));
        else if (e.type == ODJ_HMI_EVENT_PRESS)
            out.push_back(name + " press");
        else if (e.type == ODJ_HMI_EVENT_RELEASE)
            out.push_back(name + " release");
        else
            out.push_back(name + " event " + std::to_string(int(e.type)));
    }
    end_turn();
    return out;
}

class KeyGestures : public SimulatorKeys {
protected:
    static constexpr int MIDDLE = 128;
    void SetUp() override {
        SimulatorKeys::SetUp();
        for (const char *f : {"CH1", "CH2", "XF"}) keyed_.set_fader(f, MIDDLE);
        odj_platform_test_hooks().manual_clock.store(true);
        odj_control_hmi_input_init();
        odj_clear_controls();
        odj_control_prepare_hmi_input_scan();
    }
    // `n` control cycles (scan and state machines), the queued turn played at the stepping thread's
    // pace; the events they wrote.
    std::vector<odj_hmi_input_event_t> cycles(int n) {
        std::vector<odj_hmi_input_event_t> out;
        for (int c = 0; c < n; ++c) {
            if (cycle_++ % kCyclesPerState == 0) keyed_.panel().step_queued();
            odj_control_scan_hmi_input();
            odj_control_process_hmi_input();
            odj_hmi_input_event_ring()->consume([&](int, const odj_hmi_input_event_t &e) { out.push_back(e); });
        }
        return out;
    }
    // One press of `key`: held for 100 ms (a quick tap), then released and left for half a second.
    std::vector<std::string> tap(SDL_Keycode key, bool shift) {
        EXPECT_FALSE(keyed_.key(key, true, shift));
        std::vector<odj_hmi_input_event_t> events = cycles(125);
        EXPECT_FALSE(keyed_.key(key, false, shift));
        for (const odj_hmi_input_event_t &e : cycles(625)) events.push_back(e);
        return gesture_words(events);
    }
    int cycle_ = 0;
};

TEST_F(KeyGestures, EachKeyPressedOnceGivesTheGestureTheReadmeNames) {
    using words = std::vector<std::string>;
    struct Case {
        const char *key_name;
        SDL_Keycode key;
        bool shift;
        words gesture;
    };
    // One detent of an encoder is four steps of the decoder: its lines go through all four
    // quadrature states and come back to rest.
    const Case cases[] = {
        {"Q", SDLK_q, false, {"VOL turn -4"}},
        {"W", SDLK_w, false, {"VOL press", "VOL release"}},
        {"E", SDLK_e, false, {"VOL turn +4"}},
        {"A", SDLK_a, false, {"JOG turn -4"}},
        {"Left", SDLK_LEFT, false, {"JOG turn -4"}},
        {"S", SDLK_s, false, {"JOG press", "JOG release"}},
        {"D", SDLK_d, false, {"JOG turn +4"}},
        {"Right", SDLK_RIGHT, false, {"JOG turn +4"}},
        {"1", SDLK_1, false, {"TONE1 turn -4"}},
        {"2", SDLK_2, false, {"TONE1 press", "TONE1 release"}},
        {"3", SDLK_3, false, {"TONE1 turn +4"}},
        {"4", SDLK_4, false, {"TONE2 turn -4"}},
        {"5", SDLK_5, false, {"TONE2 press", "TONE2 release"}},
        {"6", SDLK_6, false, {"TONE2 turn +4"}},
        {"7", SDLK_7, false, {"TONE3 turn -4"}},
        {"8", SDLK_8, false, {"TONE3 press", "TONE3 release"}},
        {"9", SDLK_9, false, {"TONE3 turn +4"}},
        {"H", SDLK_h, false, {"HOTCUE press", "HOTCUE release"}},
        {"Space", SDLK_SPACE, false, {"PLAY press", "PLAY release"}},
        {"N", SDLK_n, false, {"NAV press", "NAV release"}},
        {"Z", SDLK_z, false, {"FN1 press", "FN1 release"}},
        {"X", SDLK_x, false, {"FN2 press", "FN2 release"}},
        {"C", SDLK_c, false, {"FN3 press", "FN3 release"}},
        {"R", SDLK_r, false, {"CH1 move 144"}},
        {"T", SDLK_t, false, {"CH1 move 112"}},
        {"F", SDLK_f, false, {"CH2 move 144"}},
        {"G", SDLK_g, false, {"CH2 move 112"}},
        {"V", SDLK_v, false, {"XF move 112"}},
        {"B", SDLK_b, false, {"XF move 144"}},
        {"Shift+D, four detents", SDLK_d, true, {"JOG turn +16"}},
        {"Shift+1, four detents", SDLK_1, true, {"TONE1 turn -16"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key_name);
        for (const char *f : {"CH1", "CH2", "XF"}) keyed_.set_fader(f, MIDDLE);
        cycles(625);  // the faders set back are taken in before the key
        EXPECT_EQ(tap(c.key, c.shift), c.gesture);
    }
}

TEST_F(KeyGestures, AHeldEncoderKeyKeepsTurningWithoutPilingUpTurns) {
    EXPECT_FALSE(keyed_.key(SDLK_d, true, false));
    cycles(2 * kCyclesPerState);  // the first detent half played
    for (int repeat = 0; repeat < 5; ++repeat) EXPECT_FALSE(keyed_.key(SDLK_d, true, false, true));
    EXPECT_EQ(keyed_.panel().pending(1), 2) << "repeats while a detent plays add nothing";
    cycles(3 * kCyclesPerState);
    EXPECT_FALSE(keyed_.key(SDLK_d, true, false, true));
    EXPECT_EQ(keyed_.panel().pending(1), 4) << "a repeat after it adds the next detent";
}

// ---- a menu on the jog key --------------------------------------------------------------------------

// The UI up with a menu in front, the control cycle reading the simulator's panel: what a program's
// list does with the keys, at each refresh rate the settings offer.
class JogKeyOnAMenu : public OdjUiTest {
protected:
    void SetUp() override {
        OdjUiTest::SetUp();
        ASSERT_TRUE(keyed_.map());
        odj_platform_test_hooks().manual_clock.store(true);
        start_ui();
        odj_control_hmi_input_init();
        odj_control_prepare_hmi_input_scan();
    }
    odj_view_t *make_menu(int rows) {
        const odj_rect_t frame{0, 0, 128, 64};
        odj_view_t *menu = odj_new_menu_view(ODJ_VERTICAL, &frame);
        for (int i = 0; i < rows; ++i)
            odj_menu_view_add_item(menu, odj_new_menu_item("Row", ODJ_MENU_ITEM_LAYOUT_CUSTOM));
        odj_push_subview(odj_root_view(), menu, false);
        (void)odj_activate_control_map(ODJ_CONTROL_MAP_MENU_BASE);
        return menu;
    }
    // Runs `ms` of the program's time: a control cycle every 800 us, the stepping thread's state
    // changes every STEP_MS, and a frame at the refresh rate.
    void run_ms(int ms, int hz) {
        const long cycles_per_frame = long(1'000'000'000 / uint64_t(hz) / ODJ_CONTROL_CYCLE_SLEEP_NS);
        const long cycles = long(uint64_t(ms) * 1'000'000 / ODJ_CONTROL_CYCLE_SLEEP_NS);
        for (long c = 0; c < cycles; ++c, ++cycle_) {
            if (cycle_ % kCyclesPerState == 0) keyed_.panel().step_queued();
            odj_control_cycle_step();
            if (cycle_ % cycles_per_frame == 0) frames(1);
        }
    }
    KeyedPanel keyed_;
    long cycle_ = 0;
};

TEST_F(JogKeyOnAMenu, EachPressOfTheJogKeyMovesTheSelectionOneRow) {
    struct Case {
        const char *what;
        SDL_Keycode key;
        int presses;
        int gap_ms;  // from one press to the next
        int start, want;
    };
    const Case cases[] = {
        {"D once", SDLK_d, 1, 0, 2, 3},
        {"A once", SDLK_a, 1, 0, 2, 1},
        {"Right once", SDLK_RIGHT, 1, 0, 2, 3},
        {"D four times, 80 ms apart", SDLK_d, 4, 80, 0, 4},
        {"A four times, 80 ms apart", SDLK_a, 4, 80, 5, 1},
    };
    for (int hz : {115, 62, 30, 20, 10}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(hz) + " Hz");
            odj_ui_set_refresh_hz(hz);
            odj_view_t *menu = make_menu(8);
            odj_menu_view_set_scroll_index(menu, c.start);
            run_ms(100, hz);
            for (int p = 0; p < c.presses; ++p) {
                EXPECT_FALSE(keyed_.key(c.key, true, false));
                run_ms(40, hz);
                EXPECT_FALSE(keyed_.key(c.key, false, false));
                if (c.gap_ms > 40) run_ms(c.gap_ms - 40, hz);
            }
            run_ms(3000, hz);  // the turn played out and the menu settled
            EXPECT_EQ(odj_menu_view_state(menu)->scroll_index, c.want);
            odj_remove_subview_of(odj_root_view(), menu);
            frames(1);
        }
    }
}

}  // namespace
