// Control maps: which control ids are active while a given screen is in front.
#include "oxeldj/controls/odj_control_map.h"

#include <atomic>
#include <initializer_list>
#include <iterator>

#include "controls/odj_controls_state.h"
#include "odj_control_table.h"
#include "oxeldj/controls/odj_controls.h"
#include "oxeldj/system/odj_generation_profile.h"
#include "oxeldj/system/odj_log.h"
#include "oxeldj/system/odj_rt_print.h"

namespace {

// A run of consecutive ids; only ids by name make one, so the table below reads by eye.
struct id_range_t {
    constexpr id_range_t() = default;  // the unused slots of a row
    // Deliberately not explicit: it lets a bare id stand in a row as a run of one, next to the
    // longer runs written with R.
    constexpr id_range_t(odj_control_id_t id) : first(int16_t(id)), last(int16_t(id)) {}
    constexpr id_range_t(odj_control_id_t from, odj_control_id_t to) : first(int16_t(from)), last(int16_t(to)) {}
    // Both ends are inclusive. An unused slot therefore reads as a run holding id 0, which is why
    // loops over a row must stop at count and why 0 is not accepted as a real id below.
    int16_t first = 0, last = 0;
};

// Capacity of each row, counted in ranges and not in ids. The Deck 1 Loop row takes 23: 16 from
// STATION_1_PAGE and 7 of its own. A longer list would make make_row write past the array, which
// is not a constant expression, so the build stops until this is raised.
inline constexpr int MAX_RANGES = 25;

// One map as a set of id runs. The set is the union of the first count ranges: their order has no
// meaning, an overlap is harmless, and a count of 0 is a map that activates nothing.
struct map_row_t {
    std::array<id_range_t, MAX_RANGES> ranges;
    int count;
};

// Copies the list into a fixed-size row so that the whole table can be a compile-time constant.
// The count comes from the list itself, so adding an id to a row needs no second edit.
constexpr map_row_t make_row(std::initializer_list<id_range_t> ranges) {
    map_row_t row{{}, int(ranges.size())};
    int i = 0;
    for (id_range_t r : ranges) row.ranges[i++] = r;
    return row;
}
// The braces turn the arguments into an initializer list, where each bare id converts to a range.
// With no arguments the list is empty and the row gets count 0, which is how the empty maps below
// are written.
#define ODJ_MAP_ROW(...) make_row({__VA_ARGS__})
// A run takes in each id the enum places between its two ends. An id inserted there later becomes
// active in all maps that use the run, so check the runs around it before adding one. These helper
// macros are undefined again after the table.
#define R(first, last) \
    id_range_t { first, last }
// The three widget toggles (debug, performance, log) that every non-empty map activates.
#define W R(ODJ_UI_CONTROL_TOGGLE_DEBUG_WIDGET, ODJ_UI_CONTROL_TOGGLE_LOG_WIDGET)
// What every page of station 1 but the empty and the momentary EQ ones activates: the mixer, the
// station's transport, cues and first eight hot cues, and the UI keys all those pages share.
#define STATION_1_PAGE                                                                              \
    W, ODJ_UI_CONTROL_JOG_RELEASE_0, ODJ_UI_CONTROL_NAV_RELEASE_0, ODJ_UI_CONTROL_FN_1_RELEASE_0,   \
        ODJ_UI_CONTROL_FN_1_RELEASE_2, ODJ_UI_CONTROL_FN_2_RELEASE_0, ODJ_UI_CONTROL_FN_3_PRESS_0,  \
        ODJ_UI_CONTROL_TOGGLE_PANEL, R(ODJ_DECK_CONTROL_LR_VOL, ODJ_DECK_CONTROL_TOGGLE_RECORD),    \
        ODJ_DECK_1_CONTROL_FADE, ODJ_DECK_1_CONTROL_SCRUB,                                          \
        R(ODJ_DECK_1_CONTROL_SCRUB_ALT_1, ODJ_DECK_1_CONTROL_TEMPO), ODJ_DECK_1_CONTROL_PLAY_PAUSE, \
        R(ODJ_DECK_1_CONTROL_CUE_START, ODJ_DECK_1_CONTROL_CUE_NEXT),                               \
        R(ODJ_DECK_1_CONTROL_HOTCUE_0, ODJ_DECK_1_CONTROL_HOTCUE_7), ODJ_DECK_2_CONTROL_FADE
// The same for station 2.
#define STATION_2_PAGE                                                                               \
    W, ODJ_UI_CONTROL_JOG_RELEASE_0, ODJ_UI_CONTROL_NAV_RELEASE_0, ODJ_UI_CONTROL_FN_1_PRESS_0,      \
        ODJ_UI_CONTROL_FN_2_RELEASE_0, ODJ_UI_CONTROL_FN_3_RELEASE_0, ODJ_UI_CONTROL_FN_3_RELEASE_2, \
        ODJ_UI_CONTROL_TOGGLE_PANEL, R(ODJ_DECK_CONTROL_LR_VOL, ODJ_DECK_CONTROL_TOGGLE_RECORD),     \
        ODJ_DECK_1_CONTROL_FADE, ODJ_DECK_2_CONTROL_FADE, ODJ_DECK_2_CONTROL_SCRUB,                  \
        R(ODJ_DECK_2_CONTROL_SCRUB_ALT_1, ODJ_DECK_2_CONTROL_TEMPO), ODJ_DECK_2_CONTROL_PLAY_PAUSE,  \
        R(ODJ_DECK_2_CONTROL_CUE_START, ODJ_DECK_2_CONTROL_CUE_NEXT),                                \
        R(ODJ_DECK_2_CONTROL_HOTCUE_0, ODJ_DECK_2_CONTROL_HOTCUE_7)
// The same for the external station, which the transport's scrub, tempo and play drive.
#define STATION_EXT_PAGE                                                                                              \
    W, ODJ_UI_CONTROL_JOG_RELEASE_0, ODJ_UI_CONTROL_NAV_RELEASE_0, ODJ_UI_CONTROL_FN_1_RELEASE_0,                     \
        ODJ_UI_CONTROL_FN_1_RELEASE_2, ODJ_UI_CONTROL_FN_2_RELEASE_0, ODJ_UI_CONTROL_FN_2_RELEASE_2,                  \
        ODJ_UI_CONTROL_FN_3_RELEASE_0, ODJ_UI_CONTROL_TOGGLE_PANEL,                                                   \
        R(ODJ_DECK_CONTROL_LR_VOL, ODJ_DECK_CONTROL_TOGGLE_RECORD), ODJ_DECK_1_CONTROL_FADE, ODJ_DECK_2_CONTROL_FADE, \
        ODJ_DECK_XPORT_CONTROL_SCRUB, ODJ_DECK_XPORT_CONTROL_TEMPO, ODJ_DECK_XPORT_CONTROL_PLAY_PAUSE

// The panels paged with FN 1 and FN 3 (assist, debug, recording, settings) share one map.
constexpr map_row_t kPanelPage = ODJ_MAP_ROW(
    W, ODJ_UI_CONTROL_JOG_ADJUST_0, ODJ_UI_CONTROL_JOG_RELEASE_0, ODJ_UI_CONTROL_TONE_1_ADJUST_0,
    ODJ_UI_CONTROL_TONE_2_ADJUST_0, ODJ_UI_CONTROL_TONE_3_ADJUST_0, ODJ_UI_CONTROL_NAV_RELEASE_0,
    ODJ_UI_CONTROL_FN_1_PRESS_1, ODJ_UI_CONTROL_FN_2_PRESS_1, ODJ_UI_CONTROL_FN_3_PRESS_1, ODJ_UI_CONTROL_TOGGLE_PANEL,
    ODJ_UI_CONTROL_NEXT_PANEL, ODJ_UI_CONTROL_PREV_PANEL, ODJ_DECK_CONTROL_LR_VOL, ODJ_DECK_CONTROL_CUE_VOL,
    ODJ_DECK_CONTROL_XFADE, ODJ_DECK_1_CONTROL_FADE, ODJ_DECK_2_CONTROL_FADE);
// Editing a station's cue points and editing its beat grid take the same gestures: these keys,
// plus the station's scrub, play and cue ids.
#define EDIT_MARKS_KEYS                                                                                    \
    W, ODJ_UI_CONTROL_JOG_ADJUST_1, ODJ_UI_CONTROL_JOG_ADJUST_2, ODJ_UI_CONTROL_JOG_PRESS_0,               \
        ODJ_UI_CONTROL_JOG_RELEASE_0, R(ODJ_UI_CONTROL_TONE_1_ADJUST_0, ODJ_UI_CONTROL_TONE_1_PRESS_0),    \
        ODJ_UI_CONTROL_TONE_1_RELEASE_0, R(ODJ_UI_CONTROL_TONE_2_ADJUST_0, ODJ_UI_CONTROL_TONE_2_PRESS_0), \
        ODJ_UI_CONTROL_TONE_2_RELEASE_0, R(ODJ_UI_CONTROL_TONE_3_ADJUST_0, ODJ_UI_CONTROL_TONE_3_PRESS_0), \
        ODJ_UI_CONTROL_TONE_3_RELEASE_0, ODJ_UI_CONTROL_NAV_RELEASE_0, ODJ_UI_CONTROL_TOGGLE_PANEL,        \
        ODJ_DECK_CONTROL_LR_VOL, ODJ_DECK_CONTROL_CUE_VOL, ODJ_DECK_CONTROL_TOGGLE_RECORD
// Serves both the cue point and the beat grid map of deck 1, so a change here reaches both
// screens. It leaves out ODJ_UI_CONTROL_JOG_ADJUST_0, which activation adds only for the profile
// that needs it; see kEarlierExtras.
constexpr map_row_t kStation1EditMarks =
    ODJ_MAP_ROW(EDIT_MARKS_KEYS, ODJ_DECK_1_CONTROL_SCRUB, ODJ_DECK_1_CONTROL_SCRUB_ALT_1,
                ODJ_DECK_1_CONTROL_PLAY_PAUSE, ODJ_DECK_1_CONTROL_CUE_START, ODJ_DECK_1_CONTROL_CUE_END);
// The deck 2 counterpart of kStation1EditMarks, again shared by two maps. The common keys come
// from EDIT_MARKS_KEYS, and only the five deck ids differ, so a new key for both decks belongs in
// the macro.
constexpr map_row_t kStation2EditMarks =
    ODJ_MAP_ROW(EDIT_MARKS_KEYS, ODJ_DECK_2_CONTROL_SCRUB, ODJ_DECK_2_CONTROL_SCRUB_ALT_1,
                ODJ_DECK_2_CONTROL_PLAY_PAUSE, ODJ_DECK_2_CONTROL_CUE_START, ODJ_DECK_2_CONTROL_CUE_END);
#undef EDIT_MARKS_KEYS

// Indexed directly by map id, so a row's position is its identity and the numbers in the comments
// are only a reading aid. Empty rows such as 29, 39 and 43 to 45 hold their place: removing one
// would shift all later maps onto the wrong screen. A new map goes in at the position of its id in
// the enum.
constexpr map_row_t maps[] = {
    /*  0 None */ ODJ_MAP_ROW(),
    /*  1 Menu Base */
    ODJ_MAP_ROW(W, R(ODJ_UI_CONTROL_JOG_ADJUST_0, ODJ_UI_CONTROL_JOG_ADJUST_2), ODJ_UI_CONTROL_JOG_PRESS_2,
                ODJ_UI_CONTROL_JOG_RELEASE_0, ODJ_UI_CONTROL_NAV_RELEASE_0, ODJ_UI_CONTROL_FN_1_PRESS_1,
                ODJ_UI_CONTROL_FN_2_PRESS_1, ODJ_UI_CONTROL_FN_3_PRESS_1, ODJ_UI_CONTROL_TOGGLE_PANEL,
                ODJ_DECK_CONTROL_LR_VOL),
    /*  2 Menu DJ Root */
    ODJ_MAP_ROW(W, R(ODJ_UI_CONTROL_JOG_ADJUST_0, ODJ_UI_CONTROL_JOG_ADJUST_2), ODJ_UI_CONTROL_JOG_RELEASE_0,
                ODJ_UI_CONTROL_NAV_RELEASE_0, ODJ_UI_CONTROL_FN_1_RELEASE_0, ODJ_UI_CONTROL_FN_2_RELEASE_0,
                ODJ_UI_CONTROL_FN_3_RELEASE_0, ODJ_UI_CONTROL_TOGGLE_PANEL, ODJ_DECK_CONTROL_LR_VOL),
    /*  3 Log View */
    ODJ_MAP_ROW(W, ODJ_UI_CONTROL_JOG_ADJUST_0, ODJ_UI_CONTROL_JOG_PRESS_2, ODJ_UI_CONTROL_JOG_RELEASE_0,
                ODJ_UI_CONTROL_TONE_1_ADJUST_0, ODJ_UI_CONTROL_TONE_2_ADJUST_0, ODJ_UI_CONTROL_TONE_3_ADJUST_0,
                ODJ_UI_CONTROL_NAV_RELEASE_0, ODJ_UI_CONTROL_TOGGLE_PANEL, ODJ_DECK_CONTROL_LR_VOL),
    /*  4 Text Input */
    ODJ_MAP_ROW(W, ODJ_UI_CONTROL_JOG_ADJUST_0, ODJ_UI_CONTROL_JOG_RELEASE_0, ODJ_UI_CONTROL_TONE_1_ADJUST_0,
                ODJ_UI_CONTROL_TONE_1_RELEASE_0, ODJ_UI_CONTROL_TONE_2_ADJUST_0, ODJ_UI_CONTROL_TONE_2_RELEASE_0,
                ODJ_UI_CONTROL_TONE_3_ADJUST_0, ODJ_UI_CONTROL_TONE_3_RELEASE_0, ODJ_UI_CONTROL_NAV_RELEASE_0,
                ODJ_UI_CONTROL_FN_1_PRESS_0, ODJ_UI_CONTROL_FN_1_RELEASE_0, ODJ_UI_CONTROL_FN_2_PRESS_0,
                ODJ_UI_CONTROL_FN_2_RELEASE_0, ODJ_UI_CONTROL_FN_3_PRESS_0, ODJ_UI_CONTROL_FN_3_RELEASE_0,
                ODJ_UI_CONTROL_TOGGLE_PANEL, ODJ_DECK_CONTROL_LR_VOL),
    /*  5 SDK Test */
    ODJ_MAP_ROW(W, ODJ_UI_CONTROL_NAV_RELEASE_0, ODJ_UI_CONTROL_FN_1_RELEASE_0, ODJ_UI_CONTROL_FN_2_RELEASE_0,
                ODJ_UI_CONTROL_FN_3_RELEASE_0, ODJ_DECK_CONTROL_LR_VOL, ODJ_DECK_1_CONTROL_SCRUB,
                ODJ_DECK_1_CONTROL_PLAY_PAUSE, ODJ_DECK_1_CONTROL_CUE_START, ODJ_DECK_1_CONTROL_CUE_END),
    /*  6 Assist Panel */ kPanelPage,
    /*  7 Debug Panel */ kPanelPage,
    /*  8 Recording Panel */ kPanelPage,
    /*  9 Soundcard Panel */
    ODJ_MAP_ROW(W, ODJ_UI_CONTROL_JOG_ADJUST_0, ODJ_UI_CONTROL_JOG_ADJUST_1, ODJ_UI_CONTROL_JOG_RELEASE_0,
                ODJ_UI_CONTROL_TONE_1_ADJUST_0, ODJ_UI_CONTROL_TONE_1_RELEASE_0, ODJ_UI_CONTROL_TONE_2_ADJUST_0,
                ODJ_UI_CONTROL_NAV_RELEASE_0, ODJ_UI_CONTROL_FN_1_PRESS_1, ODJ_UI_CONTROL_FN_1_RELEASE_0,
                ODJ_UI_CONTROL_FN_2_PRESS_1, ODJ_UI_CONTROL_FN_2_RELEASE_0, ODJ_UI_CONTROL_FN_3_PRESS_1,
                ODJ_UI_CONTROL_FN_3_RELEASE_0, ODJ_UI_CONTROL_TOGGLE_PANEL, ODJ_UI_CONTROL_NEXT_PANEL,
                ODJ_UI_CONTROL_PREV_PANEL, ODJ_DECK_CONTROL_LR_VOL, ODJ_DECK_CONTROL_CUE_VOL, ODJ_DECK_CONTROL_XFADE,
                ODJ_DECK_1_CONTROL_FADE, ODJ_DECK_2_CONTROL_FADE),
    /* 10 Soundcard Options Panel */
    ODJ_MAP_ROW(W, ODJ_UI_CONTROL_JOG_ADJUST_0, ODJ_UI_CONTROL_JOG_ADJUST_1, ODJ_UI_CONTROL_JOG_RELEASE_0,
                ODJ_UI_CONTROL_TONE_1_ADJUST_0, ODJ_UI_CONTROL_TONE_1_RELEASE_0, ODJ_UI_CONTROL_TONE_2_ADJUST_0,
                ODJ_UI_CONTROL_NAV_RELEASE_0, ODJ_UI_CONTROL_FN_1_PRESS_1, ODJ_UI_CONTROL_FN_1_RELEASE_0,
                ODJ_UI_CONTROL_FN_2_PRESS_1, ODJ_UI_CONTROL_FN_2_RELEASE_0, ODJ_UI_CONTROL_FN_3_PRESS_1,
                ODJ_UI_CONTROL_FN_3_RELEASE_0, ODJ_DECK_CONTROL_LR_VOL, ODJ_DECK_CONTROL_CUE_VOL,
                ODJ_DECK_CONTROL_XFADE, ODJ_DECK_1_CONTROL_FADE, ODJ_DECK_2_CONTROL_FADE),
    /* 11 Settings Panel */ kPanelPage,
    /* 12 Image Viewer */
    ODJ_MAP_ROW(W, ODJ_UI_CONTROL_JOG_ADJUST_0, ODJ_UI_CONTROL_NAV_RELEASE_0, ODJ_UI_CONTROL_FN_1_RELEASE_0,
                ODJ_UI_CONTROL_FN_2_RELEASE_0, ODJ_UI_CONTROL_FN_3_RELEASE_0),
    /* 13 Edit Song Deck 1 */
    ODJ_MAP_ROW(W, ODJ_UI_CONTROL_JOG_ADJUST_0, ODJ_UI_CONTROL_JOG_RELEASE_0, ODJ_UI_CONTROL_TONE_1_ADJUST_0,
                ODJ_UI_CONTROL_TONE_1_RELEASE_0, ODJ_UI_CONTROL_TONE_2_ADJUST_0, ODJ_UI_CONTROL_TONE_2_RELEASE_0,
                ODJ_UI_CONTROL_TONE_3_ADJUST_0, ODJ_UI_CONTROL_TONE_3_RELEASE_0, ODJ_UI_CONTROL_NAV_RELEASE_0,
                ODJ_UI_CONTROL_FN_1_PRESS_0, ODJ_UI_CONTROL_FN_1_PRESS_1, ODJ_UI_CONTROL_FN_1_RELEASE_2,
                ODJ_UI_CONTROL_FN_2_PRESS_0, ODJ_UI_CONTROL_FN_3_PRESS_0, ODJ_UI_CONTROL_TOGGLE_PANEL,
                ODJ_DECK_CONTROL_LR_VOL, ODJ_DECK_1_CONTROL_PLAY_PAUSE, ODJ_DECK_1_CONTROL_CUE_START,
                ODJ_DECK_1_CONTROL_CUE_END),
    /* 14 Edit Cuepoint Deck 1 */ kStation1EditMarks,
    /* 15 Edit Beatgrid Deck 1 */ kStation1EditMarks,
    /* 16 Edit Song Deck 2 */
    ODJ_MAP_ROW(W, ODJ_UI_CONTROL_JOG_ADJUST_0, ODJ_UI_CONTROL_JOG_RELEASE_0, ODJ_UI_CONTROL_TONE_1_ADJUST_0,
                ODJ_UI_CONTROL_TONE_1_RELEASE_0, ODJ_UI_CONTROL_TONE_2_ADJUST_0, ODJ_UI_CONTROL_TONE_2_RELEASE_0,
                ODJ_UI_CONTROL_TONE_3_ADJUST_0, ODJ_UI_CONTROL_TONE_3_RELEASE_0, ODJ_UI_CONTROL_NAV_RELEASE_0,
                ODJ_UI_CONTROL_FN_1_PRESS_0, ODJ_UI_CONTROL_FN_1_PRESS_1, ODJ_UI_CONTROL_FN_1_RELEASE_2,
                ODJ_UI_CONTROL_FN_2_PRESS_0, ODJ_UI_CONTROL_FN_3_PRESS_0, ODJ_UI_CONTROL_TOGGLE_PANEL,
                ODJ_DECK_CONTROL_LR_VOL, ODJ_DECK_2_CONTROL_PLAY_PAUSE, ODJ_DECK_2_CONTROL_CUE_START,
                ODJ_DECK_2_CONTROL_CUE_END),
    /* 17 Edit Cuepoint Deck 2 */ kStation2EditMarks,
    /* 18 Edit Beatgrid Deck 2 */ kStation2EditMarks,
    /* 19 Lib Edit Song Debug */
    ODJ_MAP_ROW(W, ODJ_UI_CONTROL_JOG_PRESS_0, ODJ_UI_CONTROL_JOG_RELEASE_0, ODJ_UI_CONTROL_TONE_1_ADJUST_1,
                ODJ_UI_CONTROL_TONE_1_ADJUST_2, ODJ_UI_CONTROL_TONE_1_RELEASE_0, ODJ_UI_CONTROL_TONE_2_ADJUST_1,
                ODJ_UI_CONTROL_TONE_2_ADJUST_2, ODJ_UI_CONTROL_TONE_2_RELEASE_0, ODJ_UI_CONTROL_TONE_3_ADJUST_1,
                ODJ_UI_CONTROL_TONE_3_ADJUST_2, ODJ_UI_CONTROL_TONE_3_RELEASE_0, ODJ_UI_CONTROL_NAV_RELEASE_0,
                ODJ_UI_CONTROL_TOGGLE_PANEL, ODJ_DECK_CONTROL_LR_VOL, ODJ_DECK_CONTROL_CUE_VOL,
                ODJ_DECK_1_CONTROL_LOOP_START, ODJ_DECK_1_CONTROL_LOOP_LENGTH, ODJ_DECK_1_CONTROL_SKIP,
                ODJ_DECK_1_CONTROL_SCRUB, ODJ_DECK_1_CONTROL_PLAY_PAUSE, ODJ_DECK_1_CONTROL_CUE_START,
                ODJ_DECK_1_CONTROL_CUE_END),
    /* 20 Deck 1 Empty */
    ODJ_MAP_ROW(W, ODJ_UI_CONTROL_JOG_ADJUST_0, ODJ_UI_CONTROL_JOG_RELEASE_0, ODJ_UI_CONTROL_NAV_RELEASE_0,
                ODJ_UI_CONTROL_FN_1_RELEASE_2, ODJ_UI_CONTROL_FN_2_RELEASE_0, ODJ_UI_CONTROL_FN_3_PRESS_0,
                ODJ_UI_CONTROL_TOGGLE_PANEL, R(ODJ_DECK_CONTROL_LR_VOL, ODJ_DECK_CONTROL_TOGGLE_RECORD),
                ODJ_DECK_1_CONTROL_FADE, ODJ_DECK_1_CONTROL_TEMPO, ODJ_DECK_2_CONTROL_FADE),
    /* 21 Deck 1 Mom. EQ */
    ODJ_MAP_ROW(W, ODJ_UI_CONTROL_FN_1_RELEASE_0, ODJ_UI_CONTROL_FN_1_RELEASE_1, ODJ_UI_CONTROL_TOGGLE_PANEL,
                R(ODJ_DECK_CONTROL_LR_VOL, ODJ_DECK_CONTROL_XFADE), ODJ_DECK_1_2_BASS_SWAP, ODJ_DECK_1_CONTROL_FADE,
                R(ODJ_DECK_1_CONTROL_EQ_LO, ODJ_DECK_1_CONTROL_FILTER_0), ODJ_DECK_1_CONTROL_SCRUB,
                ODJ_DECK_1_CONTROL_TEMPO, ODJ_DECK_1_CONTROL_PLAY_PAUSE,
                R(ODJ_DECK_1_CONTROL_CUE_START, ODJ_DECK_1_CONTROL_CUE_NEXT), ODJ_DECK_2_CONTROL_FADE),
    /* 22 Deck 1 EQ */
    ODJ_MAP_ROW(STATION_1_PAGE, ODJ_DECK_1_2_BASS_SWAP, R(ODJ_DECK_1_CONTROL_EQ_LO, ODJ_DECK_1_CONTROL_EQ_HI)),
    /* 23 Deck 1 Trim */
    ODJ_MAP_ROW(STATION_1_PAGE, ODJ_DECK_1_CONTROL_TRIM,
                R(ODJ_DECK_1_CONTROL_PFL_TRIM, ODJ_DECK_1_CONTROL_PFL_TOGGLE_MUTE)),
    /* 24 Deck 1 Loop */
    ODJ_MAP_ROW(STATION_1_PAGE, ODJ_UI_CONTROL_TONE_2_RELEASE_0, ODJ_DECK_1_CONTROL_LOOP_TOGGLE,
                ODJ_DECK_1_CONTROL_LOOP_START, R(ODJ_DECK_1_CONTROL_LOOP_END, ODJ_DECK_1_CONTROL_LOOP_LENGTH),
                ODJ_DECK_1_CONTROL_LOOP_RESET_TO_START, ODJ_DECK_1_CONTROL_SKIP,
                R(ODJ_DECK_1_CONTROL_SKIP_LENGTH, ODJ_DECK_1_CONTROL_SKIP_RESET_TO_ORIGIN)),
    /* 25 Deck 1 Loop On */
    ODJ_MAP_ROW(STATION_1_PAGE, ODJ_UI_CONTROL_TONE_2_RELEASE_0, ODJ_DECK_1_CONTROL_LOOP_TOGGLE,
                R(ODJ_DECK_1_CONTROL_LOOP_START, ODJ_DECK_1_CONTROL_LOOP_START_ALT),
                R(ODJ_DECK_1_CONTROL_LOOP_LENGTH, ODJ_DECK_1_CONTROL_QUANT_TOGGLE), ODJ_DECK_1_CONTROL_SKIP,
                ODJ_DECK_1_CONTROL_SKIP_LENGTH, ODJ_DECK_1_CONTROL_CUE_SET),
    /* 26 Deck 1 Loop Off */
    ODJ_MAP_ROW(STATION_1_PAGE, ODJ_UI_CONTROL_TONE_2_RELEASE_0, ODJ_DECK_1_CONTROL_LOOP_TOGGLE,
                R(ODJ_DECK_1_CONTROL_LOOP_LENGTH, ODJ_DECK_1_CONTROL_LOOP_LENGTH_ALT), ODJ_DECK_1_CONTROL_QUANT_TOGGLE,
                R(ODJ_DECK_1_CONTROL_SKIP, ODJ_DECK_1_CONTROL_SKIP_RESET_TO_ORIGIN), ODJ_DECK_1_CONTROL_CUE_SET),
    /* 27 Deck 1 Sync */ ODJ_MAP_ROW(STATION_1_PAGE, ODJ_DECK_CONTROL_SYNC_TOGGLE, ODJ_DECK_1_CONTROL_SYNC_MULT),
    /* 28 Deck 1 Filter */ ODJ_MAP_ROW(STATION_1_PAGE, R(ODJ_DECK_1_CONTROL_FILTER_0, ODJ_DECK_1_CONTROL_FILTER_RESET)),
    /* 29 Deck 1 Delay */ ODJ_MAP_ROW(),
    /* 30 Deck 2 Empty */
    ODJ_MAP_ROW(W, ODJ_UI_CONTROL_JOG_ADJUST_0, ODJ_UI_CONTROL_JOG_RELEASE_0, ODJ_UI_CONTROL_NAV_RELEASE_0,
                ODJ_UI_CONTROL_FN_1_PRESS_0, ODJ_UI_CONTROL_FN_1_RELEASE_2, ODJ_UI_CONTROL_FN_2_RELEASE_0,
                ODJ_UI_CONTROL_TOGGLE_PANEL, R(ODJ_DECK_CONTROL_LR_VOL, ODJ_DECK_CONTROL_TOGGLE_RECORD),
                ODJ_DECK_1_CONTROL_FADE, ODJ_DECK_2_CONTROL_FADE, ODJ_DECK_2_CONTROL_TEMPO),
    /* 31 Deck 2 Mom. EQ */
    ODJ_MAP_ROW(W, ODJ_UI_CONTROL_FN_3_RELEASE_0, ODJ_UI_CONTROL_FN_3_RELEASE_1, ODJ_UI_CONTROL_TOGGLE_PANEL,
                R(ODJ_DECK_CONTROL_LR_VOL, ODJ_DECK_CONTROL_XFADE), ODJ_DECK_1_2_BASS_SWAP, ODJ_DECK_1_CONTROL_FADE,
                ODJ_DECK_2_CONTROL_FADE, R(ODJ_DECK_2_CONTROL_EQ_LO, ODJ_DECK_2_CONTROL_FILTER_0),
                ODJ_DECK_2_CONTROL_SCRUB, ODJ_DECK_2_CONTROL_TEMPO, ODJ_DECK_2_CONTROL_PLAY_PAUSE,
                R(ODJ_DECK_2_CONTROL_CUE_START, ODJ_DECK_2_CONTROL_CUE_NEXT)),
    /* 32 Deck 2 EQ */
    ODJ_MAP_ROW(STATION_2_PAGE, ODJ_DECK_1_2_BASS_SWAP, R(ODJ_DECK_2_CONTROL_EQ_LO, ODJ_DECK_2_CONTROL_FILTER_0)),
    /* 33 Deck 2 Trim */
    ODJ_MAP_ROW(STATION_2_PAGE, ODJ_DECK_2_CONTROL_TRIM,
                R(ODJ_DECK_2_CONTROL_PFL_TRIM, ODJ_DECK_2_CONTROL_PFL_TOGGLE_MUTE)),
    /* 34 Deck 2 Loop */
    ODJ_MAP_ROW(STATION_2_PAGE, ODJ_DECK_2_CONTROL_LOOP_TOGGLE,
                R(ODJ_DECK_2_CONTROL_LOOP_START, ODJ_DECK_2_CONTROL_LOOP_LENGTH),
                ODJ_DECK_2_CONTROL_LOOP_RESET_TO_START, ODJ_DECK_2_CONTROL_SKIP,
                R(ODJ_DECK_2_CONTROL_SKIP_LENGTH, ODJ_DECK_2_CONTROL_SKIP_RESET_TO_ORIGIN)),
    /* 35 Deck 2 Loop On */
    ODJ_MAP_ROW(STATION_2_PAGE, ODJ_DECK_2_CONTROL_LOOP_TOGGLE,
                R(ODJ_DECK_2_CONTROL_LOOP_START, ODJ_DECK_2_CONTROL_LOOP_START_ALT),
                R(ODJ_DECK_2_CONTROL_LOOP_LENGTH, ODJ_DECK_2_CONTROL_QUANT_TOGGLE), ODJ_DECK_2_CONTROL_SKIP,
                ODJ_DECK_2_CONTROL_SKIP_LENGTH),
    /* 36 Deck 2 Loop Off */
    ODJ_MAP_ROW(STATION_2_PAGE, ODJ_DECK_2_CONTROL_LOOP_TOGGLE,
                R(ODJ_DECK_2_CONTROL_LOOP_LENGTH, ODJ_DECK_2_CONTROL_QUANT_TOGGLE),
                R(ODJ_DECK_2_CONTROL_SKIP, ODJ_DECK_2_CONTROL_SKIP_RESET_TO_ORIGIN)),
    /* 37 Deck 2 Sync */ ODJ_MAP_ROW(STATION_2_PAGE, ODJ_DECK_CONTROL_SYNC_TOGGLE, ODJ_DECK_2_CONTROL_SYNC_MULT),
    /* 38 Deck 2 Filter */ ODJ_MAP_ROW(STATION_2_PAGE, R(ODJ_DECK_2_CONTROL_FILTER_0, ODJ_DECK_2_CONTROL_FILTER_RESET)),
    /* 39 Deck 2 Delay */ ODJ_MAP_ROW(),
    /* 40 Deck Ext Mom. EQ */
    ODJ_MAP_ROW(W, ODJ_UI_CONTROL_FN_1_RELEASE_0, ODJ_UI_CONTROL_FN_2_RELEASE_0, ODJ_UI_CONTROL_FN_3_RELEASE_0,
                ODJ_UI_CONTROL_TOGGLE_PANEL, R(ODJ_DECK_CONTROL_LR_VOL, ODJ_DECK_CONTROL_XFADE),
                ODJ_DECK_1_CONTROL_FADE, ODJ_DECK_2_CONTROL_FADE,
                R(ODJ_DECK_EXT_CONTROL_EQ_LO, ODJ_DECK_EXT_CONTROL_FILTER_0), ODJ_DECK_XPORT_CONTROL_SCRUB,
                ODJ_DECK_XPORT_CONTROL_TEMPO, ODJ_DECK_XPORT_CONTROL_PLAY_PAUSE),
    /* 41 Deck Ext EQ */
    ODJ_MAP_ROW(STATION_EXT_PAGE, ODJ_DECK_1_2_BASS_SWAP, R(ODJ_DECK_EXT_CONTROL_EQ_LO, ODJ_DECK_EXT_CONTROL_EQ_HI)),
    /* 42 Deck Ext Trim */
    ODJ_MAP_ROW(STATION_EXT_PAGE, ODJ_DECK_EXT_CONTROL_TRIM,
                R(ODJ_DECK_EXT_CONTROL_PFL_TRIM, ODJ_DECK_EXT_CONTROL_PFL_TOGGLE_MUTE)),
    /* 43 Deck Ext Loop */ ODJ_MAP_ROW(),
    /* 44 Deck Ext Loop On */ ODJ_MAP_ROW(),
    /* 45 Deck Ext Loop Off */ ODJ_MAP_ROW(),
    /* 46 Deck Ext Sync */
    ODJ_MAP_ROW(STATION_EXT_PAGE, ODJ_DECK_CONTROL_SYNC_TOGGLE, ODJ_DECK_XPORT_CONTROL_SYNC_MULT),
    /* 47 Deck Ext Filter */
    ODJ_MAP_ROW(STATION_EXT_PAGE, R(ODJ_DECK_EXT_CONTROL_FILTER_0, ODJ_DECK_EXT_CONTROL_FILTER_RESET)),
    /* 48 Deck Ext Delay */ ODJ_MAP_ROW(),
};
#undef STATION_EXT_PAGE
#undef STATION_2_PAGE
#undef STATION_1_PAGE
#undef W
#undef R
#undef ODJ_MAP_ROW
// Catches a missing or surplus row. It compares the count alone, so two swapped rows would still
// pass; the asserts on named maps further down pin a few positions by their contents.
static_assert(std::size(maps) == ODJ_CONTROL_MAP_COUNT, "one row per map, in the order of the map ids");

// Tells whether a map activates an id, by testing the row's runs with both ends included. It is
// used by the compile-time checks below, where a map number outside the table would fail to
// compile rather than read past it.
constexpr bool map_has(int map, int id) {
    for (int i = 0; i < maps[map].count; ++i)
        if (id >= maps[map].ranges[i].first && id <= maps[map].ranges[i].last) return true;
    return false;
}
// Counts distinct ids, not ranges, so overlapping runs are not counted twice. The Image Viewer row
// has 6 ranges but 8 ids: the widget run spans three, and the other five ranges hold one each.
constexpr int map_size(int map) {
    int n = 0;
    // Tries each id in turn, which is slow but costs nothing at run time, as the result is needed
    // only in static asserts. The bool adds 0 or 1.
    for (int id = 0; id < ODJ_CONTROL_ID_COUNT; ++id) n += map_has(map, id);
    return n;
}
// Checks what odj_activate_control_map relies on when it uses the ids of a row as array indexes
// without testing them. An empty row passes, since it has no range to examine.
constexpr bool maps_are_valid() {
    for (const map_row_t &m : maps) {
        // Comes before the inner loop, which would otherwise read beyond the row's array.
        if (m.count > MAX_RANGES) return false;
        for (int i = 0; i < m.count; ++i) {
            // Three rules for a run: it starts at 1 or above, which also rejects a default slot
            // counted by mistake; it ends below the id count, the limit for indexing the active
            // table; and its ends are in order, because a reversed run would match nothing and
            // silently drop its keys.
            if (m.ranges[i].first < 1 || m.ranges[i].last >= ODJ_CONTROL_ID_COUNT ||
                m.ranges[i].first > m.ranges[i].last)
                return false;
        }
    }
    return true;
}
// Stops the build on a bad row, which is why activation has no range check of its own for table
// ids.
static_assert(maps_are_valid());
// "Image Viewer": exactly the jog turn, the NAV and FN releases and the widget toggles.
static_assert(map_size(ODJ_CONTROL_MAP_IMAGE_VIEWER) == 8 &&
              map_has(ODJ_CONTROL_MAP_IMAGE_VIEWER, ODJ_UI_CONTROL_JOG_ADJUST_0) &&
              map_has(ODJ_CONTROL_MAP_IMAGE_VIEWER, ODJ_UI_CONTROL_FN_3_RELEASE_0) &&
              map_has(ODJ_CONTROL_MAP_IMAGE_VIEWER, ODJ_UI_CONTROL_TOGGLE_PERF_WIDGET));
// These maps are empty on purpose. Giving one of them keys means changing this assert along with
// the row.
static_assert(map_size(ODJ_CONTROL_MAP_NONE) == 0 && map_size(ODJ_CONTROL_MAP_STATION_1_DELAY) == 0 &&
              map_size(ODJ_CONTROL_MAP_STATION_EXT_LOOP_OFF) == 0);
// Every non-empty map keeps the widget toggles; the station 1 EQ page its eight hot cues.
constexpr bool non_empty_maps_have_widgets() {
    // Empty maps are exempt, as they activate nothing at all. For the others the three toggles are
    // tested one by one, so a row that lists only part of the widget run fails as well.
    for (int m = 0; m < ODJ_CONTROL_MAP_COUNT; ++m)
        if (maps[m].count > 0 &&
            !(map_has(m, ODJ_UI_CONTROL_TOGGLE_DEBUG_WIDGET) && map_has(m, ODJ_UI_CONTROL_TOGGLE_PERF_WIDGET) &&
              map_has(m, ODJ_UI_CONTROL_TOGGLE_LOG_WIDGET)))
            return false;
    return true;
}
// A new row that forgets W fails here, rather than leaving a screen where the widgets cannot be
// toggled.
static_assert(non_empty_maps_have_widgets());
// Tests both edges of the hot cue run that comes in through STATION_1_PAGE: 0 and 7 are in, 8 is
// out. Widening the run in the macro, or adding the tone 1 press to this page, has to be matched
// here.
static_assert(map_has(ODJ_CONTROL_MAP_STATION_1_EQ, ODJ_DECK_1_CONTROL_HOTCUE_0) &&
              map_has(ODJ_CONTROL_MAP_STATION_1_EQ, ODJ_DECK_1_CONTROL_HOTCUE_7) &&
              !map_has(ODJ_CONTROL_MAP_STATION_1_EQ, ODJ_DECK_1_CONTROL_HOTCUE_8) &&
              !map_has(ODJ_CONTROL_MAP_STATION_1_EQ, ODJ_UI_CONTROL_TONE_1_PRESS_1));
// The two panels differ on the panel toggle: the settings panel lets the performer close it that
// way, while the soundcard options panel leaves the key inactive.
static_assert(map_has(ODJ_CONTROL_MAP_SETTINGS_PANEL, ODJ_UI_CONTROL_TOGGLE_PANEL) &&
              !map_has(ODJ_CONTROL_MAP_SOUNDCARD_OPTIONS_PANEL, ODJ_UI_CONTROL_TOGGLE_PANEL));

// The earlier generation's mark editors move their deck's head with the jog themselves (its decks
// take no scrub): there the jog's turn is the UI's in those maps, which its first candidate is.
struct map_extra_t {
    // Pairs one map with one additional id. A map that needs several takes one entry for each.
    odj_control_map_id_t map;
    odj_control_id_t id;
};
// Applied on top of the table rows when the profile sets edit_maps_take_jog_adjust. Keeping these
// ids out of the shared rows leaves the jog's turn inactive for the UI in the edit maps of the
// other profiles. The entries are scanned in full, so their order does not matter.
constexpr map_extra_t kEarlierExtras[] = {
    {ODJ_CONTROL_MAP_STATION_1_EDIT_CUEPOINT, ODJ_UI_CONTROL_JOG_ADJUST_0},
    {ODJ_CONTROL_MAP_STATION_1_EDIT_BEATGRID, ODJ_UI_CONTROL_JOG_ADJUST_0},
    {ODJ_CONTROL_MAP_STATION_2_EDIT_CUEPOINT, ODJ_UI_CONTROL_JOG_ADJUST_0},
    {ODJ_CONTROL_MAP_STATION_2_EDIT_BEATGRID, ODJ_UI_CONTROL_JOG_ADJUST_0},
};

// The earliest generation's keys that work on every screen: its debug and performance panels'
// toggles, and OUT, with which its test shell ends wherever the performer is.
constexpr odj_control_id_t kEarliestEverywhereKeys[] = {ODJ_UI_CONTROL_FN_1_PRESS_1, ODJ_UI_CONTROL_FN_2_PRESS_1,
                                                        ODJ_UI_CONTROL_OUT_PRESS_0};

}  // namespace

// There is a single slot: a new listener replaces the previous one, and null removes it. The
// release store pairs with the acquire load in odj_activate_control_map, so whatever the caller
// set up before registering is visible when the listener runs.
void odj_control_set_map_listener(odj_control_map_listener_t listener) {
    odj_controls_state().map_listener.store(listener, std::memory_order_release);
}

// Leaves a request for odj_apply_requested_control_map to carry out and changes no map itself.
// There is one slot, so the latest request wins: asking for map 6 and then map 9 before the next
// apply activates only 9. The id is not checked until it is activated.
void odj_request_control_map(odj_control_map_id_t map) {
    odj_controls_state().requested_map.store(int(map), std::memory_order_relaxed);
}

// Gives the map activated last, not one that is merely requested. The load is relaxed, so it says
// nothing about the order in which another thread sees the id and the table change.
odj_control_map_id_t odj_active_control_map() {
    return odj_control_map_id_t(odj_controls_state().active_map.load(std::memory_order_relaxed));
}

// Carries out the pending request, if there is one, on the calling thread. The result is true only
// when a map was activated: both no request and a rejected id give false, and a rejected request
// is used up, not retried.
bool odj_apply_requested_control_map() {
    // Reading and clearing are one atomic step. A request made at the same moment is either taken
    // now or left for the next call; with a separate load and store it could be wiped out unseen.
    const int map =
        odj_controls_state().requested_map.exchange(ODJ_CONTROL_NO_REQUESTED_MAP, std::memory_order_relaxed);
    if (map == ODJ_CONTROL_NO_REQUESTED_MAP) return false;
    return odj_activate_control_map(odj_control_map_id_t(map)) == ODJ_ERROR_OKAY;
}

// Makes a map the active one: checks the id, builds a fresh table from the row, the profile's
// extras and the special handlers, swaps it in, records the id and then tells the listener.
// Activating the current map again is not skipped: the table is rebuilt, picking up special
// handlers that have changed, and the listener is called once more.
odj_error_type_t odj_activate_control_map(odj_control_map_id_t map) {
    // Has to come first, as the id indexes both the name list and the map table. On a bad id
    // nothing has changed yet: the old table and the recorded map stay, and the listener is not
    // called.
    if (int(map) < 0 || int(map) >= ODJ_CONTROL_MAP_COUNT) return ODJ_ERROR_BAD_COMMAND;
    // The earlier generation prints the map it activates instead of logging it.
    if (odj_generation_profile().trace.control_map_activation)
        odj_rt_printf("odj_activate_control_map: %s\n", odj_control_map_names[map].data());
    else
        odj_log(ODJ_LOG_UI, ODJ_LOG_DEBUG, "Map: %s", odj_control_map_names[map].data());

    // The new table is built aside, with the special handlers' ids, and replaces the old one in a
    // single store: the control thread maps every event against one whole table or the other.
    odj_control_active_state_t &next = odj_control_table_begin_replace();
    // Spreads each run into single flags, so mapping an event later needs one lookup instead of a
    // search through ranges. Flags are only ever set to true here, so an id that appears in two
    // runs, or again among the extras below, does no harm. Relaxed stores are enough while the
    // table is still being built aside.
    for (int i = 0; i < maps[map].count; ++i)
        for (int id = maps[map].ranges[i].first; id <= maps[map].ranges[i].last; ++id)
            next.active[id].store(true, std::memory_order_relaxed);
    // With this profile flag, map 14 gets its row from kStation1EditMarks plus the jog's turn. The
    // loop runs on after a match, so a map may have more than one entry.
    if (odj_generation_profile().controls.edit_maps_take_jog_adjust)
        for (const map_extra_t &extra : kEarlierExtras)
            if (extra.map == map) next.active[extra.id].store(true, std::memory_order_relaxed);
    // The earliest generation's panel toggles and OUT sit wherever its widget toggles would be: in
    // every map that activates anything.
    if (odj_generation_profile().controls.panel_keys_in_every_map && maps[map].count > 0)
        for (odj_control_id_t id : kEarliestEverywhereKeys) next.active[id].store(true, std::memory_order_relaxed);
    // Special handlers are added whatever the map is, even an empty one, so their controls keep
    // working on a screen that activates nothing else. As they are read only here, a handler that
    // changes later depends on another update of the table to take effect.
    for (int slot = 0; slot < ODJ_SPECIAL_CONTROL_HANDLER_COUNT; ++slot) {
        const odj_special_control_handler_t *h = odj_special_control_handler(slot);
        // Handler ids do not come from the checked table above, so their range is tested here
        // before they serve as an index. Slots that are inactive or hold an id outside the range
        // are passed over.
        if (h->active && h->id >= 0 && h->id < ODJ_CONTROL_ID_COUNT)
            next.active[h->id].store(true, std::memory_order_relaxed);
    }
    // Must follow the last flag: an id added after this point would not be part of the table that
    // was swapped in as a whole.
    odj_control_table_commit_replace(next);
    // Set before the listener is called, so a listener that asks odj_active_control_map gets the
    // new map and not the one being left.
    odj_controls_state().active_map.store(int(map), std::memory_order_relaxed);

    // The pointer is loaded once and kept, so a listener removed by another thread between the
    // test and the call cannot lead to a call through null. The listener runs on this thread
    // before the function returns, and a slow one holds up the caller. It may still be called once
    // just after being replaced.
    if (odj_control_map_listener_t listener = odj_controls_state().map_listener.load(std::memory_order_acquire))
        listener(map);
    return ODJ_ERROR_OKAY;
}
