// Attached USB devices and the device database. In host mode the USB manager's thread rebuilds the
// list whenever the kernel's device list changes: it parses that list, gives every device a record
// with its identity, capabilities and (for a drive) its mount path, credits each ALSA card's PCM
// and raw MIDI devices to the device the card belongs to, and only then publishes the list whole.
// Readers on other threads (UI, mixer, audio) hold the published list while they read it or keep
// pointers into it; the scan frees a list it replaced once no reader holds it.
#pragma once

#include <sqlite3.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

typedef struct odj_usb_state odj_usb_state_t;
struct odj_usb_kept_list;

typedef struct odj_usb_device {
    char entity_id[64];
    char hash[64];            // identity digest, 8 lower-case hex digits
    char usb_vendor_id[64];   // 4 hex digits
    char usb_product_id[64];  // 4 hex digits
    char manufacturer[64];
    char product[64];
    char serial[64];
    char name_user[128];   // "manufacturer product"
    char mount_path[256];  // "/" until found
    bool mount_path_valid;
    bool attached;
    bool has_audio;
    bool has_audio_in;
    char snd_card_capture_name[32];  // "hw:card,device"
    bool has_audio_out;
    char snd_card_playback_name[32];
    bool has_msd;
    bool has_hid;
    bool has_midi;
    bool has_midi_in;
    char snd_card_rawmidi_in_name[32];  // not filled
    bool has_midi_out;
    char snd_card_rawmidi_out_name[32];  // not filled
    struct odj_usb_device *next;
} odj_usb_device_t;

// A published list: newest device first. Never changed once published.
typedef struct {
    int count;
    odj_usb_device_t *devices;
    // The scan's record of the list, which counts its holds; null for a list made elsewhere (a
    // test's), which its maker keeps.
    struct odj_usb_kept_list *kept;
} odj_usb_attached_devices_t;

// ---- Readers -------------------------------------------------------------------------------------
// A hold on the list the manager published last (an empty list before any, or without a record;
// never null): the list and its records stay as they are until the hold is let go, however often
// the list is rebuilt meanwhile. Any thread, the audio cycle included: two atomic counts, no lock,
// no allocation.
const odj_usb_attached_devices_t *odj_usb_hold_attached_devices(const odj_usb_state_t *state);
// Lets go of a hold; the list may be freed from then on. Null and the empty list do nothing.
void odj_usb_let_go_attached_devices(const odj_usb_attached_devices_t *list);
// A hold for a scope.
class odj_usb_attached_hold {
public:
    explicit odj_usb_attached_hold(const odj_usb_state_t *state) : list_(odj_usb_hold_attached_devices(state)) {}
    ~odj_usb_attached_hold() { odj_usb_let_go_attached_devices(list_); }
    odj_usb_attached_hold(const odj_usb_attached_hold &) = delete;
    odj_usb_attached_hold &operator=(const odj_usb_attached_hold &) = delete;
    const odj_usb_attached_devices_t *get() const { return list_; }
    const odj_usb_attached_devices_t *operator->() const { return list_; }

private:
    const odj_usb_attached_devices_t *list_;
};
// The first device of the list with an audio input, or null (the mixer's USB input).
const odj_usb_device_t *odj_usb_first_device_with_audio_in(const odj_usb_attached_devices_t *list);

// ---- The scan ------------------------------------------------------------------------------------
// Builds a new list from the kernel's device list, credits the ALSA cards when it holds a device,
// and publishes it in state->host_status.attached (an unreadable list publishes an empty one); then
// frees every list it replaced that no reader holds any more. One thread at a time (the manager's).
void odj_usb_update_attached_devices(odj_usb_state_t *state);
// The same from a device-list text already read.
void odj_usb_update_attached_devices(odj_usb_state_t *state, const std::string &devices_list);
// The kernel's device list text (debugfs); false, with "couldn't open usb devices", when unreadable.
bool odj_usb_read_devices_list(std::string &out);
// Parses a device-list text into a new, unpublished list that carries one hold, the caller's
// (odj_usb_let_go_attached_devices when done; a list stored in a record by hand keeps it for good).
odj_usb_attached_devices_t *odj_usb_parse_devices_list(const std::string &text);
// One device as the kernel's device list shows it, before any look-up: ids and strings as listed
// (cut to the line limit), and the classes of its interfaces.
typedef struct odj_usb_listed_device_t {
    std::string vendor, product_id, manufacturer, product, serial;
    bool has_audio = false;
    bool has_msd = false;
    bool has_hid = false;
} odj_usb_listed_device_t;
// Calls `fn` for each device of a device-list text, oldest first, read by the same line rules as
// the scan (the controller's root hub included: the caller decides what to keep).
void odj_usb_for_each_listed_device(const std::string &text,
                                    const std::function<void(const odj_usb_listed_device_t &)> &fn);
// Credits each ALSA card's PCM and raw MIDI devices to the device of `device`'s list whose vendor
// and product ids the card reports.
void odj_usb_update_alsa_profiles(odj_usb_state_t *state, odj_usb_device_t *device);
// Finds a drive's mount point: the findmnt source under /dev/sda whose udev short serial is the
// device's serial.
void odj_usb_device_put_mount_path(odj_usb_device_t *device);
// The same without the scan's own trace line; false when findmnt or udevadm cannot be run (the
// path then stays "/", not valid).
bool odj_usb_device_find_mount_path(odj_usb_device_t *device);
// Calls fn(source, target) for each mounted source that begins with /dev/sda, in findmnt's order,
// after printing "dev_path: <source>"; the target is the mount point with findmnt's escapes undone.
// `fn` returns false to stop. False, with "couldn't list mounted drives", when findmnt cannot run.
bool odj_usb_for_each_sda_mount(const std::function<bool(const std::string &source, const std::string &target)> &fn);
// The identity digest of a device, 8 lower-case hex digits into `out` (at least 9 bytes).
void odj_usb_device_put_hash(const char *vendor, const char *product_id, const char *manufacturer, const char *product,
                             const char *serial, char *out);

// ---- ALSA, as the scan sees it ------------------------------------------------------------------
typedef struct {
    int device;
    bool playback;  // the direction opens
    bool capture;
    std::string name;
} odj_usb_alsa_pcm_t;

typedef struct {
    int device;
    bool output;
    bool input;
    std::string name;
} odj_usb_alsa_rawmidi_t;

typedef struct {
    int card;
    bool ctl_opened;     // false: "snd_ctl_open failed", nothing else known
    std::string usb_id;  // "vvvv:pppp" for a USB card, else ""
    std::vector<odj_usb_alsa_rawmidi_t> rawmidi;
    std::vector<odj_usb_alsa_pcm_t> pcm;
} odj_usb_alsa_card_t;

typedef std::vector<odj_usb_alsa_card_t> (*odj_usb_alsa_enumerator_t)();
// The real enumeration through libasound (and /proc/asound/card<n>/usbid under the root); tests
// replace it (odj_usb_test_hooks.h).
std::vector<odj_usb_alsa_card_t> odj_usb_alsa_enumerate();

// ---- The device database ------------------------------------------------------------------------
inline constexpr const char *ODJ_USB_DEVICE_DB_PATH = "/media/internal/.system/device.db";

bool odj_usb_devices_db_needs_init();
void odj_usb_reset_devices_db();
// The module's connection, opened on first use and kept.
sqlite3 *odj_usb_get_device_db();
// Closes the module's connection (tests; the next use reopens the file).
void odj_usb_close_device_db();

struct odj_usb_device_deleter {
    void operator()(odj_usb_device_t *d) const { delete d; }
};
using odj_usb_device_ptr = std::unique_ptr<odj_usb_device_t, odj_usb_device_deleter>;

// The last matching row (values bound, never spliced into the SQL), or null.
odj_usb_device_ptr odj_usb_device_fetch_dto_for_hash(const char *hash, sqlite3 *db);
odj_usb_device_ptr odj_usb_device_fetch_dto_for_entity_id(const char *id, sqlite3 *db);
// A new record with a fresh entity id.
odj_usb_device_ptr odj_usb_device_create_dto(const char *hash, const char *vendor, const char *product_id,
                                             const char *manufacturer, const char *product, const char *serial,
                                             const char *name_user);
// Cuts `buf` at its first newline within `len` characters. Returns 1.
int odj_usb_device_cleanup_str(char *buf, size_t len);
// Empty operations: nothing is stored in the database.
void odj_usb_device_store_dto(const odj_usb_device_t *device, sqlite3 *db);
void odj_usb_device_free_dto(odj_usb_device_t *device);
void odj_usb_device_fetch_all_entity_ids(sqlite3 *db);
int odj_usb_device_count_in_db(sqlite3 *db);
void odj_usb_create_devices_db();
