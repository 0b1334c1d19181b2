// The entity tables of a library or staging database: their names and column texts, in creation
// order. Rows are read back by position, so the column order here is the order every fetch reads.
// One source for each generation of the library that makes these tables.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "oxeldj/system/odj_generation_profile.h"

struct odj_library_table_schema_t {
    const char *name;
    const char *columns;  // in row order
};

inline constexpr std::array<odj_library_table_schema_t, 12> odj_library_entity_tables{{
    {"Audio_Data_Entity",
     "\"entity_id\" TEXT NOT NULL, \"song_entity_id\" TEXT, \"data_source_entity_id\" TEXT, "
     "\"filepath\" TEXT, \"file_checksum\" TEXT, \"has_procedural_edit\" INT, "
     "\"procedural_edit_filepath\" TEXT, \"av_codec_id\" INT, \"av_stream_index\" INT, "
     "\"av_sample_rate\" INT, \"av_sample_format\" INT, \"av_channel_count\" INT, "
     "\"duration_sec\" REAL, \"duration_pcm\" INT, \"timebase\" REAL, \"error\" INT"},
    {"Catalog_Data_Entity",
     "\"entity_id\" TEXT NOT NULL, \"song_entity_id\" TEXT, \"data_source_entity_id\" TEXT, "
     "\"title\" TEXT, \"artist\" TEXT, \"album\" TEXT, \"label\" TEXT, \"genre\" TEXT, \"year\" INT, "
     "\"error\" INT"},
    {"Curation_Data_Entity",
     "\"entity_id\" TEXT NOT NULL, \"parent_entity_id\" TEXT, \"data_source_entity_id\" TEXT, "
     "\"tag_links\" TEXT, \"playlist_links\" TEXT, \"error\" INT"},
    {"Performance_Data_Entity",
     "\"entity_id\" TEXT NOT NULL, \"song_entity_id\" TEXT, \"data_source_entity_id\" TEXT, "
     "\"length_in_samples\" INT, \"key\" INT, \"bpm\" REAL, \"has_beat_grid\" INT, "
     "\"beat_grid_start_sample\" INT, \"cuepoint_links\" TEXT, \"error\" INT"},
    {"Song_Entity",
     "\"entity_id\" TEXT NOT NULL, \"catalog_data_entity_id\" TEXT, \"performance_data_entity_id\" TEXT, "
     "\"curation_data_entity_id\" TEXT, \"audio_data_entity_id\" TEXT, \"analysis_state\" INT, "
     "\"analysis_progress\" REAL, \"has_error\" INT, \"error_flags\" INT"},
    {"Library_Entity",
     "\"entity_id\" TEXT NOT NULL, \"name\" TEXT, \"song_links\" TEXT, \"playlist_links\" TEXT, "
     "\"curation_data_links\" TEXT, \"setting_links\" TEXT"},
    {"Library_Config_Entity", "\"entity_id\" TEXT NOT NULL, \"entity_counter\" INT, \"current_lib_entity_id\" TEXT"},
    {"Setting_Entity",
     "\"entity_id\" TEXT NOT NULL, \"library_entity_id\" TEXT, \"type\" INT, \"i_val\" INT, "
     "\"b_val\" INT, \"f_val\" REAL, \"c_val\" TEXT"},
    {"Data_Source_Entity", "\"entity_id\" TEXT NOT NULL, \"name\" TEXT"},
    {"Cuepoint_Entity",
     "\"entity_id\" TEXT NOT NULL, \"performance_entity_id\" TEXT, \"name\" TEXT, \"num\" INT, "
     "\"sample\" INT, \"is_loop\" INT, \"loop_len\" INT"},
    {"Playlist_Entity", "\"entity_id\" TEXT NOT NULL, \"name\" TEXT, \"ordered_song_links\" TEXT"},
    {"Tag_Entity", "\"entity_id\" TEXT NOT NULL, \"name\" TEXT"},
}};

// The earliest SDK generation's databases hold only the first nine of these tables: no cue point,
// playlist or tag tables (ODJ_LIBRARY_EARLIEST_ENTITY_TABLE_COUNT, its profile's count).
static_assert(std::string_view(odj_library_entity_tables[ODJ_LIBRARY_EARLIEST_ENTITY_TABLE_COUNT].name) ==
              "Cuepoint_Entity");
// The entity tables of the process's SDK generation (its profile's count), in creation order.
std::span<const odj_library_table_schema_t> odj_library_generation_entity_tables();

// The earlier generation's tables: the same, except that a cue point row has no number of its own.
// Its cue point columns are the current ones without `num`, in the same order, so a change to the
// current columns cannot leave this copy behind unnoticed.
inline constexpr size_t ODJ_LIBRARY_CUEPOINT_TABLE = 9;
static_assert(std::string_view(odj_library_entity_tables[ODJ_LIBRARY_CUEPOINT_TABLE].name) == "Cuepoint_Entity");
inline constexpr const char *ODJ_LIBRARY_EARLIER_CUEPOINT_COLUMNS =
    "\"entity_id\" TEXT NOT NULL, \"performance_entity_id\" TEXT, \"name\" TEXT, \"sample\" INT, \"is_loop\" INT, "
    "\"loop_len\" INT";
constexpr bool odj_library_earlier_cuepoint_columns_follow_current() {
    constexpr std::string_view num = "\"num\" INT, ";
    const std::string_view current = odj_library_entity_tables[ODJ_LIBRARY_CUEPOINT_TABLE].columns;
    const std::string_view earlier = ODJ_LIBRARY_EARLIER_CUEPOINT_COLUMNS;
    const size_t at = current.find(num);
    return at != std::string_view::npos && earlier.substr(0, at) == current.substr(0, at) &&
           earlier.substr(at) == current.substr(at + num.size());
}
static_assert(odj_library_earlier_cuepoint_columns_follow_current());
inline constexpr std::array<odj_library_table_schema_t, 12> odj_library_earlier_entity_tables = [] {
    std::array<odj_library_table_schema_t, 12> earlier = odj_library_entity_tables;
    earlier[ODJ_LIBRARY_CUEPOINT_TABLE].columns = ODJ_LIBRARY_EARLIER_CUEPOINT_COLUMNS;
    return earlier;
}();

// The entity tables as the process's generation reads and writes them (the columns its profile's
// cue point layout names; its profile's count of tables): what a library of its layout holds at
// least. A library made by the SDK's own tables in the earlier generation holds more (a cue point
// number it never uses), and reads the same.
std::span<const odj_library_table_schema_t> odj_library_generation_layout_tables();

// The plain CREATE TABLE statement of a table, keyed by its entity id. Plain: on a table that
// exists already it fails, and the callers leave that table as it is.
inline std::string odj_library_create_table_sql(const odj_library_table_schema_t &table) {
    return std::string("CREATE TABLE \"") + table.name + "\" (" + table.columns + ", PRIMARY KEY(\"entity_id\"))";
}
