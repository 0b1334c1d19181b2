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
constexpr int kUnnumbered = -1;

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
    n.name_of.fill(ODJ_SOUNDCARD_NODE_NAME_UNKNOWN);
    for (int name = 0; name < kNamesNumbered; ++name) {
        bool lacks = false;
        for (odj_soundcard_node_name_t m : missing) lacks = lacks || m == name;
        n.number[name] = lacks ? kUnnumbered : n.count;
        if (lacks) continue;
        n.name_of[n.count++] = name;
        n.present |= bitmap_t{1} << name;
    }
    return n;
}

// One USB output and one USB input, each a stereo port of its own.
constexpr std::array kEarlierLacks = {ODJ_SOUNDCARD_NODE_NAME_USB_OUT_1, ODJ_SOUNDCARD_NODE_NAME_USB_IN_1};

// By odj_generation_layout_t.
constexpr numbering_t kNumberings[] = {numbering_without(std::array<odj_soundcard_node_name_t, 0>{}),
                                       numbering_without(kEarlierLacks)};
static_assert(std::size(kNumberings) == ODJ_GENERATION_LAYOUT_EARLIER + 1);

constexpr const numbering_t &kCurrentNumbering = kNumberings[ODJ_GENERATION_LAYOUT_CURRENT];
constexpr const numbering_t &kEarlierNumbering = kNumberings[ODJ_GENERATION_LAYOUT_EARLIER];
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
static_assert(kNamesNumbered <= 64, "a link bitmap holds a bit per name");

const numbering_t &numbering() {
    const auto i = static_cast<size_t>(odj_generation_profile().mixer.node_numbering);
    return i < std::size(kNumberings) ? kNumberings[i] : kCurrentNumbering;
}

constexpr bitmap_t number_bit(int n) { return bitmap_t{1} << n; }

}  // namespace

int odj_soundcard_node_number(int name) {
    return name >= 0 && name < kNamesNumbered ? numbering().number[name] : kUnnumbered;
}

int odj_soundcard_node_name_of_number(int number) {
    const numbering_t &n = numbering();
    return number >= 0 && number < n.count ? n.name_of[number] : ODJ_SOUNDCARD_NODE_NAME_UNKNOWN;
}

int odj_soundcard_node_number_count() { return numbering().count; }

bool odj_soundcard_node_name_is_present(int name) { return odj_soundcard_node_number(name) != kUnnumbered; }

bitmap_t odj_soundcard_present_names() { return numbering().present; }

bitmap_t odj_soundcard_link_map_to_numbers(bitmap_t names) {
    const numbering_t &n = numbering();
    bitmap_t numbers = 0;
    for (bitmap_t rest = names; rest; rest &= rest - 1) {
        const int name = std::countr_zero(rest);
        if (name < kNamesNumbered && n.number[name] != kUnnumbered) numbers |= number_bit(n.number[name]);
    }
    return numbers;
}

bitmap_t odj_soundcard_link_map_from_numbers(bitmap_t numbers) {
    const numbering_t &n = numbering();
    bitmap_t names = 0;
    for (bitmap_t rest = numbers; rest; rest &= rest - 1) {
        const int number = std::countr_zero(rest);
        if (number < n.count) names |= number_bit(n.name_of[number]);
    }
    return names;
}
