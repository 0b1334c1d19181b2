// The application's UI state as start-up makes it.
#include "dj_test_support.h"

TEST(DjUiState, StartsWithStationOneEmptyAndTheThreeStationsNumbered) {
    dj_ui_state_t *state = dj_new_ui_state();
    EXPECT_EQ(state, dj_ui());
    EXPECT_EQ(state->active_map, ODJ_CONTROL_MAP_STATION_1_EMPTY);
    EXPECT_EQ(dj_station(1)->station, ODJ_DECK_STATION_1);
    EXPECT_EQ(dj_station(2)->station, ODJ_DECK_STATION_2);
    EXPECT_EQ(dj_station(3)->station, ODJ_DECK_STATION_EXT);
    EXPECT_EQ(dj_station(4), nullptr);
    EXPECT_TRUE(state->library_db_failed);
}
