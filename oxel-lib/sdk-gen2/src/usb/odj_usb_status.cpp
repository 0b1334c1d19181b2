/*
 * Keeps the USB status in one atomic 64-bit word, read without a lock, and converts statuses and
 * mode requests to and from fixed-layout byte images. Publishing packs the status with a count one
 * higher than the last and swaps the word in; a reader compares that count with the one it last
 * saw to learn whether anything new came. The host's device line count lives beside the word on
 * the same board, and publishing does not touch it. A mode request is checked against the
 * published status and written to the request file, but leaves the board as it was.
 */
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "oxeldj/gen2/usb/odj_usb_frontend.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_unique_fd.h"
#include "usb/odj_usb_status_board.h"

namespace odj_gen2 {

// Null until the first publication makes the board. Publishing never replaces an existing board,
// so a loaded pointer stays good until the test reset deletes it.
std::atomic<odj_usb_status_board_t *> odj_usb_status{nullptr};

namespace usb_status {
namespace {

// Indexed by the mode's number, so the order must follow the enum; the submode names below keep
// the same rule.
constexpr std::array<const char *, ODJ_USB_MODE_COUNT> kModeNames = {
    "Unknown Mode", "Offline", "System Error", "Host Mode", "Gadget Mode",
};
constexpr std::array<const char *, ODJ_USB_SUBMODE_COUNT> kSubmodeNames = {
    "Unknown Mode",
    "Offline",
    "Submode Switch",
    "Host Error",
    "Audio (UAC2)",
    "Audio (UAC2) + Shell",
    "Audio (UAC2) + MIDI",
    "Audio (UAC2) + MIDI + Shell",
    "MIDI",
    "MIDI + Shell",
    "Controller (HID)",
    "Controller (HID) + Shell",
    "Shell",
    "Shell + Drive (Mass Storage)",
    "Drive (Mass Storage)",
    "Recovery",
    "USB Gadget Error",
};

// ---- images: little-endian fields at fixed offsets ----------------------------------------------

int32_t get_i32(const uint8_t *at) {
    // Each byte is widened to unsigned before it is shifted, since a top byte of 0x80 or more
    // would not fit a signed int. Bytes 04 00 00 00 give 4, and FF FF FF FF give -1.
    return int32_t(uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24);
}

void put_i32(uint8_t *at, int32_t value) {
    const auto v = uint32_t(value);
    for (int i = 0; i < 4; ++i) at[i] = uint8_t(v >> (8 * i));
}

odj_usb_gadget_config_t get_config(const uint8_t *at) {
    return {at[0] != 0, at[1] != 0, at[2] != 0, at[3] != 0, at[4] != 0};
}

void put_config(uint8_t *at, const odj_usb_gadget_config_t &c) {
    at[0] = c.uac2;
    at[1] = c.midi;
    at[2] = c.mass_storage;
    at[3] = c.hid;
    at[4] = c.shell;
}

// A value the service wrote outside its table is one this program cannot know.
odj_usb_mode_t mode_of(int32_t v) {
    return v >= 0 && v < ODJ_USB_MODE_COUNT ? odj_usb_mode_t(v) : ODJ_USB_MODE_UNKNOWN;
}
odj_usb_submode_t submode_of(int32_t v) {
    return v >= 0 && v < ODJ_USB_SUBMODE_COUNT ? odj_usb_submode_t(v) : ODJ_USB_SUBMODE_UNKNOWN;
}
// Unlike the mode and submode, an out-of-range switch state becomes an error, not an unknown.
odj_usb_submode_switch_state_t switch_state_of(int32_t v) {
    return v >= 0 && v < ODJ_USB_SUBMODE_SWITCH_COUNT ? odj_usb_submode_switch_state_t(v)
                                                      : ODJ_USB_SUBMODE_SWITCH_ERROR;
}

// ---- the board's word: the status in the low bits, the count of publications above -------------

constexpr int kSubmodeShift = 3;
// Each shift starts where the field before it ends: mode has bits 0 to 2, submode 3 to 7, config 8
// to 12, switch state 13 to 15 and reboot bit 16. Widening a field means moving those above it and
// changing the masks in unpack.
constexpr int kConfigShift = 8;
constexpr int kSwitchShift = 13;
constexpr int kRebootShift = 16;
constexpr int kCountShift = 32;

uint64_t config_bits(const odj_usb_gadget_config_t &c) {
    return uint64_t(c.uac2) | uint64_t(c.midi) << 1 | uint64_t(c.mass_storage) << 2 | uint64_t(c.hid) << 3 |
           uint64_t(c.shell) << 4;
}

// The range checks also keep a bad value from spilling into its neighbours' bits. Mode 4, submode
// 6, UAC2 with MIDI, switch state 0, no reboot and count 1 give 4 + 48 + 768 = 0x334, with the
// count above: 0x100000334.
uint64_t pack(const odj_usb_status_t &s, uint32_t count) {
    return uint64_t(mode_of(s.mode)) | uint64_t(submode_of(s.submode)) << kSubmodeShift |
           config_bits(s.gadget_config) << kConfigShift | uint64_t(switch_state_of(s.switch_state)) << kSwitchShift |
           uint64_t(s.requires_reboot) << kRebootShift | uint64_t(count) << kCountShift;
}

uint32_t count_of(uint64_t word) { return uint32_t(word >> kCountShift); }

// Takes the bits back without range checks, because pack has already made them. The update flag
// and the line count are not in the word; the callers fill them in.
odj_usb_status_t unpack(uint64_t w) {
    odj_usb_status_t s{};
    s.mode = odj_usb_mode_t(w & 0x7);
    s.submode = odj_usb_submode_t((w >> kSubmodeShift) & 0x1f);
    const uint64_t c = w >> kConfigShift;
    s.gadget_config = {(c & 1) != 0, (c & 2) != 0, (c & 4) != 0, (c & 8) != 0, (c & 16) != 0};
    s.switch_state = odj_usb_submode_switch_state_t((w >> kSwitchShift) & 0x7);
    s.requires_reboot = ((w >> kRebootShift) & 1) != 0;
    return s;
}

odj_usb_status_board_t *board_or_made() {
    odj_usb_status_board_t *board = odj_usb_status.load(std::memory_order_acquire);
    if (board) return board;
    auto *made = new odj_usb_status_board_t{};
    // If another thread wins the race, the failed exchange puts the winner's pointer in `board`,
    // which is then returned.
    if (odj_usb_status.compare_exchange_strong(board, made, std::memory_order_acq_rel)) return made;
    delete made;  // another publisher made it first
    return board;
}

// The word and the line count as they stand; all zero without a board.
odj_usb_status_t read_with(uint64_t *word_out) {
    const odj_usb_status_board_t *board = odj_usb_status.load(std::memory_order_acquire);
    // One load gives the whole status, so fields of two publications never mix. The line count is
    // loaded separately and may belong to another moment.
    const uint64_t word = board ? board->packed.load(std::memory_order_acquire) : 0;
    odj_usb_status_t s = unpack(word);
    s.devices_line_count = board ? board->devices_line_count.load(std::memory_order_relaxed) : 0;
    if (word_out) *word_out = word;
    return s;
}

}  // namespace
}  // namespace usb_status

odj_usb_status_t odj_usb_status_from_image(const uint8_t (&image)[ODJ_USB_STATUS_IMAGE_SIZE]) {
    using namespace usb_status;
    odj_usb_status_t s{};
    s.mode = mode_of(get_i32(image + 0));
    s.submode = submode_of(get_i32(image + 4));
    s.gadget_config = get_config(image + 8);
    s.switch_state = switch_state_of(get_i32(image + 16));
    s.has_frontend_update = image[20] != 0;
    s.requires_reboot = image[21] != 0;
    s.devices_line_count = get_i32(image + 24);
    return s;
}

void odj_usb_status_to_image(const odj_usb_status_t &status, uint8_t (&image)[ODJ_USB_STATUS_IMAGE_SIZE]) {
    using namespace usb_status;
    // Bytes between the fields, such as 13 to 15, go out as zero and not as leftover memory.
    std::fill(std::begin(image), std::end(image), uint8_t{0});
    put_i32(image + 0, status.mode);
    put_i32(image + 4, status.submode);
    put_config(image + 8, status.gadget_config);
    put_i32(image + 16, status.switch_state);
    image[20] = status.has_frontend_update;
    image[21] = status.requires_reboot;
    put_i32(image + 24, status.devices_line_count);
}

odj_usb_mode_request_t odj_usb_request_from_image(const uint8_t (&image)[ODJ_USB_REQUEST_IMAGE_SIZE]) {
    using namespace usb_status;
    return {mode_of(get_i32(image + 0)), submode_of(get_i32(image + 4)), get_config(image + 8)};
}

void odj_usb_request_to_image(const odj_usb_mode_request_t &request, uint8_t (&image)[ODJ_USB_REQUEST_IMAGE_SIZE]) {
    using namespace usb_status;
    std::fill(std::begin(image), std::end(image), uint8_t{0});
    put_i32(image + 0, request.mode);
    put_i32(image + 4, request.submode);
    put_config(image + 8, request.gadget_config);
}

const char *odj_usb_mode_name(odj_usb_mode_t mode) { return usb_status::kModeNames[size_t(usb_status::mode_of(mode))]; }

const char *odj_usb_submode_name(odj_usb_submode_t submode) {
    return usb_status::kSubmodeNames[size_t(usb_status::submode_of(submode))];
}

odj_usb_status_t odj_usb_status_read() { return usb_status::read_with(nullptr); }

// Several publications between two takes count as one update, carrying the latest status: with 3
// seen and the count at 5, this take reports an update and the next does not. Without a reader no
// update is reported.
odj_usb_status_t odj_usb_status_take(odj_usb_status_reader_t *reader) {
    uint64_t word = 0;
    odj_usb_status_t s = usb_status::read_with(&word);
    const uint32_t count = usb_status::count_of(word);
    s.has_frontend_update = reader && reader->seen != count;
    if (reader) reader->seen = count;
    return s;
}

// Starts at the present count, so the reader's first take reports only what is published after
// this call.
odj_usb_status_reader_t odj_usb_status_new_reader() {
    odj_usb_status_reader_t reader{};
    (void)odj_usb_status_take(&reader);
    return reader;
}

void odj_usb_status_publish(const odj_usb_status_t &status) {
    using namespace usb_status;
    odj_usb_status_board_t *board = board_or_made();
    uint64_t old = board->packed.load(std::memory_order_relaxed);
    // A failed exchange reloads `old`, so the count is worked out again and two publishers cannot
    // share one. Publishing an unchanged status still raises the count, and readers see it as an
    // update.
    while (!board->packed.compare_exchange_weak(old, pack(status, count_of(old) + 1), std::memory_order_release,
                                                std::memory_order_relaxed)) {
    }
}

// No other thread may be using the board here, as it is freed at once; the front end's reset joins
// its watcher and the partner poll first.
void odj_usb_status_reset_for_test() { delete odj_usb_status.exchange(nullptr); }

odj_error_type_t odj_usb_request_mode_switch(const odj_usb_mode_request_t *request) {
    if (!request) return ODJ_ERROR_BAD_COMMAND;
    std::printf("odj_usb_request_mode: %s, %s\n", odj_usb_mode_name(request->mode),
                odj_usb_submode_name(request->submode));
    const odj_usb_status_t now = odj_usb_status_read();
    if (request->mode == now.mode && request->submode == now.submode) {
        std::puts("request to enter current mode");
        return ODJ_USB_ALREADY_IN_MODE;
    }
    odj_usb_mode_request_t sent = *request;
    // Filled in after the comparison above, on a copy, so the caller's request stays unchanged. An
    // unknown submode with UAC2 and MIDI set is sent as UAC2 with MIDI.
    if (sent.submode == ODJ_USB_SUBMODE_UNKNOWN) sent.submode = odj_usb_submode_for_gadget_config(&sent.gadget_config);
    uint8_t image[ODJ_USB_REQUEST_IMAGE_SIZE];
    odj_usb_request_to_image(sent, image);

    const std::string path = odj_path(ODJ_USB_REQUEST_PATH);
    odj_unique_fd file{::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)};
    if (!file.valid()) return ODJ_ERROR_BAD_COMMAND;
    // The service reads a request whole: one cut short (a full disk) is no request.
    if (::write(file.get(), image, sizeof image) != ssize_t(sizeof image)) return ODJ_ERROR_BAD_COMMAND;
    // A write error may show up only at close, so its result counts too.
    return file.close() ? ODJ_ERROR_OKAY : ODJ_ERROR_BAD_COMMAND;
}

void odj_usb_enable_mode(const odj_usb_mode_request_t *) {}

// Combinations that cannot go together, no function at all and a null config end as the plain
// shell. MIDI with shell gives the MIDI and shell submode, while UAC2 with HID gives shell alone.
odj_usb_submode_t odj_usb_submode_for_gadget_config(const odj_usb_gadget_config_t *config) {
    if (!config) return ODJ_USB_SUBMODE_GADGET_SHELL;
    const bool uac2 = config->uac2, midi = config->midi, drive = config->mass_storage, hid = config->hid;
    const bool shell = config->shell;
    // Audio, MIDI, the controller and the drive do not go together, but audio with MIDI.
    if ((drive && (uac2 || midi || hid)) || (hid && (uac2 || midi))) return ODJ_USB_SUBMODE_GADGET_SHELL;
    if (uac2 && midi) return shell ? ODJ_USB_SUBMODE_GADGET_UAC2_MIDI_SHELL : ODJ_USB_SUBMODE_GADGET_UAC2_MIDI;
    if (uac2) return shell ? ODJ_USB_SUBMODE_GADGET_UAC2_SHELL : ODJ_USB_SUBMODE_GADGET_UAC2;
    if (midi) return shell ? ODJ_USB_SUBMODE_GADGET_MIDI_SHELL : ODJ_USB_SUBMODE_GADGET_MIDI;
    if (hid) return shell ? ODJ_USB_SUBMODE_GADGET_HID_SHELL : ODJ_USB_SUBMODE_GADGET_HID;
    if (drive) return shell ? ODJ_USB_SUBMODE_GADGET_SHELL_DRIVE : ODJ_USB_SUBMODE_GADGET_DRIVE;
    return ODJ_USB_SUBMODE_GADGET_SHELL;
}

odj_usb_gadget_config_t odj_usb_read_gadget_functions() {
    const auto has = [](const char *function) {
        // With an error code, a filesystem error is not thrown; the watcher thread calls this, and
        // an exception leaving that thread would end the program.
        std::error_code ec;
        return std::filesystem::exists(odj_path(std::string(ODJ_USB_GADGET_FUNCTIONS_DIR) + "/" + function), ec);
    };
    const auto &f = ODJ_USB_GADGET_FUNCTION_FOLDERS;
    // Matched by position: the folder table must list its entries in the order of the config's
    // fields.
    return {has(f[0]), has(f[1]), has(f[2]), has(f[3]), has(f[4])};
}

}  // namespace odj_gen2
