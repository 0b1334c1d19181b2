// "+ Add Music": its entries, the file browsers and dialogs that lead to an import of the right kind,
// and drive mode with its rescan offer.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "dj_library_fixture.h"
#include "import/dj_add_music_import.h"
#include "import/dj_add_music_menu.h"
#include "library/dj_browser_menu.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/usb/odj_usb.h"
#include "oxeldj/ui/menu/odj_dialog_view.h"
#include "oxeldj/ui/screen/odj_file_browser_view.h"
#include "oxeldj/ui/screen/odj_usb_drive_view.h"
#include "signal/import_audio_fixture.h"

namespace fs = std::filesystem;

namespace {

// Works the menu through the real UI: SetUp pushes it into the browser, choose() releases the jog
// on an entry, and browser_picks() and dialog_answers() call the exit handler held by the screen
// that front() finds, so no test has to navigate inside a browser or dialog. The outcome is read
// from shown_import(), dj_state() or the USB state. Screens slide in and out, so the helpers that
// act let the slides finish before the next step looks. The current import lives outside the
// fixture, and TearDown releases it.
class AddMusicMenuTest : public DjLibraryTest {
protected:
    void SetUp() override {
        DjLibraryTest::SetUp();
        menu = new_add_music_menu();
        push_menu(menu);
    }
    void TearDown() override {
        // The import is released while the library database is still open; the base TearDown
        // closes it last.
        add_music_release_import();
        odj_usb_state().store(nullptr);
        DjLibraryTest::TearDown();
    }

    // The screen in front of the root layer, once the screens coming and going have finished sliding.
    odj_view_t *front() {
        // settle() watches only the menu stack and its top menu. Browsers, dialogs and the drive
        // view lie on the root layer itself, so its subviews are all checked here.
        auto sliding = [] {
            for (odj_view_t *v = odj_root_view()->subviews; v; v = v->next)
                if (v->anim && v->anim->alive) return true;
            return false;
        };
        // The limit of 600 frames keeps an animation that does not end from hanging the test.
        for (int i = 0; i < 600 && sliding(); ++i) ui_frames(1);
        ui_frames(1);
        return odj_view_stack_top_subview_of(odj_root_view());
    }
    // Chooses the entry titled `title`.
    void choose(const std::string &title) {
        const std::vector<std::string> rows = rows_of(menu);
        for (size_t i = 0; i < rows.size(); ++i) {
            if (rows[i] == title) {
                // The position in rows_of() doubles as the scroll index: "Drive Mode" is entry 2
                // of this menu.
                select_row(menu, int(i));
                return;
            }
        }
        // This failure is not fatal, so the caller goes on with the menu untouched.
        ADD_FAILURE() << "no entry " << title;
    }
    // The browser in front picks `path` (a system path) or is cancelled.
    void browser_picks(const char *path) {
        odj_view_t *browser = front();
        odj_file_browser_view_state_t *s = odj_file_browser_view_state(browser);
        // A fatal assertion in a helper returns from the helper only; the test itself carries on
        // after it.
        ASSERT_NE(s, nullptr) << "no browser in front";
        // Zeroed, so a cancel hands the handler an empty filepath.
        odj_file_browser_exit_context_t context{};
        context.status = path ? ODJ_FILE_BROWSER_EXIT_STATUS_SELECT : ODJ_FILE_BROWSER_EXIT_STATUS_CANCEL;
        if (path) std::snprintf(context.filepath, sizeof context.filepath, "%s", path);
        s->handle_file_browser_exit(browser, &context);
        settle();
    }
    // The dialog in front is answered.
    void dialog_answers(bool okay) {
        odj_view_t *dialog = front();
        odj_dialog_view_state_t *s = odj_dialog_view_state(dialog);
        ASSERT_NE(s, nullptr) << "no dialog in front";
        // The dialog's own selection_data goes back to its handler, as the handler's second
        // argument.
        s->handle_dialog_exit(dialog, s->selection_data, okay);
        settle();
    }
    // The import whose modal the browser shows, or null.
    add_music_import_t *shown_import() {
        settle();
        add_music_import_t *import = add_music_current_import();
        // Null covers two cases: there is no import, or there is one but its modal is not the
        // browser's top menu.
        return import && top_menu() == import->modal_view ? import : nullptr;
    }
    void write_file(const std::string &path, const std::string &text) {
        fs::create_directories(fs::path(odj_path(path)).parent_path());
        // The stream is a temporary, so the file is flushed and closed by the end of this
        // statement, before any menu reads it.
        std::ofstream(odj_path(path)) << text;
    }

    odj_view_t *menu = nullptr;
};

// Comparing the whole list fixes the order too, and rules out a section, which rows_of() would
// list with an "S:" prefix.
TEST_F(AddMusicMenuTest, ListsTheThreeWaysIn) {
    EXPECT_EQ(rows_of(menu), (std::vector<std::string>{"Browse Files", "Rekordbox XML", "Drive Mode"}));
}

// What the music browser's choice starts: a folder import, a single-file import, or nothing.
TEST_F(AddMusicMenuTest, BrowseFilesStartsTheImportThePathCalls) {
    ASSERT_TRUE(odj_import_test::write_audio_file(odj_path("/media/internal/music/set/a.flac"), 0.5));
    ASSERT_TRUE(odj_import_test::write_audio_file(odj_path("/media/internal/music/set/b.wav"), 0.5));
    // The cancel case's type is never compared, because its pass ends before that check.
    const struct {
        const char *pick;
        odj_library_import_type_t type;
    } cases[] = {
        {"/media/internal/music/set", ODJ_LIBRARY_IMPORT_TYPE_AUDIO_DIR},
        {"/media/internal/music/set/a.flac", ODJ_LIBRARY_IMPORT_TYPE_AUDIO_FILE},
        {nullptr, ODJ_LIBRARY_IMPORT_TYPE_UNKNOWN},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pick ? c.pick : "cancel");
        choose("Browse Files");
        ASSERT_NE(odj_file_browser_view_state(front()), nullptr);
        // The browser opens at the folder without a trailing slash, unlike the path the rescan
        // offer imports.
        EXPECT_STREQ(odj_file_browser_view_state(front())->path, "/media/internal/music");
        browser_picks(c.pick);
        EXPECT_EQ(odj_file_browser_view_state(front()), nullptr) << "the browser stays";
        add_music_import_t *import = shown_import();
        if (!c.pick) {
            EXPECT_EQ(import, nullptr);
            continue;
        }
        ASSERT_NE(import, nullptr);
        EXPECT_EQ(import->import_type, c.type);
        EXPECT_STREQ(import->path, c.pick);
        // Releasing the import and popping its modal puts the menu back on top, where the next
        // pass's choose() needs it.
        add_music_release_import();
        dj_browser_pop_menu(nullptr);
        settle();
    }
}

// A console whose partition has no music folder yet still browses: the folder is made.
TEST_F(AddMusicMenuTest, BrowseFilesMakesAMissingMusicFolder) {
    // Removed explicitly, so the test does not depend on what the fixture's set-up created.
    fs::remove_all(odj_path("/media/internal/music"));
    choose("Browse Files");
    EXPECT_TRUE(fs::is_directory(odj_path("/media/internal/music")));
    EXPECT_NE(odj_file_browser_view_state(front()), nullptr);
}

// Four screens come in turn: a dialog, a browser for the file, a second dialog, and a browser for
// the folder. The browser's type tells the two browser steps apart.
TEST_F(AddMusicMenuTest, RekordboxAsksForTheCollectionThenItsFolder) {
    // A collection with no entries is enough to be accepted as a library.
    write_file("/media/internal/exports/crate.xml",
               "<?xml version=\"1.0\"?><DJ_PLAYLISTS><PRODUCT/><COLLECTION Entries=\"0\"/></DJ_PLAYLISTS>");
    fs::create_directories(odj_path("/media/internal/music/crate"));
    choose("Rekordbox XML");
    // Capture starts after the entry is chosen, so the text searched holds only what answering the
    // dialog prints.
    testing::internal::CaptureStdout();
    dialog_answers(true);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("_rekordbox_dialog_exit: 1"), std::string::npos);
    ASSERT_NE(odj_file_browser_view_state(front()), nullptr);
    EXPECT_EQ(odj_file_browser_view_state(front())->type, ODJ_FILE_BROWSER_TYPE_SELECT_FILE);
    browser_picks("/media/internal/exports/crate.xml");
    // The XML path has to be kept between the steps, since the second browser hands back only the
    // folder.
    EXPECT_STREQ(dj_state().rb_xml_selection.xml_path, "/media/internal/exports/crate.xml");
    dialog_answers(true);
    ASSERT_NE(odj_file_browser_view_state(front()), nullptr);
    EXPECT_EQ(odj_file_browser_view_state(front())->type, ODJ_FILE_BROWSER_TYPE_SELECT_DIR);
    browser_picks("/media/internal/music/crate");
    add_music_import_t *import = shown_import();
    ASSERT_NE(import, nullptr);
    EXPECT_EQ(import->import_type, ODJ_LIBRARY_IMPORT_TYPE_LIBRARY_FILE);
    EXPECT_STREQ(import->path, "/media/internal/exports/crate.xml");
    // The two picks end up in separate fields: the XML file is the import's path and the folder
    // its scan root.
    EXPECT_STREQ(import->scan_root, "/media/internal/music/crate");
}

// A file that is no collection is refused with the error dialog, and nothing is imported.
TEST_F(AddMusicMenuTest, RekordboxRefusesAFileThatIsNoCollection) {
    // Both files get the same unclosed text, so the refusal is checked for a .txt and for an .xml
    // name.
    for (const char *path : {"/media/internal/notes.txt", "/media/internal/broken.xml"}) {
        SCOPED_TRACE(path);
        write_file(path, "<not closed");
        choose("Rekordbox XML");
        dialog_answers(true);
        testing::internal::CaptureStdout();
        browser_picks(path);
        EXPECT_NE(testing::internal::GetCapturedStdout().find("not a library, show error dialog"), std::string::npos);
        ASSERT_NE(odj_dialog_view_state(front()), nullptr);
        dialog_answers(false);
        EXPECT_EQ(shown_import(), nullptr);
        // With the menu on top again, the second pass can choose from it.
        EXPECT_EQ(top_menu(), menu);
    }
}

// Puts a USB state owned by the test where the menu looks for it. The tests then play the port's
// side by setting its fields, and read the menu's request from the same object.
class AddMusicDriveModeTest : public AddMusicMenuTest {
protected:
    void SetUp() override {
        AddMusicMenuTest::SetUp();
        usb = std::make_unique<odj_usb_state_t>();
        usb->mode_state.mode = ODJ_USB_MODE_GADGET;
        // Only the raw pointer is published. The base TearDown stores null again before this
        // fixture's members are destroyed, so the pointer does not outlive the object.
        odj_usb_state().store(usb.get());
    }
    std::unique_ptr<odj_usb_state_t> usb;
};

// While the port is switching, the entry does nothing; otherwise it asks for the drive (and the
// serial consoles alone) and shows the drive view.
TEST_F(AddMusicDriveModeTest, AsksForTheDriveUnlessTheSwitchIsBusy) {
    usb->switch_ctx.busy = true;
    choose("Drive Mode");
    EXPECT_EQ(odj_usb_drive_view_state(front()), nullptr);
    EXPECT_FALSE(usb->switch_ctx.has_request);

    usb->switch_ctx.busy = false;
    choose("Drive Mode");
    ASSERT_NE(odj_usb_drive_view_state(front()), nullptr);
    // Fatal, because the request's fields mean nothing unless a request was made.
    ASSERT_TRUE(usb->switch_ctx.has_request);
    const odj_usb_mode_state_t &request = usb->switch_ctx.request;
    EXPECT_EQ(request.mode, ODJ_USB_MODE_GADGET);
    EXPECT_TRUE(request.gadget_config.mass_storage);
    EXPECT_TRUE(request.gadget_config.shell);
    EXPECT_FALSE(request.gadget_config.uac2);
    EXPECT_FALSE(request.gadget_config.midi);
    EXPECT_FALSE(request.gadget_config.hid);
}

// When the drive view closes, a rescan is offered only if the computer changed the partition; yes
// scans the music folder.
TEST_F(AddMusicDriveModeTest, OffersARescanOnlyAfterTheComputerWrote) {
    for (bool wrote : {false, true}) {
        SCOPED_TRACE(wrote);
        // Choosing the entry sets has_request, so both flags are cleared to give the second pass
        // an idle switch.
        usb->switch_ctx.busy = false;
        usb->switch_ctx.has_request = false;
        choose("Drive Mode");
        odj_usb_drive_view_state_t *drive = odj_usb_drive_view_state(front());
        ASSERT_NE(drive, nullptr);
        // Set while the drive view is open, standing in for a write by the computer during the
        // session.
        usb->gadget_status.should_show_lib_rescan = wrote;
        testing::internal::CaptureStdout();
        odj_pop_subview_of(odj_root_view(), true);
        // The state pointer was fetched before the pop, since front() no longer finds the drive
        // view afterwards.
        drive->exit_cb();
        settle();
        EXPECT_NE(testing::internal::GetCapturedStdout().find(std::string("_drive_dialog_cb: show rescan: ") +
                                                              (wrote ? "1" : "0")),
                  std::string::npos);
        if (!wrote) {
            EXPECT_EQ(odj_dialog_view_state(front()), nullptr);
            continue;
        }
        // The flag is already cleared when the offer appears, before it is answered, so one write
        // leads to one offer.
        EXPECT_FALSE(usb->gadget_status.should_show_lib_rescan);
        dialog_answers(true);
        add_music_import_t *import = shown_import();
        ASSERT_NE(import, nullptr);
        EXPECT_EQ(import->import_type, ODJ_LIBRARY_IMPORT_TYPE_AUDIO_DIR);
        EXPECT_STREQ(import->path, "/media/internal/music/");
    }
}

}  // namespace
