// The rekordbox XML collection reader's helpers that its tests and benchmark reach (the scan thread's
// body is declared with the importer's other functions).
#pragma once

#include <string>
#include <string_view>

// The name a collection track's audio file is looked up by: its base name, or, for a name of more
// than 48 characters, its first 44 characters followed by the first 4 of its extension (the dot
// included), since such names may reach the console cut short.
std::string add_music_rb_xml_search_name(std::string_view base_name);
