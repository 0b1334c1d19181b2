/*
 * Builds the starter recipes at compile time and adds them to a library that holds no song. The
 * cue points are worked out from tempo and first beat, so changing a tempo moves them, and an
 * assertion stops the build if one reaches its song's end. The fill step counts the current
 * library's songs first, then hands the recipes one by one to starter_song_add and stops at the
 * first failure.
 */
#include "starter_song_set.h"

#include <cmath>

#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/library/odj_library_library.h"

namespace {

constexpr int64_t kRate = STARTER_SONG_RATE;

// The first sample of bar `bar` (counted from 1) of a grid at `bpm` from `first`.
constexpr int64_t bar_sample(double bpm, int64_t first, int bar) {
    // At 120 BPM from sample 2205, bar 9 lies 8 * 4 * 22050 = 705600 samples on, at 707805. Adding
    // 0.5 before the cut to an integer rounds to the nearest sample, which holds for positions of
    // zero or more.
    const double at = double(first) + (bar - 1) * 4 * 60.0 * double(kRate) / bpm;
    return int64_t(at + 0.5);
}

constexpr starter_song_recipe_t song(const char *title, const char *artist, const char *genre, float bpm,
                                     odj_library_key_t key, double seconds, int64_t first) {
    return {title, artist, genre,
            bpm,   key,    seconds,
            first, 3,      {bar_sample(bpm, first, 1), bar_sample(bpm, first, 9), bar_sample(bpm, first, 17)}};
}

constexpr starter_song_recipe_t kSet[] = {
    song("Morning Steps", "Lamp Post", "House", 120.0f, ODJ_LIBRARY_KEY_AM, 64.0, 2205),
    song("Glass Floor", "Lamp Post", "House", 126.0f, ODJ_LIBRARY_KEY_C, 70.0, 4410),
    song("Night Bus", "Tin Orchard", "Techno", 128.0f, ODJ_LIBRARY_KEY_DM, 80.0, 1323),
    song("Slow Harbour", "Tin Orchard", "Hip Hop", 96.0f, ODJ_LIBRARY_KEY_EB, 60.0, 8820),
    song("Fast Lane", "Parcel Post", "Breaks", 140.0f, ODJ_LIBRARY_KEY_GM, 48.0, 3087),
};

// Every cue lies inside its song: the set would be refused otherwise.
constexpr bool cues_inside_songs() {
    for (const starter_song_recipe_t &s : kSet)
        for (int i = 0; i < s.cue_count; ++i)
            if (s.cue_samples[size_t(i)] >= int64_t(s.seconds * double(kRate))) return false;
    return true;
}
static_assert(cues_inside_songs());

}  // namespace

std::span<const starter_song_recipe_t> starter_song_set() { return kSet; }

starter_songs_result_t starter_songs_fill_empty_library(std::span<const starter_song_recipe_t> recipes,
                                                        starter_songs_report_t *report) {
    starter_songs_report_t local;
    starter_songs_report_t &r = report ? *report : local;
    odj_library_t *library = odj_library_get_current();
    if (!library) return STARTER_SONGS_NO_LIBRARY;
    r.songs_before = odj_library_count_songs_in_library(library, odj_library_db());
    // Freed before the checks below, so that none of their early returns has to do it.
    odj_library_free_library_dto(library);
    if (r.songs_before < 0) return STARTER_SONGS_NO_LIBRARY;
    if (r.songs_before > 0) return STARTER_SONGS_LIBRARY_NOT_EMPTY;
    for (const starter_song_recipe_t &recipe : recipes) {
        char id[ODJ_LIBRARY_ID_SIZE];
        if (starter_song_add(recipe, id) != STARTER_SONG_STORED) {
            // A missing title is itself a reason for failure, and a std::string must not be built
            // from a null pointer.
            r.failed_title = recipe.title ? recipe.title : "";
            return STARTER_SONGS_FAILED;
        }
        r.ids.emplace_back(id);
    }
    return STARTER_SONGS_ADDED;
}
