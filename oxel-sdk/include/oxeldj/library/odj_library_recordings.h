// Removing every recording take from the library.
#pragma once

#include "oxeldj/system/odj_error.h"

// Deletes the songs whose artist is "Oxel Recording", empties the recordings folder and restarts
// the take numbering. Returns the result of the counter's setting store; ODJ_ERROR_UNKNOWN when the
// count cannot be read, or is nought, and nothing is touched.
[[nodiscard]] odj_error_type_t odj_library_remove_all_recordings();
