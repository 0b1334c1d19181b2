// The settings database: every persistent preference of the console, one row per setting id, plus
// two flag files beside the database. The earlier generation (oxel-lib, oxel-drive) keeps its own
// database (odj_stores()) with three settings only, the screenshot and recording counters and the
// display flip, asked for by the ids below and stored under ids 1, 2 and 3; its reset writes the
// integer 0 into each, its rows keep the type they were made with, a get without a row gives no
// record, and it applies no refresh rate.
#pragma once

#include <cstdlib>
#include <memory>

#include "oxeldj/system/odj_error.h"

typedef enum {
    ODJ_SETTING_TYPE_INT = 0,
    ODJ_SETTING_TYPE_BOOL = 1,
    ODJ_SETTING_TYPE_DOUBLE = 2,
    ODJ_SETTING_TYPE_CHAR = 3,
} odj_setting_type_t;

typedef enum {
    ODJ_SETTING_UNKNOWN = 0,
    ODJ_SETTING_SCREENSHOT_COUNTER = 100,
    ODJ_SETTING_RECORDING_COUNTER = 200,
    ODJ_SETTING_RECORD_SHOW_METER = 201,
    ODJ_SETTING_DISPLAY_FLIP = 300,
    ODJ_SETTING_DISPLAY_BRIGHTNESS = 301,
    ODJ_SETTING_REFRESH_RATE = 302,
    ODJ_SETTING_DECK_SCRATCH_OVERRIDE = 400,
    ODJ_SETTING_DECK_STRETCH_OVERRIDE = 401,
    ODJ_SETTING_DECK_1_DC_COUPLE = 402,
    ODJ_SETTING_DECK_2_DC_COUPLE = 403,
    ODJ_SETTING_DECK_EXT_DC_COUPLE = 404,
    ODJ_SETTING_LIB_MENU_SHOW_BPM = 500,
    ODJ_SETTING_LIB_MENU_SHOW_KEY = 501,
    ODJ_SETTING_LIB_MENU_SHOW_CAMELOT = 502,
    ODJ_SETTING_LIB_MENU_HIDE_ERROR_SONGS = 503,
    ODJ_SETTING_EXT_WAVEFORM_SOURCE = 504,
    ODJ_SETTING_DEBUG_SHOW_CRASH = 600,
    ODJ_SETTING_LOG_DEPLOY_AT_BOOT = 601,
    ODJ_SETTING_LOG_CRASH = 602,
    ODJ_SETTING_LOG_UI = 603,
    ODJ_SETTING_LOG_USB = 604,
    ODJ_SETTING_LOG_LIBRARY = 605,
    ODJ_SETTING_LOG_DEBUG = 606,
    ODJ_SETTING_LOG_PLAYBACK = 607,
    ODJ_SETTING_LOG_INIT = 608,
    ODJ_SETTING_LOG_FS = 609,
    ODJ_SETTING_LOG_RECORD = 610,
    ODJ_SETTING_LOG_MIXER = 611,
    ODJ_SETTING_LOG_PRINTF = 650,
    ODJ_SETTING_LOG_TO_FILE = 651,
    ODJ_SETTING_LOG_SCREEN_LINE_COUNT = 652,
    ODJ_SETTING_LOG_LEVEL = 653,
    ODJ_SETTING_USB_INIT_OPTION = 700,
    ODJ_SETTING_USB_PREV_MODE = 701,
    ODJ_SETTING_RECORD_WIDGET_ALWAYS_METER = 800,
} odj_setting_reserved_id_t;

typedef enum {
    ODJ_SETTING_REFRESH_RATE_115 = 0,
    ODJ_SETTING_REFRESH_RATE_60 = 1,  // runs at 62 Hz
    ODJ_SETTING_REFRESH_RATE_30 = 2,
    ODJ_SETTING_REFRESH_RATE_20 = 3,
} odj_setting_refresh_rate_t;

// What a stored refresh-rate value means: the rate the UI runs at and the rate the settings row
// names. Start-up and the settings row both read a value through odj_setting_refresh_rate.
typedef struct {
    odj_setting_refresh_rate_t value;
    int applied_hz;
    int label_hz;
} odj_setting_refresh_rate_row_t;

inline constexpr int ODJ_SETTING_REFRESH_RATE_COUNT = 4;
inline constexpr odj_setting_refresh_rate_row_t ODJ_SETTING_REFRESH_RATES[ODJ_SETTING_REFRESH_RATE_COUNT] = {
    {ODJ_SETTING_REFRESH_RATE_115, 115, 115},
    {ODJ_SETTING_REFRESH_RATE_60, 62, 60},  // named 60 Hz, runs at 62
    {ODJ_SETTING_REFRESH_RATE_30, 30, 30},
    {ODJ_SETTING_REFRESH_RATE_20, 20, 20},
};
static_assert(ODJ_SETTING_REFRESH_RATES[ODJ_SETTING_REFRESH_RATE_115].value == ODJ_SETTING_REFRESH_RATE_115 &&
                  ODJ_SETTING_REFRESH_RATES[ODJ_SETTING_REFRESH_RATE_60].value == ODJ_SETTING_REFRESH_RATE_60 &&
                  ODJ_SETTING_REFRESH_RATES[ODJ_SETTING_REFRESH_RATE_30].value == ODJ_SETTING_REFRESH_RATE_30 &&
                  ODJ_SETTING_REFRESH_RATES[ODJ_SETTING_REFRESH_RATE_20].value == ODJ_SETTING_REFRESH_RATE_20,
              "the table is indexed by the stored value");

// A value outside the four (a damaged or foreign row) runs at 30 Hz, while the settings row names
// it as it names a missing row, 115 Hz; the row's next press stores 0 and leaves 30 Hz running.
inline constexpr odj_setting_refresh_rate_row_t ODJ_SETTING_REFRESH_RATE_UNKNOWN = {
    .value = ODJ_SETTING_REFRESH_RATE_115,  // what the settings row reads it as
    .applied_hz = 30,
    .label_hz = 115,
};

constexpr bool odj_setting_refresh_rate_known(int value) {
    return value >= 0 && value < ODJ_SETTING_REFRESH_RATE_COUNT;
}

// The meaning of a stored value; a missing row reads as 0.
constexpr const odj_setting_refresh_rate_row_t &odj_setting_refresh_rate(int value) {
    return odj_setting_refresh_rate_known(value) ? ODJ_SETTING_REFRESH_RATES[value] : ODJ_SETTING_REFRESH_RATE_UNKNOWN;
}
// The value after `value` in the settings row's cycle 0, 1, 2, 3, 0; a value outside the four is
// followed by 0.
constexpr odj_setting_refresh_rate_t odj_setting_refresh_rate_next(int value) {
    return value >= 0 && value < ODJ_SETTING_REFRESH_RATE_COUNT - 1 ? odj_setting_refresh_rate_t(value + 1)
                                                                    : ODJ_SETTING_REFRESH_RATE_115;
}

// One setting as read; the caller owns it and frees it with free().
typedef struct {
    int id;
    odj_setting_type_t type;
    int i_val;
    bool b_val;
    double d_val;
    char c_val[256];
    bool valid;  // a row with this id was found
} odj_setting_t;

// Opens the database (making its folder when missing), creates the table with its defaults when
// missing and applies the refresh rate. ODJ_ERROR_FILE_MISSING (after "failed to open settings db")
// when it cannot be opened. ODJ_ERROR_CORRUPT when the file was not a healthy database: it is kept
// beside as "settings.db.damaged-<n>" and a new database with the defaults is in use.
[[nodiscard]] odj_error_type_t odj_settings_init();
// A new record; `valid` false and zero values without a row (also without a connection). The
// earlier generation gives NULL without a row: its callers then make the row with a setter. Else
// NULL only when memory runs out. The caller frees it (free), or holds it in an odj_setting_ptr.
odj_setting_t *odj_setting_get(int id);
struct odj_setting_deleter {
    void operator()(odj_setting_t *s) const { std::free(s); }
};
using odj_setting_ptr = std::unique_ptr<odj_setting_t, odj_setting_deleter>;
// Each rewrites the whole row with the setter's type and value, keeping the other values; the
// read and the write are one transaction, so changes made at once by several programs sharing the
// file are all kept. ODJ_ERROR_OKAY when written; ODJ_ERROR_NOT_INITIALIZED without a connection;
// ODJ_ERROR_SYS_ERROR when the database refuses the write (also when another program keeps it
// locked past the busy timeout; the SQL error lines are printed).
[[nodiscard]] odj_error_type_t odj_setting_set_int(int id, int value);
[[nodiscard]] odj_error_type_t odj_setting_set_bool(int id, bool value);
[[nodiscard]] odj_error_type_t odj_setting_set_double(int id, double value);
[[nodiscard]] odj_error_type_t odj_setting_set_char(int id, const char *value);  // cut to 255 characters
// Add or subtract 1 as type INT (a missing row counts from 0) and put the value stored into
// `value` (when not NULL): the same codes, and ODJ_ERROR_FULL, with nothing stored and `value` the
// stored limit, when the value is INT_MAX (increment) or INT_MIN (decrement). On any other failure
// `value` is left as it was.
[[nodiscard]] odj_error_type_t odj_setting_increment_int(int id, int *value);
[[nodiscard]] odj_error_type_t odj_setting_decrement_int(int id, int *value);
// Stores the negation of the boolean as type BOOL and puts it into `value` (when not NULL and the
// write succeeded).
[[nodiscard]] odj_error_type_t odj_setting_flip_bool(int id, bool *value);
void odj_setting_put_char(int id, const char *value);  // does nothing
// Replaces the database file with a new one holding only the defaults.
void odj_drop_settings();

bool odj_setting_get_dev_oxeld_flag();
bool odj_setting_get_crash_flag();
void odj_setting_set_dev_oxeld_flag(bool on);
void odj_setting_set_crash_flag(bool on);
