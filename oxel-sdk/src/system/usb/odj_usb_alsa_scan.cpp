// The ALSA side of the device scan: what each sound card offers (raw MIDI and PCM devices, by
// direction) and which USB device it belongs to, credited to that device's record.
#include <alsa/asoundlib.h>
#include <strings.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/usb/odj_usb.h"
#include "oxeldj/system/usb/odj_usb_device.h"
#include "oxeldj/system/usb/odj_usb_test_hooks.h"
#include "system/usb/odj_usb_files.h"

namespace {

// "vvvv:pppp" from the card's usbid file ("" for a card that is not a USB one).
std::string card_usb_id(int card) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/asound/card%d/usbid", card);
    std::string id = odj_usb_read_text(path);
    while (!id.empty() && (id.back() == '\n' || id.back() == '\r' || id.back() == ' ')) id.pop_back();
    return id;
}

// How the card describes one kind of device (raw MIDI, PCM).
template <typename Info, typename Stream>
struct alsa_kind_t {
    int (*next_device)(snd_ctl_t *, int *);
    int (*describe)(snd_ctl_t *, Info *);
    void (*set_device)(Info *, unsigned);
    void (*set_subdevice)(Info *, unsigned);
    void (*set_stream)(Info *, Stream);
    const char *(*name)(const Info *);
    Stream out, in;
};

constexpr alsa_kind_t<snd_rawmidi_info_t, snd_rawmidi_stream_t> kRawmidi{
    snd_ctl_rawmidi_next_device, snd_ctl_rawmidi_info,      snd_rawmidi_info_set_device, snd_rawmidi_info_set_subdevice,
    snd_rawmidi_info_set_stream, snd_rawmidi_info_get_name, SND_RAWMIDI_STREAM_OUTPUT,   SND_RAWMIDI_STREAM_INPUT};
constexpr alsa_kind_t<snd_pcm_info_t, snd_pcm_stream_t> kPcm{
    snd_ctl_pcm_next_device, snd_ctl_pcm_info,      snd_pcm_info_set_device, snd_pcm_info_set_subdevice,
    snd_pcm_info_set_stream, snd_pcm_info_get_name, SND_PCM_STREAM_PLAYBACK, SND_PCM_STREAM_CAPTURE};

// Calls add(device, out, in, name) for each device of the kind. A direction counts when the card
// describes a subdevice for it; nothing is opened, so a device already in use (the mixer's
// capture) still shows what it offers.
template <typename Info, typename Stream, typename Add>
void for_each_device(snd_ctl_t *ctl, Info *info, const alsa_kind_t<Info, Stream> &kind, Add &&add) {
    int device = -1;
    while (kind.next_device(ctl, &device) >= 0 && device >= 0) {
        std::string name;
        auto has = [&](Stream stream) {
            kind.set_device(info, unsigned(device));
            kind.set_subdevice(info, 0);
            kind.set_stream(info, stream);
            if (kind.describe(ctl, info) < 0) return false;
            name = kind.name(info);
            return true;
        };
        const bool out = has(kind.out);
        const bool in = has(kind.in);
        add(device, out, in, std::move(name));
    }
}

// The device of the list from `device` on whose ids the card reports, or null.
odj_usb_device_t *device_of_card(odj_usb_device_t *device, const std::string &usb_id) {
    if (usb_id.empty()) return nullptr;
    for (; device; device = device->next) {
        char id[sizeof device->usb_vendor_id + sizeof device->usb_product_id + 1];
        std::snprintf(id, sizeof id, "%s:%s", device->usb_vendor_id, device->usb_product_id);
        if (strcasecmp(id, usb_id.c_str()) == 0) return device;
    }
    return nullptr;
}

// One direction of a PCM device: printed, and credited with its "hw:card,device" name.
void credit_pcm(const char *direction, const odj_usb_alsa_card_t &card, const odj_usb_alsa_pcm_t &p, const char *hw,
                odj_usb_device_t *to, bool odj_usb_device_t::*has, char (odj_usb_device_t::*name)[32]) {
    std::printf("PCM %s Card %d, Device %d: %s (%s)\n", direction, card.card, p.device, p.name.c_str(), hw);
    if (!to) return;
    to->has_audio = to->*has = true;
    std::snprintf(to->*name, sizeof(to->*name), "hw:%d,%d", card.card, p.device);
}

// Credits one card's devices to `to` (null: the card's lines are printed, nothing is credited).
void credit_card(const odj_usb_alsa_card_t &card, odj_usb_device_t *to) {
    char hw[16];
    std::snprintf(hw, sizeof hw, "hw:%d", card.card);
    std::printf("checking for midi...\n");
    for (const odj_usb_alsa_rawmidi_t &m : card.rawmidi) {
        std::printf("rawmidi device\n");
        if (m.output) {
            if (to) to->has_midi = to->has_midi_out = true;
            std::printf("Midi Out Card %d, Device %d: %s (%s)\n", card.card, m.device, m.name.c_str(), hw);
        }
        if (m.input) {
            if (to) to->has_midi = to->has_midi_in = true;
            std::printf("Midi In Card %d, Device %d: %s (%s)\n", card.card, m.device, m.name.c_str(), hw);
        }
    }
    for (const odj_usb_alsa_pcm_t &p : card.pcm) {
        std::printf("pcm device\n");
        if (p.playback)
            credit_pcm("Playback", card, p, hw, to, &odj_usb_device_t::has_audio_out,
                       &odj_usb_device_t::snd_card_playback_name);
        if (p.capture)
            credit_pcm("Capture", card, p, hw, to, &odj_usb_device_t::has_audio_in,
                       &odj_usb_device_t::snd_card_capture_name);
    }
}

}  // namespace

std::vector<odj_usb_alsa_card_t> odj_usb_alsa_enumerate() {
    std::vector<odj_usb_alsa_card_t> cards;
    int n = -1;
    while (snd_card_next(&n) >= 0 && n >= 0) {
        odj_usb_alsa_card_t card{n, false, card_usb_id(n), {}, {}};
        char hw[16];
        std::snprintf(hw, sizeof hw, "hw:%d", n);
        snd_ctl_t *ctl = nullptr;
        if (snd_ctl_open(&ctl, hw, 0) >= 0) {
            card.ctl_opened = true;
            snd_rawmidi_info_t *midi;
            snd_rawmidi_info_alloca(&midi);
            for_each_device(ctl, midi, kRawmidi, [&](int device, bool out, bool in, std::string name) {
                card.rawmidi.push_back({device, out, in, std::move(name)});
            });
            snd_pcm_info_t *pcm;
            snd_pcm_info_alloca(&pcm);
            for_each_device(ctl, pcm, kPcm, [&](int device, bool out, bool in, std::string name) {
                card.pcm.push_back({device, out, in, std::move(name)});
            });
            snd_ctl_close(ctl);
        }
        cards.push_back(std::move(card));
    }
    return cards;
}

void odj_usb_update_alsa_profiles(odj_usb_state_t *, odj_usb_device_t *device) {
    std::printf("odj_usb_scan_attached_alsa_devices\n");
    odj_usb_alsa_enumerator_t enumerate = odj_usb_test_hooks().alsa_enumerator.load(std::memory_order_acquire);
    const std::vector<odj_usb_alsa_card_t> cards = enumerate ? enumerate() : odj_usb_alsa_enumerate();
    for (const odj_usb_alsa_card_t &card : cards) {
        std::printf("checking hw:%d\n", card.card);
        if (!card.ctl_opened) {
            std::printf("snd_ctl_open failed\n");
            continue;
        }
        credit_card(card, device_of_card(device, card.usb_id));
    }
}
