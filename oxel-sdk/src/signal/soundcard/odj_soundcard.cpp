// The soundcard record: node names, their titles and classes, and building and freeing the nodes.
#include "oxeldj/signal/soundcard/odj_soundcard.h"

#include <cstdint>
#include <memory>
#include <new>
#include <utility>

#include "oxeldj/platform/odj_m7_map.h"
#include "oxeldj/signal/pipeline/node/analysis/odj_meter_node.h"
#include "oxeldj/signal/soundcard/odj_soundcard_numbering.h"

namespace {

// ---- Names --------------------------------------------------------------------------------------------

enum node_class : uint32_t {
    // One bit per class, so a row can belong to several classes at once.
    AUDIO = 1u << 0,
    CLOCK = 1u << 1,
    CV = 1u << 2,
    ANALOG_OUTPUT = 1u << 3,
    ANALOG_INPUT = 1u << 4,
    IO = 1u << 5,
    // Set on exactly the ports that have a partner; it also makes a node's buffer stereo whatever
    // its own stereo setting.
    PHYSICAL_PORT = 1u << 6,
    INPUT = 1u << 7,
    OUTPUT = 1u << 8,
    INTERNAL_BUS = 1u << 9,
    AUX_BUS = 1u << 10,
    DJ_DECK = 1u << 11,
    EXT_DECK = 1u << 12,
    USB = 1u << 13,
    USB_INPUT = 1u << 14,
    USB_OUTPUT = 1u << 15,
    // Added in the table to the right port's row only, never in the shared masks below, so that
    // both ports of a pair otherwise carry equal classes.
    RIGHT_CHANNEL = 1u << 16,
    SHOW_FADER = 1u << 17,
    SHOW_IN_MIXER = 1u << 18,
};

// The two display bits are separate because the analog outputs take only SHOW_IN_MIXER and so get
// no fader.
constexpr uint32_t kShown = SHOW_FADER | SHOW_IN_MIXER;
constexpr uint32_t kAnalogOut = AUDIO | ANALOG_OUTPUT | IO | PHYSICAL_PORT | OUTPUT | SHOW_IN_MIXER;
constexpr uint32_t kAnalogIn = AUDIO | ANALOG_INPUT | IO | PHYSICAL_PORT | INPUT | kShown;
constexpr uint32_t kInternalBus = AUDIO | INTERNAL_BUS | kShown;
// Counts as IO and OUTPUT but not as PHYSICAL_PORT, so it has no partner and its buffer mode
// follows its stereo setting alone.
constexpr uint32_t kRecordBus = AUDIO | IO | OUTPUT | kShown;
constexpr uint32_t kAuxBus = AUDIO | AUX_BUS | kShown;
constexpr uint32_t kClock = CLOCK | kShown;
constexpr uint32_t kCv = CV | kShown;
constexpr uint32_t kUsbOut = AUDIO | IO | PHYSICAL_PORT | OUTPUT | USB | USB_OUTPUT | kShown;
constexpr uint32_t kUsbIn = AUDIO | IO | PHYSICAL_PORT | INPUT | USB | USB_INPUT | kShown;
// Base for the deck and crossfader rows; only the Prefade rows add DJ_DECK or EXT_DECK, so the
// deck tests match one node per deck.
constexpr uint32_t kChannel = AUDIO | kShown;

using N = odj_soundcard_node_name_t;

// One row of the name table, the single source for a name's title, classes and pairing.
struct name_row {
    // Repeats the row's own index, which lets the compiler check the order of the table.
    N name;
    const char *title;
    uint32_t classes;
    // UNKNOWN here means that the row has no partner.
    N partner;               // the other port of a stereo pair
    const char *pair_title;  // on a pair's left port: the title of the stereo pair
};

// Indexed directly by name value, so a new name needs its row at exactly that position. The
// static_asserts below stop the build when order, pairing or class counts no longer agree, and the
// counts must be updated along with the rows.
constexpr name_row kNames[ODJ_SOUNDCARD_NODE_NAME_COUNT] = {
    {ODJ_SOUNDCARD_NODE_NAME_UNKNOWN, "Unknown", kShown, ODJ_SOUNDCARD_NODE_NAME_UNKNOWN, nullptr},
    {ODJ_SOUNDCARD_NODE_NAME_NONE, "None", kShown, ODJ_SOUNDCARD_NODE_NAME_UNKNOWN, nullptr},
    {ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_0, "Analog Out 1", kAnalogOut, ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_1,
     "Analog Out 1/2"},
    {ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_1, "Analog Out 2", kAnalogOut | RIGHT_CHANNEL,
     ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_0, nullptr},
    {ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_2, "Analog Out 3", kAnalogOut, ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_3,
     "Analog Out 3/4"},
    {ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_3, "Analog Out 4", kAnalogOut | RIGHT_CHANNEL,
     ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_2, nullptr},
    {ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_0, "Analog In 1", kAnalogIn, ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_1,
     "Analog In 1/2"},
    {ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_1, "Analog In 2", kAnalogIn | RIGHT_CHANNEL, ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_0,
     nullptr},
    {ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_2, "Analog In 3", kAnalogIn, ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_3,
     "Analog In 3/4"},
    {ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_3, "Analog In 4", kAnalogIn | RIGHT_CHANNEL, ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_2,
     nullptr},
    {ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS, "Main L/R Bus", kInternalBus, ODJ_SOUNDCARD_NODE_NAME_UNKNOWN, nullptr},
    {ODJ_SOUNDCARD_NODE_NAME_CUE_BUS, "Cue Bus", kInternalBus, ODJ_SOUNDCARD_NODE_NAME_UNKNOWN, nullptr},
    {ODJ_SOUNDCARD_NODE_NAME_ANNOT_BUS, "Annotation Bus", kInternalBus, ODJ_SOUNDCARD_NODE_NAME_UNKNOWN, nullptr},
    {ODJ_SOUNDCARD_NODE_NAME_RECORD_BUS, "Recording Bus", kRecordBus, ODJ_SOUNDCARD_NODE_NAME_UNKNOWN, nullptr},
    {ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_0, "Aux Bus 1", kAuxBus, ODJ_SOUNDCARD_NODE_NAME_UNKNOWN, nullptr},
    {ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_1, "Aux Bus 2", kAuxBus, ODJ_SOUNDCARD_NODE_NAME_UNKNOWN, nullptr},
    {ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_2, "Aux Bus 3", kAuxBus, ODJ_SOUNDCARD_NODE_NAME_UNKNOWN, nullptr},
    {ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_3, "Aux Bus 4", kAuxBus, ODJ_SOUNDCARD_NODE_NAME_UNKNOWN, nullptr},
    {ODJ_SOUNDCARD_NODE_NAME_XPORT_0, "Clock In", kClock, ODJ_SOUNDCARD_NODE_NAME_UNKNOWN, nullptr},
    {ODJ_SOUNDCARD_NODE_NAME_XPORT_1, "Clock Out", kClock, ODJ_SOUNDCARD_NODE_NAME_UNKNOWN, nullptr},
    {ODJ_SOUNDCARD_NODE_NAME_XPORT_2, "Clock 3", kClock, ODJ_SOUNDCARD_NODE_NAME_UNKNOWN, nullptr},
    {ODJ_SOUNDCARD_NODE_NAME_XPORT_3, "Clock 4", kClock, ODJ_SOUNDCARD_NODE_NAME_UNKNOWN, nullptr},
    {ODJ_SOUNDCARD_NODE_NAME_CV_0, "CV 1", kCv, ODJ_SOUNDCARD_NODE_NAME_UNKNOWN, nullptr},
    {ODJ_SOUNDCARD_NODE_NAME_CV_1, "CV 2", kCv, ODJ_SOUNDCARD_NODE_NAME_UNKNOWN, nullptr},
    {ODJ_SOUNDCARD_NODE_NAME_CV_2, "CV 3", kCv, ODJ_SOUNDCARD_NODE_NAME_UNKNOWN, nullptr},
    {ODJ_SOUNDCARD_NODE_NAME_CV_3, "CV 4", kCv, ODJ_SOUNDCARD_NODE_NAME_UNKNOWN, nullptr},
    {ODJ_SOUNDCARD_NODE_NAME_USB_OUT_0, "USB Out 1", kUsbOut, ODJ_SOUNDCARD_NODE_NAME_USB_OUT_1, "USB Out 1/2"},
    {ODJ_SOUNDCARD_NODE_NAME_USB_OUT_1, "USB Out 2", kUsbOut | RIGHT_CHANNEL, ODJ_SOUNDCARD_NODE_NAME_USB_OUT_0,
     nullptr},
    {ODJ_SOUNDCARD_NODE_NAME_USB_IN_0, "USB In 1", kUsbIn, ODJ_SOUNDCARD_NODE_NAME_USB_IN_1, "USB In 1/2"},
    {ODJ_SOUNDCARD_NODE_NAME_USB_IN_1, "USB In 2", kUsbIn | RIGHT_CHANNEL, ODJ_SOUNDCARD_NODE_NAME_USB_IN_0, nullptr},
    {ODJ_SOUNDCARD_NODE_NAME_DECK_1_INPUT, "Deck 1 Input", kChannel, ODJ_SOUNDCARD_NODE_NAME_UNKNOWN, nullptr},
    {ODJ_SOUNDCARD_NODE_NAME_DECK_1_EDGE, "Deck 1 Edge", kChannel, ODJ_SOUNDCARD_NODE_NAME_UNKNOWN, nullptr},
    {ODJ_SOUNDCARD_NODE_NAME_DECK_1_PREFADE, "Deck 1 Prefade", kChannel | DJ_DECK, ODJ_SOUNDCARD_NODE_NAME_UNKNOWN,
     nullptr},
    {ODJ_SOUNDCARD_NODE_NAME_DECK_1_POSTFADE, "Fader 1", kChannel, ODJ_SOUNDCARD_NODE_NAME_UNKNOWN, nullptr},
    {ODJ_SOUNDCARD_NODE_NAME_DECK_1_CUE, "Deck 1 Cue", kChannel, ODJ_SOUNDCARD_NODE_NAME_UNKNOWN, nullptr},
    {ODJ_SOUNDCARD_NODE_NAME_DECK_2_INPUT, "Deck 2 Input", kChannel, ODJ_SOUNDCARD_NODE_NAME_UNKNOWN, nullptr},
    {ODJ_SOUNDCARD_NODE_NAME_DECK_2_EDGE, "Deck 2 Edge", kChannel, ODJ_SOUNDCARD_NODE_NAME_UNKNOWN, nullptr},
    {ODJ_SOUNDCARD_NODE_NAME_DECK_2_PREFADE, "Deck 2 Prefade", kChannel | DJ_DECK, ODJ_SOUNDCARD_NODE_NAME_UNKNOWN,
     nullptr},
    {ODJ_SOUNDCARD_NODE_NAME_DECK_2_POSTFADE, "Fader 2", kChannel, ODJ_SOUNDCARD_NODE_NAME_UNKNOWN, nullptr},
    {ODJ_SOUNDCARD_NODE_NAME_DECK_2_CUE, "Deck 2 Cue", kChannel, ODJ_SOUNDCARD_NODE_NAME_UNKNOWN, nullptr},
    {ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_INPUT, "Ext. Deck Input", kChannel, ODJ_SOUNDCARD_NODE_NAME_UNKNOWN, nullptr},
    {ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_EDGE, "Ext. Deck Edge", kChannel, ODJ_SOUNDCARD_NODE_NAME_UNKNOWN, nullptr},
    {ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_PREFADE, "Ext. Deck Prefade", kChannel | EXT_DECK,
     ODJ_SOUNDCARD_NODE_NAME_UNKNOWN, nullptr},
    {ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_POSTFADE, "Ext. Fader", kChannel, ODJ_SOUNDCARD_NODE_NAME_UNKNOWN, nullptr},
    {ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_CUE, "Ext. Deck Cue", kChannel, ODJ_SOUNDCARD_NODE_NAME_UNKNOWN, nullptr},
    {ODJ_SOUNDCARD_NODE_NAME_XFADE_A, "Crossfader A", kChannel, ODJ_SOUNDCARD_NODE_NAME_UNKNOWN, nullptr},
    {ODJ_SOUNDCARD_NODE_NAME_XFADE_B, "Crossfader B", kChannel, ODJ_SOUNDCARD_NODE_NAME_UNKNOWN, nullptr},
};

// Also catches a missing row: the array size is fixed, so a row left out at the end is zero-filled
// and fails on its null title.
constexpr bool names_are_in_order() {
    for (int i = 0; i < ODJ_SOUNDCARD_NODE_NAME_COUNT; ++i)
        if (kNames[i].name != i || !kNames[i].title) return false;
    return true;
}
static_assert(names_are_in_order());

// Pairs point at each other; the right port is the higher name; only a pair's left port has a
// pair title; the ports of the pairs are exactly the physical ports.
constexpr bool pairs_are_consistent() {
    for (const name_row &row : kNames) {
        const bool paired = row.partner != ODJ_SOUNDCARD_NODE_NAME_UNKNOWN;
        // Compares both ways: a physical port without a partner fails, and so does a partner on a
        // row that is no physical port.
        if (paired != ((row.classes & PHYSICAL_PORT) != 0)) return false;
        if (!paired) {
            if (row.pair_title || (row.classes & RIGHT_CHANNEL)) return false;
            continue;
        }
        const name_row &other = kNames[row.partner];
        if (other.partner != row.name) return false;
        // Analog Out 2 has the lower name Analog Out 1 as partner, so it is the right port; seen
        // from Analog Out 1 the partner is higher, so that one is left.
        const bool right = row.partner < row.name;
        if (right != ((row.classes & RIGHT_CHANNEL) != 0)) return false;
        // Fails when the two are equal: a right port with a pair title, or a left port without
        // one.
        if (right == (row.pair_title != nullptr)) return false;
        // Apart from the right-channel bit both ports must match, so an input can't be paired with
        // an output, nor an analog port with a USB one.
        if ((row.classes & ~RIGHT_CHANNEL) != (other.classes & ~RIGHT_CHANNEL)) return false;
    }
    return true;
}
static_assert(pairs_are_consistent());

// Counts rows that carry all bits of c, whereas has_class is satisfied by any one of them; for a
// single bit the two agree.
constexpr int count_class(uint32_t c) {
    int n = 0;
    for (const name_row &row : kNames) n += (row.classes & c) == c;
    return n;
}
static_assert(count_class(AUDIO) == 16 + 21);  // 2-17 and 26-46
static_assert(count_class(CLOCK) == 4 && count_class(CV) == 4);
// IO is 8 analog ports, 4 USB ports and the Recording Bus. Inputs are 4 analog and 2 USB; outputs
// are 4 analog, 2 USB and the Recording Bus.
static_assert(count_class(IO) == 13 && count_class(INPUT) == 6 && count_class(OUTPUT) == 7);
// The four rows without a fader are the analog outputs.
static_assert(count_class(RIGHT_CHANNEL) == 6 && count_class(SHOW_FADER) == ODJ_SOUNDCARD_NODE_NAME_COUNT - 4);

// Expands the indexes 0, 1, 2 and so on into the titles in table order, at compile time, so the
// public array can be indexed by name just like kNames.
template <size_t... I>
constexpr std::array<const char *, sizeof...(I)> titles(std::index_sequence<I...>) {
    return {kNames[I].title...};
}

// The range check comes before the table access, so callers may pass any int; a value outside the
// table belongs to no class.
bool has_class(int name, uint32_t c) {
    return name >= 0 && name < ODJ_SOUNDCARD_NODE_NAME_COUNT && (kNames[name].classes & c) != 0;
}

// ---- Nodes --------------------------------------------------------------------------------------------

struct node_deleter {
    // Frees through odj_soundcard_free_node, so a node dropped halfway through its creation
    // releases the pipes it already has.
    void operator()(odj_soundcard_node_t *node) const { odj_soundcard_free_node(node); }
};
using node_ptr = std::unique_ptr<odj_soundcard_node_t, node_deleter>;

// Takes the pointer by reference and clears it, so a second call on the same field does nothing.
void free_pipe(odj_pipeline_node_t *&pipe) {
    if (pipe) pipe->deinit(pipe);
    pipe = nullptr;
}

// The port settings the preset holds for the node's name.
void load_settings(odj_soundcard_t *soundcard, odj_soundcard_node_t *node) {
    // Overwrites all six settings from the preset, so changes made only on the node are lost. It
    // must run before make_pipes, which reads stereo.
    const odj_soundcard_dto_t *dto = &soundcard->dto;
    const int name = node->name;
    node->link_map = odj_soundcard_dto_get_linkmap_for_node_name(dto, name);
    node->signal_type = odj_soundcard_dto_get_sigtype_for_node_name(dto, name);
    node->stereo = odj_soundcard_dto_get_stereo_for_node_name(dto, name);
    node->mute = odj_soundcard_dto_get_mute_for_node_name(dto, name);
    node->direction = odj_soundcard_dto_get_source_for_node_name(dto, name);
    node->val = odj_soundcard_dto_get_val_for_node_name(dto, name);
}

// Buffer and meter by the node's class; false when out of memory.
bool make_pipes(odj_soundcard_node_t *node) {
    const int name = node->name;
    const bool audio = odj_soundcard_node_name_is_audio(name);
    const bool cv = odj_soundcard_node_name_is_cv(name);
    const bool clock = odj_soundcard_node_name_is_clock(name);
    // UNKNOWN and NONE fall in none of the three classes; having no pipes is a success for them,
    // not a failure.
    if (!audio && !cv && !clock) return true;
    // A pair's ports always keep both slots: the left port's buffer carries the pair.
    const bool two = node->stereo > 0 || odj_soundcard_node_name_is_physical_port(name);
    node->data_pipe =
        odj_new_audio_buffer_node(ODJ_M7_AUDIO_BLOCK_FRAMES, two ? ODJ_AUDIO_BUFFER_STEREO : ODJ_AUDIO_BUFFER_MONO);
    // The early return above leaves only clock once audio and cv are ruled out.
    const odj_meter_node_type_t meter = audio ? ODJ_METER_NODE_TYPE_AUDIO
                                        : cv  ? ODJ_METER_NODE_TYPE_CV
                                              : ODJ_METER_NODE_TYPE_CLOCK;
    // The channel count follows the stereo setting alone, not the buffer mode: a physical port set
    // to mono has a stereo buffer but a one-channel meter.
    node->meter_pipe = odj_new_meter_node(meter, node->stereo > 0 ? 2 : 1);
    // Both allocations are tried before the check. If one fails, the other stays on the node and
    // is released with it by the caller.
    return node->data_pipe && node->meter_pipe;
}

}  // namespace

// Declared extern in the header, so this constant keeps external linkage.
constexpr std::array<const char *, ODJ_SOUNDCARD_NODE_NAME_COUNT> odj_soundcard_node_name =
    titles(std::make_index_sequence<ODJ_SOUNDCARD_NODE_NAME_COUNT>{});

// ---- Node classes -------------------------------------------------------------------------------------

bool odj_soundcard_node_name_is_audio(int name) { return has_class(name, AUDIO); }
bool odj_soundcard_node_name_is_clock(int name) { return has_class(name, CLOCK); }
bool odj_soundcard_node_name_is_cv(int name) { return has_class(name, CV); }
bool odj_soundcard_node_name_is_analog_output(int name) { return has_class(name, ANALOG_OUTPUT); }
bool odj_soundcard_node_name_is_analog_input(int name) { return has_class(name, ANALOG_INPUT); }
bool odj_soundcard_node_name_is_io(int name) { return has_class(name, IO); }
bool odj_soundcard_node_name_is_physical_port(int name) { return has_class(name, PHYSICAL_PORT); }
bool odj_soundcard_node_name_is_input(int name) { return has_class(name, INPUT); }
bool odj_soundcard_node_name_is_output(int name) { return has_class(name, OUTPUT); }
bool odj_soundcard_node_name_is_internal_bus(int name) { return has_class(name, INTERNAL_BUS); }
bool odj_soundcard_node_name_is_aux_bus(int name) { return has_class(name, AUX_BUS); }
bool odj_soundcard_node_name_is_dj_deck(int name) { return has_class(name, DJ_DECK); }
bool odj_soundcard_node_name_is_ext_deck(int name) { return has_class(name, EXT_DECK); }
bool odj_soundcard_node_name_is_usb(int name) { return has_class(name, USB); }
bool odj_soundcard_node_name_is_usb_input(int name) { return has_class(name, USB_INPUT); }
bool odj_soundcard_node_name_is_usb_output(int name) { return has_class(name, USB_OUTPUT); }
bool odj_soundcard_node_name_is_right_channel(int name) { return has_class(name, RIGHT_CHANNEL); }
bool odj_soundcard_node_name_should_show_fader(int name) { return has_class(name, SHOW_FADER); }
bool odj_soundcard_node_name_show_in_mixer(int name) { return has_class(name, SHOW_IN_MIXER); }
bool odj_soundcard_node_name_is_midi(int) { return false; }
bool odj_soundcard_node_name_is_muted(int) { return false; }

// A port whose partner the generation lacks stands alone.
int odj_soundcard_node_name_stereo_partner(int name) {
    // An out-of-range name gets UNKNOWN without touching the table, the same answer as a row with
    // no partner.
    const int partner =
        name >= 0 && name < ODJ_SOUNDCARD_NODE_NAME_COUNT ? kNames[name].partner : ODJ_SOUNDCARD_NODE_NAME_UNKNOWN;
    return odj_soundcard_node_name_is_present(name) && odj_soundcard_node_name_is_present(partner)
               ? partner
               : ODJ_SOUNDCARD_NODE_NAME_UNKNOWN;
}

// Gives both ports of a pair the same title, and null for a name that has no present partner.
// Analog Out 2 is first mapped to Analog Out 1, whose row holds "Analog Out 1/2".
const char *odj_soundcard_pair_title(int name) {
    if (odj_soundcard_node_name_stereo_partner(name) == ODJ_SOUNDCARD_NODE_NAME_UNKNOWN) return nullptr;
    const int left =
        odj_soundcard_node_name_is_right_channel(name) ? odj_soundcard_node_name_stereo_partner(name) : name;
    return kNames[left].pair_title;
}

// ---- Nodes --------------------------------------------------------------------------------------------

odj_soundcard_node_t *odj_soundcard_create_node(odj_soundcard_t *soundcard, int name) {
    // Returns a node owned by the caller and not yet in the soundcard's list;
    // odj_soundcard_install_node does that. Null means a bad argument or no memory.
    if (!soundcard || name < 0 || name >= ODJ_SOUNDCARD_NODE_NAME_COUNT) return nullptr;
    // The empty braces start the pipe pointers off as null, which the cleanup relies on if a later
    // step fails.
    node_ptr node(new (std::nothrow) odj_soundcard_node_t{});
    if (!node) return nullptr;
    node->name = static_cast<odj_soundcard_node_name_t>(name);
    // Needed before the pipes are made, since they are sized by the stereo setting; the refresh
    // below loads the same settings again along with the rest.
    load_settings(soundcard, node.get());
    if (!make_pipes(node.get())) return nullptr;
    odj_soundcard_refresh_node_from_dto(soundcard, node.get());
    // Every step has succeeded, so ownership passes from the guard to the caller.
    return node.release();
}

// Brings an existing node in line with the preset without replacing its pipes, so pointers to them
// stay good. Node creation ends with the same call, which keeps new and refreshed nodes alike.
void odj_soundcard_refresh_node_from_dto(odj_soundcard_t *soundcard, odj_soundcard_node_t *node) {
    if (!soundcard || !node) return;
    load_settings(soundcard, node);
    const int name = node->name;
    const bool two = node->stereo > 0 || odj_soundcard_node_name_is_physical_port(name);
    // Only the mode changes and nothing is reallocated: the buffer has room for two floats per
    // frame in either mode. UNKNOWN and NONE have no buffer to adjust.
    if (node->data_pipe)
        static_cast<odj_audio_buffer_node_state_t *>(node->data_pipe->state)->stereo_mode =
            two ? ODJ_AUDIO_BUFFER_STEREO : ODJ_AUDIO_BUFFER_MONO;
    if (odj_meter_node_state_t *meter = odj_meter_node_state(node->meter_pipe)) {
        // Only audio meters follow a change of the stereo setting; CV and clock meters keep the
        // channel count they were made with.
        if (meter->type == ODJ_METER_NODE_TYPE_AUDIO) meter->channel_count = node->stereo > 0 ? 2 : 1;
        odj_meter_node_reset(node->meter_pipe);
    }
    // Points to the preset's settings for this name; clock nodes have none.
    node->dsp_dto = odj_soundcard_node_name_is_clock(name)
                        ? nullptr
                        : odj_soundcard_dto_get_dsp_for_node_name(&soundcard->dto, name);
    // Both mix flags are cleared so that no progress from before the refresh carries over to the
    // new settings.
    node->mix_complete = false;
    node->mix_in_progress = false;
    odj_soundcard_pull_node_links_from_dto(soundcard, node);
}

// Doesn't unlink the node or clear its name slot, and frees whatever data_pipe points to. A buffer
// shared with a partner must therefore be detached first, as odj_soundcard_remove_all_nodes does.
void odj_soundcard_free_node(odj_soundcard_node_t *node) {
    if (!node) return;
    free_pipe(node->data_pipe);
    free_pipe(node->meter_pipe);
    // The first live view that showed the node made its live waveform; it lives as long as the node.
    if (odj_pipeline_node_t *live = node->live_waveform_node.exchange(nullptr)) live->deinit(live);
    delete node;
}

// Hands the node to the soundcard, which frees it with the whole set. The node must not be in the
// list already, because its next link is cleared here.
void odj_soundcard_install_node(odj_soundcard_t *soundcard, odj_soundcard_node_t *node) {
    if (!soundcard || !node) return;
    node->next = nullptr;
    // Walks a pointer to the link rather than to the node, so an empty list needs no special case,
    // and the list keeps the order of installation.
    odj_soundcard_node_t **tail = &soundcard->nodes;
    while (*tail) tail = &(*tail)->next;
    *tail = node;
    // The first node installed for a name keeps the lookup slot; a later one with the same name is
    // reachable only through the list.
    const int name = node->name;
    if (name >= 0 && name < ODJ_SOUNDCARD_NODE_NAME_COUNT && !soundcard->node_for_name[name])
        soundcard->node_for_name[name] = node;
}

// Appends to whatever the list holds, so an existing set has to be removed first to avoid two
// nodes per name.
odj_error_type_t odj_soundcard_create_all_nodes(odj_soundcard_t *soundcard) {
    if (!soundcard) return ODJ_ERROR_SYS_ERROR;
    // Starts at NONE, so UNKNOWN gets a table row but no node here.
    for (int name = ODJ_SOUNDCARD_NODE_NAME_NONE; name < ODJ_SOUNDCARD_NODE_NAME_COUNT; ++name) {
        if (!odj_soundcard_node_name_is_present(name)) continue;  // a node the generation lacks
        odj_soundcard_node_t *node = odj_soundcard_create_node(soundcard, name);
        if (!node) {
            // All or nothing: the nodes installed so far are freed, and the soundcard is left with
            // an empty set. This also drops any nodes that were there before the call.
            odj_soundcard_remove_all_nodes(soundcard);
            return ODJ_ERROR_SYS_ERROR;
        }
        odj_soundcard_install_node(soundcard, node);
    }
    return ODJ_ERROR_OKAY;
}

// Works in two passes, because a shared buffer can only be recognised while both ports of the pair
// still exist. Afterwards the list and the lookup are empty, ready for a new set.
void odj_soundcard_remove_all_nodes(odj_soundcard_t *soundcard) {
    if (!soundcard) return;
    // A right port may have been given its partner's buffer; that buffer is the partner's to free.
    for (odj_soundcard_node_t *node = soundcard->nodes; node; node = node->next) {
        // Uses the name lookup, so this pass has to finish before the slots are cleared below.
        const int partner = odj_soundcard_node_name_stereo_partner(node->name);
        odj_soundcard_node_t *left = odj_soundcard_node_name_is_right_channel(node->name)
                                         ? odj_soundcard_get_node_for_name(soundcard, partner)
                                         : nullptr;
        // With the right port's pointer cleared, the buffer is freed once, through the left port.
        // A right port with a buffer of its own keeps it and frees it itself.
        if (left && left->data_pipe == node->data_pipe) node->data_pipe = nullptr;
    }
    // The list is detached and the slots cleared before anything is freed, so the soundcard no
    // longer leads to a node being deleted.
    odj_soundcard_node_t *node = soundcard->nodes;
    soundcard->nodes = nullptr;
    for (odj_soundcard_node_t *&slot : soundcard->node_for_name) slot = nullptr;
    while (node) {
        // Read before the free, which deletes the node holding the link.
        odj_soundcard_node_t *next = node->next;
        odj_soundcard_free_node(node);
        node = next;
    }
}

// Nodes leave only with the whole set (a preset load rebuilds it): removing one does nothing.
void odj_soundcard_remove_node(odj_soundcard_t *, odj_soundcard_node_t *) {}

// The node still belongs to the soundcard, and the pointer ends with
// odj_soundcard_remove_all_nodes. Null is a normal answer for a name the generation lacks.
odj_soundcard_node_t *odj_soundcard_get_node_for_name(odj_soundcard_t *soundcard, int name) {
    if (!soundcard || name < 0 || name >= ODJ_SOUNDCARD_NODE_NAME_COUNT) return nullptr;
    return soundcard->node_for_name[name];
}
