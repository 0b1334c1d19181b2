// oxel-sdk-test: a small shell on the earliest SDK generation. main() is sdk_test_app_start() and
// then sdk_test_app_frame() and a sleep for as long as it says, forever; the launch view ends the
// program when OUT is pressed. The decode test page is carried but not opened by main; tests open
// it.
#pragma once

#include <cstdint>

#include "oxeldj/ui/toolkit/odj_view.h"

inline constexpr uint64_t SDK_TEST_APP_FRAME_NS = 8'000'000;

// The earliest generation first, then the UI (with this generation's panels), the controls and the
// mixer without a preset; then the launch view and the tests view.
void sdk_test_app_start();
// One UI frame; returns the nanoseconds to sleep before the next one.
uint64_t sdk_test_app_frame();

// The full-screen launch view with the "dj" label, added to the root view; returned for tests.
odj_view_t *add_launch_view();
// The text input titled "TEST", pushed on the root view; its result goes nowhere.
void add_tests_view();
// A hook for tests run at start-up; there are none, and nothing calls it.
void odj_init_tests();

// The decode test page's song: a fixed file on the music partition.
inline constexpr const char *SDK_TEST_DECODE_SONG_PATH = "/media/internal/music/house/test-tone.mp3";
// Pushes the decode test page on the root view: the song above loaded on a library deck at station
// 1, a record capture running, and the deck's platter shown. A song that cannot be read is shown
// as labels only, with no deck. Returns the page.
odj_view_t *add_decode_tests_view();
// The deck the decode test page `page` made, or null.
struct odj_deck *sdk_test_decode_deck(odj_view_t *page);
// The page's song graph of `path`, filled from the file's own tags and its audio stream; null when
// the file cannot be opened or read. The caller owns it.
struct odj_library_song_t *sdk_test_decode_song_from_file(const char *path);
