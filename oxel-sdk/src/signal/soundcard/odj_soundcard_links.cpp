// Which node feeds which: the preset's link bitmaps, the nodes' lists unfolded from them, stereo
// pairs, and the mixer editor's helpers. Every change goes to the preset first and the lists are
// pulled again from it, so the preset stays the truth and a save needs only the per-node flags.
#include <bit>
#include <cstdio>
#include <iterator>

#include "oxeldj/signal/soundcard/odj_soundcard.h"
#include "oxeldj/signal/soundcard/odj_soundcard_numbering.h"

namespace {

using bitmap_t = odj_soundcard_link_bitmap_t;

constexpr int kNameCount = ODJ_SOUNDCARD_NODE_NAME_COUNT;
static_assert(kNameCount <= 64, "a link bitmap holds a bit per name");

// The one is built as bitmap_t because a plain int would overflow for names from 31 up. The shift
// is defined for names 0 to 63, so a negative name must be turned away before it gets here.
constexpr bitmap_t bit(int name) { return bitmap_t{1} << name; }

// A name of a node the generation has: a link never reaches one it lacks.
bool is_name(int name) { return name > ODJ_SOUNDCARD_NODE_NAME_UNKNOWN && odj_soundcard_node_name_is_present(name); }

// Links to names the generation lacks are masked out of the result. A map read here, changed and
// written back with set_map therefore loses those bits in the preset.
bitmap_t map_of(const odj_soundcard_t *soundcard, int name) {
    return odj_soundcard_dto_get_linkmap_for_node_name(&soundcard->dto, name) & odj_soundcard_present_names();
}
// This writes the preset alone: the nodes' lists and link_map stay as they were until a pull.
// Callers can so make several writes and pull once at the end.
void set_map(odj_soundcard_t *soundcard, int name, bitmap_t map) {
    odj_soundcard_dto_set_linkmap_for_node_name(&soundcard->dto, name, map);
}

// One changed map alters the output list of its source and the input lists of its destinations, so
// the whole node list is walked instead of working out which nodes are touched. It also marks the
// soundcard as edited, which is why callers return early when nothing has changed.
void pull_all(odj_soundcard_t *soundcard) {
    for (odj_soundcard_node_t *node = soundcard->nodes; node; node = node->next)
        odj_soundcard_pull_node_links_from_dto(soundcard, node);
    soundcard->has_edits = true;
}

// ---- Cycles -------------------------------------------------------------------------------------------

struct link_maps {
    bitmap_t of[kNameCount];
};

// A scratch copy indexed by name. The link code tries its change on this copy, so a refused link
// leaves the preset untouched.
link_maps current_maps(const odj_soundcard_t *soundcard) {
    link_maps maps{};
    for (int name = 0; name < kNameCount; ++name) maps.of[name] = map_of(soundcard, name);
    return maps;
}

// Whether `to` can be reached from `from` by following links.
bool reaches(const link_maps &maps, int from, int to) {
    // The start counts as seen, so a search from a node to itself succeeds at once.
    bitmap_t seen = bit(from);
    bitmap_t frontier = seen;
    while (frontier) {
        const int name = std::countr_zero(frontier);
        // Clears the lowest set bit, the one countr_zero has just named: 0b11000 gives name 3 and
        // leaves 0b10000.
        frontier &= frontier - 1;
        if (name == to) return true;
        // Leaving out names already seen lets each name enter the frontier once at most, so the
        // search ends even when a stored preset holds a cycle. With name 2 feeding 3 and 4, the
        // step from 2 adds 0b11000 and seen becomes 0b11100.
        const bitmap_t next = maps.of[name] & ~seen;
        seen |= next;
        frontier |= next;
    }
    return false;
}

// Whether one of the links `name` gains over `before` in `maps` feeds it back to itself. A stored
// preset may already hold a cycle elsewhere; only the new links are judged.
bool closes_cycle(const link_maps &maps, int name, bitmap_t before) {
    // If A feeds B and B is about to feed A, the added set for B holds A, and A reaches B through
    // the old link, so the new one is refused.
    for (bitmap_t added = maps.of[name] & ~before; added; added &= added - 1) {
        const int dest = std::countr_zero(added);
        if (dest == name || reaches(maps, dest, name)) return true;
    }
    return false;
}

// The partner that shares a stereo source's links, or null.
odj_soundcard_node_t *stereo_source_partner(odj_soundcard_t *soundcard, odj_soundcard_node_t *source) {
    return source->stereo > 0 ? odj_soundcard_node_get_stereo_partner_node(soundcard, source) : nullptr;
}

// The first bus of the list that feeds nothing.
template <size_t N>
odj_soundcard_node_t *first_unused(odj_soundcard_t *soundcard, const odj_soundcard_node_name_t (&names)[N]) {
    // Use is judged by the pulled output list, so a bus that has inputs but feeds nothing still
    // counts as free. The order of the names decides which bus is offered first.
    for (int name : names) {
        odj_soundcard_node_t *node = odj_soundcard_get_node_for_name(soundcard, name);
        if (node && node->output_link_count == 0) return node;
    }
    return nullptr;
}

constexpr odj_soundcard_node_name_t kAuxBusses[] = {
    ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_0, ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_1, ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_2,
    ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_3};
constexpr odj_soundcard_node_name_t kClockBusses[] = {ODJ_SOUNDCARD_NODE_NAME_XPORT_0, ODJ_SOUNDCARD_NODE_NAME_XPORT_1};
constexpr odj_soundcard_node_name_t kCvBusses[] = {ODJ_SOUNDCARD_NODE_NAME_CV_0, ODJ_SOUNDCARD_NODE_NAME_CV_1,
                                                   ODJ_SOUNDCARD_NODE_NAME_CV_2, ODJ_SOUNDCARD_NODE_NAME_CV_3};

// The line levels a port steps through, in order.
constexpr odj_soundcard_signal_type_t kPadCycle[] = {
    ODJ_SOUNDCARD_SIGNAL_MINUS_10_DBV,  ODJ_SOUNDCARD_SIGNAL_CON_0_DBV,    ODJ_SOUNDCARD_SIGNAL_PRO_PLUS_4_DBU,
    ODJ_SOUNDCARD_SIGNAL_HEADPHONE_LOW, ODJ_SOUNDCARD_SIGNAL_HEADPHONE_HI, ODJ_SOUNDCARD_SIGNAL_AUDIO_RAIL_TO_RAIL,
};
// The last level's enum value plus one must equal the table size, so a level inserted before it in
// the enum breaks the build until the cycle lists it too.
static_assert(std::size(kPadCycle) == ODJ_SOUNDCARD_SIGNAL_AUDIO_RAIL_TO_RAIL + 1);

}  // namespace

// The preset stores outputs alone, so inputs are found by asking each present source whether its
// map holds this node's bit. Both lists come out in ascending name order, which makes
// input_links[0] the lowest-named source; the mix meters an analog output through that one.
// Entries past the counts keep old contents, so readers must stop at the count. Links beyond
// ODJ_SOUNDCARD_MAX_LINKS are left out of the lists but remain in the preset.
void odj_soundcard_pull_node_links_from_dto(odj_soundcard_t *soundcard, odj_soundcard_node_t *node) {
    if (!soundcard || !node) return;
    const int name = node->name;
    int inputs = 0;
    if (name >= 0 && name < kNameCount)
        for (int source = 0; source < kNameCount && inputs < ODJ_SOUNDCARD_MAX_LINKS; ++source) {
            if (!odj_soundcard_node_name_is_present(source) || !(map_of(soundcard, source) & bit(name))) continue;
            node->input_links[inputs].source_node = source;
            node->input_links[inputs].dest_node = name;
            ++inputs;
        }
    node->input_link_count = inputs;

    // A name out of range gets an empty map, and so both of its counts end at zero.
    const bitmap_t map = name >= 0 && name < kNameCount ? map_of(soundcard, name) : 0;
    node->link_map = map;
    int outputs = 0;
    for (bitmap_t rest = map & ~bit(ODJ_SOUNDCARD_NODE_NAME_UNKNOWN); rest && outputs < ODJ_SOUNDCARD_MAX_LINKS;
         rest &= rest - 1) {
        node->output_links[outputs].source_node = name;
        node->output_links[outputs].dest_node = std::countr_zero(rest);
        ++outputs;
    }
    node->output_link_count = outputs;
}

odj_error_type_t odj_soundcard_link_source_node_to_dest_node(odj_soundcard_t *soundcard, odj_soundcard_node_t *source,
                                                             odj_soundcard_node_t *dest) {
    if (!soundcard || !source || !dest || !is_name(source->name) || !is_name(dest->name)) return ODJ_ERROR_MISSING;
    const int from = source->name;
    const bitmap_t before = map_of(soundcard, from);
    // A link that already exists is a success, not an edit: nothing is written and has_edits is
    // left alone.
    if (before & bit(dest->name)) return ODJ_ERROR_OKAY;
    const bitmap_t after = before | bit(dest->name);

    // Both halves of a stereo source keep the same links, so the partner's copy is judged too.
    odj_soundcard_node_t *partner = stereo_source_partner(soundcard, source);
    link_maps maps = current_maps(soundcard);
    maps.of[from] = after;
    bitmap_t partner_before = 0;
    if (partner) {
        // The partner takes over the whole map, so it can gain more than the one new link. If the
        // source feeds X, its partner feeds nothing and Y is being added, the partner gains both X
        // and Y, and both are checked for cycles.
        partner_before = maps.of[partner->name];
        maps.of[partner->name] = after;
    }
    if (closes_cycle(maps, from, before) || (partner && closes_cycle(maps, partner->name, partner_before)))
        return ODJ_ERROR_BAD_COMMAND;

    // The write is read back before anything else changes. On a mismatch the function returns
    // ahead of the partner's write and the pull, so the node lists and has_edits stay as they
    // were.
    set_map(soundcard, from, after);
    if (map_of(soundcard, from) != after) return ODJ_ERROR_MISSING;  // the preset holds no links for it
    if (partner) set_map(soundcard, partner->name, after);
    pull_all(soundcard);
    return ODJ_ERROR_OKAY;
}

void odj_soundcard_unlink_source_node_from_dest_node(odj_soundcard_t *soundcard, odj_soundcard_node_t *source,
                                                     odj_soundcard_node_t *dest) {
    if (!soundcard || !source || !dest) return;
    std::printf("odj_soundcard_unlink_source_node_from_dest_node %s x-> %s\n",
                odj_soundcard_node_display_name(source->name), odj_soundcard_node_display_name(dest->name));
    bitmap_t map = map_of(soundcard, source->name);
    if (!(map & bit(dest->name))) return;
    map &= ~bit(dest->name);
    // A stereo analog output is fed as a pair.
    odj_soundcard_node_t *dest_partner = odj_soundcard_node_name_is_analog_output(dest->name) && dest->stereo > 0
                                             ? odj_soundcard_node_get_stereo_partner_node(soundcard, dest)
                                             : nullptr;
    if (dest_partner) {
        std::printf("unlinking partner: %s\n", odj_soundcard_node_display_name(dest_partner->name));
        // The partner's bit is cleared in the same map, so the source loses both halves of the
        // output in one write.
        map &= ~bit(dest_partner->name);
    }
    set_map(soundcard, source->name, map);
    odj_soundcard_node_t *source_partner = stereo_source_partner(soundcard, source);
    // The source's partner receives the finished map whole, not just the removal, so links it held
    // on its own are replaced by the source's.
    if (source_partner && map_of(soundcard, source_partner->name) != map) {
        std::printf("unlinking partner: %s\n", odj_soundcard_node_display_name(source_partner->name));
        set_map(soundcard, source_partner->name, map);
    }
    pull_all(soundcard);
}

odj_error_type_t odj_soundcard_replace_link(odj_soundcard_t *soundcard, odj_soundcard_node_t *old_source,
                                            odj_soundcard_node_t *old_dest, odj_soundcard_node_t *new_source,
                                            odj_soundcard_node_t *new_dest) {
    if (!soundcard) return ODJ_ERROR_MISSING;
    // The maps as they stand, whole: unlinking also touches stereo partners, so only the whole
    // set puts every link back as it was.
    bitmap_t before[kNameCount];
    // Read straight from the dto and not through map_of, whose mask would drop the bits of absent
    // names and so lose them on a restore.
    for (int name = 0; name < kNameCount; ++name)
        before[name] = odj_soundcard_dto_get_linkmap_for_node_name(&soundcard->dto, name);
    // The old link goes first so that it does not count in the cycle check. Turning A to B into B
    // to A works this way; with the old link still in place it would be refused as a cycle.
    if (old_source && old_dest) odj_soundcard_unlink_source_node_from_dest_node(soundcard, old_source, old_dest);
    // With either new end null this is a plain unlink, and it reports success.
    if (!new_source || !new_dest) return ODJ_ERROR_OKAY;
    const odj_error_type_t linked = odj_soundcard_link_source_node_to_dest_node(soundcard, new_source, new_dest);
    if (linked == ODJ_ERROR_OKAY) return linked;
    for (int name = 0; name < kNameCount; ++name) set_map(soundcard, name, before[name]);
    pull_all(soundcard);
    return linked;
}

// Removes the links into the node; what the node itself feeds stays. Stereo partners are not
// touched, which the stereo merge relies on when it empties the right port and keeps the left
// port's inputs.
void odj_soundcard_unlink_all_nodes_from_node(odj_soundcard_t *soundcard, odj_soundcard_node_t *node) {
    if (!soundcard || !node || node->name < 0 || node->name >= kNameCount) return;
    bool changed = false;
    for (int source = 0; source < kNameCount; ++source) {
        const bitmap_t map = map_of(soundcard, source);
        if (!(map & bit(node->name))) continue;
        set_map(soundcard, source, map & ~bit(node->name));
        changed = true;
    }
    // Every list is pulled, the node's own input list with the sources'.
    if (changed) pull_all(soundcard);
}

odj_soundcard_node_t *odj_soundcard_node_get_stereo_partner_node(odj_soundcard_t *soundcard,
                                                                 odj_soundcard_node_t *node) {
    if (!node) return nullptr;
    const int partner = odj_soundcard_node_name_stereo_partner(node->name);
    return partner != ODJ_SOUNDCARD_NODE_NAME_UNKNOWN ? odj_soundcard_get_node_for_name(soundcard, partner) : nullptr;
}

void odj_soundcard_set_stereo_for_node(odj_soundcard_t *soundcard, odj_soundcard_node_t *node, int stereo) {
    if (!soundcard || !node) return;
    // Any nonzero value becomes 1, so a negative argument also means stereo here.
    stereo = stereo ? 1 : 0;
    odj_soundcard_node_t *partner = odj_soundcard_node_get_stereo_partner_node(soundcard, node);
    node->stereo = stereo;
    if (!partner) return;
    // Both flags must be set before links are changed below. On a split, linking the right port
    // while it still counted as stereo would copy its short new map over the left port's and lose
    // the links being copied.
    partner->stereo = stereo;
    // Whichever half is passed, the pair's left port carries the pair's links while it is stereo.
    const bool node_is_right = odj_soundcard_node_name_is_right_channel(node->name);
    odj_soundcard_node_t *left = node_is_right ? partner : node;
    odj_soundcard_node_t *right = node_is_right ? node : partner;

    if (stereo) {
        // The half that was passed in, left or right, gives its level and mute to the other.
        partner->signal_type = node->signal_type.load();
        partner->mute = node->mute.load();
        // The right port's links are dropped, not merged into the left's, and a later split does
        // not bring them back. If the left input feeds B and the right feeds A, merging and then
        // splitting leaves both feeding B, unless a link is refused.
        if (odj_soundcard_node_name_is_analog_output(right->name)) {
            std::printf("unlinking node for stereo merge: %s\n", odj_soundcard_node_display_name(right->name));
            odj_soundcard_unlink_all_nodes_from_node(soundcard, right);
        } else if (odj_soundcard_node_name_is_analog_input(right->name) && map_of(soundcard, right->name)) {
            set_map(soundcard, right->name, 0);
            pull_all(soundcard);
        }
        return;
    }
    // A link that would close a cycle is left out of the split; the rest are made.
    if (odj_soundcard_node_name_is_analog_output(left->name)) {
        for (int source = 0; source < kNameCount; ++source)
            if (map_of(soundcard, source) & bit(left->name))
                (void)odj_soundcard_link_source_node_to_dest_node(
                    soundcard, odj_soundcard_get_node_for_name(soundcard, source), right);
    } else if (odj_soundcard_node_name_is_analog_input(left->name)) {
        // The loop runs on a copy of the left port's map taken at the start, so the rewrites and
        // pulls done by each link call do not disturb it.
        for (bitmap_t rest = map_of(soundcard, left->name); rest; rest &= rest - 1)
            (void)odj_soundcard_link_source_node_to_dest_node(
                soundcard, right, odj_soundcard_get_node_for_name(soundcard, std::countr_zero(rest)));
    }
}

void odj_soundcard_set_mute_for_node(odj_soundcard_t *soundcard, odj_soundcard_node_t *node, int mute) {
    if (!node) return;
    node->mute = mute;
    if (node->stereo > 0)
        if (odj_soundcard_node_t *partner = odj_soundcard_node_get_stereo_partner_node(soundcard, node))
            partner->mute = mute;
}

// Counts from the preset and not from a node's list, so it needs no soundcard and is not capped at
// ODJ_SOUNDCARD_MAX_LINKS; it can exceed input_link_count.
int odj_soundcard_count_input_nodes_to_node_name(const odj_soundcard_dto_t *dto, int name) {
    if (!dto || name < 0 || name >= kNameCount) return 0;
    int count = 0;
    if (!odj_soundcard_node_name_is_present(name)) return 0;
    for (int source = 0; source < kNameCount; ++source)
        count += odj_soundcard_node_name_is_present(source) &&
                 (odj_soundcard_dto_get_linkmap_for_node_name(dto, source) & bit(name)) != 0;
    return count;
}

// Bits of absent names are not counted: a map with bits 2, 5 and 9 gives 2 if the generation lacks
// name 9.
int odj_soundcard_count_output_nodes_from_link_map(odj_soundcard_link_bitmap_t map) {
    return std::popcount(map & odj_soundcard_present_names());
}

int odj_soundcard_count_output_nodes_from_node(const odj_soundcard_dto_t *dto, const odj_soundcard_node_t *node) {
    return node ? odj_soundcard_count_output_nodes_from_link_map(
                      odj_soundcard_dto_get_linkmap_for_node_name(dto, node->name))
                : 0;
}

// The text is written only when the port belongs to a pair whose left port is stereo, and is
// otherwise left as it was. A caller should put the mono title there beforehand.
void odj_soundcard_get_port_title_with_stereo(odj_soundcard_t *soundcard, int name, char *text, size_t size) {
    const char *pair = odj_soundcard_pair_title(name);
    if (!pair || !text || !size) return;
    const int left =
        odj_soundcard_node_name_is_right_channel(name) ? odj_soundcard_node_name_stereo_partner(name) : name;
    const odj_soundcard_node_t *node = odj_soundcard_get_node_for_name(soundcard, left);
    if (node && node->stereo > 0) std::snprintf(text, size, "%s", pair);
}

bool odj_soundcard_can_add_aux_bus(odj_soundcard_t *soundcard) {
    return odj_soundcard_get_available_aux_bus_node(soundcard) != nullptr;
}
// Nothing is reserved: repeated calls return the same bus until it has an output link. The can_add
// functions run the same search, so their answer matches what the getter returns.
odj_soundcard_node_t *odj_soundcard_get_available_aux_bus_node(odj_soundcard_t *soundcard) {
    return first_unused(soundcard, kAuxBusses);
}
bool odj_soundcard_can_add_clock_bus(odj_soundcard_t *soundcard) {
    return odj_soundcard_get_available_clock_bus_node(soundcard) != nullptr;
}
odj_soundcard_node_t *odj_soundcard_get_available_clock_bus_node(odj_soundcard_t *soundcard) {
    return first_unused(soundcard, kClockBusses);
}
bool odj_soundcard_can_add_cv_bus(odj_soundcard_t *soundcard) {
    return odj_soundcard_get_available_cv_bus_node(soundcard) != nullptr;
}
odj_soundcard_node_t *odj_soundcard_get_available_cv_bus_node(odj_soundcard_t *soundcard) {
    return first_unused(soundcard, kCvBusses);
}
bool odj_soundcard_can_add_midi_bus(odj_soundcard_t *) { return false; }
odj_soundcard_node_t *odj_soundcard_get_available_midi_bus_node(odj_soundcard_t *) { return nullptr; }

void odj_soundcard_cycle_pad_for_io_node(odj_soundcard_t *soundcard, odj_soundcard_node_t *node) {
    if (!soundcard || !node || !odj_soundcard_node_name_is_io(node->name)) return;
    const int type = node->signal_type;
    for (size_t i = 0; i < std::size(kPadCycle); ++i)
        if (kPadCycle[i] == type) {
            // The remainder wraps the last level back to the first: from index 5 of 6, (5 + 1) % 6
            // is 0. A type that is not in the table is left as it is.
            node->signal_type = kPadCycle[(i + 1) % std::size(kPadCycle)];
            break;
        }
    odj_soundcard_dto_set_sigtype_for_node_name(&soundcard->dto, node->name, node->signal_type);
}

// A name out of range gives an empty string and not null, so the log lines above can hand the
// result straight to %s.
const char *odj_soundcard_node_display_name(int name) {
    return name >= 0 && name < kNameCount ? odj_soundcard_node_name[size_t(name)] : "";
}
