// The port seen from the program: the partner check and its one-shot update, the host list's line
// count, and the attached devices with their records from this generation's device database.
#include "oxeldj/gen2/usb/odj_usb_port.h"

#include <gmock/gmock.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "oxeldj/gen2/usb/odj_usb_frontend.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/platform/odj_platform_pc.h"
#include "oxeldj/platform/odj_platform_test_hooks.h"
#include "oxeldj/system/odj_fs.h"
#include "support/odj_test_root.h"
#include "usb/usb_device_list_text.h"

namespace usb_port_test {
namespace {

using namespace odj_gen2;
using ::testing::ElementsAreArray;

// Runs the USB port functions against plain files and folders under a test root, with canned
// answers standing in for findmnt and udevadm. A case first lays out the type-C folder, the host's
// device list, the mounts or a device database, then calls the port and checks what it returns.
// Partner changes reach the program only through a poll step, which the cases call by hand. The
// port's state is shared by the whole process, so TearDown resets it before the base fixture's own
// teardown.
class UsbPortTest : public OdjRootTest {
protected:
    void SetUp() override {
        OdjRootTest::SetUp();
        odj_platform_test_hooks().manual_clock.store(true);
    }
    void TearDown() override {
        odj_usb_gen2_reset_for_test();
        OdjRootTest::TearDown();
    }

    static void mkdirs(const std::string &abs_path) { odj_fs_mkdir_p(odj_path(abs_path).c_str()); }
    // Adds or takes away one entry of the type-C class folder. Removal uses rmdir, which takes
    // only an empty folder, so nothing may be created beneath an entry.
    static void typec_entry(const std::string &name, bool present) {
        const std::string path = std::string(ODJ_USB_TYPEC_DIR) + "/" + name;
        if (present)
            mkdirs(path);
        else
            ::rmdir(odj_path(path).c_str());
    }
    void listing(const std::string &text) const { write_file(ODJ_USB_DEVICES_FILE, text); }
    // /dev/sda1 is mounted at /media/usb0 and udev gives `serial` as /dev/sda's short serial.
    static void drive_mounted(const std::string &serial) {
        // Answers are looked up by command text. The port asks udevadm about the mounted source,
        // /dev/sda1, so the shorter text ending in /dev/sda has to answer that longer command as
        // well.
        odj_platform_set_popen_answer("findmnt -rn --output=SOURCE,TARGET",
                                      "/dev/mmcblk2p4 /media/internal\n/dev/sda1 /media/usb0\n");
        odj_platform_set_popen_answer("udevadm info -n /dev/sda", "N: sda\nE: ID_SERIAL_SHORT=" + serial + "\n");
    }
    // Follows the next pointers and keeps the list's own order, so a caller can check the sequence
    // as well as the content.
    static std::vector<std::string> products(const odj_usb_attached_list_t *list) {
        std::vector<std::string> out;
        for (const odj_usb_device_t *d = list->devices; d; d = d->next) out.push_back(d->product);
        return out;
    }
    // A device database at `abs_path` with the manager's table and one row for the listed device.
    void known_device(const std::string &abs_path, const char *entity_id, const char *name_user, const char *vendor,
                      const char *product_id, const char *manufacturer, const char *product, const char *serial) const {
        char hash[16];
        // The row's hash comes from the library's own function over the same five fields. It
        // matches a listed device only if vendor, product id, manufacturer, product and serial are
        // all given exactly as the list has them.
        odj_usb_device_put_hash(vendor, product_id, manufacturer, product, serial, hash);
        sqlite3 *db = nullptr;
        // A gtest ASSERT returns from the function it stands in, which is why this helper returns
        // void.
        ASSERT_EQ(sqlite3_open(rooted(abs_path, true).c_str(), &db), SQLITE_OK);
        // The values are pasted into the statement as they are, so none may contain a single
        // quote. The table is made only if absent, which lets several rows go into one file, but
        // each needs its own entity_id because that is the primary key.
        const std::string sql =
            "CREATE TABLE IF NOT EXISTS 'Device_Entity' ( 'entity_id' TEXT NOT NULL, 'hash' TEXT, "
            "'usb_vendor_id' TEXT, 'usb_product_id' TEXT, 'name_user' TEXT, 'manufacturer' TEXT, "
            "'product' TEXT, 'serial' TEXT, PRIMARY KEY('entity_id'));"
            "INSERT INTO Device_Entity VALUES ('" +
            std::string(entity_id) + "', '" + hash + "', '" + vendor + "', '" + product_id + "', '" + name_user +
            "', '" + manufacturer + "', '" + product + "', '" + serial + "');";
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
};

// ---- the port partner ---------------------------------------------------------------------------

TEST_F(UsbPortTest, APartnerComingAndGoingRaisesOneUpdateEachWay) {
    typec_entry("port0", true);
    EXPECT_FALSE(odj_usb_has_port_partner());
    EXPECT_FALSE(odj_usb_has_port_partner_update());  // never polled

    // The first poll finds port0 without a partner. That equals the state reported before any
    // poll, so no update is raised.
    odj_usb_port_partner_poll_step();
    EXPECT_FALSE(odj_usb_has_port_partner_update());

    typec_entry("port0-partner", true);
    // The new folder alone changes nothing for the program: the poll step is what looks at it,
    // stores the result and raises the update.
    odj_usb_port_partner_poll_step();
    EXPECT_TRUE(odj_usb_has_port_partner());
    // Asking for the update also takes it, so the second call gives false. Asking whether a
    // partner is there takes nothing and can be repeated.
    EXPECT_TRUE(odj_usb_has_port_partner_update());
    EXPECT_FALSE(odj_usb_has_port_partner_update());  // taken
    odj_usb_port_partner_poll_step();
    EXPECT_FALSE(odj_usb_has_port_partner_update());  // still there: nothing new
    EXPECT_TRUE(odj_usb_has_port_partner());

    typec_entry("port0-partner", false);
    // Leaving counts as a change just as arriving does, so this step raises a second update, again
    // good for one reading.
    odj_usb_port_partner_poll_step();
    EXPECT_FALSE(odj_usb_has_port_partner());
    EXPECT_TRUE(odj_usb_has_port_partner_update());
    EXPECT_FALSE(odj_usb_has_port_partner_update());
}

// Calls the direct folder check, which needs no poll step and leaves the one-shot update out of
// the picture.
TEST_F(UsbPortTest, APartnerIsAnEntryNamedPartnerInAnyCase) {
    struct case_t {
        const char *entries[2];
        bool partner;
    };
    const case_t cases[] = {
        {{nullptr, nullptr}, false},         // no type-C class at all
        {{"port0", nullptr}, false},         // a port, nothing plugged in
        {{"port0", "port0-partner"}, true},  // the kernel's own name
        {{"port1", "PORT1-Partner"}, true},  // any case
        {{"port0", "port0-cable"}, false},   // a cable alone is no partner
    };
    for (const case_t &c : cases) {
        // The whole folder goes, not just its entries. The first case therefore runs with no
        // type-C folder at all, and no partner of an earlier case can leak into a later one.
        std::filesystem::remove_all(odj_path(ODJ_USB_TYPEC_DIR));
        for (const char *e : c.entries)
            if (e) typec_entry(e, true);
        EXPECT_EQ(odj_usb_port_has_partner(), c.partner) << (c.entries[1] ? c.entries[1] : "-");
    }
}

// ---- the host's device list ---------------------------------------------------------------------

TEST_F(UsbPortTest, TheListsLinesAreCounted) {
    struct case_t {
        const char *text;  // null: no list to read
        int lines;
    };
    // A missing list and an empty one both count as 0. A last line without a newline still counts,
    // so "T:\nP:" gives 2, and blank lines count too, so three bare newlines give 3.
    const case_t cases[] = {{nullptr, 0}, {"", 0}, {"T:\n", 1}, {"T:\nP:\n", 2}, {"T:\nP:", 2}, {"\n\n\n", 3}};
    for (const case_t &c : cases) {
        ::unlink(odj_path(ODJ_USB_DEVICES_FILE).c_str());
        if (c.text) listing(c.text);
        EXPECT_EQ(odj_usb_count_devices_lines(), c.lines) << (c.text ? c.text : "(none)");
    }
    const std::string long_list = kRootHub + kHub + kInterface + kDrive + kKeyboard;
    listing(long_list);
    // Counting newlines gives the number of lines only while the joined text ends in one. A
    // fragment put last without its final newline would make the expected number one too small.
    EXPECT_EQ(odj_usb_count_devices_lines(), std::count(long_list.begin(), long_list.end(), '\n'));
}

TEST_F(UsbPortTest, TheHostListChangesWhenItsLineCountDoes) {
    // Before the front end made its board the count is kept here.
    listing(kRootHub);
    // The first call sees the count go from nothing to the root hub's lines and remembers it, so
    // the second call has no difference to report.
    EXPECT_TRUE(odj_usb_host_has_devices_update());
    EXPECT_FALSE(odj_usb_host_has_devices_update());
    listing(kRootHub + kDrive);
    EXPECT_TRUE(odj_usb_host_has_devices_update());
    EXPECT_FALSE(odj_usb_host_has_devices_update());

    // With a board, the board keeps it.
    odj_usb_status_publish(odj_usb_status_t{});
    // The file is the same as at the last call, but the new board has its own count, which does
    // not match the list yet. One update is therefore due, and it stores the count checked on the
    // next line.
    EXPECT_TRUE(odj_usb_host_has_devices_update());
    EXPECT_EQ(odj_usb_status_read().devices_line_count, odj_usb_count_devices_lines());
    EXPECT_FALSE(odj_usb_host_has_devices_update());
    ::unlink(odj_path(ODJ_USB_DEVICES_FILE).c_str());
    EXPECT_TRUE(odj_usb_host_has_devices_update());  // gone: 0 lines
    EXPECT_EQ(odj_usb_status_read().devices_line_count, 0);
}

// ---- the attached devices -----------------------------------------------------------------------

TEST_F(UsbPortTest, EachKindKeepsItsDevicesNewestFirst) {
    drive_mounted("4C5300012304");
    listing(kRootHub + kHub + kInterface + kDrive + kKeyboard);
    struct case_t {
        odj_usb_device_type_t kind;
        std::vector<std::string> products;
    };
    // The listing runs hub, interface, drive, keyboard, and the expected lists run the other way
    // round. The root hub is in none of them, and the four port hub appears only when any kind is
    // asked for.
    const case_t cases[] = {
        {ODJ_USB_TYPE_ANY, {"Compact Keyboard", "Pocket Drive", "Duo Interface", "Four Port Hub"}},
        {ODJ_USB_TYPE_AUDIO, {"Duo Interface"}},
        {ODJ_USB_TYPE_HID, {"Compact Keyboard"}},
        {ODJ_USB_TYPE_MSD, {"Pocket Drive"}},
    };
    for (const case_t &c : cases) {
        const odj_usb_attached_list_t *list = odj_usb_get_attached_devices(c.kind);
        EXPECT_THAT(products(list), ElementsAreArray(c.products)) << "kind " << c.kind;
        // The count is kept beside the chain, so both are checked: a device linked without being
        // counted, or the reverse, fails here.
        EXPECT_EQ(list->count, int(c.products.size()));
    }
}

TEST_F(UsbPortTest, TwoDevicesTheSecondADriveAskedForDrivesGiveTheDrive) {
    drive_mounted("4C5300012304");
    listing(kInterface + kDrive);
    const odj_usb_attached_list_t *list = odj_usb_get_attached_devices(ODJ_USB_TYPE_MSD);
    // Must stop the test when it fails, because the next line dereferences the head of the list.
    ASSERT_EQ(list->count, 1);
    const odj_usb_device_t &d = *list->devices;
    EXPECT_EQ(d.next, nullptr);
    EXPECT_STREQ(d.usb_vendor_id, "1f03");
    EXPECT_STREQ(d.usb_product_id, "0404");
    EXPECT_STREQ(d.manufacturer, "Acme");
    // This is also the serial udev was set to answer, and that match is what gives the drive its
    // mount path below.
    EXPECT_STREQ(d.serial, "4C5300012304");
    EXPECT_STREQ(d.name_user, "Pocket Drive");  // this generation names a new device by its product
    EXPECT_TRUE(d.has_msd && d.attached);
    EXPECT_FALSE(d.has_audio || d.has_hid);
    EXPECT_STREQ(d.mount_path, "/media/usb0");
    EXPECT_TRUE(d.mount_path_valid);
    // No database row was made for this drive, so the id is a newly generated one: 32 characters,
    // the length odj_usb_device_get_uuid gives.
    EXPECT_EQ(std::strlen(d.entity_id), 32u);
    EXPECT_EQ(std::strlen(d.hash), 8u);
}

TEST_F(UsbPortTest, AKnownDeviceGetsItsRecordFromThisGenerationsDatabase) {
    known_device(ODJ_USB_GEN2_DEVICE_DB_PATH, "0123456789abcdef0123456789abcdef", "Booth Interface", "1f02", "0a03",
                 "Studio Gear", "Duo Interface", "Y7XKQ2Z0");
    // The manager's database is another generation's: a row there is never this one's record.
    known_device("/media/internal/.system/device.db", "fedcba9876543210fedcba9876543210", "Wrong Generation", "1f04",
                 "0505", "Keyco", "Compact Keyboard", "");
    listing(kInterface + kKeyboard);

    const odj_usb_attached_list_t *list = odj_usb_get_attached_devices(ODJ_USB_TYPE_ANY);
    ASSERT_EQ(list->count, 2);
    // Newest first puts the keyboard, listed second, at the head and the interface behind it. The
    // count of 2 asserted above is what makes following next valid.
    const odj_usb_device_t &keyboard = *list->devices;
    const odj_usb_device_t &iface = *keyboard.next;
    EXPECT_STREQ(iface.entity_id, "0123456789abcdef0123456789abcdef");
    EXPECT_STREQ(iface.name_user, "Booth Interface");
    EXPECT_TRUE(iface.has_audio && iface.attached);
    // The keyboard has a row only in the other database, so it must be treated as new: an id of
    // its own, and its product as the user's name.
    EXPECT_STRNE(keyboard.entity_id, "fedcba9876543210fedcba9876543210");
    EXPECT_STREQ(keyboard.name_user, "Compact Keyboard");
    EXPECT_TRUE(keyboard.has_hid);

    // Each rebuild hands out fresh records; the earlier ones stay readable.
    const odj_usb_device_t *first_keyboard = list->devices;
    const odj_usb_attached_list_t *again = odj_usb_get_attached_devices(ODJ_USB_TYPE_ANY);
    ASSERT_EQ(again->count, 2);
    // The interface keeps its stored id over a rebuild because the id comes from the database row
    // rather than being generated again.
    EXPECT_STREQ(again->devices->next->entity_id, "0123456789abcdef0123456789abcdef");
    EXPECT_STREQ(first_keyboard->product, "Compact Keyboard");
}

TEST_F(UsbPortTest, AnUnreadableListEmptiesTheList) {
    listing(kInterface);
    ASSERT_EQ(odj_usb_get_attached_devices(ODJ_USB_TYPE_ANY)->count, 1);
    ::unlink(odj_path(ODJ_USB_DEVICES_FILE).c_str());
    // A list that can no longer be read drops the devices found earlier instead of keeping them,
    // and the caller still gets a list object, not null.
    const odj_usb_attached_list_t *list = odj_usb_get_attached_devices(ODJ_USB_TYPE_ANY);
    EXPECT_EQ(list->count, 0);
    EXPECT_EQ(list->devices, nullptr);

    listing(kInterface);
    ASSERT_EQ(odj_usb_get_attached_devices(ODJ_USB_TYPE_ANY)->count, 1);
    _odj_usb_clear_attached_devices();
    // The pointer taken before the rebuild is read again here, so a list already handed out has to
    // read as empty after the clear.
    EXPECT_EQ(list->count, 0);
    EXPECT_EQ(list->devices, nullptr);
}

TEST_F(UsbPortTest, ADriveFindsItsMountPathOrSaysTheCommandsCouldNotRun) {
    struct case_t {
        const char *name;
        const char *udev_serial;
        const char *cannot_run;  // the command that cannot be started, or null
        odj_error_type_t result;
        const char *mount_path;
    };
    // "/" is the path left when no mount is found. A drive with no matching serial is still
    // ODJ_ERROR_OKAY, so the result alone does not tell whether a mount was found:
    // mount_path_valid does. ODJ_ERROR_SYS_ERROR is kept for a command that could not be started.
    const case_t cases[] = {
        {"serial matches", "AB12", nullptr, ODJ_ERROR_OKAY, "/media/usb0"},
        {"another drive's serial", "ZZ99", nullptr, ODJ_ERROR_OKAY, "/"},
        {"findmnt cannot run", "AB12", "findmnt", ODJ_ERROR_SYS_ERROR, "/"},
        {"udevadm cannot run", "AB12", "udevadm", ODJ_ERROR_SYS_ERROR, "/"},
    };
    for (const case_t &c : cases) {
        SCOPED_TRACE(c.name);
        // A status set for one case would otherwise stay in force, and findmnt would still fail in
        // the udevadm case.
        odj_platform_clear_exec_statuses();
        drive_mounted(c.udev_serial);
        if (c.cannot_run) odj_platform_set_exec_status(c.cannot_run, -1);
        odj_usb_device_t drive{};
        // The serial is the only field the search is given; everything else in the record starts
        // at zero.
        std::strcpy(drive.serial, "AB12");
        EXPECT_EQ(odj_usb_msd_device_set_mount_path(&drive), c.result);
        EXPECT_STREQ(drive.mount_path, c.mount_path);
        EXPECT_EQ(drive.mount_path_valid, std::string(c.mount_path) != "/");
    }
}

// udev is asked about each mounted /dev/sda source itself, by argument list, and everything it
// answers is printed; the source whose short serial is the drive's gives its mount point. A source
// udevadm cannot be run for ends the search there.
TEST_F(UsbPortTest, EachMountedSourceIsAskedOfUdevAndEveryAnswerPrinted) {
    // The first source is no /dev/sda device and must not be asked about. findmnt writes a space
    // in a mount point as \x20, so the third line has to come back as "/media/usb two".
    const char *kMounts = "/dev/mmcblk2p4 /media/internal\n/dev/sda1 /media/usb0\n/dev/sda2 /media/usb\\x20two\n";
    struct case_t {
        const char *what;
        const char *cannot_run;  // the udevadm command that cannot be started, or null
        odj_error_type_t result;
        const char *mount_path;
        std::vector<std::string> commands;
        const char *printed;
    };
    // In the first case sda1 answers ZZ99, which is not AB12, so the search goes on to sda2 and
    // takes its mount point. In the second, sda2 would match but is never asked, because the
    // failure at sda1 ends the search. Serials are printed as found/wanted.
    const case_t cases[] = {
        {"the second source is the drive's",
         nullptr,
         ODJ_ERROR_OKAY,
         "/media/usb two",
         {"exec findmnt -rn --output=SOURCE,TARGET", "exec udevadm info -n /dev/sda1",
          "exec udevadm info -n /dev/sda2"},
         "odj_usb_msd_device_set_mount_path\n"
         "dev_path: /dev/sda1\n"
         "udev_cmd: udevadm info -n /dev/sda1\n"
         "udev lines:\n"
         "udev_line: N: sda1\n"
         "udev_line: E: ID_SERIAL_SHORT=ZZ99\n"
         "looking for serial ZZ99/AB12\n"
         "udev lines done\n"
         "dev_path: /dev/sda2\n"
         "udev_cmd: udevadm info -n /dev/sda2\n"
         "udev lines:\n"
         "udev_line: N: sda2\n"
         "udev_line: E: ID_SERIAL_SHORT=AB12\n"
         "looking for serial AB12/AB12\n"
         "mount_path: /media/usb two\n"
         "udev lines done\n"},
        {"udevadm cannot run for the first source",
         "udevadm info -n /dev/sda1",
         ODJ_ERROR_SYS_ERROR,
         "/",
         {"exec findmnt -rn --output=SOURCE,TARGET", "exec udevadm info -n /dev/sda1"},
         "odj_usb_msd_device_set_mount_path\n"
         "dev_path: /dev/sda1\n"
         "udev_cmd: udevadm info -n /dev/sda1\n"
         "couldn't list mounted drives\n"},
    };
    for (const case_t &c : cases) {
        SCOPED_TRACE(c.what);
        // Both cases share one root and the recorded commands are compared as a complete list, so
        // this case must start without any left by the one before.
        std::filesystem::remove_all(odj_path("/.platform"));
        odj_platform_clear_exec_statuses();
        odj_platform_set_popen_answer("findmnt -rn --output=SOURCE,TARGET", kMounts);
        odj_platform_set_popen_answer("udevadm info -n /dev/sda1", "N: sda1\nE: ID_SERIAL_SHORT=ZZ99\n");
        odj_platform_set_popen_answer("udevadm info -n /dev/sda2", "N: sda2\nE: ID_SERIAL_SHORT=AB12\n");
        if (c.cannot_run) odj_platform_set_exec_status(c.cannot_run, -1);
        odj_usb_device_t drive{};
        std::strcpy(drive.serial, "AB12");

        testing::internal::CaptureStdout();
        // The result is held in a variable so that the capture encloses this call alone and ends
        // before the other checks can print anything.
        const odj_error_type_t result = odj_usb_msd_device_set_mount_path(&drive);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
        EXPECT_EQ(result, c.result);
        EXPECT_STREQ(drive.mount_path, c.mount_path);
        // Success and a valid path coincide here only because this table has no case in which
        // every source answers with another serial.
        EXPECT_EQ(drive.mount_path_valid, c.result == ODJ_ERROR_OKAY);
        EXPECT_EQ(odj_platform_recorded_commands(), c.commands);
    }
}

TEST_F(UsbPortTest, EntityIdsAreFreshLowerCaseHex) {
    // The string belongs to the caller, who releases it with free.
    char *a = odj_usb_device_get_uuid();
    char *b = odj_usb_device_get_uuid();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(std::strlen(a), 32u);
    // Together with the length of 32 this means that every character is a lower case hex digit,
    // with no hyphens.
    EXPECT_EQ(std::strspn(a, "0123456789abcdef"), 32u);
    EXPECT_STRNE(a, b);
    std::free(a);
    std::free(b);
}

}  // namespace
}  // namespace usb_port_test
