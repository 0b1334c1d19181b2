// oxel-lib and oxel-dj on one console, on the simulator in lockstep: each keeps its mixer presets in
// a file of its own and in its own layout, and neither opens the other's. oxel-lib makes
// /etc/oxel_data/soundcard.db ("Default" and the working preset, 131 Linkage columns, bitmaps in its
// own numbering); oxel-dj then makes /media/internal/.system/soundcard.db (its four factory rows,
// 141 columns); oxel-lib runs again. After each run both files hold exactly what they held, whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sim_test_one_console.h"
#include "sim_test_run.h"

namespace lib_dj_presets_e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char *kEarlierDb = "/etc/oxel_data/soundcard.db";
constexpr const char *kCurrentDb = "/media/internal/.system/soundcard.db";

// A preset database as a run left it.
class PresetFile : public sim_test::DbReader {
public:
    explicit PresetFile(const char *path) : DbReader(path) {}
    // Every row of both tables, as text: what the file holds.
    std::vector<std::vector<std::string>> contents() const {
        auto all = rows("SELECT * FROM Linkage ORDER BY entity_id");
        for (auto &row : rows("SELECT * FROM DSP ORDER BY entity_id")) all.push_back(row);
        return all;
    }
};

// What each file must be: its layout, its presets and a bitmap in its generation's numbering.
struct Layout {
    const char *path;
    const char *columns;
    const char *names;
    std::string deck_1_prefade_links;  // Fader 1 and Deck 1 Cue of the working preset
    const char *dsp_rows;
};
const Layout kLayouts[] = {
    {kEarlierDb, "131", "Default,Current", std::to_string((1ull << 31) | (1ull << 32)), "60"},
    {kCurrentDb, "141", "Headphone DJ,Current,Booth DJ,DAWless 2x Stereo", std::to_string((1ull << 33) | (1ull << 34)),
     "128"},
};

void expect_layout(const Layout &l) {
    SCOPED_TRACE(l.path);
    const PresetFile file(l.path);
    EXPECT_EQ(file.one("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(file.one("SELECT count(*) FROM pragma_table_info('Linkage')"), l.columns);
    EXPECT_EQ(file.one("SELECT group_concat(name, ',') FROM (SELECT name FROM Linkage ORDER BY rowid)"), l.names);
    EXPECT_EQ(file.one("SELECT deck_1_prefade_link_map FROM Linkage WHERE entity_id = '__temp__'"),
              l.deck_1_prefade_links);
    EXPECT_EQ(file.one("SELECT count(*) FROM DSP"), l.dsp_rows);
}

using PresetsOfTwoGenerations = sim_test::ProgramsOnOneConsole;

TEST_F(PresetsOfTwoGenerations, EachProgramKeepsItsOwnFileWholeInItsOwnLayout) {
    run(ODJ_OXEL_LIB_EXE, "lib-1");
    ASSERT_TRUE(fs::exists(rooted(kEarlierDb)));
    EXPECT_FALSE(fs::exists(rooted(kCurrentDb))) << "oxel-lib makes no file of the current generation";
    expect_layout(kLayouts[0]);
    const auto earlier = PresetFile(kEarlierDb).contents();

    run(ODJ_OXEL_DJ_EXE, "dj");
    ASSERT_TRUE(fs::exists(rooted(kCurrentDb)));
    expect_layout(kLayouts[1]);
    const auto current = PresetFile(kCurrentDb).contents();
    EXPECT_EQ(PresetFile(kEarlierDb).contents(), earlier) << "oxel-dj left oxel-lib's presets alone";

    run(ODJ_OXEL_LIB_EXE, "lib-2");
    for (const Layout &l : kLayouts) expect_layout(l);
    EXPECT_EQ(PresetFile(kEarlierDb).contents(), earlier) << "oxel-lib found its presets as it left them";
    EXPECT_EQ(PresetFile(kCurrentDb).contents(), current) << "oxel-lib left oxel-dj's presets alone";
    expect_nothing_set_aside();
}

}  // namespace
}  // namespace lib_dj_presets_e2e
