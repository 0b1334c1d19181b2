// Control maps: the set of control ids that are active while a given screen is in front. When a
// view with a map comes to the front, the view stack activates that map, which replaces the whole
// active table. Together with the input map's candidate lists this decides what every gesture means
// on that screen.
#pragma once

#include <array>
#include <string_view>

#include "oxeldj/system/odj_error.h"

// A fixed underlying type: any int a caller passes is a value of the type, so the range check
// in odj_activate_control_map is well defined.
typedef enum : int {
    ODJ_CONTROL_MAP_NONE = 0,
    ODJ_CONTROL_MAP_MENU_BASE = 1,
    ODJ_CONTROL_MAP_MENU_DJ_ROOT = 2,
    ODJ_CONTROL_MAP_LOG = 3,
    ODJ_CONTROL_MAP_TEXT_INPUT = 4,
    ODJ_CONTROL_MAP_SDK_TEST = 5,
    ODJ_CONTROL_MAP_ASSIST_PANEL = 6,
    ODJ_CONTROL_MAP_DEBUG_PANEL = 7,
    ODJ_CONTROL_MAP_RECORDING_PANEL = 8,
    ODJ_CONTROL_MAP_SOUNDCARD_PANEL = 9,
    ODJ_CONTROL_MAP_SOUNDCARD_OPTIONS_PANEL = 10,
    ODJ_CONTROL_MAP_SETTINGS_PANEL = 11,
    ODJ_CONTROL_MAP_IMAGE_VIEWER = 12,
    ODJ_CONTROL_MAP_STATION_1_EDIT_SONG = 13,
    ODJ_CONTROL_MAP_STATION_1_EDIT_CUEPOINT = 14,
    ODJ_CONTROL_MAP_STATION_1_EDIT_BEATGRID = 15,
    ODJ_CONTROL_MAP_STATION_2_EDIT_SONG = 16,
    ODJ_CONTROL_MAP_STATION_2_EDIT_CUEPOINT = 17,
    ODJ_CONTROL_MAP_STATION_2_EDIT_BEATGRID = 18,
    ODJ_CONTROL_MAP_LIB_SONG_DEBUG = 19,
    ODJ_CONTROL_MAP_STATION_1_EMPTY = 20,
    ODJ_CONTROL_MAP_STATION_1_MOM_EQ = 21,
    ODJ_CONTROL_MAP_STATION_1_EQ = 22,
    ODJ_CONTROL_MAP_STATION_1_TRIM = 23,
    ODJ_CONTROL_MAP_STATION_1_LOOP = 24,
    ODJ_CONTROL_MAP_STATION_1_LOOP_ON = 25,
    ODJ_CONTROL_MAP_STATION_1_LOOP_OFF = 26,
    ODJ_CONTROL_MAP_STATION_1_SYNC = 27,
    ODJ_CONTROL_MAP_STATION_1_FILT = 28,
    ODJ_CONTROL_MAP_STATION_1_DELAY = 29,
    ODJ_CONTROL_MAP_STATION_2_EMPTY = 30,
    ODJ_CONTROL_MAP_STATION_2_MOM_EQ = 31,
    ODJ_CONTROL_MAP_STATION_2_EQ = 32,
    ODJ_CONTROL_MAP_STATION_2_TRIM = 33,
    ODJ_CONTROL_MAP_STATION_2_LOOP = 34,
    ODJ_CONTROL_MAP_STATION_2_LOOP_ON = 35,
    ODJ_CONTROL_MAP_STATION_2_LOOP_OFF = 36,
    ODJ_CONTROL_MAP_STATION_2_SYNC = 37,
    ODJ_CONTROL_MAP_STATION_2_FILT = 38,
    ODJ_CONTROL_MAP_STATION_2_DELAY = 39,
    ODJ_CONTROL_MAP_STATION_EXT_MOM_EQ = 40,
    ODJ_CONTROL_MAP_STATION_EXT_EQ = 41,
    ODJ_CONTROL_MAP_STATION_EXT_TRIM = 42,
    ODJ_CONTROL_MAP_STATION_EXT_LOOP = 43,
    ODJ_CONTROL_MAP_STATION_EXT_LOOP_ON = 44,
    ODJ_CONTROL_MAP_STATION_EXT_LOOP_OFF = 45,
    ODJ_CONTROL_MAP_STATION_EXT_SYNC = 46,
    ODJ_CONTROL_MAP_STATION_EXT_FILT = 47,
    ODJ_CONTROL_MAP_STATION_EXT_DELAY = 48,
    ODJ_CONTROL_MAP_COUNT = 49,
} odj_control_map_id_t;

// The name printed when a map is activated.
inline constexpr std::array<std::string_view, ODJ_CONTROL_MAP_COUNT> odj_control_map_names = {"None",
                                                                                              "Menu Base",
                                                                                              "Menu DJ Root",
                                                                                              "Log View",
                                                                                              "Text Input",
                                                                                              "SDK Test",
                                                                                              "Assist Panel",
                                                                                              "Debug Panel",
                                                                                              "Recording Panel",
                                                                                              "Soundcard Panel",
                                                                                              "Soundcard Options Panel",
                                                                                              "Settings Panel",
                                                                                              "Image Viewer",
                                                                                              "Edit Song Deck 1",
                                                                                              "Edit Cuepoint Deck 1",
                                                                                              "Edit Beatgrid Deck 1",
                                                                                              "Edit Song Deck 2",
                                                                                              "Edit Cuepoint Deck 2",
                                                                                              "Edit Beatgrid Deck 2",
                                                                                              "Lib Edit Song Debug",
                                                                                              "Deck 1 Empty",
                                                                                              "Deck 1 Mom. EQ",
                                                                                              "Deck 1 EQ",
                                                                                              "Deck 1 Trim",
                                                                                              "Deck 1 Loop",
                                                                                              "Deck 1 Loop On",
                                                                                              "Deck 1 Loop Off",
                                                                                              "Deck 1 Sync",
                                                                                              "Deck 1 Filter",
                                                                                              "Deck 1 Delay",
                                                                                              "Deck 2 Empty",
                                                                                              "Deck 2 Mom. EQ",
                                                                                              "Deck 2 EQ",
                                                                                              "Deck 2 Trim",
                                                                                              "Deck 2 Loop",
                                                                                              "Deck 2 Loop On",
                                                                                              "Deck 2 Loop Off",
                                                                                              "Deck 2 Sync",
                                                                                              "Deck 2 Filter",
                                                                                              "Deck 2 Delay",
                                                                                              "Deck Ext Mom. EQ",
                                                                                              "Deck Ext EQ",
                                                                                              "Deck Ext Trim",
                                                                                              "Deck Ext Loop",
                                                                                              "Deck Ext Loop On",
                                                                                              "Deck Ext Loop Off",
                                                                                              "Deck Ext Sync",
                                                                                              "Deck Ext Filter",
                                                                                              "Deck Ext Delay"};
static_assert(odj_control_map_names[ODJ_CONTROL_MAP_IMAGE_VIEWER] == "Image Viewer");
static_assert(odj_control_map_names[ODJ_CONTROL_MAP_STATION_EXT_DELAY] == "Deck Ext Delay");

// Replaces the whole active table with the map's ids plus the ids of the active special handlers,
// in one step: the control thread never sees a moment with neither table in place. Logs
// "Map: <name>" (the earlier generation prints "odj_activate_control_map: <name>" instead) and
// tells the registered map listener (the deck manager) which map is in front.
// A map id outside 0 to 48 is refused with ODJ_ERROR_BAD_COMMAND and changes nothing.
[[nodiscard]] odj_error_type_t odj_activate_control_map(odj_control_map_id_t map);
// The map activated last (ODJ_CONTROL_MAP_NONE before any): what a screen that takes the controls
// for a while gives back when it goes.
odj_control_map_id_t odj_active_control_map();

// Any thread: asks for `map` to be activated on the UI thread at its next frame; a later request
// replaces one not yet applied. Lock-free, no output: a deck's real-time thread switches a page's
// map this way, and the UI thread stays the only one that replaces the active table.
void odj_request_control_map(odj_control_map_id_t map);
// UI thread, once a frame: activates the map last requested, if any; true when one was.
bool odj_apply_requested_control_map();

// The deck manager registers odj_deck_manager_set_recent_playback_station_for_map here; it is
// called on every map change.
typedef void (*odj_control_map_listener_t)(odj_control_map_id_t map);
void odj_control_set_map_listener(odj_control_map_listener_t listener);
