// The PC's configfs stand-in: the items the USB steps make come with what the kernel would give
// them, and an item is removed with its attributes but never with a link still in it.
#include "usb/usb_test_support.h"

namespace {

class ConfigfsStandInTest : public UsbTest {};

TEST_F(ConfigfsStandInTest, ItemsComeWithTheirAttributesAndGoWithThem) {
    const std::string g = ODJ_USB_GADGET_DIR;
    kernel_ready();
    // One call for the function's path is enough: the gadget above it gets its own attributes as
    // well, and the function gets its lun.0 folder.
    ASSERT_EQ(odj_configfs_mkdir(odj_path(g + "/functions/mass_storage.0").c_str(), 0755), 0);
    EXPECT_TRUE(exists(g + "/UDC"));
    EXPECT_TRUE(exists(g + "/configs"));
    EXPECT_TRUE(exists(g + "/functions/mass_storage.0/lun.0/file"));
    EXPECT_TRUE(exists(g + "/functions/mass_storage.0/lun.0/ro"));

    EXPECT_EQ(odj_configfs_rmdir(odj_path(g + "/functions/mass_storage.0").c_str()), 0);
    EXPECT_FALSE(exists(g + "/functions/mass_storage.0"));
}

TEST_F(ConfigfsStandInTest, AnItemHoldingALinkIsNotRemoved) {
    const std::string g = ODJ_USB_GADGET_DIR;
    gadget_up({"acm.ttyGS0"});
    // The refusal must also leave the link in place, as the next check shows.
    EXPECT_NE(odj_configfs_rmdir(odj_path(g + "/configs/c.1").c_str()), 0);
    EXPECT_TRUE(exists(g + "/configs/c.1/acm.ttyGS0"));
    ASSERT_EQ(::unlink(odj_path(g + "/configs/c.1/acm.ttyGS0").c_str()), 0);
    // The strings folder is an item of its own inside c.1, so it has to go first, after the link.
    ASSERT_EQ(odj_configfs_rmdir(odj_path(g + "/configs/c.1/strings/0x409").c_str()), 0);
    EXPECT_EQ(odj_configfs_rmdir(odj_path(g + "/configs/c.1").c_str()), 0);
}

TEST_F(ConfigfsStandInTest, CommandsAreRecordedWithTheirCannedAnswers) {
    odj_platform_set_popen_answer("modprobe -r tcpci", "modprobe: FATAL: Module tcpci is in use.\n");
    std::string out;
    EXPECT_EQ(odj_sys_exec_capture({"modprobe", "-r", "tcpci"}, out), 0);
    EXPECT_EQ(out, "modprobe: FATAL: Module tcpci is in use.\n");
    EXPECT_EQ(odj_sys_exec_capture({"modprobe", "-r", "usb_f_acm"}, out), 0);
    // A command without a canned answer succeeds with empty output, and the earlier text in out is
    // replaced.
    EXPECT_EQ(out, "");
    EXPECT_EQ(odj_sys_run_on_tty("ttyGS0", "/sbin/getty", {"getty", "-L", "115200", "ttyGS0", "vt100"}), 0);
    EXPECT_EQ(commands("exec modprobe").size(), 2u);
    EXPECT_EQ(commands("tty "), std::vector<std::string>{"tty ttyGS0 /sbin/getty getty -L 115200 ttyGS0 vt100"});
}

}  // namespace
