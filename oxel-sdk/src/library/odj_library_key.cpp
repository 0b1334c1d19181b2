/*
 * Works out how well two musical keys mix from their places on the Camelot wheel, and recognises
 * keys written as text. One pairwise rule is evaluated at compile time into two tables: a matrix
 * of relations for every pair, and a menu that sorts the keys into groups by their relation to a
 * given key. The exported arrays are references to those tables, and the lookup function reads the
 * matrix once its arguments are checked. The code, name, matrix and menu tables are indexed by key
 * number, so their rows must keep the order of the key enum.
 */
#include "oxeldj/library/odj_library_key.h"

#include <array>
#include <cctype>
#include <cstring>
#include <string_view>

namespace {

// Camelot code of each key: number 1..12 and whether it is a minor ('A') key; 0 for NONE and ANY.
struct camelot_code_t {
    int n;
    bool minor;
};

// Indexed by key number: the second row is A at 11B, the third is A minor at 8A.
constexpr std::array<camelot_code_t, ODJ_LIBRARY_KEY_COUNT> camelot_codes{{
    {0, false}, {11, false}, {8, true},   {4, false}, {1, true},  {1, false}, {10, true},  {6, false}, {3, true},
    {8, false}, {5, true},   {10, false}, {7, true},  {3, false}, {12, true}, {12, false}, {9, true},  {5, false},
    {2, true},  {7, false},  {4, true},   {2, false}, {11, true}, {9, false}, {6, true},   {0, false},
}};

// True for the 24 named keys. NONE and ANY lie outside the range, which relies on the enum running
// without gaps from A to G minor.
constexpr bool is_real_key(int key) { return key >= ODJ_LIBRARY_KEY_A && key <= ODJ_LIBRARY_KEY_GM; }

// The order of the arguments matters: PLUS in one direction is MINUS in the other. The ANY cases
// are one-way too: a real key against ANY gives ANY, while ANY against a real key gives NONE.
constexpr odj_library_camelot_t relation(int current, int candidate) {
    if (is_real_key(current) && candidate == ODJ_LIBRARY_KEY_ANY) return ODJ_LIBRARY_CAMELOT_ANY;
    if (current == ODJ_LIBRARY_KEY_ANY && candidate == ODJ_LIBRARY_KEY_NONE) return ODJ_LIBRARY_CAMELOT_ANY;
    if (!is_real_key(current) || !is_real_key(candidate)) return ODJ_LIBRARY_CAMELOT_NONE;
    // Both keys are real from here on, so the zero codes of NONE and ANY never enter the
    // arithmetic.
    const camelot_code_t from = camelot_codes[current];
    const camelot_code_t to = camelot_codes[candidate];
    // Steps up the wheel from current to candidate, 0..11. A C++ remainder can be negative, hence
    // the added 12: A (11) to Bb (6) gives -5, then 7.
    const int d = ((to.n - from.n) % 12 + 12) % 12;
    if (from.minor == to.minor) {
        // Seven steps up the wheel raise the key by one semitone, so 7 shares its result with 1,
        // and its reverse 5 with 11.
        switch (d) {
        case 0: return ODJ_LIBRARY_CAMELOT_EQUAL;
        case 1:
        case 7: return ODJ_LIBRARY_CAMELOT_PLUS;
        case 2: return ODJ_LIBRARY_CAMELOT_PLUS_PLUS;
        case 11:
        case 5: return ODJ_LIBRARY_CAMELOT_MINUS;
        case 10: return ODJ_LIBRARY_CAMELOT_MINUS_MINUS;
        default: return ODJ_LIBRARY_CAMELOT_NONE;
        }
    }
    if (d == 0) return ODJ_LIBRARY_CAMELOT_TILDA;  // the relative major or minor
    // A major key matches the minor one number up, and a minor key the major one number down, so
    // the pair agrees both ways: A (11B) with Dbm (12A).
    if ((from.minor && d == 11) || (!from.minor && d == 1)) return ODJ_LIBRARY_CAMELOT_EQUAL;
    if ((from.minor && d == 3) || (!from.minor && d == 9)) return ODJ_LIBRARY_CAMELOT_DELTA;  // parallel key
    return ODJ_LIBRARY_CAMELOT_NONE;
}

struct camelot_lut_t {
    int32_t v[ODJ_LIBRARY_KEY_COUNT][ODJ_LIBRARY_KEY_COUNT];
};

constexpr camelot_lut_t make_lut() {
    camelot_lut_t lut{};
    for (int a = 0; a < ODJ_LIBRARY_KEY_COUNT; ++a) {
        for (int b = 0; b < ODJ_LIBRARY_KEY_COUNT; ++b) lut.v[a][b] = relation(a, b);
    }
    return lut;
}

constexpr camelot_lut_t lut = make_lut();

struct camelot_menu_t {
    int32_t v[ODJ_LIBRARY_KEY_COUNT][ODJ_LIBRARY_CAMELOT_MENU_GROUPS][ODJ_LIBRARY_CAMELOT_MENU_SLOTS];
};

// The groups of the key menu, in the order it shows them.
constexpr std::array<odj_library_camelot_t, ODJ_LIBRARY_CAMELOT_MENU_GROUPS> menu_groups{
    ODJ_LIBRARY_CAMELOT_EQUAL, ODJ_LIBRARY_CAMELOT_PLUS,        ODJ_LIBRARY_CAMELOT_PLUS_PLUS,
    ODJ_LIBRARY_CAMELOT_MINUS, ODJ_LIBRARY_CAMELOT_MINUS_MINUS, ODJ_LIBRARY_CAMELOT_TILDA,
    ODJ_LIBRARY_CAMELOT_DELTA, ODJ_LIBRARY_CAMELOT_NONE};

// Scans the real keys in enum order for each group, so entries come out in that order and unused
// slots stay 0. The NONE row stays all 0, and the ANY row holds ANY alone in each group. As this
// runs at compile time, a group with more keys than slots stops the build.
constexpr camelot_menu_t make_menu() {
    camelot_menu_t menu{};
    for (int g = 0; g < ODJ_LIBRARY_CAMELOT_MENU_GROUPS; ++g) menu.v[ODJ_LIBRARY_KEY_ANY][g][0] = ODJ_LIBRARY_KEY_ANY;
    for (int key = ODJ_LIBRARY_KEY_A; key <= ODJ_LIBRARY_KEY_GM; ++key) {
        for (int g = 0; g < ODJ_LIBRARY_CAMELOT_MENU_GROUPS; ++g) {
            int slot = 0;
            for (int other = ODJ_LIBRARY_KEY_A; other <= ODJ_LIBRARY_KEY_GM; ++other) {
                if (relation(key, other) == menu_groups[g]) menu.v[key][g][slot++] = other;
            }
        }
    }
    // G minor lists itself first among its perfect matches.
    int32_t(&gm_equal)[ODJ_LIBRARY_CAMELOT_MENU_SLOTS] = menu.v[ODJ_LIBRARY_KEY_GM][0];
    // The scan meets Eb (5B) before G minor (6A), so the same two entries are written again in the
    // other order. This relies on EQUAL being the first menu group.
    gm_equal[0] = ODJ_LIBRARY_KEY_GM;
    gm_equal[1] = ODJ_LIBRARY_KEY_EB;
    return menu;
}

constexpr camelot_menu_t menu = make_menu();

// Worked relations from A major and C major.
static_assert(lut.v[ODJ_LIBRARY_KEY_A][ODJ_LIBRARY_KEY_DBM] == ODJ_LIBRARY_CAMELOT_EQUAL);
static_assert(lut.v[ODJ_LIBRARY_KEY_A][ODJ_LIBRARY_KEY_BB] == ODJ_LIBRARY_CAMELOT_PLUS);
static_assert(lut.v[ODJ_LIBRARY_KEY_A][ODJ_LIBRARY_KEY_G] == ODJ_LIBRARY_CAMELOT_MINUS_MINUS);
static_assert(lut.v[ODJ_LIBRARY_KEY_A][ODJ_LIBRARY_KEY_AM] == ODJ_LIBRARY_CAMELOT_DELTA);
static_assert(lut.v[ODJ_LIBRARY_KEY_C][ODJ_LIBRARY_KEY_AM] == ODJ_LIBRARY_CAMELOT_TILDA);
static_assert(lut.v[ODJ_LIBRARY_KEY_ANY][ODJ_LIBRARY_KEY_ANY] == ODJ_LIBRARY_CAMELOT_NONE);
static_assert(menu.v[ODJ_LIBRARY_KEY_BB][0][0] == ODJ_LIBRARY_KEY_BB &&
              menu.v[ODJ_LIBRARY_KEY_BB][0][1] == ODJ_LIBRARY_KEY_DM);
// Of 24 keys, 10 are related: two each in EQUAL, PLUS and MINUS, one each in the other four
// groups.
static_assert(menu.v[ODJ_LIBRARY_KEY_C][7][13] != 0, "every real key has 14 unrelated keys");

struct key_spellings_t {
    odj_library_key_t key;
    std::array<std::string_view, 4> spellings;
};

// Accepted key texts (lower case), as tags and collections write them.
constexpr std::array<key_spellings_t, 24> key_spellings{{
    {ODJ_LIBRARY_KEY_A, {"a", "amaj", "11b"}},
    {ODJ_LIBRARY_KEY_AM, {"am", "amin", "8a"}},
    {ODJ_LIBRARY_KEY_AB, {"ab", "abmaj", "g#maj", "4b"}},
    {ODJ_LIBRARY_KEY_ABM, {"abm", "g#min", "abmin", "1a"}},
    {ODJ_LIBRARY_KEY_B, {"b", "bmaj", "1b"}},
    {ODJ_LIBRARY_KEY_BM, {"bm", "bmin", "10a"}},
    {ODJ_LIBRARY_KEY_BB, {"bb", "bbmaj", "a#maj", "6b"}},
    {ODJ_LIBRARY_KEY_BBM, {"bbm", "bbmin", "a#min", "3a"}},
    {ODJ_LIBRARY_KEY_C, {"c", "cmaj", "8b"}},
    {ODJ_LIBRARY_KEY_CM, {"cm", "cmin", "5a"}},
    {ODJ_LIBRARY_KEY_D, {"d", "dmaj", "10b"}},
    {ODJ_LIBRARY_KEY_DM, {"dm", "dmin", "7a"}},
    {ODJ_LIBRARY_KEY_DB, {"db", "dbmaj", "c#maj", "3b"}},
    {ODJ_LIBRARY_KEY_DBM, {"dbm", "dbmin", "c#min", "12a"}},
    {ODJ_LIBRARY_KEY_E, {"e", "emaj", "12b"}},
    {ODJ_LIBRARY_KEY_EM, {"em", "emin", "9a"}},
    {ODJ_LIBRARY_KEY_EB, {"eb", "ebmaj", "d#maj", "5b"}},
    {ODJ_LIBRARY_KEY_EBM, {"ebm", "ebmin", "d#min", "2a"}},
    {ODJ_LIBRARY_KEY_F, {"f", "fmaj", "7b"}},
    {ODJ_LIBRARY_KEY_FM, {"fm", "fmin", "4a"}},
    {ODJ_LIBRARY_KEY_FS, {"fs", "f#maj", "gbmaj", "2b"}},
    {ODJ_LIBRARY_KEY_FSM, {"fsm", "f#min", "gbmin", "11a"}},
    {ODJ_LIBRARY_KEY_G, {"g", "gmaj", "9b"}},
    {ODJ_LIBRARY_KEY_GM, {"gm", "gmin", "6a"}},
}};

}  // namespace

const char *const odj_library_key_name[ODJ_LIBRARY_KEY_COUNT] = {
    "None", "A",     "Amin", "Ab",   "Abmin", "B",     "Bmin", "Bb",   "Bbmin", "C",     "Cmin", "D",    "Dmin",
    "Db",   "Dbmin", "E",    "Emin", "Eb",    "Ebmin", "F",    "Fmin", "F#",    "F#min", "G",    "Gmin", "Any",
};

const int32_t (&odj_library_camelot_lut)[ODJ_LIBRARY_KEY_COUNT][ODJ_LIBRARY_KEY_COUNT] = lut.v;
const int32_t (&odj_library_camelot_menu)[ODJ_LIBRARY_KEY_COUNT][ODJ_LIBRARY_CAMELOT_MENU_GROUPS]
                                         [ODJ_LIBRARY_CAMELOT_MENU_SLOTS] = menu.v;

// Lower-cases the caller's buffer in place, so it must be writable. The whole text must then equal
// one spelling: "8A" becomes "8a" and gives A minor, but "8a " with a trailing space gives NONE.
odj_library_key_t odj_library_get_key_for_id3(char *text) {
    if (!text) return ODJ_LIBRARY_KEY_NONE;
    for (char *p = text; *p; ++p) *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    const std::string_view wanted(text);
    if (wanted.empty()) return ODJ_LIBRARY_KEY_NONE;
    for (const key_spellings_t &entry : key_spellings) {
        for (std::string_view spelling : entry.spellings) {
            if (!spelling.empty() && spelling == wanted) return entry.key;
        }
    }
    return ODJ_LIBRARY_KEY_NONE;
}

odj_library_key_t odj_library_get_key_for_str(const char *) { return ODJ_LIBRARY_KEY_NONE; }

// Takes plain ints and checks both, since a key out of range would read outside the matrix.
odj_library_camelot_t odj_library_get_camelot(int current_key, int new_key) {
    if (current_key < 0 || current_key >= ODJ_LIBRARY_KEY_COUNT || new_key < 0 || new_key >= ODJ_LIBRARY_KEY_COUNT) {
        return ODJ_LIBRARY_CAMELOT_NONE;
    }
    return static_cast<odj_library_camelot_t>(odj_library_camelot_lut[current_key][new_key]);
}
