// The import options screens: the batch options after a scan and the single-file options.
#include "dj_add_music_import.h"

void add_music_build_batch_options_ui(add_music_import_t *) {}
void add_music_build_single_file_options_ui(add_music_import_t *) {}
void add_music_compute_import_count(add_music_import_t *) {}
void add_music_show_import_error(add_music_import_t *, int) {}
void add_music_build_free_space_error_ui(add_music_import_t *) {}
