// The scan screens of a folder and of a collection, and their frame updates.
#include "dj_add_music_import.h"

void add_music_start_audio_dir_scan_ui(add_music_import_t *) {}
void add_music_update_audio_dir_scan_ui(add_music_import_t *) {}
void add_music_start_lib_file_scan_ui(add_music_import_t *) {}
void add_music_update_lib_file_scan_ui(add_music_import_t *) {}
