// An application package installed from the launcher, end to end on the console simulator in
// lockstep: oxel-config opens "Manage Apps", "Add/Update" and the package, whose installer page
// shows what it would install; Okay hands it over (the install request, a launch request for
// oxel-install) and the launcher ends with status 0. oxel-install then installs it behind its
// progress screen and, once "Installed" is chosen, gives the console back to oxel-config. The
// installed application then has its page in the launcher, from which it becomes the one started
// at boot. A package whose manifest climbs out of its folder goes down the same road and ends on
// "Bad Installer", with nothing installed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "installer/hand_over_expect.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/installer/odj_installer.h"
#include "oxeldj/system/registry/odj_registry.h"
#include "sim_test_frames.h"
#include "sim_test_program_run.h"
#include "sim_test_run.h"
#include "support/odj_test_package.h"
#include "support/odj_test_root.h"

namespace launcher_install {
namespace {

namespace fs = std::filesystem;
using sim_test::Frame;
using sim_test::jog_rows;
using sim_test::lit;
using sim_test::ProgramRun;
using sim_test::tap;

const std::string kToneKit = std::string(ODJ_INSTALLER_PACKAGE_DIR) + "/tone-kit.pkg";
const std::string kClimber = std::string(ODJ_INSTALLER_PACKAGE_DIR) + "/climber.pkg";

const std::vector<odj_test_package_file> kToneKitFiles{{"bin/tone-kit", std::string("tone kit binary\0\x01\x02", 18)},
                                                       {"res/kits.txt", "kick snare hat\n"}};

std::string file_bytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every file below a folder, by path, with its bytes.
std::map<std::string, std::string> tree(const std::string &folder) {
    std::map<std::string, std::string> files;
    if (!fs::exists(folder)) return files;
    for (const auto &entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files[entry.path().string()] = file_bytes(entry.path().string());
    return files;
}

// The browser's row of a package: the folder's entries in the order the browser reads them, below
// its Back row.
int browser_row(const std::string &rooted_package) {
    int row = 1;
    for (const auto &entry : fs::directory_iterator(fs::path(rooted_package).parent_path())) {
        if (entry.path() == rooted_package) return row;
        if (entry.path().filename().string()[0] != '.') ++row;
    }
    return -1;
}

class LauncherInstallOnSimulator : public OdjRootTest {
protected:
    void SetUp() override {
        OdjRootTest::SetUp();
        odj_registry_reset_for_test();
        // The launcher and the installer as a console has them, out of the apps menu's categories;
        // the install root and the staging folder; both packages.
        for (const char *name : {"oxel-config", "oxel-install"}) {
            const odj_install_t record = odj_test_install_record(name, std::string("/usr/bin/") + name, "system");
            ASSERT_EQ(odj_registry_write_install(&record), 1);
        }
        for (const char *dir : {ODJ_INSTALL_ROOT, ODJ_INSTALLER_STAGING_DIR}) fs::create_directories(rooted(dir));
        ASSERT_TRUE(odj_test_package_write(rooted(kToneKit), odj_test_package_bytes(odj_test_package_of(
                                                                 "tone-kit", "/usr/bin/tone-kit", kToneKitFiles))));
        ASSERT_TRUE(odj_test_package_write(
            rooted(kClimber),
            odj_test_package_bytes(odj_test_package_of("climber", "/usr/bin/climber", {{"../oxel-config/x", "out"}}))));
    }
    void TearDown() override {
        odj_registry_reset_for_test();
        OdjRootTest::TearDown();
    }

    ProgramRun start(const char *program, const std::string &run, const std::string &gestures) {
        return ProgramRun::start(program, root(), gestures, root() + "/" + run);
    }

    // From the launcher's start to the package's question answered with Okay: the launcher ends.
    std::string hand_over_gestures(const std::string &package) {
        // The root menu opens on "Manage Apps", the apps menu on "Add/Update".
        std::string g = "wait 1500\nsnap launcher\n" + tap("JOG") + "wait 600\nsnap apps\n";
        g += tap("JOG") + "wait 600\nsnap browser\n";
        g += jog_rows(browser_row(rooted(package))) + tap("JOG") + "wait 600\nsnap installer\nhold installer\n";
        // The question opens on Cancel, Okay one to the right.
        g += tap("JOG") + "wait 600\n" + jog_rows(1) + "wait 300\nsnap asked\n";
        return g + tap("JOG") + "wait 600000\n";
    }

    // oxel-install from its start: the snaps while it works and once it is done, then its one row
    // chosen.
    static std::string install_gestures() {
        return "wait 200\nsnap working\nwait 2000\nsnap done\nhold done\n" + tap("JOG") + "wait 600000\n";
    }

    // The new launch request: the application it names and its fallback.
    static std::pair<std::string, std::string> launch_request() {
        odj_registry_reset_for_test();
        const odj_launch_req_t *req = odj_registry_load_launch_req(ODJ_REGISTRY_NEW_LAUNCH_REQ);
        if (!req) return {};
        return {req->app_install.registry_name, req->fallback_install.registry_name};
    }

    std::string install_request() const { return file_bytes(rooted(ODJ_INSTALL_REQ)); }
};

TEST_F(LauncherInstallOnSimulator, APackageChosenInTheLauncherIsInstalledAndItsApplicationStartsAtBoot) {
    // ---- Run 1: the launcher hands the package over ----------------------------------------------
    const ProgramRun config = start(ODJ_OXEL_CONFIG_EXE, "run1", hand_over_gestures(kToneKit));
    config.at_hold("installer", [&] {
        EXPECT_FALSE(fs::exists(rooted(ODJ_INSTALL_REQ))) << "nothing is written before Okay";
        EXPECT_FALSE(fs::exists(rooted(ODJ_REGISTRY_NEW_LAUNCH_REQ)));
    });
    EXPECT_EQ(sim_test_wait(config.pid, std::chrono::seconds(300)), 0) << "oxel-config ends with status 0";
    EXPECT_EQ(install_request(), odj_test_install_req_for(kToneKit)) << "the package's path, a NUL, zeros: 512 bytes";
    EXPECT_EQ(launch_request(), std::make_pair(std::string("oxel-install"), std::string("oxel-config")));

    // The launcher's screens: its menu down the right, the apps menu's rows, the browser's package
    // row, the installer page's name, version, size and destinations, the question's box.
    EXPECT_GT(lit(config, "launcher", 64, 0, 128, 59), 100) << sim_test::as_text(config.frame("launcher"));
    EXPECT_GT(lit(config, "apps", 0, 0, 128, 59), 100) << sim_test::as_text(config.frame("apps"));
    EXPECT_GT(lit(config, "browser", 0, 14, 128, 40), 40) << sim_test::as_text(config.frame("browser"));
    EXPECT_GT(lit(config, "installer", 0, 0, 128, 64), 250) << sim_test::as_text(config.frame("installer"));
    EXPECT_GT(lit(config, "asked", 20, 12, 110, 56), 150) << sim_test::as_text(config.frame("asked"));

    // ---- Run 2: the installer installs it and gives the console back ------------------------------
    const ProgramRun install = start(ODJ_OXEL_INSTALL_EXE, "run2", install_gestures());
    install.at_hold(
        "done", [&] { EXPECT_TRUE(fs::exists(rooted(ODJ_INSTALL_REQ))) << "the request stays until the user leaves"; });
    EXPECT_EQ(sim_test_wait(install.pid, std::chrono::seconds(300)), 0) << "oxel-install ends with status 0";
    EXPECT_NE(install.printed().find("install status: 0"), std::string::npos) << install.printed();
    EXPECT_FALSE(fs::exists(rooted(ODJ_INSTALL_REQ)));
    EXPECT_EQ(launch_request(), std::make_pair(std::string("oxel-config"), std::string("oxel-config")));
    for (const odj_test_package_file &file : kToneKitFiles)
        EXPECT_EQ(file_bytes(rooted("/usr/bin/tone-kit/" + file.dest)), file.content) << file.dest;
    odj_registry_reset_for_test();
    const odj_install_t *record = odj_registry_install_for_name("tone-kit");
    ASSERT_NE(record, nullptr) << "the application's record is written";
    EXPECT_STREQ(record->category, "util");
    EXPECT_GT(lit(install, "working", 0, 0, 128, 64), 100) << sim_test::as_text(install.frame("working"));
    EXPECT_GT(lit(install, "done", 0, 0, 128, 64), 150) << sim_test::as_text(install.frame("done"));

    // ---- Run 3: the application's page; it becomes the one started at boot ------------------------
    // The apps menu: "Add/Update", then "tone-kit" under "util". Its page: the launch row, "Remove",
    // then "Startup"; the question opens on Cancel, Okay one to the right.
    std::string g = "wait 1500\n" + tap("JOG") + "wait 600\n" + jog_rows(1) + "wait 300\nsnap apps\n";
    g += tap("JOG") + "wait 600\nsnap page\n" + jog_rows(2) + tap("JOG") + "wait 600\n";
    g += jog_rows(1) + "wait 300\nsnap asked\n";
    g += tap("JOG") + "wait 600\nsnap startup\nhold startup\n";
    const ProgramRun page = start(ODJ_OXEL_CONFIG_EXE, "run3", g);
    page.at_hold("startup", [&] {
        odj_registry_reset_for_test();
        const odj_launch_req_t *boot = odj_registry_load_launch_req(ODJ_REGISTRY_NORMAL_REQ);
        ASSERT_NE(boot, nullptr) << "a boot request is written";
        EXPECT_STREQ(boot->app_install.registry_name, "tone-kit");
    });
    EXPECT_EQ(sim_test_wait(page.pid, std::chrono::seconds(300)), 0);
    EXPECT_GT(lit(page, "apps", 0, 0, 128, 59), 100) << sim_test::as_text(page.frame("apps"));
    EXPECT_GT(lit(page, "page", 0, 0, 128, 64), 150) << sim_test::as_text(page.frame("page"));
    EXPECT_GT(lit(page, "asked", 20, 12, 110, 56), 100) << sim_test::as_text(page.frame("asked"));
}

TEST_F(LauncherInstallOnSimulator, APackageClimbingOutOfItsFolderEndsOnBadInstallerWithNothingInstalled) {
    const auto install_root = tree(rooted(ODJ_INSTALL_ROOT));
    const auto registry = tree(rooted("/etc/registry"));

    const ProgramRun config = start(ODJ_OXEL_CONFIG_EXE, "run4-config", hand_over_gestures(kClimber));
    config.at_hold("installer", [] {});
    EXPECT_EQ(sim_test_wait(config.pid, std::chrono::seconds(300)), 0) << "oxel-config ends with status 0";
    EXPECT_EQ(install_request(), odj_test_install_req_for(kClimber));

    const ProgramRun install = start(ODJ_OXEL_INSTALL_EXE, "run4-install", install_gestures());
    install.at_hold("done", [] {});
    EXPECT_EQ(sim_test_wait(install.pid, std::chrono::seconds(300)), 0) << "oxel-install ends with status 0";
    EXPECT_NE(install.printed().find("install status: 1"), std::string::npos) << install.printed();
    EXPECT_EQ(launch_request(), std::make_pair(std::string("oxel-config"), std::string("oxel-config")));
    EXPECT_FALSE(fs::exists(rooted(ODJ_INSTALL_REQ)));

    EXPECT_EQ(tree(rooted(ODJ_INSTALL_ROOT)), install_root) << "nothing is installed";
    auto registry_after = tree(rooted("/etc/registry"));
    registry_after.erase(rooted(ODJ_REGISTRY_NEW_LAUNCH_REQ));
    EXPECT_EQ(registry_after, registry) << "no record is written";
    EXPECT_GT(lit(install, "done", 0, 0, 128, 24), 60) << sim_test::as_text(install.frame("done"));
}

}  // namespace
}  // namespace launcher_install
