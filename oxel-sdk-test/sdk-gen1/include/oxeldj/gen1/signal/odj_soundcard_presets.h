// The earliest generation's mixer presets: the integer record (odj_soundcard_dto.h) is what the
// mixer loads and stores here, one row of the table `Preset` per preset, in the file where the
// earlier generation keeps its `Linkage` and `DSP` tables (/etc/oxel_data/soundcard.db). The
// table is its own, so the programs of the two generations that share the file each keep their
// presets whole: nothing here makes, reads or drops another table, and the earlier generation
// leaves this one alone.
//
// A row holds the record's fields under their names: per node (named as the record names them,
// "deck_1_bus" ...) its link map, signal kind, stereo and mute flags, then the trims, pans, CV gains
// and inverts. Link maps keep a bit per node of this generation's numbering.
//
// In memory the mixer keeps its own record; a fetch puts this record's values into it, a store
// takes them back. A level the record holds (a trim, a CV gain) drives the mix through the fader
// law: an integer v of 0 ... 255 is the fader's travel v / 255, and the chain's gain is
// odj_calc_fader_gain(travel) (203 is about unity, 255 about +10 dB, 0 silence). A pan v of
// -127 ... 127 is the chain's pan v / 127. A node whose record holds no level (the main and cue
// busses' gain, every deck channel node) runs at unity and keeps what the mixer's own controls set.
#pragma once

#include "oxeldj/gen1/signal/odj_soundcard_dto.h"
#include "oxeldj/signal/soundcard/odj_soundcard.h"
#include "oxeldj/system/odj_error.h"

namespace odj_gen1 {

inline constexpr const char *ODJ_SOUNDCARD_PRESET_TABLE = "Preset";
// The working preset's entity id and name, and the factory preset's name.
inline constexpr const char *ODJ_SOUNDCARD_PRESET_TEMP_ENTITY_ID = "__temp__";
inline constexpr const char *ODJ_SOUNDCARD_PRESET_TEMP_NAME = "Current";
inline constexpr const char *ODJ_SOUNDCARD_PRESET_FACTORY_NAME = "Default";

// The whole steps of a level and a pan.
inline constexpr int ODJ_SOUNDCARD_PRESET_GAIN_TOP = 255;
inline constexpr int ODJ_SOUNDCARD_PRESET_PAN_SIDE = 127;
// The gain step closest to unity through the fader law.
inline constexpr int ODJ_SOUNDCARD_PRESET_UNITY_GAIN = 203;

// The mixer's gain for a level of 0 ... 255 (clamped), through the fader law.
float odj_soundcard_preset_gain_for_steps(int steps);
// The level whose gain that is, rounded to the nearest step (0 for a gain that is not a finite
// number); the exact inverse of odj_soundcard_preset_gain_for_steps on every step.
int odj_soundcard_preset_steps_for_gain(float gain);

// The factory preset: line inputs 1/2 (a stereo pair, trim at unity) and the bus of decks 1 and 2
// (edge, prefade, bus) into the main bus, which feeds Analog Out 1/2 (a stereo pair) and the
// recording bus. Every level at unity, every pan centred.
odj_soundcard_dto_t odj_soundcard_preset_factory();

// The record's values in the mixer's record, whose chains are bound afresh; and back. The node
// names go through the running generation's numbering (odj_soundcard_numbering.h), which must be
// this one's. A record made from the mixer's keeps, of `into`, what the mixer does not hold (the
// CV nodes' invert flags).
void odj_soundcard_preset_to_mixer(const odj_soundcard_dto_t &record, ::odj_soundcard_dto_t &mixer);
void odj_soundcard_preset_from_mixer(const ::odj_soundcard_dto_t &mixer, odj_soundcard_dto_t &into);

// The stored presets. Each call opens its own connection; a file without the table gets it, with
// the factory preset stored as "Default" and again as the working preset "__temp__" ("Current");
// a table of another layout is kept aside in the file, renamed "Preset_aside_<n>" with the first n
// free, and made anew the same way (a file that is not a database at all is set aside whole). "failed to open soundcard
// db" when the file cannot be opened. ODJ_ERROR_OKAY; ODJ_ERROR_SOUNDCARD_DB_NO_RECORD for a preset not stored (the
// record as it was); ODJ_ERROR_SOUNDCARD_DB_ERROR when the file cannot be opened or a row written.
[[nodiscard]] odj_error_type_t odj_soundcard_preset_fetch(const char *entity_id, odj_soundcard_dto_t &record,
                                                          char (*name)[256] = nullptr);
[[nodiscard]] odj_error_type_t odj_soundcard_preset_store(const char *entity_id, const char *name,
                                                          const odj_soundcard_dto_t &record);
// Drops the table and makes it anew with the factory rows.
[[nodiscard]] odj_error_type_t odj_soundcard_preset_reset();

// Registers these presets with the mixer (odj_soundcard_presets.h): its start-up, saves and loads,
// and the option pages' gain and pan rows, which edit the record's levels.
void odj_soundcard_presets_register();

}  // namespace odj_gen1
