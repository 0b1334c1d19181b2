// The install view over the worker: a request that names no package, packages the installer turns
// down, a commit that has to be undone, a good package from start to "Installed", the texts of the
// UI state within their fields, leaving back to oxel-config, and OUT held long while the worker runs.
#include <string>
#include <vector>

#include "install_app.h"
#include "install_test_support.h"
#include "oxeldj/controls/odj_controls.h"

namespace install_view_test {
namespace {

// The whole menu in the error state. Comparing every row also proves that no "Installed" row,
// section or file row is left beside it.
const std::vector<std::string> kErrorRows = {"Error"};

// ---- a request that names no package --------------------------------------------------------------------

struct RequestCase {
    const char *name;
    const char *requested;  // nullptr: no request at all
    // GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure
    // message, where it would otherwise dump the struct's bytes.
    friend void PrintTo(const RequestCase &c, std::ostream *os) { *os << c.name; }
};

// InstallTest already brings the test base class, so the parameter comes in through
// WithParamInterface; TestWithParam would add that base a second time.
class InstallRequest : public InstallTest, public testing::WithParamInterface<RequestCase> {};

TEST_P(InstallRequest, ThatNamesNoPackageShowsTheErrorAtOnceAndLeavingReturnsToTheLauncher) {
    // A null case writes nothing, so the view finds no request in the fresh root. The "" case does
    // write one, with an empty path.
    if (GetParam().requested) {
        ASSERT_TRUE(odj_install_req_write(GetParam().requested));
    }
    open_view();
    EXPECT_EQ(ui_state->phase, UI_PHASE_ERROR);
    EXPECT_EQ(rows(), kErrorRows);
    EXPECT_EQ(data_of("Error"), "Bad Installer");
    EXPECT_EQ(header_title(), "Error");
    EXPECT_FALSE(ui_state->install_started.load()) << "no worker without a package";

    // choose() returns the exit status thrown during the frame, so 0 means the application ended
    // in that very frame; std::nullopt would mean it was still running.
    EXPECT_EQ(choose("Error"), 0);
    EXPECT_FALSE(exists(ODJ_INSTALL_REQ));
    EXPECT_EQ(launch_requested(), std::make_pair(std::string("oxel-config"), std::string("oxel-config")));
}

// The lambda's result becomes part of the test's name, so each case name must be unique and made
// of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Requests, InstallRequest,
                         testing::Values(RequestCase{"Missing", nullptr},
                                         RequestCase{"NamesAMissingFile", "/media/internal/installers/gone.pkg"},
                                         RequestCase{"Empty", ""}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- packages the installer turns down ----------------------------------------------------------------------

struct BadPackageCase {
    const char *name;
    odj_test_package package;
    friend void PrintTo(const BadPackageCase &c, std::ostream *os) { *os << c.name; }
};

class InstallBadPackage : public InstallTest, public testing::WithParamInterface<BadPackageCase> {};

TEST_P(InstallBadPackage, EndsInTheErrorWithNothingInstalledAndNoRecord) {
    request(GetParam().package);
    open_view();
    // The package opens without complaint, so the error checked below comes from the worker's run
    // and not from the opening. With the launcher null, install_worker_start() reports success
    // without running anything.
    EXPECT_EQ(ui_state->phase, UI_PHASE_IN_PROGRESS);
    run_worker();
    EXPECT_EQ(ui_state->phase, UI_PHASE_ERROR);
    EXPECT_EQ(rows(), kErrorRows);
    EXPECT_FALSE(exists("/usr/bin/app"));
    // Where "../escaped" would land if it were joined to the package's folder /usr/bin/app and
    // followed.
    EXPECT_FALSE(exists("/usr/bin/escaped"));
    EXPECT_FALSE(exists(std::string(ODJ_REGISTRY_INSTALL_DIR) + "/app"));
}

odj_test_package cut_inside_its_blobs() {
    // The contents come to 4000 + 4 = 4004 bytes, more than the 2000 cut off the end. With the
    // contents stored last, the cut takes "res/a" and part of "bin/app" and leaves the manifest
    // readable, so the package still opens.
    odj_test_package package = install_test_app({{"bin/app", std::string(4000, 'b')}, {"res/a", "aaaa"}});
    package.truncate_to = odj_test_package_bytes(package).size() - 2000;
    return package;
}

INSTANTIATE_TEST_SUITE_P(Packages, InstallBadPackage,
                         testing::Values(BadPackageCase{"ManifestClimbsOutOfItsFolder",
                                                        install_test_app({{"bin/app", "binary"}, {"../escaped", "x"}})},
                                         BadPackageCase{"CutInsideItsBlobs", cut_inside_its_blobs()}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- a commit that has to be undone ----------------------------------------------------------------------

TEST_F(InstallTest, ACommitWhoseSecondFileCannotBePlacedEndsInTheErrorWithTheFirstFileAsItWas) {
    write_file("/usr/bin/app/run", "the original");
    // The order matters: "run" has to be replaced before "third" fails, or there would be nothing
    // to put back.
    request(install_test_app({{"run", "new"}, {"third", "3"}}));
    open_view();
    // A folder where the second file goes: the file cannot take its place.
    std::filesystem::create_directories(rooted("/usr/bin/app/third"));
    // Extraction and the size check pass here; it is the commit that returns false, which the
    // worker turns into install_error.
    run_worker();
    EXPECT_EQ(ui_state->phase, UI_PHASE_ERROR);
    EXPECT_EQ(rows(), kErrorRows) << "never \"Installed\"";
    EXPECT_EQ(read_file("/usr/bin/app/run"), "the original");
}

// ---- a good package -----------------------------------------------------------------------------------------

TEST_F(InstallTest, AGoodPackageShowsItsFilesWhileInstallingThenInstalledAndLeavingReturnsToTheLauncher) {
    // 2,499,990 + 10 bytes make exactly 2,500,000, which the section title shows as 2.5 MB,
    // counting in powers of ten.
    request(install_test_app({{"bin/app", std::string(2'499'990, 'b')}, {"res/a.txt", "0123456789"}}));
    open_view();
    EXPECT_EQ(ui_state->phase, UI_PHASE_IN_PROGRESS);
    EXPECT_EQ(header_title(), "App");
    EXPECT_NE(ui_state->progress_bar, nullptr);
    const std::vector<std::string> files = {"/usr/bin/app/bin/app", "/usr/bin/app/res/a.txt"};
    std::vector<std::string> want = {"[2 files 2.5 MB]"};
    want.insert(want.end(), files.begin(), files.end());
    EXPECT_EQ(rows(), want);
    EXPECT_FALSE(exists("/usr/bin/app/bin/app")) << "nothing is placed before the worker runs";

    run_worker();
    EXPECT_EQ(ui_state->phase, UI_PHASE_COMPLETE);
    // The finished menu is the progress menu's list with one row put in front: the section and the
    // files keep their order.
    want.insert(want.begin(), "Installed");
    EXPECT_EQ(rows(), want);
    EXPECT_EQ(data_of("Installed"), "2 File(s)");
    EXPECT_EQ(read_file("/usr/bin/app/res/a.txt"), "0123456789");
    EXPECT_TRUE(exists(std::string(ODJ_REGISTRY_INSTALL_DIR) + "/app"));
    EXPECT_FALSE(exists(ODJ_INSTALLER_STAGING_DIR)) << "the staged files go once installed";
    EXPECT_TRUE(exists(ODJ_INSTALL_REQ)) << "the request stays until the user leaves";

    EXPECT_EQ(choose("Installed"), 0);
    EXPECT_FALSE(exists(ODJ_INSTALL_REQ));
    EXPECT_EQ(launch_requested(), std::make_pair(std::string("oxel-config"), std::string("oxel-config")));
}

// The last install took the staging folder away: the next one stages its files all the same.
TEST_F(InstallTest, AnInstallAfterOneThatCleanedUpStillInstalls) {
    request(install_test_app({{"run", "first"}}));
    open_view();
    run_worker();
    ASSERT_EQ(ui_state->phase, UI_PHASE_COMPLETE);
    // The precondition of the second half: without the folder gone, the next install would not
    // show that staging can be set up anew.
    ASSERT_FALSE(exists(ODJ_INSTALLER_STAGING_DIR));

    request(install_test_app({{"run", "second"}}));
    // open_view() makes a new UI state, so the first run's started, complete and error flags do
    // not carry over into this one.
    open_view();
    run_worker();
    EXPECT_EQ(ui_state->phase, UI_PHASE_COMPLETE);
    EXPECT_EQ(read_file("/usr/bin/app/run"), "second");
}

// ---- the texts of the UI state -------------------------------------------------------------------------------

struct TextsCase {
    const char *name;
    // True puts a 1.0.0 record of "app" in the registry before the view opens, which makes the
    // install an update.
    bool installed_before;
    std::string display_name;
    const char *shown_name;  // the field's text: cut to fit its 64 bytes
    const char *current;
    const char *installer;
    friend void PrintTo(const TextsCase &c, std::ostream *os) { *os << c.name; }
};

class InstallTexts : public InstallTest, public testing::WithParamInterface<TextsCase> {};

TEST_P(InstallTexts, AreFormattedWithinTheirFields) {
    const TextsCase &c = GetParam();
    if (c.installed_before) install_record("app");
    odj_test_package package = install_test_app({{"run", "x"}});
    std::snprintf(package.install.display_name, sizeof package.install.display_name, "%s", c.display_name.c_str());
    request(package);
    open_view();
    EXPECT_STREQ(ui_state->display_name, c.shown_name);
    EXPECT_EQ(header_title(), c.shown_name);
    EXPECT_STREQ(ui_state->registry_name, "app");
    EXPECT_EQ(ui_state->is_update, c.installed_before);
    EXPECT_STREQ(ui_state->current_version_string, c.current);
    EXPECT_STREQ(ui_state->installer_version_string, c.installer);
    EXPECT_EQ(ui_state->file_count, 1);
    EXPECT_STREQ(ui_state->size_suffix, "kB");
    // One byte is 0.001 kB, which one decimal rounds to 0.0; the count is followed by "files" even
    // when it is 1.
    EXPECT_STREQ(ui_state->manifest_totals, "1 files 0.0 kB");
    run_worker();
}

// A 64-byte field holds 63 characters and the terminator, so 60 N and 3 x remain. The change of
// letter shows exactly where the cut falls.
const std::string kLongName = std::string(60, 'N') + std::string(67, 'x');  // 127 characters

INSTANTIATE_TEST_SUITE_P(
    Texts, InstallTexts,
    testing::Values(TextsCase{"NewApplication", false, "App", "App", "", "Version: 1.2.3 beta (1.2.3)"},
                    TextsCase{"Update", true, "App", "App", "Current: 1.0.0 (1.0.0)", "New: 1.2.3 beta (1.2.3)"},
                    TextsCase{"LongDisplayName", false, kLongName,
                              "NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNxxx", "",
                              "Version: 1.2.3 beta (1.2.3)"}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- OUT held long ----------------------------------------------------------------------------------------------

class InstallQuit : public InstallTest {
protected:
    void SetUp() override {
        InstallTest::SetUp();
        // This fixture does not go through install_app_start(), so the handler is registered here,
        // after the base SetUp has brought the UI up.
        ASSERT_EQ(odj_register_special_control_handler(0, ODJ_UI_CONTROL_OUT_PRESS_2, install_quit_handler),
                  ODJ_ERROR_OKAY);
    }
};

TEST_F(InstallQuit, WhileTheWorkerRunsEndsOnlyOnceTheInstallHasFinishedAndLeavesTheRequest) {
    request(install_test_app({{"bin/app", "binary"}, {"res/a.txt", "text"}}));
    open_view();
    ASSERT_EQ(ui_state->phase, UI_PHASE_IN_PROGRESS);
    EXPECT_EQ(press(ODJ_UI_CONTROL_OUT_PRESS_2), std::nullopt) << "the install is not cut";
    EXPECT_EQ(frame(), std::nullopt);

    // The worker's body is called directly because run_worker() also runs a frame and drops its
    // result, which would lose the exit status expected next.
    _install_thread_main(ui_state);
    EXPECT_EQ(frame(), 0);
    EXPECT_EQ(read_file("/usr/bin/app/res/a.txt"), "text") << "the install ran to its end";
    EXPECT_TRUE(exists(ODJ_INSTALL_REQ));
    // An empty pair means no launch request was written, unlike choosing a row, which asks for
    // oxel-config.
    EXPECT_EQ(launch_requested(), std::make_pair(std::string(), std::string()));
}

TEST_F(InstallQuit, WithTheErrorShownEndsAtOnceAndLeavesTheRequest) {
    ASSERT_TRUE(odj_install_req_write("/media/internal/installers/gone.pkg"));
    open_view();
    ASSERT_EQ(ui_state->phase, UI_PHASE_ERROR);
    // No worker was started, so there is nothing to wait for and the frame that handles the press
    // also ends the application.
    EXPECT_EQ(press(ODJ_UI_CONTROL_OUT_PRESS_2), 0);
    EXPECT_TRUE(exists(ODJ_INSTALL_REQ));
    EXPECT_EQ(launch_requested(), std::make_pair(std::string(), std::string()));
}

TEST_F(InstallQuit, AfterTheInstallEndsAtOnce) {
    request(install_test_app({{"run", "x"}}));
    open_view();
    run_worker();
    ASSERT_EQ(ui_state->phase, UI_PHASE_COMPLETE);
    // run_worker() has already given the view a frame to see the completion, so the quit is not
    // put off as it is during the install.
    EXPECT_EQ(press(ODJ_UI_CONTROL_OUT_PRESS_2), 0);
    EXPECT_TRUE(exists(ODJ_INSTALL_REQ));
}

}  // namespace
}  // namespace install_view_test
