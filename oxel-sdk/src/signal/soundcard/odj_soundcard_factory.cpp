// The factory mixer presets. Together they are the console's standard signal flow: each deck
// channel runs input or edge, prefade (EQ and filter), fader, crossfader side, main bus; each
// channel's cue send feeds the cue bus; the line and USB inputs feed the external channel. Each
// generation writes its own set (the profile's factory_presets): the current one "Headphone DJ",
// "Booth DJ" and "DAWless 2x Stereo", the earlier one a single "Default".
#include <array>
#include <cstdio>
#include <iterator>
#include <span>

#include "oxeldj/signal/deck/odj_xport_deck.h"
#include "oxeldj/signal/soundcard/odj_soundcard.h"
#include "oxeldj/signal/soundcard/odj_soundcard_db.h"
#include "oxeldj/signal/soundcard/odj_soundcard_dsp.h"
#include "oxeldj/signal/soundcard/odj_soundcard_presets.h"
#include "oxeldj/system/odj_generation_profile.h"

namespace {

// One directed wire between two nodes. Both fields hold ODJ_SOUNDCARD_NODE_NAME_* values; `dest`
// also serves as a bit position in the source's link bitmap, so it must stay below the width of
// odj_soundcard_link_bitmap_t.
struct link_t {
    int source;
    int dest;
};

// A node's stereo flag and, where the node stores one, its signal type.
struct port_t {
    int name;
    // Either an ODJ_SOUNDCARD_SIGNAL_* value or kNoStoredType, which makes set_port leave the
    // node's signal type alone.
    int sig;
    int stereo;
};
constexpr int kNoStoredType = -1;

// The wires shared by every preset. Deck 1 is complete here, but nothing leaves the prefade of
// deck 2 or of the external channel: DAWless sends those elsewhere, so each preset's own list has
// to supply them or the channel ends at its prefade.
constexpr link_t kCommonLinks[] = {
    {ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_0, ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_INPUT},
    {ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_1, ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_INPUT},
    {ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_2, ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_INPUT},
    {ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_3, ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_INPUT},
    {ODJ_SOUNDCARD_NODE_NAME_ANNOT_BUS, ODJ_SOUNDCARD_NODE_NAME_CUE_BUS},
    {ODJ_SOUNDCARD_NODE_NAME_DECK_1_INPUT, ODJ_SOUNDCARD_NODE_NAME_DECK_1_PREFADE},
    {ODJ_SOUNDCARD_NODE_NAME_DECK_1_EDGE, ODJ_SOUNDCARD_NODE_NAME_DECK_1_PREFADE},
    {ODJ_SOUNDCARD_NODE_NAME_DECK_1_PREFADE, ODJ_SOUNDCARD_NODE_NAME_DECK_1_POSTFADE},
    {ODJ_SOUNDCARD_NODE_NAME_DECK_1_PREFADE, ODJ_SOUNDCARD_NODE_NAME_DECK_1_CUE},
    {ODJ_SOUNDCARD_NODE_NAME_DECK_1_POSTFADE, ODJ_SOUNDCARD_NODE_NAME_XFADE_A},
    {ODJ_SOUNDCARD_NODE_NAME_DECK_2_INPUT, ODJ_SOUNDCARD_NODE_NAME_DECK_2_PREFADE},
    {ODJ_SOUNDCARD_NODE_NAME_DECK_2_EDGE, ODJ_SOUNDCARD_NODE_NAME_DECK_2_PREFADE},
    {ODJ_SOUNDCARD_NODE_NAME_DECK_2_POSTFADE, ODJ_SOUNDCARD_NODE_NAME_XFADE_B},
    {ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_INPUT, ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_PREFADE},
    {ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_EDGE, ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_PREFADE},
    {ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_POSTFADE, ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS},
    {ODJ_SOUNDCARD_NODE_NAME_DECK_1_CUE, ODJ_SOUNDCARD_NODE_NAME_CUE_BUS},
    {ODJ_SOUNDCARD_NODE_NAME_DECK_2_CUE, ODJ_SOUNDCARD_NODE_NAME_CUE_BUS},
    {ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_CUE, ODJ_SOUNDCARD_NODE_NAME_CUE_BUS},
    {ODJ_SOUNDCARD_NODE_NAME_XFADE_A, ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS},
    {ODJ_SOUNDCARD_NODE_NAME_XFADE_B, ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS},
};

// Analog Out 0 and 1 are left out because their signal type and stereo flag depend on the preset;
// they come from preset_t::outputs.
constexpr port_t kCommonPorts[] = {
    {ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_0, ODJ_SOUNDCARD_SIGNAL_MINUS_10_DBV, 1},
    {ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_1, ODJ_SOUNDCARD_SIGNAL_MINUS_10_DBV, 1},
    {ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_2, ODJ_SOUNDCARD_SIGNAL_MINUS_10_DBV, 1},
    {ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_3, ODJ_SOUNDCARD_SIGNAL_MINUS_10_DBV, 1},
    {ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS, kNoStoredType, 1},
    {ODJ_SOUNDCARD_NODE_NAME_CUE_BUS, kNoStoredType, 1},
    {ODJ_SOUNDCARD_NODE_NAME_RECORD_BUS, kNoStoredType, 1},
    {ODJ_SOUNDCARD_NODE_NAME_ANNOT_BUS, kNoStoredType, 0},
    {ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_2, ODJ_SOUNDCARD_SIGNAL_HEADPHONE_HI, 1},
    {ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_3, ODJ_SOUNDCARD_SIGNAL_HEADPHONE_HI, 1},
};

// The main bus feeds the recording bus in every preset.
constexpr link_t kMainToRecord[] = {{ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS, ODJ_SOUNDCARD_NODE_NAME_RECORD_BUS}};

// The USB side of the presets that have one: stereo ports, the inputs into the external channel
// beside the line inputs, the main bus out to the computer.
constexpr port_t kUsbPorts[] = {
    {ODJ_SOUNDCARD_NODE_NAME_USB_OUT_0, kNoStoredType, 1},
    {ODJ_SOUNDCARD_NODE_NAME_USB_OUT_1, kNoStoredType, 1},
    {ODJ_SOUNDCARD_NODE_NAME_USB_IN_0, kNoStoredType, 1},
    {ODJ_SOUNDCARD_NODE_NAME_USB_IN_1, kNoStoredType, 1},
};
// Added together with kUsbPorts, and only for a preset marked WITH_USB. The main bus goes to both
// USB outputs.
constexpr link_t kUsbLinks[] = {
    {ODJ_SOUNDCARD_NODE_NAME_USB_IN_0, ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_INPUT},
    {ODJ_SOUNDCARD_NODE_NAME_USB_IN_1, ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_INPUT},
    {ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS, ODJ_SOUNDCARD_NODE_NAME_USB_OUT_0},
    {ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS, ODJ_SOUNDCARD_NODE_NAME_USB_OUT_1},
};

// The main bus reaches all four analog outputs and the cue bus is added on outputs 2 and 3 only,
// so that pair carries main and cue mixed while 0 and 1 carry the main bus alone.
constexpr link_t kHeadphoneLinks[] = {
    {ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS, ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_0},
    {ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS, ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_1},
    {ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS, ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_2},
    {ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS, ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_3},
    {ODJ_SOUNDCARD_NODE_NAME_CUE_BUS, ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_2},
    {ODJ_SOUNDCARD_NODE_NAME_CUE_BUS, ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_3},
    {ODJ_SOUNDCARD_NODE_NAME_DECK_2_PREFADE, ODJ_SOUNDCARD_NODE_NAME_DECK_2_POSTFADE},
    {ODJ_SOUNDCARD_NODE_NAME_DECK_2_PREFADE, ODJ_SOUNDCARD_NODE_NAME_DECK_2_CUE},
    {ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_PREFADE, ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_POSTFADE},
    {ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_PREFADE, ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_CUE},
};

// Unlike the headphone wiring, no analog output gets both buses: the main bus is on 2 and 3, the
// cue bus on 0 and 1. The deck 2 and external channel wires are the same as in kHeadphoneLinks.
// "Default" uses this list too, so a change here alters both presets.
constexpr link_t kBoothLinks[] = {
    {ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS, ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_2},
    {ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS, ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_3},
    {ODJ_SOUNDCARD_NODE_NAME_CUE_BUS, ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_0},
    {ODJ_SOUNDCARD_NODE_NAME_CUE_BUS, ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_1},
    {ODJ_SOUNDCARD_NODE_NAME_DECK_2_PREFADE, ODJ_SOUNDCARD_NODE_NAME_DECK_2_POSTFADE},
    {ODJ_SOUNDCARD_NODE_NAME_DECK_2_PREFADE, ODJ_SOUNDCARD_NODE_NAME_DECK_2_CUE},
    {ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_PREFADE, ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_POSTFADE},
    {ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_PREFADE, ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_CUE},
};

// Deck 2 plays straight to Analog Out 1, the external channel takes Fader 2, and Analog Out 2
// carries the clock.
constexpr link_t kDawlessLinks[] = {
    {ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS, ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_2},
    {ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS, ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_3},
    {ODJ_SOUNDCARD_NODE_NAME_CUE_BUS, ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_0},
    {ODJ_SOUNDCARD_NODE_NAME_DECK_2_PREFADE, ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_0},
    {ODJ_SOUNDCARD_NODE_NAME_DECK_2_PREFADE, ODJ_SOUNDCARD_NODE_NAME_DECK_2_CUE},
    {ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_PREFADE, ODJ_SOUNDCARD_NODE_NAME_DECK_2_POSTFADE},
    {ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_PREFADE, ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_CUE},
    {ODJ_SOUNDCARD_NODE_NAME_XPORT_1, ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_1},
};

// Despite the name, this pair carries the cue bus in the presets that use kBoothLinks; only the
// level and the stereo flag are settled here.
constexpr port_t kStereoMainOuts[] = {
    {ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_0, ODJ_SOUNDCARD_SIGNAL_PRO_PLUS_4_DBU, 1},
    {ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_1, ODJ_SOUNDCARD_SIGNAL_PRO_PLUS_4_DBU, 1},
};

// Both outputs are mono because each has a job of its own: output 0 takes the cue bus and deck 2,
// output 1 takes the clock. The signal type of output 1 matches that of XPORT_1 in kDawlessClocks,
// which kDawlessLinks wires to it.
constexpr port_t kDawlessOuts[] = {
    {ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_0, ODJ_SOUNDCARD_SIGNAL_PRO_PLUS_4_DBU, 0},
    {ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_1, ODJ_SOUNDCARD_SIGNAL_XPORT_ANALOG_PPQN_4, 0},
};

// What a preset stores for one transport node. Nodes a preset does not list keep the values
// odj_soundcard_create_dto gave them.
struct clock_setting_t {
    int name;
    int sig;
    int source;  // odj_soundcard_clock_direction_t
    // Stored as the node's plain value (its `val`).
    double bpm;
};

// The clocks run at the transport's starting tempo.
constexpr clock_setting_t kClockInAsOutput[] = {
    {ODJ_SOUNDCARD_NODE_NAME_XPORT_0, ODJ_SOUNDCARD_SIGNAL_XPORT_ANALOG_PPQN_4, ODJ_SOUNDCARD_CLOCK_DIRECTION_OUTPUT,
     ODJ_XPORT_DECK_START_BPM},
};
// XPORT_0 turns from an output into an input here, and XPORT_1 becomes the clock output that
// kDawlessLinks routes to Analog Out 1.
constexpr clock_setting_t kDawlessClocks[] = {
    {ODJ_SOUNDCARD_NODE_NAME_XPORT_0, ODJ_SOUNDCARD_SIGNAL_XPORT_ANALOG_PPQN_4, ODJ_SOUNDCARD_CLOCK_DIRECTION_INPUT,
     ODJ_XPORT_DECK_START_BPM},
    {ODJ_SOUNDCARD_NODE_NAME_XPORT_1, ODJ_SOUNDCARD_SIGNAL_XPORT_ANALOG_PPQN_4, ODJ_SOUNDCARD_CLOCK_DIRECTION_OUTPUT,
     ODJ_XPORT_DECK_START_BPM},
};

// Backed by bool so that `preset.usb` can be tested directly as a condition.
enum usb_side_t : bool { WITHOUT_USB = false, WITH_USB = true };

// One row of the preset table. The spans only view the constexpr arrays above and own nothing, so
// a row must point at arrays of static lifetime.
struct preset_t {
    odj_soundcard_factory_preset_t which;
    const char *name;
    std::span<const port_t> outputs;
    std::span<const link_t> links;
    std::span<const clock_setting_t> clocks;
    usb_side_t usb;
};

// "Default" is the booth wiring (the cue on Analog Out 1/2, the main bus on Analog Out 3/4 and the
// recording bus) of a console whose one USB output and input a preset cannot route.
constexpr preset_t kPresets[] = {
    {ODJ_SOUNDCARD_FACTORY_HEADPHONE_DJ, "Headphone DJ", kStereoMainOuts, kHeadphoneLinks, kClockInAsOutput, WITH_USB},
    {ODJ_SOUNDCARD_FACTORY_BOOTH_DJ, "Booth DJ", kStereoMainOuts, kBoothLinks, kClockInAsOutput, WITH_USB},
    {ODJ_SOUNDCARD_FACTORY_DAWLESS_2X_STEREO, "DAWless 2x Stereo", kDawlessOuts, kDawlessLinks, kDawlessClocks,
     WITH_USB},
    {ODJ_SOUNDCARD_FACTORY_DEFAULT, "Default", kStereoMainOuts, kBoothLinks, kClockInAsOutput, WITHOUT_USB},
};
// odj_soundcard_make_factory_dto uses the enum value as the row index, so row i must describe
// preset i. Swapping the first two rows, for example, stops the build at i = 0.
static_assert([] {
    for (size_t i = 0; i < std::size(kPresets); ++i)
        if (kPresets[i].which != static_cast<int>(i)) return false;
    return true;
}());

// Each generation's factory presets, by odj_generation_layout_t; the first is stored again as the
// working preset.
constexpr odj_soundcard_factory_preset_t kCurrentFactory[] = {
    ODJ_SOUNDCARD_FACTORY_HEADPHONE_DJ, ODJ_SOUNDCARD_FACTORY_BOOTH_DJ, ODJ_SOUNDCARD_FACTORY_DAWLESS_2X_STEREO};
constexpr odj_soundcard_factory_preset_t kEarlierFactory[] = {ODJ_SOUNDCARD_FACTORY_DEFAULT};
// Indexed by the profile's layout value, so the order must follow odj_generation_layout_t.
constexpr std::span<const odj_soundcard_factory_preset_t> kFactorySets[] = {kCurrentFactory, kEarlierFactory};
// Ties the table to the enum: with two sets, ODJ_GENERATION_LAYOUT_EARLIER has to be 1.
static_assert(std::size(kFactorySets) == ODJ_GENERATION_LAYOUT_EARLIER + 1);
// Sizes the array in odj_soundcard_reset_db_defaults; raise it when a set grows beyond three
// presets.
constexpr size_t kMostFactoryPresets = 3;
// An empty set would make front() undefined in odj_soundcard_factory_working_preset, and a larger
// one would overrun the array of presets being stored.
static_assert([] {
    for (std::span<const odj_soundcard_factory_preset_t> set : kFactorySets)
        if (set.empty() || set.size() > kMostFactoryPresets) return false;
    return true;
}());

// The running generation's set. A layout value outside the table falls back to the current
// generation's set, so the result is never empty.
std::span<const odj_soundcard_factory_preset_t> factory_set() {
    const auto i = static_cast<size_t>(odj_generation_profile().mixer.factory_presets);
    return i < std::size(kFactorySets) ? kFactorySets[i] : kFactorySets[ODJ_GENERATION_LAYOUT_CURRENT];
}

// The prefade chains carry the channel EQ (flat, crossovers at 1 kHz and 3625 Hz) and the filter.
constexpr int kPrefades[] = {ODJ_SOUNDCARD_NODE_NAME_DECK_1_PREFADE, ODJ_SOUNDCARD_NODE_NAME_DECK_2_PREFADE,
                             ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_PREFADE};
constexpr int kEqKnobs = 5;  // low, mid, high gain; high, low crossover
constexpr int kXfades[] = {ODJ_SOUNDCARD_NODE_NAME_XFADE_A, ODJ_SOUNDCARD_NODE_NAME_XFADE_B};

// Adds one wire to those the source already has. The map is read, one bit is set and the map is
// written back, so repeating a link changes nothing. With a map of 8 and a destination of 5, the
// result is 8 | 32 = 40.
void link(odj_soundcard_dto_t *dto, const link_t &l) {
    const odj_soundcard_link_bitmap_t map = odj_soundcard_dto_get_linkmap_for_node_name(dto, l.source);
    // The 1 is given the bitmap's type before the shift; a plain int would be too narrow for high
    // node numbers.
    odj_soundcard_dto_set_linkmap_for_node_name(dto, l.source, map | (odj_soundcard_link_bitmap_t{1} << l.dest));
}

// Applies one port row; the stereo flag is written in every case, the signal type only when the
// row has one.
void set_port(odj_soundcard_dto_t *dto, const port_t &p) {
    if (p.sig != kNoStoredType) odj_soundcard_dto_set_sigtype_for_node_name(dto, p.name, p.sig);
    odj_soundcard_dto_set_stereo_for_node_name(dto, p.name, p.stereo);
}

// A knob as a fetch leaves it: its last-block value the same, so nothing ramps at the start.
void set_knob(odj_soundcard_dsp_stage_dto_t &stage, int knob, float value) {
    const odj_soundcard_dsp_knob_ref_t k = odj_soundcard_dsp_knob(&stage, knob);
    *k.value = *k.n1 = value;
}

// Fills in the stages of the prefade and crossfader chains. The chain pointers are used unchecked,
// so the record must hold a chain for every name in kPrefades and kXfades. This writes settings
// only; the caller binds the DSP states afterwards.
void put_stages(odj_soundcard_dto_t *dto) {
    for (int name : kPrefades) {
        odj_soundcard_dsp_dto_t *dsp = odj_soundcard_dto_get_dsp_for_node_name(dto, name);
        odj_soundcard_dsp_stage_dto_t &eq = dsp->stages[0];
        eq.type = ODJ_SOUNDCARD_DSP_STAGE_TYPE_EQ;
        eq.id = ODJ_SOUNDCARD_DSP_STAGE_ID_EQ_3_4P;
        for (int k = 0; k < kEqKnobs; ++k) set_knob(eq, k, odj_soundcard_dsp_knob_default(eq.id, k));
        // Only the filter's type and id are set; its knobs keep the values the new record came
        // with.
        dsp->stages[1].type = ODJ_SOUNDCARD_DSP_STAGE_TYPE_FILTER;
        dsp->stages[1].id = ODJ_SOUNDCARD_DSP_STAGE_ID_FILT_BI;
    }
    for (int name : kXfades) {
        odj_soundcard_dsp_stage_dto_t &curve = odj_soundcard_dto_get_dsp_for_node_name(dto, name)->stages[0];
        curve.type = ODJ_SOUNDCARD_DSP_STAGE_TYPE_XFADE;
        curve.id = ODJ_SOUNDCARD_DSP_STAGE_ID_XFADE;
        set_knob(curve, 0, odj_soundcard_dsp_knob_default(curve.id, 0));
    }
}

}  // namespace

// Builds a preset in memory without touching the database, and the caller owns the result. It
// returns null for a value outside the table or when no record can be created. Start-up also uses
// it as the last fallback when the database is unusable.
odj_soundcard_dto_ptr odj_soundcard_make_factory_dto(odj_soundcard_factory_preset_t which) {
    const auto i = static_cast<size_t>(which);
    if (i >= std::size(kPresets)) return nullptr;
    const preset_t &preset = kPresets[i];
    odj_soundcard_dto_ptr dto(odj_soundcard_create_dto());
    if (!dto) return nullptr;
    std::snprintf(dto->name, sizeof dto->name, "%s", preset.name);
    using ports_t = std::span<const port_t>;
    using links_t = std::span<const link_t>;
    // The empty spans let the loops below run unchanged for a preset without USB: they simply
    // contribute no rows.
    const ports_t usb_ports = preset.usb ? ports_t(kUsbPorts) : ports_t();
    const links_t usb_links = preset.usb ? links_t(kUsbLinks) : links_t();
    // The three lists name different nodes, so their order does not matter. Should one node ever
    // appear twice, the later row would win.
    for (ports_t ports : {ports_t(kCommonPorts), usb_ports, preset.outputs})
        for (const port_t &p : ports) set_port(dto.get(), p);
    // Links accumulate bit by bit, so one source may appear in several lists. In "Booth DJ" the
    // main bus gathers the recording bus, two USB outputs and two analog outputs.
    for (links_t links : {links_t(kCommonLinks), links_t(kMainToRecord), usb_links, preset.links})
        for (const link_t &l : links) link(dto.get(), l);
    for (const clock_setting_t &c : preset.clocks) {
        odj_soundcard_dto_set_sigtype_for_node_name(dto.get(), c.name, c.sig);
        odj_soundcard_dto_set_source_for_node_name(dto.get(), c.name, c.source);
        odj_soundcard_dto_set_val_for_node_name(dto.get(), c.name, c.bpm);
        odj_soundcard_dto_set_sync_for_node_name(dto.get(), c.name, 0);
    }
    put_stages(dto.get());
    // Binding comes last, once put_stages has written the stage types, ids and knob values, and
    // covers every chain in the list.
    for (int name : odj_soundcard_dsp_chain_names)
        odj_soundcard_put_dsp_state_for_dto(odj_soundcard_dto_get_dsp_for_node_name(dto.get(), name));
    return dto;
}

// The same preset that odj_soundcard_reset_db_defaults stores as the working one, so the in-memory
// fallback at start-up gives the same wiring as a freshly written database.
odj_soundcard_factory_preset_t odj_soundcard_factory_working_preset() { return factory_set().front(); }

// Writes the factory presets and the working preset. A registered preset provider takes over the
// whole job; otherwise all records are built first and then stored.
odj_error_type_t odj_soundcard_reset_db_defaults() {
    if (const odj_soundcard_presets_t *own = odj_soundcard_registered_presets()) return own->write_factory();
    const std::span<const odj_soundcard_factory_preset_t> set = factory_set();
    std::array<odj_soundcard_dto_ptr, kMostFactoryPresets> presets;
    // Everything is built before the first store, so running out of memory here leaves the
    // database untouched. For a set of one, the remaining array slots stay null and are never
    // read.
    for (size_t i = 0; i < set.size(); ++i)
        if (!(presets[i] = odj_soundcard_make_factory_dto(set[i]))) return ODJ_ERROR_SYS_ERROR;
    odj_soundcard_dto_t *first = presets.front().get();
    // This store must come before the renaming below, because the same record is then reused as
    // the working preset.
    odj_error_type_t result = odj_soundcard_store_dto(first);
    // The working preset: the same wiring and values in DSP rows of its own, so that saving the
    // working mixer never rewrites the preset it came from.
    std::snprintf(first->entity_id, sizeof first->entity_id, "%s", ODJ_SOUNDCARD_TEMP_ENTITY_ID);
    std::snprintf(first->name, sizeof first->name, "%s", ODJ_SOUNDCARD_TEMP_NAME);
    odj_soundcard_dto_put_fresh_dsp_ids(first);
    // Starts at 0 again on purpose: slot 0 now holds the working preset. The current set of three
    // therefore makes four stores: "Headphone DJ", the working preset, "Booth DJ" and "DAWless 2x
    // Stereo".
    for (size_t i = 0; i < set.size(); ++i) {
        const odj_error_type_t stored = odj_soundcard_store_dto(presets[i].get());
        // Keeps the first error but goes on, so one failed store does not hold back the remaining
        // presets.
        if (result == ODJ_ERROR_OKAY) result = stored;
    }
    return result;
}
