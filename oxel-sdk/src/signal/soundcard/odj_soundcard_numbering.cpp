// The generations' node numberings, one table each, indexed by the profile's node_numbering.
#include "oxeldj/signal/soundcard/odj_soundcard_numbering.h"

#include <array>
#include <bit>
#include <iterator>

#include "oxeldj/signal/soundcard/odj_soundcard.h"
#include "oxeldj/system/odj_generation_profile.h"

namespace {

using bitmap_t = odj_soundcard_link_bitmap_t;
constexpr int kNamesNumbered = ODJ_SOUNDCARD_NODE_NAME_COUNT;
// A real number can be 0, so absence needs a value outside the range, and callers can test against
// it without also looking at `count`.
constexpr int kUnnumbered = -1;

// Over the numbers 0 to count - 1 the two arrays are inverses of each other. UNKNOWN is itself a
// numbered name, so an UNKNOWN in `name_of` does not tell a free slot from a used one; `count`
// does.
struct numbering_t {
    std::array<int, kNamesNumbered> number;   // by name: its number, or kUnnumbered
    std::array<int, kNamesNumbered> name_of;  // by number: its name (UNKNOWN past `count`)
    int count;
    bitmap_t present;  // a bit for every name it numbers
};

// Every name but the missing ones, numbered in the names' order.
template <size_t N>
constexpr numbering_t numbering_without(const std::array<odj_soundcard_node_name_t, N> &missing) {
    numbering_t n{};
    // The loop fills just the first `count` slots, so the rest must be set here.
    n.name_of.fill(ODJ_SOUNDCARD_NODE_NAME_UNKNOWN);
    for (int name = 0; name < kNamesNumbered; ++name) {
        bool lacks = false;
        // With an empty `missing` nothing is skipped and each name's number equals its own value.
        for (odj_soundcard_node_name_t m : missing) lacks = lacks || m == name;
        // Read before the increment below, so both arrays get the same number. Each missing name
        // moves the later ones down by one: XFADE_B is 46 in the full table and 44 once two names
        // before it are gone.
        n.number[name] = lacks ? kUnnumbered : n.count;
        if (lacks) continue;
        n.name_of[n.count++] = name;
        // The one is widened to the bitmap's type before the shift, as names run past bit 31.
        n.present |= bitmap_t{1} << name;
    }
    return n;
}

// Exactly the names listed, numbered in the list's order (the names it leaves out do not exist).
template <size_t N>
constexpr numbering_t numbering_in_order(const std::array<odj_soundcard_node_name_t, N> &order) {
    numbering_t n{};
    // Names absent from the list are not visited below; left at zero they would pass for number 0.
    n.number.fill(kUnnumbered);
    n.name_of.fill(ODJ_SOUNDCARD_NODE_NAME_UNKNOWN);
    for (odj_soundcard_node_name_t name : order) {
        // A name listed twice would keep the later number while `count` grew for both, which the
        // uniqueness assertion below turns into a compile error.
        n.number[name] = n.count;
        n.name_of[n.count++] = name;
        n.present |= bitmap_t{1} << name;
    }
    return n;
}

// One USB output and one USB input, each a stereo port of its own.
constexpr std::array kEarlierLacks = {ODJ_SOUNDCARD_NODE_NAME_USB_OUT_1, ODJ_SOUNDCARD_NODE_NAME_USB_IN_1};

// The earliest mixer: one USB pair, no crossfader and no cue tap on a deck channel. A channel there
// is its input, its edge, its bus (the fader's node, which feeds the busses: our Postfade) and its
// prefade (the EQ's node), numbered in that order.
#define ODJ_EARLIEST_CHANNEL(d)                                                                                      \
    ODJ_SOUNDCARD_NODE_NAME_##d##_INPUT, ODJ_SOUNDCARD_NODE_NAME_##d##_EDGE, ODJ_SOUNDCARD_NODE_NAME_##d##_POSTFADE, \
        ODJ_SOUNDCARD_NODE_NAME_##d##_PREFADE
// A name's position here is its number, so inserting or moving an entry renumbers what follows.
// The 28 entries before the channels take 0 to 27, then each channel takes four.
constexpr std::array kEarliestOrder = {
    ODJ_SOUNDCARD_NODE_NAME_UNKNOWN,      ODJ_SOUNDCARD_NODE_NAME_NONE,         ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_0,
    ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_1, ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_2, ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_3,
    ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_0,  ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_1,  ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_2,
    ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_3,  ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS,     ODJ_SOUNDCARD_NODE_NAME_CUE_BUS,
    ODJ_SOUNDCARD_NODE_NAME_ANNOT_BUS,    ODJ_SOUNDCARD_NODE_NAME_RECORD_BUS,   ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_0,
    ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_1,    ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_2,    ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_3,
    ODJ_SOUNDCARD_NODE_NAME_XPORT_0,      ODJ_SOUNDCARD_NODE_NAME_XPORT_1,      ODJ_SOUNDCARD_NODE_NAME_XPORT_2,
    ODJ_SOUNDCARD_NODE_NAME_XPORT_3,      ODJ_SOUNDCARD_NODE_NAME_CV_0,         ODJ_SOUNDCARD_NODE_NAME_CV_1,
    ODJ_SOUNDCARD_NODE_NAME_CV_2,         ODJ_SOUNDCARD_NODE_NAME_CV_3,         ODJ_SOUNDCARD_NODE_NAME_USB_OUT_0,
    ODJ_SOUNDCARD_NODE_NAME_USB_IN_0,     ODJ_EARLIEST_CHANNEL(DECK_1),         ODJ_EARLIEST_CHANNEL(DECK_2),
    ODJ_EARLIEST_CHANNEL(DECK_EXT),
};
#undef ODJ_EARLIEST_CHANNEL

// By odj_generation_layout_t.
constexpr numbering_t kNumberings[] = {numbering_without(std::array<odj_soundcard_node_name_t, 0>{}),
                                       numbering_without(kEarlierLacks), numbering_in_order(kEarliestOrder)};
// This checks the number of tables, not their order, which must follow the enum's values.
static_assert(std::size(kNumberings) == ODJ_GENERATION_LAYOUT_EARLIEST + 1);

constexpr const numbering_t &kCurrentNumbering = kNumberings[ODJ_GENERATION_LAYOUT_CURRENT];
constexpr const numbering_t &kEarlierNumbering = kNumberings[ODJ_GENERATION_LAYOUT_EARLIER];
// A full count means no name was skipped, so number and name coincide; a name added to the enum
// fails this.
static_assert(kCurrentNumbering.count == kNamesNumbered &&
              kCurrentNumbering.number[ODJ_SOUNDCARD_NODE_NAME_XFADE_B] == 46);
static_assert(kEarlierNumbering.count == 45);
static_assert(kEarlierNumbering.number[ODJ_SOUNDCARD_NODE_NAME_CV_3] == 25);
static_assert(kEarlierNumbering.number[ODJ_SOUNDCARD_NODE_NAME_USB_OUT_0] == 26);
static_assert(kEarlierNumbering.number[ODJ_SOUNDCARD_NODE_NAME_USB_IN_0] == 27);
static_assert(kEarlierNumbering.number[ODJ_SOUNDCARD_NODE_NAME_DECK_1_INPUT] == 28);
static_assert(kEarlierNumbering.number[ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_CUE] == 42);
static_assert(kEarlierNumbering.number[ODJ_SOUNDCARD_NODE_NAME_XFADE_A] == 43);
static_assert(kEarlierNumbering.number[ODJ_SOUNDCARD_NODE_NAME_XFADE_B] == 44);
constexpr const numbering_t &kEarliestNumbering = kNumberings[ODJ_GENERATION_LAYOUT_EARLIEST];
// 28 shared nodes and 3 channels of 4 make 40.
static_assert(kEarliestNumbering.count == 40);
static_assert([] {
    // Every name at most once.
    int numbered = 0;
    for (int name = 0; name < kNamesNumbered; ++name) numbered += kEarliestNumbering.number[name] != kUnnumbered;
    return numbered == kEarliestNumbering.count;
}());
static_assert(kEarliestNumbering.number[ODJ_SOUNDCARD_NODE_NAME_USB_IN_0] == 27);
// Postfade comes before prefade here: input 28, edge 29, postfade 30, prefade 31.
static_assert(kEarliestNumbering.number[ODJ_SOUNDCARD_NODE_NAME_DECK_1_POSTFADE] == 30);
static_assert(kEarliestNumbering.number[ODJ_SOUNDCARD_NODE_NAME_DECK_1_PREFADE] == 31);
static_assert(kEarliestNumbering.number[ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_PREFADE] == 39);
static_assert(kEarliestNumbering.number[ODJ_SOUNDCARD_NODE_NAME_DECK_1_CUE] == kUnnumbered);
static_assert(kEarliestNumbering.number[ODJ_SOUNDCARD_NODE_NAME_XFADE_A] == kUnnumbered);
static_assert(kNamesNumbered <= 64, "a link bitmap holds a bit per name");

const numbering_t &numbering() {
    // A negative value becomes a huge index, so it too falls back to the current numbering below.
    const auto i = static_cast<size_t>(odj_generation_profile().mixer.node_numbering);
    return i < std::size(kNumberings) ? kNumberings[i] : kCurrentNumbering;
}

// `n` must be at least 0 and below the bitmap's width; callers test it first.
constexpr bitmap_t number_bit(int n) { return bitmap_t{1} << n; }

}  // namespace

int odj_soundcard_node_number(int name) {
    return name >= 0 && name < kNamesNumbered ? numbering().number[name] : kUnnumbered;
}

// A number past the active table's end gives UNKNOWN: 46 is XFADE_B in the current numbering, but
// the earlier one ends at 44.
int odj_soundcard_node_name_of_number(int number) {
    const numbering_t &n = numbering();
    return number >= 0 && number < n.count ? n.name_of[number] : ODJ_SOUNDCARD_NODE_NAME_UNKNOWN;
}

int odj_soundcard_node_number_count() { return numbering().count; }

// An out-of-range name counts as absent too, since both cases give kUnnumbered.
bool odj_soundcard_node_name_is_present(int name) { return odj_soundcard_node_number(name) != kUnnumbered; }

bitmap_t odj_soundcard_present_names() { return numbering().present; }

// Names the active numbering lacks are dropped, so mapping back may return fewer bits than went
// in.
bitmap_t odj_soundcard_link_map_to_numbers(bitmap_t names) {
    const numbering_t &n = numbering();
    bitmap_t numbers = 0;
    // Each round clears the lowest set bit, 1100 to 1000 to 0, so `rest` is nonzero whenever its
    // trailing zeros are counted.
    for (bitmap_t rest = names; rest; rest &= rest - 1) {
        const int name = std::countr_zero(rest);
        // The range test comes first because a stray high bit would index past the array.
        if (name < kNamesNumbered && n.number[name] != kUnnumbered) numbers |= number_bit(n.number[name]);
    }
    return numbers;
}

bitmap_t odj_soundcard_link_map_from_numbers(bitmap_t numbers) {
    const numbering_t &n = numbering();
    bitmap_t names = 0;
    for (bitmap_t rest = numbers; rest; rest &= rest - 1) {
        const int number = std::countr_zero(rest);
        // Without this test a bit just past `count` would set UNKNOWN's bit, and a higher one
        // would read beyond the array.
        if (number < n.count) names |= number_bit(n.name_of[number]);
    }
    return names;
}
