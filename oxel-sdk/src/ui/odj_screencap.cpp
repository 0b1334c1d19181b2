#include "oxeldj/ui/odj_screencap.h"

#include <SDL2/SDL.h>
#include <uuid/uuid.h>

#include <cstdio>
#include <memory>
#include <string>

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_fs.h"
#include "oxeldj/system/odj_generation_profile.h"
#include "oxeldj/system/odj_settings.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/odj_ui_test_hooks.h"
#include "oxeldj/ui/widget/odj_notify_widget.h"

namespace {

// The earlier generations keep their captures among the logs (ODJ_SCREENCAP_EARLIER_DIR); the
// earlier one numbers them with its own counter (the settings store it under its own id), the
// earliest (which has no settings) names them by a fresh UUID.

void notify_widget_line(const char *line) { odj_show_notify_widget(line, nullptr, nullptr); }

struct surface_deleter {
    void operator()(SDL_Surface *s) const { SDL_FreeSurface(s); }
};
using surface_ptr = std::unique_ptr<SDL_Surface, surface_deleter>;

struct capture_target {
    std::string dir;  // rooted
    char name[64];
};

bool numbered(capture_target &t, const char *dir, int counter_setting) {
    int n = 0;
    if (odj_setting_increment_int(counter_setting, &n) != ODJ_ERROR_OKAY) {
        // Without a number every capture would overwrite the last one.
        std::printf("failed to number screenshot\n");
        return false;
    }
    t.dir = odj_path(dir);
    std::snprintf(t.name, sizeof t.name, "oxel_screencap_%03d.bmp", n);
    return true;
}

// A fresh UUID in lower-case text.
void name_by_uuid(capture_target &t) {
    uuid_t id;
    uuid_generate(id);
    char text[37];
    uuid_unparse_lower(id, text);
    t.dir = odj_path(ODJ_SCREENCAP_EARLIER_DIR);
    std::snprintf(t.name, sizeof t.name, "%s.bmp", text);
}

bool name_capture(capture_target &t) {
    return numbered(t, odj_generation_profile().ui.screencap_dir, ODJ_SETTING_SCREENSHOT_COUNTER);
}

// The renderer's picture as a 32-bit ARGB surface; NULL (with the reason printed) when it cannot be
// read.
surface_ptr read_screen(bool quiet) {
    SDL_Renderer *r = odj_renderer();
    int w = 0, h = 0;
    surface_ptr s;
    if (r && SDL_GetRendererOutputSize(r, &w, &h) == 0)
        s.reset(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888));
    if (!s) {
        if (!quiet) std::printf("failed to create screenshot surface\n");
        return nullptr;
    }
    if (SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_ARGB8888, s->pixels, s->pitch) != 0) {
        if (!quiet) std::printf("failed to read screenshot pixels\n");
        return nullptr;
    }
    return s;
}

// Saves the picture as the file `path` in the folder `dir`; false (with SDL's reason printed) when
// it cannot be written.
bool save_bmp(SDL_Surface *shot, const std::string &dir, const std::string &path) {
    // A fresh system (or a reset that could not make it again) has no folder yet.
    odj_fs_mkdir_p(dir.c_str());
    // The legacy header (no colour-space block), which every BMP reader opens.
    SDL_SetHint("SDL_BMP_SAVE_LEGACY_FORMAT", "1");
    if (SDL_SaveBMP(shot, path.c_str()) != 0) {
        std::printf("Error saving BMP: %s\n", SDL_GetError());
        std::remove(path.c_str());  // no half-written picture under a name
        return false;
    }
    return true;
}

}  // namespace

void odj_capture_screen() { odj_ui_set_screencap_armed(true); }
void odj_request_screencap() { odj_ui_set_screencap_armed(true); }
void odj_end_screencap() { odj_ui_set_screencap_armed(false); }

void odj_update_screencap() {
    odj_ui_set_screencap_armed(false);
    if (odj_generation_profile().ui.screencap_by_uuid) {
        odj_save_uuid_screencap();
        return;
    }
    capture_target t;
    if (!name_capture(t)) return;
    const std::string path = t.dir + "/" + t.name;
    std::printf("saving screenshot: %s\n", path.c_str());
    surface_ptr shot = read_screen(false);
    if (!shot || !save_bmp(shot.get(), t.dir, path)) return;
    shot.reset();
    odj_sys_sync();
    char line[32];
    std::snprintf(line, sizeof line, "%.31s", t.name);
    const odj_screencap_notify_fn notify = odj_ui_test_hooks().screencap_notify;
    (notify ? notify : notify_widget_line)(line);
}

void odj_save_uuid_screencap() {
    capture_target t;
    name_by_uuid(t);
    surface_ptr shot = read_screen(true);
    if (shot) (void)save_bmp(shot.get(), t.dir, t.dir + "/" + t.name);  // a failure is said by save_bmp
}

void odj_reset_screencaps() {
    const std::string dir = odj_path(ODJ_SCREENCAP_DIR);
    odj_fs_remove_dir(dir.c_str());
    odj_fs_mkdir_p(dir.c_str());
    odj_sys_sync();
    if (odj_setting_set_int(ODJ_SETTING_SCREENSHOT_COUNTER, 0) != ODJ_ERROR_OKAY)
        std::printf("failed to reset the screenshot counter\n");
}
