/*
 * Text helpers that write into buffers the caller owns: percent decoding, space escaping, random
 * identifiers and sample positions as times. The two escape helpers take the buffer's size and cut
 * the text to fit; the identifier and time writers take none, so the caller must provide the room.
 * odj_util_put_urldecode checks its arguments, then leaves the work to odj_text_urldecode.
 */
#include "oxeldj/system/odj_util.h"

#include "odj_text_decode.h"

#include <uuid/uuid.h>

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

size_t odj_text_urldecode(char *dest, size_t cap, const char *src) {
    size_t n = 0;
    for (const char *p = src; *p && n + 1 < cap;) {
        if (p[0] == '%') {
            int hi = hex_value(p[1]);
            // p[2] is read only after a digit at p[1], so a text ending in "%" is not read past
            // its terminator.
            int lo = hi < 0 ? -1 : hex_value(p[2]);
            if (lo >= 0 && (hi | lo) != 0) {
                dest[n++] = char(hi * 16 + lo);
                p += 3;
                continue;
            }
        }
        dest[n++] = *p++;
    }
    dest[n] = '\0';
    return n;
}

// The 36 characters lose four dashes, so `out` needs 33 bytes with the terminator.
void odj_put_uuid_no_dash(char *out) {
    uuid_t id;
    uuid_generate_random(id);
    char text[37];
    uuid_unparse_lower(id, text);
    size_t n = 0;
    for (const char *p = text; *p; ++p)
        if (*p != '-') out[n++] = *p;
    out[n] = '\0';
}

void odj_util_put_msm_str_for_sample(int sample, int sample_rate, char *out) {
    double t = sample_rate ? double(sample) / double(sample_rate) : 0.0;
    int s = sample_rate ? sample / sample_rate : 0;
    // Cut, not rounded: sample 3,000,000 at 44,100 Hz is 68.027 s, written as 1:08.02.
    int hundredths = int((t - s) * 100.0);
    std::sprintf(out, "%d:%02d.%02d", s / 60, s % 60, hundredths);
}

void odj_util_put_hmsm_str_for_sample(int sample, int sample_rate, char *out) {
    odj_util_put_msm_str_for_sample(sample, sample_rate, out);
}

void odj_util_str_to_lowercase(char *text) {
    for (char *p = text; p && *p; ++p) *p = char(std::tolower(static_cast<unsigned char>(*p)));
}

void odj_util_put_urldecode(char *dest, int dest_len, const char *src) {
    if (!dest || dest_len <= 0) return;
    std::memset(dest, 0, size_t(dest_len));
    if (src) odj_text_urldecode(dest, size_t(dest_len), src);
}

void odj_util_put_filepath_escape(char *dest, int dest_len, const char *src) {
    if (!dest || dest_len <= 0) return;
    std::memset(dest, 0, size_t(dest_len));
    size_t n = 0, max = size_t(dest_len) - 1;
    for (const char *p = src; p && *p; ++p) {
        size_t need = *p == ' ' ? 2 : 1;
        // An escaped space goes in whole or not at all, so a cut never parts the added backslash
        // from its space.
        if (n + need > max) break;
        if (*p == ' ') dest[n++] = '\\';
        dest[n++] = *p;
    }
}
