/*
 * Checks the small text helpers: ids, sample times, lowercasing, URL decoding and path escaping.
 * Each test calls a helper on a local buffer and compares the whole result, often from a table of
 * cases. Where a helper takes a buffer size, the tests also pin down what happens when the text
 * does not fit.
 */
#include "oxeldj/system/odj_sql.h"
#include "oxeldj/system/odj_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(UtilIds, TwoIdsDifferAndAre32LowerHexDigits) {
    char a[64], b[64];
    odj_put_uuid_no_dash(a);
    odj_put_uuid_no_dash(b);
    EXPECT_STRNE(a, b);
    for (const char *id : {a, b}) {
        ASSERT_EQ(std::strlen(id), 32u);
        EXPECT_EQ(std::strspn(id, "0123456789abcdef"), 32u) << id;
    }
}

TEST(UtilText, MinutesSecondsHundredths) {
    struct case_t {
        int sample, rate;
        const char *text;
    };
    // Hundredths are cut, not rounded: 1000000 / 44100 is 22.675..., shown as 22.67, and one
    // sample short of a second stays at 0.99. A rate of 0 gives zero time instead of a division.
    const case_t cases[] = {
        {1000000, 44100, "0:22.67"}, {3000000, 44100, "1:08.02"},      {0, 44100, "0:00.00"},
        {44099, 44100, "0:00.99"},   {44100 * 600, 44100, "10:00.00"}, {12345, 0, "0:00.00"},
    };
    for (const case_t &c : cases) {
        char out[32];
        odj_util_put_msm_str_for_sample(c.sample, c.rate, out);
        EXPECT_STREQ(out, c.text) << c.sample;
        // For these times, which are under an hour, the form with hours gives the same text.
        odj_util_put_hmsm_str_for_sample(c.sample, c.rate, out);
        EXPECT_STREQ(out, c.text) << c.sample;
    }
}

TEST(UtilText, Lowercase) {
    // The last two bytes are a UTF-8 capital letter; they stay as they are because only ASCII
    // letters are changed.
    char text[] = "Mixed CASE 123 \xC3\x84";
    odj_util_str_to_lowercase(text);
    EXPECT_STREQ(text, "mixed case 123 \xC3\x84");
}

TEST(UtilText, UrlDecodeDecodesEveryEscape) {
    struct case_t {
        const char *in, *out;
    };
    // Incomplete or non-hex escapes are copied as they stand, and so is %00, since a decoded zero
    // byte would end the string early.
    const case_t cases[] = {
        {"/Music/My%20Song%5b1%5d.mp3", "/Music/My Song[1].mp3"},
        {"%5B%5D%2F%2f%C3%A9", "[]//\xC3\xA9"},
        {"Rock%26Roll%27s", "Rock&Roll's"},
        {"100%", "100%"},
        {"%zz%2", "%zz%2"},
        {"a%00b", "a%00b"},
        {"", ""},
    };
    for (const case_t &c : cases) {
        char out[64];
        // Filling the buffer first makes a missing terminator show up as trailing X characters.
        std::memset(out, 'X', sizeof out);
        odj_util_put_urldecode(out, sizeof out, c.in);
        EXPECT_STREQ(out, c.out) << c.in;
        std::memset(out, 'X', sizeof out);
        odj_sql_urldecode(c.in, out);
        EXPECT_STREQ(out, c.out) << c.in;
    }
}

TEST(UtilText, UrlDecodeStaysInsideTheBuffer) {
    char out[8];
    std::memset(out, 'X', sizeof out);
    // A size of 5 leaves room for four characters and the terminator, so out[5] is the first byte
    // that must not be touched.
    odj_util_put_urldecode(out, 5, "abcdefgh");
    EXPECT_STREQ(out, "abcd");
    EXPECT_EQ(out[5], 'X');
}

TEST(UtilText, FilepathEscape) {
    char out[64];
    odj_util_put_filepath_escape(out, sizeof out, "/a b/c d.mp3");
    EXPECT_STREQ(out, "/a\\ b/c\\ d.mp3");
    EXPECT_EQ(std::strlen(out), std::strlen("/a b/c d.mp3") + 2);
    char small[6];
    // After "abcd" the escaped space needs two bytes and the terminator one, 7 in all against a
    // size of 6.
    odj_util_put_filepath_escape(small, sizeof small, "abcd efgh");
    EXPECT_STREQ(small, "abcd");  // a space whose backslash no longer fits is not half-written
}

}  // namespace
