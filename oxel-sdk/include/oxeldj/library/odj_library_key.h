// Musical keys of songs, their display names and Camelot codes, the parser for key texts found in
// tags and collections, and the harmonic relation between two keys.
#pragma once

#include <cstdint>

// Stored in Performance_Data_Entity.key and Menu_Query.key.
typedef enum {
    ODJ_LIBRARY_KEY_NONE = 0,
    ODJ_LIBRARY_KEY_A = 1,
    ODJ_LIBRARY_KEY_AM = 2,
    ODJ_LIBRARY_KEY_AB = 3,
    ODJ_LIBRARY_KEY_ABM = 4,
    ODJ_LIBRARY_KEY_B = 5,
    ODJ_LIBRARY_KEY_BM = 6,
    ODJ_LIBRARY_KEY_BB = 7,
    ODJ_LIBRARY_KEY_BBM = 8,
    ODJ_LIBRARY_KEY_C = 9,
    ODJ_LIBRARY_KEY_CM = 10,
    ODJ_LIBRARY_KEY_D = 11,
    ODJ_LIBRARY_KEY_DM = 12,
    ODJ_LIBRARY_KEY_DB = 13,
    ODJ_LIBRARY_KEY_DBM = 14,
    ODJ_LIBRARY_KEY_E = 15,
    ODJ_LIBRARY_KEY_EM = 16,
    ODJ_LIBRARY_KEY_EB = 17,
    ODJ_LIBRARY_KEY_EBM = 18,
    ODJ_LIBRARY_KEY_F = 19,
    ODJ_LIBRARY_KEY_FM = 20,
    ODJ_LIBRARY_KEY_FS = 21,
    ODJ_LIBRARY_KEY_FSM = 22,
    ODJ_LIBRARY_KEY_G = 23,
    ODJ_LIBRARY_KEY_GM = 24,
    ODJ_LIBRARY_KEY_ANY = 25,
    ODJ_LIBRARY_KEY_COUNT = 26,
} odj_library_key_t;

// The Camelot code of each key; every code has the value of its key above.
typedef enum {
    ODJ_LIBRARY_KEY_NUM_NONE = 0,
    ODJ_LIBRARY_KEY_NUM_11B = 1,
    ODJ_LIBRARY_KEY_NUM_8A = 2,
    ODJ_LIBRARY_KEY_NUM_4B = 3,
    ODJ_LIBRARY_KEY_NUM_1A = 4,
    ODJ_LIBRARY_KEY_NUM_1B = 5,
    ODJ_LIBRARY_KEY_NUM_10A = 6,
    ODJ_LIBRARY_KEY_NUM_6B = 7,
    ODJ_LIBRARY_KEY_NUM_3A = 8,
    ODJ_LIBRARY_KEY_NUM_8B = 9,
    ODJ_LIBRARY_KEY_NUM_5A = 10,
    ODJ_LIBRARY_KEY_NUM_10B = 11,
    ODJ_LIBRARY_KEY_NUM_7A = 12,
    ODJ_LIBRARY_KEY_NUM_3B = 13,
    ODJ_LIBRARY_KEY_NUM_12A = 14,
    ODJ_LIBRARY_KEY_NUM_12B = 15,
    ODJ_LIBRARY_KEY_NUM_9A = 16,
    ODJ_LIBRARY_KEY_NUM_5B = 17,
    ODJ_LIBRARY_KEY_NUM_2A = 18,
    ODJ_LIBRARY_KEY_NUM_7B = 19,
    ODJ_LIBRARY_KEY_NUM_4A = 20,
    ODJ_LIBRARY_KEY_NUM_2B = 21,
    ODJ_LIBRARY_KEY_NUM_11A = 22,
    ODJ_LIBRARY_KEY_NUM_9B = 23,
    ODJ_LIBRARY_KEY_NUM_6A = 24,
    ODJ_LIBRARY_KEY_NUM_ANY = 25,
    ODJ_LIBRARY_KEY_NUM_COUNT = 26,
} odj_library_key_numeric_t;

// How a candidate key relates to the key playing.
typedef enum {
    ODJ_LIBRARY_CAMELOT_NONE = 0,
    ODJ_LIBRARY_CAMELOT_EQUAL = 1,
    ODJ_LIBRARY_CAMELOT_PLUS = 2,
    ODJ_LIBRARY_CAMELOT_PLUS_PLUS = 3,
    ODJ_LIBRARY_CAMELOT_MINUS = 4,
    ODJ_LIBRARY_CAMELOT_MINUS_MINUS = 5,
    ODJ_LIBRARY_CAMELOT_DELTA = 6,
    ODJ_LIBRARY_CAMELOT_TILDA = 7,
    ODJ_LIBRARY_CAMELOT_ANY = 8,
} odj_library_camelot_t;

inline constexpr int ODJ_LIBRARY_CAMELOT_MENU_GROUPS = 8;
inline constexpr int ODJ_LIBRARY_CAMELOT_MENU_SLOTS = 14;

// Display names ("None", "A", "Amin", ... "Any"), indexed by key.
extern const char *const odj_library_key_name[ODJ_LIBRARY_KEY_COUNT];
// Relation of a new key (column) to the current key (row); odj_library_camelot_t values.
extern const int32_t (&odj_library_camelot_lut)[ODJ_LIBRARY_KEY_COUNT][ODJ_LIBRARY_KEY_COUNT];
// Per key, 8 groups (EQUAL, PLUS, PLUS_PLUS, MINUS, MINUS_MINUS, TILDA, DELTA, unrelated) of up to
// 14 key values each; unused slots hold 0.
extern const int32_t (
    &odj_library_camelot_menu)[ODJ_LIBRARY_KEY_COUNT][ODJ_LIBRARY_CAMELOT_MENU_GROUPS][ODJ_LIBRARY_CAMELOT_MENU_SLOTS];

// Lower-cases `text` in place and returns the key one of whose accepted spellings it is exactly;
// ODJ_LIBRARY_KEY_NONE for anything else (and for NULL).
odj_library_key_t odj_library_get_key_for_id3(char *text);
// Not used for parsing; always ODJ_LIBRARY_KEY_NONE.
odj_library_key_t odj_library_get_key_for_str(const char *text);
// NONE when either key lies outside 0..25.
odj_library_camelot_t odj_library_get_camelot(int current_key, int new_key);
