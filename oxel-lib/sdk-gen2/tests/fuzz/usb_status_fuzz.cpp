// The earlier generation's USB front end on an arbitrary status file: the start-up read, the
// watcher's read of a rewrite, the status and request image readers, and a request written and read
// back. Nothing may crash, read past an image or write outside the service's folder; what a reader
// takes from the board must be the file's fields as the image reader reads them, and a request must
// read back as it was sent.
//
// The input is the status file, whole. Its byte after the status image, when there is one, says
// which gadget functions are up when the watcher reads the rewrite (bit 0 UAC2 ... bit 4 shell); its
// last 16 bytes are the request image that is sent.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

#include "fuzz/fuzz_root.h"
#include "oxeldj/gen2/usb/odj_usb_frontend.h"
#include "oxeldj/platform/odj_platform.h"

namespace {

using namespace odj_gen2;

constexpr size_t kStatusSize = ODJ_USB_STATUS_IMAGE_SIZE;
constexpr size_t kRequestSize = ODJ_USB_REQUEST_IMAGE_SIZE;

[[noreturn]] void broken(const char *what) {
    std::fprintf(stderr, "fuzz: the USB front end %s\n", what);
    std::abort();
}

bool same_config(const odj_usb_gadget_config_t &a, const odj_usb_gadget_config_t &b) {
    return a.uac2 == b.uac2 && a.midi == b.midi && a.mass_storage == b.mass_storage && a.hid == b.hid &&
           a.shell == b.shell;
}

// The fields the board carries (the update flag and the line count are not the file's to set).
bool same_published(const odj_usb_status_t &a, const odj_usb_status_t &b) {
    return a.mode == b.mode && a.submode == b.submode && same_config(a.gadget_config, b.gadget_config) &&
           a.switch_state == b.switch_state && a.requires_reboot == b.requires_reboot;
}

bool same_status(const odj_usb_status_t &a, const odj_usb_status_t &b) {
    return same_published(a, b) && a.has_frontend_update == b.has_frontend_update &&
           a.devices_line_count == b.devices_line_count;
}

// Every value read stays inside its table, and its name can be read.
void check_values(const odj_usb_status_t &s) {
    if (s.mode < 0 || s.mode >= ODJ_USB_MODE_COUNT || s.submode < 0 || s.submode >= ODJ_USB_SUBMODE_COUNT ||
        s.switch_state < 0 || s.switch_state >= ODJ_USB_SUBMODE_SWITCH_COUNT)
        broken("read a value outside its table");
    volatile size_t n = std::strlen(odj_usb_mode_name(s.mode)) + std::strlen(odj_usb_submode_name(s.submode));
    (void)n;
}

// The status image at the file's head, when the file holds a whole one; written back and read
// again, it reads the same.
std::optional<odj_usb_status_t> file_status(const uint8_t *data, size_t size) {
    if (size < kStatusSize) return std::nullopt;
    uint8_t image[kStatusSize];
    std::memcpy(image, data, kStatusSize);
    const odj_usb_status_t status = odj_usb_status_from_image(image);
    check_values(status);
    uint8_t again[kStatusSize];
    odj_usb_status_to_image(status, again);
    if (!same_status(odj_usb_status_from_image(again), status)) broken("reads its own image otherwise");
    return status;
}

// Brings the gadget's function folders up or down by the bits of `bits` (in the config's order)
// and returns the functions that are up.
odj_usb_gadget_config_t put_gadget_functions(uint8_t bits) {
    bool up[std::size(ODJ_USB_GADGET_FUNCTION_FOLDERS)] = {};
    for (size_t i = 0; i < std::size(up); ++i) {
        up[i] = (bits >> i) & 1;
        const std::string folder =
            odj_path(std::string(ODJ_USB_GADGET_FUNCTIONS_DIR) + "/" + ODJ_USB_GADGET_FUNCTION_FOLDERS[i]);
        std::error_code ec;
        if (up[i]) {
            std::filesystem::create_directories(folder, ec);
        } else {
            std::filesystem::remove(folder, ec);
        }
    }
    return {up[0], up[1], up[2], up[3], up[4]};
}

// The service rewrites the file; the watcher reads it and publishes it with the functions that are
// up. Waits for that publication: the watcher always publishes a whole file.
void check_rewrite(const odj_usb_status_t &file, const uint8_t *data, size_t size) {
    odj_usb_status_t expected = file;
    expected.gadget_config = put_gadget_functions(size > kStatusSize ? data[kStatusSize] : 0);
    odj_usb_status_reader_t reader = odj_usb_status_new_reader();
    fuzz_root_put(ODJ_USB_STATUS_PATH, data, size);
    odj_usb_status_t seen = odj_usb_status_take(&reader);
    while (!seen.has_frontend_update) {
        std::this_thread::yield();
        seen = odj_usb_status_take(&reader);
    }
    check_values(seen);
    if (!same_published(seen, expected)) broken("published a rewrite otherwise than the file says");
}

std::string read_back(const char *system_path) {
    std::ifstream in(odj_path(system_path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The request image at the input's tail: sent, it is written whole and reads back as sent (a
// request without a submode with the one its functions make); one for the mode the port is in
// writes nothing.
void check_request(const uint8_t *data, size_t size) {
    if (size < kRequestSize) return;
    uint8_t image[kRequestSize];
    std::memcpy(image, data + size - kRequestSize, kRequestSize);
    const odj_usb_mode_request_t request = odj_usb_request_from_image(image);
    const odj_usb_status_t now = odj_usb_status_read();
    const odj_error_type_t sent = odj_usb_request_mode_switch(&request);
    const std::string written = read_back(ODJ_USB_REQUEST_PATH);
    if (request.mode == now.mode && request.submode == now.submode) {
        if (sent != ODJ_USB_ALREADY_IN_MODE || !written.empty()) broken("wrote a request for the mode it is in");
        return;
    }
    if (sent != ODJ_ERROR_OKAY || written.size() != kRequestSize) broken("did not write a request whole");
    std::memcpy(image, written.data(), kRequestSize);
    const odj_usb_mode_request_t back = odj_usb_request_from_image(image);
    const odj_usb_submode_t submode = request.submode == ODJ_USB_SUBMODE_UNKNOWN
                                          ? odj_usb_submode_for_gadget_config(&request.gadget_config)
                                          : request.submode;
    if (back.mode != request.mode || back.submode != submode || !same_config(back.gadget_config, request.gadget_config))
        broken("wrote a request that reads back otherwise");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz_root_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_root_put(ODJ_USB_STATUS_PATH, data, size);
    const std::optional<odj_usb_status_t> file = file_status(data, size);

    // Start-up: a file too short for an image leaves the status UNKNOWN.
    const odj_error_type_t started = odj_usb_init_frontend();
    if (started != (file ? ODJ_ERROR_OKAY : ODJ_ERROR_BAD_STATUS)) broken("started otherwise than its file says");
    const odj_usb_status_t read = odj_usb_status_read();
    check_values(read);
    if (!same_published(read, file.value_or(odj_usb_status_t{}))) broken("read its file otherwise at start-up");
    if (file) check_rewrite(*file, data, size);

    check_request(data, size);
    odj_usb_gen2_reset_for_test();
    fuzz_root_check({"/etc/oxel_data/"});
    fuzz_root_clean({"/etc/oxel_data"});
    return 0;
}
