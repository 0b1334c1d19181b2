// The port's modes: their display names, the fillers that write a mode, and reading the mode the
// kernel is in from the controller's role and the gadget's functions in configfs.
#include "oxeldj/system/usb/odj_usb.h"

#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_fs.h"
#include "oxeldj/system/odj_log.h"
#include "system/usb/odj_usb_files.h"

namespace {

// Indexed by odj_usb_mode_t, so the order must follow the enum. Each view covers a whole literal,
// so data() is zero-terminated, which odj_usb_mode_name relies on.
constexpr std::array<std::string_view, ODJ_USB_MODE_COUNT> kModeNames = {
    "Initializing", "Switching", "System Check", "Init Error",  "Config Error",
    "Swtich Error", "Offline",   "Host Mode",    "Gadget Mode",
};
// These pin positions 5 and 8 to their enumerators, so shifting either one stops the build.
static_assert(kModeNames[ODJ_USB_MODE_SWITCH_ERROR] == "Swtich Error");
static_assert(kModeNames[ODJ_USB_MODE_GADGET] == "Gadget Mode");

// Clears the validity mark and all gadget flags along with the mode, so no function flag from an
// earlier gadget mode survives a switch.
void put_mode(odj_usb_mode_state_t *state, odj_usb_mode_t mode) {
    state->valid = 0;
    state->mode = mode;
    state->gadget_config = odj_usb_gadget_config_t{};
}

}  // namespace

const char *odj_usb_mode_name(odj_usb_mode_t mode) {
    if (mode < 0 || mode >= ODJ_USB_MODE_COUNT) return "Unknown";
    return kModeNames[mode].data();
}

void odj_usb_put_offline_mode(odj_usb_mode_state_t *state) { put_mode(state, ODJ_USB_MODE_OFFLINE); }
void odj_usb_put_host_mode(odj_usb_mode_state_t *state) { put_mode(state, ODJ_USB_MODE_HOST); }
void odj_usb_put_empty_gadget_mode(odj_usb_mode_state_t *state) { put_mode(state, ODJ_USB_MODE_GADGET); }
void odj_usb_put_error_mode(odj_usb_mode_state_t *state, odj_usb_mode_t mode) { put_mode(state, mode); }

// The order matters: put_mode clears the flags and sets gadget mode first, then the configfs scan
// fills the flags or replaces the mode with a config error.
void odj_usb_put_current_gadget_mode(odj_usb_mode_state_t *state) {
    put_mode(state, ODJ_USB_MODE_GADGET);
    odj_usb_update_gadget_config_from_functionfs(state);
}

bool odj_usb_detect_gadgetfs() { return odj_usb_file_exists(ODJ_USB_GADGET_DIR); }

void odj_usb_update_gadget_config_from_functionfs(odj_usb_mode_state_t *state) {
    const std::string functions = std::string(ODJ_USB_GADGET_DIR) + "/functions/";
    // Without the functions folder only the mode changes; the flags stay as the caller left them.
    if (!odj_usb_file_exists(functions)) {
        state->mode = ODJ_USB_MODE_CONFIG_ERROR;
        return;
    }
    odj_usb_gadget_config_t &config = state->gadget_config;
    // A function counts as enabled when its entry exists under this exact instance name; its
    // contents are not read.
    config.uac2 = odj_usb_file_exists(functions + "uac2.usb0");
    config.midi = odj_usb_file_exists(functions + "midi.usb0");
    config.mass_storage = odj_usb_file_exists(functions + "mass_storage.0");
    config.hid = odj_usb_file_exists(functions + "hid.usb0");
    config.shell = odj_usb_file_exists(functions + "acm.ttyGS0");
}

// A missing controller means offline; otherwise the role text decides. The result is 1 on every
// path, so callers must look at state->mode to see an error.
int odj_usb_update_mode_from_sysfs(odj_usb_mode_state_t *state) {
    if (!odj_usb_file_exists(ODJ_USB_CONTROLLER_DIR)) {
        odj_usb_put_offline_mode(state);
    } else {
        const std::string role = odj_usb_read_text(ODJ_USB_ROLE_FILE);
        std::string_view text = role;
        // Only the prefix is compared. An unreadable role file gives empty text, which matches
        // neither word and ends as a config error.
        if (text.starts_with("host")) {
            odj_usb_put_host_mode(state);
        } else if (text.starts_with("gadget")) {
            odj_usb_put_current_gadget_mode(state);
        } else {
            odj_usb_put_error_mode(state, ODJ_USB_MODE_CONFIG_ERROR);
        }
    }
    odj_log(ODJ_LOG_USB, ODJ_LOG_DEBUG, "Get mode from sysFS: [%s]", odj_usb_mode_name(state->mode));
    return 1;
}
