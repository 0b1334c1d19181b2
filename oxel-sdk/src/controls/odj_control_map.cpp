// Control maps: which control ids are active while a given screen is in front.
#include "oxeldj/controls/odj_control_map.h"

#include <initializer_list>

#include "oxeldj/controls/odj_controls.h"
#include "odj_control_table.h"
#include "oxeldj/system/odj_log.h"

namespace {

struct id_range_t {
    int16_t first, last;
};

inline constexpr int MAX_RANGES = 25;

struct map_row_t {
    std::array<id_range_t, MAX_RANGES> ranges;
    int count;
};

constexpr map_row_t make_row(std::initializer_list<id_range_t> ranges) {
    map_row_t row{{}, int(ranges.size())};
    int i = 0;
    for (id_range_t r : ranges) row.ranges[i++] = r;
    return row;
}
#define ODJ_MAP_ROW(...) make_row({__VA_ARGS__})
#define R(first, last) id_range_t{first, last}
// The three widget toggles (debug, performance, log) that every non-empty map activates.
#define W R(127, 129)

constexpr map_row_t maps[ODJ_CONTROL_MAP_COUNT] = {
    /*  0 None */ ODJ_MAP_ROW(),
    /*  1 Menu Base */ ODJ_MAP_ROW(W, R(1, 3), R(11, 11), R(13, 13), R(86, 86), R(91, 91), R(99, 99), R(107, 107), R(120, 120), R(132, 132)),
    /*  2 Menu DJ Root */ ODJ_MAP_ROW(W, R(1, 3), R(13, 13), R(86, 86), R(94, 94), R(102, 102), R(110, 110), R(120, 120), R(132, 132)),
    /*  3 Log View */ ODJ_MAP_ROW(W, R(1, 1), R(11, 11), R(13, 13), R(30, 30), R(42, 42), R(54, 54), R(86, 86), R(120, 120), R(132, 132)),
    /*  4 Text Input */ ODJ_MAP_ROW(W, R(1, 1), R(13, 13), R(30, 30), R(37, 37), R(42, 42), R(49, 49), R(54, 54), R(61, 61), R(86, 86), R(90, 90), R(94, 94), R(98, 98), R(102, 102), R(106, 106), R(110, 110), R(120, 120), R(132, 132)),
    /*  5 SDK Test */ ODJ_MAP_ROW(W, R(86, 86), R(94, 94), R(102, 102), R(110, 110), R(132, 132), R(178, 178), R(183, 183), R(185, 185), R(186, 186)),
    /*  6 Assist Panel */ ODJ_MAP_ROW(W, R(1, 1), R(13, 13), R(30, 30), R(42, 42), R(54, 54), R(86, 86), R(91, 91), R(99, 99), R(107, 107), R(120, 120), R(124, 124), R(125, 125), R(132, 132), R(133, 133), R(135, 135), R(143, 143), R(205, 205)),
    /*  7 Debug Panel */ ODJ_MAP_ROW(W, R(1, 1), R(13, 13), R(30, 30), R(42, 42), R(54, 54), R(86, 86), R(91, 91), R(99, 99), R(107, 107), R(120, 120), R(124, 124), R(125, 125), R(132, 132), R(133, 133), R(135, 135), R(143, 143), R(205, 205)),
    /*  8 Recording Panel */ ODJ_MAP_ROW(W, R(1, 1), R(13, 13), R(30, 30), R(42, 42), R(54, 54), R(86, 86), R(91, 91), R(99, 99), R(107, 107), R(120, 120), R(124, 124), R(125, 125), R(132, 132), R(133, 133), R(135, 135), R(143, 143), R(205, 205)),
    /*  9 Soundcard Panel */ ODJ_MAP_ROW(W, R(1, 1), R(2, 2), R(13, 13), R(30, 30), R(37, 37), R(42, 42), R(86, 86), R(91, 91), R(94, 94), R(99, 99), R(102, 102), R(107, 107), R(110, 110), R(120, 120), R(124, 124), R(125, 125), R(132, 132), R(133, 133), R(135, 135), R(143, 143), R(205, 205)),
    /* 10 Soundcard Options Panel */ ODJ_MAP_ROW(W, R(1, 1), R(2, 2), R(13, 13), R(30, 30), R(37, 37), R(42, 42), R(86, 86), R(91, 91), R(94, 94), R(99, 99), R(102, 102), R(107, 107), R(110, 110), R(132, 132), R(133, 133), R(135, 135), R(143, 143), R(205, 205)),
    /* 11 Settings Panel */ ODJ_MAP_ROW(W, R(1, 1), R(13, 13), R(30, 30), R(42, 42), R(54, 54), R(86, 86), R(91, 91), R(99, 99), R(107, 107), R(120, 120), R(124, 124), R(125, 125), R(132, 132), R(133, 133), R(135, 135), R(143, 143), R(205, 205)),
    /* 12 Image Viewer */ ODJ_MAP_ROW(W, R(1, 1), R(86, 86), R(94, 94), R(102, 102), R(110, 110)),
    /* 13 Edit Song Deck 1 */ ODJ_MAP_ROW(W, R(1, 1), R(13, 13), R(30, 30), R(37, 37), R(42, 42), R(49, 49), R(54, 54), R(61, 61), R(86, 86), R(90, 90), R(91, 91), R(96, 96), R(98, 98), R(106, 106), R(120, 120), R(132, 132), R(183, 183), R(185, 185), R(186, 186)),
    /* 14 Edit Cuepoint Deck 1 */ ODJ_MAP_ROW(W, R(2, 2), R(3, 3), R(9, 9), R(13, 13), R(30, 33), R(37, 37), R(42, 45), R(49, 49), R(54, 57), R(61, 61), R(86, 86), R(120, 120), R(132, 132), R(133, 133), R(136, 136), R(178, 178), R(180, 180), R(183, 183), R(185, 185), R(186, 186)),
    /* 15 Edit Beatgrid Deck 1 */ ODJ_MAP_ROW(W, R(2, 2), R(3, 3), R(9, 9), R(13, 13), R(30, 33), R(37, 37), R(42, 45), R(49, 49), R(54, 57), R(61, 61), R(86, 86), R(120, 120), R(132, 132), R(133, 133), R(136, 136), R(178, 178), R(180, 180), R(183, 183), R(185, 185), R(186, 186)),
    /* 16 Edit Song Deck 2 */ ODJ_MAP_ROW(W, R(1, 1), R(13, 13), R(30, 30), R(37, 37), R(42, 42), R(49, 49), R(54, 54), R(61, 61), R(86, 86), R(90, 90), R(91, 91), R(96, 96), R(98, 98), R(106, 106), R(120, 120), R(132, 132), R(245, 245), R(247, 247), R(248, 248)),
    /* 17 Edit Cuepoint Deck 2 */ ODJ_MAP_ROW(W, R(2, 2), R(3, 3), R(9, 9), R(13, 13), R(30, 33), R(37, 37), R(42, 45), R(49, 49), R(54, 57), R(61, 61), R(86, 86), R(120, 120), R(132, 132), R(133, 133), R(136, 136), R(240, 240), R(242, 242), R(245, 245), R(247, 247), R(248, 248)),
    /* 18 Edit Beatgrid Deck 2 */ ODJ_MAP_ROW(W, R(2, 2), R(3, 3), R(9, 9), R(13, 13), R(30, 33), R(37, 37), R(42, 45), R(49, 49), R(54, 57), R(61, 61), R(86, 86), R(120, 120), R(132, 132), R(133, 133), R(136, 136), R(240, 240), R(242, 242), R(245, 245), R(247, 247), R(248, 248)),
    /* 19 Lib Edit Song Debug */ ODJ_MAP_ROW(W, R(9, 9), R(13, 13), R(31, 31), R(32, 32), R(37, 37), R(43, 43), R(44, 44), R(49, 49), R(55, 55), R(56, 56), R(61, 61), R(86, 86), R(120, 120), R(132, 132), R(133, 133), R(157, 157), R(160, 160), R(165, 165), R(178, 178), R(183, 183), R(185, 185), R(186, 186)),
    /* 20 Deck 1 Empty */ ODJ_MAP_ROW(W, R(1, 1), R(13, 13), R(86, 86), R(96, 96), R(102, 102), R(106, 106), R(120, 120), R(132, 136), R(143, 143), R(181, 181), R(205, 205)),
    /* 21 Deck 1 Mom. EQ */ ODJ_MAP_ROW(W, R(94, 94), R(95, 95), R(120, 120), R(132, 135), R(142, 142), R(143, 143), R(145, 148), R(178, 178), R(181, 181), R(183, 183), R(185, 187), R(205, 205)),
    /* 22 Deck 1 EQ */ ODJ_MAP_ROW(W, R(13, 13), R(86, 86), R(94, 94), R(96, 96), R(102, 102), R(106, 106), R(120, 120), R(132, 136), R(142, 142), R(143, 143), R(145, 147), R(178, 178), R(180, 180), R(181, 181), R(183, 183), R(185, 187), R(189, 196), R(205, 205)),
    /* 23 Deck 1 Trim */ ODJ_MAP_ROW(W, R(13, 13), R(86, 86), R(94, 94), R(96, 96), R(102, 102), R(106, 106), R(120, 120), R(132, 136), R(143, 143), R(144, 144), R(152, 152), R(153, 153), R(178, 178), R(180, 180), R(181, 181), R(183, 183), R(185, 187), R(189, 196), R(205, 205)),
    /* 24 Deck 1 Loop */ ODJ_MAP_ROW(W, R(13, 13), R(49, 49), R(86, 86), R(94, 94), R(96, 96), R(102, 102), R(106, 106), R(120, 120), R(132, 136), R(143, 143), R(154, 154), R(157, 157), R(159, 159), R(160, 160), R(162, 162), R(165, 165), R(167, 169), R(178, 178), R(180, 180), R(181, 181), R(183, 183), R(185, 187), R(189, 196), R(205, 205)),
    /* 25 Deck 1 Loop On */ ODJ_MAP_ROW(W, R(13, 13), R(49, 49), R(86, 86), R(94, 94), R(96, 96), R(102, 102), R(106, 106), R(120, 120), R(132, 136), R(143, 143), R(154, 154), R(157, 157), R(158, 158), R(160, 163), R(165, 165), R(167, 167), R(178, 178), R(180, 180), R(181, 181), R(183, 183), R(185, 196), R(205, 205)),
    /* 26 Deck 1 Loop Off */ ODJ_MAP_ROW(W, R(13, 13), R(49, 49), R(86, 86), R(94, 94), R(96, 96), R(102, 102), R(106, 106), R(120, 120), R(132, 136), R(143, 143), R(154, 154), R(160, 160), R(161, 161), R(163, 163), R(165, 169), R(178, 178), R(180, 180), R(181, 181), R(183, 183), R(185, 196), R(205, 205)),
    /* 27 Deck 1 Sync */ ODJ_MAP_ROW(W, R(13, 13), R(86, 86), R(94, 94), R(96, 96), R(102, 102), R(106, 106), R(120, 120), R(132, 136), R(139, 139), R(143, 143), R(177, 177), R(178, 178), R(180, 180), R(181, 181), R(183, 183), R(185, 187), R(189, 196), R(205, 205)),
    /* 28 Deck 1 Filter */ ODJ_MAP_ROW(W, R(13, 13), R(86, 86), R(94, 94), R(96, 96), R(102, 102), R(106, 106), R(120, 120), R(132, 136), R(143, 143), R(148, 151), R(178, 178), R(180, 180), R(181, 181), R(183, 183), R(185, 187), R(189, 196), R(205, 205)),
    /* 29 Deck 1 Delay */ ODJ_MAP_ROW(),
    /* 30 Deck 2 Empty */ ODJ_MAP_ROW(W, R(1, 1), R(13, 13), R(86, 86), R(90, 90), R(96, 96), R(102, 102), R(120, 120), R(132, 136), R(143, 143), R(205, 205), R(243, 243)),
    /* 31 Deck 2 Mom. EQ */ ODJ_MAP_ROW(W, R(110, 110), R(111, 111), R(120, 120), R(132, 135), R(142, 142), R(143, 143), R(205, 205), R(207, 210), R(240, 240), R(243, 243), R(245, 245), R(247, 249)),
    /* 32 Deck 2 EQ */ ODJ_MAP_ROW(W, R(13, 13), R(86, 86), R(90, 90), R(102, 102), R(110, 110), R(112, 112), R(120, 120), R(132, 136), R(142, 142), R(143, 143), R(205, 205), R(207, 210), R(240, 240), R(242, 242), R(243, 243), R(245, 245), R(247, 249), R(251, 258)),
    /* 33 Deck 2 Trim */ ODJ_MAP_ROW(W, R(13, 13), R(86, 86), R(90, 90), R(102, 102), R(110, 110), R(112, 112), R(120, 120), R(132, 136), R(143, 143), R(205, 205), R(206, 206), R(214, 214), R(215, 215), R(240, 240), R(242, 242), R(243, 243), R(245, 245), R(247, 249), R(251, 258)),
    /* 34 Deck 2 Loop */ ODJ_MAP_ROW(W, R(13, 13), R(86, 86), R(90, 90), R(102, 102), R(110, 110), R(112, 112), R(120, 120), R(132, 136), R(143, 143), R(205, 205), R(216, 216), R(219, 222), R(224, 224), R(227, 227), R(229, 231), R(240, 240), R(242, 242), R(243, 243), R(245, 245), R(247, 249), R(251, 258)),
    /* 35 Deck 2 Loop On */ ODJ_MAP_ROW(W, R(13, 13), R(86, 86), R(90, 90), R(102, 102), R(110, 110), R(112, 112), R(120, 120), R(132, 136), R(143, 143), R(205, 205), R(216, 216), R(219, 219), R(220, 220), R(222, 225), R(227, 227), R(229, 229), R(240, 240), R(242, 242), R(243, 243), R(245, 245), R(247, 249), R(251, 258)),
    /* 36 Deck 2 Loop Off */ ODJ_MAP_ROW(W, R(13, 13), R(86, 86), R(90, 90), R(102, 102), R(110, 110), R(112, 112), R(120, 120), R(132, 136), R(143, 143), R(205, 205), R(216, 216), R(222, 225), R(227, 231), R(240, 240), R(242, 242), R(243, 243), R(245, 245), R(247, 249), R(251, 258)),
    /* 37 Deck 2 Sync */ ODJ_MAP_ROW(W, R(13, 13), R(86, 86), R(90, 90), R(102, 102), R(110, 110), R(112, 112), R(120, 120), R(132, 136), R(139, 139), R(143, 143), R(205, 205), R(239, 239), R(240, 240), R(242, 242), R(243, 243), R(245, 245), R(247, 249), R(251, 258)),
    /* 38 Deck 2 Filter */ ODJ_MAP_ROW(W, R(13, 13), R(86, 86), R(90, 90), R(102, 102), R(110, 110), R(112, 112), R(120, 120), R(132, 136), R(143, 143), R(205, 205), R(210, 213), R(240, 240), R(242, 242), R(243, 243), R(245, 245), R(247, 249), R(251, 258)),
    /* 39 Deck 2 Delay */ ODJ_MAP_ROW(),
    /* 40 Deck Ext Mom. EQ */ ODJ_MAP_ROW(W, R(94, 94), R(102, 102), R(110, 110), R(120, 120), R(132, 135), R(143, 143), R(205, 205), R(268, 271), R(307, 307), R(309, 309), R(311, 311)),
    /* 41 Deck Ext EQ */ ODJ_MAP_ROW(W, R(13, 13), R(86, 86), R(94, 94), R(96, 96), R(102, 102), R(104, 104), R(110, 110), R(120, 120), R(132, 136), R(142, 142), R(143, 143), R(205, 205), R(268, 270), R(307, 307), R(309, 309), R(311, 311)),
    /* 42 Deck Ext Trim */ ODJ_MAP_ROW(W, R(13, 13), R(86, 86), R(94, 94), R(96, 96), R(102, 102), R(104, 104), R(110, 110), R(120, 120), R(132, 136), R(143, 143), R(205, 205), R(267, 267), R(275, 275), R(276, 276), R(307, 307), R(309, 309), R(311, 311)),
    /* 43 Deck Ext Loop */ ODJ_MAP_ROW(),
    /* 44 Deck Ext Loop On */ ODJ_MAP_ROW(),
    /* 45 Deck Ext Loop Off */ ODJ_MAP_ROW(),
    /* 46 Deck Ext Sync */ ODJ_MAP_ROW(W, R(13, 13), R(86, 86), R(94, 94), R(96, 96), R(102, 102), R(104, 104), R(110, 110), R(120, 120), R(132, 136), R(139, 139), R(143, 143), R(205, 205), R(307, 309), R(311, 311)),
    /* 47 Deck Ext Filter */ ODJ_MAP_ROW(W, R(13, 13), R(86, 86), R(94, 94), R(96, 96), R(102, 102), R(104, 104), R(110, 110), R(120, 120), R(132, 136), R(143, 143), R(205, 205), R(271, 274), R(307, 307), R(309, 309), R(311, 311)),
    /* 48 Deck Ext Delay */ ODJ_MAP_ROW(),
};
#undef W
#undef R
#undef ODJ_MAP_ROW

constexpr bool map_has(int map, int id) {
    for (int i = 0; i < maps[map].count; ++i)
        if (id >= maps[map].ranges[i].first && id <= maps[map].ranges[i].last) return true;
    return false;
}
constexpr int map_size(int map) {
    int n = 0;
    for (int id = 0; id < ODJ_CONTROL_ID_COUNT; ++id) n += map_has(map, id);
    return n;
}
constexpr bool maps_are_valid() {
    for (const map_row_t &m : maps) {
        if (m.count > MAX_RANGES) return false;
        for (int i = 0; i < m.count; ++i) {
            if (m.ranges[i].first < 1 || m.ranges[i].last >= ODJ_CONTROL_ID_COUNT ||
                m.ranges[i].first > m.ranges[i].last)
                return false;
        }
    }
    return true;
}
static_assert(maps_are_valid());
// "Image Viewer": exactly 1, 86, 94, 102, 110 and the widget toggles.
static_assert(map_size(ODJ_CONTROL_MAP_IMAGE_VIEWER) == 8 && map_has(ODJ_CONTROL_MAP_IMAGE_VIEWER, 1) &&
              map_has(ODJ_CONTROL_MAP_IMAGE_VIEWER, 110) && map_has(ODJ_CONTROL_MAP_IMAGE_VIEWER, 128));
static_assert(map_size(ODJ_CONTROL_MAP_NONE) == 0 && map_size(ODJ_CONTROL_MAP_STATION_1_DELAY) == 0 &&
              map_size(ODJ_CONTROL_MAP_STATION_EXT_LOOP_OFF) == 0);
// Every non-empty map keeps the widget toggles; the station 1 EQ page its eight hot cues.
constexpr bool non_empty_maps_have_widgets() {
    for (int m = 0; m < ODJ_CONTROL_MAP_COUNT; ++m)
        if (maps[m].count > 0 && !(map_has(m, 127) && map_has(m, 128) && map_has(m, 129))) return false;
    return true;
}
static_assert(non_empty_maps_have_widgets());
static_assert(map_has(ODJ_CONTROL_MAP_STATION_1_EQ, 189) && map_has(ODJ_CONTROL_MAP_STATION_1_EQ, 196) &&
              !map_has(ODJ_CONTROL_MAP_STATION_1_EQ, 197) && !map_has(ODJ_CONTROL_MAP_STATION_1_EQ, 34));
static_assert(map_has(ODJ_CONTROL_MAP_SETTINGS_PANEL, 120) &&
              !map_has(ODJ_CONTROL_MAP_SOUNDCARD_OPTIONS_PANEL, 120));

std::atomic<odj_control_map_listener_t> g_map_listener{nullptr};

}  // namespace

void odj_control_set_map_listener(odj_control_map_listener_t listener) {
    g_map_listener.store(listener, std::memory_order_release);
}

odj_error_type_t odj_activate_control_map(odj_control_map_id_t map) {
    if (int(map) < 0 || int(map) >= ODJ_CONTROL_MAP_COUNT) return ODJ_ERROR_BAD_COMMAND;
    odj_log(ODJ_LOG_UI, ODJ_LOG_DEBUG, "Map: %s", odj_control_map_names[map].data());

    // The new table is built aside, with the special handlers' ids, and replaces the old one in a
    // single store: the control thread maps every event against one whole table or the other.
    odj_control_active_state_t &next = odj_control_table_begin_replace();
    for (int i = 0; i < maps[map].count; ++i)
        for (int id = maps[map].ranges[i].first; id <= maps[map].ranges[i].last; ++id)
            next.active[id].store(true, std::memory_order_relaxed);
    for (int slot = 0; slot < ODJ_SPECIAL_CONTROL_HANDLER_COUNT; ++slot) {
        const odj_special_control_handler_t *h = odj_special_control_handler(slot);
        if (h->active && h->id >= 0 && h->id < ODJ_CONTROL_ID_COUNT)
            next.active[h->id].store(true, std::memory_order_relaxed);
    }
    odj_control_table_commit_replace(next);

    if (odj_control_map_listener_t listener = g_map_listener.load(std::memory_order_acquire))
        listener(map);
    return ODJ_ERROR_OKAY;
}
