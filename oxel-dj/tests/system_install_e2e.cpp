// Installing an application package from the settings panel, end to end on the console simulator
// in lockstep: a long press of the jog slides the panel deck out and FN 3 steps on to the settings
// panel; "System", then "+ Install Apps" opens the browser on the installers folder, where the
// package the test built is chosen; its installer page shows, and its install item asks; Okay
// writes the install request with the package's path, asks the launcher for oxel-install (with
// oxel-config to fall back on) and oxel-dj ends with status 0, in the middle of the script's last
// wait.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dj_sim_run.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/installer/odj_installer.h"
#include "oxeldj/system/odj_settings.h"
#include "oxeldj/system/registry/odj_registry.h"
#include "oxeldj/ui/asset/odj_ui_assets.h"
#include "sim_test_frames.h"
#include "sim_test_run.h"
#include "support/odj_test_package.h"
#include "support/odj_test_root.h"

// Its own namespace: the e2e files are built in one unit.
namespace system_install {
namespace {

using dj_sim::jog_rows;
using dj_sim::tap;
using sim_test::Frame;

const std::string kPackage = std::string(ODJ_INSTALLER_PACKAGE_DIR) + "/demo.pkg";

// The package: "Demo" 2.1.0, two files.
odj_test_package demo_package() {
    odj_test_package package =
        odj_test_package_of("demo", "/usr/bin/demo", {{"bin/demo", "demo binary"}, {"res/demo.txt", "demo notes"}});
    std::snprintf(package.install.display_name, sizeof package.install.display_name, "Demo");
    package.install.version = {2, 1, 0, 7, "2.1.0"};
    return package;
}

std::string file_bytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class SystemInstallOnSimulator : public OdjRootTest {
protected:
    void SetUp() override {
        OdjRootTest::SetUp();
        odj_registry_reset_for_test();
    }
    void TearDown() override {
        odj_registry_reset_for_test();
        OdjRootTest::TearDown();
    }
};

TEST_F(SystemInstallOnSimulator, APackageChosenInTheSystemPageIsHandedToTheInstaller) {
    ASSERT_EQ(odj_settings_init(), ODJ_ERROR_OKAY);
    // The launcher's applications as a console has them installed, the system partition the space
    // check reads, the staging folder and the request's folder, and the package.
    for (const char *name : {"oxel-install", "oxel-config"}) {
        const odj_install_t record = odj_test_install_record(name, std::string("/usr/bin/") + name);
        ASSERT_EQ(odj_registry_write_install(&record), 1);
    }
    for (const char *dir : {"/usr/bin", ODJ_INSTALLER_STAGING_DIR}) std::filesystem::create_directories(rooted(dir));
    ASSERT_TRUE(odj_test_package_write(rooted(kPackage), odj_test_package_bytes(demo_package())));

    // The settings root opens on "UI": "System" one row on. The System page opens on "Reboot":
    // "+ Install Apps" three rows on. The browser lists Back, then the package. The installer page
    // opens on its install item; the question on Cancel, Okay one to the right.
    const std::string long_press = "press JOG\nwait 700\nrelease JOG\nwait 600\n";
    std::string g = "wait 1500\n" + long_press + tap("FN3") + tap("FN3") + tap("FN3") + "wait 600\n";
    g += jog_rows(1) + tap("JOG") + "wait 600\nsnap system\n";
    g += jog_rows(3) + tap("JOG") + "wait 600\nsnap browser\n";
    g += jog_rows(1) + tap("JOG") + "wait 600\nsnap installer\n";
    g += tap("JOG") + "wait 600\n" + jog_rows(1) + "wait 300\nsnap asked\nhold asked\n";
    // Only oxel-dj's own end cuts this wait short.
    g += tap("JOG") + "wait 600000\n";

    const dj_sim::Run run = dj_sim::Run::start(root(), g);
    run.at_hold("asked", [&] {
        EXPECT_FALSE(std::filesystem::exists(rooted(ODJ_INSTALL_REQ))) << "nothing is written before Okay";
        EXPECT_FALSE(std::filesystem::exists(rooted(ODJ_REGISTRY_NEW_LAUNCH_REQ)));
    });
    EXPECT_EQ(sim_test_wait(run.pid, std::chrono::seconds(300)), 0) << "oxel-dj ends with status 0";

    // ---- The hand-over ---------------------------------------------------------------------------
    std::string request(ODJ_INSTALL_REQ_SIZE, '\0');
    request.replace(0, kPackage.size(), kPackage);
    EXPECT_EQ(file_bytes(rooted(ODJ_INSTALL_REQ)), request) << "the package's path, a NUL, zeros: 512 bytes";
    odj_registry_reset_for_test();
    const odj_launch_req_t *req = odj_registry_load_launch_req(ODJ_REGISTRY_NEW_LAUNCH_REQ);
    ASSERT_NE(req, nullptr) << "a launch request is committed";
    EXPECT_STREQ(req->app_install.registry_name, "oxel-install");
    EXPECT_STREQ(req->fallback_install.registry_name, "oxel-config");

    // ---- The screens -----------------------------------------------------------------------------
    auto lit = [&](const char *snap, int x0, int y0, int x1, int y1) {
        const Frame f = run.frame(snap);
        EXPECT_FALSE(f.grey.empty()) << snap;
        return f.grey.empty() ? 0 : sim_test::lit_pixels(f, x0, y0, x1, y1);
    };
    // The System page: its section captions and rows down the left.
    EXPECT_GT(lit("system", 0, 6, 64, 64), 150) << sim_test::as_text(run.frame("system"));
    // The browser: the package's row below Back.
    EXPECT_GT(lit("browser", 0, 14, 128, 30), 40) << sim_test::as_text(run.frame("browser"));
    // The installer page: its install item lit as the big action button at the top.
    const Frame installer = run.frame("installer");
    ASSERT_FALSE(installer.grey.empty());
    EXPECT_LE(dj_sim::best_sprite_misfit(installer, ODJ_UI_ASSET_BIG_ACTION_R, 20, 6, 60, 12, 0, 20), 10)
        << sim_test::as_text(installer);
    // The question: the dialog's box in the middle, its text and buttons.
    EXPECT_GT(lit("asked", 20, 12, 110, 56), 150) << sim_test::as_text(run.frame("asked"));
}

}  // namespace
}  // namespace system_install
