// The mix: once per block (512 frames; 400 in the earlier generation) every node's buffer is
// computed by pulling. A node first mixes
// the nodes that feed it, adds their blocks into its own through a channel map, runs its DSP,
// applies an analog output's line level, hands the block to an outside consumer, meters it and
// feeds its live waveform.
// Everything here runs on the analog audio cycle thread: no allocation, no lock, no I/O (but the
// diagnostic line of a mis-wired pan).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "oxeldj/platform/odj_m7_map.h"
#include "oxeldj/signal/deck/odj_deck_manager.h"
#include "oxeldj/signal/pipeline/node/analysis/odj_meter_node.h"
#include "oxeldj/signal/pipeline/node/analysis/waveform/odj_live_waveform.h"
#include "oxeldj/signal/soundcard/odj_soundcard.h"
#include "oxeldj/signal/soundcard/odj_soundcard_dsp.h"
#include "oxeldj/system/odj_generation_profile.h"
#include "oxeldj/system/odj_rt_print.h"
#include "signal/soundcard/odj_soundcard_area_state.h"

namespace {

// The longest block: every buffer holds it. A block mixes odj_sdk_audio_block_frames() of it.
constexpr int kFrames = ODJ_M7_AUDIO_BLOCK_FRAMES;

// Calls `run` with the block length as a compile-time constant, so that the loops over a block
// unroll and vectorise as they do for a fixed length.
template <typename Run>
void with_frames(int frames, Run &&run) {
    if (frames == ODJ_SDK_EARLIER_AUDIO_BLOCK_FRAMES)
        run(std::integral_constant<int, ODJ_SDK_EARLIER_AUDIO_BLOCK_FRAMES>{});
    else if (frames == ODJ_SDK_EARLIEST_AUDIO_BLOCK_FRAMES)
        run(std::integral_constant<int, ODJ_SDK_EARLIEST_AUDIO_BLOCK_FRAMES>{});
    else
        run(std::integral_constant<int, kFrames>{});
}

// The loops over whole blocks (the meters' sums, the runs that add a block) run in 256-bit vectors
// where the processor has them: the same operations on the same lanes, so the same result to the
// bit, in half the instructions.
#if defined(__x86_64__)
const bool kHaveAvx = (__builtin_cpu_init(), __builtin_cpu_supports("avx"));
#else
constexpr bool kHaveAvx = false;
#endif

// ---- Line levels ---------------------------------------------------------------------------------------

constexpr float kConsumerLevel = 0.149f;  // -10 dBV, and every type without a level of its own

constexpr std::array<float, ODJ_SOUNDCARD_SIGNAL_COUNT> kLineLevels = [] {
    std::array<float, ODJ_SOUNDCARD_SIGNAL_COUNT> levels{};
    levels.fill(kConsumerLevel);
    levels[ODJ_SOUNDCARD_SIGNAL_CON_0_DBV] = 0.471f;
    levels[ODJ_SOUNDCARD_SIGNAL_PRO_PLUS_4_DBU] = 0.579f;
    levels[ODJ_SOUNDCARD_SIGNAL_HEADPHONE_LOW] = 0.30f;
    levels[ODJ_SOUNDCARD_SIGNAL_HEADPHONE_HI] = 0.60f;
    levels[ODJ_SOUNDCARD_SIGNAL_AUDIO_RAIL_TO_RAIL] = 1.0f;
    return levels;
}();
static_assert(kLineLevels[ODJ_SOUNDCARD_SIGNAL_MINUS_10_DBV] == kConsumerLevel);
static_assert(kLineLevels[ODJ_SOUNDCARD_SIGNAL_INTERNAL_CANONICAL] == kConsumerLevel);
static_assert(kLineLevels[ODJ_SOUNDCARD_SIGNAL_AUDIO_RAIL_TO_RAIL] == 1.0f);

// ---- Channel maps ----------------------------------------------------------------------------------------

// Ports of the stereo pairs (analog and USB alike) use their slot of the pair's buffer; every other
// node its own buffer of (stereo + 1) channels.
enum dest_kind : bool { TO_NODE = false, TO_OUTPUT_PORT = true };
enum source_kind : bool { FROM_NODE = false, FROM_INPUT_PORT = true };
enum stereo_kind : bool { MONO = false, STEREO = true };

enum count_rule : int {
    ONE = 1,
    TWO = 2,
    TWO_ON_LEFT = 3,  // 2 into the left port of a pair, 1 into the right one
};
enum offset_rule : int {
    SLOT_0 = 0,
    SOURCE_SLOT = 1,  // 1 when the source is a pair's right port
    DEST_SLOT = 2,    // 1 when the destination is a pair's right port
};
enum pan_rule : bool { NO_PAN = false, PAN = true };

struct side_rule {
    count_rule count;
    int stride;
    offset_rule offset;
};

struct channel_rule {
    dest_kind dest;
    stereo_kind dest_stereo;
    source_kind source;
    stereo_kind source_stereo;
    side_rule from;
    side_rule to;
    pan_rule pan;
};

constexpr channel_rule kChannelRules[] = {
    {TO_NODE, MONO, FROM_NODE, MONO, {ONE, 1, SLOT_0}, {ONE, 1, SLOT_0}, NO_PAN},
    {TO_NODE, MONO, FROM_NODE, STEREO, {ONE, 2, SLOT_0}, {ONE, 1, SLOT_0}, NO_PAN},  // its left channel
    {TO_NODE, MONO, FROM_INPUT_PORT, MONO, {ONE, 2, SOURCE_SLOT}, {ONE, 1, SLOT_0}, NO_PAN},
    {TO_NODE, MONO, FROM_INPUT_PORT, STEREO, {TWO, 2, SLOT_0}, {ONE, 1, SLOT_0}, NO_PAN},
    {TO_NODE, STEREO, FROM_NODE, MONO, {ONE, 1, SLOT_0}, {TWO, 2, SLOT_0}, PAN},
    {TO_NODE, STEREO, FROM_NODE, STEREO, {TWO, 2, SLOT_0}, {TWO, 2, SLOT_0}, NO_PAN},
    {TO_NODE, STEREO, FROM_INPUT_PORT, MONO, {ONE, 2, SOURCE_SLOT}, {TWO, 2, SLOT_0}, PAN},
    {TO_NODE, STEREO, FROM_INPUT_PORT, STEREO, {TWO, 2, SLOT_0}, {TWO, 2, SLOT_0}, NO_PAN},
    // Into an output port: its own slot of the pair's buffer, never panned.
    {TO_OUTPUT_PORT, MONO, FROM_NODE, MONO, {ONE, 1, SLOT_0}, {ONE, 2, DEST_SLOT}, NO_PAN},
    {TO_OUTPUT_PORT, MONO, FROM_NODE, STEREO, {ONE, 2, SLOT_0}, {ONE, 2, DEST_SLOT}, NO_PAN},
    // A mono input port is read from its slot of the pair's buffer here as everywhere.
    {TO_OUTPUT_PORT, MONO, FROM_INPUT_PORT, MONO, {ONE, 2, SOURCE_SLOT}, {ONE, 2, DEST_SLOT}, NO_PAN},
    {TO_OUTPUT_PORT, MONO, FROM_INPUT_PORT, STEREO, {ONE, 2, SLOT_0}, {ONE, 2, DEST_SLOT}, NO_PAN},
    {TO_OUTPUT_PORT, STEREO, FROM_NODE, MONO, {ONE, 1, SLOT_0}, {ONE, 2, DEST_SLOT}, NO_PAN},
    {TO_OUTPUT_PORT, STEREO, FROM_NODE, STEREO, {TWO_ON_LEFT, 2, SLOT_0}, {TWO_ON_LEFT, 2, DEST_SLOT}, NO_PAN},
    {TO_OUTPUT_PORT, STEREO, FROM_INPUT_PORT, MONO, {ONE, 2, SOURCE_SLOT}, {ONE, 2, DEST_SLOT}, NO_PAN},
    {TO_OUTPUT_PORT, STEREO, FROM_INPUT_PORT, STEREO, {TWO_ON_LEFT, 2, SLOT_0}, {TWO_ON_LEFT, 2, DEST_SLOT}, NO_PAN},
};

constexpr int rule_index(bool dest, bool dest_stereo, bool source, bool source_stereo) {
    return dest * 8 + dest_stereo * 4 + source * 2 + source_stereo;
}

constexpr int resolve_count(count_rule rule, bool dest_right) {
    return rule == TWO_ON_LEFT ? (dest_right ? 1 : 2) : static_cast<int>(rule);
}
constexpr int resolve_offset(offset_rule rule, bool source_right, bool dest_right) {
    return rule == SOURCE_SLOT ? source_right : rule == DEST_SLOT ? dest_right : 0;
}

// Each rule sits at the index of its case, the pan goes only into a stereo node from a mono
// source, and for a left or a right port on either side no map reaches past its stride.
constexpr bool channel_rules_are_complete() {
    if (std::size(kChannelRules) != 16) return false;
    for (int i = 0; i < 16; ++i) {
        const channel_rule &r = kChannelRules[i];
        if (rule_index(r.dest, r.dest_stereo, r.source, r.source_stereo) != i) return false;
        if (r.pan != (r.dest == TO_NODE && r.dest_stereo && !r.source_stereo)) return false;
        for (const bool dest_right : {false, true})
            for (const bool source_right : {false, true}) {
                const int dest_count = resolve_count(r.to.count, dest_right);
                const int read = resolve_count(r.from.count, dest_right) == 1 ? 1 : dest_count;
                if (read - 1 + resolve_offset(r.from.offset, source_right, dest_right) >= r.from.stride ||
                    dest_count - 1 + resolve_offset(r.to.offset, source_right, dest_right) >= r.to.stride)
                    return false;
            }
    }
    return true;
}
static_assert(channel_rules_are_complete());

// The classes the mix asks of a node's name, looked up once at start-up: the mix asks them of every
// node and link in every block. The name table they come from is a constant, there before this.
// (A port's partner is not among them: whether it has one depends on the generation.)
struct name_classes_t {
    bool input, right_channel, physical_port, output_port, analog_output, clock;
};

const std::array<name_classes_t, ODJ_SOUNDCARD_NODE_NAME_COUNT> kNameClasses = [] {
    std::array<name_classes_t, ODJ_SOUNDCARD_NODE_NAME_COUNT> table{};
    for (int name = 0; name < ODJ_SOUNDCARD_NODE_NAME_COUNT; ++name)
        table[size_t(name)] = {
            odj_soundcard_node_name_is_input(name),
            odj_soundcard_node_name_is_right_channel(name),
            odj_soundcard_node_name_is_physical_port(name),
            odj_soundcard_node_name_is_physical_port(name) && odj_soundcard_node_name_is_output(name),
            odj_soundcard_node_name_is_analog_output(name),
            odj_soundcard_node_name_is_clock(name)};
    return table;
}();

// A name out of range is of no class.
const name_classes_t &classes(int name) {
    static constexpr name_classes_t kNone{};
    return name >= 0 && name < ODJ_SOUNDCARD_NODE_NAME_COUNT ? kNameClasses[size_t(name)] : kNone;
}

bool is_output_port(int name) { return classes(name).output_port; }

// ---- Buffers ---------------------------------------------------------------------------------------------

float *data_of(const odj_soundcard_node_t *node) {
    return node && node->data_pipe ? odj_pipeline_node_get_data(node->data_pipe) : nullptr;
}

// The buffer a port of a stereo pair reads and writes: its left port's. Any other node's own.
float *pair_data(odj_soundcard_t *soundcard, const odj_soundcard_node_t *node) {
    if (!classes(node->name).right_channel) return data_of(node);
    return data_of(odj_soundcard_get_node_for_name(soundcard, odj_soundcard_node_name_stereo_partner(node->name)));
}

// The node whose buffer `node` reads and writes as its own: a port of a stereo pair shares its
// left port's.
odj_soundcard_node_t *pair_owner(odj_soundcard_t *soundcard, odj_soundcard_node_t *node) {
    if (!classes(node->name).right_channel) return node;
    return odj_soundcard_get_node_for_name(soundcard, odj_soundcard_node_name_stereo_partner(node->name));
}

int buffer_channels(const odj_soundcard_node_t *node) {
    return classes(node->name).physical_port || node->stereo > 0 ? 2 : 1;
}

void clear_data(odj_soundcard_node_t *node) {
    if (float *data = data_of(node)) std::memset(data, 0, sizeof(float) * buffer_channels(node) * kFrames);
}

// Whatever may write the buffer from here on: it no longer holds the silence a block left in it.
void mark_written(odj_soundcard_node_t *owner) {
    if (owner) owner->silent_channels = 0;
}

// A buffer the block has not touched yet still holds the last block: it reads as silence, so it
// is cleared when first touched (unless its first input writes it whole, which saves the clear,
// or it still holds the silence an earlier block left in it).
bool clear_stale(odj_soundcard_node_t *owner) {
    if (!owner || !owner->buffer_stale) return false;
    owner->buffer_stale = false;
    if (owner->silent_channels < buffer_channels(owner)) clear_data(owner);
    return true;
}

// Before a write.
void freshen(odj_soundcard_node_t *owner) {
    if (clear_stale(owner)) mark_written(owner);
}

// For a block that leaves the buffer silent: the next such block finds it so.
void leave_silent(odj_soundcard_node_t *owner) {
    if (clear_stale(owner)) owner->silent_channels = static_cast<int8_t>(buffer_channels(owner));
}

// The samples of a node's own signal: `channels` channels (0: none of its own) from `slot` on,
// one frame every `stride` samples, `frames` frames.
struct samples_t {
    float *data;
    int channels;
    int stride;
    int slot;
    int frames;

    float &at(int frame, int channel) const { return data[slot + channel + frame * stride]; }
};

samples_t own_samples(odj_soundcard_t *soundcard, const odj_soundcard_node_t *node, int frames) {
    const int stereo = node->stereo;
    if (stereo < 0) return {nullptr, 0, 1, 0, frames};
    if (classes(node->name).physical_port) {
        float *pair = pair_data(soundcard, node);
        const bool right = classes(node->name).right_channel;
        if (!pair || (stereo > 0 && right)) return {nullptr, 0, 2, 0, frames};  // the left port carries the pair
        return stereo > 0 ? samples_t{pair, 2, 2, 0, frames} : samples_t{pair, 1, 2, right ? 1 : 0, frames};
    }
    float *data = data_of(node);
    const int channels = stereo > 0 ? 2 : 1;
    return {data, data ? channels : 0, channels, 0, frames};
}

void scale(const samples_t &s, float factor) {
    if (s.channels == 0) return;
    float *p = s.data + s.slot;
    with_frames(s.frames, [&](auto frames) {
        if (s.stride == s.channels) {
            for (int i = 0; i < frames * s.channels; ++i) p[i] *= factor;
        } else {
            for (int frame = 0; frame < frames; ++frame) p[frame * s.stride] *= factor;
        }
    });
}

void clear(const samples_t &s) { scale(s, 0.0f); }

// The sums of absolute values by slot over a block of frames `Stride` samples apart, in 32
// running sums (16 where the block is no multiple of 32): four vectors' worth, so that the adds
// of one vector never wait for the one before and the loads set the pace. The running sums then
// fold in halves, in registers, down to one per slot.
typedef float meter_lanes_t __attribute__((vector_size(32)));
typedef int meter_bits_t __attribute__((vector_size(32)));

constexpr int kMeterWidth = 8;
constexpr int meter_vectors(int count) { return count % 32 == 0 ? 4 : 2; }

[[gnu::always_inline]] inline void add_magnitude(meter_lanes_t &sum, const meter_lanes_t &v) {
    sum += meter_lanes_t(meter_bits_t(v) & (meter_bits_t{} + 0x7fffffff));
}

template <int Vectors, int Stride>
[[gnu::always_inline]] inline void fold_lanes(const meter_lanes_t (&lanes)[Vectors], float (&sums)[Stride]) {
    static_assert(kMeterWidth % Stride == 0);
    meter_lanes_t all = lanes[0] + lanes[1];
    if constexpr (Vectors == 4) all += lanes[2] + lanes[3];
    typedef float half_t __attribute__((vector_size(16)));
    const half_t four = __builtin_shufflevector(all, all, 0, 1, 2, 3) + __builtin_shufflevector(all, all, 4, 5, 6, 7);
    const float two[2] = {four[0] + four[2], four[1] + four[3]};
    if constexpr (Stride == 2) {
        sums[0] = two[0];
        sums[1] = two[1];
    } else {
        sums[0] = two[0] + two[1];
    }
}

template <int Count, int Stride>
[[gnu::always_inline]] inline void sum_abs_lanes(const float *data, float (&sums)[Stride]) {
    constexpr int kVectors = meter_vectors(Count);
    static_assert(Count % (kMeterWidth * kVectors) == 0);
    meter_lanes_t lanes[kVectors] = {};
    for (int i = 0; i < Count; i += kMeterWidth * kVectors)
        for (int k = 0; k < kVectors; ++k) {
            meter_lanes_t v;
            std::memcpy(&v, data + i + k * kMeterWidth, sizeof v);
            add_magnitude(lanes[k], v);
        }
    fold_lanes(lanes, sums);
}

template <int Count, int Stride>
void sum_abs_block_plain(const float *data, float (&sums)[Stride]) {
    sum_abs_lanes<Count, Stride>(data, sums);
}

#if defined(__x86_64__)
template <int Count, int Stride>
__attribute__((target("avx"))) void sum_abs_block_avx(const float *data, float (&sums)[Stride]) {
    sum_abs_lanes<Count, Stride>(data, sums);
}
#endif

template <int Count, int Stride>
void sum_abs_block(const float *data, float (&sums)[Stride]) {
#if defined(__x86_64__)
    if (kHaveAvx) return sum_abs_block_avx<Count, Stride>(data, sums);
#endif
    sum_abs_block_plain<Count, Stride>(data, sums);
}

template <int Stride>
void sum_abs(const float *data, int frames, float (&sums)[Stride]) {
    with_frames(frames, [&](auto block) { sum_abs_block<block * Stride, Stride>(data, sums); });
}

struct levels_t {
    float level_0, level_1;
};

// The mean absolute value of each of the node's channels over the block (0 for a channel it
// does not have).
levels_t mean_abs(const samples_t &s) {
    if (s.channels == 0) return {0.0f, 0.0f};
    const float frames = float(s.frames);
    if (s.stride == 1) {
        float sum[1];
        sum_abs<1>(s.data, s.frames, sum);
        return {sum[0] / frames, 0.0f};
    }
    float sums[2];
    sum_abs<2>(s.data, s.frames, sums);
    return s.channels == 2 ? levels_t{sums[0] / frames, sums[1] / frames} : levels_t{sums[s.slot] / frames, 0.0f};
}

// ---- The chain ---------------------------------------------------------------------------------------------

// A node's own factors after its inputs: its gain, its line level (1 where it has none).
struct after_t {
    float gain = 1.0f;
    float level = 1.0f;
};

// From the gain at the end of the last block to the current one over this block, frame by frame.
// The earlier generation applies the gain as it stands, and keeps no previous one. A silent block
// stays silent, and a block whose link took the gain already (`applied`) keeps it: only the gain
// it ends on is kept.
void ramp_gain(const samples_t &s, odj_soundcard_dsp_dto_t *dsp, bool ramp, bool silent, const float *applied) {
    const float target = applied ? *applied : float(dsp->gain);  // read once: the control thread may move it
    const bool untouched = silent || applied;
    if (!ramp) {
        if (target != 1.0f && !untouched) scale(s, target);
        return;
    }
    const float start = dsp->gain_n1;
    if (start == target) {
        if (target != 1.0f && !untouched) scale(s, target);
    } else if (!untouched) {
        const float step = (target - start) / float(s.frames);
        for (int frame = 0; frame < s.frames; ++frame) {
            const float g = start + step * static_cast<float>(frame);
            for (int c = 0; c < s.channels; ++c) s.at(frame, c) *= g;
        }
    }
    dsp->gain_n1 = target;
}

void run_stages(const samples_t &s, odj_soundcard_dsp_dto_t *dsp) {
    if (!dsp->has_stages) return;
    if (s.stride == s.channels) {
        for (odj_soundcard_dsp_stage_dto_t &stage : dsp->stages)
            odj_soundcard_dsp_stage_process(&stage, s.data, s.channels);
        return;
    }
    // A mono port's slot of its pair's buffer: the stages see it as a mono block.
    float block[kFrames];
    for (int frame = 0; frame < s.frames; ++frame) block[frame] = s.at(frame, 0);
    for (odj_soundcard_dsp_stage_dto_t &stage : dsp->stages) odj_soundcard_dsp_stage_process(&stage, block, 1);
    for (int frame = 0; frame < s.frames; ++frame) s.at(frame, 0) = block[frame];
}

// A silent block stays silent through the gain and a mute; the stages (an EQ) may not keep it so.
void run_chain(const odj_soundcard_node_t *node, const samples_t &s, odj_soundcard_dsp_dto_t *dsp, bool silent,
               const float *applied_gain) {
    // The editor mutes the node, the channel's cue button its chain.
    if (node->mute > 0 || dsp->mute) {
        if (!silent) clear(s);
    } else if (!classes(node->name).input) {
        // An input's gain is its trim, applied where it is read.
        ramp_gain(s, dsp, !odj_generation_profile().signal.gains_step_at_once, silent, applied_gain);
    }
    run_stages(s, dsp);
}

// The factors a node applies to its block after its inputs, where nothing else changes the block
// after its last link: its gain where it holds over the block, an analog output's line level.
// False where a mute, stages or a moving gain come after the links.
bool steady_factors(const odj_soundcard_node_t *node, const name_classes_t &is, after_t &after) {
    const odj_soundcard_dsp_dto_t *dsp = node->dsp_dto;
    if (is.input || node->mute > 0 || (dsp && (dsp->mute || dsp->has_stages))) return false;
    if (dsp) {
        const float target = dsp->gain;
        if (!odj_generation_profile().signal.gains_step_at_once && dsp->gain_n1 != target) return false;
        after.gain = target;
    }
    if (is.analog_output && node->signal_type != ODJ_SOUNDCARD_SIGNAL_AUDIO_RAIL_TO_RAIL)
        after.level = odj_soundcard_line_level_for_signal_type(node->signal_type);
    return true;
}

// ---- Outside consumers and meters ------------------------------------------------------------------------

// True where it called out.
bool call_edge(const std::atomic<odj_soundcard_edge_fn> &fn, const std::atomic<void *> &link,
               odj_soundcard_node_t *node) {
    const odj_soundcard_edge_fn callback = fn.load(std::memory_order_acquire);
    void *context = link.load(std::memory_order_acquire);
    if (!callback || !context) return false;
    callback(context, node->data_pipe, node->stereo);
    return true;
}

constexpr float kOverloadLevel = 0.9f;
constexpr int32_t kOverloadHoldBlocks = 100;

void follow_overload(std::atomic<uint8_t> &flag, std::atomic<int32_t> &timer, float level, bool clip_hook) {
    if (level > kOverloadLevel) {
        flag.store(1, std::memory_order_relaxed);
        timer.store(kOverloadHoldBlocks, std::memory_order_relaxed);
        if (clip_hook)
            if (void (*hook)() = odj_soundcard_area_state().record_clip_hook.load(std::memory_order_acquire)) hook();
    }
    const int32_t t = timer.load(std::memory_order_relaxed);
    if (t > 0)
        timer.store(t - 1, std::memory_order_relaxed);
    else
        flag.store(0, std::memory_order_relaxed);
}

// `measured`: the block's levels as its last link wrote it, or null.
void meter_node(odj_soundcard_t *soundcard, odj_soundcard_node_t *node, const samples_t &s, int inputs,
                const levels_t *measured) {
    const auto [level_0, level_1] = node->block_silent ? levels_t{0.0f, 0.0f} : measured ? *measured : mean_abs(s);
    odj_meter_node_state_t *state = nullptr;
    if (classes(node->name).analog_output) {
        // An output shows through the meter state of what feeds it.
        if (inputs == 0) return;
        const odj_soundcard_node_t *source =
            odj_soundcard_get_node_for_name(soundcard, node->input_links[0].source_node);
        state = source ? odj_meter_node_state(source->meter_pipe) : nullptr;
    } else {
        state = odj_meter_node_state(node->meter_pipe);
    }
    if (!state) return;
    if (state->add_frame) state->add_frame(node->meter_pipe, level_0, level_1);
    const bool record_bus = node->name == ODJ_SOUNDCARD_NODE_NAME_RECORD_BUS;
    follow_overload(state->has_ol_0_0, state->timer_ol_0_0, level_0, record_bus);
    follow_overload(state->has_ol_0_1, state->timer_ol_0_1, level_1, false);
}

// An input port with nothing linked into it shows its block, after its trim, while it feeds a node.
void meter_physical_input(odj_soundcard_t *soundcard, odj_soundcard_node_t *node) {
    if (node->output_link_count <= 0 || !odj_soundcard_get_node_for_name(soundcard, node->output_links[0].dest_node))
        return;
    odj_meter_node_state_t *state = odj_meter_node_state(node->meter_pipe);
    if (!state || !state->add_frame) return;
    const float gain = node->dsp_dto ? float(node->dsp_dto->gain) : 1.0f;
    const levels_t levels = mean_abs(own_samples(soundcard, node, odj_sdk_audio_block_frames()));
    state->add_frame(node->meter_pipe, levels.level_0 * gain, levels.level_1 * gain);
}

// ---- Adding a block ----------------------------------------------------------------------------------------

// Source and destination are different buffers here (restrict lets the loops run in vectors).
template <int Frames, int SourceStride, int DestStride>
void add_channel_block(const float *__restrict from, float *__restrict to, float factor) {
    for (int frame = 0; frame < Frames; ++frame) to[frame * DestStride] += factor * from[frame * SourceStride];
}

template <int Frames, int Channels, bool Store>
[[gnu::always_inline]] inline void run_block(const float *__restrict from, float *__restrict to, float factor) {
    if constexpr (Store) {
        for (int i = 0; i < Frames * Channels; ++i) to[i] = factor * from[i];
    } else {
        for (int i = 0; i < Frames * Channels; ++i) to[i] += factor * from[i];
    }
}

// The same, summing the absolute values it writes as the meters sum them (the same running sums,
// folded the same way), for a block no stage or factor changes after its last link.
template <int Frames, int Channels, bool Store>
[[gnu::always_inline]] inline void run_block_measured(const float *__restrict from, float *__restrict to, float factor,
                                                      float (&sums)[Channels]) {
    constexpr int kCount = Frames * Channels, kVectors = meter_vectors(kCount);
    static_assert(kCount % (kMeterWidth * kVectors) == 0);
    meter_lanes_t lanes[kVectors] = {};
    for (int i = 0; i < kCount; i += kMeterWidth * kVectors)
        for (int k = 0; k < kVectors; ++k) {
            const int at = i + k * kMeterWidth;
            meter_lanes_t v;
            std::memcpy(&v, from + at, sizeof v);
            v *= factor;
            if constexpr (!Store) {
                meter_lanes_t was;
                std::memcpy(&was, to + at, sizeof was);
                v = was + v;
            }
            std::memcpy(to + at, &v, sizeof v);
            add_magnitude(lanes[k], v);
        }
    fold_lanes(lanes, sums);
}

// Kept out of line: inlined into its caller, the store loop loses its restrict and runs a sample
// at a time.
template <int Frames, int Channels, bool Store>
[[gnu::noinline]] void run_block_plain(const float *__restrict from, float *__restrict to, float factor) {
    run_block<Frames, Channels, Store>(from, to, factor);
}

#if defined(__x86_64__)
template <int Frames, int Channels, bool Store>
[[gnu::noinline]] __attribute__((target("avx"))) void run_block_avx(const float *__restrict from, float *__restrict to,
                                                                    float factor) {
    run_block<Frames, Channels, Store>(from, to, factor);
}
#endif

template <int Frames, int Channels, bool Store>
[[gnu::noinline]] void run_block_measured_plain(const float *__restrict from, float *__restrict to, float factor,
                                                float (&sums)[Channels]) {
    run_block_measured<Frames, Channels, Store>(from, to, factor, sums);
}

#if defined(__x86_64__)
template <int Frames, int Channels, bool Store>
[[gnu::noinline]] __attribute__((target("avx"))) void run_block_measured_avx(const float *__restrict from,
                                                                             float *__restrict to, float factor,
                                                                             float (&sums)[Channels]) {
    run_block_measured<Frames, Channels, Store>(from, to, factor, sums);
}
#endif

template <int Frames, int Channels, bool Store>
void add_run_block(const float *from, float *to, float factor, float (*sums)[Channels]) {
#if defined(__x86_64__)
    if (kHaveAvx)
        return sums ? run_block_measured_avx<Frames, Channels, Store>(from, to, factor, *sums)
                    : run_block_avx<Frames, Channels, Store>(from, to, factor);
#endif
    sums ? run_block_measured_plain<Frames, Channels, Store>(from, to, factor, *sums)
         : run_block_plain<Frames, Channels, Store>(from, to, factor);
}

template <int SourceStride, int DestStride>
void add_channel(const float *from, float *to, float factor, int frames) {
    with_frames(frames, [=](auto block) { add_channel_block<block, SourceStride, DestStride>(from, to, factor); });
}

// Store: the first input into a buffer that is still stale writes it whole, the longest block's
// frames after a shorter block included. `sums`: where the absolute values written are summed by
// channel, or null.
template <int Channels, bool Store>
void add_run(const float *from, float *to, float factor, int frames, float (*sums)[Channels] = nullptr) {
    with_frames(frames, [=](auto block) {
        add_run_block<block, Channels, Store>(from, to, factor, sums);
        if constexpr (Store && block < kFrames)
            std::memset(to + block * Channels, 0, sizeof(float) * (kFrames - block) * Channels);
    });
}

void add_channel(const float *from, int source_stride, float *to, int dest_stride, float factor, bool same_buffer,
                 int frames) {
    if (same_buffer) {  // a port fed from its own pair's buffer
        for (int frame = 0; frame < frames; ++frame) to[frame * dest_stride] += factor * from[frame * source_stride];
        return;
    }
    switch (source_stride * 4 + dest_stride) {
    case 1 * 4 + 1: add_channel<1, 1>(from, to, factor, frames); break;
    case 1 * 4 + 2: add_channel<1, 2>(from, to, factor, frames); break;
    case 2 * 4 + 1: add_channel<2, 1>(from, to, factor, frames); break;
    case 2 * 4 + 2: add_channel<2, 2>(from, to, factor, frames); break;
    default: break;
    }
}

bool map_fits(const odj_soundcard_accumulate_map_t &m) {
    const int read = m.source_channel_count == 1 ? 1 : m.dest_channel_count;
    return m.dest_channel_count >= 0 && m.dest_channel_count <= 2 && m.source_channel_stride >= 1 &&
           m.dest_channel_stride >= 1 && m.source_channel_offset >= 0 && m.dest_channel_offset >= 0 &&
           read - 1 + m.source_channel_offset < m.source_channel_stride &&
           m.dest_channel_count - 1 + m.dest_channel_offset < m.dest_channel_stride;
}

}  // namespace

float odj_soundcard_line_level_for_signal_type(int signal_type) {
    return signal_type >= 0 && signal_type < ODJ_SOUNDCARD_SIGNAL_COUNT ? kLineLevels[signal_type] : kConsumerLevel;
}

odj_soundcard_accumulate_map_t odj_soundcard_get_accumulate_map(const odj_soundcard_node_t *dest,
                                                                const odj_soundcard_node_t *source) {
    if (!dest || !source) return {};
    const name_classes_t &to = classes(dest->name), &from = classes(source->name);
    const bool dest_right = to.right_channel;
    const bool source_right = from.right_channel;
    const channel_rule &r = kChannelRules[rule_index(to.output_port, dest->stereo > 0, from.input, source->stereo > 0)];
    odj_soundcard_accumulate_map_t map{};
    map.source_channel_count = resolve_count(r.from.count, dest_right);
    map.source_channel_stride = r.from.stride;
    map.source_channel_offset = resolve_offset(r.from.offset, source_right, dest_right);
    map.dest_channel_count = resolve_count(r.to.count, dest_right);
    map.dest_channel_stride = r.to.stride;
    map.dest_channel_offset = resolve_offset(r.to.offset, source_right, dest_right);
    map.accum_pan = r.pan;
    return map;
}

void odj_soundcard_clear_buffer(odj_soundcard_node_t *node) {
    if (!node) return;
    node->mix_complete = false;
    node->mix_in_progress = false;
    node->buffer_stale = false;
    mark_written(node);  // an input's fill comes next
    clear_data(node);
}

namespace {

struct accumulated_t {
    bool took_after;  // the store took the destination's own factors
    bool measured;    // the levels of the block as written are in `levels`
};

// Adds the source's block into the destination's. `after`: the destination's own factors, which a
// store that writes the whole block takes in the same pass where that gives the same samples.
// `levels`: where a run over the whole block leaves the levels of what it wrote, or null.
accumulated_t accumulate(odj_soundcard_t *soundcard, odj_soundcard_node_t *source, odj_soundcard_node_t *dest,
                         const odj_soundcard_accumulate_map_t *map, const after_t &after, levels_t *levels) {
    if (!soundcard || !source || !dest || !map || !map_fits(*map)) return {};
    // Input ports apply their trim here, as they are read.
    const bool input_port = classes(source->name).input;
    const float *from = input_port ? pair_data(soundcard, source) : data_of(source);
    const bool output_port = is_output_port(dest->name);
    float *to = output_port ? pair_data(soundcard, dest) : data_of(dest);
    if (!from || !to) return {};
    freshen(input_port ? pair_owner(soundcard, source) : source);  // a source further up a cycle
    odj_soundcard_node_t *owner = output_port ? pair_owner(soundcard, dest) : dest;
    mark_written(owner);
    const float gain = input_port && source->dsp_dto ? float(source->dsp_dto->gain) : 1.0f;
    float left = gain;
    float right = gain;
    if (map->accum_pan) {
        if (map->dest_channel_count < 2) {
            odj_rt_printf("panning into a mono buffer !!!\n");
            return {};
        }
        const float pan = source->dsp_dto ? float(source->dsp_dto->pan) : 0.0f;
        left *= 0.5f - pan / 2.0f;
        right *= 0.5f + pan / 2.0f;
    }
    // Silence adds nothing: the destination is cleared anyway if no other input writes it.
    if (source->block_silent) return {};
    const int channels = map->dest_channel_count;
    const int frames = odj_sdk_audio_block_frames();
    const bool same_buffer = from == to;
    // The same layout on both sides and no pan: one run over the whole block.
    if (!same_buffer && !map->accum_pan && map->source_channel_count == channels &&
        map->source_channel_stride == channels && map->dest_channel_stride == channels &&
        map->source_channel_offset == 0 && map->dest_channel_offset == 0 && (channels == 1 || channels == 2)) {
        float sums_1[1], sums_2[2];
        float(*sums_of_1)[1] = levels ? &sums_1 : nullptr;
        float(*sums_of_2)[2] = levels ? &sums_2 : nullptr;
        accumulated_t done{false, levels != nullptr};
        if (owner && owner->buffer_stale && channels == buffer_channels(owner)) {
            owner->buffer_stale = false;
            // Where only one of the factors differs from 1, their product is that factor: one
            // multiply gives what the separate passes would.
            const int factors = (gain != 1.0f) + (after.gain != 1.0f) + (after.level != 1.0f);
            done.took_after = factors == 1 && (after.gain != 1.0f || after.level != 1.0f);
            const float factor = done.took_after ? gain * after.gain * after.level : gain;
            channels == 2 ? add_run<2, true>(from, to, factor, frames, sums_of_2)
                          : add_run<1, true>(from, to, factor, frames, sums_of_1);
        } else {
            freshen(owner);
            channels == 2 ? add_run<2, false>(from, to, gain, frames, sums_of_2)
                          : add_run<1, false>(from, to, gain, frames, sums_of_1);
        }
        if (levels)
            *levels = channels == 2 ? levels_t{sums_2[0] / float(frames), sums_2[1] / float(frames)}
                                    : levels_t{sums_1[0] / float(frames), 0.0f};
        return done;
    }
    freshen(owner);
    for (int c = 0; c < channels; ++c)
        add_channel(from + (map->source_channel_count == 1 ? 0 : c) + map->source_channel_offset,
                    map->source_channel_stride, to + c + map->dest_channel_offset, map->dest_channel_stride,
                    c == 0 ? left : right, same_buffer, frames);
    return {};
}

}  // namespace

void odj_soundcard_accumulate_node(odj_soundcard_t *soundcard, odj_soundcard_node_t *source, odj_soundcard_node_t *dest,
                                   const odj_soundcard_accumulate_map_t *map) {
    accumulate(soundcard, source, dest, map, after_t{}, nullptr);
}

bool odj_soundcard_mix_input(odj_soundcard_t *soundcard, odj_soundcard_node_t *node) {
    if (!soundcard || !node || node->mix_complete || node->mix_in_progress) return true;
    node->mix_in_progress = true;
    const int name = node->name;
    if (node->get_edge_input_data.load(std::memory_order_acquire)) {  // a deck may write part of it
        mark_written(node);
        freshen(node);
    }
    call_edge(node->get_edge_input_data, node->edge_input_link, node);

    const int inputs = std::clamp<int>(node->input_link_count, 0, ODJ_SOUNDCARD_MAX_LINKS);
    const name_classes_t &is = classes(name);
    const bool input_port = is.input;
    const bool carried_by_partner = is.right_channel && node->stereo > 0;
    if (inputs == 0) {
        if (input_port && !carried_by_partner) {
            const odj_soundcard_input_meter_fn meter =
                odj_soundcard_area_state().input_meter.load(std::memory_order_acquire);
            if (meter)
                meter(soundcard, node);
            else
                meter_physical_input(soundcard, node);
        } else {
            odj_meter_node_reset(node->meter_pipe);
        }
    }
    // A single link that writes the block whole takes the node's steady gain and line level along;
    // where nothing changes the block after its last link, the meter takes its levels from there.
    after_t after;
    const bool steady = steady_factors(node, is, after);
    const bool has_factors = after.gain != 1.0f || after.level != 1.0f;
    const bool fold = inputs == 1 && steady && has_factors;
    const bool measure = steady && !is.clock &&
                         !(node->push_edge_output_data.load(std::memory_order_acquire) &&
                           node->edge_output_link.load(std::memory_order_acquire));
    bool folded = false;
    levels_t levels{};
    bool measured = false;
    for (int i = 0; i < inputs; ++i) {
        odj_soundcard_node_t *source = odj_soundcard_get_node_for_name(soundcard, node->input_links[i].source_node);
        if (!source || source == node) continue;
        odj_soundcard_mix_input(soundcard, source);
        // The left port of a stereo input pair carries both channels.
        if (classes(source->name).input && classes(source->name).right_channel && source->stereo > 0) continue;
        const odj_soundcard_accumulate_map_t map = odj_soundcard_get_accumulate_map(node, source);
        const bool last = i == inputs - 1;
        const accumulated_t done =
            accumulate(soundcard, source, node, &map, fold ? after : after_t{}, measure && last ? &levels : nullptr);
        folded = done.took_after && fold;
        measured = done.measured && last && (folded || !has_factors);
    }

    // No input wrote the buffer: the block is silent.
    const bool port = is.physical_port;
    odj_soundcard_node_t *owner = port ? pair_owner(soundcard, node) : node;
    const bool silent = !port && owner && owner->buffer_stale;
    silent ? leave_silent(owner) : freshen(owner);
    const samples_t own = own_samples(soundcard, node, odj_sdk_audio_block_frames());
    if (node->dsp_dto && own.channels > 0) run_chain(node, own, node->dsp_dto, silent, folded ? &after.gain : nullptr);
    node->block_silent = silent && !(node->dsp_dto && node->dsp_dto->has_stages);
    if (!node->block_silent) mark_written(owner);  // the stages wrote it
    if (is.analog_output && node->signal_type != ODJ_SOUNDCARD_SIGNAL_AUDIO_RAIL_TO_RAIL && !folded)
        scale(own, odj_soundcard_line_level_for_signal_type(node->signal_type));
    if (call_edge(node->push_edge_output_data, node->edge_output_link, node)) mark_written(owner);
    if (!is.clock && !input_port) meter_node(soundcard, node, own, inputs, measured ? &levels : nullptr);
    if (node->live_waveform_is_active)
        if (odj_pipeline_node_t *live = node->live_waveform_node.load(std::memory_order_acquire))
            odj_live_waveform_push(live, node->data_pipe, node->stereo);

    node->mix_in_progress = false;
    node->mix_complete = true;
    return true;
}

void odj_soundcard_mix_block(odj_soundcard_t *soundcard, void (*fill_inputs)(odj_soundcard_t *, void *),
                             void *context) {
    if (!soundcard) return;
    // The edge callbacks use linked decks: inside a walk, a deck the manager unlinks meanwhile is
    // not freed before the block is done with it.
    odj_deck_walk walk;
    // The inputs are filled into cleared buffers; any other buffer is cleared where the block first
    // touches it, or written whole by its first input.
    for (odj_soundcard_node_t *node = soundcard->nodes; node; node = node->next) {
        if (classes(node->name).input) {
            odj_soundcard_clear_buffer(node);
        } else {
            node->mix_complete = false;
            node->mix_in_progress = false;
            node->buffer_stale = true;
            node->block_silent = false;
        }
    }
    if (fill_inputs) fill_inputs(soundcard, context);
    // Analog Out 1 to 4 first, then the rest in order. The right port of a stereo output pair is
    // never mixed on its own: its left port carries both channels.
    for (int name = ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_0; name < ODJ_SOUNDCARD_NODE_NAME_COUNT; ++name) {
        odj_soundcard_node_t *node = odj_soundcard_get_node_for_name(soundcard, name);
        if (!node || (is_output_port(name) && classes(name).right_channel && node->stereo > 0)) continue;
        odj_soundcard_mix_input(soundcard, node);
    }
    // The nodes no mix reached (the right port of a stereo output pair) end the block silent.
    // Outside a block no buffer is taken as silent unread.
    for (odj_soundcard_node_t *node = soundcard->nodes; node; node = node->next) {
        leave_silent(node);
        node->block_silent = false;
    }
}

void odj_soundcard_set_record_clip_hook(void (*hook)()) {
    odj_soundcard_area_state().record_clip_hook.store(hook, std::memory_order_release);
}

void odj_soundcard_set_input_meter(odj_soundcard_input_meter_fn meter) {
    odj_soundcard_area_state().input_meter.store(meter, std::memory_order_release);
}
