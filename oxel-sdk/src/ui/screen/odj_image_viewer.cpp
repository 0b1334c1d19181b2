#include "oxeldj/ui/screen/odj_image_viewer.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <new>
#include <string_view>

#include "oxeldj/system/odj_fs.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/toolkit/odj_asset_view.h"
#include "oxeldj/ui/toolkit/odj_modal_view.h"
#include "oxeldj/ui/toolkit/odj_view_kind.h"
#include "oxeldj/ui/toolkit/odj_view_stack.h"

namespace {

odj_image_viewer_state_t *viewer_of(odj_view_t *view) { return odj_view_state_of<odj_image_viewer_state_t>(view); }

// Keeps the path when there is room for it and it fits whole.
bool add_image(odj_image_viewer_state_t *s, const char *path) {
    if (s->image_count >= ODJ_IMAGE_VIEWER_MAX_IMAGES) return false;
    if (std::strlen(path) >= sizeof s->images[0]) {
        std::printf("path too long for the image viewer: %s\n", path);
        return false;
    }
    std::snprintf(s->images[s->image_count++], sizeof s->images[0], "%s", path);
    return true;
}

struct scan_pass {
    odj_image_viewer_state_t *state;
    std::string_view ending;
};

// The scan matches the ending anywhere in the name; only names that end with it are images.
void found_file(const char *path, void *user_data) {
    auto *pass = static_cast<scan_pass *>(user_data);
    const std::string_view name(path);
    if (!name.ends_with(pass->ending)) return;
    if (add_image(pass->state, path)) std::printf("found image: %s\n", path);
}

// The folder's ".bmp" files, then its ".BMP" files, each in the order the folder lists them. Past
// ODJ_IMAGE_VIEWER_MAX_IMAGES the files found are left out.
void scan_folder(odj_image_viewer_state_t *s, const char *dir) {
    std::printf("loading image dir: %s\n", dir);
    for (std::string_view ending : {".bmp", ".BMP"}) {
        odj_fs_scan_pattern_t pattern{};
        std::snprintf(pattern.substr, sizeof pattern.substr, "%.*s", int(ending.size()), ending.data());
        scan_pass pass{s, ending};
        odj_fs_scan_dir(dir, false, &pattern, found_file, &pass);
    }
}

void drop_texture(odj_image_viewer_state_t *s) {
    if (s->tex) SDL_DestroyTexture(s->tex);
    s->tex = nullptr;
}

// The current image as the viewer's only subview. An image that cannot be loaded leaves the screen
// black: an asset view without a texture would show the sprite atlas instead.
void show_current(odj_view_t *view, odj_image_viewer_state_t *s) {
    odj_remove_all_subviews_of(view);
    drop_texture(s);
    if (s->image_count == 0) return;
    const char *path = s->images[s->image_index];
    s->tex = odj_ui_texture_from_bmp(path);
    if (!s->tex) {
        std::printf("failed to load image: %s\n", path);
        return;
    }
    Uint32 format = 0;
    int w = 0, h = 0;
    SDL_QueryTexture(s->tex, &format, nullptr, &w, &h);
    std::printf("pixel format: %s\n", SDL_GetPixelFormatName(format));
    // The screen's worth of the image; a smaller one is shown at its own size, not stretched.
    const SDL_Rect part{0, 0, std::min(w, 128), std::min(h, 64)};
    if (odj_view_t *image = odj_new_asset_view(part, s->tex)) odj_add_subview(view, image);
}

void draw_viewer(odj_view_t *view, odj_view_clip_t *clip) {
    odj_view_fill_black(clip);
    odj_image_viewer_state_t *s = viewer_of(view);
    if (!s->view_needs_refresh) return;
    s->view_needs_refresh = false;
    show_current(view, s);
}

// The view that holds `view` as a direct subview, searched below `tree`; nullptr when none does.
odj_view_t *holder_below(odj_view_t *tree, odj_view_t *view) {
    for (odj_view_t *sub = tree->subviews; sub; sub = sub->next) {
        if (sub == view) return tree;
        if (odj_view_t *holder = holder_below(sub, view)) return holder;
    }
    return nullptr;
}

// The viewer is pushed on a page of the panels (or any other screen); leaving pops it off that.
void leave(odj_view_t *view) {
    for (odj_view_t *layer : {odj_panel_view(), odj_root_view(), odj_widget_view()}) {
        if (!layer) continue;
        if (odj_view_t *holder = holder_below(layer, view)) {
            odj_pop_subview_of(holder, true);
            return;
        }
    }
}

// Steps wrap around; with no images there is nothing to step through and the index stays 0.
int32_t wrapped(int64_t index, int32_t count) {
    if (count <= 0) return 0;
    if (index < 0) return count - 1;
    return int32_t(index % count);
}

void handle_viewer_event(odj_view_t *view, odj_control_event_t *event) {
    if (event->blocked || odj_view_is_leaving(view)) return;
    odj_image_viewer_state_t *s = viewer_of(view);
    int64_t index = s->image_index;
    switch (event->id) {
    case ODJ_UI_CONTROL_JOG_ADJUST_0: index += event->i_val; break;
    case ODJ_UI_CONTROL_FN_1_RELEASE_0: index -= 1; break;
    case ODJ_UI_CONTROL_FN_3_RELEASE_0: index += 1; break;
    case ODJ_UI_CONTROL_NAV_RELEASE_0: leave(view); break;
    default: break;
    }
    s->image_index = wrapped(index, s->image_count);
    s->view_needs_refresh = true;
    event->blocked = true;
}

void free_viewer_state(odj_view_t *view) {
    drop_texture(viewer_of(view));
    odj_view_free_state(view);
}

}  // namespace

odj_view_t *odj_new_image_viewer(const char *path, odj_image_viewer_type_t type) {
    odj_view_ptr view(odj_new_modal_view(odj_modal_rect()));
    if (!view || !odj_view_replace_state<odj_image_viewer_state_t>(view.get())) return nullptr;
    view->map = ODJ_CONTROL_MAP_IMAGE_VIEWER;
    view->draw = draw_viewer;
    view->handle_control_event = handle_viewer_event;
    view->deinit_state = free_viewer_state;
    odj_image_viewer_state_t *s = viewer_of(view.get());
    s->view_needs_refresh = true;
    const char *where = path ? path : "";
    if (type != ODJ_IMAGE_VIEWER_TYPE_DIR) {
        add_image(s, where);
        return view.release();
    }
    // The folder scan builds its paths as strings: out of memory it throws, and the viewer goes.
    try {
        scan_folder(s, where);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    return view.release();
}
