// What the DJ application's end-to-end tests share: a headless run of oxel-dj on the console
// simulator in lockstep, the gestures its script is made of, and the sprite checks of its frames.
#pragma once

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/ui/asset/odj_ui_assets.h"
#include "sim_test_audio.h"
#include "sim_test_frames.h"
#include "sim_test_program_run.h"
#include "sim_test_run.h"

namespace dj_sim {

using sim_test::back;
using sim_test::jog_rows;
using sim_test::kJogToBottom;
using sim_test::tap;
using sim_test::type_text;
using sim_test::with_nav;

// A headless run of oxel-dj on the simulator.
struct Run : sim_test::ProgramRun {
    static Run start(const std::string &test_root, const std::string &gestures) {
        return {sim_test::ProgramRun::start(ODJ_OXEL_DJ_EXE, test_root, gestures)};
    }
};

// The library as the run leaves it, opened read-only while the run holds; each test adds the
// queries it reads it by.
class LibraryReader : public sim_test::DbReader {
public:
    LibraryReader() : DbReader(ODJ_LIBRARY_DB_PATH) {}
};

// A stretch of a snapped screen that shows enough of what should be there lit.
struct Region {
    const char *what;  // the snap
    int x0, y0, x1, y1, min_lit;
};
inline void expect_lit(const Run &run, const Region &r) {
    SCOPED_TRACE(std::string(r.what) + ", " + std::to_string(r.x0) + "," + std::to_string(r.y0));
    const sim_test::Frame f = run.frame(r.what);
    ASSERT_FALSE(f.grey.empty());
    EXPECT_GE(sim_test::lit_pixels(f, r.x0, r.y0, r.x1, r.y1), r.min_lit) << sim_test::as_text(f);
}

// The build's sprite atlas, as 32-bit pixels; loaded once.
inline const SDL_Surface *atlas() {
    static SDL_Surface *surface = [] {
        SDL_Surface *raw = SDL_LoadBMP((std::string(ODJ_RES_DIR) + "/oxel_atlas-32bit.bmp").c_str());
        SDL_Surface *argb = raw ? SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0) : nullptr;
        if (raw) SDL_FreeSurface(raw);
        return argb;
    }();
    return surface;
}

// How many pixels of a sprite's rows [row0, row1) differ, lit or dark, from the frame's with the
// sprite's top left corner at (x, y); -1 when those rows do not lie wholly inside the frame.
inline int sprite_misfit(const sim_test::Frame &f, odj_ui_asset_t sprite, int x, int y, int row0, int row1) {
    const SDL_Surface *a = atlas();
    const odj_ui_asset_rect_t r = odj_ui_assets[sprite];
    if (!a || x < 0 || y + row0 < 0 || x + r.w > sim_test::W || y + row1 > sim_test::H) return -1;
    int misfit = 0;
    for (int j = row0; j < row1; ++j)
        for (int i = 0; i < r.w; ++i) {
            const uint32_t px = static_cast<const uint32_t *>(a->pixels)[(r.y + j) * (a->pitch / 4) + r.x + i];
            const bool sprite_lit = (px >> 24) > 0x80 && (px & 0xFFFFFF) > 0x404040;
            misfit += sprite_lit != (f.at(x + i, y + j) != sim_test::BLACK);
        }
    return misfit;
}

// The least misfit of the sprite's rows [row0, row1) placed with its top left corner anywhere in
// [x0, x1) x [y0, y1).
inline int best_sprite_misfit(const sim_test::Frame &f, odj_ui_asset_t sprite, int x0, int y0, int x1, int y1, int row0,
                              int row1) {
    int best = 1 << 20;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (const int m = sprite_misfit(f, sprite, x, y, row0, row1); m >= 0) best = std::min(best, m);
    return best;
}

// ---- the sound ------------------------------------------------------------------------------------
using sim_test::heard_at;
using sim_test::kOutRate;
using sim_test::sounding_from;
using sim_test::write_noise_song;

}  // namespace dj_sim
