// Placeholder until the device scan lands.
#include "oxeldj/system/usb/odj_usb.h"

const odj_usb_attached_devices_t *odj_usb_attached_devices(const odj_usb_state_t *) {
    static const odj_usb_attached_devices_t empty{};
    return &empty;
}
const odj_usb_device_t *odj_usb_first_device_with_audio_in(const odj_usb_attached_devices_t *) { return nullptr; }
void odj_usb_update_attached_devices(odj_usb_state_t *) {}
bool odj_usb_read_devices_list(std::string &) { return false; }
odj_usb_attached_devices_t *odj_usb_parse_devices_list(const std::string &) { return nullptr; }
void odj_usb_update_alsa_profiles(odj_usb_state_t *, odj_usb_device_t *) {}
void _msd_device_put_mount_path(odj_usb_device_t *) {}
void odj_usb_device_put_hash(const char *, const char *, const char *, const char *, const char *, char *out) { out[0] = 0; }
std::vector<odj_usb_alsa_card_t> odj_usb_alsa_enumerate() { return {}; }
void odj_usb_set_alsa_enumerator(odj_usb_alsa_enumerator_t) {}
