// The built UI resources: the sprite atlas agrees with the layout table the code draws from, the
// highlighted sprites invert their plain ones, and the three pixel faces open and render crisply
// at the sizes the UI asks for.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <utility>

#include "oxeldj/ui/asset/odj_ui_assets.h"

#ifndef ODJ_RES_DIR
// Lets the file compile when the build names no resource directory. A build that does name one
// must define it as a string literal, since it is passed to std::string as it stands.
#define ODJ_RES_DIR ""
#endif

namespace {

using surface_ptr = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;
using font_ptr = std::unique_ptr<TTF_Font, decltype(&TTF_CloseFont)>;

// Adds the slash itself, so the directory is given without one at its end. The result is a
// temporary: a caller that takes c_str() from it may use the pointer within the same expression,
// or has to keep the string.
std::string res_path(const char *name) { return std::string(ODJ_RES_DIR) + "/" + name; }

// The atlas as ARGB8888, whatever layout the BMP loader chose.
surface_ptr load_atlas() {
    // A failed load gives null, passed on so that SetUp can report SDL's error. The conversion
    // makes a second surface, and the loaded one is freed on return.
    surface_ptr raw(SDL_LoadBMP(res_path("oxel_atlas-32bit.bmp").c_str()), SDL_FreeSurface);
    if (!raw) return surface_ptr(nullptr, SDL_FreeSurface);
    return surface_ptr(SDL_ConvertSurfaceFormat(raw.get(), SDL_PIXELFORMAT_ARGB8888, 0), SDL_FreeSurface);
}

// Reads one pixel as 0xAARRGGBB. The surface must have 32 bits per pixel, which is why both the
// atlas and rendered text are converted first. pitch is the row length in bytes and may include
// padding, so it is divided by 4 in place of using the width. Coordinates are not checked, so
// callers keep them inside the surface.
uint32_t pixel(const SDL_Surface *s, int x, int y) {
    return static_cast<const uint32_t *>(s->pixels)[y * (s->pitch / 4) + x];
}

// Loads the atlas afresh for each test, so no test sees another's surface, and frees it with the
// fixture.
class AtlasTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp, like a failed ASSERT there, makes gtest leave out the test body, so
        // the tests can use atlas_ without a null check.
        if (std::string(ODJ_RES_DIR).empty()) GTEST_SKIP() << "built without the resources";
        atlas_ = load_atlas();
        ASSERT_TRUE(atlas_) << SDL_GetError();
    }
    // The deleter is a function pointer, so this unique_ptr has no default constructor and the
    // deleter has to be named even for an empty one.
    surface_ptr atlas_{nullptr, SDL_FreeSurface};
};

// Every sprite's area (its rectangle grown to its reserved extent) lies in the image and no other
// sprite stands in it.
TEST_F(AtlasTest, SizeAndRectanglesFitTheImage) {
    EXPECT_EQ(atlas_->w, ODJ_UI_ATLAS_WIDTH);
    EXPECT_EQ(atlas_->h, ODJ_UI_ATLAS_HEIGHT);
    EXPECT_GE(atlas_->w, 385);
    EXPECT_GE(atlas_->h, 512);
    for (int i = 0; i < ODJ_UI_ASSET_COUNT; ++i) {
        const auto &s = odj_ui_assets[i];
        const auto &r = odj_ui_asset_extents[i];
        // The extent shares the sprite's top left corner and grows to the right and downwards
        // only, which lets the later tests address both from the same origin.
        EXPECT_TRUE(r.x == s.x && r.y == s.y && r.w >= s.w && r.h >= s.h) << "sprite " << i;
        EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.w > 0 && r.h > 0 && r.x + r.w <= atlas_->w && r.y + r.h <= atlas_->h)
            << "sprite " << i;
        // Starts at i + 1 so that each pair is compared once and no sprite with itself.
        for (int j = i + 1; j < ODJ_UI_ASSET_COUNT; ++j) {
            const auto &o = odj_ui_asset_extents[j];
            // Right and bottom edges are exclusive, so neighbours may touch: with x 0 to 8 and 8
            // to 16, the test 8 < 8 fails and there is no overlap.
            EXPECT_FALSE(r.x < o.x + o.w && o.x < r.x + r.w && r.y < o.y + o.h && o.y < r.y + r.h)
                << "sprites " << i << " and " << j << " overlap";
        }
    }
}

// A clipped asset view copies the atlas by its frame, so a sprite shown wider or taller than
// itself shows its reserved extent: that must carry on the sprite's own pattern and nothing else.
enum class Continuation {
    last_column_and_row,  // fills, bars, tags: every further column repeats the last, every further row the last
    period_8,             // the crawling stripes: a column repeats the one 8 to its left
    black_below,          // key labels on their black box
    clear_right,          // marks over the waveform
};

TEST_F(AtlasTest, ReservedExtentsContinueTheirSprite) {
    using C = Continuation;
    // Names the rule for each reserved sprite other than the key labels. A new reserve needs a row
    // here, or the lookup below reports it.
    static constexpr std::pair<odj_ui_asset_t, C> cases[] = {
        {ODJ_UI_ASSET_CUEPOINT_L, C::last_column_and_row},
        {ODJ_UI_ASSET_CUEPOINT_L_HI, C::last_column_and_row},
        {ODJ_UI_ASSET_DJ_CUEPOINT_L_BOTTOM, C::last_column_and_row},
        {ODJ_UI_ASSET_BG_FLAG_C, C::last_column_and_row},
        {ODJ_UI_ASSET_DJ_KNOB_BG, C::last_column_and_row},
        {ODJ_UI_ASSET_DJ_KNOB_VAL, C::last_column_and_row},
        {ODJ_UI_ASSET_DJ_KNOB_DETENT, C::last_column_and_row},
        {ODJ_UI_ASSET_HILITE_7_L, C::last_column_and_row},
        {ODJ_UI_ASSET_HILITE_8_L, C::last_column_and_row},
        {ODJ_UI_ASSET_HILITE_9_L, C::last_column_and_row},
        {ODJ_UI_ASSET_HILITE_10_L, C::last_column_and_row},
        {ODJ_UI_ASSET_HILITE_11_L, C::last_column_and_row},
        {ODJ_UI_ASSET_HILITE_12_L, C::last_column_and_row},
        {ODJ_UI_ASSET_BIG_ACTION_L, C::last_column_and_row},
        {ODJ_UI_ASSET_ALERT_TEX, C::period_8},
        {ODJ_UI_ASSET_DJ_HEAD_TOP, C::clear_right},
    };
    // Finds the rule by a linear search. An id outside the table must lie between the first and
    // last key label, so those enumerators have to stay together. The EXPECT does not stop the
    // test, and an unlisted sprite is then still compared as black_below.
    auto continuation = [&](odj_ui_asset_t id) {
        for (auto [asset, how] : cases)
            if (asset == id) return how;
        // The key labels are the remaining reserves.
        EXPECT_TRUE(id >= ODJ_UI_ASSET_LIB_KEY_A && id <= ODJ_UI_ASSET_LIB_KEY_GM) << "sprite " << id << " has no case";
        return C::black_below;
    };
    const SDL_Surface *a = atlas_.get();
    // The entry's w and h are the full reserved size from the sprite's origin, not the amount
    // added to it.
    for (const auto &e : odj_ui_asset_reserves) {
        const auto &s = odj_ui_assets[e.asset];
        const C how = continuation(e.asset);
        for (int y = 0; y < e.h; ++y)
            for (int x = 0; x < e.w; ++x) {
                // Leaves out the sprite's own pixels, so what is compared is the strip to the
                // right, the strip below and the corner between them.
                if (x < s.w && y < s.h) continue;
                const uint32_t got = pixel(a, s.x + x, s.y + y);
                uint32_t want = 0;
                switch (how) {
                case C::last_column_and_row:
                    // Clamps to the sprite's last column and row: in a sprite 4 wide, x = 6 is
                    // compared with column 3. In the corner both are clamped, so the sprite's last
                    // pixel is wanted there.
                    want = pixel(a, s.x + std::min(x, s.w - 1), s.y + std::min(y, s.h - 1));
                    break;
                case C::period_8:
                    ASSERT_EQ(y < s.h, true) << "stripes reserved below the sprite";
                    // Columns run from left to right, so the one 8 back is either in the sprite or
                    // has already been checked, and the pattern carries on over any width. The
                    // sprite must be at least 8 wide, or x - 8 would fall to the left of it.
                    want = pixel(a, s.x + x - 8, s.y + y);
                    break;
                case C::black_below:
                    ASSERT_LT(x, s.w) << "key label reserved to the right";
                    want = 0xFF000000u;
                    break;
                case C::clear_right:
                    ASSERT_LT(y, s.h) << "mark reserved below the sprite";
                    // A transparent pixel passes whatever colour it holds. One with some alpha
                    // goes on to the comparison with want, still 0, and fails there: 0xFF000000 is
                    // not 0.
                    if ((got >> 24) == 0) continue;
                    break;
                }
                ASSERT_EQ(got, want) << "sprite " << e.asset << " at " << x << "," << y;
            }
    }
}

// The display shows greys only, and a sprite that is fully transparent would draw nothing.
TEST_F(AtlasTest, EverySpriteIsGreyAndVisible) {
    for (int i = 0; i < ODJ_UI_ASSET_COUNT; ++i) {
        const auto &r = odj_ui_assets[i];
        int opaque = 0;
        for (int y = r.y; y < r.y + r.h; ++y)
            for (int x = r.x; x < r.x + r.w; ++x) {
                uint32_t p = pixel(atlas_.get(), x, y);
                // Each assignment keeps the low 8 bits of the shifted value, which separates the
                // channels without masks.
                uint8_t a = p >> 24, red = p >> 16, green = p >> 8, blue = p;
                if (a == 0) continue;
                ++opaque;
                // Alpha has to be exactly 0 or 255. The colour of fully transparent pixels is not
                // looked at, since they were passed over above.
                ASSERT_EQ(a, 255) << "sprite " << i << " half transparent at " << x << "," << y;
                ASSERT_TRUE(red == green && green == blue) << "sprite " << i << " not grey";
            }
        EXPECT_GT(opaque, 0) << "sprite " << i << " is empty";
    }
}

TEST_F(AtlasTest, FullScreenFillsAreUniform) {
    // Both values have alpha 255, so a fill covers the whole 128 x 64 area and lets nothing
    // through.
    for (auto [id, value] : {std::pair{ODJ_UI_ASSET_WHITE, 0xFFFFFFFFu}, std::pair{ODJ_UI_ASSET_BLACK, 0xFF000000u}}) {
        const auto &r = odj_ui_assets[id];
        ASSERT_EQ(r.w, 128);
        ASSERT_EQ(r.h, 64);
        for (int y = r.y; y < r.y + r.h; ++y)
            for (int x = r.x; x < r.x + r.w; ++x) ASSERT_EQ(pixel(atlas_.get(), x, y), value);
    }
}

// A highlighted sprite is its plain sprite with every grey inverted and transparency kept. The
// dotted pipe's highlight is listed lying down (5 x 1 against 1 x 5): it inverts the pipe turned
// on its side.
TEST_F(AtlasTest, HighlightedSpritesInvertTheirPlainOnes) {
    // Plain sprite first, highlight second. The comparison holds either way round, but the
    // messages name the second one as the highlight.
    static constexpr std::pair<odj_ui_asset_t, odj_ui_asset_t> pairs[] = {
        {ODJ_UI_ASSET_ADD_CUEPOINT, ODJ_UI_ASSET_ADD_CUEPOINT_HI},
        {ODJ_UI_ASSET_ADD_MUSIC, ODJ_UI_ASSET_ADD_MUSIC_HI},
        {ODJ_UI_ASSET_ALERT, ODJ_UI_ASSET_ALERT_HI},
        {ODJ_UI_ASSET_BACKSPACE_KEY, ODJ_UI_ASSET_BACKSPACE_KEY_HI},
        {ODJ_UI_ASSET_BIG_PLUS, ODJ_UI_ASSET_BIG_PLUS_HI},
        {ODJ_UI_ASSET_CHECKMARK, ODJ_UI_ASSET_CHECKMARK_HI},
        {ODJ_UI_ASSET_CUEPOINT_L, ODJ_UI_ASSET_CUEPOINT_L_HI},
        {ODJ_UI_ASSET_CUEPOINT_R, ODJ_UI_ASSET_CUEPOINT_R_HI},
        {ODJ_UI_ASSET_DIR_ADD, ODJ_UI_ASSET_DIR_ADD_HI},
        {ODJ_UI_ASSET_DIR_SELECT, ODJ_UI_ASSET_DIR_SELECT_HI},
        {ODJ_UI_ASSET_DIR_UP, ODJ_UI_ASSET_DIR_UP_HI},
        {ODJ_UI_ASSET_DJ_CUEPOINT_L_BOTTOM, ODJ_UI_ASSET_DJ_CUEPOINT_L_BOTTOM_HI},
        {ODJ_UI_ASSET_DJ_CUEPOINT_L_TOP, ODJ_UI_ASSET_DJ_CUEPOINT_L_TOP_HI},
        {ODJ_UI_ASSET_DJ_CUEPOINT_R_BOTTOM, ODJ_UI_ASSET_DJ_CUEPOINT_R_BOTTOM_HI},
        {ODJ_UI_ASSET_DJ_CUEPOINT_R_TOP, ODJ_UI_ASSET_DJ_CUEPOINT_R_TOP_HI},
        {ODJ_UI_ASSET_DOT_DASH, ODJ_UI_ASSET_DOT_DASH_HI},
        {ODJ_UI_ASSET_DOT_PIPE, ODJ_UI_ASSET_DOT_PIPE_HI},
        {ODJ_UI_ASSET_FOLDER, ODJ_UI_ASSET_FOLDER_HI},
        {ODJ_UI_ASSET_INSERT_KEY, ODJ_UI_ASSET_INSERT_KEY_HI},
        {ODJ_UI_ASSET_INSTALL, ODJ_UI_ASSET_INSTALL_HI},
        {ODJ_UI_ASSET_LIBRARY, ODJ_UI_ASSET_LIBRARY_HI},
        {ODJ_UI_ASSET_LOOP_SM, ODJ_UI_ASSET_LOOP_SM_HI},
        {ODJ_UI_ASSET_MID_H_DIV, ODJ_UI_ASSET_MID_H_DIV_HI},
        {ODJ_UI_ASSET_MIXER_ADD_BUS_BTN, ODJ_UI_ASSET_MIXER_ADD_BUS_BTN_HI},
        {ODJ_UI_ASSET_MIXER_ADD_BUS, ODJ_UI_ASSET_MIXER_ADD_BUS_HI},
        {ODJ_UI_ASSET_MIXER_ADD_CLK, ODJ_UI_ASSET_MIXER_ADD_CLK_HI},
        {ODJ_UI_ASSET_MIXER_ADD_CV, ODJ_UI_ASSET_MIXER_ADD_CV_HI},
        {ODJ_UI_ASSET_MIXER_ADD_LOAD_BTN, ODJ_UI_ASSET_MIXER_ADD_LOAD_BTN_HI},
        {ODJ_UI_ASSET_MIXER_ADD_MIDI, ODJ_UI_ASSET_MIXER_ADD_MIDI_HI},
        {ODJ_UI_ASSET_MIXER_ADD_SAVE_BTN, ODJ_UI_ASSET_MIXER_ADD_SAVE_BTN_HI},
        {ODJ_UI_ASSET_MIXER_DETAIL, ODJ_UI_ASSET_MIXER_DETAIL_HI},
        {ODJ_UI_ASSET_NAR_H_DIV, ODJ_UI_ASSET_NAR_H_DIV_HI},
        {ODJ_UI_ASSET_OXEL, ODJ_UI_ASSET_OXEL_HI},
        {ODJ_UI_ASSET_PLAY_SM, ODJ_UI_ASSET_PLAY_SM_HI},
        {ODJ_UI_ASSET_PLUS, ODJ_UI_ASSET_PLUS_HI},
        {ODJ_UI_ASSET_RECORD_BTN, ODJ_UI_ASSET_RECORD_BTN_HI},
        {ODJ_UI_ASSET_RECORD_DELETE_BTN, ODJ_UI_ASSET_RECORD_DELETE_BTN_HI},
        {ODJ_UI_ASSET_RECORD_PAUSE_BTN, ODJ_UI_ASSET_RECORD_PAUSE_BTN_HI},
        {ODJ_UI_ASSET_RECORD_SAVE_BTN, ODJ_UI_ASSET_RECORD_SAVE_BTN_HI},
        {ODJ_UI_ASSET_SHIFT_KEY, ODJ_UI_ASSET_SHIFT_KEY_HI},
        {ODJ_UI_ASSET_SPACE_KEY, ODJ_UI_ASSET_SPACE_KEY_HI},
        {ODJ_UI_ASSET_SPLICE, ODJ_UI_ASSET_SPLICE_HI},
        {ODJ_UI_ASSET_TOGGLE_OFF, ODJ_UI_ASSET_TOGGLE_OFF_HI},
        {ODJ_UI_ASSET_TOGGLE_ON, ODJ_UI_ASSET_TOGGLE_ON_HI},
        {ODJ_UI_ASSET_UNDERLINE, ODJ_UI_ASSET_UNDERLINE_HI},
        {ODJ_UI_ASSET_UP, ODJ_UI_ASSET_UP_HI},
        {ODJ_UI_ASSET_USB, ODJ_UI_ASSET_USB_HI},
        {ODJ_UI_ASSET_WIDE_H_DIV, ODJ_UI_ASSET_WIDE_H_DIV_HI},
    };
    for (auto [plain, hi] : pairs) {
        const auto &p = odj_ui_assets[plain];
        const auto &h = odj_ui_assets[hi];
        // Differing widths are taken to mean that the highlight lies on its side. For 1 x 5
        // against 5 x 1 the checks below become 1 == 1 and 5 == 5; a pair that merely differs in
        // size fails one of them, which also keeps the pixel reads within both rectangles.
        const bool turned = p.w != h.w;
        ASSERT_EQ(p.w, turned ? h.h : h.w) << "sprite " << plain;
        ASSERT_EQ(p.h, turned ? h.w : h.h) << "sprite " << plain;
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x) {
                uint32_t a = pixel(atlas_.get(), p.x + x, p.y + y);
                // A turned highlight is read with x and y exchanged, so pixel (0, 3) of the pipe
                // is compared with (3, 0) of its highlight.
                uint32_t b = turned ? pixel(atlas_.get(), h.x + y, h.y + x) : pixel(atlas_.get(), h.x + x, h.y + y);
                ASSERT_EQ(a >> 24, b >> 24) << "sprite " << hi << " transparency at " << x << "," << y;
                if (a >> 24) {
                    // The XOR flips the three colour bytes and leaves alpha alone: opaque black
                    // 0xFF000000 becomes opaque white 0xFFFFFFFF. Where alpha is 0 the colours may
                    // differ, as they are not visible.
                    ASSERT_EQ((a ^ 0x00FFFFFFu), b) << "sprite " << hi << " at " << x << "," << y;
                }
            }
    }
}

// The highlight bars are stretched to any width: a column of the bar must look like every other,
// across the whole screen width and beyond.
TEST_F(AtlasTest, HighlightBarsStretchWithoutSeams) {
    // Steps by 2 because each left part is followed directly by its one-column partner, read below
    // as id + 1. Reordering these enumerators would compare unrelated sprites.
    for (int id = ODJ_UI_ASSET_HILITE_7_L; id <= ODJ_UI_ASSET_HILITE_12_L; id += 2) {
        const auto &s = odj_ui_assets[id];
        const auto &r = odj_ui_asset_extents[id];
        EXPECT_EQ(s.w, 127);
        EXPECT_GE(r.w, 128);
        EXPECT_EQ(odj_ui_assets[id + 1].w, 1);
        EXPECT_EQ(odj_ui_assets[id + 1].h, s.h);
        // Each row is compared with its own first column, so rows may differ from one another, as
        // rounded or dotted edges would. The columns cover the reserved extent, at least 128, and
        // not just the 127 of the sprite.
        for (int y = r.y; y < r.y + s.h; ++y)
            for (int x = r.x; x < r.x + r.w; ++x) ASSERT_EQ(pixel(atlas_.get(), x, y), pixel(atlas_.get(), r.x, y));
    }
}

// One face at one size. capitals marks a face whose lower case letters must look the same as its
// capitals.
struct FontCase {
    const char *file;
    int points;
    bool capitals;
};

// Found by gtest through the argument's namespace; without it a failing case would be printed as
// the raw bytes of the struct.
void PrintTo(const FontCase &c, std::ostream *os) { *os << c.file << " at " << c.points << " points"; }

// Starts and stops SDL_ttf around each case. Fonts must be closed before TTF_Quit, which holds
// because the test keeps its font in a local that is gone before TearDown runs.
class FontTest : public ::testing::TestWithParam<FontCase> {
protected:
    void SetUp() override {
        if (std::string(ODJ_RES_DIR).empty()) GTEST_SKIP() << "built without the resources";
        ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
    }
    void TearDown() override { TTF_Quit(); }
};

// Renders with SDL2_ttf as a label does and returns the surface as ARGB8888.
surface_ptr render(TTF_Font *font, const char *text) {
    const SDL_Color white{255, 255, 255, 255};
    // Blended rendering puts the coverage of each pixel into alpha and keeps the colour constant,
    // so the shape of the glyph, and any smoothing, is read from alpha alone.
    surface_ptr raw(TTF_RenderUTF8_Blended(font, text, white), SDL_FreeSurface);
    if (!raw) return surface_ptr(nullptr, SDL_FreeSurface);
    return surface_ptr(SDL_ConvertSurfaceFormat(raw.get(), SDL_PIXELFORMAT_ARGB8888, 0), SDL_FreeSurface);
}

TEST_P(FontTest, OpensAndRendersCrispPixels) {
    const FontCase &c = GetParam();
    std::string path = res_path((std::string("fonts/") + c.file).c_str());
    // Declared before the surfaces and so destroyed after them, at the end of the test body.
    font_ptr font(TTF_OpenFont(path.c_str(), c.points), TTF_CloseFont);
    ASSERT_TRUE(font) << path << ": " << TTF_GetError();

    // 32 to 126 is printable ASCII, from the space to the tilde; 127 is a control character and
    // left out. EXPECT lets one run list each missing glyph.
    for (uint16_t ch = 32; ch < 127; ++ch) EXPECT_TRUE(TTF_GlyphIsProvided(font.get(), ch)) << "char " << ch;

    surface_ptr s = render(font.get(), "A");
    ASSERT_TRUE(s) << TTF_GetError();
    int ink = 0;
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x) {
            uint8_t a = pixel(s.get(), x, y) >> 24;
            // Blurred edges would come out as grey smudges on the display.
            EXPECT_TRUE(a == 0 || a == 255) << c.file << " " << c.points << "pt: alpha " << int(a);
            // Adds 1 for a fully opaque pixel. Without the count, a blank surface would pass the
            // alpha check above.
            ink += a == 255;
        }
    EXPECT_GT(ink, 0);

    // The capitals face answers lower case with capitals.
    if (c.capitals) {
        surface_ptr lower = render(font.get(), "a");
        ASSERT_TRUE(lower);
        // The sizes are asserted before the pixels, because the loop takes its bounds from the
        // capital and reads the other surface at the same coordinates.
        ASSERT_EQ(lower->w, s->w);
        ASSERT_EQ(lower->h, s->h);
        for (int y = 0; y < s->h; ++y)
            for (int x = 0; x < s->w; ++x) EXPECT_EQ(pixel(lower.get(), x, y), pixel(s.get(), x, y));
    }
}

// The last argument builds each case's name. gtest wants unique names of letters, digits and
// underscores, so the size is appended and other characters are replaced: "lo-res09-nar.ttf" at 9
// becomes "lo_res09_nar_ttf_9". The cast to unsigned char is needed because isalnum is undefined
// for negative values.
INSTANTIATE_TEST_SUITE_P(Faces, FontTest,
                         ::testing::Values(FontCase{"pixelated.ttf", 8, false}, FontCase{"pixelated.ttf", 15, false},
                                           FontCase{"pixelated.ttf", 24, false}, FontCase{"pixelsix14.ttf", 8, true},
                                           FontCase{"pixelsix14.ttf", 15, true}, FontCase{"pixelsix14.ttf", 24, true},
                                           FontCase{"lo-res09-nar.ttf", 9, false}),
                         [](const ::testing::TestParamInfo<FontCase> &info) {
                             std::string name = std::string(info.param.file) + "_" + std::to_string(info.param.points);
                             for (char &ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

}  // namespace
