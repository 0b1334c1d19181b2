/*
 * Opens a fixed set of font faces into the shared UI state and maps the font ids of the UI onto
 * them. Several ids share a face, and the caps ids fall back to the plain face of the same size.
 * Lookups only read the table, so odj_font_init has to run first.
 */
#include "oxeldj/ui/font/odj_font.h"

#include <SDL2/SDL_ttf.h>

#include <array>

#include "oxeldj/platform/odj_platform.h"
#include "ui/odj_ui_state.h"

namespace {

// The seven faces in the order they are opened.
enum face_t { PIXELATED_8, CAPS_8, LORES_9, PIXELATED_15, CAPS_15, PIXELATED_24, CAPS_24, FACE_COUNT };
static_assert(FACE_COUNT == ODJ_UI_FONT_FACE_COUNT);

struct face_file {
    const char *path;
    int points;
};
// Indexed by face_t, so the rows must keep its order. A path recurs because an open TTF_Font is
// held here for each size.
constexpr std::array<face_file, FACE_COUNT> kFaces = {{
    {ODJ_FONT_MAIN_FACE_PATH, 8},
    {"/root/res/fonts/pixelsix14.ttf", 8},
    {"/root/res/fonts/lo-res09-nar.ttf", 9},
    {"/root/res/fonts/pixelated.ttf", 15},
    {"/root/res/fonts/pixelsix14.ttf", 15},
    {"/root/res/fonts/pixelated.ttf", 24},
    {"/root/res/fonts/pixelsix14.ttf", 24},
}};

std::array<TTF_Font *, FACE_COUNT> &faces() { return odj_ui_state().fonts; }

TTF_Font *face_or(face_t face, face_t fallback) {
    const std::array<TTF_Font *, FACE_COUNT> &open = faces();
    return open[face] ? open[face] : open[fallback];
}

}  // namespace

// Returns true on failure, and only the main face counts: any other that fails to open just stays
// null. Faces left from an earlier call are closed first, so pointers obtained before are then
// invalid.
bool odj_font_init() {
    std::array<TTF_Font *, FACE_COUNT> &open = faces();
    for (TTF_Font *&f : open) {
        if (f) TTF_CloseFont(f);
        f = nullptr;
    }
    if (!TTF_WasInit()) TTF_Init();
    for (int i = 0; i < FACE_COUNT; ++i) open[i] = TTF_OpenFont(odj_path(kFaces[i].path).c_str(), kFaces[i].points);
    return open[PIXELATED_8] == nullptr;
}

TTF_Font *odj_font(odj_font_t id) {
    switch (id) {
    case ODJ_FONT_6: return faces()[PIXELATED_8];
    case ODJ_FONT_6_CAPS: return face_or(CAPS_8, PIXELATED_8);
    case ODJ_FONT_6_BOLD: return faces()[PIXELATED_8];
    case ODJ_FONT_9: return faces()[LORES_9];
    case ODJ_FONT_9_BOLD: return faces()[PIXELATED_8];
    case ODJ_FONT_12: return faces()[PIXELATED_15];
    case ODJ_FONT_12_CAPS: return face_or(CAPS_15, PIXELATED_15);
    case ODJ_FONT_18: return faces()[PIXELATED_24];
    case ODJ_FONT_18_CAPS: return face_or(CAPS_24, PIXELATED_24);
    }
    return faces()[PIXELATED_8];
}
