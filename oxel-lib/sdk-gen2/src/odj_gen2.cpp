/*
 * Brings up this SDK generation in one call: it sets the generation value first, then lets the
 * decode, deck, library, record post-processing and UI parts register, in that order.
 */
#include "oxeldj/gen2/odj_gen2.h"

#include "oxeldj/gen2/deck/odj_deck_extension.h"
#include "oxeldj/gen2/decode/odj_decode_node.h"
#include "oxeldj/gen2/library/odj_library_db.h"
#include "oxeldj/gen2/ui/odj_ui_gen2.h"
#include "oxeldj/signal/pipeline/node/audio/odj_audio_record_post_proc.h"
#include "oxeldj/system/odj_generation.h"

namespace odj_gen2 {

void odj_gen2_install() {
    odj_set_sdk_generation(ODJ_SDK_GEN_EARLIER);
    odj_decode_gen2_register();
    odj_deck_gen2_register();
    odj_library_gen2_register();
    odj_record_post_proc_register();
    odj_ui_gen2_register();
}

}  // namespace odj_gen2
