// The one URL-escape decoder behind odj_util_put_urldecode and odj_sql_urldecode.
#pragma once

#include <cstddef>

// Copies `src` into `dest` decoding every %XX escape (hex digits of either case); a "%" that is not
// followed by two hex digits, and %00 (which would cut the text), are copied as they stand. Writes
// at most `cap` - 1 characters and the terminator (`cap` > 0). Returns the length written.
size_t odj_text_urldecode(char *dest, size_t cap, const char *src);
