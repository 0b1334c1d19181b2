// Image viewer: a full-screen modal that shows BMP images one at a time, either one file or every
// BMP of a folder, stepped through with the jog and the FN buttons. UI thread only.
#pragma once

#include <cstdint>

#include "oxeldj/ui/toolkit/odj_view.h"

struct SDL_Texture;

typedef enum {
    ODJ_IMAGE_VIEWER_TYPE_FILE = 0,  // the one image at the path
    ODJ_IMAGE_VIEWER_TYPE_DIR = 1,   // every ".bmp" and ".BMP" file of the folder (not below it)
} odj_image_viewer_type_t;

inline constexpr int32_t ODJ_IMAGE_VIEWER_MAX_IMAGES = 64;

typedef struct {
    int32_t image_index;  // 0 when there are no images
    int32_t image_count;
    // Rooted paths, kept whole: the field is as long as the system's paths are elsewhere, and a
    // longer path is left out rather than cut, since a cut path would name another file.
    char images[ODJ_IMAGE_VIEWER_MAX_IMAGES][1024];
    bool view_needs_refresh;
    SDL_Texture *tex;  // the image shown; owned, replaced with it and destroyed with the viewer
} odj_image_viewer_state_t;

// A modal over odj_modal_rect with map ODJ_CONTROL_MAP_IMAGE_VIEWER. `path` is already rooted: the
// file itself (FILE) or the folder to scan (DIR; at most ODJ_IMAGE_VIEWER_MAX_IMAGES images, those
// found later are left out). The caller pushes it; NAV pops it off the view that holds it.
// nullptr when memory runs out.
odj_view_t *odj_new_image_viewer(const char *path, odj_image_viewer_type_t type);
