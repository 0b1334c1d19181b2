// The USB manager: the console's one USB-OTG port is off, a host (audio interfaces, MIDI, HID,
// drives) or a gadget offered to a computer (audio, MIDI, the music partition as a drive, HID, two
// serial consoles). One shared record holds the port's mode and what the manager's thread found;
// once a second the thread carries out a requested switch or watches the current mode. Other
// threads request switches and read the results through the record's atomics, without locks.
#pragma once

#include <atomic>
#include <cstdint>

#include "oxeldj/system/odj_error.h"
#include "oxeldj/system/odj_relaxed.h"
#include "oxeldj/system/usb/odj_usb_device.h"
#include "oxeldj/system/usb/odj_usb_driver.h"

typedef enum {
    ODJ_USB_MODE_INIT = 0,
    ODJ_USB_MODE_SWITCH = 1,
    ODJ_USB_MODE_CHECK = 2,
    ODJ_USB_MODE_INIT_ERROR = 3,
    ODJ_USB_MODE_CONFIG_ERROR = 4,
    ODJ_USB_MODE_SWITCH_ERROR = 5,
    ODJ_USB_MODE_OFFLINE = 6,
    ODJ_USB_MODE_HOST = 7,
    ODJ_USB_MODE_GADGET = 8,
    ODJ_USB_MODE_COUNT = 9,
} odj_usb_mode_t;

// The display name of log lines and the USB panel ("Unknown" out of range).
const char *odj_usb_mode_name(odj_usb_mode_t mode);

// The gadget's functions; `shell` is the two serial consoles.
typedef struct {
    odj_relaxed<bool> uac2;
    odj_relaxed<bool> midi;
    odj_relaxed<bool> mass_storage;
    odj_relaxed<bool> hid;
    odj_relaxed<bool> shell;
} odj_usb_gadget_config_t;

// A mode with its gadget functions. The record's current mode is written by the manager's thread
// and read anywhere, so its fields are atomic values that still copy whole.
typedef struct odj_usb_mode_state {
    char valid;  // always written 0
    odj_relaxed<odj_usb_mode_t> mode;
    odj_usb_gadget_config_t gadget_config;
} odj_usb_mode_state_t;

typedef void (*odj_usb_switch_cb_t)(void);

// The request hand-over. A requester claims `busy` (false -> true) before it writes `request`, and
// raises `has_request` (release) after; the manager takes the request (acquire), clears
// `has_request`, and when done raises `has_update` and then clears `busy` (release). So the manager
// never looks idle while it holds a request, and no request is written over one being read.
typedef struct {
    odj_usb_mode_state_t request;
    std::atomic<bool> has_request;
    std::atomic<bool> busy;
    std::atomic<bool> has_update;                    // cleared by the requester that consumes it
    odj_relaxed<odj_usb_mode_switch_error_t> error;  // the step that failed
    char err_desc[256];                              // never written
    odj_usb_switch_cb_t success_cb;
    odj_usb_switch_cb_t error_cb;
    odj_usb_switch_cb_t update_cb;  // never called
} odj_usb_mode_switch_context_t;

// What the host side found. The manager's thread sets the per-consumer flags; each consumer clears
// its own. The attached-device list is published whole; readers hold it (odj_usb_device.h).
typedef struct {
    std::atomic<bool> has_update;
    std::atomic<bool> has_port_partner;
    std::atomic<bool> has_port_partner_update;
    std::atomic<bool> has_browser_panel_update;
    std::atomic<bool> has_file_browser_update;
    std::atomic<bool> has_usb_panel_update;
    std::atomic<bool> has_soundcard_update;
    std::atomic<bool> has_control_update;
    int devices_line_count;  // the manager's thread only
    std::atomic<const odj_usb_attached_devices_t *> attached;
    odj_relaxed<int> _flags;  // odj_usb_host_driver_flag_t
} odj_usb_host_status_t;

typedef struct {
    std::atomic<bool> has_update;
    std::atomic<bool> has_port_partner;
    std::atomic<bool> has_port_partner_update;
    std::atomic<bool> msd_has_been_mounted;
    std::atomic<bool> msd_has_been_hot_unplugged;
    std::atomic<bool> msd_has_been_unmounted_by_host;
    std::atomic<bool> should_show_lib_rescan;
    odj_relaxed<int> _flags;  // odj_usb_gadget_driver_flag_t
} odj_usb_gadget_status_t;

// The manager's shared record: one per process, made by odj_usb_init and kept until it exits.
typedef struct odj_usb_state {
    odj_usb_mode_state_t mode_state;  // the current mode
    odj_usb_mode_switch_context_t switch_ctx;
    std::atomic<bool> run_state_thread;
    odj_usb_host_status_t host_status;
    odj_usb_gadget_status_t gadget_status;
    odj_relaxed<int> offline_flags;  // odj_usb_offline_driver_flag_t
} odj_usb_state_t;

// The process's record (null before odj_usb_init), published with release: load it with acquire.
std::atomic<odj_usb_state_t *> &odj_usb_state();

// Setting 700's values; setting 701 holds the last mode reached (an odj_usb_mode_t).
typedef enum {
    ODJ_SETTING_USB_INIT_OFFLINE = 0,
    ODJ_SETTING_USB_INIT_HOST = 1,
    ODJ_SETTING_USB_INIT_GADGET = 2,
    ODJ_SETTING_USB_INIT_PREVIOUS = 3,
} odj_usb_setting_init_option_t;

// ---- Start-up ------------------------------------------------------------------------------------
// Clears the stored mode unless usb_status's first byte is 0xAA, rebuilds device.db when it lacks
// its table, makes and publishes the record and starts the thread. ODJ_ERROR_OKAY.
odj_error_type_t odj_usb_init();
// Sets run_state_thread, clears the status flags and starts the thread (odj_usb_thread_launcher).
void odj_usb_launch_state_thread();
// "Clearing Stored State": setting 701 := OFFLINE.
void odj_usb_reset_status();
void odj_usb_disable();  // does nothing

// ---- Reading the port's mode ---------------------------------------------------------------------
// OFFLINE without the controller's debugfs folder; else HOST or GADGET (with its functions) by the
// controller's role, CONFIG_ERROR for any other role. Returns 1.
int odj_usb_update_mode_from_sysfs(odj_usb_mode_state_t *state);
// Each function flag from its folder in configfs; CONFIG_ERROR without the functions folder.
void odj_usb_update_gadget_config_from_functionfs(odj_usb_mode_state_t *state);
bool odj_usb_detect_gadgetfs();

// ---- Fillers (each writes `valid` 0) -------------------------------------------------------------
void odj_usb_put_offline_mode(odj_usb_mode_state_t *state);
void odj_usb_put_host_mode(odj_usb_mode_state_t *state);
void odj_usb_put_empty_gadget_mode(odj_usb_mode_state_t *state);    // GADGET, no functions
void odj_usb_put_current_gadget_mode(odj_usb_mode_state_t *state);  // GADGET, configfs's functions
void odj_usb_put_error_mode(odj_usb_mode_state_t *state, odj_usb_mode_t mode);

// ---- Requesting a switch (any thread) ------------------------------------------------------------
// Claims the hand-over and posts `request` (copied; GADGET requests gain `shell` when carried out).
// False, with nothing written, while a request is pending or being carried out.
bool odj_usb_request_mode(odj_usb_state_t *state, const odj_usb_mode_state_t *request);

// ---- The manager's thread ------------------------------------------------------------------------
// One pass: the boot choice while the mode is INIT, a pending request, then the watch of the
// current mode. The thread runs it once a second (CPU 0, while run_state_thread is set); tests
// call it themselves.
void odj_usb_state_thread_step(odj_usb_state_t *state);

// How the thread starts: by default a system thread (odj_usb_state_thread_start); tests install
// their own, or null, with which none starts (odj_usb_test_hooks.h).
typedef int (*odj_usb_thread_launcher_t)(void *(*fn)(void *), void *arg);
int odj_usb_state_thread_start(void *(*fn)(void *), void *arg);
// Tests, between tests while none of the area's threads runs: forgets the published record (the
// records and device lists of earlier tests are kept, never freed), closes the device database's
// connection and puts the test hooks' defaults back.
void odj_usb_reset_for_test();
