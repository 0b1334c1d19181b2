// The library an end-to-end run of oxel-lib finds: "Library 0", made in the earlier generation's
// stores of its own tables as the program's start-up makes it (this generation's open makes none),
// with one song stored by the demo tool. The process goes back to the current generation after.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "demo_song_import.h"
#include "oxeldj/gen2/library/odj_library_db.h"
#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/library/odj_library_library.h"
#include "oxeldj/system/odj_generation.h"

inline void lib_e2e_make_library(const char *song_file, const char *title, const char *artist) {
    odj_set_sdk_generation(ODJ_SDK_GEN_EARLIER);
    odj_gen2::odj_library_gen2_register();
    odj_library_reset_db();
    EXPECT_EQ(odj_library_health(), ODJ_HEALTH_STATUS_OKAY);
    EXPECT_EQ(odj_library_count_libraries(), 1);
    demo_song_facts_t facts;
    facts.title = title;
    facts.artist = artist;
    std::string id;
    EXPECT_EQ(demo_song_import(song_file, facts, &id), demo_song_import_result_t::stored);
    EXPECT_EQ(odj_library_close_db(), ODJ_HEALTH_STATUS_OKAY);
    odj_gen2::odj_library_gen2_unregister();
    odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
}
