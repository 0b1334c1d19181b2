// The earlier generation's side of the USB service. A service outside these programs owns the USB
// port: it publishes the port's state in a small binary status file and takes mode requests from a
// second one. The programs read the status at start-up, follow every rewrite of the file on a
// watcher thread, and ask for a mode by writing a request.
//
// The watcher reads the file into a record of its own and publishes it whole; a reader takes a
// copy. Each reader keeps its own count of the rewrites it has seen, so every reader learns of
// every rewrite, however many read. Never include this beside the USB manager's odj_usb.h: the two
// generations name their modes alike with other numbers.
#pragma once

#include <atomic>
#include <cstdint>

#include "oxeldj/system/odj_error.h"

namespace odj_gen2 {

inline constexpr const char *ODJ_USB_STATUS_PATH = "/etc/oxel_data/usb_status";
inline constexpr const char *ODJ_USB_REQUEST_PATH = "/etc/oxel_data/usb_request";
// The gadget's configfs functions; a function is on while its folder exists.
inline constexpr const char *ODJ_USB_GADGET_FUNCTIONS_DIR = "/sys/kernel/config/usb_gadget/g1/functions";
// Each function's folder there, in the order of odj_usb_gadget_config_t's fields.
inline constexpr const char *ODJ_USB_GADGET_FUNCTION_FOLDERS[] = {"uac2.usb0", "midi.usb0", "mass_storage.0",
                                                                  "hid.usb0", "acm.ttyGS0"};

typedef enum : int32_t {
    ODJ_USB_MODE_UNKNOWN = 0,
    ODJ_USB_MODE_OFFLINE = 1,
    ODJ_USB_MODE_ERROR = 2,
    ODJ_USB_MODE_HOST = 3,
    ODJ_USB_MODE_GADGET = 4,
    ODJ_USB_MODE_COUNT = 5,
} odj_usb_mode_t;

typedef enum : int32_t {
    ODJ_USB_SUBMODE_UNKNOWN = 0,
    ODJ_USB_SUBMODE_OFFLINE = 1,
    ODJ_USB_SUBMODE_SWITCH = 2,
    ODJ_USB_SUBMODE_HOST_ERROR = 3,
    ODJ_USB_SUBMODE_GADGET_UAC2 = 4,
    ODJ_USB_SUBMODE_GADGET_UAC2_SHELL = 5,
    ODJ_USB_SUBMODE_GADGET_UAC2_MIDI = 6,
    ODJ_USB_SUBMODE_GADGET_UAC2_MIDI_SHELL = 7,
    ODJ_USB_SUBMODE_GADGET_MIDI = 8,
    ODJ_USB_SUBMODE_GADGET_MIDI_SHELL = 9,
    ODJ_USB_SUBMODE_GADGET_HID = 10,
    ODJ_USB_SUBMODE_GADGET_HID_SHELL = 11,
    ODJ_USB_SUBMODE_GADGET_SHELL = 12,
    ODJ_USB_SUBMODE_GADGET_SHELL_DRIVE = 13,
    ODJ_USB_SUBMODE_GADGET_DRIVE = 14,
    ODJ_USB_SUBMODE_GADGET_RECOVERY = 15,
    ODJ_USB_SUBMODE_GADGET_ERROR = 16,
    ODJ_USB_SUBMODE_COUNT = 17,
} odj_usb_submode_t;

typedef enum : int32_t {
    ODJ_USB_SUBMODE_SWITCH_INIT = 0,
    ODJ_USB_SUBMODE_SWITCH_RUNNING = 1,
    ODJ_USB_SUBMODE_SWITCH_SUCCESS = 2,
    ODJ_USB_SUBMODE_SWITCH_ERROR = 3,
    ODJ_USB_SUBMODE_SWITCH_ERROR_GADGET_BRINGUP = 4,
    ODJ_USB_SUBMODE_SWITCH_ERROR_GADGET_TEARDOWN = 5,
    ODJ_USB_SUBMODE_SWITCH_ERROR_HOST_BRINGUP = 6,
    ODJ_USB_SUBMODE_SWITCH_COUNT = 7,
} odj_usb_submode_switch_state_t;

// The gadget's functions, one byte each, in the files' order.
typedef struct {
    bool uac2;
    bool midi;
    bool mass_storage;
    bool hid;
    bool shell;
} odj_usb_gadget_config_t;
static_assert(sizeof(odj_usb_gadget_config_t) == 5);

// The port's state as one reader took it: a copy, never shared.
typedef struct {
    odj_usb_mode_t mode;
    odj_usb_submode_t submode;
    odj_usb_gadget_config_t gadget_config;
    odj_usb_submode_switch_state_t switch_state;
    bool has_frontend_update;  // the service rewrote the status since this reader's last take
    bool requires_reboot;
    int32_t devices_line_count;  // lines of the kernel's host device list at the last check
} odj_usb_status_t;

typedef struct {
    odj_usb_mode_t mode;
    odj_usb_submode_t submode;
    odj_usb_gadget_config_t gadget_config;
} odj_usb_mode_request_t;

// ---- the file images ----------------------------------------------------------------------------
// The status file: 28 bytes, little-endian (mode 0, submode 4, gadget config 8-12, switch state 16,
// has_frontend_update 20, requires_reboot 21, devices_line_count 24). The request file: 16 bytes
// (mode 0, submode 4, gadget config 8-12).
inline constexpr int ODJ_USB_STATUS_IMAGE_SIZE = 28;
inline constexpr int ODJ_USB_REQUEST_IMAGE_SIZE = 16;

// Reads a status image field by field. A mode or submode outside its table reads as UNKNOWN, a
// switch state outside its table as ERROR, any non-zero boolean byte as true.
odj_usb_status_t odj_usb_status_from_image(const uint8_t (&image)[ODJ_USB_STATUS_IMAGE_SIZE]);
void odj_usb_status_to_image(const odj_usb_status_t &status, uint8_t (&image)[ODJ_USB_STATUS_IMAGE_SIZE]);
odj_usb_mode_request_t odj_usb_request_from_image(const uint8_t (&image)[ODJ_USB_REQUEST_IMAGE_SIZE]);
void odj_usb_request_to_image(const odj_usb_mode_request_t &request, uint8_t (&image)[ODJ_USB_REQUEST_IMAGE_SIZE]);

// Display names; a value outside its table gets the table's first name ("Unknown Mode").
const char *odj_usb_mode_name(odj_usb_mode_t mode);
const char *odj_usb_submode_name(odj_usb_submode_t submode);

// ---- the shared status --------------------------------------------------------------------------
// Each reader of the status keeps one of these: the rewrites it has taken so far.
typedef struct {
    uint32_t seen;
} odj_usb_status_reader_t;

// The published status: the fields packed into one word with the count of publications, so a
// reader always copies one whole record. One writer at a time (start-up, then the watcher).
struct odj_usb_status_board_t {
    std::atomic<uint64_t> packed{0};
    std::atomic<int32_t> devices_line_count{0};
};

// The process's one status board, made zero-filled (mode UNKNOWN) by odj_usb_init_frontend and
// never freed; null before.
extern std::atomic<odj_usb_status_board_t *> odj_usb_status;

// A copy of the status now; has_frontend_update is false. All zero before start-up.
odj_usb_status_t odj_usb_status_read();
// A copy for `reader`, whose has_frontend_update says whether the status was published since the
// reader's last take; the reader is then up to date.
odj_usb_status_t odj_usb_status_take(odj_usb_status_reader_t *reader);
// A reader that takes only what is published from now on.
odj_usb_status_reader_t odj_usb_status_new_reader();
// Publishes a status whole (makes the board when there is none). Its has_frontend_update and
// devices_line_count are not the file's to set and are ignored.
void odj_usb_status_publish(const odj_usb_status_t &status);

// ---- start-up, the watcher, requests ------------------------------------------------------------
// Makes the board, reads the status file and starts the watcher: ODJ_ERROR_OKAY, or
// ODJ_ERROR_BAD_STATUS when the file cannot be read whole (the status stays UNKNOWN). Without a
// file no watcher runs; a short one is followed, so the service's next rewrite is read.
odj_error_type_t odj_usb_init_frontend();
// Asks the service for a mode: ODJ_USB_ALREADY_IN_MODE (nothing written) when the status already
// has that mode and submode; a gadget request without a submode gets the one its functions make;
// ODJ_ERROR_BAD_COMMAND when the request file cannot be written whole.
odj_error_type_t odj_usb_request_mode_switch(const odj_usb_mode_request_t *request);
// Does nothing.
void odj_usb_enable_mode(const odj_usb_mode_request_t *request);
// The gadget submode a set of functions makes.
odj_usb_submode_t odj_usb_submode_for_gadget_config(const odj_usb_gadget_config_t *config);
// Which of the gadget's functions have their folder under ODJ_USB_GADGET_FUNCTIONS_DIR.
odj_usb_gadget_config_t odj_usb_read_gadget_functions();

// Tests: stops the watcher and the port-partner poll and forgets the board and the device list.
void odj_usb_gen2_reset_for_test();

}  // namespace odj_gen2
