// The simulator's keys work the panel the way the README's key map says: a channel fader's "up" key
// moves it towards 0, the top of its travel, where the channel is heard at full gain.
#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "sim_keys.h"
#include "sim_windows.h"
#include "support/odj_test_root.h"

namespace {

class SimulatorKeys : public OdjRootTest {
protected:
    void SetUp() override {
        OdjRootTest::SetUp();
        ASSERT_TRUE(sim_windows_map(windows_));
        panel_.emplace(windows_);
    }
    // One press and release of `key`, with Shift when asked.
    void press(SDL_Keycode key, bool shift) {
        for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
            SDL_Event ev{};
            ev.type = type;
            ev.key.keysym.sym = key;
            ev.key.keysym.mod = shift ? KMOD_LSHIFT : KMOD_NONE;
            EXPECT_FALSE(sim_keys_handle(ev, *panel_)) << "a fader key never ends the run";
        }
    }
    int fader(const char *name) { return panel_->fader(sim_panel_find(name)->index); }

    SimWindows windows_;
    std::optional<SimPanel> panel_;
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
        for (const char *f : {"CH1", "CH2", "XF"}) panel_->set_fader(sim_panel_find(f)->index, MIDDLE);
        panel_->set_fader(sim_panel_find(c.fader)->index, c.from);
        press(c.key, c.shift);
        EXPECT_EQ(fader(c.fader), c.to);
        for (const char *f : {"CH1", "CH2", "XF"}) {
            if (std::string_view(f) == c.fader) continue;
            EXPECT_EQ(fader(f), MIDDLE) << f << " stays";
        }
    }
}

}  // namespace
