// The node option pages of each generation, as the generation records (odj_generation.cpp) take
// them: the two later generations show every kind's own page with the node's meter beside it (the
// current one adds the external station's waveform source and the USB ports' settings); the
// earliest shows four plain pages whose gain and pan rows step in whole numbers.
#pragma once

#include "oxeldj/system/odj_mixer_page_profile.h"

namespace odj_mixer_pages {

using page_t = odj_options_page_t;
using pages_t = odj_options_pages_t;

constexpr page_t page(std::array<odj_options_part_t, ODJ_OPTIONS_MAX_PARTS> parts, const char *encoder_trace = nullptr,
                      bool keeps_encoder = false) {
    return page_t{parts, encoder_trace, keeps_encoder};
}

constexpr page_t kPortInput = page({ODJ_OPTIONS_PART_GAIN, ODJ_OPTIONS_PART_PAN_WHEN_MONO, ODJ_OPTIONS_PART_STEREO,
                                    ODJ_OPTIONS_PART_MUTE, ODJ_OPTIONS_PART_DESTINATIONS, ODJ_OPTIONS_PART_OWN_METER});

constexpr pages_t metered_pages(bool current) {
    pages_t pages{};
    pages[ODJ_OPTIONS_PAGE_CLOCK] =
        page({ODJ_OPTIONS_PART_CLOCK, ODJ_OPTIONS_PART_DESTINATIONS, ODJ_OPTIONS_PART_OWN_METER});
    pages[ODJ_OPTIONS_PAGE_CV] = page({ODJ_OPTIONS_PART_OWN_METER, ODJ_OPTIONS_PART_GAIN_READOUT, ODJ_OPTIONS_PART_MUTE,
                                       ODJ_OPTIONS_PART_SCOPE, ODJ_OPTIONS_PART_DESTINATIONS});
    // The earlier generation stores nothing of its USB ports (they are stereo, and its USB input
    // feeds nothing): the output's page lists its sources, the input's shows its level.
    pages[ODJ_OPTIONS_PAGE_USB_OUTPUT] =
        current ? page({ODJ_OPTIONS_PART_STEREO, ODJ_OPTIONS_PART_SOURCES, ODJ_OPTIONS_PART_SOURCE_METER})
                : page({ODJ_OPTIONS_PART_SOURCES, ODJ_OPTIONS_PART_SOURCE_METER});
    pages[ODJ_OPTIONS_PAGE_USB_INPUT] = current ? kPortInput : page({ODJ_OPTIONS_PART_OWN_METER});
    pages[ODJ_OPTIONS_PAGE_RECORD_BUS] =
        page({ODJ_OPTIONS_PART_SETTINGS_SECTION, ODJ_OPTIONS_PART_GAIN, ODJ_OPTIONS_PART_SCOPE,
              ODJ_OPTIONS_PART_SOURCES, ODJ_OPTIONS_PART_OWN_METER});
    pages[ODJ_OPTIONS_PAGE_PORT_OUTPUT] =
        page({ODJ_OPTIONS_PART_SIGNAL, ODJ_OPTIONS_PART_STEREO, ODJ_OPTIONS_PART_SCOPE, ODJ_OPTIONS_PART_SOURCES,
              ODJ_OPTIONS_PART_SOURCE_METER});
    pages[ODJ_OPTIONS_PAGE_PORT_INPUT] = kPortInput;
    pages[ODJ_OPTIONS_PAGE_DJ_DECK] = page({ODJ_OPTIONS_PART_GAIN, ODJ_OPTIONS_PART_MUTE, ODJ_OPTIONS_PART_EQ,
                                            ODJ_OPTIONS_PART_DESTINATIONS, ODJ_OPTIONS_PART_DECK_METER});
    pages[ODJ_OPTIONS_PAGE_EXT_DECK] =
        current ? page({ODJ_OPTIONS_PART_GAIN, ODJ_OPTIONS_PART_MUTE, ODJ_OPTIONS_PART_EQ,
                        ODJ_OPTIONS_PART_WAVEFORM_SOURCE, ODJ_OPTIONS_PART_DESTINATIONS, ODJ_OPTIONS_PART_DECK_METER})
                : pages[ODJ_OPTIONS_PAGE_DJ_DECK];
    pages[ODJ_OPTIONS_PAGE_AUDIO_BUS] = page({ODJ_OPTIONS_PART_GAIN, ODJ_OPTIONS_PART_BUS_STEREO, ODJ_OPTIONS_PART_MUTE,
                                              ODJ_OPTIONS_PART_DESTINATIONS, ODJ_OPTIONS_PART_OWN_METER});
    return pages;
}

// The earliest generation's kinds; every other node gets its audio bus page.
inline constexpr unsigned kEarliestPageKinds =
    odj_options_page_bit(ODJ_OPTIONS_PAGE_CV) | odj_options_page_bit(ODJ_OPTIONS_PAGE_PORT_OUTPUT) |
    odj_options_page_bit(ODJ_OPTIONS_PAGE_PORT_INPUT) | odj_options_page_bit(ODJ_OPTIONS_PAGE_AUDIO_BUS);

constexpr pages_t earliest_pages() {
    pages_t pages{};
    // The bus page prints the selected row on every turn; the CV page keeps every turn for itself.
    pages[ODJ_OPTIONS_PAGE_AUDIO_BUS] =
        page({ODJ_OPTIONS_PART_GAIN_STEPS, ODJ_OPTIONS_PART_PAN_STEPS, ODJ_OPTIONS_PART_STEREO_CLOSING,
              ODJ_OPTIONS_PART_MUTE, ODJ_OPTIONS_PART_DESTINATIONS},
             "odj_soundcard_options_audio_bus_hmi");
    pages[ODJ_OPTIONS_PAGE_PORT_INPUT] = pages[ODJ_OPTIONS_PAGE_AUDIO_BUS];
    pages[ODJ_OPTIONS_PAGE_PORT_INPUT].encoder_trace = nullptr;
    pages[ODJ_OPTIONS_PAGE_CV] = page({ODJ_OPTIONS_PART_MUTE, ODJ_OPTIONS_PART_SCOPE, ODJ_OPTIONS_PART_DESTINATIONS},
                                      "odj_soundcard_options_cv_hmi", true);
    pages[ODJ_OPTIONS_PAGE_PORT_OUTPUT] =
        page({ODJ_OPTIONS_PART_PAD, ODJ_OPTIONS_PART_STEREO_CLOSING, ODJ_OPTIONS_PART_SCOPE, ODJ_OPTIONS_PART_SOURCES});
    return pages;
}

// The two later generations differ only in the current one's preset list and slide-in title.
constexpr odj_mixer_page_profile_t later(bool current) {
    return odj_mixer_page_profile_t{
        .layer = ODJ_MIXER_PAGES_ON_PANEL_LAYER,
        .panel_title = "Soundcard",
        .panel_slide_in_title = current ? "Mixer" : nullptr,
        .save_lists_presets = current,
        .link_menu_offers_crossfader = true,
        .page_kinds = ODJ_OPTIONS_EVERY_PAGE_KIND,
        .pages = metered_pages(current),
        .title_by_kind = true,
        .side_meter = true,
        .rows_lead_gap = 1,
        .sources_title = "Input",
        .links_as_stored = true,
        .links_titled_by_pair = true,
        .output_follows_clock_and_midi = false,
        .gain_steps = 0,
        .pan_steps = 0,
        .gain_steps_per_turn = 0,
        .pan_steps_per_turn = 0,
    };
}

inline constexpr odj_mixer_page_profile_t kEarliest{
    .layer = ODJ_MIXER_PAGES_ON_ROOT_LAYER,
    .panel_title = "I/O Mix",
    .panel_slide_in_title = nullptr,
    .save_lists_presets = false,
    .link_menu_offers_crossfader = false,
    .page_kinds = kEarliestPageKinds,
    .pages = earliest_pages(),
    .title_by_kind = false,
    .side_meter = false,
    .rows_lead_gap = 0,
    .sources_title = "Inputs",
    .links_as_stored = false,
    .links_titled_by_pair = false,
    .output_follows_clock_and_midi = true,
    .gain_steps = 255,
    .pan_steps = 127,
    .gain_steps_per_turn = -2,
    .pan_steps_per_turn = -1,
};
inline constexpr odj_mixer_page_profile_t kEarlier = later(false);
inline constexpr odj_mixer_page_profile_t kCurrent = later(true);

}  // namespace odj_mixer_pages
