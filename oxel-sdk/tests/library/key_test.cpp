/*
 * Checks how key texts are parsed, how two keys relate on the Camelot wheel, and the menu table
 * that groups keys by that relation. The first two tests compare results with written-out cases,
 * including null, empty, unknown and out-of-range input. The third walks odj_library_camelot_menu
 * for the real keys and holds its groups against odj_library_get_camelot, so the table and the
 * function have to change together.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "oxeldj/library/odj_library_key.h"

TEST(LibraryKeys, KeyTextsParseInAnyLetterCase) {
    struct case_t {
        const char *text;
        odj_library_key_t key;
        const char *lowered;
    };
    // Different spellings lead to one key: "AbMin", "G#MIN" and "1A" all give ABM. The short minor
    // form is not accepted for every root, as "Am" parses but "F#m" does not, and a trailing blank
    // is not trimmed.
    const case_t cases[] = {
        {"AbMin", ODJ_LIBRARY_KEY_ABM, "abmin"}, {"G#MIN", ODJ_LIBRARY_KEY_ABM, "g#min"},
        {"1A", ODJ_LIBRARY_KEY_ABM, "1a"},       {"Am", ODJ_LIBRARY_KEY_AM, "am"},
        {"F#min", ODJ_LIBRARY_KEY_FSM, "f#min"}, {"8A", ODJ_LIBRARY_KEY_AM, "8a"},
        {"Gbmaj", ODJ_LIBRARY_KEY_FS, "gbmaj"},  {"11B", ODJ_LIBRARY_KEY_A, "11b"},
        {"", ODJ_LIBRARY_KEY_NONE, ""},          {"H", ODJ_LIBRARY_KEY_NONE, "h"},
        {"F#m", ODJ_LIBRARY_KEY_NONE, "f#m"},    {"C#m", ODJ_LIBRARY_KEY_NONE, "c#m"},
        {"am ", ODJ_LIBRARY_KEY_NONE, "am "},
    };
    for (const case_t &c : cases) {
        // The call lowers the text in place, so it needs a writable copy; the longest texts take 6
        // of the 16 bytes.
        char buf[16];
        std::strcpy(buf, c.text);
        EXPECT_EQ(odj_library_get_key_for_id3(buf), c.key) << c.text;
        // The text is lowered even when no key is found: "H" becomes "h".
        EXPECT_STREQ(buf, c.lowered);
    }
    EXPECT_EQ(odj_library_get_key_for_id3(nullptr), ODJ_LIBRARY_KEY_NONE);
    // This lookup does not fold letter case, so it rejects the "Am" that the id3 call accepts.
    EXPECT_EQ(odj_library_get_key_for_str("Am"), ODJ_LIBRARY_KEY_NONE);
}

TEST(LibraryKeys, CamelotRelationsFromC) {
    struct case_t {
        odj_library_key_t to;
        odj_library_camelot_t rel;
    };
    // Em, not Am, counts as EQUAL to C; Am is the TILDA relation.
    const case_t cases[] = {
        {ODJ_LIBRARY_KEY_C, ODJ_LIBRARY_CAMELOT_EQUAL},        {ODJ_LIBRARY_KEY_EM, ODJ_LIBRARY_CAMELOT_EQUAL},
        {ODJ_LIBRARY_KEY_G, ODJ_LIBRARY_CAMELOT_PLUS},         {ODJ_LIBRARY_KEY_DB, ODJ_LIBRARY_CAMELOT_PLUS},
        {ODJ_LIBRARY_KEY_D, ODJ_LIBRARY_CAMELOT_PLUS_PLUS},    {ODJ_LIBRARY_KEY_F, ODJ_LIBRARY_CAMELOT_MINUS},
        {ODJ_LIBRARY_KEY_BB, ODJ_LIBRARY_CAMELOT_MINUS_MINUS}, {ODJ_LIBRARY_KEY_AM, ODJ_LIBRARY_CAMELOT_TILDA},
        {ODJ_LIBRARY_KEY_CM, ODJ_LIBRARY_CAMELOT_DELTA},       {ODJ_LIBRARY_KEY_A, ODJ_LIBRARY_CAMELOT_NONE},
        {ODJ_LIBRARY_KEY_ANY, ODJ_LIBRARY_CAMELOT_ANY},        {ODJ_LIBRARY_KEY_NONE, ODJ_LIBRARY_CAMELOT_NONE},
    };
    for (const case_t &c : cases) {
        EXPECT_EQ(odj_library_get_camelot(ODJ_LIBRARY_KEY_C, c.to), c.rel) << odj_library_key_name[c.to];
    }
    // ANY relates even to NONE, yet two ANY keys have no relation.
    EXPECT_EQ(odj_library_get_camelot(ODJ_LIBRARY_KEY_ANY, ODJ_LIBRARY_KEY_NONE), ODJ_LIBRARY_CAMELOT_ANY);
    EXPECT_EQ(odj_library_get_camelot(ODJ_LIBRARY_KEY_ANY, ODJ_LIBRARY_KEY_ANY), ODJ_LIBRARY_CAMELOT_NONE);
    EXPECT_EQ(odj_library_get_camelot(ODJ_LIBRARY_KEY_NONE, ODJ_LIBRARY_KEY_C), ODJ_LIBRARY_CAMELOT_NONE);
    EXPECT_EQ(odj_library_get_camelot(26, ODJ_LIBRARY_KEY_C), ODJ_LIBRARY_CAMELOT_NONE);
    EXPECT_EQ(odj_library_get_camelot(ODJ_LIBRARY_KEY_C, 26), ODJ_LIBRARY_CAMELOT_NONE);
    EXPECT_EQ(odj_library_get_camelot(-1, ODJ_LIBRARY_KEY_C), ODJ_LIBRARY_CAMELOT_NONE);
}

TEST(LibraryKeys, EveryRealKeyHasTenRelatedAndFourteenOtherKeys) {
    // Expected length of each group. The first seven include the key itself and add up to 10; with
    // the last 14 that makes 24, one place for each real key.
    const int sizes[8] = {2, 2, 1, 2, 1, 1, 1, 14};
    // Indexed by menu group, so the order must follow the table's second index. The eighth group
    // has no entry, hence the g < 7 test below.
    const odj_library_camelot_t groups[7] = {ODJ_LIBRARY_CAMELOT_EQUAL,       ODJ_LIBRARY_CAMELOT_PLUS,
                                             ODJ_LIBRARY_CAMELOT_PLUS_PLUS,   ODJ_LIBRARY_CAMELOT_MINUS,
                                             ODJ_LIBRARY_CAMELOT_MINUS_MINUS, ODJ_LIBRARY_CAMELOT_TILDA,
                                             ODJ_LIBRARY_CAMELOT_DELTA};
    for (int key = ODJ_LIBRARY_KEY_A; key <= ODJ_LIBRARY_KEY_GM; ++key) {
        int seen[ODJ_LIBRARY_KEY_COUNT] = {};
        for (int g = 0; g < ODJ_LIBRARY_CAMELOT_MENU_GROUPS; ++g) {
            int n = 0;
            // A group ends at a 0 or when its slots are full; testing the bound first keeps a full
            // group from being read past its end.
            while (n < ODJ_LIBRARY_CAMELOT_MENU_SLOTS && odj_library_camelot_menu[key][g][n] != 0) {
                const int other = odj_library_camelot_menu[key][g][n];
                ++seen[other];
                if (g < 7) {
                    EXPECT_EQ(odj_library_get_camelot(key, other), groups[g]) << key << " " << other;
                }
                ++n;
            }
            EXPECT_EQ(n, sizes[g]) << odj_library_key_name[key] << " group " << g;
        }
        // Right sizes alone could hide one key listed twice and another left out.
        for (int other = ODJ_LIBRARY_KEY_A; other <= ODJ_LIBRARY_KEY_GM; ++other) EXPECT_EQ(seen[other], 1);
    }
    // A key leads its own EQUAL group and its partner follows, for major and minor alike.
    EXPECT_EQ(odj_library_camelot_menu[ODJ_LIBRARY_KEY_BB][0][0], ODJ_LIBRARY_KEY_BB);
    EXPECT_EQ(odj_library_camelot_menu[ODJ_LIBRARY_KEY_BB][0][1], ODJ_LIBRARY_KEY_DM);
    EXPECT_EQ(odj_library_camelot_menu[ODJ_LIBRARY_KEY_GM][0][0], ODJ_LIBRARY_KEY_GM);
    EXPECT_EQ(odj_library_camelot_menu[ODJ_LIBRARY_KEY_GM][0][1], ODJ_LIBRARY_KEY_EB);
    EXPECT_EQ(odj_library_camelot_menu[ODJ_LIBRARY_KEY_C][1][0], ODJ_LIBRARY_KEY_DB);  // Energy +: Db, then G
    EXPECT_EQ(odj_library_camelot_menu[ODJ_LIBRARY_KEY_C][1][1], ODJ_LIBRARY_KEY_G);
    // NONE has empty groups, while ANY holds just itself in each group.
    for (int g = 0; g < ODJ_LIBRARY_CAMELOT_MENU_GROUPS; ++g) {
        EXPECT_EQ(odj_library_camelot_menu[ODJ_LIBRARY_KEY_NONE][g][0], 0);
        EXPECT_EQ(odj_library_camelot_menu[ODJ_LIBRARY_KEY_ANY][g][0], ODJ_LIBRARY_KEY_ANY);
        EXPECT_EQ(odj_library_camelot_menu[ODJ_LIBRARY_KEY_ANY][g][1], 0);
    }
}
