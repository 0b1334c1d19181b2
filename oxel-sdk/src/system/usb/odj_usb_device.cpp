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
bool odj_usb_devices_db_needs_init() { return false; }
void odj_usb_reset_devices_db() {}
sqlite3 *_odj_usb_get_device_db() { return nullptr; }
void odj_usb_close_device_db() {}
odj_usb_device_ptr odj_usb_device_fetch_dto_for_hash(const char *, sqlite3 *) { return nullptr; }
odj_usb_device_ptr odj_usb_device_fetch_dto_for_entity_id(const char *, sqlite3 *) { return nullptr; }
odj_usb_device_ptr odj_usb_device_create_dto(const char *, const char *, const char *, const char *, const char *,
                                             const char *, const char *) { return nullptr; }
int odj_usb_device_cleanup_str(char *, size_t) { return 1; }
void odj_usb_device_store_dto(const odj_usb_device_t *, sqlite3 *) {}
void odj_usb_device_free_dto(odj_usb_device_t *) {}
void odj_usb_device_fetch_all_entity_ids(sqlite3 *) {}
int odj_usb_device_count_in_db(sqlite3 *) { return 0; }
void odj_usb_create_devices_db() {}
