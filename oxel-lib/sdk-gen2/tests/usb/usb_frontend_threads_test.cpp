// The front end with its watcher running: the start-up read, every rewrite of the status file
// published once for each reader, a file removed and written again, and files that cannot be read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "oxeldj/gen2/usb/odj_usb_frontend.h"
#include "oxeldj/platform/odj_platform.h"
#include "support/odj_test_root.h"
#include "usb/gen2_usb_test_support.h"
#include "usb/odj_usb_frontend_state.h"

namespace usb_frontend_threads_test {
namespace {

using namespace odj_gen2;
using namespace gen2_usb_test;
namespace fs = std::filesystem;

// Runs the front end with its real watcher thread against a status file that the tests write in
// the service's place. A write to that file is read by the watcher and published on a shared
// board, from which each reader takes the update for itself. Because the watcher works on its own
// thread, tests wait for a condition with a time limit before they check. A reader has to be made
// before the rewrite it is to see, and the file has to exist before start-up for a watcher to run
// at all.
int watchers() { return threads_named(ODJ_USB_FRONTEND_WATCHER_THREAD_NAME); }

class UsbFrontendThreads : public OdjRootTest {
protected:
    // The watcher is stopped and seen gone before the base class tears down, so it is not at work
    // on the test's files by then, and the next test counts its threads from zero.
    void TearDown() override {
        odj_usb_gen2_reset_for_test();
        EXPECT_TRUE(eventually([] { return watchers() == 0; }));  // a joined thread may linger a moment
        OdjRootTest::TearDown();
    }
    // The service rewrites the file in place (a close after writing).
    void service_writes(const std::string &bytes) const { write_file(ODJ_USB_STATUS_PATH, bytes); }
    // Waits until the board has published since `watch`'s last take.
    static bool published(odj_usb_status_reader_t &watch) {
        // Each try is itself a take, so success uses up the update for this reader and the next
        // call waits for a further rewrite. Other readers keep theirs.
        return eventually([&] { return odj_usb_status_take(&watch).has_frontend_update; });
    }
    // A function counts as up when its folder exists, so making the folder is enough.
    static void gadget_function(const char *name) {
        fs::create_directories(odj_path(std::string(ODJ_USB_GADGET_FUNCTIONS_DIR) + "/" + name));
    }
};

TEST_F(UsbFrontendThreads, StartUpReadsTheFileAndWatchesItWhenItIsThere) {
    odj_usb_status_t host{};
    host.mode = ODJ_USB_MODE_HOST;
    host.switch_state = ODJ_USB_SUBMODE_SWITCH_SUCCESS;
    odj_usb_status_t odd_values = gadget_status(ODJ_USB_SUBMODE_GADGET_MIDI, {});
    // Values outside the enums, as a file could hold them; the submode beside them stays valid.
    odd_values.mode = odj_usb_mode_t(9);
    odd_values.switch_state = odj_usb_submode_switch_state_t(7);
    odj_usb_status_t rebooting = gadget_status(ODJ_USB_SUBMODE_GADGET_UAC2_MIDI, {true, true, false, false, false});
    rebooting.requires_reboot = true;

    struct case_t {
        const char *name;
        std::string file;
        odj_error_type_t result;
        odj_usb_mode_t mode;
        odj_usb_submode_t submode;
        odj_usb_submode_switch_state_t switch_state;
        bool requires_reboot;
    };
    // A file one byte short is refused whole: its image says host, yet the mode stays unknown. A
    // whole file with odd values is accepted and only those are replaced, mode 9 by unknown and
    // switch state 7 by error, while the MIDI submode is kept.
    const case_t cases[] = {
        {"whole", status_image(rebooting), ODJ_ERROR_OKAY, ODJ_USB_MODE_GADGET, ODJ_USB_SUBMODE_GADGET_UAC2_MIDI,
         ODJ_USB_SUBMODE_SWITCH_SUCCESS, true},
        {"short", status_image(host, ODJ_USB_STATUS_IMAGE_SIZE - 1), ODJ_ERROR_BAD_STATUS, ODJ_USB_MODE_UNKNOWN,
         ODJ_USB_SUBMODE_UNKNOWN, ODJ_USB_SUBMODE_SWITCH_INIT, false},
        {"empty", "", ODJ_ERROR_BAD_STATUS, ODJ_USB_MODE_UNKNOWN, ODJ_USB_SUBMODE_UNKNOWN, ODJ_USB_SUBMODE_SWITCH_INIT,
         false},
        {"mode 9, switch state 7", status_image(odd_values), ODJ_ERROR_OKAY, ODJ_USB_MODE_UNKNOWN,
         ODJ_USB_SUBMODE_GADGET_MIDI, ODJ_USB_SUBMODE_SWITCH_ERROR, false},
    };
    for (const case_t &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the status and the watcher of the case before, which would otherwise show up in
        // this one's results.
        odj_usb_gen2_reset_for_test();
        service_writes(c.file);
        ASSERT_EQ(odj_usb_init_frontend(), c.result);
        const odj_usb_status_t s = odj_usb_status_read();
        EXPECT_EQ(s.mode, c.mode);
        EXPECT_EQ(s.submode, c.submode);
        EXPECT_EQ(s.switch_state, c.switch_state);
        EXPECT_EQ(s.requires_reboot, c.requires_reboot);
        // Waited for, since a new thread may not carry its name yet and the last case's thread may
        // still be listed, which would make the count 2 for a moment.
        EXPECT_TRUE(eventually([] { return watchers() == 1; }));

        // The file is there, whole or not: its next rewrite is followed.
        odj_usb_status_reader_t watch = odj_usb_status_new_reader();
        // No case starts out in host mode, so reading host below proves that this rewrite arrived.
        service_writes(status_image(host));
        ASSERT_TRUE(published(watch));
        EXPECT_EQ(odj_usb_status_read().mode, ODJ_USB_MODE_HOST);
    }
}

TEST_F(UsbFrontendThreads, EachRewriteReachesEveryReaderOnce) {
    service_writes(status_image(odj_usb_status_t{}));
    ASSERT_EQ(odj_usb_init_frontend(), ODJ_ERROR_OKAY);
    // Only used to wait with: its take must leave the updates of the other two readers untouched.
    odj_usb_status_reader_t watch = odj_usb_status_new_reader();
    odj_usb_status_reader_t panel = odj_usb_status_new_reader();
    odj_usb_status_reader_t menu = odj_usb_status_new_reader();

    // The functions that are up count, whatever the file says of them.
    gadget_function("uac2.usb0");
    gadget_function("acm.ttyGS0");
    // The file sets three functions while two folders exist, so the checks below show which of the
    // two sources was used.
    service_writes(status_image(gadget_status(ODJ_USB_SUBMODE_GADGET_UAC2_SHELL, {false, true, true, true, false})));
    ASSERT_TRUE(published(watch));

    // The second reader takes after the first is done and must still find its update.
    for (odj_usb_status_reader_t *reader : {&panel, &menu}) {
        const odj_usb_status_t first = odj_usb_status_take(reader);
        EXPECT_TRUE(first.has_frontend_update);
        EXPECT_EQ(first.mode, ODJ_USB_MODE_GADGET);
        EXPECT_EQ(first.submode, ODJ_USB_SUBMODE_GADGET_UAC2_SHELL);
        EXPECT_TRUE(first.gadget_config.uac2 && first.gadget_config.shell);
        EXPECT_FALSE(first.gadget_config.midi || first.gadget_config.mass_storage || first.gadget_config.hid);
        EXPECT_FALSE(odj_usb_status_take(reader).has_frontend_update);  // taken once
    }
}

TEST_F(UsbFrontendThreads, AFileRemovedAndWrittenAgainIsStillFollowed) {
    service_writes(status_image(odj_usb_status_t{}));
    ASSERT_EQ(odj_usb_init_frontend(), ODJ_ERROR_OKAY);
    odj_usb_status_reader_t watch = odj_usb_status_new_reader();

    ASSERT_EQ(::unlink(odj_path(ODJ_USB_STATUS_PATH).c_str()), 0);
    // This makes a new file under the old name; a watch bound to the removed file itself would not
    // see it.
    service_writes(status_image(gadget_status(ODJ_USB_SUBMODE_GADGET_MIDI, {})));
    ASSERT_TRUE(published(watch));
    EXPECT_EQ(odj_usb_status_read().submode, ODJ_USB_SUBMODE_GADGET_MIDI);

    // Written beside and renamed over it.
    write_file(std::string(ODJ_USB_STATUS_PATH) + ".new", status_image(gadget_status(ODJ_USB_SUBMODE_GADGET_HID, {})));
    // The status file's name now gets a move and no close after writing, which has to count as a
    // rewrite too.
    fs::rename(odj_path(std::string(ODJ_USB_STATUS_PATH) + ".new"), odj_path(ODJ_USB_STATUS_PATH));
    ASSERT_TRUE(published(watch));
    // Each step writes a different submode, so the value from the step before cannot pass for the
    // new one.
    EXPECT_EQ(odj_usb_status_read().submode, ODJ_USB_SUBMODE_GADGET_HID);
}

TEST_F(UsbFrontendThreads, AFileThatCannotBeReadKeepsTheStatusAndTheWatcherGoesOn) {
    const odj_usb_status_t midi = gadget_status(ODJ_USB_SUBMODE_GADGET_MIDI, {});
    service_writes(status_image(midi));
    ASSERT_EQ(odj_usb_init_frontend(), ODJ_ERROR_OKAY);
    odj_usb_status_reader_t panel = odj_usb_status_new_reader();

    // Cut short: read, and nothing published.
    {
        // Set up before the write, because only file closes after this point are seen. The block
        // ends its watch, so the next step starts with no events left over.
        status_reads reads;
        service_writes(status_image(odj_usb_status_t{}, 10));
        // No publication will come to wait for, so the test waits for the read to end; checking
        // sooner could pass before the watcher had looked at the file.
        ASSERT_TRUE(reads.wait());
    }
    EXPECT_FALSE(odj_usb_status_take(&panel).has_frontend_update);
    EXPECT_EQ(odj_usb_status_read().submode, ODJ_USB_SUBMODE_GADGET_MIDI);

    // Not a file at all (a folder moved into its place): opened, not readable, nothing published.
    ASSERT_EQ(::unlink(odj_path(ODJ_USB_STATUS_PATH).c_str()), 0);
    // Made beside the status file and then renamed, so it arrives in one step. The file had to be
    // removed first, as a folder cannot be renamed over a regular file.
    fs::create_directories(odj_path(std::string(ODJ_USB_STATUS_PATH) + ".dir"));
    {
        status_reads reads;
        fs::rename(odj_path(std::string(ODJ_USB_STATUS_PATH) + ".dir"), odj_path(ODJ_USB_STATUS_PATH));
        ASSERT_TRUE(reads.wait());
    }
    EXPECT_FALSE(odj_usb_status_take(&panel).has_frontend_update);
    EXPECT_EQ(odj_usb_status_read().submode, ODJ_USB_SUBMODE_GADGET_MIDI);

    // The program goes on, and the service's next file is read.
    fs::remove(odj_path(ODJ_USB_STATUS_PATH));
    service_writes(status_image(gadget_status(ODJ_USB_SUBMODE_GADGET_DRIVE, {})));
    // Waits on the status itself and not through the panel's reader, whose update is still needed
    // for the next check.
    ASSERT_TRUE(eventually([] { return odj_usb_status_read().submode == ODJ_USB_SUBMODE_GADGET_DRIVE; }));
    EXPECT_TRUE(odj_usb_status_take(&panel).has_frontend_update);
}

TEST_F(UsbFrontendThreads, WithoutAFileStartUpSaysSoAndWatchesNothing) {
    ASSERT_EQ(odj_usb_init_frontend(), ODJ_ERROR_BAD_STATUS);
    // Readers can therefore use the status after a failed start-up; it reads as unknown.
    ASSERT_NE(odj_usb_status.load(), nullptr);  // the board is made all the same
    EXPECT_EQ(odj_usb_status_read().mode, ODJ_USB_MODE_UNKNOWN);
    // Not a leftover from another test, as each teardown waits until its watcher is gone.
    EXPECT_EQ(watchers(), 0);
}

}  // namespace
}  // namespace usb_frontend_threads_test
