// The earliest generation's library record, read by entity id from the library connection. Its
// Library_Entity rows name a library's song, curation and setting tables after its name.
#pragma once

#include <memory>
#include <string>

namespace odj_gen1 {

typedef struct {
    char entity_id[37];
    std::string name;
    std::string song_links;
    std::string curation_data_links;
    std::string setting_links;
} odj_library_t;

// The library whose entity id is exactly `library_entity_id` (the id is bound, never part of the
// statement, so no id matches another's row); the last row's record when several match. nullptr
// when there is no such row, no id, or the statement fails.
std::unique_ptr<odj_library_t> odj_library_get_library_for_entity_id(const char *library_entity_id);

}  // namespace odj_gen1
