// Menu item layouts, built with the real fonts and read back through their views' frames: the
// song marks and their separators, the options strips, data rows, toggles and device rows.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "oxeldj/library/odj_library_key.h"
#include "oxeldj/signal/deck/odj_deck_manager.h"
#include "oxeldj/signal/deck/odj_deck_test_hooks.h"
#include "oxeldj/system/usb/odj_usb_device.h"
#include "oxeldj/ui/menu/odj_menu_item_layouts.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/toolkit/odj_asset_view.h"
#include "oxeldj/ui/toolkit/odj_label_view.h"
#include "oxeldj/ui/toolkit/odj_ticker_view.h"
#include "ui_test_support.h"

namespace {

// Sprite ids start at 0, so negative numbers are free for answers that are not sprites. The strip
// table further down takes -3 and -4, which keeps its special entries apart from -1 and -2 here.
constexpr int kText = -1;  // a piece that is a text, not a sprite

// What a view shows: its sprite id, kText for a label or ticker, -2 for anything else.
int shown_by(odj_view_t *v) {
    if (v->type == ODJ_VIEW_LABEL || v->type == ODJ_VIEW_TICKER) return kText;
    if (v->type != ODJ_VIEW_ASSET) return -2;
    // The rectangle cut from the sprite sheet identifies the sprite, not the view's frame, so a
    // sprite drawn stretched or narrowed is still recognised. The song separator, for example, has
    // a frame just 1 pixel wide.
    const odj_rect_t &r = static_cast<odj_asset_view_state_t *>(v->state)->asset_rect;
    // The ids are tried in ascending order and the first match wins. Two ids that share one sheet
    // rectangle would therefore both be reported as the lower one.
    for (int id = 0; id < ODJ_UI_ASSET_COUNT; ++id) {
        const odj_ui_asset_rect_t &a = odj_ui_assets[id];
        if (float(a.x) == r.x && float(a.y) == r.y && float(a.w) == r.w && float(a.h) == r.h) return id;
    }
    return -2;
}

// The text is read from the view's own state and not copied here, so use it while the view is
// alive. Views other than labels and tickers give null, which callers check before comparing.
const char *text_of(odj_view_t *v) {
    if (v->type == ODJ_VIEW_LABEL) return static_cast<odj_label_state_t *>(v->state)->str;
    if (v->type == ODJ_VIEW_TICKER) return static_cast<odj_ticker_state_t *>(v->state)->str;
    return nullptr;
}

// Takes a snapshot of the direct children in sibling order. A null parent gives an empty list, so
// a search in a look that was not built ends in null instead of a crash. Two snapshots compare by
// pointer, which shows whether a row kept its views.
std::vector<odj_view_t *> subviews(odj_view_t *v) {
    std::vector<odj_view_t *> out;
    for (odj_view_t *s = v ? v->subviews : nullptr; s; s = s->next) out.push_back(s);
    return out;
}

// Looks at direct children without descending, and returns the first match. Called with kText it
// finds the first label or ticker, whatever its text.
odj_view_t *find(odj_view_t *parent, int shown) {
    for (odj_view_t *v : subviews(parent))
        if (shown_by(v) == shown) return v;
    return nullptr;
}

odj_view_t *find_text(odj_view_t *parent, const std::string &text) {
    // text_of is tested first because sprites return null, and comparing a std::string with a null
    // pointer is undefined.
    for (odj_view_t *v : subviews(parent))
        if (text_of(v) && text == text_of(v)) return v;
    return nullptr;
}

float text_w(const char *text, odj_font_t font) {
    // The width comes from a temporary label whose frame is read straight after creation, with no
    // frame run. Expected positions are then computed from the real font instead of being written
    // as fixed numbers; the owning pointer releases the label on return.
    odj_view_ptr label(odj_new_label_view(text, font, ODJ_JUSTIFY_LEFT, 0xFFFFFFFF));
    return label->frame.w;
}

// The deck's key callback is a lambda without captures, so the key it returns has to travel
// through a variable that outlives the call.
odj_library_key_t g_deck_key = ODJ_LIBRARY_KEY_NONE;

class MenuItemLayoutTest : public OdjUiTest {
protected:
    void SetUp() override {
        // The base fixture goes first, then the deck manager is brought to its start state, and
        // the UI starts last, so rows are built against a manager without decks from an earlier
        // test.
        OdjUiTest::SetUp();
        odj_deck_test_hooks().manager_launcher = nullptr;
        odj_deck_manager_reset_for_test();
        start_ui();
    }
    void TearDown() override {
        // Runs in the reverse order of SetUp: the decks are reset while the base fixture is still
        // up.
        odj_deck_manager_reset_for_test();
        OdjUiTest::TearDown();
    }
    // The item as a menu row of the root layer, built by one frame.
    odj_view_t *built(odj_view_t *item, float w = 128, float h = 9, bool hilite = true) {
        // The frame and the highlight flag must be in place before the frame runs, because a new
        // item asks for its layout and that first frame builds it from this width. The layout may
        // then replace the size: data rows end up 7 high although 9 is passed here.
        item->frame = {0, 0, w, h};
        state(item)->is_hilite = hilite;
        odj_add_subview(odj_root_view(), item);
        frames(1);
        return item;
    }
    void drop(odj_view_t *item) {
        // The removed item belongs to the view tree's clean-up from here on, so callers do not
        // touch the pointer again. The extra frame lets the tree settle before another row takes
        // the same place.
        odj_remove_subview_of(odj_root_view(), item);
        frames(1);
    }
    static odj_menu_item_view_state_t *state(odj_view_t *item) { return odj_menu_item_state(item); }
    static odj_view_t *hilite(odj_view_t *item) { return state(item)->hilite_view; }
    static odj_view_t *normal(odj_view_t *item) { return state(item)->normal_view; }
    // A deck at station 1 whose song is in `key`: the key the Camelot marks compare with.
    static void deck_in_key(odj_library_key_t key) {
        // Stored before the deck is added, so a query made at any later moment already sees this
        // case's key.
        g_deck_key = key;
        odj_deck_t *deck = odj_deck_manager_add_deck(ODJ_DECK_TYPE_TEST, ODJ_DECK_STATION_1, nullptr, 0);
        // A fatal assertion returns from this helper alone, not from the test that called it. The
        // test would go on without a deck and then report the missing relation marks as well.
        ASSERT_NE(deck, nullptr);
        deck->get_song_key = [](odj_deck_t *) { return g_deck_key; };
    }
    static uint32_t pixel(int x, int y) { return odj_test_screen_pixel(x, y); }
};

// ---- song rows ----------------------------------------------------------------------------------------
struct piece_t {
    int shown;  // sprite id or kText
    float x;
    // Both members are compared exactly, with no tolerance on x. Comparing two vectors of pieces
    // therefore checks the number of marks, their order and their positions at once.
    bool operator==(const piece_t &) const = default;
};

// GoogleTest finds this overload through the namespace of piece_t and uses it in failure messages,
// so a mismatch prints as an id and a position instead of raw bytes.
void PrintTo(const piece_t &p, std::ostream *os) { *os << "{" << p.shown << " at " << p.x << "}"; }

// Positions run leftwards from the right edge at 128. What follows a mark, a separator or the edge
// of the black box, starts 3 pixels left of the alert and 2 left of the other marks. With an error
// and BPM 98 the alert is at 121, the separator at 118, the text ends at 117 and the box begins 2
// pixels before the text. A mark that is not shown must not leave a separator behind.
TEST_F(MenuItemLayoutTest, SongMarksAreLaidRightToLeftWithSeparatorsOnlyBetweenShownMarks) {
    constexpr int32_t KEY = ODJ_SONG_FLAG_SHOW_KEY, CAM = ODJ_SONG_FLAG_SHOW_CAMELOT, BPM = ODJ_SONG_FLAG_SHOW_BPM,
                      ERR = ODJ_SONG_FLAG_ERROR;
    constexpr int SEP = ODJ_UI_ASSET_DJ_KNOB_BG;
    // Key and BPM share one flag word with the show bits, so a value is shifted into its field and
    // then combined with them by OR.
    const auto key = [](odj_library_key_t k) { return int32_t(k) << ODJ_SONG_FLAG_KEY_SHIFT; };
    const auto bpm = [](int b) { return int32_t(b) << ODJ_SONG_FLAG_BPM_SHIFT; };
    // The BPM is printed three characters wide, so 98 carries a leading blank. Measuring "98"
    // without it would put the expected text too far right.
    const float w120 = text_w("120", ODJ_FONT_6_BOLD), w98 = text_w(" 98", ODJ_FONT_6_BOLD);
    struct {
        const char *name;
        int32_t flags;
        odj_library_key_t deck_key;  // NONE: no deck, no relation
        // Listed in the order the views were added, which is right to left.
        std::vector<piece_t> pieces;
        // Left edge of the black box behind the marks. Its right edge is the row's, at 128.
        float box_x;
    } const cases[] = {
        {"error only", ERR, ODJ_LIBRARY_KEY_NONE, {{ODJ_UI_ASSET_ALERT, 121}}, 118},
        {"Camelot 0: no mark, no separator before the key",
         CAM | KEY | key(ODJ_LIBRARY_KEY_A),
         ODJ_LIBRARY_KEY_NONE,
         {{ODJ_UI_ASSET_LIB_KEY_A, 123}},
         121},
        {"key 0 with BPM", KEY | BPM | bpm(120), ODJ_LIBRARY_KEY_NONE, {{kText, 128 - w120}}, 126 - w120},
        {"key 25 with BPM",
         KEY | BPM | key(ODJ_LIBRARY_KEY_ANY) | bpm(120),
         ODJ_LIBRARY_KEY_NONE,
         {{kText, 128 - w120}},
         126 - w120},
        {"BPM after the key",
         KEY | BPM | key(ODJ_LIBRARY_KEY_C) | bpm(98),
         ODJ_LIBRARY_KEY_NONE,
         {{ODJ_UI_ASSET_LIB_KEY_C, 123}, {SEP, 121}, {kText, 120 - w98}},
         118 - w98},
        {"BPM after the error",
         ERR | BPM | bpm(98),
         ODJ_LIBRARY_KEY_NONE,
         {{ODJ_UI_ASSET_ALERT, 121}, {SEP, 118}, {kText, 117 - w98}},
         115 - w98},
        {"error, Camelot 0, key",
         ERR | CAM | KEY | key(ODJ_LIBRARY_KEY_AM),
         ODJ_LIBRARY_KEY_NONE,
         {{ODJ_UI_ASSET_ALERT, 121}, {SEP, 118}, {ODJ_UI_ASSET_LIB_KEY_AM, 106}},
         104},
        {"same key",
         CAM | KEY | key(ODJ_LIBRARY_KEY_A),
         ODJ_LIBRARY_KEY_A,
         {{ODJ_UI_ASSET_LIB_KEY_EQUAL, 124}, {SEP, 122}, {ODJ_UI_ASSET_LIB_KEY_A, 116}},
         114},
        {"two steps up",
         CAM | key(ODJ_LIBRARY_KEY_B),
         ODJ_LIBRARY_KEY_A,
         {{ODJ_UI_ASSET_LIB_KEY_PLUS, 123}, {ODJ_UI_ASSET_LIB_KEY_PLUS, 118}},
         116},
        {"error and one step down",
         ERR | CAM | key(ODJ_LIBRARY_KEY_D),
         ODJ_LIBRARY_KEY_A,
         {{ODJ_UI_ASSET_ALERT, 121}, {SEP, 118}, {ODJ_UI_ASSET_LIB_KEY_MINUS, 113}},
         111},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this reset, a deck from the case before would still supply its key, and a case
        // with no deck would show relation marks.
        odj_deck_manager_reset_for_test();
        if (c.deck_key != ODJ_LIBRARY_KEY_NONE) deck_in_key(c.deck_key);
        odj_view_t *item = odj_new_menu_item("Title", ODJ_MENU_ITEM_LAYOUT_SONG);
        // The flags are written before the item is built, since the first frame turns them into
        // marks.
        state(item)->data.i_val = c.flags;
        built(item);
        std::vector<piece_t> pieces;
        odj_view_t *box = nullptr;
        // Sorts the highlighted look's children: the black box is kept aside, the two bar sprites
        // and the title ticker are skipped, and the rest are marks. The BPM is a label, so
        // skipping tickers drops the title but not the BPM. The "same key" case leaves three
        // pieces: the equal sign, a separator and the key.
        for (odj_view_t *v : subviews(hilite(item))) {
            const int shown = shown_by(v);
            if (shown == ODJ_UI_ASSET_BLACK) box = v;
            const bool extra = shown != ODJ_UI_ASSET_BLACK && shown != ODJ_UI_ASSET_HILITE_7_L &&
                               shown != ODJ_UI_ASSET_HILITE_7_R && v->type != ODJ_VIEW_TICKER;
            if (extra) pieces.push_back({shown, v->frame.x});
            if (shown == SEP) {
                EXPECT_EQ(v->frame.w, 1);
            }
        }
        EXPECT_EQ(pieces, c.pieces);
        // Checked before the box is read, because a row without it leaves the pointer null.
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->frame.x, c.box_x);
        EXPECT_EQ(box->frame.x + box->frame.w, 128);
        // The normal look is the title alone.
        ASSERT_EQ(subviews(normal(item)).size(), 1u);
        EXPECT_STREQ(text_of(normal(item)->subviews), "Title");
        drop(item);
    }
}

// ---- options strips --------------------------------------------------------------------------------------
// Per option index 0-11: the action chosen, the mark shown ("plain" rows show none) or "keep" when
// the option leaves the row as it was.
constexpr int kKeep = -3, kPlain = -4;
struct strip_case_t {
    odj_menu_item_view_layout_t layout;
    // Parallel to the actions below: entry i of both arrays describes the same option.
    int marks[12];
    odj_menu_item_action_t actions[12];
};

// Builds a new row for every layout and option pair. Some options leave the views alone, so on a
// reused row they would be judged by what the previous option had drawn.
TEST_F(MenuItemLayoutTest, EachOptionOfAStripShowsItsMarkAndSetsItsAction) {
    using A = odj_menu_item_action_t;
    constexpr A S = ODJ_MENU_ITEM_ACTION_SELECT, DONE = ODJ_MENU_ITEM_ACTION_DONE,
                D1 = ODJ_MENU_ITEM_ACTION_LEAD_DECK_1, D2 = ODJ_MENU_ITEM_ACTION_LEAD_DECK_2,
                ED = ODJ_MENU_ITEM_ACTION_EDIT, ADD = ODJ_MENU_ITEM_ACTION_ADD_TO_PLAYLIST,
                MV = ODJ_MENU_ITEM_ACTION_START_MOVE, DEL = ODJ_MENU_ITEM_ACTION_DELETE,
                OPEN = ODJ_MENU_ITEM_ACTION_OPEN, DUP = ODJ_MENU_ITEM_ACTION_DUPLICATE,
                MVF = ODJ_MENU_ITEM_ACTION_MOVE_FILE;
    constexpr int K = kKeep, P = kPlain, DK1 = ODJ_UI_ASSET_LIB_DECK_1, DK2 = ODJ_UI_ASSET_LIB_DECK_2,
                  LE = ODJ_UI_ASSET_LIB_EDIT, LA = ODJ_UI_ASSET_LIB_ADD_TO_PLAYLIST, LM = ODJ_UI_ASSET_LIB_MOVE,
                  LD = ODJ_UI_ASSET_LIB_DELETE, FO = ODJ_UI_ASSET_FILE_OPEN, FD = ODJ_UI_ASSET_FILE_DUPLICATE,
                  FM = ODJ_UI_ASSET_FILE_MOVE, MD = ODJ_UI_ASSET_MENU_DELETE, ME = ODJ_UI_ASSET_MENU_EDIT,
                  MM = ODJ_UI_ASSET_MENU_MOVE, MO = ODJ_UI_ASSET_MENU_OKAY;
    // Read a column downwards: in the song strip, option 4 shows the deck 2 mark and chooses the
    // deck 2 action. Most choices cover two neighbouring indexes. The first three strips have a
    // plain DONE option at both ends of their choices and SELECT beyond it, whereas the playlist
    // strip begins with a choice at 0 and does nothing from 4 on.
    const strip_case_t strips[] = {
        {ODJ_MENU_ITEM_LAYOUT_SONG,
         {K, P, DK1, DK1, DK2, DK2, LE, LE, LA, LA, P, K},
         {S, DONE, D1, D1, D2, D2, ED, ED, ADD, ADD, DONE, S}},
        {ODJ_MENU_ITEM_LAYOUT_SONG_PLAYLIST,
         {K, P, DK1, DK1, DK2, LE, LM, LD, LD, P, K, K},
         {S, DONE, D1, D1, D2, ED, MV, DEL, DEL, DONE, S, S}},
        {ODJ_MENU_ITEM_LAYOUT_FILE,
         {K, P, FO, FO, FD, FD, FM, FM, LD, LD, P, K},
         {S, DONE, OPEN, OPEN, DUP, DUP, MVF, MVF, DEL, DEL, DONE, S}},
        {ODJ_MENU_ITEM_LAYOUT_PLAYLIST,
         {MD, ME, MM, MO, K, K, K, K, K, K, K, K},
         {DEL, ED, MV, DONE, S, S, S, S, S, S, S, S}},
    };
    // A file row also sets a second field, action, of a different enum type. It stays UNKNOWN on
    // the options that choose no file operation: 0, 1, 10 and 11.
    constexpr odj_menu_item_view_action_t kFileActions[12] = {
        ODJ_MENU_ITEM_ACTION_UNKNOWN,     ODJ_MENU_ITEM_ACTION_UNKNOWN,        ODJ_MENU_ITEM_ACTION_FILE_OPEN,
        ODJ_MENU_ITEM_ACTION_FILE_OPEN,   ODJ_MENU_ITEM_ACTION_FILE_DUPLICATE, ODJ_MENU_ITEM_ACTION_FILE_DUPLICATE,
        ODJ_MENU_ITEM_ACTION_FILE_MOVE,   ODJ_MENU_ITEM_ACTION_FILE_MOVE,      ODJ_MENU_ITEM_ACTION_FILE_DELETE,
        ODJ_MENU_ITEM_ACTION_FILE_DELETE, ODJ_MENU_ITEM_ACTION_UNKNOWN,        ODJ_MENU_ITEM_ACTION_UNKNOWN};
    for (const strip_case_t &strip : strips) {
        for (int index = 0; index < 12; ++index) {
            SCOPED_TRACE(testing::Message() << "layout " << strip.layout << ", option " << index);
            odj_view_t *item = built(odj_new_menu_item("A title", strip.layout));
            odj_menu_item_view_state_t *s = state(item);
            // Kept as pointers, to compare with the children after the update.
            const std::vector<odj_view_t *> before = subviews(hilite(item));
            s->edit_option_index = index + 0.4;  // the cursor counts where it rounds to
            // The cursor is written directly here, so the update must be requested by hand.
            // Scrolling through odj_menu_item_scroll_options sets this flag itself.
            s->needs_layout_update = true;
            frames(1);
            EXPECT_EQ(s->edit_action, strip.actions[index]);
            // The frame consumes the request; the next update needs a new one.
            EXPECT_FALSE(s->needs_layout_update);
            const int mark = strip.marks[index];
            if (mark == kKeep) {
                // The same pointers in the same order mean the option neither rebuilt nor extended
                // the look.
                EXPECT_EQ(subviews(hilite(item)), before);
            } else if (mark == kPlain) {
                // A plain option brings back the ordinary row: the title in both looks and the bar
                // in the highlighted one.
                EXPECT_NE(find(normal(item), kText), nullptr);
                EXPECT_NE(find(hilite(item), ODJ_UI_ASSET_HILITE_7_L), nullptr);
                EXPECT_NE(find(hilite(item), kText), nullptr);
            } else {
                EXPECT_NE(find(hilite(item), mark), nullptr);
                // While a mark is shown the normal look holds nothing, so the row is drawn from
                // the highlighted look alone.
                EXPECT_TRUE(subviews(normal(item)).empty());
            }
            if (strip.layout == ODJ_MENU_ITEM_LAYOUT_FILE) {
                EXPECT_EQ(s->action, kFileActions[index]);
            }
            drop(item);
        }
    }
}

// The rows are 100 wide here, which makes the arithmetic visible. Song marks hang out to the left
// at negative x, and the title keeps its place. File marks push the title right and shorten it to
// end at 100, as in 12 + 88 and 10 + 90. Playlist marks stand at the right and cut the title
// short: for delete it ends at 1 + 88 = 89, one pixel before the mark at 90.
TEST_F(MenuItemLayoutTest, MarksSitWhereEachStripPutsThem) {
    struct {
        odj_menu_item_view_layout_t layout;
        double index;
        int mark;
        float x, y;
        bool clipped;
        float title_x, title_w;  // the title beside the mark
    } const cases[] = {
        {ODJ_MENU_ITEM_LAYOUT_SONG, 2, ODJ_UI_ASSET_LIB_DECK_1, -12, -4, false, 1, 100},
        {ODJ_MENU_ITEM_LAYOUT_SONG, 8, ODJ_UI_ASSET_LIB_ADD_TO_PLAYLIST, -9, -3, false, 1, 100},
        {ODJ_MENU_ITEM_LAYOUT_SONG_PLAYLIST, 6, ODJ_UI_ASSET_LIB_MOVE, -9, -3, false, 1, 100},
        {ODJ_MENU_ITEM_LAYOUT_FILE, 2, ODJ_UI_ASSET_FILE_OPEN, -1, -2, true, 12, 88},
        {ODJ_MENU_ITEM_LAYOUT_FILE, 4, ODJ_UI_ASSET_FILE_DUPLICATE, -1, -2, true, 10, 90},
        {ODJ_MENU_ITEM_LAYOUT_PLAYLIST, 0, ODJ_UI_ASSET_MENU_DELETE, 90, 1, true, 1, 88},
        {ODJ_MENU_ITEM_LAYOUT_PLAYLIST, 2, ODJ_UI_ASSET_MENU_MOVE, 78, 1, true, 1, 76},
        {ODJ_MENU_ITEM_LAYOUT_PLAYLIST, 3, ODJ_UI_ASSET_MENU_OKAY, 89, 1, true, 1, 86},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "layout " << c.layout << ", option " << c.index);
        odj_view_t *item = built(odj_new_menu_item("A title", c.layout), 100);
        state(item)->edit_option_index = c.index;
        state(item)->needs_layout_update = true;
        frames(1);
        odj_view_t *mark = find(hilite(item), c.mark);
        // Stops here if the mark is missing, because the checks below read through the pointer.
        ASSERT_NE(mark, nullptr);
        EXPECT_EQ(mark->frame.x, c.x);
        EXPECT_EQ(mark->frame.y, c.y);
        EXPECT_EQ(static_cast<odj_asset_view_state_t *>(mark->state)->clip_to_frame, c.clipped);
        odj_view_t *title = find_text(hilite(item), "A title");
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->frame.x, c.title_x);
        EXPECT_EQ(title->frame.w, c.title_w);
        drop(item);
    }
}

TEST_F(MenuItemLayoutTest, EnteringAStripStartsOnItsFirstChoiceAndLeavingRebuildsTheRow) {
    struct {
        odj_menu_item_view_layout_t layout;
        odj_deck_station_t recent;
        // On the song strips, index 3 is the second half of deck 1 and index 4 the first half of
        // deck 2. Either way the cursor starts on the recent station's deck, right beside the
        // other one. The file strip starts on open and the playlist strip on delete, whatever the
        // station.
        double start;
        double after;  // the cursor once left
        // False for the playlist strip, the one without plain options at its ends to scroll out
        // through.
        bool scroll_exits;
    } const cases[] = {
        {ODJ_MENU_ITEM_LAYOUT_SONG, ODJ_DECK_STATION_1, 3, 1, true},
        {ODJ_MENU_ITEM_LAYOUT_SONG, ODJ_DECK_STATION_2, 4, 1, true},
        {ODJ_MENU_ITEM_LAYOUT_SONG_PLAYLIST, ODJ_DECK_STATION_2, 4, 1, true},
        {ODJ_MENU_ITEM_LAYOUT_FILE, ODJ_DECK_STATION_2, 2, 1, true},
        {ODJ_MENU_ITEM_LAYOUT_PLAYLIST, ODJ_DECK_STATION_2, 0, 0.6, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "layout " << c.layout << ", station " << c.recent);
        // Set before edit mode is entered, because entering picks the starting option from it.
        odj_deck_manager()->recent_station = c.recent;
        odj_view_t *item = built(odj_new_menu_item("A title", c.layout));
        odj_menu_item_view_state_t *s = state(item);
        EXPECT_EQ(s->scroll_to_exit_edit_mode, c.scroll_exits);
        odj_menu_item_enter_edit_mode(item);
        EXPECT_TRUE(s->edit_active);
        EXPECT_EQ(s->edit_option_index, c.start);
        EXPECT_TRUE(s->needs_layout_update);
        frames(1);
        // A value that is neither a start nor the reset value of 1, so the check after leaving can
        // tell a cursor that was reset from one left alone, as the playlist strip leaves it.
        s->edit_option_index = 0.6;
        odj_menu_item_exit_edit_mode(item);
        EXPECT_FALSE(s->edit_active);
        // Leaving asks for a full rebuild, not an update, since the marks have taken the place of
        // the row's ordinary views. The frame below carries it out and clears the flag.
        EXPECT_TRUE(s->needs_layout_init);
        EXPECT_EQ(s->edit_action, ODJ_MENU_ITEM_ACTION_SELECT);
        EXPECT_EQ(s->edit_option_index, c.after);
        frames(1);
        EXPECT_FALSE(s->needs_layout_init);
        drop(item);
    }
}

// Moving narrows the title to 118 so that it stays clear of the mark at 120. The bar is measured
// from its right end: a text 30 wide gives a bar 39 wide that starts at 87 and ends at 126, where
// the end cap joins it.
TEST_F(MenuItemLayoutTest, APlaylistRowBeingMovedShowsTheMovingMark) {
    odj_view_t *item = built(odj_new_menu_item("Set list", ODJ_MENU_ITEM_LAYOUT_PLAYLIST));
    odj_menu_item_enter_move_mode(item);
    frames(1);
    odj_view_t *moving = find(hilite(item), ODJ_UI_ASSET_MENU_MOVING);
    ASSERT_NE(moving, nullptr);
    EXPECT_EQ(moving->frame.x, 120);
    odj_view_t *title = find_text(hilite(item), "Set list");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->frame.w, 118);
    // The bar covers the text and 9 pixels more, ending 2 from the right edge.
    odj_view_t *bar = find(hilite(item), ODJ_UI_ASSET_HILITE_7_L);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->frame.w, float(odj_ticker_view_get_text_w(title) + 9));
    EXPECT_EQ(bar->frame.x + bar->frame.w, 126);
    EXPECT_EQ(find(hilite(item), ODJ_UI_ASSET_HILITE_7_R)->frame.x, 126);
}

// ---- data rows and toggles ----------------------------------------------------------------------------------
TEST_F(MenuItemLayoutTest, DataRowsPrintTheirValueByType) {
    struct {
        odj_menu_item_data_display_type_t type;
        // Expected text on an ordinary data row, and next to it the text on an inert row. The two
        // differ where decimals are asked for: 2.666 prints as 2.7 or 2.67 on the ordinary row,
        // but as 3 on the inert one.
        const char *data_r;
        const char *inert_data;
    } const cases[] = {
        {ODJ_MENU_ITEM_DATA_TYPE_CHAR, "<abc>", "<abc>"},
        {ODJ_MENU_ITEM_DATA_TYPE_CHAR_EDIT, " ", " "},  // an empty label is one blank
        {ODJ_MENU_ITEM_DATA_TYPE_BOOL, "<Yes>", "<Yes>"},
        {ODJ_MENU_ITEM_DATA_TYPE_INT, "<-7>", "<-7>"},
        {ODJ_MENU_ITEM_DATA_TYPE_DOUBLE_0, "<3>", "<3>"},
        {ODJ_MENU_ITEM_DATA_TYPE_DOUBLE_1, "<2.7>", "<3>"},
        {ODJ_MENU_ITEM_DATA_TYPE_DOUBLE_2, "<2.67>", "<3>"},
    };
    for (const auto &c : cases) {
        for (const bool inert : {false, true}) {
            SCOPED_TRACE(testing::Message() << "type " << c.type << (inert ? ", inert" : ""));
            odj_view_t *item = odj_new_data_menu_item(
                "Gain", inert ? ODJ_MENU_ITEM_LAYOUT_INERT_DATA : ODJ_MENU_ITEM_LAYOUT_DATA_R, c.type, "<", ">");
            odj_menu_item_view_state_t *s = state(item);
            // The value members are filled together and must not share storage: "abc" still has to
            // print after the numbers are written. A type that reads the wrong member shows up as
            // a wrong text.
            std::snprintf(s->data.c_val, sizeof s->data.c_val, "abc");
            s->data.b_val = true;
            s->data.i_val = -7;
            s->data.f_val = 2.666f;
            built(item);
            ASSERT_NE(s->data_view, nullptr);
            EXPECT_STREQ(text_of(s->data_view), inert ? c.inert_data : c.data_r);
            // The layout sets its own height in place of the 9 the row was placed with.
            EXPECT_EQ(item->frame.h, 7);
            // Value flush right, divider between the texts with one pixel clear of the value.
            const float tw = s->title_view->frame.w, vw = s->data_view->frame.w;
            EXPECT_EQ(s->data_view->frame.x, 128 - vw);
            EXPECT_EQ(s->div_view->frame.x, 1 + tw + 2);
            EXPECT_EQ(s->div_view->frame.w, 128 - tw - vw - (inert ? 12 : 4));
            EXPECT_EQ(shown_by(s->div_view), inert ? ODJ_UI_ASSET_MID_H_DIV : ODJ_UI_ASSET_WIDE_H_DIV);
            if (!inert) {
                EXPECT_NE(find(hilite(item), ODJ_UI_ASSET_WIDE_H_DIV_HI), nullptr);
            }
            drop(item);
        }
    }
}

// Texts wider than the row leave the divider no room: it shrinks to nothing, never below.
TEST_F(MenuItemLayoutTest, ADataRowTooNarrowForItsTextsHasNoDivider) {
    odj_view_t *item = odj_new_data_menu_item("A long setting name", ODJ_MENU_ITEM_LAYOUT_DATA_R,
                                              ODJ_MENU_ITEM_DATA_TYPE_CHAR, "", "");
    std::snprintf(state(item)->data.c_val, sizeof state(item)->data.c_val, "a long value");
    // At a width of 40 the divider formula gives 40 - title - value - 4, which is negative once
    // the two texts together exceed 36.
    built(item, 40);
    EXPECT_EQ(state(item)->div_view->frame.w, 0);
}

TEST_F(MenuItemLayoutTest, AToggleKeepsItsSwitchUntilItsOwnerRebuildsIt) {
    odj_view_t *item = built(odj_new_menu_item("Sync", ODJ_MENU_ITEM_LAYOUT_TOGGLE));
    odj_menu_item_view_state_t *s = state(item);
    // A new item's value is false, so the switch starts in its off position in both looks.
    ASSERT_NE(find(normal(item), ODJ_UI_ASSET_TOGGLE_OFF), nullptr);
    ASSERT_NE(find(hilite(item), ODJ_UI_ASSET_TOGGLE_OFF_HI), nullptr);
    s->data.b_val = true;
    s->needs_layout_update = true;
    // An update clears its flag but does not redraw the switch, even though the value has changed.
    // The second frame shows that the new sprite does not arrive late either.
    frames(2);
    EXPECT_FALSE(s->needs_layout_update);
    EXPECT_NE(find(normal(item), ODJ_UI_ASSET_TOGGLE_OFF), nullptr);
    EXPECT_EQ(find(normal(item), ODJ_UI_ASSET_TOGGLE_ON), nullptr);
    // A full rebuild is what reads the value again. Code that changes b_val has to set this flag
    // for the row to show it.
    s->needs_layout_init = true;
    frames(1);
    odj_view_t *on = find(normal(item), ODJ_UI_ASSET_TOGGLE_ON);
    ASSERT_NE(on, nullptr);
    EXPECT_NE(find(hilite(item), ODJ_UI_ASSET_TOGGLE_ON_HI), nullptr);
    // The switch follows the title's text, one pixel clear.
    EXPECT_EQ(on->frame.x, 1 + odj_ticker_view_get_text_w(find_text(normal(item), "Sync")) + 1);
    EXPECT_EQ(on->frame.y, 1);
}

// ---- title rows ---------------------------------------------------------------------------------------------
TEST_F(MenuItemLayoutTest, TitleRowsSizeTheirBarsToTheirText) {
    // The layout replaces the 128 by 9 frame with one measured from the text: 4 pixels wider than
    // the title and 16 high, with a white bar 2 pixels short of the row's width. This row and the
    // next stay in the tree, which does no harm because frames are read here, not the screen.
    odj_view_t *lg = built(odj_new_menu_item("Mix", ODJ_MENU_ITEM_LAYOUT_BASIC_LG));
    const float tw = text_w("Mix", ODJ_FONT_12_CAPS);
    EXPECT_EQ(lg->frame.w, tw + 4);
    EXPECT_EQ(lg->frame.h, 16);
    EXPECT_EQ(find(hilite(lg), ODJ_UI_ASSET_WHITE)->frame.w, tw + 2);
    EXPECT_EQ(hilite(lg)->frame.w, tw + 4);

    odj_view_t *launch = built(odj_new_menu_item("Run", ODJ_MENU_ITEM_LAYOUT_LAUNCH_SM));
    // For a text 20 wide, the arrow stands at 101 and the bar is 27 wide, running from 99 to 126.
    const float run_w = float(odj_ticker_view_get_text_w(find_text(normal(launch), "Run")));
    EXPECT_EQ(find(normal(launch), ODJ_UI_ASSET_UP)->frame.x, 128 - run_w - 7);
    odj_view_t *bar = find(hilite(launch), ODJ_UI_ASSET_HILITE_7_L);
    EXPECT_EQ(bar->frame.w, run_w + 7);
    EXPECT_EQ(bar->frame.x + bar->frame.w, 126);

    odj_view_t *select = built(odj_new_menu_item("Pick", ODJ_MENU_ITEM_LAYOUT_DIR_SELECT));
    // This row shrinks to its content and moves to the right edge. A text 20 wide gives a row 37
    // wide at x 91, with the sprite at 23 inside the row, 14 pixels from its right end.
    const float w = text_w("Pick", ODJ_FONT_6) + 13 + 4;
    EXPECT_EQ(select->frame.w, w);
    EXPECT_EQ(select->frame.x, 128 - w);
    EXPECT_EQ(find(normal(select), ODJ_UI_ASSET_DIR_SELECT)->frame.x, w - 14);
}

// The row shows the look of its state: the highlighted bar's white on screen only when selected.
TEST_F(MenuItemLayoutTest, OnlyTheLookOfTheRowsStateIsOnScreen) {
    // The sampled point lies to the right of the short title, so its colour comes from the bar or
    // the background and not from a letter.
    odj_view_t *item = built(odj_new_menu_item("Row", ODJ_MENU_ITEM_LAYOUT_BASIC_L), 128, 9, false);
    EXPECT_EQ(pixel(100, 3), 0x000000u);
    // No rebuild is requested: both looks exist already, and the next frame just swaps which one
    // is on screen.
    state(item)->is_hilite = true;
    frames(1);
    EXPECT_EQ(pixel(100, 3), 0xFFFFFFu);
}

// ---- device rows ---------------------------------------------------------------------------------------------
TEST_F(MenuItemLayoutTest, AUsbDeviceRowHasALinePerFunction) {
    struct {
        bool msd, audio, audio_in, audio_out, midi, midi_in, midi_out;
        // A row without functions is 16 high; storage adds 12, audio 14 and MIDI 14. With all
        // three that makes 16 + 12 + 14 + 14 = 56.
        float height;
        // Storage moves the later lines down by 12, and audio moves the MIDI line down by 14, so
        // MIDI stands at 39 below both and at 27 below audio alone. An audio device with no
        // direction set still gets its line, holding one blank.
        std::vector<std::pair<std::string, float>> lines;  // text and y
    } const cases[] = {
        {false, false, false, false, false, false, false, 16, {}},
        {true, false, false, false, false, false, false, 28, {{"/media/usb0", 12}}},
        {false, true, true, true, false, false, false, 30, {{"Audio Input + Output", 13}}},
        {true,
         true,
         true,
         false,
         true,
         false,
         true,
         56,
         {{"/media/usb0", 12}, {"Audio Input", 25}, {"MIDI Output", 39}}},
        {false, true, false, false, true, true, true, 44, {{" ", 13}, {"MIDI Input + Output", 27}}},
    };
    for (const auto &c : cases) {
        // The heights differ from case to case, so the height is enough to name the case in a
        // failure message.
        SCOPED_TRACE(c.height);
        // The item keeps a pointer to this struct instead of a copy, so the struct must outlive
        // the item. It does, because the row is dropped before the loop body ends.
        odj_usb_device device{};
        std::snprintf(device.name_user, sizeof device.name_user, "Acme Box");
        device.has_msd = c.msd;
        device.has_audio = c.audio;
        device.has_audio_in = c.audio_in;
        device.has_audio_out = c.audio_out;
        device.has_midi = c.midi;
        device.has_midi_in = c.midi_in;
        device.has_midi_out = c.midi_out;
        odj_view_t *item = built(odj_new_usb_device_menu_item(&device));
        EXPECT_EQ(item->frame.h, c.height);
        ASSERT_NE(find_text(item, "Acme Box"), nullptr);
        EXPECT_EQ(find_text(item, "Acme Box")->frame.x, 5);
        for (const auto &[text, y] : c.lines) {
            odj_view_t *line = find_text(item, text);
            ASSERT_NE(line, nullptr) << text;
            EXPECT_EQ(line->frame.x, 28);
            EXPECT_EQ(line->frame.y, y);
        }
        if (c.audio) {
            // The icon starts one pixel above its text line: 12 beside 13 without storage, 24
            // beside 25 with it.
            EXPECT_EQ(find(item, ODJ_UI_ASSET_USB_GADGET_AUDIO)->frame.y, c.msd ? 24 : 12);
        }
        drop(item);
    }
}

class BrowserDeviceTest : public MenuItemLayoutTest {
protected:
    // The type is taken as an int and cast, so that a number without a matching device type can be
    // passed too. The row is placed 9 high and grows to 52 when it is built.
    odj_view_t *device(const char *path, int type = ODJ_MENU_ITEM_BROWSER_DEVICE_TYPE_MSD) {
        odj_view_t *item =
            odj_new_browser_device_menu_item("Drive", path, odj_menu_item_view_browser_device_type_t(type));
        return built(item, 40, 9);
    }
    // Checks the storage part, whose views are children of the item itself and so shared by both
    // looks. The track is as wide as the unit text. A negative used_w means a full bar, as wide as
    // the track; its real width depends on the font, so callers cannot give it as a number.
    void expect_usage(odj_view_t *item, const char *size, const char *unit, float used_w) {
        EXPECT_EQ(item->frame.h, 52);
        ASSERT_NE(find_text(item, size), nullptr) << size;
        odj_view_t *unit_line = find_text(item, unit);
        ASSERT_NE(unit_line, nullptr) << unit;
        odj_view_t *track = find(item, ODJ_UI_ASSET_SM_HATCH_TEX);
        odj_view_t *used = find(item, ODJ_UI_ASSET_WHITE);
        // Guards the reads below. Like any fatal assertion in a helper, it returns to the calling
        // test, which continues.
        ASSERT_TRUE(track && used);
        EXPECT_EQ(track->frame.w, unit_line->frame.w);
        EXPECT_EQ(used->frame.w, used_w < 0 ? unit_line->frame.w : used_w);
        EXPECT_EQ(used->frame.y, 41);
    }
};

TEST_F(BrowserDeviceTest, ADeviceThatCannotBeAskedShowsOneOfOneMegabyte) {
    odj_view_t *item = device("/media/usb0");
    // With nothing to measure, the row falls back to one of one megabyte and an empty used bar, so
    // the layout keeps its usual shape and height.
    expect_usage(item, "1/1", "MB AVAIL", 0);
    // The icon stands on y 15 in both looks; the highlighted look adds the open mark.
    odj_view_t *icon = find(normal(item), ODJ_UI_ASSET_USB);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->frame.y + icon->frame.h, 15);
    EXPECT_NE(find(hilite(item), ODJ_UI_ASSET_USB), nullptr);
    odj_view_t *open = find(hilite(item), ODJ_UI_ASSET_OPEN);
    ASSERT_NE(open, nullptr);
    // The mark overlaps the icon's upper right corner: on an icon 20 wide it starts at x 16, two
    // pixels above the icon's top.
    EXPECT_EQ(open->frame.x, icon->frame.w - 4);
    EXPECT_EQ(open->frame.y, icon->frame.y - 2);
    // The normal look lies below the highlighted one.
    EXPECT_EQ(item->subviews, normal(item));
}

// A file system that reports no blocks (as /proc does) is shown full, not divided by zero.
TEST_F(BrowserDeviceTest, ADeviceReportingNoBlocksShowsAFullBar) {
    // The link is made under the test's own root, while the row is given the plain path, so the
    // lookup has to pass through that root to reach /proc.
    const std::string link = rooted("/media/proc", true);
    std::filesystem::create_directory_symlink("/proc", link);
    odj_view_t *item = device("/media/proc", ODJ_MENU_ITEM_BROWSER_DEVICE_TYPE_OXEL);
    // Zero blocks print as 0/0, and the -1 asks for a used bar as wide as the track.
    expect_usage(item, "0/0", "MB AVAIL", -1);
    EXPECT_NE(find(normal(item), ODJ_UI_ASSET_OXEL), nullptr);
    // On screen the bar's last pixel is white (the first frame clipped the row to its old height).
    frames(1);
    odj_view_t *used = find(item, ODJ_UI_ASSET_WHITE);
    // The bar starts at y 41, so y 42 lies inside it. The x is its last column: a bar at x 2 and
    // 30 wide ends at 31.
    EXPECT_EQ(pixel(int(used->frame.x + used->frame.w) - 1, 42), 0xFFFFFFu);
}

TEST_F(BrowserDeviceTest, AnUnknownDeviceTypeHasNoIcon) {
    // The number 7 matches no icon, which leaves the normal look empty, since the icon is all it
    // would hold. The storage part is still built, so the row remains usable.
    odj_view_t *item = device("/media/usb0", 7);
    EXPECT_EQ(find(normal(item), ODJ_UI_ASSET_OXEL), nullptr);
    EXPECT_TRUE(subviews(normal(item)).empty());
    expect_usage(item, "1/1", "MB AVAIL", 0);
}

}  // namespace
