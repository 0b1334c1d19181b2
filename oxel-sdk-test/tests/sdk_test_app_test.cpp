// oxel-sdk-test's pieces on a UI started here: the launch view and OUT, the text input over it, and
// the decode test page with a song it can read and with one it cannot.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "oxeldj/library/odj_library_song.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/signal/deck/odj_deck.h"
#include "oxeldj/signal/deck/odj_deck_manager.h"
#include "oxeldj/ui/asset/odj_ui_assets.h"
#include "oxeldj/ui/menu/odj_text_input_view.h"
#include "oxeldj/ui/toolkit/odj_asset_view.h"
#include "oxeldj/ui/toolkit/odj_label_view.h"
#include "oxeldj/ui/toolkit/odj_view_stack.h"
#include "sdk_test_app.h"
#include "sdk_test_support.h"
#include "signal/import_audio_fixture.h"
#include "ui/ui_test_support.h"

namespace sdk_test_app_test {
namespace {

class SdkTestApp : public SdkTestUiTest {
protected:
    // Lit pixels of the UI's surface in [x0, x1) x [y0, y1).
    static int lit_pixels(int x0, int y0, int x1, int y1) {
        // Reads the surface directly, so a test must run odj_ui_update() before the pixels show
        // its latest views.
        const SDL_Surface *s = odj_ui_surface();
        int n = 0;
        // Pitch is in bytes and a pixel takes four, so y * pitch / 4 + x is the pixel's index:
        // with a pitch of 512, x 3 and y 2 give 259. The mask keeps the low 24 bits, so opaque
        // black, 0xFF000000, counts as dark.
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += (static_cast<const uint32_t *>(s->pixels)[y * s->pitch / 4 + x] & 0xFFFFFF) != 0;
        return n;
    }
};

TEST_F(SdkTestApp, TheLaunchViewShowsDjOnTheDotsAndOutEndsTheProgram) {
    odj_view_t *launch = add_launch_view();
    ASSERT_NE(launch, nullptr);
    EXPECT_EQ(odj_root_view()->top_subview, launch);
    EXPECT_EQ(launch->frame.w, 128);
    EXPECT_EQ(launch->frame.h, 64);
    // The subview list runs in the order of adding: its head is the dots, and next leads to the
    // label.
    odj_view_t *dots = launch->subviews;
    ASSERT_NE(dots, nullptr);
    EXPECT_EQ(dots->type, ODJ_VIEW_ASSET);
    odj_view_t *label = dots->next;
    ASSERT_NE(label, nullptr);
    ASSERT_EQ(label->type, ODJ_VIEW_LABEL);
    EXPECT_STREQ(static_cast<odj_label_state_t *>(label->state)->str, "dj");
    EXPECT_EQ(label->frame.x, 60);
    EXPECT_EQ(label->frame.y, 22);

    // Any other event passes untouched.
    odj_control_event_t other{};
    other.id = ODJ_UI_CONTROL_JOG_RELEASE_0;
    launch->handle_control_event(launch, &other);
    EXPECT_FALSE(other.blocked);

    odj_control_event_t out{};
    out.id = ODJ_UI_CONTROL_OUT_PRESS_0;
    testing::internal::CaptureStdout();
    // Starts at -1 so that a handler that merely returns, without reaching odj_exit, fails the
    // check for 0 below. Under test the exit arrives as a thrown OdjExitCalled carrying the
    // status.
    int status = -1;
    try {
        launch->handle_control_event(launch, &out);
    } catch (const OdjExitCalled &e) {
        status = e.status;
    }
    // Compares the whole output, so a shutdown step that printed anything more to stdout would
    // fail here too.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "quiting oxel-sdk-test\n");
    EXPECT_EQ(status, 0);
}

TEST_F(SdkTestApp, TheTestsViewIsATextInputStartingWithTestOverTheLaunchView) {
    odj_view_t *launch = add_launch_view();
    add_tests_view();
    // The state is taken from whatever view is on top of the root, which also proves that the
    // input was pushed there.
    odj_text_input_view_state_t *input = odj_text_input_view_state(odj_root_view()->top_subview);
    ASSERT_NE(input, nullptr);
    EXPECT_STREQ(input->input_str, "TEST");
    EXPECT_EQ(odj_root_view()->top_subview->prev, launch) << "the input lies over the launch view";
}

TEST_F(SdkTestApp, TheDecodePageReadsTheSongsTagsWithTheGroupingOverThePublisher) {
    // The file is written to the mapped path, while the loader below is handed the unmapped
    // constant and has to map it itself.
    const std::string path = odj_path(SDK_TEST_DECODE_SONG_PATH);
    // The tags leave out the title and give both publisher and TIT1, so the file name fallback and
    // the precedence of the grouping are both exercised. TBPM 123.7 must come out as 123, and the
    // date 2019-04-01 as the year 2019.
    ASSERT_TRUE(odj_import_test::write_audio_file(path, 2.0, 44100,
                                                  {{"artist", "Gamma"},
                                                   {"album", "Tones"},
                                                   {"publisher", "Label A"},
                                                   {"TIT1", "Group B"},
                                                   {"genre", "House"},
                                                   {"TBPM", "123.7"},
                                                   {"TDOR", "2019-04-01"}}));
    odj_library_song_graph_ptr song(sdk_test_decode_song_from_file(SDK_TEST_DECODE_SONG_PATH));
    ASSERT_NE(song, nullptr);
    EXPECT_STREQ(song->catalog->title, "test-tone.mp3") << "no title: the file's name";
    EXPECT_STREQ(song->catalog->artist, "Gamma");
    EXPECT_STREQ(song->catalog->album, "Tones");
    EXPECT_STREQ(song->catalog->label, "Group B");
    EXPECT_STREQ(song->catalog->genre, "House");
    EXPECT_EQ(song->catalog->year, 2019);
    EXPECT_EQ(song->performance->bpm, 123.0f) << "the BPM is read as a whole number";
    EXPECT_EQ(song->audio->av_sample_rate, 44100);
    EXPECT_EQ(song->audio->av_channel_count, 2);
    // The tolerance is needed because MP3 audio comes in whole frames of 1152 samples, about 26 ms
    // at 44100 Hz, so the length need not be exactly 2 s.
    EXPECT_NEAR(song->audio->duration_sec, 2.0, 0.1);

    // The page takes no song argument: it relies on the file written above, not on the graph
    // loaded here.
    odj_view_t *page = add_decode_tests_view();
    ASSERT_NE(page, nullptr);
    odj_deck_t *deck = sdk_test_decode_deck(page);
    ASSERT_NE(deck, nullptr);
    EXPECT_EQ(deck->type, ODJ_DECK_TYPE_LIB);
    EXPECT_EQ(deck->station, ODJ_DECK_STATION_1);
    // Station 1 must hold this very deck, not just one of the same type.
    EXPECT_EQ(odj_deck_manager_get_deck_for_station(ODJ_DECK_STATION_1), deck);
    EXPECT_TRUE(std::filesystem::is_directory(odj_path("/etc/oxel_data/playback_waveform/tmp")));
    EXPECT_TRUE(std::filesystem::is_directory(odj_path("/etc/oxel_data/thumb_waveform/tmp")));
}

TEST_F(SdkTestApp, TheDecodePageWithoutItsSongShowsItsLabelsAndMakesNoDeck) {
    // The order matters: both passes share one root, and the second leaves a file behind, so the
    // pass without a file has to come first.
    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "a damaged file" : "no file");
        if (damaged) {
            // Nothing has written to this root's song folder yet, and fopen does not create
            // missing directories.
            std::filesystem::create_directories(
                std::filesystem::path(odj_path(SDK_TEST_DECODE_SONG_PATH)).parent_path());
            std::FILE *f = std::fopen(odj_path(SDK_TEST_DECODE_SONG_PATH).c_str(), "wb");
            ASSERT_NE(f, nullptr);
            std::fputs("not a song at all", f);
            std::fclose(f);
        }
        odj_view_t *page = add_decode_tests_view();
        ASSERT_NE(page, nullptr);
        // A song that cannot be read costs the page its deck only; the page itself is still made
        // and put on top.
        EXPECT_EQ(sdk_test_decode_deck(page), nullptr);
        EXPECT_EQ(odj_root_view()->top_subview, page);
        // Draws the page, so that the counts below see its labels.
        odj_ui_update();
        // "0.0" at the top and the three slip rows at the left; the dots at x 0.
        EXPECT_GT(lit_pixels(0, 0, 20, 8), 4);
        EXPECT_GT(lit_pixels(0, 33, 20, 56), 12);
        // Takes the page off again so that the next pass starts without it.
        odj_pop_subview_of(odj_root_view(), false);
        odj_ui_update();
    }
}

TEST_F(SdkTestApp, TheDecodePageNamesEveryControlAndBlocksIt) {
    odj_view_t *page = add_decode_tests_view();
    ASSERT_NE(page, nullptr);
    odj_control_event_t event{};
    // One control stands in for the rest here.
    event.id = ODJ_UI_CONTROL_TONE_1_ADJUST_0;
    testing::internal::CaptureStdout();
    page->handle_control_event(page, &event);
    const std::string printed = testing::internal::GetCapturedStdout();
    // The newline belongs to the search: without it, a printed 420 would also satisfy a search for
    // 42. Searching rather than comparing allows other output around the line.
    EXPECT_NE(printed.find("_handle_control: " + std::to_string(int(ODJ_UI_CONTROL_TONE_1_ADJUST_0)) + "\n"),
              std::string::npos)
        << printed;
    // Unlike the launch view, which lets other events pass, this page marks the event as blocked.
    EXPECT_TRUE(event.blocked);
}

}  // namespace
}  // namespace sdk_test_app_test
