// Import analysis: the song list, the worker threads, storing one song a frame, then playlists.
#include "dj_add_music_import.h"

void add_music_start_batch_analyze_ui(add_music_import_t *) {}
void add_music_update_batch_analyze_ui(add_music_import_t *) {}
void add_music_start_single_file_analyze_ui(add_music_import_t *) {}
void add_music_update_single_file_analyze_ui(add_music_import_t *) {}
