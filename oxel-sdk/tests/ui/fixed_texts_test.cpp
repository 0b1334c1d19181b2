// The console's own fixed texts, rendered through the real fonts into the 128 x 64 frame: every
// button of every dialog, every key of the on-screen keyboard, every label of the volume meter and a
// notification over the live log. Each one's whole glyph pattern, on the background its look gives
// it, must show inside the frame of what holds it: a text cut by its box or by the screen's edge,
// or with another text showing beside it, is not found.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "mixer_ui_test_support.h"
#include "oxeldj/signal/deck/odj_deck_manager.h"
#include "oxeldj/signal/deck/odj_deck_test_hooks.h"
#include "oxeldj/system/odj_generation.h"
#include "oxeldj/ui/deck/odj_soundcard_meter_view.h"
#include "oxeldj/ui/font/odj_font.h"
#include "oxeldj/ui/menu/odj_dialog_view.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/menu/odj_text_input_keyboard_view.h"
#include "oxeldj/ui/toolkit/odj_asset_view.h"
#include "oxeldj/ui/toolkit/odj_view_kind.h"
#include "oxeldj/ui/widget/odj_log_widget.h"
#include "oxeldj/ui/widget/odj_notify_widget.h"
#include "oxeldj/ui/widget/odj_volume_widget.h"
#include "oxeldj/ui/widget/odj_widget.h"
#include "ui/widget/odj_widget_handover.h"

namespace {

constexpr int kScreenW = 128, kScreenH = 64;

// A pattern of lit pixels cropped to its lit rows and columns.
struct ink_t {
    int w = 0, h = 0;
    std::vector<bool> on;
    bool at(int x, int y) const { return on[size_t(y * w + x)]; }
};

template <typename Lit>
ink_t crop(int w, int h, Lit lit) {
    int x0 = w, y0 = h, x1 = -1, y1 = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (lit(x, y)) {
                x0 = std::min(x0, x), x1 = std::max(x1, x);
                y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
    ink_t ink;
    if (x1 < 0) return ink;
    ink.w = x1 - x0 + 1;
    ink.h = y1 - y0 + 1;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) ink.on.push_back(lit(x, y));
    return ink;
}

// The text alone as the font renders it (one palette entry per pixel, 0 the background).
ink_t text_ink(const std::string &text) {
    SDL_Surface *s = TTF_RenderText_Solid(odj_font(ODJ_FONT_6), text.c_str(), SDL_Color{255, 255, 255, 255});
    if (!s) return {};
    const auto *px = static_cast<const uint8_t *>(s->pixels);
    ink_t ink = crop(s->w, s->h, [&](int x, int y) { return px[y * s->pitch + x] != 0; });
    SDL_FreeSurface(s);
    return ink;
}

// A pixel of the last frame reads as lit from half grey up.
bool screen_lit(int x, int y) {
    const SDL_Surface *screen = odj_ui_surface();
    const auto *row = static_cast<const uint8_t *>(screen->pixels) + y * screen->pitch;
    uint8_t r = 0, g = 0, b = 0;
    SDL_GetRGB(reinterpret_cast<const uint32_t *>(row)[x], screen->format, &r, &g, &b);
    return (int(r) + g + b) / 3 >= 128;
}

// A view's box on the screen, as the last frame placed it.
odj_rect_t screen_box(const odj_view_t *v) {
    return {v->subview_clip.screen.x, v->subview_clip.screen.y, v->frame.w, v->frame.h};
}

// Something the frame must show whole: `ink` lit (dark with `dark`) on the opposite background,
// every pixel of it inside `box` and on the screen.
struct shown_t {
    std::string what;
    ink_t ink;
    odj_rect_t box;
    bool dark = false;
};

bool shows_whole(const shown_t &s) {
    const int left = std::max(0, int(std::ceil(s.box.x))), top = std::max(0, int(std::ceil(s.box.y)));
    const int right = std::min(kScreenW, int(std::floor(s.box.x + s.box.w)));
    const int bottom = std::min(kScreenH, int(std::floor(s.box.y + s.box.h)));
    if (s.ink.w == 0) return false;
    for (int y = top; y + s.ink.h <= bottom; ++y)
        for (int x = left; x + s.ink.w <= right; ++x) {
            bool match = true;
            for (int iy = 0; iy < s.ink.h && match; ++iy)
                for (int ix = 0; ix < s.ink.w && match; ++ix)
                    match = screen_lit(x + ix, y + iy) == (s.ink.at(ix, iy) != s.dark);
            if (match) return true;
        }
    return false;
}

// Lit pixels of the last frame in the rows y0 .. y1 - 1.
int lit_in_rows(int y0, int y1) {
    int lit = 0;
    for (int y = std::max(0, y0); y < std::min(kScreenH, y1); ++y)
        for (int x = 0; x < kScreenW; ++x) lit += screen_lit(x, y);
    return lit;
}

int ink_count(const ink_t &ink) { return int(std::count(ink.on.begin(), ink.on.end(), true)); }

class FixedTextsTest : public OdjMixerUiTest {
protected:
    void SetUp() override {
        OdjMixerUiTest::SetUp();
        odj_deck_manager_reset_for_test();
        odj_deck_test_hooks().manager_launcher = nullptr;
        for (int f = 0; f < ODJ_WIDGET_FLAG_COUNT; ++f) (void)odj_widget_take_flag(odj_widget_flag_t(f));
        odj_ui_widget_init();
    }
    void TearDown() override {
        odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
        OdjMixerUiTest::TearDown();
        odj_deck_manager_reset_for_test();
    }

    static void draw(int n = 1) {
        for (int i = 0; i < n; ++i) odj_ui_update();
    }
    void check(const std::string &scene, const std::vector<shown_t> &shown) {
        for (const shown_t &s : shown)
            EXPECT_TRUE(shows_whole(s)) << scene << ": \"" << s.what << "\" in " << s.box.x << "," << s.box.y << " "
                                        << s.box.w << "x" << s.box.h << (s.dark ? " (highlighted)" : "");
    }

    // A sprite alone as the atlas draws it.
    static ink_t sprite_ink(odj_ui_asset_t asset) {
        odj_view_t *screen = odj_new_view(odj_screen_rect());
        odj_add_subview(screen, odj_new_asset_view_at(odj_ui_assets[asset], nullptr, {8, 8}));
        odj_push_subview(odj_root_view(), screen, false);
        draw(2);
        const odj_ui_asset_rect_t &r = odj_ui_assets[asset];
        ink_t ink = crop(r.w, r.h, [](int x, int y) { return screen_lit(8 + x, 8 + y); });
        odj_remove_all_subviews_of(odj_root_view());
        draw(1);
        return ink;
    }

public:
    // Every button of every dialog, each one highlighted in turn.
    void dialogs() {
        for (odj_sdk_generation_t gen : {ODJ_SDK_GEN_CURRENT, ODJ_SDK_GEN_EARLIER}) {
            odj_set_sdk_generation(gen);
            for (int type = ODJ_DIALOG_VIEW_TYPE_OKAY_CANCEL; type <= ODJ_DIALOG_VIEW_TYPE_PROCESSING; ++type) {
                for (int hilite = 0;; ++hilite) {
                    odj_view_t *dialog = odj_new_dialog_view(odj_dialog_view_type_t(type), "Title", "Body", nullptr);
                    ASSERT_NE(dialog, nullptr);
                    odj_view_t *menu = dialog->subviews;
                    const int32_t count = odj_menu_view_state(menu)->item_count;
                    std::vector<odj_view_t *> buttons;
                    for (int32_t i = 0; i < count; ++i) {
                        odj_view_t *item = odj_menu_view_item_at_scroll_index(menu, i);
                        if (item->type == ODJ_VIEW_MENU_ITEM) buttons.push_back(item);
                    }
                    if (hilite >= int(buttons.size())) {
                        odj_free_view(dialog);
                        break;
                    }
                    odj_menu_view_set_scroll_index(menu, hilite);
                    odj_push_subview(odj_root_view(), dialog, true);
                    draw(40);
                    std::vector<shown_t> shown;
                    for (odj_view_t *b : buttons) {
                        const odj_menu_item_view_state_t *s = odj_menu_item_state(b);
                        shown.push_back({s->title, text_ink(s->title), screen_box(b), s->is_hilite});
                    }
                    check("dialog gen " + std::to_string(gen) + " type " + std::to_string(type) + " hilite " +
                              std::to_string(hilite),
                          shown);
                    odj_remove_all_subviews_of(odj_root_view());
                    draw(1);
                }
            }
        }
        odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
    }

    // Every key of the keyboard with each of its characters, highlighted and not. A character key's
    // frame spans the menu's width: its own place is its 6-pixel cell.
    void keyboard() {
        odj_view_t *screen = odj_new_view(odj_screen_rect());
        odj_view_t *kb = odj_new_text_input_keyboard_view();
        ASSERT_NE(kb, nullptr);
        odj_add_subview(screen, kb);
        odj_push_subview(odj_root_view(), screen, false);
        const int32_t count = odj_menu_view_state(kb)->item_count;
        const odj_text_input_keyboard_state_t *k = odj_text_input_keyboard_state();
        const auto show_all = [&](const std::string &scene) {
            draw(2);
            std::vector<shown_t> shown;
            for (int32_t i = 0; i < count; ++i) {
                odj_view_t *item = odj_menu_view_item_at_scroll_index(kb, i);
                const odj_menu_item_view_state_t *s = odj_menu_item_state(item);
                const int32_t entry = odj_keyboard_entry_for_menu_index(i);
                std::string text;
                odj_rect_t box = screen_box(item);
                if (entry >= 0) {
                    const odj_keyboard_key_t &key = k->keys[entry];
                    text = std::string(1, key.chars[key.cur_char]);
                    box.w = 6;
                } else if (i == k->cancel_index || i == k->okay_index) {
                    text = s->title;
                } else {
                    continue;  // the sprite keys
                }
                shown.push_back({text, text_ink(text), box, s->is_hilite});
            }
            check(scene, shown);
        };
        for (int32_t i = 0; i < count; ++i) {
            odj_text_input_keyboard_set_item_index(kb, i);
            show_all("keyboard key " + std::to_string(i));
        }
        // The other characters of the character keys.
        odj_text_input_keyboard_activate_shift_key(kb);
        for (int32_t entry = 0; entry < ODJ_KEYBOARD_KEY_COUNT; ++entry) {
            const odj_keyboard_key_t &key = k->keys[entry];
            for (int32_t c = 0; c < key.char_count; ++c) {
                odj_text_input_keyboard_set_current_char(kb, key.chars[c]);
                show_all("keyboard char " + std::string(1, key.chars[c]));
            }
        }
        odj_remove_all_subviews_of(odj_root_view());
        draw(1);
    }

    // The volume meter's label as it slides in at the screen's right edge, inside the widget; and
    // every label a meter carries, inside its meter.
    void meter_labels() {
        odj_volume_widget_state_t *s =
            odj_view_state_of<odj_volume_widget_state_t>(odj_ui_widget_state()->volume_widget);
        const ink_t main_bus = sprite_ink(odj_meter_asset_for_label(ODJ_SOUNDCARD_LABEL_MAIN_BUS));
        *odj_deck_event(1) = odj_control_event_t{.id = ODJ_DECK_CONTROL_LR_VOL, .i_val = 1};
        odj_deck_manager_handle_events(0, 1);
        draw(50);
        ASSERT_TRUE(s->deployed);
        check("volume meter", {{"main bus label", main_bus, screen_box(s->container)}});
        s->deploy_timer = 100;  // out of the way of the meters below
        draw(50);

        for (int label = 0; label < ODJ_SOUNDCARD_LABEL_COUNT; ++label) {
            const ink_t ink = sprite_ink(odj_meter_asset_for_label(label));
            odj_view_t *screen = odj_new_view(odj_screen_rect());
            odj_view_t *meter = odj_new_audio_stereo_meter_view(nullptr, odj_soundcard_meter_label_t(label), false);
            ASSERT_NE(meter, nullptr);
            meter->frame.x = 20;
            meter->frame.y = 2;
            odj_add_subview(screen, meter);
            odj_push_subview(odj_root_view(), screen, false);
            draw(2);
            check("meter label " + std::to_string(label), {{"label " + std::to_string(label), ink, screen_box(meter)}});
            odj_remove_all_subviews_of(odj_root_view());
            draw(1);
        }
    }

    // A notification over the live log's newest line, a longer one: the notification's box hides
    // the whole row under it, so nothing but its own text lights its rows.
    void notification_over_log() {
        odj_view_t *log = odj_ui_get_log_widget();
        ASSERT_NE(log, nullptr);
        odj_log_widget_toggle(log);
        odj_log_widget_append_line("[UI] worker line 1234567890");
        draw(1);
        const char *text = "From the worker";
        ASSERT_TRUE(odj_show_notify_widget(text, nullptr, nullptr));
        draw(60);
        const auto *s = odj_view_state_of<odj_notify_widget_state_t>(odj_ui_get_notify_widget());
        ASSERT_TRUE(s->deployed);
        const odj_rect_t box = screen_box(s->container);
        const ink_t ink = text_ink(text);
        check("notification", {{text, ink, box}});
        EXPECT_EQ(lit_in_rows(int(box.y), int(box.y + box.h)), ink_count(ink))
            << "another text beside the notification";
        odj_log_widget_toggle(log);
    }
};

TEST_F(FixedTextsTest, EveryFixedTextShowsWholeInsideItsFrame) {
    struct scene_t {
        const char *name;
        void (FixedTextsTest::*show)();
    };
    const scene_t scenes[] = {
        {"dialog buttons", &FixedTextsTest::dialogs},
        {"keyboard keys", &FixedTextsTest::keyboard},
        {"volume meter labels", &FixedTextsTest::meter_labels},
        {"notification over the log", &FixedTextsTest::notification_over_log},
    };
    for (const scene_t &scene : scenes) {
        SCOPED_TRACE(scene.name);
        (this->*scene.show)();
    }
}

}  // namespace
