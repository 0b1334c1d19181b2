// Shared fixtures of the mixer tests: a soundcard built from a preset the test wires by hand, a
// stand-in deck that plays a constant block through an edge callback, and the preset database's
// chains as the presets name them and as the `DSP` table holds them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/signal/deck/odj_deck.h"
#include "oxeldj/signal/soundcard/odj_soundcard.h"
#include "oxeldj/signal/soundcard/odj_soundcard_db.h"
#include "oxeldj/signal/soundcard/odj_soundcard_dto.h"
#include "oxeldj/signal/soundcard/odj_soundcard_lifecycle.h"
#include "oxeldj/system/odj_generation.h"
#include "oxeldj/system/odj_sql.h"

namespace odj_test {

constexpr int kMixFrames = 512;

// The process runs `gen` while this lives, and the current generation again after, however the
// test ends.
struct generation_scope {
    explicit generation_scope(odj_sdk_generation_t gen) { odj_set_sdk_generation(gen); }
    ~generation_scope() { odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT); }
    generation_scope(const generation_scope &) = delete;
    generation_scope &operator=(const generation_scope &) = delete;
};

// Short names for the nodes the tests wire most.
namespace names {
constexpr int kOut1 = ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_0;
constexpr int kOut2 = ODJ_SOUNDCARD_NODE_NAME_ANALOG_OUT_1;
constexpr int kIn1 = ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_0;
constexpr int kIn2 = ODJ_SOUNDCARD_NODE_NAME_ANALOG_IN_1;
constexpr int kMain = ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS;
constexpr int kCue = ODJ_SOUNDCARD_NODE_NAME_CUE_BUS;
constexpr int kRecord = ODJ_SOUNDCARD_NODE_NAME_RECORD_BUS;
constexpr int kAux1 = ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_0;
constexpr int kAux2 = ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_1;
constexpr int kAux3 = ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_2;
constexpr int kAux4 = ODJ_SOUNDCARD_NODE_NAME_AUX_BUS_3;
constexpr int kEdge1 = ODJ_SOUNDCARD_NODE_NAME_DECK_1_EDGE;
constexpr int kUsbIn1 = ODJ_SOUNDCARD_NODE_NAME_USB_IN_0;
constexpr int kUsbIn2 = ODJ_SOUNDCARD_NODE_NAME_USB_IN_1;
constexpr int kExtInput = ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_INPUT;
}  // namespace names

struct soundcard_deleter {
    void operator()(odj_soundcard_t *soundcard) const {
        odj_soundcard_remove_all_nodes(soundcard);
        odj_soundcard_dto_release_dsp_states(&soundcard->dto);
        delete soundcard;
    }
};
using soundcard_ptr = std::unique_ptr<odj_soundcard_t, soundcard_deleter>;

// A soundcard whose preset (a new record: gains 1, pans 0, no links, every port mono) `wire`
// shapes before the nodes 1-46 are built from it.
template <typename Wire>
soundcard_ptr make_soundcard(Wire &&wire) {
    soundcard_ptr soundcard(new odj_soundcard_t{});
    odj_soundcard_dto_ptr fresh(odj_soundcard_create_dto());
    if (!fresh) return nullptr;
    soundcard->dto = *fresh;  // nothing is bound in a new record, so a plain copy shares nothing
    wire(soundcard->dto);
    if (odj_soundcard_create_all_nodes(soundcard.get()) != ODJ_ERROR_OKAY) return nullptr;
    return soundcard;
}
inline soundcard_ptr make_soundcard() {
    return make_soundcard([](odj_soundcard_dto_t &) {});
}

// A soundcard that loaded a copy of `preset` (its chains bound anew) and built its nodes from it.
inline soundcard_ptr make_soundcard_from(const odj_soundcard_dto_t &preset) {
    soundcard_ptr soundcard(new odj_soundcard_t{});
    odj_soundcard_copy_dto(&preset, &soundcard->dto);
    if (odj_soundcard_create_all_nodes(soundcard.get()) != ODJ_ERROR_OKAY) return nullptr;
    return soundcard;
}

// `from` feeds `to` in the preset.
inline void wire(odj_soundcard_dto_t &dto, int from, int to) {
    odj_soundcard_dto_set_linkmap_for_node_name(
        &dto, from, odj_soundcard_dto_get_linkmap_for_node_name(&dto, from) | (odj_soundcard_link_bitmap_t{1} << to));
}

inline odj_soundcard_node_t *node(const soundcard_ptr &soundcard, int name) {
    return odj_soundcard_get_node_for_name(soundcard.get(), name);
}

inline float *samples(odj_soundcard_node_t *node) { return odj_pipeline_node_get_data(node->data_pipe); }

inline void fill(odj_soundcard_node_t *node, float value, int count = 2 * kMixFrames) {
    float *s = samples(node);
    for (int i = 0; i < count; ++i) s[i] = value;
}

// A deck that copies `level` into every channel of the node it is pulled into, counting its calls.
struct ConstantDeck {
    odj_deck_t deck{};
    float level = 0.0f;
    int pulls = 0;

    ConstantDeck(odj_deck_station_t station, float value) : level(value) {
        deck.station = station;
        deck.state = this;
        deck.get_edge_data = [](void *d, odj_pipeline_node_t *pipe, int stereo) {
            auto *self = static_cast<ConstantDeck *>(static_cast<odj_deck_t *>(d)->state);
            ++self->pulls;
            float *s = odj_pipeline_node_get_data(pipe);
            for (int i = 0; i < kMixFrames * (stereo > 0 ? 2 : 1); ++i) s[i] = self->level;
        };
    }
    ConstantDeck(const ConstantDeck &) = delete;
    ConstantDeck &operator=(const ConstantDeck &) = delete;
};

// A soundcard with a constant deck linked at its station.
struct DeckMixer {
    soundcard_ptr sc;
    std::unique_ptr<ConstantDeck> deck;
};
inline DeckMixer with_deck(soundcard_ptr soundcard, float level, odj_deck_station_t station = ODJ_DECK_STATION_1) {
    DeckMixer m{std::move(soundcard), std::make_unique<ConstantDeck>(station, level)};
    EXPECT_TRUE(m.sc);
    if (m.sc) {
        EXPECT_EQ(odj_soundcard_link_deck(m.sc.get(), &m.deck->deck), ODJ_ERROR_OKAY);
    }
    return m;
}

// The chains the stored presets name (each preset's DSP ids), and the chains the `DSP` table holds,
// by entity id.
inline std::set<std::string> named_chains() {
    std::vector<odj_soundcard_dto_ptr> presets(static_cast<size_t>(odj_soundcard_count_stored_records()));
    EXPECT_EQ(odj_soundcard_fetch_all_dtos(presets), ODJ_ERROR_LIBRARY_QUERY_OKAY);
    std::set<std::string> ids;
    for (const odj_soundcard_dto_ptr &preset : presets)
        for (int name : odj_soundcard_dsp_chain_names)
            if (preset) ids.insert(odj_soundcard_dto_get_dsp_eid_for_node_name(preset.get(), name));
    return ids;
}
inline std::set<std::string> stored_chains() {
    std::set<std::string> ids;
    sqlite3 *db = nullptr;  // read only: a missing file is not made here
    EXPECT_EQ(sqlite3_open_v2(odj_path(ODJ_SOUNDCARD_DB_PATH).c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    odj_sql_stmt_ptr stmt(odj_sql_prepare_checked("SELECT entity_id FROM DSP", db));
    while (stmt && sqlite3_step(stmt.get()) == SQLITE_ROW) ids.insert(odj_sql_column_text(stmt.get(), 0));
    stmt.reset();
    sqlite3_close(db);
    return ids;
}
// The `DSP` table holds a row for every chain a stored preset names, and no other row.
inline void expect_rows_for_the_named_chains_only() {
    const std::set<std::string> named = named_chains(), stored = stored_chains();
    std::vector<std::string> unnamed, missing;
    std::ranges::set_difference(stored, named, std::back_inserter(unnamed));
    std::ranges::set_difference(named, stored, std::back_inserter(missing));
    EXPECT_EQ(unnamed.size(), 0u) << "rows no preset names";
    EXPECT_EQ(missing.size(), 0u) << "chains a preset names without a row";
}

inline odj_control_event_t event(odj_control_id_t id, int value) {
    odj_control_event_t e{};
    e.id = id;
    e.i_val = value;
    return e;
}

}  // namespace odj_test
