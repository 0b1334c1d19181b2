// The OS page: what it shows of the system installed, the browser it opens for an update, the checks
// an update image passes before it is offered (its record, each image's name and checksum, the free
// space) with the update volume unmounted on every way out, the checks the earlier generation
// leaves out (the bootloader's, the space), the row and the confirmation of an accepted update, and
// its back control. Nothing here starts an install (see the install view's
// tests).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "oxeldj/system/odj_generation.h"
#include "settings_os_test_support.h"

namespace settings_os_panel_test {
namespace {

using namespace os_update_fixture;

using SettingsOsPage = SettingsOsTest;

TEST_F(SettingsOsPage, ShowsTheSystemInstalledAndOffersAnUpdate) {
    open_os_page();
    EXPECT_EQ(shown(os_menu()), (std::vector<std::string>{"VeltoOS", "Winter", "1.0.0 r12", "Update"}));
    odj_view_t *update = odj_menu_view_item_at_scroll_index(os_menu(), 0);
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(update->frame.y, os_page_->frame.h - 17);
    EXPECT_EQ(os_page_->map, ODJ_CONTROL_MAP_SETTINGS_PANEL);
}

// The installers folder in a browser titled "Scan"; without the folder, the settings panel's alert,
// and the application goes on.
TEST_F(SettingsOsPage, UpdateOpensTheInstallersFolderOrSaysItIsMissing) {
    open_os_page();
    select_bottom_row();
    EXPECT_EQ(browser_on_top(), nullptr);
    odj_view_t *alert = dialog_on_top();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(dialog_texts(alert), (std::vector<std::string>{"Unable to open browser", "/media/internal/installers"}));
    answer(alert, true);
    settle();

    std::filesystem::create_directories(odj_path("/media/internal/installers"));
    select_bottom_row();
    odj_view_t *browser = browser_on_top();
    ASSERT_NE(browser, nullptr);
    const odj_file_browser_view_state_t *bs = odj_file_browser_view_state(browser);
    EXPECT_STREQ(bs->path, "/media/internal/installers");
    EXPECT_EQ(bs->type, ODJ_FILE_BROWSER_TYPE_SELECT_FILE);
    EXPECT_STREQ(bs->select_dir_title, "Scan");
    EXPECT_TRUE(bs->read_only);
    EXPECT_TRUE(bs->allow_nav);
}

// Every image the record flags present is checked, by the name the record gives it, against a
// checksum of 8 hexadecimal digits; an image that is not flagged is not looked at. The volume is
// mounted for the check and unmounted after it, whatever the outcome; a refused image leaves the
// browser open for another choice.
TEST_F(SettingsOsPage, AnUpdateIsCheckedImageByImage) {
    struct check_case {
        const char *what;
        void (*spoil)(odj_os_sysreg_t &r);
        bool accepted;
        const char *printed;
    };
    const check_case cases[] = {
        {"every image good", [](odj_os_sysreg_t &) {}, true, "sysreg:\nVeltoOS\n"},
        {"no image flagged, none there",
         [](odj_os_sysreg_t &r) {
             r.installer_props = {true, false, false, false};
             std::filesystem::remove_all(odj_path("/mnt/update"));
         },
         true, "sysreg:\n"},
        {"a broken kernel not flagged",
         [](odj_os_sysreg_t &r) {
             r.installer_props.has_linux = false;
             set_text(r.linux_sum, "00000000");
         },
         true, "sysreg:\n"},
        {"the bootloader's checksum one digit off",
         [](odj_os_sysreg_t &r) { r.bootloader_sum[7] = r.bootloader_sum[7] == '0' ? '1' : '0'; }, false,
         "mismatching bootloader hash: "},
        {"the kernel's checksum one digit off",
         [](odj_os_sysreg_t &r) { r.linux_sum[0] = r.linux_sum[0] == 'a' ? 'b' : 'a'; }, false,
         "mismatching linux img hash: "},
        {"the root file system missing",
         [](odj_os_sysreg_t &r) { std::filesystem::remove(odj_path(on_update(r.rootfs_img))); }, false,
         "mismatching rootfs img hash:  / "},
        {"the kernel missing and its checksum empty",
         [](odj_os_sysreg_t &r) {
             std::filesystem::remove(odj_path(on_update(r.linux_img)));
             set_text(r.linux_sum, "");
         },
         false, "mismatching linux img hash:  / \n"},
        {"a checksum that is no hex number", [](odj_os_sysreg_t &r) { set_text(r.rootfs_sum, "1234567g"); }, false,
         "mismatching rootfs img hash:  / 1234567g"},
        {"a kernel named above the volume",
         [](odj_os_sysreg_t &r) {
             set_text(r.linux_img, "../recovery/linux_img.gz");
             set_text(r.linux_sum, crc_of(in_recovery("linux_img.gz")));
         },
         false, "mismatching linux img hash:  / "},
    };
    std::filesystem::create_directories(odj_path("/media/internal/installers"));
    for (const check_case &c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(odj_path("/mnt/update"));
        std::filesystem::remove_all(odj_path("/.platform"));
        odj_os_sysreg_t r = lay_out_update();
        c.spoil(r);
        put_record(on_update("sysreg"), r);
        open_os_page();
        const std::string printed = choose_update(kImage);
        EXPECT_NE(printed.find(c.printed), std::string::npos) << printed;
        EXPECT_EQ(scripts(), (std::vector<std::string>{kMount + kImage, kUnmount}));
        EXPECT_EQ(os_state()->b, c.accepted);
        EXPECT_EQ(browser_on_top() != nullptr, !c.accepted);
        if (c.accepted) {
            EXPECT_EQ(shown(os_menu()).back(), "Install Version = 1.2.0 r57");
            EXPECT_EQ(os_state()->str, kImage);
        } else {
            EXPECT_EQ(shown(os_menu()).back(), "Update");
            odj_settings_panel_pop_page();  // the browser
        }
        odj_settings_panel_pop_page();  // the System page
        settle();
    }
}

// The mount script's status counts, and a volume without a record is no update: either way the
// volume is let go. A previous image's files left where the volume mounts never pass for this one.
TEST_F(SettingsOsPage, AVolumeThatDoesNotMountOrHasNoRecordIsRefusedAndUnmounted) {
    std::filesystem::create_directories(odj_path("/media/internal/installers"));
    struct volume_case {
        const char *what;
        int mount_status;
        bool record;
        const char *printed;
    };
    const volume_case cases[] = {
        {"the mount script fails", 32, true, "failed to mount update volume: 32"},
        {"the volume has no record", 0, false, "failed to find mounted update volume"},
    };
    for (const volume_case &c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(odj_path("/.platform"));
        lay_out_update();  // a good image's files, as if still mounted
        if (!c.record) std::filesystem::remove(odj_path(on_update("sysreg")));
        odj_platform_set_exec_status("/root/boot/mount_reset_partition.sh", c.mount_status);
        open_os_page();
        const std::string printed = choose_update(kImage);
        EXPECT_NE(printed.find(c.printed), std::string::npos) << printed;
        EXPECT_EQ(scripts(), (std::vector<std::string>{kMount + kImage, kUnmount}));
        EXPECT_FALSE(os_state()->b);
        EXPECT_NE(browser_on_top(), nullptr);
        odj_settings_panel_pop_page();
        odj_settings_panel_pop_page();
        settle();
    }
}

// An install needs two and a half times the images' size free on the internal storage: 400 MB of
// images need 1000 MB. The storage is a disk of the test's own of that size; the images are sparse.
TEST_F(SettingsOsPage, AnUpdateNeedsTwoAndAHalfTimesItsSizeFree) {
    lay_out_update(four_hundred_mb_update());
    struct space_case {
        size_t disk;
        bool accepted;
    };
    const space_case cases[] = {{999'000'000, false}, {1'001'000'000, true}};
    for (const space_case &c : cases) {
        SCOPED_TRACE(c.disk);
        if (const std::string refused = mount_small_disk("/media/internal", c.disk); !refused.empty())
            GTEST_SKIP() << refused;
        std::filesystem::create_directories(odj_path("/media/internal/installers"));
        open_os_page();
        const std::string printed = choose_update(kImage);
        EXPECT_EQ(printed.find("Not enough free space to install 400.0 Mb.\n") != std::string::npos, !c.accepted)
            << printed;
        EXPECT_EQ(os_state()->b, c.accepted);
        EXPECT_EQ(scripts().back(), kUnmount);
        if (!c.accepted) odj_settings_panel_pop_page();
        odj_settings_panel_pop_page();
        settle();
    }
}

// The image's path goes to the mount script as one argument, never through a shell.
TEST_F(SettingsOsPage, AnImageNamedWithShellCharactersIsOnlyAName) {
    const std::string image = "/media/internal/installers/os; touch /pwned $(reboot) `sync` 'q' \"x\" | y & z.img";
    std::filesystem::create_directories(odj_path("/media/internal/installers"));
    lay_out_update();
    open_os_page();
    choose_update(image);
    EXPECT_EQ(scripts(), (std::vector<std::string>{kMount + image, kUnmount}));
    for (const std::string &line : odj_platform_recorded_commands()) {
        EXPECT_NE(line.rfind("system ", 0), 0u) << line;
        EXPECT_NE(line.rfind("popen ", 0), 0u) << line;
    }
    EXPECT_TRUE(os_state()->b);
    EXPECT_EQ(os_state()->str, image);
}

// ---- an accepted update -----------------------------------------------------------------------------

// The confirmation names the version; a long version is cut to the dialog's line of 31 characters.
// Cancel leaves the page as it was.
TEST_F(SettingsOsPage, InstallVersionAsksFirstWithTheVersionCutToTheLine) {
    std::filesystem::create_directories(odj_path("/media/internal/installers"));
    struct version_case {
        const char *major, *minor, *hotfix, *build;
        const char *row, *line;
    };
    const version_case cases[] = {
        {"1", "2", "0", "57", "1.2.0 r57", "install VeltoOS 1.2.0 r57"},
        {"1234567", "7654321", "1111111", "2222222", "1234567.7654321.1111111 r2222222",
         "install VeltoOS 1234567.7654321"},
    };
    for (const version_case &c : cases) {
        SCOPED_TRACE(c.row);
        odj_os_sysreg_t r = lay_out_update();
        set_text(r.version_major, c.major);
        set_text(r.version_minor, c.minor);
        set_text(r.version_hotfix, c.hotfix);
        set_text(r.version_build, c.build);
        put_record(on_update("sysreg"), r);
        open_os_page();
        choose_update(kImage);
        EXPECT_EQ(shown(os_menu()).back(), std::string("Install Version = ") + c.row);
        select_bottom_row();
        odj_view_t *dialog = dialog_on_top();
        ASSERT_NE(dialog, nullptr);
        const std::vector<std::string> texts = dialog_texts(dialog);
        EXPECT_EQ(texts, (std::vector<std::string>{"Are you sure you want to", c.line}));
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_LE(texts[1].size(), 31u);
        testing::internal::CaptureStdout();
        answer(dialog, false);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "_install_dialog_exit: 0\n");
        settle();
        EXPECT_EQ(top(), system_page_);
        EXPECT_EQ(shown(os_menu()).back(), std::string("Install Version = ") + c.row);
        odj_settings_panel_pop_page();
        settle();
    }
}

// Okay mounts the update again; when it does not mount, or mounts without its record, the volume
// is let go, no install starts and the dialog stays for another try.
TEST_F(SettingsOsPage, OkayWithoutTheUpdateVolumeKeepsTheDialog) {
    std::filesystem::create_directories(odj_path("/media/internal/installers"));
    for (const bool record : {true, false}) {
        SCOPED_TRACE(record ? "the mount fails" : "no record");
        std::filesystem::remove_all(odj_path("/.platform"));
        lay_out_update();
        open_os_page();
        choose_update(kImage);
        select_bottom_row();
        odj_view_t *dialog = dialog_on_top();
        ASSERT_NE(dialog, nullptr);
        if (record)
            odj_platform_set_exec_status("/root/boot/mount_reset_partition.sh", 1);
        else
            std::filesystem::remove(odj_path(on_update("sysreg")));
        answer(dialog, true);
        settle();
        EXPECT_EQ(top(), dialog);
        EXPECT_EQ(scripts(), (std::vector<std::string>{kMount + kImage, kUnmount, kMount + kImage, kUnmount}));
        odj_platform_clear_exec_statuses();
        odj_settings_panel_pop_page();
        odj_settings_panel_pop_page();
        settle();
    }
}

// The earlier generation starts no install from here: either answer only closes the question.
TEST_F(SettingsOsPage, TheEarlierGenerationsQuestionOnlyCloses) {
    std::filesystem::create_directories(odj_path("/media/internal/installers"));
    for (const bool okay : {true, false}) {
        SCOPED_TRACE(okay ? "okay" : "cancel");
        lay_out_update();
        open_os_page();
        choose_update(kImage);
        select_bottom_row();
        odj_view_t *dialog = dialog_on_top();
        ASSERT_NE(dialog, nullptr);
        const std::vector<std::string> before = scripts();
        // That generation traces the pop that takes the question away.
        char popped[64];
        std::snprintf(popped, sizeof popped, " top: %p/%d ", static_cast<void *>(dialog), dialog->id);
        odj_set_sdk_generation(ODJ_SDK_GEN_EARLIER);
        testing::internal::CaptureStdout();
        answer(dialog, okay);
        // The question's line, the pop that takes it away, and the page's map in front again: this
        // generation prints all three.
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(printed.rfind("_install_exit\nodj_pop_subview_of: ", 0), 0u) << printed;
        EXPECT_NE(printed.find(popped), std::string::npos) << printed;
        EXPECT_NE(printed.find("\nodj_activate_control_map: Settings Panel\n"), std::string::npos) << printed;
        EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 3) << printed;
        settle();
        odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
        EXPECT_NE(top(), dialog);
        EXPECT_EQ(scripts(), before) << "nothing mounted";
        odj_settings_panel_pop_page();
        settle();
    }
}

// ---- the generations' checks --------------------------------------------------------------------------

// Each case sets the generation it checks under; the next test starts under the current one.
class SettingsOsPageByGeneration : public SettingsOsTest {
protected:
    void TearDown() override {
        odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
        SettingsOsTest::TearDown();
    }
    // The OS page opened, then an update chosen under `gen`: what was printed.
    std::string choose_update_under(odj_sdk_generation_t gen) {
        open_os_page();
        odj_set_sdk_generation(gen);
        const std::string printed = choose_update(kImage);
        odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
        return printed;
    }
    // Back to the settings root, the browser first when a refused update left it open.
    void close_os_page() {
        if (browser_on_top()) odj_settings_panel_pop_page();
        odj_settings_panel_pop_page();
        settle();
    }
};

// The earlier generation checks only the kernel and the root file system: a bootloader that does
// not match its checksum, or is not there at all, passes there and is refused by the current one.
TEST_F(SettingsOsPageByGeneration, EachGenerationChecksItsOwnImages) {
    struct image_case {
        odj_sdk_generation_t gen;
        const char *what;
        void (*spoil)(odj_os_sysreg_t &r);
        bool accepted;
        const char *printed;  // printed when refused
    };
    const auto boot_off = [](odj_os_sysreg_t &r) { r.bootloader_sum[7] = r.bootloader_sum[7] == '0' ? '1' : '0'; };
    const auto boot_gone = [](odj_os_sysreg_t &r) { std::filesystem::remove(odj_path(on_update(r.bootloader_img))); };
    const auto linux_off = [](odj_os_sysreg_t &r) { r.linux_sum[0] = r.linux_sum[0] == 'a' ? 'b' : 'a'; };
    const auto rootfs_off = [](odj_os_sysreg_t &r) { r.rootfs_sum[0] = r.rootfs_sum[0] == 'a' ? 'b' : 'a'; };
    const image_case cases[] = {
        {ODJ_SDK_GEN_CURRENT, "the bootloader's checksum off", boot_off, false, "mismatching bootloader hash: "},
        {ODJ_SDK_GEN_EARLIER, "the bootloader's checksum off", boot_off, true, nullptr},
        {ODJ_SDK_GEN_CURRENT, "the bootloader missing", boot_gone, false, "mismatching bootloader hash:  / "},
        {ODJ_SDK_GEN_EARLIER, "the bootloader missing", boot_gone, true, nullptr},
        {ODJ_SDK_GEN_EARLIER, "the kernel's checksum off", linux_off, false, "mismatching linux img hash: "},
        {ODJ_SDK_GEN_EARLIER, "the root file system's checksum off", rootfs_off, false,
         "mismatching rootfs img hash: "},
    };
    std::filesystem::create_directories(odj_path("/media/internal/installers"));
    for (const image_case &c : cases) {
        SCOPED_TRACE(std::string(c.gen == ODJ_SDK_GEN_EARLIER ? "earlier: " : "current: ") + c.what);
        std::filesystem::remove_all(odj_path("/mnt/update"));
        std::filesystem::remove_all(odj_path("/.platform"));
        odj_os_sysreg_t r = lay_out_update();
        c.spoil(r);
        put_record(on_update("sysreg"), r);
        const std::string printed = choose_update_under(c.gen);
        EXPECT_EQ(printed.find("mismatching") == std::string::npos, c.accepted) << printed;
        if (c.printed) {
            EXPECT_NE(printed.find(c.printed), std::string::npos) << printed;
        }
        EXPECT_EQ(scripts(), (std::vector<std::string>{kMount + kImage, kUnmount}));
        EXPECT_EQ(os_state()->b, c.accepted);
        EXPECT_EQ(shown(os_menu()).back(), c.accepted ? "Install Version = 1.2.0 r57" : "Update");
        close_os_page();
    }
}

// Only the current generation asks for room to install: 400 MB of images on a disk of 999 MB is
// refused there and accepted by the earlier one, which prints nothing of the space.
TEST_F(SettingsOsPageByGeneration, OnlyTheCurrentGenerationAsksForRoom) {
    lay_out_update(four_hundred_mb_update());
    if (const std::string refused = mount_small_disk("/media/internal", 999'000'000); !refused.empty())
        GTEST_SKIP() << refused;
    std::filesystem::create_directories(odj_path("/media/internal/installers"));
    struct space_case {
        odj_sdk_generation_t gen;
        bool accepted;
    };
    for (const space_case &c : {space_case{ODJ_SDK_GEN_CURRENT, false}, space_case{ODJ_SDK_GEN_EARLIER, true}}) {
        SCOPED_TRACE(c.gen);
        const std::string printed = choose_update_under(c.gen);
        EXPECT_EQ(printed.find("Not enough free space to install 400.0 Mb.\n") != std::string::npos, !c.accepted)
            << printed;
        EXPECT_EQ(os_state()->b, c.accepted);
        EXPECT_EQ(scripts().back(), kUnmount);
        close_os_page();
    }
}

// The navigation button, and the jog on the back row, pop the System page the OS page sits on.
TEST_F(SettingsOsPage, BackClosesTheSystemPage) {
    struct back_case {
        odj_control_id_t id;
        int32_t selection;
        bool closes;
    };
    const back_case cases[] = {
        {ODJ_UI_CONTROL_NAV_RELEASE_0, 0, true},
        {ODJ_UI_CONTROL_JOG_RELEASE_0, -1, true},
        {ODJ_UI_CONTROL_TONE_1_ADJUST_0, -1, false},
    };
    for (const back_case &c : cases) {
        SCOPED_TRACE(c.id);
        open_os_page();
        odj_menu_view_set_scroll_index(os_menu(), c.selection);
        EXPECT_TRUE(send(c.id).blocked);
        settle();
        EXPECT_EQ(system_page_closings(), c.closes ? 1 : 0);
        EXPECT_EQ(top() == system_page_, !c.closes);
        EXPECT_EQ(odj_settings_panel_state(odj_settings_panel())->page.event_target == nullptr, c.closes);
        if (!c.closes) {
            odj_settings_panel_pop_page();
            settle();
        }
    }
}

}  // namespace
}  // namespace settings_os_panel_test
