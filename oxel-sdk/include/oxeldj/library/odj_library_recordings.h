// Removing every recording take from the library.
#pragma once

// Deletes the songs whose artist is "Oxel Recording", empties the recordings folder and restarts
// the take numbering. Returns the result of the counter's setting store; 0 when the count cannot be
// read; when there are no recordings nothing is touched.
int odj_library_remove_all_recordings();
