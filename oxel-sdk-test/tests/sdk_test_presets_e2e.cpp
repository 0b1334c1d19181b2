// oxel-sdk-test, oxel-lib and oxel-dj on one console, one after another on the simulator in
// lockstep: each keeps its mixer presets whole. oxel-sdk-test and oxel-lib share
// /etc/oxel_data/soundcard.db, the first in its own table `Preset` (whole-number records), the
// second in `Linkage` and `DSP`; oxel-dj keeps /media/internal/.system/soundcard.db. Whichever ran
// last, every table holds exactly what its own program left, and no file is set aside.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sim_test_one_console.h"
#include "sim_test_run.h"

namespace sdk_test_presets_e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char *kSharedDb = "/etc/oxel_data/soundcard.db";
constexpr const char *kCurrentDb = "/media/internal/.system/soundcard.db";

using Rows = std::vector<std::vector<std::string>>;

Rows table(const char *path, const std::string &name) {
    if (sim_test::DbReader(path).one("SELECT count(*) FROM pragma_table_info('" + name + "')") == "0") return {};
    return sim_test::DbReader(path).rows("SELECT * FROM " + name + " ORDER BY rowid");
}

using PresetsOfThreeGenerations = sim_test::ProgramsOnOneConsole;

TEST_F(PresetsOfThreeGenerations, EachProgramKeepsItsPresetsWholeWhoeverRunsAfterIt) {
    run(ODJ_OXEL_SDK_TEST_EXE, "sdk-test-1");
    const Rows earliest = table(kSharedDb, "Preset");
    ASSERT_EQ(earliest.size(), 2u) << "Default and the working preset";
    EXPECT_EQ(earliest[1][0], "__temp__");
    EXPECT_TRUE(table(kSharedDb, "Linkage").empty()) << "oxel-sdk-test makes none of oxel-lib's tables";
    EXPECT_FALSE(fs::exists(rooted(kCurrentDb)));

    run(ODJ_OXEL_LIB_EXE, "lib-1");
    const Rows linkage = table(kSharedDb, "Linkage"), dsp = table(kSharedDb, "DSP");
    ASSERT_EQ(linkage.size(), 2u) << "oxel-lib's Default and working preset beside them";
    EXPECT_EQ(linkage[0].size(), 131u);
    EXPECT_EQ(table(kSharedDb, "Preset"), earliest) << "oxel-lib left oxel-sdk-test's presets alone";

    run(ODJ_OXEL_DJ_EXE, "dj");
    const Rows current = table(kCurrentDb, "Linkage");
    ASSERT_EQ(current.size(), 4u);

    run(ODJ_OXEL_SDK_TEST_EXE, "sdk-test-2");
    run(ODJ_OXEL_LIB_EXE, "lib-2");
    EXPECT_EQ(table(kSharedDb, "Preset"), earliest) << "oxel-sdk-test found its presets as it left them";
    EXPECT_EQ(table(kSharedDb, "Linkage"), linkage) << "oxel-lib found its presets as it left them";
    EXPECT_EQ(table(kSharedDb, "DSP"), dsp);
    EXPECT_EQ(table(kCurrentDb, "Linkage"), current) << "oxel-dj's presets untouched";
    expect_nothing_set_aside();
}

}  // namespace
}  // namespace sdk_test_presets_e2e
