// Entity ids and small text helpers.
#pragma once

// A random UUID in lower case without its hyphens: 32 hex characters and the terminator (at least
// 33 bytes).
void odj_put_uuid_no_dash(char *out);
// "%d:%02d.%02d": minutes, seconds and hundredths of `sample` at `sample_rate` ("0:00.00" when the
// rate is 0).
void odj_util_put_msm_str_for_sample(int sample, int sample_rate, char *out);
void odj_util_put_hmsm_str_for_sample(int sample, int sample_rate, char *out);
void odj_util_str_to_lowercase(char *text);
// Clears `dest_len` bytes of `dest`, then copies `src` decoding every %XX escape (either case) of a
// file path; a "%" without two hex digits, and %00, are copied as they stand. At most dest_len - 1
// characters.
void odj_util_put_urldecode(char *dest, int dest_len, const char *src);
// Clears `dest_len` bytes of `dest`, then copies `src` with a backslash before every space, within
// dest_len - 1 characters.
void odj_util_put_filepath_escape(char *dest, int dest_len, const char *src);
