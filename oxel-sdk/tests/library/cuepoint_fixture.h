// A cue point stored for a test: the library's own record, filled and stored as an editor would.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "oxeldj/library/odj_library_cuepoint.h"

// What a test says of a cue point; the rest of the record keeps its defaults.
struct odj_test_cuepoint_t {
    std::string name;
    int64_t sample = 0;
    bool is_loop = false;
    int64_t loop_len = 0;
};

// Stores `cue` under the performance `performance_entity_id` in `db`; returns its entity id.
inline std::string odj_test_store_cuepoint(sqlite3 *db, const char *performance_entity_id,
                                           const odj_test_cuepoint_t &cue) {
    odj_library_cuepoint_t *record = odj_library_create_cuepoint_dto();
    if (!record) {
        ADD_FAILURE() << "no cue point record";
        return "";
    }
    std::snprintf(record->performance_entity_id, sizeof record->performance_entity_id, "%s", performance_entity_id);
    std::snprintf(record->name, sizeof record->name, "%s", cue.name.c_str());
    record->sample = cue.sample;
    record->is_loop = cue.is_loop;
    record->loop_len = cue.loop_len;
    EXPECT_EQ(odj_library_store_cuepoint(record, db), ODJ_HEALTH_STATUS_OKAY);
    const std::string id = record->entity_id;
    odj_library_free_cuepoint_dto(record);
    return id;
}
