// The attached-device scan: the kernel's device list becomes records (newest first) with their
// capabilities, a drive finds its mount point, the ALSA cards are credited to the device each card
// belongs to, and readers see a list only once it is complete.
#include <gmock/gmock.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "usb/usb_device_list_text.h"
#include "usb/usb_test_support.h"

namespace {

using ::testing::ElementsAre;

// Feeds the scan a written device list, canned findmnt and udevadm answers and a fake ALSA
// enumerator, then reads back the records it publishes. scan() writes the list, runs one update
// and returns the result with a hold on it; TearDown gives those holds back, so pointers into a
// scanned list stay valid through the test. The enumerator hook takes no arguments, so what it
// reports and records lives in globals that are reset before use.
const std::string kAttached = kHub + kInterface + kDrive + kKeyboard;

// The ALSA cards the fake enumerator reports, and how often it was asked.
std::vector<odj_usb_alsa_card_t> g_cards;
int g_enumerations = 0;
std::vector<odj_usb_alsa_card_t> fake_cards() {
    // The count tells a scan that skipped ALSA from one that asked and was given no cards.
    ++g_enumerations;
    return g_cards;
}

odj_usb_alsa_card_t audio_card(int card, const std::string &usb_id) {
    // A usable card with one MIDI port and one PCM device, each going both ways. The PCM flags are
    // playback, then capture, as the output-only card further down shows.
    return {card, true, usb_id, {{0, true, true, "Duo MIDI"}}, {{0, true, true, "USB Audio"}}};
}

class UsbDeviceTest : public UsbTest {
protected:
    void SetUp() override {
        UsbTest::SetUp();
        // The globals survive from one test to the next, so they start over here.
        g_cards.clear();
        g_enumerations = 0;
        odj_usb_test_hooks().alsa_enumerator = fake_cards;
    }
    void TearDown() override {
        // Each hold is given back exactly once, otherwise its list would stay allocated after the
        // test.
        for (const odj_usb_attached_devices_t *list : held_) odj_usb_let_go_attached_devices(list);
        odj_usb_test_hooks().alsa_enumerator = nullptr;
        odj_usb_close_device_db();
        UsbTest::TearDown();
    }

    // The kernel shows `text` as its device list; one scan. The list it published, held by the test.
    const odj_usb_attached_devices_t *scan(const std::string &text) {
        write_file(ODJ_USB_DEVICES_FILE, text);
        // The update runs to its end in this call, so the new list is already published when
        // published() asks for it.
        odj_usb_update_attached_devices(state.get());
        return published();
    }
    // The list published now, held by the test until it ends.
    const odj_usb_attached_devices_t *published() {
        // Each call takes a hold of its own, even on a list already held, so a list may stand here
        // several times and is let go as often.
        held_.push_back(odj_usb_hold_attached_devices(state.get()));
        return held_.back();
    }
    // /dev/sda1 is mounted at `target` (as findmnt writes it) and udev gives `serial` for /dev/sda.
    static void drive_mounted(const std::string &findmnt_lines, const std::string &serial) {
        odj_platform_set_popen_answer("findmnt -rn --output=SOURCE,TARGET", findmnt_lines);
        // The serial appears twice in this answer: inside the longer ID_SERIAL, and alone in
        // ID_SERIAL_SHORT.
        odj_platform_set_popen_answer("udevadm info -n /dev/sda",
                                      "P: /devices/platform/soc/usb/2-1/host0/block/sda\nN: sda\n"
                                      "E: ID_SERIAL=Acme_Pocket_Drive_" +
                                          serial +
                                          "-0:0\n"
                                          "E: ID_SERIAL_SHORT=" +
                                          serial + "\nE: ID_BUS=usb\n");
    }
    static std::vector<const odj_usb_device_t *> records(const odj_usb_attached_devices_t *list) {
        std::vector<const odj_usb_device_t *> out;
        // The pointers lead into the list itself, so they are good only while that list is held.
        for (const odj_usb_device_t *d = list->devices; d; d = d->next) out.push_back(d);
        return out;
    }
    static std::vector<std::string> vendors(const odj_usb_attached_devices_t *list) {
        std::vector<std::string> out;
        for (const odj_usb_device_t *d : records(list)) out.push_back(d->usb_vendor_id);
        return out;
    }
    static bool is_hex(const char *s, size_t len) {
        // strspn counts the leading characters that are lower-case hex digits; it equals the
        // length only if all of them are, so upper case fails too.
        return std::strlen(s) == len && std::strspn(s, "0123456789abcdef") == len;
    }

    // GoogleTest builds a new fixture object for each test, so each test begins with a state that
    // has published nothing.
    std::unique_ptr<odj_usb_state_t> state = std::make_unique<odj_usb_state_t>();

private:
    std::vector<const odj_usb_attached_devices_t *> held_;
};

TEST_F(UsbDeviceTest, EachListedDeviceGetsItsRecordNewestFirst) {
    // The first line is the internal storage, which the drive has to pass over to reach its own
    // partition.
    drive_mounted("/dev/mmcblk2p4 /media/internal\n/dev/sda1 /media/usb0\n", "4C5300012304");
    // Five blocks go in and four records come out: the root hub gets none.
    const odj_usb_attached_devices_t *list = scan(kRootHub + kAttached);

    ASSERT_EQ(list->count, 4);
    EXPECT_THAT(vendors(list), ElementsAre("1f04", "1f03", "1f02", "1f00"));

    struct expected_t {
        const char *product_id, *name_user, *serial;
        bool audio, msd, hid;
        const char *mount_path;
    };
    // In the order of the published list, the reverse of the text. The user name is the
    // manufacturer, a space and the product; "/" is the path of a device with no mount point.
    const expected_t expected[] = {
        {"0505", "Keyco Compact Keyboard", "", false, false, true, "/"},
        {"0404", "Acme Pocket Drive", "4C5300012304", false, true, false, "/media/usb0"},
        {"0a03", "Studio Gear Duo Interface", "Y7XKQ2Z0", true, false, false, "/"},
        {"0101", "Hubworks Four Port Hub", "", false, false, false, "/"},
    };
    const auto devs = records(list);
    for (size_t i = 0; i < devs.size(); ++i) {
        const odj_usb_device_t &d = *devs[i];
        const expected_t &e = expected[i];
        SCOPED_TRACE(e.name_user);
        EXPECT_STREQ(d.usb_product_id, e.product_id);
        EXPECT_STREQ(d.name_user, e.name_user);
        EXPECT_STREQ(d.serial, e.serial);
        EXPECT_EQ(d.has_audio, e.audio);
        EXPECT_EQ(d.has_msd, e.msd);
        EXPECT_EQ(d.has_hid, e.hid);
        EXPECT_FALSE(d.has_midi);
        EXPECT_TRUE(d.attached);
        EXPECT_STREQ(d.mount_path, e.mount_path);
        // The drive is the only device with a mount answer, so its storage flag doubles as the
        // expected validity.
        EXPECT_EQ(d.mount_path_valid, e.msd);
        EXPECT_TRUE(is_hex(d.entity_id, 32)) << d.entity_id;
        EXPECT_TRUE(is_hex(d.hash, 8)) << d.hash;
        // Compared with the records before it, so each pair is checked once: six pairs for four
        // devices.
        for (size_t j = 0; j < i; ++j) EXPECT_STRNE(d.entity_id, devs[j]->entity_id);
    }
    // Only the drive looks for its mount point.
    EXPECT_EQ(commands("exec findmnt").size(), 1u);
}

TEST_F(UsbDeviceTest, TheRootHubAloneOrNoReadableListGivesAnEmptyList) {
    const odj_usb_attached_devices_t *list = scan(kRootHub);
    EXPECT_EQ(list->count, 0);
    EXPECT_EQ(list->devices, nullptr);
    EXPECT_EQ(g_enumerations, 0);  // no device, no ALSA scan

    // Publishes a full list first, so that the empty one below cannot be a leftover from the start
    // of the test.
    ASSERT_EQ(scan(kAttached)->count, 4);
    ::unlink(odj_path(ODJ_USB_DEVICES_FILE).c_str());
    // With the file gone the update still publishes, and what it publishes is an empty list, not
    // the previous one.
    odj_usb_update_attached_devices(state.get());
    EXPECT_EQ(published()->count, 0);
    EXPECT_EQ(published()->devices, nullptr);
}

TEST_F(UsbDeviceTest, NothingIsPublishedBeforeTheFirstScan) {
    // A hold taken before any scan gives an empty list and not null, so readers may use it
    // unchecked. The same goes for a hold on a null state below.
    EXPECT_EQ(published()->count, 0);
    EXPECT_EQ(odj_usb_first_device_with_audio_in(published()), nullptr);
    const odj_usb_attached_hold none(nullptr);
    EXPECT_EQ(none->devices, nullptr);
}

// A rebuild frees the lists it replaced once no reader holds them; a reader holding one across
// any number of rebuilds reads it whole until it lets go. (A freed record read here is what the
// sanitizer build catches.)
TEST_F(UsbDeviceTest, ReplacedListsAreFreedOnceNoReaderHoldsThem) {
    // Does not go through scan(), which would take a hold on each new list and so keep all of them
    // alive.
    auto rebuild = [&](const std::string &text) {
        write_file(ODJ_USB_DEVICES_FILE, text);
        odj_usb_update_attached_devices(state.get());
    };
    rebuild(kAttached);
    // The list published here, and those still published in earlier tests' records.
    const int published_lists = odj_usb_kept_list_count();
    // Held by hand, not through published(), so that it can be let go in the middle of the test.
    const odj_usb_attached_devices_t *reading = odj_usb_hold_attached_devices(state.get());
    const std::string others[] = {kInterface, kRootHub, kDrive + kKeyboard};
    // Ten rounds of the three lists; the last index, 29, leaves the drive and keyboard list
    // published.
    for (int i = 0; i < 30; ++i) rebuild(others[i % 3]);
    // The baseline already counts one published list for this state, and there is still exactly
    // one; the extra list is the one being read.
    EXPECT_EQ(odj_usb_kept_list_count(), published_lists + 1) << "besides those, only the list held";
    ASSERT_EQ(reading->count, 4);
    EXPECT_THAT(vendors(reading), ElementsAre("1f04", "1f03", "1f02", "1f00"));
    EXPECT_STREQ(reading->devices->next->name_user, "Acme Pocket Drive");

    odj_usb_let_go_attached_devices(reading);
    // One more rebuild comes before the count, because replaced lists are freed in the course of a
    // rebuild.
    rebuild(kInterface);
    EXPECT_EQ(odj_usb_kept_list_count(), published_lists);
    // A list built for no record goes at once.
    odj_usb_update_attached_devices(nullptr, kAttached);
    EXPECT_EQ(odj_usb_kept_list_count(), published_lists);
    // The update without a state left this one's list alone: it still has the single interface.
    EXPECT_EQ(published()->count, 1);
}

TEST_F(UsbDeviceTest, LongStringsAreCutToTheirFields) {
    const std::string long_name(300, 'p');
    // Each value is longer than its field except the product id, whose two characters must come
    // through unpadded.
    const std::string text =
        "T:  Bus=01 Lev=01\nP:  Vendor=1f0a0a0a ProdID=0b\n"
        "S:  Manufacturer=" +
        std::string(300, 'm') +
        "\n"
        "S:  Product=" +
        long_name +
        "\n"
        "S:  SerialNumber=" +
        std::string(300, 's') +
        "\n"
        "I:* If#= 0 Cls=01(audio)\n";
    const odj_usb_attached_devices_t *list = scan(text);
    ASSERT_EQ(list->count, 1);
    const odj_usb_device_t &d = *list->devices;
    // The id field holds four characters, so 1f0a0a0a is cut to its first four.
    EXPECT_STREQ(d.usb_vendor_id, "1f0a");
    EXPECT_STREQ(d.usb_product_id, "0b");
    EXPECT_EQ(std::string(d.product), long_name.substr(0, sizeof d.product - 1));
    EXPECT_EQ(std::strlen(d.manufacturer), sizeof d.manufacturer - 1);
    EXPECT_EQ(std::strlen(d.serial), sizeof d.serial - 1);
    // The joined name would be 300 + 1 + 300 = 601 characters, so it is cut as well.
    EXPECT_EQ(std::strlen(d.name_user), sizeof d.name_user - 1);
    EXPECT_TRUE(d.has_audio);
}

TEST_F(UsbDeviceTest, ALineLongerThanTheLimitIsCutNotSplit) {
    // The rest of an over-long line never reads as a line of its own.
    const std::string line = "S:  Product=" + std::string(243, 'x');
    // Guards the set-up: at another length the I: text would no longer sit right at the limit, and
    // the test would prove nothing.
    ASSERT_EQ(line.size(), 255u);
    const odj_usb_attached_devices_t *list = scan("T:  Bus=01\n" + line + "I:* If#= 0 Cls=08(stor.)\n");
    ASSERT_EQ(list->count, 1);
    EXPECT_FALSE(list->devices->has_msd);
    EXPECT_EQ(std::string(list->devices->product), std::string(sizeof list->devices->product - 1, 'x'));
}

TEST_F(UsbDeviceTest, ADevicesOwnStringsNeverPassForIdsOrClasses) {
    // The values contain the keys of other lines. Ids must come from the P: line and classes from
    // the I: line, while an S: line's value is kept whole as text.
    const std::string text =
        "T:  Bus=01 Lev=01\nP:  Vendor=1f05 ProdID=0606 Rev= 1.00\n"
        "S:  Manufacturer=Product=Forged\n"
        "S:  Product=Vendor=dead ProdID=beef Cls=08(stor.) Cls=01(audio)\n"
        "I:* If#= 0 Cls=03(HID  )\n";
    const odj_usb_attached_devices_t *list = scan(text);
    ASSERT_EQ(list->count, 1);
    const odj_usb_device_t &d = *list->devices;
    EXPECT_STREQ(d.usb_vendor_id, "1f05");
    EXPECT_STREQ(d.usb_product_id, "0606");
    EXPECT_STREQ(d.manufacturer, "Product=Forged");
    EXPECT_STREQ(d.product, "Vendor=dead ProdID=beef Cls=08(stor.) Cls=01(audio)");
    EXPECT_TRUE(d.has_hid);
    EXPECT_FALSE(d.has_msd);
    EXPECT_FALSE(d.has_audio);
    // No storage flag was set, so the scan had no reason to look for a mount point.
    EXPECT_TRUE(commands("exec findmnt").empty());
}

// One drive and the system's answers about it. A mount_path of "/" means that none is found, and
// asks_udev says whether a query about /dev/sda is expected.
struct mount_case_t {
    const char *name;
    const char *findmnt;
    const char *udev_serial;
    const char *drive_serial;
    const char *mount_path;
    bool asks_udev;
};

void PrintTo(const mount_case_t &c, std::ostream *os) { *os << c.name; }

class UsbDriveMountTest : public UsbDeviceTest, public ::testing::WithParamInterface<mount_case_t> {};

TEST_P(UsbDriveMountTest, TheDriveFindsItsMountPoint) {
    const mount_case_t &c = GetParam();
    drive_mounted(c.findmnt, c.udev_serial);
    // The record is made directly, without a scan, so the outcome depends only on its serial and
    // the two canned answers.
    odj_usb_device_ptr drive =
        odj_usb_device_create_dto("00000000", "1f03", "0404", "Acme", "Pocket Drive", c.drive_serial, "");
    odj_usb_device_put_mount_path(drive.get());
    EXPECT_STREQ(drive->mount_path, c.mount_path);
    // The flag and the path must agree: valid exactly when the path is something other than "/".
    EXPECT_EQ(drive->mount_path_valid, std::string(c.mount_path) != "/");
    EXPECT_THAT(commands("exec "), ::testing::Contains("exec findmnt -rn --output=SOURCE,TARGET"));
    // With only /dev/sdb1 mounted, or nothing at all, there is no candidate to ask about, so the
    // query must not run.
    EXPECT_EQ(commands("exec udevadm info -n /dev/sda").size(), c.asks_udev ? 1u : 0u);
}

// findmnt's raw output writes a space as \x20, and the doubled backslash puts those four
// characters into the text. In NoSerialMatchesNothing both serials are empty and would compare
// equal, yet the drive must not be given the mount.
INSTANTIATE_TEST_SUITE_P(
    Cases, UsbDriveMountTest,
    ::testing::Values(mount_case_t{"ShortSerialMatches", "/dev/mmcblk2p4 /media/internal\n/dev/sda1 /media/usb0\n",
                                   "AB12", "AB12", "/media/usb0", true},
                      mount_case_t{"EscapedSpaceDecoded", "/dev/sda1 /media/MY\\x20MUSIC\n", "AB12", "AB12",
                                   "/media/MY MUSIC", true},
                      mount_case_t{"OtherSerial", "/dev/sda1 /media/usb0\n", "ZZ99", "AB12", "/", true},
                      mount_case_t{"SecondDriveNever", "/dev/sdb1 /media/usb1\n", "AB12", "AB12", "/", false},
                      mount_case_t{"NothingMounted", "", "AB12", "AB12", "/", false},
                      mount_case_t{"NoSerialMatchesNothing", "/dev/sda1 /media/usb0\n", "", "", "/", true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(UsbDeviceTest, EachCardIsCreditedToTheDeviceItBelongsTo) {
    // Carries the interface's id but is marked as not opened, so its PCM device must not be
    // credited.
    odj_usb_alsa_card_t unopened{0, false, "1f02:0a03", {}, {{0, true, true, "never"}}};
    odj_usb_alsa_card_t stranger = audio_card(2, "dead:beef");
    odj_usb_alsa_card_t output_only{3, true, "1f02:0a03", {}, {{1, true, false, "Monitor Out"}}};
    // Four cards for one interface: one unopened, one whose id is in upper case and must still
    // match, one of an unlisted device, and one that only plays.
    g_cards = {unopened, audio_card(1, "1F02:0A03"), stranger, output_only};

    // The drive is the newest device: it heads the list, yet only the interface's cards count.
    const odj_usb_attached_devices_t *list = scan(kInterface + kDrive);
    ASSERT_EQ(list->count, 2);
    // One enumeration serves the whole scan, however many devices are listed.
    ASSERT_EQ(g_enumerations, 1);
    const odj_usb_device_t &drive = *list->devices;
    const odj_usb_device_t &iface = *drive.next;
    ASSERT_STREQ(drive.usb_vendor_id, "1f03");

    EXPECT_FALSE(drive.has_audio || drive.has_audio_in || drive.has_audio_out || drive.has_midi);
    EXPECT_STREQ(drive.snd_card_capture_name, "");
    EXPECT_TRUE(iface.has_audio && iface.has_audio_in && iface.has_audio_out);
    // The name is hw:card,device. Card 1 is the only one that is open, belongs to the interface
    // and can capture.
    EXPECT_STREQ(iface.snd_card_capture_name, "hw:1,0");
    EXPECT_STREQ(iface.snd_card_playback_name, "hw:3,1");  // the last playback device probed
    EXPECT_TRUE(iface.has_midi && iface.has_midi_in && iface.has_midi_out);
    EXPECT_EQ(odj_usb_first_device_with_audio_in(list), &iface);
}

TEST_F(UsbDeviceTest, CardsWithoutADeviceCreditNothing) {
    // An empty id and a vendor without a product: neither may match, though 1f03 is the drive's
    // own vendor id.
    g_cards = {audio_card(1, ""), audio_card(2, "1f03")};
    const odj_usb_attached_devices_t *list = scan(kAttached);
    ASSERT_EQ(list->count, 4);
    // Only card-derived flags are checked; has_audio is left out because the interface gets it
    // from its class lines without any card.
    for (const odj_usb_device_t *d : records(list)) EXPECT_FALSE(d->has_audio_in || d->has_midi) << d->name_user;
    EXPECT_EQ(odj_usb_first_device_with_audio_in(list), nullptr);
}

// What a reader saw while the new list was being built.
const odj_usb_state_t *g_watched = nullptr;
std::vector<const odj_usb_attached_devices_t *> g_seen_during_scan;
std::vector<odj_usb_alsa_card_t> watching_cards() {
    // This runs in the middle of a scan, before the new list is published, so the hold gets what
    // any reader would get at that moment. Taking it must not wait for the scan to end, or the
    // scan would wait for itself.
    g_seen_during_scan.push_back(odj_usb_hold_attached_devices(g_watched));
    return {audio_card(1, "1f02:0a03")};
}

TEST_F(UsbDeviceTest, ReadersSeeTheOldListUntilTheNewOneIsComplete) {
    // Set before the first scan, since the enumerator reads it during the scan.
    g_watched = state.get();
    g_seen_during_scan.clear();
    // Takes the place of the fixture's enumerator for this test; TearDown clears the hook either
    // way.
    odj_usb_test_hooks().alsa_enumerator = watching_cards;

    const odj_usb_attached_devices_t *first = scan(kAttached);
    ASSERT_EQ(first->count, 4);
    const odj_usb_attached_devices_t *second = scan(kInterface);

    ASSERT_EQ(g_seen_during_scan.size(), 2u);
    EXPECT_EQ(g_seen_during_scan[0]->count, 0);  // before any list
    EXPECT_EQ(g_seen_during_scan[1], first);     // the old list, while the new one was built
    // A scan builds a new list and does not edit the published one, which is why the first can
    // still be read below.
    EXPECT_NE(second, first);
    EXPECT_EQ(second->count, 1);
    // The old list stays whole for a reader still holding it, ALSA credits included.
    EXPECT_EQ(first->count, 4);
    EXPECT_THAT(vendors(first), ElementsAre("1f04", "1f03", "1f02", "1f00"));
    ASSERT_NE(odj_usb_first_device_with_audio_in(first), nullptr);
    EXPECT_STREQ(odj_usb_first_device_with_audio_in(first)->snd_card_capture_name, "hw:1,0");
    // These holds were taken by the enumerator and are unknown to the fixture, so the test gives
    // them back itself.
    for (const odj_usb_attached_devices_t *seen : g_seen_during_scan) odj_usb_let_go_attached_devices(seen);
}

// CRC-32B as the conventional bitwise definition gives it.
uint32_t reference_crc32(const unsigned char *p, size_t n) {
    uint32_t crc = 0xffffffffu;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is mixed in only when a 1 is shifted out: 1 becomes 0xedb88320, while 2
        // becomes just 1.
        for (int b = 0; b < 8; ++b) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

TEST_F(UsbDeviceTest, TheDigestIdentifiesADeviceAcrossScans) {
    // Eight hex digits and the terminator.
    char a[9], again[9], other[9];
    odj_usb_device_put_hash("1f03", "0404", "Acme", "Pocket Drive", "4C5300012304", a);
    odj_usb_device_put_hash("1f03", "0404", "Acme", "Pocket Drive", "4C5300012304", again);
    // Differs only in the serial's last digit, so two otherwise equal drives get different
    // digests.
    odj_usb_device_put_hash("1f03", "0404", "Acme", "Pocket Drive", "4C5300012305", other);
    EXPECT_STREQ(a, again);
    EXPECT_STRNE(a, other);

    // CRC-32B over the zeroed 256-byte buffer, least significant byte first as the digest's bytes.
    unsigned char buf[256] = {};
    std::strcpy(reinterpret_cast<char *>(buf), "1f03:0404:Acme:Pocket Drive:4C5300012304");
    // The sum covers all 256 bytes, zero tail included; stopping at the end of the text would give
    // another value.
    const uint32_t crc = reference_crc32(buf, sizeof buf);
    char expected[9];
    // The lowest byte is printed first: a sum of 0x11223344 reads "44332211".
    std::snprintf(expected, sizeof expected, "%.2x%.2x%.2x%.2x", crc & 0xff, (crc >> 8) & 0xff, (crc >> 16) & 0xff,
                  crc >> 24);
    EXPECT_STREQ(a, expected);

    // Two scans of the same device give it the same digest.
    const std::string hash_first = scan(kAttached)->devices->hash;
    EXPECT_EQ(scan(kAttached)->devices->hash, hash_first);
}

}  // namespace
