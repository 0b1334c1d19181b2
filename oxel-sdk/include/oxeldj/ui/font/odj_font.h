// The three pixel faces at their fixed sizes, and the font ids the views ask for. Opened once at
// start-up; read-only afterwards. UI thread only.
#pragma once

typedef struct _TTF_Font TTF_Font;

typedef enum {
    ODJ_FONT_6 = 0,
    ODJ_FONT_6_CAPS = 1,
    ODJ_FONT_6_BOLD = 2,
    ODJ_FONT_9 = 3,
    ODJ_FONT_9_BOLD = 4,
    ODJ_FONT_12 = 5,
    ODJ_FONT_12_CAPS = 6,
    ODJ_FONT_18 = 7,
    ODJ_FONT_18_CAPS = 8,
} odj_font_t;

// The face every text can fall back to: start-up cannot go on without it.
inline constexpr const char *ODJ_FONT_MAIN_FACE_PATH = "/root/res/fonts/pixelated.ttf";

// TTF_Init, then the seven faces: pixelated 8, pixelsix14 8, lo-res09-nar 9, pixelated 15,
// pixelsix14 15, pixelated 24, pixelsix14 24 (from /root/res/fonts). True (failure) only when
// pixelated 8 did not open. A second call closes the faces of the first.
bool odj_font_init();
// The face for a font id; the caller does not own it. A capitals id whose face is missing falls
// back to the pixelated face of the same size; ODJ_FONT_9, _12 and _18 give NULL for a missing
// face; any other value gives pixelated 8.
TTF_Font *odj_font(odj_font_t id);
