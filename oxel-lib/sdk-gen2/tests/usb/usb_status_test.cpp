// The status board, the file images, the gadget submodes and the request writer.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "oxeldj/gen2/usb/odj_usb_frontend.h"
#include "oxeldj/platform/odj_platform.h"
#include "support/odj_test_root.h"
#include "usb/odj_usb_status_board.h"

namespace usb_status_test {

using namespace odj_gen2;

// Covers how a USB status travels through the program and how a mode request leaves it. A
// published status lands on one board shared by the process, and each reader takes it from there
// with its own record of what it has seen. A request is compared with the board, given a submode
// worked out from its gadget functions, and written to a file as a fixed-size image, which the
// tests decode again. Because the board outlives a case, TearDown resets it.
class UsbStatusTest : public OdjRootTest {
protected:
    void TearDown() override {
        odj_usb_status_reset_for_test();
        OdjRootTest::TearDown();
    }
    static odj_usb_status_t gadget(odj_usb_submode_t submode, odj_usb_gadget_config_t config) {
        odj_usb_status_t s{};
        s.mode = ODJ_USB_MODE_GADGET;
        s.submode = submode;
        s.gadget_config = config;
        s.switch_state = ODJ_USB_SUBMODE_SWITCH_SUCCESS;
        return s;
    }
    std::string request_path() const { return rooted(ODJ_USB_REQUEST_PATH, true); }
    bool request_written() const { return std::filesystem::exists(request_path()); }
};

TEST_F(UsbStatusTest, EveryFunctionSetMakesItsSubmode) {
    // Bits: uac2 1, midi 2, mass storage 4, hid 8, shell 16.
    const auto expected = [](int set) {
        // The low four bits pick the submode and the shell bit only picks its variant. Set 19 is
        // 16 + 2 + 1, so functions is 3 and the result is the uac2 and midi submode with shell.
        const int functions = set & 15;
        const bool shell = set & 16;
        switch (functions) {
        case 1: return shell ? ODJ_USB_SUBMODE_GADGET_UAC2_SHELL : ODJ_USB_SUBMODE_GADGET_UAC2;
        case 3: return shell ? ODJ_USB_SUBMODE_GADGET_UAC2_MIDI_SHELL : ODJ_USB_SUBMODE_GADGET_UAC2_MIDI;
        case 2: return shell ? ODJ_USB_SUBMODE_GADGET_MIDI_SHELL : ODJ_USB_SUBMODE_GADGET_MIDI;
        case 8: return shell ? ODJ_USB_SUBMODE_GADGET_HID_SHELL : ODJ_USB_SUBMODE_GADGET_HID;
        case 4: return shell ? ODJ_USB_SUBMODE_GADGET_SHELL_DRIVE : ODJ_USB_SUBMODE_GADGET_DRIVE;
        // Set 6, midi with mass storage, ends here and gives the shell submode although its shell
        // bit is clear; so does the empty set.
        default: return ODJ_USB_SUBMODE_GADGET_SHELL;  // none, shell alone, or functions that do not mix
        }
    };
    for (int set = 0; set < 32; ++set) {
        // The values are given by position: uac2, midi, mass storage, hid, shell. Reordering the
        // struct's fields would silently change what each bit means here.
        const odj_usb_gadget_config_t c{(set & 1) != 0, (set & 2) != 0, (set & 4) != 0, (set & 8) != 0,
                                        (set & 16) != 0};
        EXPECT_EQ(odj_usb_submode_for_gadget_config(&c), expected(set)) << "function set " << set;
    }
}

TEST_F(UsbStatusTest, StatusImagesReadFieldByFieldAndOutOfTableValuesReadUnknown) {
    odj_usb_status_t s = gadget(ODJ_USB_SUBMODE_GADGET_UAC2_MIDI, {true, true, false, false, true});
    s.requires_reboot = true;
    s.devices_line_count = 42;
    uint8_t image[ODJ_USB_STATUS_IMAGE_SIZE];
    odj_usb_status_to_image(s, image);
    // Each field is checked at its fixed offset, and the values are small enough for one byte to
    // show them. The offsets are the file's format, so moving a field breaks whatever else reads
    // or writes it.
    EXPECT_EQ(image[0], 4);
    EXPECT_EQ(image[4], 6);
    // The sum shows only that three flags are set; the decoded copy below shows which three.
    EXPECT_EQ(image[8] + image[9] + image[10] + image[11] + image[12], 3);
    EXPECT_EQ(image[16], 2);
    EXPECT_EQ(image[21], 1);
    EXPECT_EQ(image[24], 42);
    const odj_usb_status_t back = odj_usb_status_from_image(image);
    EXPECT_EQ(back.mode, ODJ_USB_MODE_GADGET);
    EXPECT_EQ(back.submode, ODJ_USB_SUBMODE_GADGET_UAC2_MIDI);
    EXPECT_TRUE(back.gadget_config.uac2 && back.gadget_config.midi && back.gadget_config.shell);
    EXPECT_FALSE(back.gadget_config.mass_storage || back.gadget_config.hid);
    EXPECT_TRUE(back.requires_reboot);

    image[0] = 9;   // no such mode
    image[4] = 40;  // no such submode
    image[16] = 7;  // no such switch state
    // Numbers outside the tables are not passed on as enum values: mode and submode fall back to
    // unknown, the switch state to error.
    const odj_usb_status_t odd = odj_usb_status_from_image(image);
    EXPECT_EQ(odd.mode, ODJ_USB_MODE_UNKNOWN);
    EXPECT_EQ(odd.submode, ODJ_USB_SUBMODE_UNKNOWN);
    EXPECT_EQ(odd.switch_state, ODJ_USB_SUBMODE_SWITCH_ERROR);
    EXPECT_STREQ(odj_usb_mode_name(odj_usb_mode_t(9)), "Unknown Mode");
    EXPECT_STREQ(odj_usb_submode_name(odj_usb_submode_t(-1)), "Unknown Mode");
    EXPECT_STREQ(odj_usb_submode_name(ODJ_USB_SUBMODE_GADGET_ERROR), "USB Gadget Error");
}

TEST_F(UsbStatusTest, EachReaderTakesEveryPublicationOnce) {
    // A zeroed reader has seen nothing, so a publication made before its first take still counts
    // as new to it.
    odj_usb_status_reader_t status_page{}, root_menu{};
    EXPECT_EQ(odj_usb_status_read().mode, ODJ_USB_MODE_UNKNOWN);  // nothing published yet
    odj_usb_status_publish(gadget(ODJ_USB_SUBMODE_GADGET_UAC2, {true, false, false, false, false}));
    const odj_usb_status_t first = odj_usb_status_take(&status_page);
    EXPECT_TRUE(first.has_frontend_update);
    EXPECT_EQ(first.submode, ODJ_USB_SUBMODE_GADGET_UAC2);
    EXPECT_FALSE(odj_usb_status_take(&status_page).has_frontend_update);
    // The page took its update; the menu still has its own.
    EXPECT_TRUE(odj_usb_status_take(&root_menu).has_frontend_update);
    EXPECT_FALSE(odj_usb_status_take(&root_menu).has_frontend_update);

    // A reader made this way starts level with the board, so what was published earlier is no
    // update for it.
    odj_usb_status_reader_t late = odj_usb_status_new_reader();
    EXPECT_FALSE(odj_usb_status_take(&late).has_frontend_update);
}

TEST_F(UsbStatusTest, TheFileNeverSetsTheUpdateFlagOrTheLineCount) {
    odj_usb_status_publish(gadget(ODJ_USB_SUBMODE_GADGET_SHELL, {false, false, false, false, true}));
    // Publishing has to come first, because it makes the board this pointer leads to. The count is
    // then set on the board itself, as the port's own line counting would leave it.
    odj_usb_status.load()->devices_line_count.store(12);
    odj_usb_status_t from_file = gadget(ODJ_USB_SUBMODE_GADGET_MIDI, {false, true, false, false, false});
    from_file.has_frontend_update = true;
    from_file.devices_line_count = 99;
    odj_usb_status_publish(from_file);
    // The reader is made after the second publication and so has nothing to take. A true flag
    // could only have come from the published status, and a count of 99 likewise; the board's 12
    // has to survive while the submode changes.
    odj_usb_status_reader_t reader = odj_usb_status_new_reader();
    const odj_usb_status_t now = odj_usb_status_take(&reader);
    EXPECT_FALSE(now.has_frontend_update);
    EXPECT_EQ(now.devices_line_count, 12);
    EXPECT_EQ(now.submode, ODJ_USB_SUBMODE_GADGET_MIDI);
}

TEST_F(UsbStatusTest, RequestsAreWrittenWholeUnlessAlreadyInThatMode) {
    odj_usb_status_publish(gadget(ODJ_USB_SUBMODE_GADGET_UAC2, {true, false, false, false, false}));

    const odj_usb_mode_request_t same{
        ODJ_USB_MODE_GADGET, ODJ_USB_SUBMODE_GADGET_UAC2, {true, false, false, false, false}};
    // Mode, submode and functions all equal the published status, so the answer is given without
    // touching the request file.
    EXPECT_EQ(odj_usb_request_mode_switch(&same), ODJ_USB_ALREADY_IN_MODE);
    EXPECT_FALSE(request_written());

    // The submode is left unknown on purpose: uac2 with midi must be turned into its submode
    // before the request is written, which the decoded image shows.
    const odj_usb_mode_request_t midi{ODJ_USB_MODE_GADGET, ODJ_USB_SUBMODE_UNKNOWN, {true, true, false, false, false}};
    EXPECT_EQ(odj_usb_request_mode_switch(&midi), ODJ_ERROR_OKAY);
    const std::string bytes = read_file(ODJ_USB_REQUEST_PATH);
    // The copy below fills an array of exactly this size, so a file of another length has to stop
    // the test here.
    ASSERT_EQ(bytes.size(), size_t(ODJ_USB_REQUEST_IMAGE_SIZE));
    uint8_t image[ODJ_USB_REQUEST_IMAGE_SIZE];
    std::copy(bytes.begin(), bytes.end(), image);
    const odj_usb_mode_request_t sent = odj_usb_request_from_image(image);
    EXPECT_EQ(sent.mode, ODJ_USB_MODE_GADGET);
    EXPECT_EQ(sent.submode, ODJ_USB_SUBMODE_GADGET_UAC2_MIDI);
    EXPECT_TRUE(sent.gadget_config.uac2 && sent.gadget_config.midi);
    // The submode sits at byte 4 with the value 6, the same place and number as in the status
    // image.
    EXPECT_EQ(image[4], 6);
}

TEST_F(UsbStatusTest, ARequestThatCannotBeWrittenWholeIsABadCommand) {
    // Nothing has been published in this case, so the request cannot be answered as already in
    // that mode and has to reach the file.
    const odj_usb_mode_request_t offline{ODJ_USB_MODE_OFFLINE, ODJ_USB_SUBMODE_OFFLINE, {}};
    // The request file's place taken by a folder: it cannot be opened.
    std::filesystem::create_directories(request_path());
    EXPECT_EQ(odj_usb_request_mode_switch(&offline), ODJ_ERROR_BAD_COMMAND);
    std::filesystem::remove(request_path());
    // A full disk: the open succeeds, the write does not.
    std::filesystem::create_symlink("/dev/full", request_path());
    // Writes to /dev/full fail for lack of space. Buffered output may report that only when it is
    // flushed or closed, so a successful open, or even a write call that returns normally, is not
    // enough to report success.
    EXPECT_EQ(odj_usb_request_mode_switch(&offline), ODJ_ERROR_BAD_COMMAND);
}

TEST_F(UsbStatusTest, GadgetFunctionsAreTheFoldersThatExist) {
    for (const char *f : {"uac2.usb0", "acm.ttyGS0"})
        std::filesystem::create_directories(rooted(std::string(ODJ_USB_GADGET_FUNCTIONS_DIR) + "/" + f));
    // Only the folders' presence counts, as they are created empty. uac2.usb0 stands for uac2 and
    // acm.ttyGS0 for shell, and the three functions without a folder read false.
    const odj_usb_gadget_config_t c = odj_usb_read_gadget_functions();
    EXPECT_TRUE(c.uac2 && c.shell);
    EXPECT_FALSE(c.midi || c.mass_storage || c.hid);
}

}  // namespace usb_status_test
