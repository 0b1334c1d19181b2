// The mixer's node numbering of the running generation. The mixer works with one set of node names
// (odj_soundcard_node_name_t) in every generation; what differs is which of them a generation has and
// the number each one has there. The earlier generation has one USB output and one USB input
// (USB Out 2 and USB In 2 do not exist), so its deck channels are 28-42 and its crossfader sides 43
// and 44. The earliest also has no crossfader and no cue tap on a channel: its 40 numbers end with
// each channel's input, edge, bus (our Postfade, the fader's node) and prefade, 28-39, in that
// order. A generation's stored link bitmaps hold a bit per number: they are turned into names as
// they are read and back as they are written, so every bitmap in memory has a bit per name.
#pragma once

#include "oxeldj/signal/soundcard/odj_soundcard_dto.h"

// The number of the node name in the generation's numbering; -1 for a name the generation lacks
// or out of range.
int odj_soundcard_node_number(int name);
// The node name with that number, or ODJ_SOUNDCARD_NODE_NAME_UNKNOWN for a number the numbering
// does not use.
int odj_soundcard_node_name_of_number(int number);
// The numbers the generation uses: 0 up to this (its COUNT).
int odj_soundcard_node_number_count();
// Whether the generation has a node of this name.
bool odj_soundcard_node_name_is_present(int name);
// A bit for every name the generation has.
odj_soundcard_link_bitmap_t odj_soundcard_present_names();
// A bitmap by name as the generation stores it (a bit per number); names it lacks are left out.
odj_soundcard_link_bitmap_t odj_soundcard_link_map_to_numbers(odj_soundcard_link_bitmap_t names);
// A stored bitmap (a bit per number) by name; bits of unused numbers are left out.
odj_soundcard_link_bitmap_t odj_soundcard_link_map_from_numbers(odj_soundcard_link_bitmap_t numbers);
