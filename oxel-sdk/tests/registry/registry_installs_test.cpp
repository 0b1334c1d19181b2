// The install list, the category lists, lookups and removal.
#include "registry_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using RegistryInstallsTest = RegistryTest;

// Turns a list into its names in list order, so a test can compare the order and the contents in
// one step. A null list gives an empty vector. The links are checked with EXPECT, so a wrong one
// is reported and the walk goes on.
std::vector<std::string> names_of(const odj_install_t *list) {
    std::vector<std::string> names;
    const odj_install_t *prev = nullptr;
    for (const odj_install_t *it = list; it; prev = it, it = it->next) {
        // As prev starts out null, this also requires the head of the list to have no record
        // before it.
        EXPECT_EQ(it->prev, prev) << "the list is linked both ways";
        names.emplace_back(it->registry_name);
    }
    return names;
}

// The expected order is the reverse of the names: c-util, b-short, a-dj. The file whose name
// starts with a dot is left out altogether, while the short record stays in the list and is told
// apart only by its health.
TEST_F(RegistryInstallsTest, TheListHoldsEveryRecordWithItsHealthNewestListedFirst) {
    put_install_file("a-dj", install("a-dj"));
    put_install_file("b-short", install("b-short"), 3000);
    put_install_file("c-util", install("c-util", "util"));
    put_install_file(".hidden", install("hidden"));
    const odj_install_t *list = odj_registry_installs();
    EXPECT_EQ(names_of(list), (std::vector<std::string>{"c-util", "b-short", "a-dj"}));
    // The second entry is b-short, the record filed with 3000.
    EXPECT_EQ(list->next->health, odj_result_code(ODJ_HEALTH_STATUS_BAD_REG_RECORD));
    EXPECT_EQ(list->health, odj_result_code(ODJ_HEALTH_STATUS_UNKNOWN));

    // Kept: a record added later is not seen, and the same list comes back.
    put_install_file("d-new", install("d-new"));
    // Compares pointers, not contents: a list rebuilt with the same three records would fail here.
    EXPECT_EQ(odj_registry_installs(), list);
    EXPECT_EQ(names_of(odj_registry_installs()).size(), 3u);
}

// Of the five records, b-dj falls out by its category and d-util-short because it is not whole,
// although its category is util. The full list would keep the short one and mark it.
TEST_F(RegistryInstallsTest, ACategoryListHoldsOnlyItsWholeRecordsReadAfresh) {
    put_install_file("a-util", install("a-util", "util"));
    put_install_file("b-dj", install("b-dj", "music"));
    put_install_file("c-util", install("c-util", "util"));
    put_install_file("d-util-short", install("d-util-short", "util"), 3000);
    put_install_file("e-util", install("e-util", "util"));
    // This call has to come before c-util is rewritten. Otherwise the cache would already hold the
    // new name, and the check for "Renamed" could not tell a fresh read from a cached one.
    const odj_install_t *cached = odj_registry_installs();

    // Changed on disk after the list was cached: the category list shows the file as it is now.
    odj_install_t changed = install("c-util", "util");
    std::snprintf(changed.display_name, sizeof changed.display_name, "Renamed");
    put_install_file("c-util", changed);

    const odj_install_t *utils = odj_registry_installs_for_category("util");
    EXPECT_EQ(names_of(utils), (std::vector<std::string>{"e-util", "c-util", "a-util"}));
    // The list runs e-util, c-util, a-util, so the second entry is the rewritten record.
    EXPECT_STREQ(utils->next->display_name, "Renamed");
    // Compares each record of the category list with each cached one by address. Linking cached
    // records into a second list would change the next and prev that the full list depends on.
    for (const odj_install_t *it = utils; it; it = it->next) {
        for (const odj_install_t *c = cached; c; c = c->next) EXPECT_NE(it, c) << "a fresh record, not the cached one";
    }
    EXPECT_EQ(names_of(odj_registry_installs_for_category("music")), (std::vector<std::string>{"b-dj"}));
    EXPECT_EQ(odj_registry_installs_for_category("games"), nullptr);
}

// An empty list is a null pointer, not a head without a name, so a loop over the list runs zero
// times without a special case.
TEST_F(RegistryInstallsTest, WithoutRecordsTheListsAreEmpty) {
    EXPECT_EQ(odj_registry_installs(), nullptr);
    EXPECT_EQ(odj_registry_installs_for_category("util"), nullptr);
}

TEST_F(RegistryInstallsTest, ALookupByNameGivesOnlyAWholeRecordOfAPlainName) {
    put_install_file("app", install("app"));
    put_install_file("short", install("short"), 100);
    // Gives "../secret" something to reach, so that the null expected below stands for a refused
    // name and not just for a missing file.
    write_file("/etc/registry/secret", std::string(3640, 's'));
    const odj_install_t *r = odj_registry_install_for_name("app");
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->display_name, "App app");
    EXPECT_EQ(r->health, odj_result_code(ODJ_HEALTH_STATUS_UNKNOWN));
    // The cast gives all the entries one type; a bare nullptr among string literals would not
    // compile in this loop.
    for (const char *name : {"short", "missing", "../secret", "", (const char *)nullptr}) {
        SCOPED_TRACE(name ? name : "(null)");
        EXPECT_EQ(odj_registry_install_for_name(name), nullptr);
    }
}

TEST_F(RegistryInstallsTest, ACreatedRecordHoldsItsFields) {
    const odj_install_t *r = odj_registry_create_install("tool", "Tool", "/usr/bin/tool", "A tool", 1, 2, 3, 4);
    EXPECT_STREQ(r->registry_name, "tool");
    EXPECT_STREQ(r->display_name, "Tool");
    EXPECT_STREQ(r->bin_dir, "/usr/bin/tool");
    EXPECT_STREQ(r->description, "A tool");
    // Gives each version part its own decimal digit: 1 + 2*10 + 3*100 + 4*1000 = 4321. Two parts
    // in each other's place change the sum; major and minor swapped would give 4312.
    EXPECT_EQ(r->version.major + r->version.minor * 10 + r->version.hotfix * 100 + r->version.build * 1000, 4321);
    EXPECT_EQ(r->health, 0);
    EXPECT_FALSE(r->protected_);
}

// Letters, digits, dash, underscore and dot pass; a slash, white space and bytes outside ASCII do
// not. 255 characters are the most allowed. A leading dot is valid here, even though the install
// list leaves out a file named that way.
TEST(RegistryNames, OnlyPlainNamesAreRegistryNames) {
    // Both strings are named variables because the table keeps only their c_str() pointers, which
    // must stay valid through the loop.
    const std::string longest(255, 'n');
    const std::string too_long(256, 'n');
    struct {
        const char *name;
        bool valid;
    } const cases[] = {
        {"oxel-dj", true},
        {"Tool_2.1", true},
        {".profile", true},
        {longest.c_str(), true},
        {"", false},
        {".", false},
        {"..", false},
        {"a/b", false},
        {"../x", false},
        {"a b", false},
        {"a\tb", false},
        {"caf\xc3\xa9", false},
        {too_long.c_str(), false},
        {nullptr, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        EXPECT_EQ(odj_registry_name_is_valid(c.name), c.valid);
    }
}

// The text has to pass first: both paths absolute, no "." or ".." part, and the folder matched by
// whole parts, so /usr/binary is not in /usr/bin although it begins with the same letters. Doubled
// and trailing slashes do no harm. Then the disk is asked whether a link lies on the way below the
// folder.
TEST_F(RegistryInstallsTest, APathIsInsideOnlyWhenItsTextAndTheDiskSaySo) {
    fs::create_directories(rooted("/usr/bin/app/lib"));
    fs::create_directories(rooted("/etc"));
    // The targets are rooted too, so the links lead to the test's own folders and not to those of
    // the machine. One link leads out of the application's folder and the other stays in it, yet
    // both must be refused.
    fs::create_symlink(rooted("/etc"), rooted("/usr/bin/app/out"));
    fs::create_symlink(rooted("/usr/bin/app/lib"), rooted("/usr/bin/app/inner-link"));
    struct {
        const char *folder;
        const char *path;
        bool inside;
    } const cases[] = {
        {"/usr/bin", "/usr/bin/app", true},
        {"/usr/bin/app", "/usr/bin/app/lib/x.so", true},
        {"/usr/bin/app", "/usr/bin/app//new/dir/file", true},  // not there yet: nothing links out
        {"/usr/bin/", "/usr/bin/app/", true},
        {"/usr/bin", "/usr/bin", false},  // the folder itself is not inside it
        {"/usr/bin", "/usr/binary", false},
        {"/usr/bin", "/usr/bin/../sbin/x", false},
        {"/usr/bin", "/usr/bin/./app", false},
        {"/usr/bin/app", "/usr/bin/app/out/passwd", false},    // a link out of the folder
        {"/usr/bin/app", "/usr/bin/app/inner-link/x", false},  // any link: where it leads can change
        {"/usr/bin/app", "/usr/bin/app/out", false},
        {"/usr/bin", "usr/bin/app", false},
        {"usr/bin", "usr/bin/app", false},
        {"/usr/bin", "", false},
        {nullptr, "/usr/bin/app", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.folder ? c.folder : "(null)") + " | " + c.path);
        EXPECT_EQ(odj_registry_path_is_inside(c.folder, c.path), c.inside);
    }
}

// The boot request names the application with oxel-config as its fallback. Removal has to deal
// with three things: the folder with all it holds, the record, and the request that would
// otherwise still start an application that is gone.
TEST_F(RegistryInstallsTest, RemovingAnApplicationTakesItsFolderAndRecordAndMovesTheBootRequestOn) {
    odj_install_t app = install("app");
    odj_install_t config = install("oxel-config", "util");
    ASSERT_EQ(odj_registry_write_install(&app), 1);
    ASSERT_EQ(odj_registry_write_install(&config), 1);
    write_file("/usr/bin/app/app", "binary");
    write_file("/usr/bin/app/res/data", "data");
    odj_launch_req_t boot{};
    boot.app_install = app;
    boot.fallback_install = config;
    ASSERT_EQ(odj_registry_write_launch_req(ODJ_REGISTRY_NORMAL_REQ, &boot), 1);

    odj_registry_remove_install(&app);
    EXPECT_FALSE(fs::exists(rooted("/usr/bin/app")));
    // Only the application's own folder goes; the folder that holds all the applications stays.
    EXPECT_TRUE(fs::exists(rooted("/usr/bin")));
    EXPECT_EQ(odj_registry_install_for_name("app"), nullptr);
    const odj_launch_req_t *after = odj_registry_load_launch_req(ODJ_REGISTRY_NORMAL_REQ);
    ASSERT_NE(after, nullptr);
    // The fallback has moved up into the application's place and its old place is empty, so it is
    // not named twice.
    EXPECT_STREQ(after->app_install.registry_name, "oxel-config");
    EXPECT_STREQ(after->fallback_install.registry_name, "");
}

TEST_F(RegistryInstallsTest, ARemovalNeverLeavesTheInstallRootAndSparesProtectedApplications) {
    write_file("/etc/keep", "system file");
    write_file("/usr/bin/other/keep", "another application");
    write_file("/usr/bin/keep", "a program of the system");
    // A removal that followed this link would delete /etc/keep, which is checked in each round.
    fs::create_symlink(rooted("/etc"), rooted("/usr/bin/linked"));
    // The folders tried are one outside the install root, the root itself with and without a
    // slash, a path that climbs out, a link, an empty one and a relative one. Each round writes
    // the record again, because the round before removed it.
    for (const char *bin_dir : {"/etc", "/usr/bin", "/usr/bin/", "/usr/bin/../../etc", "/usr/bin/linked", "", "etc"}) {
        SCOPED_TRACE(bin_dir);
        odj_install_t app = install("app");
        std::snprintf(app.bin_dir, sizeof app.bin_dir, "%s", bin_dir);
        ASSERT_EQ(odj_registry_write_install(&app), 1);
        odj_registry_remove_install(&app);
        // The record goes even when its folder is refused, so an entry with an unusable folder can
        // still be taken off the list.
        EXPECT_EQ(odj_registry_install_for_name("app"), nullptr) << "the record goes";
        EXPECT_EQ(read_file("/etc/keep"), "system file");
        EXPECT_EQ(read_file("/usr/bin/keep"), "a program of the system");
        EXPECT_EQ(read_file("/usr/bin/other/keep"), "another application");
    }

    odj_install_t locked = install("locked");
    // Set before the write, so the stored record and the one handed to the removal both carry the
    // mark.
    locked.protected_ = true;
    ASSERT_EQ(odj_registry_write_install(&locked), 1);
    write_file("/usr/bin/locked/bin", "x");
    odj_registry_remove_install(&locked);
    EXPECT_NE(odj_registry_install_for_name("locked"), nullptr);
    EXPECT_TRUE(fs::exists(rooted("/usr/bin/locked/bin")));
}

}  // namespace
