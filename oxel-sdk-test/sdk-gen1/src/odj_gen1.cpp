/*
 * Switches the program to the earliest SDK generation, setting the generation first and then
 * registering this generation's decoder, deck, recording, metering, preset, option and panel code.
 */
#include "oxeldj/gen1/odj_gen1.h"

#include "oxeldj/gen1/deck/odj_deck.h"
#include "oxeldj/gen1/decode/odj_decode_node.h"
#include "oxeldj/gen1/signal/odj_soundcard_meter.h"
#include "oxeldj/gen1/signal/odj_soundcard_presets.h"
#include "oxeldj/gen1/ui/odj_panels.h"
#include "oxeldj/gen1/ui/odj_soundcard_options.h"
#include "oxeldj/signal/pipeline/node/audio/odj_audio_record_post_proc.h"
#include "oxeldj/signal/soundcard/odj_soundcard.h"
#include "oxeldj/system/odj_generation.h"

namespace odj_gen1 {

void odj_gen1_install() {
    // Comes before the registrations, so one that asks for the generation already finds this one
    // set.
    odj_set_sdk_generation(ODJ_SDK_GEN_EARLIEST);
    odj_decode_gen1_register();
    odj_deck_gen1_register();
    odj_record_post_proc_register();
    odj_soundcard_set_input_meter(_odj_soundcard_meter_analog_input_node);
    odj_soundcard_presets_register();
    odj_soundcard_options_register();
    odj_gen1_panels_register();
}

}  // namespace odj_gen1
