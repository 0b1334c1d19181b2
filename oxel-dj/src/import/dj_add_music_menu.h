// "+ Add Music": the ways music comes onto the console. Browse the music folder and import a file or
// a folder, import a rekordbox XML collection with the folder of its audio files, or offer the
// music partition to a computer as a USB drive and rescan it afterwards. UI thread only.
#pragma once

#include "oxeldj/ui/toolkit/odj_view.h"

// The menu, its entries made at its first draw; null when it cannot be made.
odj_view_t *new_add_music_menu();

// The choices the collection import has made so far: the XML file, then its folder of audio files.
struct add_music_rb_xml_selection_t {
    char xml_path[512];
    char scan_root[512];
};
