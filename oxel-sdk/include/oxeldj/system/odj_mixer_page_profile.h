// What a generation's mixer pages are made of, as data the generation profile holds: which node
// kinds have an option page of their own, and the parts each of those pages shows in order. The
// one option page reads them (odj_soundcard_options.cpp); a generation differs by its lists, not by
// code of its own.
#pragma once

#include <array>

// The layer the mixer's pages (node options, link menu, scope, dialogs) are pushed on.
typedef enum {
    ODJ_MIXER_PAGES_ON_PANEL_LAYER,  // over the mixer panel
    ODJ_MIXER_PAGES_ON_ROOT_LAYER,   // over a full-screen mixer view
} odj_mixer_pages_layer_t;

// The node kinds an option page can be made for; a node takes the first kind it is of (the audio
// bus's page takes every node).
typedef enum {
    ODJ_OPTIONS_PAGE_CLOCK,
    ODJ_OPTIONS_PAGE_CV,
    ODJ_OPTIONS_PAGE_USB_OUTPUT,
    ODJ_OPTIONS_PAGE_USB_INPUT,
    ODJ_OPTIONS_PAGE_RECORD_BUS,
    ODJ_OPTIONS_PAGE_PORT_OUTPUT,
    ODJ_OPTIONS_PAGE_PORT_INPUT,
    ODJ_OPTIONS_PAGE_DJ_DECK,
    ODJ_OPTIONS_PAGE_EXT_DECK,
    ODJ_OPTIONS_PAGE_AUDIO_BUS,
    ODJ_OPTIONS_PAGE_KIND_COUNT,
} odj_options_page_kind_t;

constexpr unsigned odj_options_page_bit(odj_options_page_kind_t kind) { return 1u << kind; }
inline constexpr unsigned ODJ_OPTIONS_EVERY_PAGE_KIND = (1u << ODJ_OPTIONS_PAGE_KIND_COUNT) - 1;

// One part of an option page: a row, a section of rows or the side meter.
typedef enum : unsigned char {
    ODJ_OPTIONS_PART_NONE,              // ends a page's list
    ODJ_OPTIONS_PART_SETTINGS_SECTION,  // the "Settings" section title
    ODJ_OPTIONS_PART_GAIN,              // gain in dB, turned by the tone encoders
    ODJ_OPTIONS_PART_GAIN_READOUT,      // gain in dB, shown only
    ODJ_OPTIONS_PART_GAIN_STEPS,        // gain in whole steps, turned by the page (options_gain_steps)
    ODJ_OPTIONS_PART_PAN_WHEN_MONO,     // pan, on a mono node only, turned by the tone encoders
    ODJ_OPTIONS_PART_PAN_STEPS,         // pan in whole steps, turned by the page (options_pan_steps)
    ODJ_OPTIONS_PART_STEREO,
    ODJ_OPTIONS_PART_BUS_STEREO,      // not on the fixed busses; a linked bus asks first
    ODJ_OPTIONS_PART_STEREO_CLOSING,  // the page goes with the change: the mixer view rebuilds
    ODJ_OPTIONS_PART_MUTE,
    ODJ_OPTIONS_PART_SCOPE,
    ODJ_OPTIONS_PART_SIGNAL,           // the output's signal level, stepped by selecting it
    ODJ_OPTIONS_PART_PAD,              // the same step, as a bare "Pad" row
    ODJ_OPTIONS_PART_EQ,               // the EQ's crossovers and model
    ODJ_OPTIONS_PART_WAVEFORM_SOURCE,  // the external station's waveform source
    ODJ_OPTIONS_PART_CLOCK,            // the transport's mode, status, sync, PPQN and BPM
    ODJ_OPTIONS_PART_SOURCES,          // the links into the node, with "+ Add Input"
    ODJ_OPTIONS_PART_DESTINATIONS,     // the links out of the node, with "+ Add Output"
    ODJ_OPTIONS_PART_OWN_METER,        // the side meter: the node's level
    ODJ_OPTIONS_PART_DECK_METER,       // the same, in a deck's width
    ODJ_OPTIONS_PART_SOURCE_METER,     // the side meter: the level of the node's first source
} odj_options_part_t;

inline constexpr int ODJ_OPTIONS_MAX_PARTS = 8;

// One kind's page: its parts in order (the unused tail ODJ_OPTIONS_PART_NONE) and what it does
// with a tone encoder's turn before its rows see it.
typedef struct {
    std::array<odj_options_part_t, ODJ_OPTIONS_MAX_PARTS> parts;
    const char *encoder_trace;  // printed with the selected row's index on each turn; nullptr: none
    bool keeps_encoder;         // no turn reaches the rows
} odj_options_page_t;

typedef std::array<odj_options_page_t, ODJ_OPTIONS_PAGE_KIND_COUNT> odj_options_pages_t;

// The mixer panel's and its pages' part of a generation's profile.
typedef struct {
    // The layer the mixer's pages (node options, link menu, scope, dialogs) are pushed on.
    odj_mixer_pages_layer_t layer;
    // The mixer panel's header title, and the title it shows as it slides in (nullptr: none).
    const char *panel_title;
    const char *panel_slide_in_title;
    // The panel's save button lists the stored presets; else it only tries the keyboard out.
    bool save_lists_presets;
    // The link menu offers the crossfader's sides.
    bool link_menu_offers_crossfader;

    // Node option pages. The kinds with a page of their own (odj_options_page_bit each); a node of
    // any other kind gets the audio bus's page.
    unsigned page_kinds;
    odj_options_pages_t pages;
    // Titled by the node's kind over its name (or its port pair's), else by the node's name alone.
    bool title_by_kind;
    // The side meter's room left of the rows, behind a divider.
    bool side_meter;
    // Pixels above the first row.
    int rows_lead_gap;
    // The title of the section listing a node's sources.
    const char *sources_title;
    // Only the links the stored preset holds too are listed; a port's link row is titled by its
    // stereo pair.
    bool links_as_stored;
    bool links_titled_by_pair;
    // An output follows a clock or MIDI source's signal kind too, not only an audio or CV one's.
    bool output_follows_clock_and_midi;
    // The step rows: gain 0 ... gain_steps, pan -pan_steps ... pan_steps, and the steps one encoder
    // detent moves them (negative: the encoders turn them down).
    int gain_steps, pan_steps;
    int gain_steps_per_turn, pan_steps_per_turn;
} odj_mixer_page_profile_t;
