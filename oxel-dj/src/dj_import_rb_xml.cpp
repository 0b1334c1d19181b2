// The rekordbox XML collection reader: tracks, their files, grids and marks, and the playlists.
#include "dj_add_music_import.h"

void add_music_rb_xml_scan(add_music_import_t *) {}
