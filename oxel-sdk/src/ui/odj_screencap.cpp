#include "oxeldj/ui/odj_screencap.h"

#include <SDL2/SDL.h>
#include <uuid/uuid.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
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

// UUIDs drawn before a capture gives up: one taken already is all but impossible.
constexpr int kUuidTries = 8;

void notify_widget_line(const char *line) { odj_show_notify_widget(line, nullptr, nullptr); }

struct surface_deleter {
    void operator()(SDL_Surface *s) const { SDL_FreeSurface(s); }
};
using surface_ptr = std::unique_ptr<SDL_Surface, surface_deleter>;

std::string numbered_name(int number) {
    char name[64];
    std::snprintf(name, sizeof name, "oxel_screencap_%03d.bmp", number);
    return name;
}

// A fresh UUID in lower-case text, and the file name it gives.
std::string uuid_name() {
    char text[37];
    if (odj_ui_test_hooks().screencap_uuid) {
        odj_ui_test_hooks().screencap_uuid(text);
    } else {
        uuid_t id;
        uuid_generate(id);
        uuid_unparse_lower(id, text);
    }
    return std::string(text) + ".bmp";
}

// The counter holds the number of the last capture: a capture that took a number past it takes the
// counter along.
void keep_counter_at(int number, int counter) {
    if (number != counter && odj_setting_set_int(ODJ_SETTING_SCREENSHOT_COUNTER, number) != ODJ_ERROR_OKAY)
        std::printf("failed to number screenshot\n");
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

enum class written { okay, name_taken, failed };

// The picture as BMP bytes into an open file, flushed and synced; the reason it could not be,
// else "".
std::string write_bmp(SDL_Surface *shot, std::FILE *f) {
    // The legacy header (no colour-space block), which every BMP reader opens.
    SDL_SetHint("SDL_BMP_SAVE_LEGACY_FORMAT", "1");
    SDL_RWops *rw = SDL_RWFromFP(f, SDL_FALSE);
    if (!rw || SDL_SaveBMP_RW(shot, rw, 1) != 0) return SDL_GetError();
    if (std::fflush(f) != 0 || fsync(fileno(f)) != 0) return std::strerror(errno);
    return "";
}

// Saves the picture as a new file `name` in the folder `dir`, made anew: a name something already
// holds (a file, a link) is never written through, and a file that cannot be written whole is
// removed ("Error saving BMP: <reason>" printed).
written save_new_bmp(SDL_Surface *shot, const std::string &dir, const std::string &name) {
    const std::string path = dir + "/" + name;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0 && errno == EEXIST) return written::name_taken;
    std::string why = fd < 0 ? std::strerror(errno) : "";
    if (fd >= 0) {
        std::FILE *f = fdopen(fd, "wb");
        why = f ? write_bmp(shot, f) : std::strerror(errno);
        // A write the disk refused may only show at the close.
        const bool closed = f ? std::fclose(f) == 0 : close(fd) == 0;
        if (!closed && why.empty()) why = std::strerror(errno);
        if (!why.empty()) unlink(path.c_str());  // made here, and not whole
    }
    if (!why.empty()) {
        std::printf("Error saving BMP: %s\n", why.c_str());
        return written::failed;
    }
    odj_fs_sync_parent_folder(path.c_str());
    return written::okay;
}

// Every name tried is taken (by files come meanwhile, or by every number there is).
void say_no_free_name() { std::printf("Error saving BMP: no free name\n"); }

// Takes the next name no file holds from the counter on, saves the picture under it, and shows it.
void save_numbered(const char *folder) {
    int counter = 0;
    if (odj_setting_increment_int(ODJ_SETTING_SCREENSHOT_COUNTER, &counter) != ODJ_ERROR_OKAY) {
        // Without a number every capture would overwrite the last one.
        std::printf("failed to number screenshot\n");
        return;
    }
    const std::string dir = odj_path(folder);
    int number = odj_screencap_first_free_number(dir.c_str(), counter);
    keep_counter_at(number, counter);
    std::printf("saving screenshot: %s/%s\n", dir.c_str(), numbered_name(number).c_str());
    surface_ptr shot = read_screen(false);
    if (!shot) return;
    // A fresh system (or a reset that could not make it again) has no folder yet.
    odj_fs_mkdir_p(dir.c_str());
    written w;
    // A file may come under the name meanwhile: the next free one.
    while ((w = save_new_bmp(shot.get(), dir, numbered_name(number))) == written::name_taken && number < INT_MAX) {
        const int taken = number;
        number = odj_screencap_first_free_number(dir.c_str(), taken + 1);
        keep_counter_at(number, taken);
    }
    if (w == written::name_taken) say_no_free_name();
    if (w != written::okay) return;
    shot.reset();
    odj_sys_sync();
    char line[32];
    std::snprintf(line, sizeof line, "%.31s", numbered_name(number).c_str());
    const odj_screencap_notify_fn notify = odj_ui_test_hooks().screencap_notify;
    (notify ? notify : notify_widget_line)(line);
}

}  // namespace

void odj_capture_screen() { odj_ui_set_screencap_armed(true); }
void odj_request_screencap() { odj_ui_set_screencap_armed(true); }
void odj_end_screencap() { odj_ui_set_screencap_armed(false); }

int odj_screencap_first_free_number(const char *dir, int from) {
    const std::string folder(dir);
    return odj_fs_first_free_number(from, [&](int number) { return folder + "/" + numbered_name(number); });
}

void odj_update_screencap() {
    odj_ui_set_screencap_armed(false);
    if (odj_generation_profile().ui.screencap_by_uuid)
        odj_save_uuid_screencap();
    else
        save_numbered(odj_generation_profile().ui.screencap_dir);
}

void odj_save_uuid_screencap() {
    surface_ptr shot = read_screen(true);
    if (!shot) return;
    const std::string dir = odj_path(ODJ_SCREENCAP_EARLIER_DIR);
    odj_fs_mkdir_p(dir.c_str());
    for (int i = 0; i < kUuidTries; ++i)
        if (save_new_bmp(shot.get(), dir, uuid_name()) != written::name_taken) return;  // a failure is said
    say_no_free_name();
}

void odj_reset_screencaps() {
    const std::string dir = odj_path(ODJ_SCREENCAP_DIR);
    odj_fs_remove_dir(dir.c_str());
    odj_fs_mkdir_p(dir.c_str());
    odj_sys_sync();
    if (odj_setting_set_int(ODJ_SETTING_SCREENSHOT_COUNTER, 0) != ODJ_ERROR_OKAY)
        std::printf("failed to reset the screenshot counter\n");
}
