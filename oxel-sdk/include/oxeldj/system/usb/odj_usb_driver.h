// The steps with which the USB manager changes the port's mode, through the kernel's sysfs, configfs
// and debugfs files and a few commands: health checks of the gadget and host drivers, tearing a
// gadget down, removing the USB kernel modules, the device-tree overlay and controller role of each
// mode, the composite gadget with its functions, and the serial login consoles on its ACM ports.
// Each step returns true on success; on failure it stores the step that failed in the switch
// context's `error` and stops there, leaving what it did in place.
//
// Every path goes through odj_path, every command through the platform layer's runner (argument
// lists, no shell): on a PC the files are plain ones under the root and the commands are recorded.
#pragma once

#include <string>
#include <string_view>
#include <vector>

typedef struct odj_usb_state odj_usb_state_t;

typedef enum {
    ODJ_USB_SWITCH_ERR_NONE = 0,
    ODJ_USB_SWITCH_ERR_SYSFS_FAILED = 1,
    ODJ_USB_SWITCH_ERR_KILL_GETTY_FAILED = 2,
    ODJ_USB_SWITCH_ERR_UDC_UNBIND_FAILED = 3,
    ODJ_USB_SWITCH_ERR_UNLINK_TTYGS0_FAILED = 4,
    ODJ_USB_SWITCH_ERR_UNLINK_TTYGS1_FAILED = 5,
    ODJ_USB_SWITCH_ERR_UNLINK_UAC2_FAILED = 6,
    ODJ_USB_SWITCH_ERR_UNLINK_MSD_FAILED = 7,
    ODJ_USB_SWITCH_ERR_UNLINK_HID_FAILED = 8,
    ODJ_USB_SWITCH_ERR_UNLINK_MIDI_FAILED = 9,
    ODJ_USB_SWITCH_ERR_RMDIR_CONFIGS_FAILED = 10,
    ODJ_USB_SWITCH_ERR_RMDIR_TTYGS0_FAILED = 11,
    ODJ_USB_SWITCH_ERR_RMDIR_TTYGS1_FAILED = 12,
    ODJ_USB_SWITCH_ERR_RMDIR_UAC2_FAILED = 13,
    ODJ_USB_SWITCH_ERR_RMDIR_MSD_FAILED = 14,
    ODJ_USB_SWITCH_ERR_RMDIR_HID_FAILED = 15,
    ODJ_USB_SWITCH_ERR_RMDIR_MIDI_FAILED = 16,
    ODJ_USB_SWITCH_ERR_RMDIR_GADGET_STRINGS_FAILED = 17,
    ODJ_USB_SWITCH_ERR_RMDIR_G1_FAILED = 18,
    ODJ_USB_SWITCH_ERR_GADGET_OVERLAY_DIR_FAILED = 19,
    ODJ_USB_SWITCH_ERR_GADGET_WRITE_OVERLAY_FAILED = 20,
    ODJ_USB_SWITCH_ERR_SET_GADGET_ROLE_FAILED = 21,
    ODJ_USB_SWITCH_ERR_CONFIGFS_MISSING = 22,
    ODJ_USB_SWITCH_ERR_MKDIR_G1_FAILED = 23,
    ODJ_USB_SWITCH_ERR_STRINGS_FAILED = 24,
    ODJ_USB_SWITCH_ERR_MKDIR_FUNCTIONS_FAILED = 25,
    ODJ_USB_SWITCH_ERR_MKDIR_TTYGS0_FAILED = 26,
    ODJ_USB_SWITCH_ERR_MKDIR_TTYGS1_FAILED = 27,
    ODJ_USB_SWITCH_ERR_MKDIR_UAC2_FAILED = 28,
    ODJ_USB_SWITCH_ERR_MKDIR_MSD_FAILED = 29,
    ODJ_USB_SWITCH_ERR_MOUNT_MSD_FAILED = 30,
    ODJ_USB_SWITCH_ERR_MKDIR_HID_FAILED = 31,
    ODJ_USB_SWITCH_ERR_MKDIR_MIDI_FAILED = 32,
    ODJ_USB_SWITCH_ERR_CONFIGFS_FAILED = 33,
    ODJ_USB_SWITCH_ERR_LINK_TTYGS0_FAILED = 34,
    ODJ_USB_SWITCH_ERR_LINK_TTYGS1_FAILED = 35,
    ODJ_USB_SWITCH_ERR_LINK_UAC2_FAILED = 36,
    ODJ_USB_SWITCH_ERR_LINK_MSD_FAILED = 37,
    ODJ_USB_SWITCH_ERR_LINK_HID_FAILED = 38,
    ODJ_USB_SWITCH_ERR_LINK_MIDI_FAILED = 39,
    ODJ_USB_SWITCH_ERR_BIND_UDC_FAILED = 40,
    ODJ_USB_SWITCH_ERR_GETTY_FAILED = 41,
    ODJ_USB_SWITCH_ERR_HOST_OVERLAY_DIR_FAILED = 42,
    ODJ_USB_SWITCH_ERR_HOST_WRITE_OVERLAY_FAILED = 43,
    ODJ_USB_SWITCH_ERR_SET_HOST_ROLE_FAILED = 44,
    ODJ_USB_SWITCH_ERR_REMOVE_ACM_FAILED = 45,
    ODJ_USB_SWITCH_ERR_REMOVE_LIBCOMPOSITE_FAILED = 46,
    ODJ_USB_SWITCH_ERR_REMOVE_TCPCI_FAILED = 47,
    ODJ_USB_SWITCH_ERR_REMOVE_CI_HDRC_IMX_FAILED = 48,
    ODJ_USB_SWITCH_ERR_REMOVE_USBMISC_IMX_FAILED = 49,
    ODJ_USB_SWITCH_ERR_COUNT = 50,
} odj_usb_mode_switch_error_t;

// The step's name that "USB Error at: [%s]" prints ("Unknown" for NONE and out of range).
const char *odj_usb_mode_switch_err_name(odj_usb_mode_switch_error_t error);

typedef enum {
    ODJ_USB_DRIVER_FLAG_GADGET_NO_OVERLAY_DIR = 1,
    ODJ_USB_DRIVER_FLAG_BAD_GADGET_ROLE = 2,
    ODJ_USB_DRIVER_FLAG_GADGETFS_MISSING = 4,
    ODJ_USB_DRIVER_FLAG_FUNCTIONFS_MISSING = 8,
    ODJ_USB_DRIVER_FLAG_NO_GADGET_FUNCTION = 22,
    ODJ_USB_DRIVER_FLAG_GADGET_DEBUGFS_MISSING = 50,
    ODJ_USB_DRIVER_FLAG_GADGET_CONFIGFS_MISSING = 100,
} odj_usb_gadget_driver_flag_t;

typedef enum {
    ODJ_USB_DRIVER_FLAG_HOST_NO_OVERLAY_DIR = 1,
    ODJ_USB_DRIVER_FLAG_BAD_HOST_ROLE = 2,
    ODJ_USB_DRIVER_FLAG_HOST_DEBUGFS_MISSING = 4,
    ODJ_USB_DRIVER_FLAG_HOST_CONFIGFS_MISSING = 8,
} odj_usb_host_driver_flag_t;

typedef enum {
    ODJ_USB_DRIVER_FLAG_OFFLINE_HAS_DEBUGFS = 1,
    ODJ_USB_DRIVER_FLAG_OFFLINE_HAS_CONFIGFS = 2,
} odj_usb_offline_driver_flag_t;

// ---- The kernel's files (console paths; odj_path roots them) ---------------------------------------
inline constexpr const char *ODJ_USB_GADGET_DIR = "/sys/kernel/config/usb_gadget/g1";
inline constexpr const char *ODJ_USB_GADGET_ROOT = "/sys/kernel/config/usb_gadget";
inline constexpr const char *ODJ_USB_OVERLAY_DIR = "/sys/kernel/config/device-tree/overlays/usb";
inline constexpr const char *ODJ_USB_GADGET_OVERLAY = "/root/dt/oxel-usb-gadget-overlay.dtbo";
inline constexpr const char *ODJ_USB_HOST_OVERLAY = "/root/dt/oxel-usb-host-overlay.dtbo";
inline constexpr const char *ODJ_USB_DEBUGFS_DIR = "/sys/kernel/debug/usb";
inline constexpr const char *ODJ_USB_CONTROLLER_DIR = "/sys/kernel/debug/usb/ci_hdrc.0";
inline constexpr const char *ODJ_USB_ROLE_FILE = "/sys/kernel/debug/usb/ci_hdrc.0/role";
inline constexpr const char *ODJ_USB_UDC_CLASS_DIR = "/sys/class/udc";
inline constexpr const char *ODJ_USB_TYPEC_DIR = "/sys/class/typec";
inline constexpr const char *ODJ_USB_DEVICES_FILE = "/sys/kernel/debug/usb/devices";
inline constexpr const char *ODJ_USB_CONTROLLER_NAME = "ci_hdrc.0";
inline constexpr const char *ODJ_USB_MSD_VOLUME = "/dev/mmcblk2p4";  // the music partition
// The console's USB identity, as its gadgets present it.
inline constexpr const char *ODJ_USB_GADGET_ID_VENDOR = "0x1209";
inline constexpr const char *ODJ_USB_GADGET_ID_PRODUCT = "0x0001";
inline constexpr const char *ODJ_USB_GADGET_SERIAL_NUMBER = "0001";
inline constexpr const char *ODJ_USB_GADGET_MANUFACTURER = "oxel";
inline constexpr const char *ODJ_USB_GADGET_PRODUCT = "oxel DJ console";
// The terminals of the console's own serial logins, as pgrep and pkill take them.
inline constexpr const char *ODJ_USB_SHELL_TTYS = "ttyGS0,ttyGS1";

// ---- The port ------------------------------------------------------------------------------------
// Whether a USB-C partner (a computer, a device) is plugged in: the type-C class folder lists it as
// "port<n>-partner". A folder read, no command: safe on the UI thread.
bool odj_usb_port_has_partner();

// ---- The drive -----------------------------------------------------------------------------------
// Whether the drive is offered read-only: while the console has the music partition mounted, so the
// same file system is never written from two sides. The mass-storage lun's "ro" attribute takes it
// before its "file" takes ODJ_USB_MSD_VOLUME.
bool odj_usb_msd_volume_read_only();
// Whether the console has the block device `volume` mounted (a first field of /proc/mounts): a
// drive offered to a computer while it is must be offered read-only.
bool odj_usb_volume_mounted(std::string_view volume);

// ---- Health ----------------------------------------------------------------------------------------
// True when the gadget is up: overlay folder, "gadget" role, the gadget, its functions folder and at
// least one function; else the first failing check's flag in gadget_status._flags.
bool odj_usb_update_gadget_driver_health(odj_usb_state_t *state);
// True when the overlay folder exists and the role is "host"; else the flag in host_status._flags.
bool odj_usb_update_host_driver_health(odj_usb_state_t *state);
void odj_usb_gather_driver_health(odj_usb_state_t *state);
void odj_usb_update_offline_driver_health(odj_usb_state_t *state);

// ---- The switch's steps ----------------------------------------------------------------------------
// Ends the console's serial consoles, unbinds the port, unlinks and removes the current mode's
// functions, the configuration, the strings and the gadget.
bool odj_usb_teardown_gadget(odj_usb_state_t *state);
// Removes usb_f_acm, libcomposite, tcpci, ci_hdrc_imx, usbmisc_imx in this order (errors 45-49).
bool odj_usb_teardown_driver_mods(odj_usb_state_t *state);
bool odj_usb_standup_gadget_mode(odj_usb_state_t *state);
// The functions of switch_ctx.request's gadget flags; binds the port and starts the serial shells.
bool odj_usb_standup_gadget_functions(odj_usb_state_t *state);
bool odj_usb_standup_host_mode(odj_usb_state_t *state);

bool odj_usb_modprobe_remove(const char *name);  // true when it printed nothing and succeeded
bool odj_usb_modprobe_install(const char *name);
bool odj_usb_modprobe_check();  // always false

// ---- Serial shells ---------------------------------------------------------------------------------
// Two detached threads, each running a login line on its port ("ttyGS0", "ttyGS1").
void odj_usb_shell_launch();
// True while a login line runs on one of the console's own serial ports.
bool odj_usb_shell_is_running();
// The shell thread of one port: runs getty on it and waits until it ends. `port` is a static text.
void *odj_usb_shell_thread_main(void *port);
// The argument list of a port's login line (run as /sbin/getty).
std::vector<std::string> odj_usb_getty_argv(const char *port);
// How a shell thread starts: by default a detached thread (odj_usb_shell_start_detached); tests
// install their own, and null starts none (odj_usb_test_hooks.h). A launcher returns 0 when the
// thread started.
typedef int (*odj_usb_shell_launcher_t)(void *(*fn)(void *), void *arg);
int odj_usb_shell_start_detached(void *(*fn)(void *), void *arg);
