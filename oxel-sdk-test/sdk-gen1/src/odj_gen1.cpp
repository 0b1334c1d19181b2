#include "oxeldj/gen1/odj_gen1.h"

#include "oxeldj/gen1/signal/odj_soundcard_meter.h"
#include "oxeldj/signal/soundcard/odj_soundcard.h"
#include "oxeldj/system/odj_generation.h"

namespace odj_gen1 {

void odj_gen1_install() {
    odj_set_sdk_generation(ODJ_SDK_GEN_EARLIEST);
    odj_soundcard_set_input_meter(_odj_soundcard_meter_analog_input_node);
}

}  // namespace odj_gen1
