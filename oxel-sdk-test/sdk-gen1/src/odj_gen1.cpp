#include "oxeldj/gen1/odj_gen1.h"

#include "oxeldj/gen1/ui/odj_panels.h"

#include "oxeldj/system/odj_generation.h"

namespace odj_gen1 {

void odj_gen1_install() {
    odj_set_sdk_generation(ODJ_SDK_GEN_EARLIEST);
    odj_gen1_panels_register();
}

}  // namespace odj_gen1
