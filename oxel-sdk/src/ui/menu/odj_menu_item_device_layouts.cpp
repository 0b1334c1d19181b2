// Device rows: an attached USB device with a line per function it offers, and a storage device of
// the file browser with its icon, free space and usage bar. Both build on the item itself.
#include <sys/statvfs.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/usb/odj_usb_device.h"
#include "oxeldj/ui/menu/odj_menu_item_layouts.h"
#include "ui/menu/odj_menu_item_layout_kit.h"

using namespace odj_item_kit;

namespace {

const char *direction_text(bool in, bool out, const char *both, const char *in_only, const char *out_only) {
    if (in && out) return both;
    if (in) return in_only;
    return out ? out_only : "";
}

// One line of a USB device: the function's sprite and what it does.
void add_function_line(odj_view_t *item, odj_ui_asset_t icon, const char *text, float y) {
    add_asset(item, icon, 10, y);
    add_label(item, text, ODJ_FONT_6_CAPS, kWhite, 28, y + 1);
}

// Free and total space in MB; both 1 when the file system cannot be asked.
struct space_t {
    unsigned long available;
    unsigned long total;
};

space_t space_of(const char *path) {
    struct statvfs fs {};
    if (statvfs(odj_path(path).c_str(), &fs) != 0) return {1, 1};
    return {static_cast<unsigned long>(fs.f_frsize * fs.f_bavail / 1000000),
            static_cast<unsigned long>(fs.f_frsize * fs.f_blocks / 1000000)};
}

// The used share of the device; a file system that reports no size counts as full.
double used_share(const space_t &space) {
    if (space.total == 0) return 1.0;
    const double used = double(space.total) - double(space.available);
    return std::clamp(used / double(space.total), 0.0, 1.0);
}

constexpr odj_ui_asset_t kDeviceIcons[] = {ODJ_UI_ASSET_OXEL, ODJ_UI_ASSET_PROMPT, ODJ_UI_ASSET_USB};

}  // namespace

float odj_menu_item_usb_device_height(const odj_usb_device_t *device) {
    float height = 16;
    if (device) height += (device->has_msd ? 12 : 0) + (device->has_audio ? 14 : 0) + (device->has_midi ? 14 : 0);
    return height;
}

void odj_menu_item_usb_device_init_layout(odj_view_t *item) {
    odj_menu_item_view_state_t *s = state_of(item);
    const auto *device = static_cast<const odj_usb_device_t *>(s->data.ptr);
    item->frame.h = odj_menu_item_usb_device_height(device);
    clear_item(item);
    // Empty looks: the row is drawn on the item, but the draw still swaps two looks.
    prepare_looks(item, false);
    if (device) {
        add_label(item, device->name_user, ODJ_FONT_6, kWhite, 5, -1);
        float y = 12;
        if (device->has_msd) {
            add_asset(item, ODJ_UI_ASSET_USB_GADGET_MSD, 10, 12);
            add_label(item, "/media/usb0", ODJ_FONT_6_CAPS, kWhite, 28, 12);
            y = 24;
        }
        if (device->has_audio) {
            add_function_line(item, ODJ_UI_ASSET_USB_GADGET_AUDIO,
                              direction_text(device->has_audio_in, device->has_audio_out, "Audio Input + Output",
                                             "Audio Input", "Audio Output"),
                              y);
            y += 14;
        }
        if (device->has_midi)
            add_function_line(item, ODJ_UI_ASSET_USB_GADGET_MIDI,
                              direction_text(device->has_midi_in, device->has_midi_out, "MIDI Input + Output",
                                             "MIDI Input", "MIDI Output"),
                              y);
    }
    s->needs_layout_init = false;
}

void odj_menu_item_browser_device_init_layout(odj_view_t *item) {
    odj_menu_item_view_state_t *s = state_of(item);
    item->frame.h = 52;
    clear_item(item);
    prepare_looks(item, true);
    const space_t space = space_of(s->link);

    const int32_t type = s->data.i_val;
    const odj_ui_asset_t icon =
        type >= 0 && type < int32_t(std::size(kDeviceIcons)) ? kDeviceIcons[type] : ODJ_UI_ASSET_COUNT;
    const float icon_y = 15 - asset_h(icon);
    add_asset(s->normal_view, icon, 0, icon_y);
    add_asset(s->hilite_view, icon, 0, icon_y);
    add_asset(s->hilite_view, ODJ_UI_ASSET_OPEN, asset_w(icon) - 4, icon_y - 2);

    add_label(item, s->title, ODJ_FONT_6_CAPS, kWhite, 1, 15);
    char size[64];
    const bool in_gb = space.total >= 1000;
    if (in_gb)
        std::snprintf(size, sizeof size, "%1.1f/%1.1f", double(space.available) / 1000, double(space.total) / 1000);
    else
        std::snprintf(size, sizeof size, "%lu/%lu", space.available, space.total);
    add_label(item, size, ODJ_FONT_6, kWhite, 1, 25);
    odj_view_t *unit = add_label(item, in_gb ? "GB AVAIL" : "MB AVAIL", ODJ_FONT_6, kWhite, 1, 32);
    const float bar_w = width_of(unit);
    add_asset_sized(item, ODJ_UI_ASSET_SM_HATCH_TEX, {1, 41, bar_w, 3});
    add_asset_sized(item, ODJ_UI_ASSET_WHITE, {1, 41, float(std::round(used_share(space) * bar_w)), 3});
    s->needs_layout_init = false;
}
