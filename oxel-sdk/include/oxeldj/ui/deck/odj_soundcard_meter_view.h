// Mixer meters: small views that show one mixer node's level, mute state and gain. The vertical
// audio meter is an item of the mixer strip and of the node pages (it begins with a menu item's
// state so that a menu treats it as one of its rows); the horizontal mini meter of the recording
// bus serves the recording widget. A meter finds its node through its config context and reads
// the node's meter values, which the audio thread writes, every frame. UI thread only.
#pragma once

#include <cstdint>

#include "oxeldj/signal/soundcard/odj_soundcard.h"
#include "oxeldj/ui/asset/odj_ui_assets.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/toolkit/odj_view.h"

// The label sprite under a meter.
typedef enum {
    ODJ_SOUNDCARD_LABEL_MAIN_BUS = 0,
    ODJ_SOUNDCARD_LABEL_CUE_BUS = 1,
    ODJ_SOUNDCARD_LABEL_ANNOT_BUS = 2,
    ODJ_SOUNDCARD_LABEL_RECORD_BUS = 3,
    ODJ_SOUNDCARD_LABEL_DECK_1_BUS = 4,
    ODJ_SOUNDCARD_LABEL_DECK_2_BUS = 5,
    ODJ_SOUNDCARD_LABEL_DECK_EXT_BUS = 6,
    ODJ_SOUNDCARD_LABEL_ANALOG_IN_12 = 7,
    ODJ_SOUNDCARD_LABEL_ANALOG_IN_34 = 8,
    ODJ_SOUNDCARD_LABEL_ANALOG_IN_1 = 9,
    ODJ_SOUNDCARD_LABEL_ANALOG_IN_2 = 10,
    ODJ_SOUNDCARD_LABEL_ANALOG_IN_3 = 11,
    ODJ_SOUNDCARD_LABEL_ANALOG_IN_4 = 12,
    ODJ_SOUNDCARD_LABEL_ANALOG_OUT_12 = 13,
    ODJ_SOUNDCARD_LABEL_ANALOG_OUT_34 = 14,
    ODJ_SOUNDCARD_LABEL_ANALOG_OUT_1 = 15,
    ODJ_SOUNDCARD_LABEL_ANALOG_OUT_2 = 16,
    ODJ_SOUNDCARD_LABEL_ANALOG_OUT_3 = 17,
    ODJ_SOUNDCARD_LABEL_ANALOG_OUT_4 = 18,
    ODJ_SOUNDCARD_LABEL_USB_IN = 19,
    ODJ_SOUNDCARD_LABEL_USB_OUT = 20,
    ODJ_SOUNDCARD_LABEL_USB_IN_L = 21,
    ODJ_SOUNDCARD_LABEL_USB_IN_R = 22,
    ODJ_SOUNDCARD_LABEL_USB_OUT_L = 23,
    ODJ_SOUNDCARD_LABEL_USB_OUT_R = 24,
    ODJ_SOUNDCARD_LABEL_AUX_12 = 25,
    ODJ_SOUNDCARD_LABEL_AUX_34 = 26,
    ODJ_SOUNDCARD_LABEL_AUX_1 = 27,
    ODJ_SOUNDCARD_LABEL_AUX_2 = 28,
    ODJ_SOUNDCARD_LABEL_AUX_3 = 29,
    ODJ_SOUNDCARD_LABEL_AUX_4 = 30,
    ODJ_SOUNDCARD_LABEL_CLOCK_1 = 31,
    ODJ_SOUNDCARD_LABEL_CLOCK_2 = 32,
    ODJ_SOUNDCARD_LABEL_CLOCK_3 = 33,
    ODJ_SOUNDCARD_LABEL_CLOCK_4 = 34,
    ODJ_SOUNDCARD_LABEL_CV_1 = 35,
    ODJ_SOUNDCARD_LABEL_CV_2 = 36,
    ODJ_SOUNDCARD_LABEL_CV_3 = 37,
    ODJ_SOUNDCARD_LABEL_CV_4 = 38,
    ODJ_SOUNDCARD_LABEL_MIDI_1 = 39,
    ODJ_SOUNDCARD_LABEL_MIDI_2 = 40,
    ODJ_SOUNDCARD_LABEL_MIDI_3 = 41,
    ODJ_SOUNDCARD_LABEL_MIDI_4 = 42,
} odj_soundcard_meter_label_t;

inline constexpr int ODJ_SOUNDCARD_LABEL_COUNT = 43;

// The label's sprite; sprite 0 for a value outside the labels.
odj_ui_asset_t odj_meter_asset_for_label(int label);

// What ties a meter, the node's option page and the link menus together: the node, the mixer that
// was running when it was made, and the callbacks and choices that pass between them. Shared by
// counting: whoever makes one holds the first reference, every view that keeps it (a meter, an
// option page, a link menu) holds one of its own and lets it go with its view, so a page outlives
// the strip meter that opened it safely.
typedef struct odj_soundcard_node_config_context odj_soundcard_node_config_context_t;
typedef void (*odj_soundcard_node_config_cb)(odj_soundcard_node_config_context_t *context);
struct odj_soundcard_node_config_context {
    odj_soundcard_t *soundcard;
    odj_soundcard_node_t *node;
    odj_soundcard_node_config_cb main_view_cb;     // after an edit: the mixer strip rebuilds
    void *main_view_state;                         // the mixer panel's state
    odj_soundcard_node_config_cb options_view_cb;  // set by an option page before a link menu: the link change
    void *options_view_state;                      // the open option page's state; cleared when that page goes
    // Set with options_view_state by the open page (and cleared with it): marks that page for a
    // rebuild after a meter changed the node's gain, pan or mute. The meters sit below the panels
    // and cannot name the page's state, so the page tells them how.
    odj_soundcard_node_config_cb options_view_dirty_cb;
    bool node_selection_is_edit;  // the link menu replaces the link to `edit_name`
    int edit_name;                // odj_soundcard_node_name_t: the linked node replaced or offered for removal
    odj_soundcard_node_t *new_node_selection;     // chosen in the link menu, or NULL
    odj_soundcard_node_t *remove_node_selection;  // whose link is to be removed, or NULL
    int meter_status_counter;                     // not used
    int refs;                                     // references held; freed at 0
};

// A context with every field cleared but the two given, holding one reference; NULL when out of
// memory.
odj_soundcard_node_config_context_t *odj_soundcard_new_node_config_context(odj_soundcard_t *soundcard,
                                                                           odj_soundcard_node_t *node);
// One more reference (NULL passes through).
odj_soundcard_node_config_context_t *odj_soundcard_node_config_context_retain(
    odj_soundcard_node_config_context_t *context);
// Lets go of one reference; the last frees the context. NULL does nothing.
void odj_soundcard_node_config_context_release(odj_soundcard_node_config_context_t *context);
// Calls the context's callbacks, each skipped when unset.
void odj_soundcard_node_config_main_view_cb(odj_soundcard_node_config_context_t *context);
void odj_soundcard_node_config_options_view_cb(odj_soundcard_node_config_context_t *context);
// Marks the open option page for a rebuild; nothing while no page is open (options_view_state
// unset) or the page gave no callback.
void odj_soundcard_node_config_options_view_dirty(odj_soundcard_node_config_context_t *context);

// How a meter opens its node's option page (JOG release), given the meter's context: the panels
// install it; unset, the release only blocks the event.
typedef void (*odj_soundcard_meter_open_options_fn)(odj_soundcard_node_config_context_t *context);
void odj_soundcard_meter_set_open_options(odj_soundcard_meter_open_options_fn fn);

// The state of every meter view.
typedef struct {
    odj_menu_item_view_state_t item;  // first: a menu treats the meter as one of its items
    odj_soundcard_meter_label_t label;
    odj_soundcard_node_config_context_t *config_context;  // one reference held by the meter
    odj_view_t *meter_cover_l;                            // black covers over the unlit part of the level bars
    odj_view_t *meter_cover_r;
    odj_view_t *clock_bpm;
    odj_view_t *clock_dir;
    odj_view_t *clock_pulse;
    odj_view_t *cv_baseline;
    odj_view_t *cv_value;
    odj_view_t *fader;  // the gain fader, or NULL
    odj_view_t *mute_cover;
    odj_view_t *detail;        // the highlight marker, 7 wide while highlighted
    odj_view_t *label_view;    // the label's sprite
    bool show_detail;          // not used
    bool has_adjust;           // not used
    int32_t adjust_timer;      // not used
    odj_view_t *level_bar;     // mini meter: the louder channel's level
    odj_view_t *overload_bar;  // mini meter: lit while either channel overloads
} odj_soundcard_meter_state_t;

// The meter's state, or NULL for a view that is not a meter.
odj_soundcard_meter_state_t *odj_soundcard_meter_state(odj_view_t *view);

// Gives the meter its node: the meter takes over the caller's reference to the context (NULL
// clears it) and lets go of the one it had.
void odj_meter_view_set_config_context(odj_view_t *meter, odj_soundcard_node_config_context_t *context);
// The label of a node's meter (analog and USB ports by their stereo pairing); NULL gives the main
// bus's.
odj_soundcard_meter_label_t odj_meter_label_for_node(const odj_soundcard_node_t *node);
// Stores the meter's label and shows its sprite in the old one's place.
void odj_meter_view_set_label(odj_view_t *meter, odj_soundcard_meter_label_t label);

// ---- the meter kinds (each NULL when out of memory) -------------------------------------------------
// Vertical audio and USB meters, 15 x 55 (stereo) or 12 x 55 (mono): level bars, the mute sprite,
// the highlight marker, the label and (for every node but the analog outputs) the gain fader shown
// while highlighted. The encoders step the gain (JOG adjust 1, tone 1), the mute (tone 1 release)
// and a mono node's pan (tone 2); each step is blocked and marks the open option page. A JOG
// release opens the option page, blocked or not. A meter acts on its node only while the mixer it
// came from runs and still holds it.
odj_view_t *odj_new_audio_stereo_meter_view(odj_soundcard_node_t *node, odj_soundcard_meter_label_t label,
                                            bool show_detail);
odj_view_t *odj_new_audio_mono_meter_view(odj_soundcard_node_t *node, odj_soundcard_meter_label_t label,
                                          bool show_detail);
odj_view_t *odj_new_usb_stereo_meter_view(odj_soundcard_node_t *node, odj_soundcard_meter_label_t label,
                                          bool show_detail);
odj_view_t *odj_new_usb_mono_meter_view(odj_soundcard_node_t *node, odj_soundcard_meter_label_t label,
                                        bool show_detail);
// A node with nothing to show: the disconnected sprite and label; only a JOG release.
odj_view_t *odj_new_discon_stereo_meter_view(odj_soundcard_node_t *node, odj_soundcard_meter_label_t label,
                                             bool show_detail);
odj_view_t *odj_new_discon_mono_meter_view(odj_soundcard_node_t *node, odj_soundcard_meter_label_t label,
                                           bool show_detail);
// Clock: the transport's BPM, direction and pulse. CV: baseline and value by the signal type. MIDI:
// a black placeholder.
odj_view_t *odj_new_clock_meter_view(odj_soundcard_node_t *node, odj_soundcard_meter_label_t label, bool show_detail);
odj_view_t *odj_new_cv_meter_view(odj_soundcard_node_t *node, odj_soundcard_meter_label_t label, bool show_detail);
odj_view_t *odj_new_midi_meter_view(odj_soundcard_node_t *node, odj_soundcard_meter_label_t label, bool show_detail);
// The kind a node gets (NULL node: disconnected mono; an analog input feeding nothing:
// disconnected mono; USB ports by their stereo flag; clock, CV, MIDI; other audio nodes mono when
// the node is mono or `mono` asks for it); NULL for a node no meter shows.
odj_view_t *odj_soundcard_view_new_meter_for_node(odj_soundcard_node_t *node, odj_soundcard_meter_label_t label,
                                                  bool show_detail, bool mono);

// The recording bus's horizontal meter, 115 x 15, for the recording panel: both levels and the gain
// fader. It shows its context's node when given one, else the running mixer's Recording bus. A
// menu item of no input of its own: the panel that holds it handles the gain.
odj_view_t *odj_new_record_meter_view();
// The recording bus's horizontal mini meter, 28 x 11: the louder channel's level, an overload
// strip and the gain fader. NULL when out of memory.
odj_view_t *odj_new_record_mini_meter_view();
