// The USB manager's driver steps: health checks, tearing the gadget and the kernel modules down, and
// standing gadget or host mode up through configfs, debugfs and the device-tree overlay.
#include "oxeldj/system/usb/odj_usb_driver.h"
#include "system/usb/odj_usb_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_fs.h"
#include "oxeldj/system/odj_log.h"
#include "oxeldj/system/usb/odj_usb.h"

namespace {

// ---- Step names ----------------------------------------------------------------------------------

struct err_name_t {
    odj_usb_mode_switch_error_t error;
    const char *name;
};

// The table is indexed directly by the error value, so a new step needs its entry at the same
// position as its value in the enum. Gadget and host overlay steps share the names "Check Overlay"
// and "Replace Overlay", so the name alone does not tell which mode was being set up.
constexpr err_name_t kErrNames[] = {
    {ODJ_USB_SWITCH_ERR_NONE, "Unknown"},
    {ODJ_USB_SWITCH_ERR_SYSFS_FAILED, "SysFS Check"},
    {ODJ_USB_SWITCH_ERR_KILL_GETTY_FAILED, "geTTY Kill"},
    {ODJ_USB_SWITCH_ERR_UDC_UNBIND_FAILED, "UDC Unbind"},
    {ODJ_USB_SWITCH_ERR_UNLINK_TTYGS0_FAILED, "Unlink TTYGS0"},
    {ODJ_USB_SWITCH_ERR_UNLINK_TTYGS1_FAILED, "Unlink TTYGS1"},
    {ODJ_USB_SWITCH_ERR_UNLINK_UAC2_FAILED, "Unlink UAC2"},
    {ODJ_USB_SWITCH_ERR_UNLINK_MSD_FAILED, "Unlink MSD"},
    {ODJ_USB_SWITCH_ERR_UNLINK_HID_FAILED, "Unlink HID"},
    {ODJ_USB_SWITCH_ERR_UNLINK_MIDI_FAILED, "Unlink MIDI"},
    {ODJ_USB_SWITCH_ERR_RMDIR_CONFIGS_FAILED, "Remove ConfigFS"},
    {ODJ_USB_SWITCH_ERR_RMDIR_TTYGS0_FAILED, "Remove TTYGS0"},
    {ODJ_USB_SWITCH_ERR_RMDIR_TTYGS1_FAILED, "Remove TTYGS1"},
    {ODJ_USB_SWITCH_ERR_RMDIR_UAC2_FAILED, "Remove UAC2"},
    {ODJ_USB_SWITCH_ERR_RMDIR_MSD_FAILED, "Remove MSD"},
    {ODJ_USB_SWITCH_ERR_RMDIR_HID_FAILED, "Remove HID"},
    {ODJ_USB_SWITCH_ERR_RMDIR_MIDI_FAILED, "Remove MIDI"},
    {ODJ_USB_SWITCH_ERR_RMDIR_GADGET_STRINGS_FAILED, "Remove Gadget Strings"},
    {ODJ_USB_SWITCH_ERR_RMDIR_G1_FAILED, "Remove G1 Gadget"},
    {ODJ_USB_SWITCH_ERR_GADGET_OVERLAY_DIR_FAILED, "Check Overlay"},
    {ODJ_USB_SWITCH_ERR_GADGET_WRITE_OVERLAY_FAILED, "Replace Overlay"},
    {ODJ_USB_SWITCH_ERR_SET_GADGET_ROLE_FAILED, "Set Gadget Role"},
    {ODJ_USB_SWITCH_ERR_CONFIGFS_MISSING, "ConfigFS Check"},
    {ODJ_USB_SWITCH_ERR_MKDIR_G1_FAILED, "Add G1 Gadget"},
    {ODJ_USB_SWITCH_ERR_STRINGS_FAILED, "Add Gadget Strings"},
    {ODJ_USB_SWITCH_ERR_MKDIR_FUNCTIONS_FAILED, "Add Function Dir"},
    {ODJ_USB_SWITCH_ERR_MKDIR_TTYGS0_FAILED, "Add TTYGS0"},
    {ODJ_USB_SWITCH_ERR_MKDIR_TTYGS1_FAILED, "Add TTYGS1"},
    {ODJ_USB_SWITCH_ERR_MKDIR_UAC2_FAILED, "Add UAC2"},
    {ODJ_USB_SWITCH_ERR_MKDIR_MSD_FAILED, "Add MSD"},
    {ODJ_USB_SWITCH_ERR_MOUNT_MSD_FAILED, "Mount MSD Vol"},
    {ODJ_USB_SWITCH_ERR_MKDIR_HID_FAILED, "Add HID"},
    {ODJ_USB_SWITCH_ERR_MKDIR_MIDI_FAILED, "Add MIDI"},
    {ODJ_USB_SWITCH_ERR_CONFIGFS_FAILED, "Add ConfigFS"},
    {ODJ_USB_SWITCH_ERR_LINK_TTYGS0_FAILED, "Link TTYGS0"},
    {ODJ_USB_SWITCH_ERR_LINK_TTYGS1_FAILED, "Link TTYGS1"},
    {ODJ_USB_SWITCH_ERR_LINK_UAC2_FAILED, "Link UAC2"},
    {ODJ_USB_SWITCH_ERR_LINK_MSD_FAILED, "Link MSD"},
    {ODJ_USB_SWITCH_ERR_LINK_HID_FAILED, "Link HID"},
    {ODJ_USB_SWITCH_ERR_LINK_MIDI_FAILED, "Link MIDI"},
    {ODJ_USB_SWITCH_ERR_BIND_UDC_FAILED, "Bind UDC"},
    {ODJ_USB_SWITCH_ERR_GETTY_FAILED, "geTTY Check"},
    {ODJ_USB_SWITCH_ERR_HOST_OVERLAY_DIR_FAILED, "Check Overlay"},
    {ODJ_USB_SWITCH_ERR_HOST_WRITE_OVERLAY_FAILED, "Replace Overlay"},
    {ODJ_USB_SWITCH_ERR_SET_HOST_ROLE_FAILED, "Set Host Role"},
    {ODJ_USB_SWITCH_ERR_REMOVE_ACM_FAILED, "Remove ACM Module"},
    {ODJ_USB_SWITCH_ERR_REMOVE_LIBCOMPOSITE_FAILED, "Remove Libcomposite Module"},
    {ODJ_USB_SWITCH_ERR_REMOVE_TCPCI_FAILED, "Remove TCPCI Module"},
    {ODJ_USB_SWITCH_ERR_REMOVE_CI_HDRC_IMX_FAILED, "Remove CI_HDRC Module"},
    {ODJ_USB_SWITCH_ERR_REMOVE_USBMISC_IMX_FAILED, "Remove USBMISC Module"},
};
// This catches a missing or surplus entry. The order check below cannot do that alone: a table
// that merely lacks its last entries would still pass it.
static_assert(std::size(kErrNames) == ODJ_USB_SWITCH_ERR_COUNT, "one name per step");

// Evaluated at compile time. If, say, the UAC2 and MSD unlink entries changed places, the first of
// them would no longer match its index and the build would stop.
constexpr bool err_names_in_order() {
    for (size_t i = 0; i < std::size(kErrNames); ++i)
        if (kErrNames[i].error != odj_usb_mode_switch_error_t(i)) return false;
    return true;
}
static_assert(err_names_in_order(), "the table is indexed by the error");

// ---- The gadget's functions ----------------------------------------------------------------------

using gadget_flag_t = odj_relaxed<bool> odj_usb_gadget_config_t::*;

// One function of the composite gadget: its folder under G/functions (and link name in c.1), the
// name its log lines use, the flag that selects it, and the error of each step that handles it.
struct gadget_function_t {
    // The kernel reads the part before the dot as the function type and the rest as the instance
    // name, so "acm.ttyGS0" is an "acm" function with the instance "ttyGS0". The type part must be
    // one the kernel has a driver for.
    const char *dir;
    const char *tag;
    // A pointer to member, applied to whichever configuration is at hand: the requested one when
    // building, the recorded one when tearing down. Both serial functions point to `shell`, so
    // they come and go together.
    gadget_flag_t flag;
    // The four errors have the same type and are filled in by position, so the compiler will not
    // notice two of them swapped in the table.
    odj_usb_mode_switch_error_t mkdir_err;
    odj_usb_mode_switch_error_t link_err;
    odj_usb_mode_switch_error_t unlink_err;
    odj_usb_mode_switch_error_t rmdir_err;
};

// In the order the functions are made, linked, unlinked and removed.
constexpr gadget_function_t kFunctions[] = {
    {"acm.ttyGS0", "ttyGS0", &odj_usb_gadget_config_t::shell, ODJ_USB_SWITCH_ERR_MKDIR_TTYGS0_FAILED,
     ODJ_USB_SWITCH_ERR_LINK_TTYGS0_FAILED, ODJ_USB_SWITCH_ERR_UNLINK_TTYGS0_FAILED,
     ODJ_USB_SWITCH_ERR_RMDIR_TTYGS0_FAILED},
    {"acm.ttyGS1", "ttyGS1", &odj_usb_gadget_config_t::shell, ODJ_USB_SWITCH_ERR_MKDIR_TTYGS1_FAILED,
     ODJ_USB_SWITCH_ERR_LINK_TTYGS1_FAILED, ODJ_USB_SWITCH_ERR_UNLINK_TTYGS1_FAILED,
     ODJ_USB_SWITCH_ERR_RMDIR_TTYGS1_FAILED},
    {"uac2.usb0", "uac2", &odj_usb_gadget_config_t::uac2, ODJ_USB_SWITCH_ERR_MKDIR_UAC2_FAILED,
     ODJ_USB_SWITCH_ERR_LINK_UAC2_FAILED, ODJ_USB_SWITCH_ERR_UNLINK_UAC2_FAILED, ODJ_USB_SWITCH_ERR_RMDIR_UAC2_FAILED},
    {"mass_storage.0", "msd", &odj_usb_gadget_config_t::mass_storage, ODJ_USB_SWITCH_ERR_MKDIR_MSD_FAILED,
     ODJ_USB_SWITCH_ERR_LINK_MSD_FAILED, ODJ_USB_SWITCH_ERR_UNLINK_MSD_FAILED, ODJ_USB_SWITCH_ERR_RMDIR_MSD_FAILED},
    {"hid.usb0", "hid", &odj_usb_gadget_config_t::hid, ODJ_USB_SWITCH_ERR_MKDIR_HID_FAILED,
     ODJ_USB_SWITCH_ERR_LINK_HID_FAILED, ODJ_USB_SWITCH_ERR_UNLINK_HID_FAILED, ODJ_USB_SWITCH_ERR_RMDIR_HID_FAILED},
    {"midi.usb0", "midi", &odj_usb_gadget_config_t::midi, ODJ_USB_SWITCH_ERR_MKDIR_MIDI_FAILED,
     ODJ_USB_SWITCH_ERR_LINK_MIDI_FAILED, ODJ_USB_SWITCH_ERR_UNLINK_MIDI_FAILED, ODJ_USB_SWITCH_ERR_RMDIR_MIDI_FAILED},
};

// The console's USB identity.
constexpr const char *kIdVendor = ODJ_USB_GADGET_ID_VENDOR;
constexpr const char *kIdProduct = ODJ_USB_GADGET_ID_PRODUCT;
constexpr const char *kBcdDevice = "0x0600";
// Binary-coded decimal, as in the USB device descriptor: 0x0200 declares USB 2.00.
constexpr const char *kBcdUsb = "0x0200";
constexpr const char *kSerialNumber = ODJ_USB_GADGET_SERIAL_NUMBER;
constexpr const char *kManufacturer = ODJ_USB_GADGET_MANUFACTURER;
constexpr const char *kProduct = ODJ_USB_GADGET_PRODUCT;

constexpr const char *kConfigName = "Config 1: Debug Mode";
constexpr const char *kMaxPower = "500";

// The kernel modules in the order they come out, each with the step that fails when it will not.
struct module_t {
    const char *name;
    odj_usb_mode_switch_error_t err;
};
// A module that others still use cannot be unloaded, so users come before what they use: usb_f_acm
// is built on libcomposite and has to go first.
constexpr module_t kModules[] = {
    {"usb_f_acm", ODJ_USB_SWITCH_ERR_REMOVE_ACM_FAILED},
    {"libcomposite", ODJ_USB_SWITCH_ERR_REMOVE_LIBCOMPOSITE_FAILED},
    {"tcpci", ODJ_USB_SWITCH_ERR_REMOVE_TCPCI_FAILED},
    {"ci_hdrc_imx", ODJ_USB_SWITCH_ERR_REMOVE_CI_HDRC_IMX_FAILED},
    {"usbmisc_imx", ODJ_USB_SWITCH_ERR_REMOVE_USBMISC_IMX_FAILED},
};

// Nanoseconds in a millisecond, for odj_sleep_ns: 500 * kMs is 500,000,000 ns, half a second.
constexpr uint64_t kMs = 1'000'000;

// ---- Files ---------------------------------------------------------------------------------------

// A console path under the gadget's folder, e.g. gadget_path("/UDC").
std::string gadget_path(std::string_view sub) { return std::string(ODJ_USB_GADGET_DIR).append(sub); }
// The result is still a console path. make_item and remove_item put it through odj_path
// themselves, while direct system calls such as symlink and unlink need the caller to do so.
std::string function_path(const gadget_function_t &f) { return gadget_path("/functions/") + f.dir; }
std::string config_link_path(const gadget_function_t &f) { return gadget_path("/configs/c.1/") + f.dir; }

// Empty text counts as blank as well, since the search then finds nothing either. unbind_udc
// relies on this to accept both an empty UDC file and one holding just a newline.
bool blank(const std::string &text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

// Records which step failed and gives the false that the step returns. Callers stop at the first
// false, so the error kept is that of the first failure; a step that succeeds leaves the field as
// it was.
bool fail(odj_usb_state_t *state, odj_usb_mode_switch_error_t error) {
    state->switch_ctx.error = error;
    return false;
}

// Removes a configfs folder; one that is already gone counts as removed, so a gadget left half
// built by a failed stand-up can still be torn down.
bool remove_item(std::string_view abs_path) {
    // errno is looked at only after a failed call, and within the same expression, before the
    // logging below could change it.
    if (odj_configfs_rmdir(odj_path(abs_path).c_str()) == 0 || errno == ENOENT) return true;
    odj_log(ODJ_LOG_USB, ODJ_LOG_ERROR, "Failed to remove: %s: %s", std::string(abs_path).c_str(),
            std::strerror(errno));
    return false;
}

// Only logs the failure. The caller passes its own error to fail, because this helper serves many
// different steps.
bool make_item(std::string_view abs_path, unsigned mode = 0755) {
    if (odj_configfs_mkdir(odj_path(abs_path).c_str(), mode) == 0) return true;
    odj_log(ODJ_LOG_USB, ODJ_LOG_ERROR, "Failed to create: %s: %s", std::string(abs_path).c_str(),
            std::strerror(errno));
    return false;
}

// A command that succeeds silently (modprobe says nothing when it did its work).
bool run_silent(const std::vector<std::string> &argv) {
    std::string out;
    // Both conditions must hold: a command that exits with 0 but prints something counts as
    // failed, so this helper does not suit commands that report on success.
    return odj_sys_exec_capture(argv, out) == 0 && out.empty();
}

// A fresh overlay folder with the overlay copied into its dtbo, which makes the kernel apply it.
bool apply_overlay(odj_usb_state_t *state, const char *overlay, odj_usb_mode_switch_error_t dir_err,
                   odj_usb_mode_switch_error_t write_err) {
    // Both modes use this one folder, so on a switch it may still hold the other mode's overlay.
    // That one is removed before the new one is written, and failing to remove or to create the
    // folder gives the same error.
    if (odj_usb_file_exists(ODJ_USB_OVERLAY_DIR) && !remove_item(ODJ_USB_OVERLAY_DIR)) return fail(state, dir_err);
    if (!make_item(ODJ_USB_OVERLAY_DIR, 0744)) return fail(state, dir_err);

    const std::string dtbo = std::string(ODJ_USB_OVERLAY_DIR) + "/dtbo";
    odj_file_ptr in(std::fopen(odj_path(overlay).c_str(), "rb"));
    odj_file_ptr out(std::fopen(odj_path(dtbo).c_str(), "wb"));
    if (!in || !out) {
        // If the source did open, the dtbo must be the one that failed. When neither opened, the
        // log names the source overlay.
        odj_log(ODJ_LOG_USB, ODJ_LOG_ERROR, "Failed to open overlay: %s", in ? dtbo.c_str() : overlay);
        return fail(state, write_err);
    }
    // `c` is an int so that a 0xFF byte is not mistaken for EOF. The loop ends the same way at the
    // end of the file and on a read error; the ferror checks below tell them apart.
    for (int c; (c = std::fgetc(in.get())) != EOF;)
        if (std::fputc(c, out.get()) == EOF) break;
    // The overlay is applied when its file is closed: a short copy must not pass for a good one.
    bool copied = !std::ferror(in.get()) && !std::ferror(out.get());
    // fclose stands first so that the file is closed even when the copy has already failed; with
    // the operands swapped, && would skip it. It also flushes the last buffered bytes, so its
    // result is part of the copy's. release() keeps the smart pointer from closing the file a
    // second time.
    copied = std::fclose(out.release()) == 0 && copied;
    if (!copied) {
        odj_log(ODJ_LOG_USB, ODJ_LOG_ERROR, "Failed to write overlay: %s", overlay);
        return fail(state, write_err);
    }
    return true;
}

// Offers the music partition as the drive. While the console has it mounted the computer gets it
// read-only, so the same file system is never written from two sides.
bool export_msd_volume(odj_usb_state_t *state, const gadget_function_t &msd) {
    const std::string lun = function_path(msd) + "/lun.0";
    // Asked once, so the value written to `ro` and the log line below agree even if the volume is
    // mounted or unmounted in between.
    const bool mounted = odj_usb_msd_volume_read_only();
    // `ro` has to be written before `file`: the kernel refuses to change it once the drive has a
    // backing file open.
    if (!odj_usb_write_text(lun + "/ro", mounted ? "1" : "0")) {
        odj_log(ODJ_LOG_USB, ODJ_LOG_ERROR, "Failed to set MSD volume: %s", std::strerror(errno));
        return fail(state, ODJ_USB_SWITCH_ERR_MOUNT_MSD_FAILED);
    }
    if (mounted) odj_log(ODJ_LOG_USB, ODJ_LOG_MSG, "MSD exported read-only: volume mounted");
    if (!odj_usb_write_text(lun + "/file", ODJ_USB_MSD_VOLUME)) {
        odj_log(ODJ_LOG_USB, ODJ_LOG_ERROR, "Failed to set MSD volume: %s", std::strerror(errno));
        return fail(state, ODJ_USB_SWITCH_ERR_MOUNT_MSD_FAILED);
    }
    return true;
}

// Compares the flag and not the folder name, so renaming the folder in the table does not disturb
// the mass storage handling.
bool is_msd(const gadget_function_t &f) { return f.flag == &odj_usb_gadget_config_t::mass_storage; }

// ---- Steps of the stand-up -----------------------------------------------------------------------

bool write_identity(odj_usb_state_t *state) {
    const struct {
        const char *file;
        const char *value;
    } device[] = {{"/idVendor", kIdVendor},
                  {"/idProduct", kIdProduct},
                  {"/bcdDevice", kBcdDevice},
                  {"/bcdUSB", kBcdUsb}},
      strings[] = {{"/strings/0x409/serialnumber", kSerialNumber},
                   {"/strings/0x409/manufacturer", kManufacturer},
                   {"/strings/0x409/product", kProduct}};
    // These attributes sit directly in the gadget's folder, which must exist by now;
    // odj_usb_standup_gadget_functions makes it just before.
    for (const auto &a : device)
        if (!odj_usb_write_text(gadget_path(a.file), a.value)) return fail(state, ODJ_USB_SWITCH_ERR_STRINGS_FAILED);
    // 0x409 is the USB language id for US English. The three string files belong to this folder,
    // so it is made before they are written.
    if (!make_item(gadget_path("/strings/0x409"))) return fail(state, ODJ_USB_SWITCH_ERR_STRINGS_FAILED);
    for (const auto &a : strings)
        if (!odj_usb_write_text(gadget_path(a.file), a.value)) return fail(state, ODJ_USB_SWITCH_ERR_STRINGS_FAILED);
    return true;
}

bool make_functions(odj_usb_state_t *state, const odj_usb_gadget_config_t &want) {
    if (!make_item(gadget_path("/functions"))) return fail(state, ODJ_USB_SWITCH_ERR_MKDIR_FUNCTIONS_FAILED);
    for (const auto &f : kFunctions) {
        // Functions that were not requested are skipped here and again in link_functions. Both
        // must work from the same `want`, or a link would point to a folder that was never made.
        if (!(want.*f.flag)) continue;
        if (is_msd(f)) {
            // Cleared before the function exists, so that the reset cannot wipe anything noted
            // about the new drive.
            state->gadget_status.msd_has_been_mounted = false;
            state->gadget_status.msd_has_been_unmounted_by_host = false;
        }
        if (!make_item(function_path(f))) return fail(state, f.mkdir_err);
        if (is_msd(f)) {
            odj_sleep_ns(100 * kMs);
            // export_msd_volume has already recorded its own error. Going through fail here would
            // replace it with another step's.
            if (!export_msd_volume(state, f)) return false;
        }
    }
    return true;
}

bool make_config(odj_usb_state_t *state) {
    // The chain stops at the first failure, and all three steps report the same error. The strings
    // folder comes first because the configuration's name is written into it.
    if (!make_item(gadget_path("/configs/c.1/strings/0x409")) ||
        !odj_usb_write_text(gadget_path("/configs/c.1/strings/0x409/configuration"), kConfigName) ||
        !odj_usb_write_text(gadget_path("/configs/c.1/MaxPower"), kMaxPower))
        return fail(state, ODJ_USB_SWITCH_ERR_CONFIGFS_FAILED);
    return true;
}

bool link_functions(odj_usb_state_t *state, const odj_usb_gadget_config_t &want) {
    for (const auto &f : kFunctions) {
        if (!(want.*f.flag)) continue;
        // In configfs, linking a function's folder into c.1 is what adds the function to the
        // configuration. So this runs after make_functions and make_config, and before bind_udc
        // presents the gadget to the host.
        if (::symlink(odj_path(function_path(f)).c_str(), odj_path(config_link_path(f)).c_str()) != 0) {
            odj_log(ODJ_LOG_USB, ODJ_LOG_ERROR, "Failed to link %s: %s", f.tag, std::strerror(errno));
            return fail(state, f.link_err);
        }
    }
    return true;
}

// Binds the gadget to the port controller and reads the binding back: a write the kernel takes but
// does not act on (no port, a busy controller) leaves the file empty.
bool bind_udc(odj_usb_state_t *state) {
    const std::string udc = gadget_path("/UDC");
    // A missing file is only logged here; the read-back below then turns it into the failure.
    if (!odj_usb_file_exists(udc)) odj_log(ODJ_LOG_USB, ODJ_LOG_ERROR, "can't access UDC");
    (void)odj_usb_write_text(udc, ODJ_USB_CONTROLLER_NAME);
    odj_sleep_ns(500 * kMs);
    // A prefix test, so a newline after the controller's name does no harm. Comparing for equality
    // would reject a good binding that reads back with one.
    if (!odj_usb_read_text(udc).starts_with(ODJ_USB_CONTROLLER_NAME)) {
        odj_log(ODJ_LOG_USB, ODJ_LOG_ERROR, "UDC failed to bind");
        return fail(state, ODJ_USB_SWITCH_ERR_BIND_UDC_FAILED);
    }
    // A second sign that the controller is running. Its absence gives the same error as a failed
    // read-back, so only the log line above tells the two apart.
    if (!odj_usb_file_exists(ODJ_USB_DEBUGFS_DIR)) return fail(state, ODJ_USB_SWITCH_ERR_BIND_UDC_FAILED);
    return true;
}

// The port controller has registered with the UDC class (the overlay took effect).
bool udc_available() {
    return odj_usb_folder_has(ODJ_USB_UDC_CLASS_DIR, [](const char *name) {
        return std::string_view(name).starts_with(ODJ_USB_CONTROLLER_NAME);
    });
}

// ---- Steps of the teardown -----------------------------------------------------------------------

// Ends the logins on the console's own serial ports only.
bool kill_shells(odj_usb_state_t *state) {
    if (!odj_usb_shell_is_running()) {
        odj_log(ODJ_LOG_USB, ODJ_LOG_DEBUG, "geTTY not running");
        return true;
    }
    odj_log(ODJ_LOG_USB, ODJ_LOG_DEBUG, "Killing geTTY");
    std::string out;
    // pkill exits 1 when nothing matched (the logins ended meanwhile); above that it failed.
    int status = odj_sys_exec_capture({"pkill", "-x", "-t", ODJ_USB_SHELL_TTYS, "getty"}, out);
    // A negative status means that pkill could not be run. Any output is a failure too: status 1
    // with no output passes, while status 0 with a message does not.
    if (status < 0 || status > 1 || !out.empty()) {
        odj_log(ODJ_LOG_USB, ODJ_LOG_ERROR, "Failed to kill geTTY");
        return fail(state, ODJ_USB_SWITCH_ERR_KILL_GETTY_FAILED);
    }
    return true;
}

bool unbind_udc(odj_usb_state_t *state) {
    const std::string udc = gadget_path("/UDC");
    // With no UDC file or an empty one there is nothing to unbind, which lets a teardown be
    // repeated or run on a gadget that was never bound. The newline written below unbinds because
    // the kernel strips it and takes the empty name as a request to let go.
    if (!odj_usb_file_exists(udc) || blank(odj_usb_read_text(udc))) return true;
    odj_log(ODJ_LOG_USB, ODJ_LOG_DEBUG, "Unbinding UDC");
    (void)odj_usb_write_text(udc, "\n");
    odj_sleep_ns(500 * kMs);
    // The write's own result is ignored, as in bind_udc; what the file holds half a second later
    // decides.
    if (!blank(odj_usb_read_text(udc))) {
        odj_log(ODJ_LOG_USB, ODJ_LOG_ERROR, "UDC failed to unbind");
        return fail(state, ODJ_USB_SWITCH_ERR_UDC_UNBIND_FAILED);
    }
    return true;
}

bool unlink_functions(odj_usb_state_t *state, const odj_usb_gadget_config_t &have) {
    for (const auto &f : kFunctions) {
        // `have` is the recorded configuration, not the requested one, so the links looked for are
        // those of the gadget being taken down.
        if (!(have.*f.flag)) continue;
        // A link never made (the stand-up stopped before it) is as good as one removed.
        if (::unlink(odj_path(config_link_path(f)).c_str()) != 0 && errno != ENOENT) {
            odj_log(ODJ_LOG_USB, ODJ_LOG_ERROR, "Unlink %s failed", f.tag);
            return fail(state, f.unlink_err);
        }
    }
    return true;
}

bool remove_config(odj_usb_state_t *state) {
    // Inner folder first: configfs will not remove a folder that still holds one made inside it.
    // The attribute files need no deleting, they go with their folder. The function links must be
    // gone by now, since they live in c.1 too.
    for (const char *sub : {"/configs/c.1/strings/0x409", "/configs/c.1"}) {
        const std::string path = gadget_path(sub);
        if (odj_usb_file_exists(path) && !remove_item(path))
            return fail(state, ODJ_USB_SWITCH_ERR_RMDIR_CONFIGS_FAILED);
    }
    return true;
}

bool remove_functions(odj_usb_state_t *state, const odj_usb_gadget_config_t &have) {
    // Runs after unlink_functions because a function still linked into the configuration cannot be
    // removed. A folder that was never made passes, as remove_item accepts a missing one.
    for (const auto &f : kFunctions)
        if ((have.*f.flag) && !remove_item(function_path(f))) return fail(state, f.rmdir_err);
    return true;
}

// The last step of the teardown: the gadget's folder can go only once the configuration, the
// functions and its strings are gone. Either folder may be missing already, which counts as done.
bool remove_gadget(odj_usb_state_t *state) {
    const std::string strings = gadget_path("/strings/0x409");
    if (odj_usb_file_exists(strings) && !remove_item(strings))
        return fail(state, ODJ_USB_SWITCH_ERR_RMDIR_GADGET_STRINGS_FAILED);
    if (odj_usb_file_exists(ODJ_USB_GADGET_DIR) && !remove_item(ODJ_USB_GADGET_DIR))
        return fail(state, ODJ_USB_SWITCH_ERR_RMDIR_G1_FAILED);
    return true;
}

}  // namespace

const char *odj_usb_mode_switch_err_name(odj_usb_mode_switch_error_t error) {
    // The table is indexed without any further check, so a value outside the enum's range is given
    // the name of "no error", which is "Unknown".
    if (error < 0 || error >= ODJ_USB_SWITCH_ERR_COUNT) return kErrNames[ODJ_USB_SWITCH_ERR_NONE].name;
    return kErrNames[error].name;
}

// ---- Health ----------------------------------------------------------------------------------------

bool odj_usb_update_gadget_driver_health(odj_usb_state_t *state) {
    auto &flags = state->gadget_status._flags;
    // Cleared first, so a check that passes leaves 0 behind.
    flags = 0;
    odj_log(ODJ_LOG_USB, ODJ_LOG_DEBUG, "Gadget Driver Health Check");
    // Sets the flag instead of adding it, so the field names just the first problem found. The
    // checks run from the overlay inwards to the functions, each layer resting on the one before,
    // so that is the outermost missing layer.
    auto failed = [&](const char *what, odj_usb_gadget_driver_flag_t flag) {
        odj_log(ODJ_LOG_USB, ODJ_LOG_DEBUG, "%s", what);
        flags = flag;
        return false;
    };
    if (!odj_usb_file_exists(ODJ_USB_OVERLAY_DIR))
        return failed("Bad Overlays Dir", ODJ_USB_DRIVER_FLAG_GADGET_NO_OVERLAY_DIR);
    const std::string role = odj_usb_read_text(ODJ_USB_ROLE_FILE);
    odj_log(ODJ_LOG_USB, ODJ_LOG_DEBUG, "Gadget check found role: %s", role.c_str());
    if (!role.starts_with("gadget")) return failed("Didn't Find Gadget Role", ODJ_USB_DRIVER_FLAG_BAD_GADGET_ROLE);
    odj_log(ODJ_LOG_USB, ODJ_LOG_DEBUG, "Found Role: %s", role.c_str());
    if (!odj_usb_file_exists(ODJ_USB_GADGET_DIR)) return failed("G1 Dir Missing", ODJ_USB_DRIVER_FLAG_GADGETFS_MISSING);
    if (!odj_usb_file_exists(gadget_path("/functions")))
        return failed("FuncFS Missing", ODJ_USB_DRIVER_FLAG_FUNCTIONFS_MISSING);
    // One function folder is enough, whichever it is. The recorded configuration is not consulted,
    // so a gadget lacking some of its requested functions still passes.
    for (const auto &f : kFunctions)
        if (odj_usb_file_exists(function_path(f))) return true;
    return failed("No Active Functions", ODJ_USB_DRIVER_FLAG_NO_GADGET_FUNCTION);
}

// Works like the gadget check but needs only the overlay folder and the role, as host mode builds
// nothing in configfs. The result is kept in the host's own flags and leaves the gadget's
// untouched.
bool odj_usb_update_host_driver_health(odj_usb_state_t *state) {
    auto &flags = state->host_status._flags;
    flags = 0;
    odj_log(ODJ_LOG_USB, ODJ_LOG_DEBUG, "Host Driver Health Check");
    if (!odj_usb_file_exists(ODJ_USB_OVERLAY_DIR)) {
        odj_log(ODJ_LOG_USB, ODJ_LOG_DEBUG, "Bad Overlays Dir");
        flags = ODJ_USB_DRIVER_FLAG_HOST_NO_OVERLAY_DIR;
        return false;
    }
    const std::string role = odj_usb_read_text(ODJ_USB_ROLE_FILE);
    odj_log(ODJ_LOG_USB, ODJ_LOG_DEBUG, "Host check found role: %s", role.c_str());
    if (!role.starts_with("host")) {
        odj_log(ODJ_LOG_USB, ODJ_LOG_DEBUG, "Didn't Find Host Role");
        flags = ODJ_USB_DRIVER_FLAG_BAD_HOST_ROLE;
        return false;
    }
    odj_log(ODJ_LOG_USB, ODJ_LOG_DEBUG, "Found Role: %s", role.c_str());
    return true;
}

void odj_usb_update_offline_driver_health(odj_usb_state_t *state) {
    // Worked out in a local and stored once, so other readers never see a half-made result. These
    // flags report leftovers: 0 means neither folder was found, and when both exist only debugfs
    // is reported.
    int flags = 0;
    if (odj_usb_file_exists(ODJ_USB_DEBUGFS_DIR))
        flags = ODJ_USB_DRIVER_FLAG_OFFLINE_HAS_DEBUGFS;
    else if (odj_usb_file_exists(ODJ_USB_GADGET_ROOT))
        flags = ODJ_USB_DRIVER_FLAG_OFFLINE_HAS_CONFIGFS;
    state->offline_flags = flags;
}

void odj_usb_gather_driver_health(odj_usb_state_t *state) {
    // The results are dropped because each check leaves its outcome in `state`. Just the current
    // mode's flags are refreshed; those of the other modes keep their last values.
    switch (state->mode_state.mode.load()) {
    case ODJ_USB_MODE_GADGET: (void)odj_usb_update_gadget_driver_health(state); break;
    case ODJ_USB_MODE_HOST: (void)odj_usb_update_host_driver_health(state); break;
    case ODJ_USB_MODE_OFFLINE: odj_usb_update_offline_driver_health(state); break;
    default: break;
    }
}

// ---- The switch's steps ----------------------------------------------------------------------------

bool odj_usb_teardown_gadget(odj_usb_state_t *state) {
    // A copy, so that unlinking and removing work from the same selection even if the record
    // changes meanwhile.
    const odj_usb_gadget_config_t have = state->mode_state.gadget_config;
    // The order matters: logins end before their ports go, the controller is released before the
    // links are taken out, and folders are removed only once nothing refers to them. The first
    // failure ends the chain with its error recorded. Parts already gone pass, so a failed
    // teardown can be run again.
    return kill_shells(state) && unbind_udc(state) && unlink_functions(state, have) && remove_config(state) &&
           remove_functions(state, have) && remove_gadget(state);
}

bool odj_usb_teardown_driver_mods(odj_usb_state_t *state) {
    // Stops at the first module that will not come out, leaving the later ones loaded. Those
    // already removed are not put back.
    for (const auto &m : kModules)
        if (!odj_usb_modprobe_remove(m.name)) return fail(state, m.err);
    odj_sleep_ns(500 * kMs);
    return true;
}

bool odj_usb_standup_gadget_mode(odj_usb_state_t *state) {
    if (!apply_overlay(state, ODJ_USB_GADGET_OVERLAY, ODJ_USB_SWITCH_ERR_GADGET_OVERLAY_DIR_FAILED,
                       ODJ_USB_SWITCH_ERR_GADGET_WRITE_OVERLAY_FAILED))
        return false;
    odj_sleep_ns(500 * kMs);
    // The copy into the dtbo succeeded, but the controller did not appear, so the overlay had no
    // effect. That is why this is reported as a failed overlay write.
    if (!udc_available()) {
        odj_log(ODJ_LOG_USB, ODJ_LOG_ERROR, "UDC not avail");
        return fail(state, ODJ_USB_SWITCH_ERR_GADGET_WRITE_OVERLAY_FAILED);
    }
    if (!odj_usb_write_text(ODJ_USB_ROLE_FILE, "gadget")) return fail(state, ODJ_USB_SWITCH_ERR_SET_GADGET_ROLE_FAILED);
    odj_sleep_ns(100 * kMs);
    (void)odj_usb_modprobe_install("libcomposite");  // judged by the gadget folder it makes
    odj_sleep_ns(300 * kMs);
    // libcomposite creates this folder in configfs when it loads. Its absence shares the role
    // step's error, so "Set Gadget Role" can also mean that the module did not load.
    if (!odj_usb_file_exists(ODJ_USB_GADGET_ROOT)) return fail(state, ODJ_USB_SWITCH_ERR_SET_GADGET_ROLE_FAILED);
    return true;
}

bool odj_usb_standup_gadget_functions(odj_usb_state_t *state) {
    // Building follows the request, whereas odj_usb_teardown_gadget follows the configuration in
    // mode_state. The two agree only once the request has been recorded there.
    const odj_usb_gadget_config_t want = state->switch_ctx.request.gadget_config;
    // odj_usb_standup_gadget_mode must have run first, as it loads the module that provides this
    // folder.
    if (!odj_usb_file_exists(ODJ_USB_GADGET_ROOT)) return fail(state, ODJ_USB_SWITCH_ERR_CONFIGFS_MISSING);
    if (!make_item(ODJ_USB_GADGET_DIR)) return fail(state, ODJ_USB_SWITCH_ERR_MKDIR_G1_FAILED);
    // Each step needs what the one before it made, and binding comes last so that the host sees a
    // complete gadget. The failing step has already recorded its error, so plain false is enough.
    if (!write_identity(state) || !make_functions(state, want) || !make_config(state) || !link_functions(state, want) ||
        !bind_udc(state))
        return false;
    // Without the serial functions there are no ports for a login to run on.
    if (!want.shell) return true;
    odj_usb_shell_launch();
    odj_sleep_ns(500 * kMs);
    // Whether the launch worked is judged here, half a second later, by looking for a running
    // login.
    if (!odj_usb_shell_is_running()) return fail(state, ODJ_USB_SWITCH_ERR_GETTY_FAILED);
    return true;
}

bool odj_usb_standup_host_mode(odj_usb_state_t *state) {
    if (!apply_overlay(state, ODJ_USB_HOST_OVERLAY, ODJ_USB_SWITCH_ERR_HOST_OVERLAY_DIR_FAILED,
                       ODJ_USB_SWITCH_ERR_HOST_WRITE_OVERLAY_FAILED))
        return false;
    odj_sleep_ns(500 * kMs);
    // Written half a second after the overlay, so that its changes can take effect first. Unlike
    // gadget mode, nothing is checked in between or read back afterwards;
    // odj_usb_update_host_driver_health reads the role.
    if (!odj_usb_write_text(ODJ_USB_ROLE_FILE, "host")) return fail(state, ODJ_USB_SWITCH_ERR_SET_HOST_ROLE_FAILED);
    odj_sleep_ns(500 * kMs);
    return true;
}

// modprobe treats removing a module that is not loaded as success, so a teardown may be repeated.
bool odj_usb_modprobe_remove(const char *name) { return run_silent({"modprobe", "-r", name}); }

bool odj_usb_modprobe_install(const char *name) { return run_silent({"modprobe", name}); }

bool odj_usb_modprobe_check() { return false; }

// True only for the moment of the call. export_msd_volume writes the answer into the gadget once,
// so a later mount or unmount does not change what the computer was given.
bool odj_usb_msd_volume_read_only() { return odj_usb_volume_mounted(ODJ_USB_MSD_VOLUME); }

bool odj_usb_volume_mounted(std::string_view volume) {
    bool mounted = false;
    odj_usb_for_each_line(odj_usb_read_text("/proc/mounts"), std::string_view::npos, [&](std::string_view line) {
        // The first field of each line is the mounted device. It is compared whole, so a partition
        // ending in 1 is not confused with one ending in 10. `volume` must be spelled as the
        // kernel lists it; another name for the same device does not match.
        mounted = mounted || line.substr(0, line.find(' ')) == volume;
    });
    return mounted;
}

bool odj_usb_port_has_partner() {
    // The kernel's Type-C class adds an entry such as "port0-partner" while something is attached
    // to the port, so finding the word in any entry's name is enough.
    return odj_usb_folder_has(ODJ_USB_TYPEC_DIR,
                              [](const char *name) { return ::strcasestr(name, "partner") != nullptr; });
}
